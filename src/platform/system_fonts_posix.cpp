/*
 * Builds the list of fallback fonts by asking fc-match for a sans-serif TrueType file, then adding
 * a fixed DejaVu path. Neither path is checked for existence here.
 */
#include "platform/system_fonts.hpp"

#include "platform/child_process_posix.hpp"

namespace velmora::platform {

std::vector<std::string> system_font_files() {
  std::vector<std::string> files;
  if (find_on_path("fc-match")) {
    const auto matched = run_and_capture({"fc-match", "--format=%{file}", "sans-serif:fontformat=TrueType"});
    // The format asks for no newline, so output containing one isn't taken as a single path.
    if (matched && matched->exit_code == 0 && !matched->text.empty() &&
        matched->text.find('\n') == std::string::npos) {
      files.push_back(matched->text);
    }
  }
  const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  if (files.empty() || files.front() != dejavu) {
    files.push_back(dejavu);
  }
  return files;
}

} // namespace velmora::platform
