/*
 * Checks how a raw ROM or BIOS image is judged before it is used. Each test takes a well-formed
 * fixture, alters a few bytes or the file itself, and compares the reported fields or the exact
 * error. The header tests work on memory alone, while the BIOS test goes through real files, since
 * part of its contract is what may be opened at all.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>

#include "fixtures.hpp"
#include "launch/bios_image.hpp"
#include "launch/rom_header.hpp"
#include "support/digest.hpp"
#include "temp_dir.hpp"

namespace velmora {
namespace {

TEST(RomHeader, ReadsTheFixtureHeader) {
  auto rom = test::fixture_rom(1024);
  // Fills the 12-byte title field with a mix of NULs and spaces after the name; the parsed title
  // must come out without them.
  std::memcpy(rom.data() + 160, "TITLE\0 \0 \0  ", 12);
  const RomHeaderInfo info = validate_rom_header(rom.data(), rom.size());
  EXPECT_TRUE(info.valid) << info.error;
  EXPECT_EQ(info.entry_word, 0xEA00002Eu);
  EXPECT_EQ(info.entry_target, 0x080000C0u);
  EXPECT_EQ(info.title, "TITLE");
  EXPECT_EQ(info.game_code, "TSTE");
  EXPECT_EQ(info.maker_code, "01");
  EXPECT_EQ(info.save_type, gba::SaveType::None);
}

// The target is 0x08000000 + 8 + 4 x the signed low 24 bits, the 8 being the ARM pipeline offset.
// 0x2E gives 0xB8 + 8 = 0xC0; 0xFFFFFE is -2, which cancels the 8. The last two cases are the
// furthest jumps forward and back, and they catch a missing sign extension.
TEST(RomHeader, EntryBranchTargets) {
  const std::pair<std::uint32_t, std::uint32_t> cases[] = {{0xEA00002Eu, 0x080000C0u},
                                                           {0xEBFFFFFEu, 0x08000000u},
                                                           {0xEA7FFFFFu, 0x0A000004u},
                                                           {0xEA800000u, 0x06000008u}};
  for (const auto& [word, target] : cases) {
    auto rom = test::fixture_rom(192);
    for (int i = 0; i < 4; ++i) {
      // ROM words are little-endian, so the lowest byte goes first.
      rom[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(word >> (8 * i));
    }
    const RomHeaderInfo info = validate_rom_header(rom.data(), rom.size());
    EXPECT_TRUE(info.entry_is_branch);
    EXPECT_EQ(info.entry_target, target) << std::hex << word;
  }
}

// Several cases break more than one field, and the error names the one tested first: entry word,
// then fixed byte, then unit code. The size test comes before them all, as the header cannot be
// read without it.
TEST(RomHeader, ErrorsInOrderOfTests) {
  struct Case {
    std::uint32_t entry;
    std::uint8_t fixed, unit;
    const char* error;
  };
  const Case cases[] = {
      {0x0A00002Eu, 0x96, 0, "entry word is not an ARM B/BL"}, // conditional branch
      {0xE3A00000u, 0x00, 1, "entry word is not an ARM B/BL"}, // mov
      {0xEA00002Eu, 0x96, 1, "main unit code != 0"},
      {0xEA00002Eu, 0x95, 1, "fixed byte 0xB2 != 0x96"},
      {0xEA00002Eu, 0x00, 0, "fixed byte 0xB2 != 0x96"},
  };
  for (const Case& c : cases) {
    auto rom = test::fixture_rom(192);
    for (int i = 0; i < 4; ++i) {
      rom[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(c.entry >> (8 * i));
    }
    rom[178] = c.fixed;
    rom[179] = c.unit;
    const RomHeaderInfo info = validate_rom_header(rom.data(), rom.size());
    EXPECT_FALSE(info.valid);
    EXPECT_EQ(info.error, c.error);
  }
  const auto tiny = test::fixture_rom(192);
  // The buffer really holds 192 bytes; only the length passed in is short.
  EXPECT_EQ(validate_rom_header(tiny.data(), 191).error,
            "rom smaller than header (need at least 0xC0 bytes)");
}

// Signatures are found at 4-byte steps, so 0x402 is missed. The scan also needs 16 bytes with room
// to spare: 0x7EC + 16 = 0x7FC lies inside the 0x800 bytes, while 0x7F0 + 16 = 0x800 touches the
// end and is not looked at.
TEST(RomHeader, SaveSignatureScan) {
  struct Case {
    const char* text;
    std::size_t offset;
    gba::SaveType type;
    const char* signature;
  };
  const Case cases[] = {
      {"FLASH1M_V103", 0x400, gba::SaveType::Flash128K, "FLASH1M_V"},
      {"FLASH1M_V103", 0x402, gba::SaveType::None, ""}, // unaligned
      {"EEPROM_V124", 0x200, gba::SaveType::Eeprom, "EEPROM_V"},
      {"SRAM_V113", 0x7EC, gba::SaveType::Sram, "SRAM_V"},
      {"FLASH512_V131", 0x300, gba::SaveType::Flash64K, "FLASH512_V"},
      {"FLASH_V126", 0x300, gba::SaveType::Flash64K, "FLASH_V"},
      {"SRAM_V113", 0x7F0, gba::SaveType::None, ""}, // offset + 16 reaches the end
  };
  for (const Case& c : cases) {
    auto rom = test::fixture_rom(0x800);
    // Copies the text without its terminator and never past the end of the ROM.
    std::memcpy(rom.data() + c.offset, c.text, std::min(std::strlen(c.text), rom.size() - c.offset));
    const RomHeaderInfo info = validate_rom_header(rom.data(), rom.size());
    EXPECT_EQ(info.save_type, c.type) << c.text << " @ " << c.offset;
    EXPECT_EQ(info.signature, c.signature);
    // The offset means something only when a signature was found.
    if (c.type != gba::SaveType::None) {
      EXPECT_EQ(info.signature_offset, c.offset);
    }
  }
}

TEST(BiosImage, LoadsAndChecks) {
  test::TempDir dir;
  const auto bytes = test::fixture_bios();
  const std::string good = dir.write("bios.bin", bytes);
  BiosImage bios;
  std::string error;
  ASSERT_TRUE(load_bios(bios, good, "", error)) << error;
  EXPECT_TRUE(bios.image.loaded);
  EXPECT_EQ(bios.sha1, sha1_hex(bytes));
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), bios.image.data));

  // Reused by the failing loads below, each of which must replace the error text of the one
  // before.
  BiosImage checked;
  EXPECT_FALSE(load_bios(checked, good, "0000", error));
  EXPECT_EQ(error, "BIOS SHA-1 mismatch: got " + sha1_hex(bytes) + " expected 0000");
  // The file itself was readable, yet a digest mismatch must not leave the image marked as loaded.
  EXPECT_FALSE(checked.image.loaded);

  const std::string small = dir.write("small.bin", std::vector<std::uint8_t>(100));
  EXPECT_FALSE(load_bios(checked, small, "", error));
  EXPECT_EQ(error, "BIOS size mismatch: expected 16384 bytes, got 100");

  EXPECT_FALSE(load_bios(checked, dir.str("absent.bin"), "", error));
  EXPECT_EQ(error, "open failed: " + dir.str("absent.bin"));

  // Refused before opening: a FIFO would wait for a writer.
  std::filesystem::create_directories(dir.path() / "folder.bin");
  // An ASSERT, since without the pipe the loop would meet an absent file and report a different
  // error.
  ASSERT_EQ(::mkfifo(dir.str("pipe.bin").c_str(), 0600), 0);
  for (const std::string name : {"folder.bin", "pipe.bin"}) {
    EXPECT_FALSE(load_bios(checked, dir.str(name), "", error));
    EXPECT_EQ(error, "not a regular file: " + dir.str(name));
  }
}

} // namespace
} // namespace velmora
