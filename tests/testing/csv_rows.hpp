#pragma once
// The CSV files the diagnostics write, read back for checks.

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

// The lines of a text, without their line ends.
std::vector<std::string> text_lines(const std::string& text);
// One line's comma-separated fields.
std::vector<std::string> csv_fields(const std::string& line);
// Every line after the header, split into fields.
std::vector<std::vector<std::string>> csv_body(const std::filesystem::path& path);

} // namespace velmora::test
