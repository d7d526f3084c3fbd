/*
 * Holds the help texts of the two programs and answers requests for help or the version straight
 * from the raw arguments. answer_info_request lets info_request scan the command line, prints what
 * was asked for and returns an exit code, or nothing when the program should carry on. Each
 * program supplies its own usage text, its name and a test for which of its options take a value.
 */
#include "launch/usage_text.hpp"

#include <cstdio>
#include <string>

#include "launch/build_settings.hpp"

namespace velmora {

// The options both programs share, which end both texts.
constexpr const char* kSharedOptions = R"(BIOS:
  --bios-hle, --no-bios-hle       serve BIOS calls natively or not
  --bios-skip-intro               skip the BIOS intro
  --no-bios-skip-intro            play the BIOS intro
  --bios-hle-keep-intro           keep the intro with native BIOS calls

  -h, --help                print this text
  --version                 print the version
)";

// The text is joined once, on the first call, because the shared part is a pointer that the
// compiler cannot paste onto a literal. The string is static, so the returned pointer stays valid
// after the call and the caller must not free it.
const char* tessaly_usage() {
  static const std::string text = R"(Usage: tessaly [options] [game.toml]

Runs the supported game from your own BIOS and ROM dumps. Without --bios
and --rom it uses the files remembered from the last run, or asks for them.

Files:
  --bios PATH               your GBA BIOS dump (16384 bytes)
  --rom PATH                your dump of the supported game ROM
  --config PATH             the game configuration (default game.toml here)
  --bios-sha1 HEX           expected BIOS digest
  --rom-sha1 HEX            expected ROM digest
  --rom-crc32 HEX           expected ROM CRC-32
  --save PATH               battery save file (default saves/tessaly.sav)
  --load-state PATH         savestate to load before the first frame

Running:
  --frames N                run N frames without a window, then stop
  --steps N                 run N steps without a window, then stop
  --window                  open the window (the default without a limit)
  --no-window               no window (one frame unless a limit is given)
  --quiet                   fewer status lines

Window and picture:
  --scale N                 window size in multiples of the screen
  --fullscreen[=0..2]       fullscreen mode (0: windowed)
  --screen NAME             colour treatment of the picture
  --linear-filter 0|1       smooth scaling
  --sharp-filter 0|1        sharp scaling
  --affine-filter 0|1       filtered rotated and scaled layers
  --view-width N            width of the extended view (at least 240)
  --widescreen N            extended view of 240 + 2N pixels
  --resize-view             the view follows the window's size
  --view-density            draw the view at the window's pixel density
  --touch-emulation         mouse clicks as touches

Sound and sensors:
  --volume 0..100           sound volume
  --gyro-sensitivity X      gyro sensor sensitivity (0.25 to 4.00)

Debugging:
  --tcp PORT                debug server on 127.0.0.1, without a window
  --tcp-observe PORT        debug server beside the window, between frames
  --dump-png PATH           write the last frame as PNG
  --dump-bmp PATH           write the last frame as BMP

)" + std::string(kSharedOptions);
  return text.c_str();
}

// Built like tessaly_usage, in a static string of its own, so fetching one text does not disturb
// the other. An option changed for both programs belongs in kSharedOptions; the rest of each list
// is kept separately and has to be edited in each place.
const char* velmora_run_usage() {
  static const std::string text =
      R"(Usage: velmora-run --rom PATH (--frames N | --steps N | --window | --tcp PORT) [options]

Runs any GBA ROM on the machine, for developers.

Files:
  --rom PATH                the ROM to run
  --bios PATH               a BIOS image (default: our own, calls served natively)
  --save PATH               battery save file (none is kept without it)
  --load-state PATH         savestate to load before the first frame
  --save-state-at F:PATH    write a savestate when guest frame F completes
  --record PATH             record the key changes of a windowed run
  --replay PATH             play recorded key changes back

Running:
  --frames N                run N frames, then stop
  --steps N                 run N steps, then stop
  --window                  play in a window (closing it ends the run)
  --scale N                 window size, 1 to 16 (default 3)
  --rewind SECONDS          keep SECONDS of rewind history, 0 to 600 (default 0: off)
  --game-layer              the game layer on a fixture ROM
  --touch-emulation         the mouse as a finger (with the on-screen pad)
  --quiet                   fewer status lines

Outputs:
  --dump-png PATH           write the last frame as PNG
  --dump-bmp PATH           write the last frame as BMP
  --dump-ewram PATH         write EWRAM at the end
  --audio-out PATH          write the guest's sound as WAV

Debugging:
  --tcp PORT                debug server on 127.0.0.1
  --tcp-observe PORT        debug server beside the window, between frames

)" + std::string(kSharedOptions);
  return text.c_str();
}

// The name is copied into a string first, since a string_view cannot be joined with +. The result
// carries no line end of its own from this function.
std::string version_line(std::string_view program) { return std::string(program) + " " + kProgramVersion; }

// Scans from the first argument after the program's name and stops at the first match, so
// "--version --help" asks for the version. Other arguments are passed over without complaint,
// valid or not, so a help request is answered even beside a mistyped option.
InfoRequest info_request(int argc, const char* const* argv, bool (*takes_value)(std::string_view option)) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      return InfoRequest::Help;
    }
    if (arg == "--version") {
      return InfoRequest::Version;
    }
    // The value of an option is skipped so that it is not mistaken for a request: if takes_value
    // accepts "--save", then "--save --help" names a file and yields None. When such an option
    // comes last, the index moves past the end and the loop simply stops.
    if (takes_value(arg)) {
      ++i;
    }
  }
  return InfoRequest::None;
}

// An empty result means go on with the normal start; a value is the exit code to end with. The
// optional is needed because 0 is itself a real answer.
std::optional<int> answer_info_request(int argc, const char* const* argv,
                                       bool (*takes_value)(std::string_view option), std::string_view program,
                                       const char* usage) {
  switch (info_request(argc, argv, takes_value)) {
  case InfoRequest::Help:
    // fputs adds no line end, and the usage text brings its own; puts below supplies the one the
    // version line lacks.
    std::fputs(usage, stdout);
    return 0;
  case InfoRequest::Version:
    std::puts(version_line(program).c_str());
    return 0;
  case InfoRequest::None:
    break;
  }
  return std::nullopt;
}

} // namespace velmora
