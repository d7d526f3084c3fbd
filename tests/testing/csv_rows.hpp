#pragma once
// The CSV files the diagnostics write, read back for checks.

#include <filesystem>
#include <string>
#include <vector>

namespace velmora::test {

// One line's comma-separated fields.
std::vector<std::string> csv_fields(const std::string& line);
// Every line after the header, split into fields.
std::vector<std::vector<std::string>> csv_body(const std::filesystem::path& path);

} // namespace velmora::test
