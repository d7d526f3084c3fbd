#pragma once
// The demo ROM booted on our own BIOS with the intro skipped, for tests
// that run the whole machine.

#include <gtest/gtest.h>

#include <vector>

#include "launch/session.hpp"
#include "runtime/minimal_bios.hpp"
#include "support/digest.hpp"
#include "support/file_bytes.hpp"

namespace velmora::test {

struct DemoMachine {
  // The demo ROM, or the cartridge at `path`.
  ::testing::AssertionResult boot(const char* path = TESSALY_DEMO_ROM) {
    if (read_file_bytes(path, rom, 1u << 25) != ReadFailure::None) {
      return ::testing::AssertionFailure() << "cannot read " << path;
    }
    header = validate_rom_header(rom.data(), rom.size());
    if (!header.valid) {
      return ::testing::AssertionFailure() << header.error;
    }
    bios.image = minimal_bios_image();
    bios.sha1 = sha1_hex({bios.image.data, gba::kBiosBytes});
    options.bios_hle = true;
    options.hle_keep_intro = false;
    options.skip_intro = 1;
    options.quiet = true;
    if (!machine.create({options, env, bios, rom, header, 240, false, {}})) {
      return ::testing::AssertionFailure() << "machine creation failed";
    }
    return ::testing::AssertionSuccess();
  }

  std::vector<std::uint8_t> rom;
  RomHeaderInfo header;
  BiosImage bios;
  LaunchOptions options;
  StartupEnvironment env;
  // Declared last, so it is destroyed before the ROM, BIOS and options it was created from.
  Machine machine;
};

} // namespace velmora::test
