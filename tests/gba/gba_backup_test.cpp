/*
 * Plays the serial and command protocols of the save chips against GbaBackup and checks the stored
 * bytes through its export functions. Flash tests send unlock sequences followed by a command, and
 * EEPROM tests clock single bits in and out; in both, the chip is a state machine, so the order of
 * writes is part of the test. Loading, the dirty flag and the snapshot format are covered as well.
 * Every test configures a medium on a fresh object, so none depends on another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "gba/gba_backup.hpp"

namespace gba {
namespace {

// Sends a Flash command sequence (address, value pairs).
void flash_command(GbaBackup& b, std::initializer_list<std::pair<std::uint32_t, std::uint8_t>> writes) {
  for (const auto& [offset, value] : writes) {
    b.flash_write(offset, value);
  }
}

// The two key writes must come directly before the command. Programming needs this again for each
// byte, because one 0xA0 command covers a single data write.
void unlock(GbaBackup& b, std::uint8_t command) {
  flash_command(b, {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, command}});
}

TEST(GbaBackupFlash, IdsBanksProgramAndErase) {
  GbaBackup b;
  b.configure_flash(0x20000);
  unlock(b, 0x90);
  EXPECT_EQ(b.flash_read(0), 0xC2);
  EXPECT_EQ(b.flash_read(1), 0x09);
  b.flash_write(0, 0xF0); // leave id mode
  EXPECT_EQ(b.flash_read(0), 0xFF);

  unlock(b, 0xA0);
  b.flash_write(0x3010, 0x5A);
  EXPECT_TRUE(b.dirty());
  b.clear_dirty();
  unlock(b, 0xA0);
  b.flash_write(0x3010, 0x00); // replaced, not ANDed... 0x5A -> 0x00
  EXPECT_EQ(b.flash_read(0x3010), 0x00);
  b.clear_dirty();
  unlock(b, 0xA0);
  b.flash_write(0x3010, 0x00); // the same value: not dirty
  EXPECT_FALSE(b.dirty());

  // The bank number goes to offset 0 as the write after 0xB0. From here on, offset 0x3000 means
  // 0x13000 in the exported image.
  unlock(b, 0xB0);
  b.flash_write(0, 1); // bank 1
  unlock(b, 0xA0);
  b.flash_write(0x3000, 0x11);
  unlock(b, 0xA0);
  b.flash_write(0x4000, 0x22);
  // An erase takes two key sequences: one ending in 0x80, then one ending in the erase itself.
  // 0x30 clears the 4 KiB sector that its address selects, so 0x4000 survives.
  unlock(b, 0x80);
  flash_command(b, {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x3000, 0x30}}); // erase sector 0x13000-0x13FFF
  EXPECT_EQ(b.flash_read(0x3000), 0xFF);
  EXPECT_EQ(b.flash_read(0x4000), 0x22);
  const std::vector<std::uint8_t> image = b.export_flash();
  EXPECT_EQ(image[0x13000], 0xFF);
  EXPECT_EQ(image[0x14000], 0x22);
  EXPECT_EQ(image[0x03010], 0x00); // bank 0 untouched

  // 0x10 clears both banks, although bank 1 is still selected.
  unlock(b, 0x80);
  flash_command(b, {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x10}}); // chip erase
  EXPECT_EQ(b.export_flash()[0x03010], 0xFF);
  EXPECT_EQ(b.export_flash()[0x14000], 0xFF);
}

TEST(GbaBackupFlash, SmallChipIdAndSingleBank) {
  GbaBackup b;
  b.configure_flash(12345); // not a Flash size: 128 KiB
  EXPECT_EQ(b.export_flash().size(), 0x20000u);
  b.configure_flash(0x10000);
  unlock(b, 0x90);
  EXPECT_EQ(b.flash_read(1), 0x1C);
  b.flash_write(0, 0xF0);
  unlock(b, 0xB0);
  b.flash_write(0, 1); // a single bank stays at 0
  unlock(b, 0xA0);
  b.flash_write(0x10, 7);
  EXPECT_EQ(b.export_flash()[0x10], 7);
}

// Sends bits to the EEPROM, most significant first.
void send(GbaBackup& b, std::uint64_t value, int count) {
  // Counts down so that the top bit goes first: value 0b10 with count 2 sends 1, then 0.
  for (int i = count - 1; i >= 0; --i) {
    b.eeprom_write_bit(static_cast<std::uint32_t>((value >> i) & 1));
  }
}

TEST(GbaBackupEeprom, WriteThenReadBackWithFraming) {
  GbaBackup b;
  b.configure_eeprom(512); // 6 address bits
  // A write request is the command 10, the block number, 64 data bits and a stop bit. Block 3
  // starts at byte 3 * 8 = 24, with the most significant byte first, so 0x01 lands at 24 and 0xEF
  // at 31.
  send(b, 0b10, 2);
  send(b, 3, 6);
  send(b, 0x0123456789ABCDEFull, 64);
  send(b, 0, 1); // stop bit
  EXPECT_TRUE(b.dirty());
  EXPECT_EQ(b.export_eeprom()[24], 0x01);
  EXPECT_EQ(b.export_eeprom()[31], 0xEF);

  // A read request is the command 11, the block number and a stop bit; the answer can be clocked
  // out only after that.
  send(b, 0b11, 2);
  send(b, 3, 6);
  send(b, 0, 1);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(b.eeprom_read_bit(), 0u); // four dummy bits
  }
  std::uint64_t value = 0;
  for (int i = 0; i < 64; ++i) {
    value = (value << 1) | b.eeprom_read_bit();
  }
  EXPECT_EQ(value, 0x0123456789ABCDEFull);
  EXPECT_EQ(b.eeprom_read_bit(), 1u); // done: idle line
}

TEST(GbaBackupEeprom, DmaCountsSetTheAddressWidth) {
  GbaBackup b;
  b.configure_eeprom(512);
  EXPECT_EQ(b.eeprom_address_bits(), 6u);
  // The count is the length of a whole request: 2 + 14 + 64 + 1 = 81 and 2 + 14 + 1 = 17 mean 14
  // address bits, 73 and 9 mean 6. 50 fits none of them and leaves the width as it was.
  for (const auto& [count, bits] : {std::pair{81u, 14u}, {9u, 6u}, {17u, 14u}, {73u, 6u}, {50u, 6u}}) {
    b.eeprom_dma_hint(count);
    EXPECT_EQ(b.eeprom_address_bits(), bits) << count;
  }
  send(b, 0b01, 2); // not a command: the serial state resets
  EXPECT_EQ(b.eeprom_read_bit(), 1u);
}

TEST(GbaBackupLoad, RefusesOversizedOrDisabledMedia) {
  GbaBackup b;
  const std::vector<std::uint8_t> small(100, 0x42), big(40000, 1);
  EXPECT_FALSE(b.load_sram(small.data(), small.size())); // not enabled
  b.configure_sram(0x8000);
  // A refused load must leave the erased contents, 0xFF, in place; a short one is accepted and the
  // rest still reads 0xFF.
  EXPECT_FALSE(b.load_sram(big.data(), big.size()));
  EXPECT_EQ(b.export_sram()[0], 0xFF);
  EXPECT_TRUE(b.load_sram(small.data(), small.size()));
  EXPECT_EQ(b.export_sram()[99], 0x42);
  EXPECT_EQ(b.export_sram()[100], 0xFF);
  EXPECT_FALSE(b.load_sram(nullptr, 5));
  EXPECT_TRUE(b.export_flash().empty());
  b.configure_eeprom(8192);
  EXPECT_TRUE(b.load_eeprom(small.data(), small.size()));
  EXPECT_EQ(b.export_eeprom().size(), 8192u);
}

TEST(GbaBackupSnapshot, RoundTrip) {
  GbaBackup b;
  b.configure_flash(0x20000);
  unlock(b, 0xA0);
  b.flash_write(0x1234, 0x77);
  std::vector<std::uint8_t> bytes;
  velmora::ByteWriter w(bytes);
  b.serialize(w);
  // Left unconfigured on purpose: chip type, contents and dirty flag must all come from the
  // stream.
  GbaBackup copy;
  velmora::ByteReader r(bytes);
  copy.deserialize(r);
  EXPECT_TRUE(copy.flash_enabled());
  EXPECT_EQ(copy.flash_read(0x1234), 0x77);
  EXPECT_TRUE(copy.dirty());
  // Pins the stored length, so adding or resizing a serialized field fails here.
  EXPECT_EQ(bytes.size(),
            1u + 1 + 8 + 4 + 4 + 8192 + 4 + 0 + 1 + 4 + 4 + 1 + 8 + 4 + 5 + 4 + 0x20000 + 1 + 8 + 4);
}

} // namespace
} // namespace gba
