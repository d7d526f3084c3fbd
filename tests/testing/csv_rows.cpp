/*
 * Splits text at line ends and lines at commas with std::getline, and builds the rows of a CSV
 * file from the two steps.
 */
#include "csv_rows.hpp"

#include <sstream>

#include "temp_dir.hpp"

namespace velmora::test {

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Quotes have no meaning here. "a,,b" gives three fields with an empty one in the middle, while an
// empty line gives none.
std::vector<std::string> csv_fields(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) {
    fields.push_back(field);
  }
  return fields;
}

std::vector<std::vector<std::string>> csv_body(const std::filesystem::path& path) {
  std::istringstream lines(read_text(path));
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(lines, line); // the header
  while (std::getline(lines, line)) {
    rows.push_back(csv_fields(line));
  }
  return rows;
}

} // namespace velmora::test
