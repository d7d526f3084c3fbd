/*
 * Emulates three kinds of cartridge save memory: SRAM, a serial EEPROM and a banked flash chip,
 * each with its own data and state. A configure call enables a chip and sets its size; the
 * matching load call, refused before that, puts saved bytes into it, and export hands them back.
 * SRAM is written directly, while flash and EEPROM take commands built up over several writes,
 * with the progress kept between calls. Changes to the data of any chip set the shared dirty_
 * flag, which the load calls clear. serialize, deserialize and snapshot_size must agree on one
 * byte layout.
 */
#include "gba/gba_backup.hpp"

#include <algorithm>

namespace gba {

// Rewriting a byte with the value it already has is no change, so saving identical data this way
// leaves dirty_ alone.
void GbaBackup::set_byte(std::vector<std::uint8_t>& data, std::size_t index, std::uint8_t value) {
  if (data[index] != value) {
    data[index] = value;
    dirty_ = true;
  }
}

void GbaBackup::configure_sram(std::uint64_t size) {
  if (size != 0x8000 && size != 0x10000) {
    size = 0x8000;
  }
  sram_.enabled = true;
  sram_.data.assign(static_cast<std::size_t>(size), 0xFF);
  dirty_ = false;
}

void GbaBackup::configure_eeprom(std::uint64_t size) {
  if (size < 1 || size > kEepromMaxSize) {
    size = kEepromMaxSize;
  }
  eeprom_ = Eeprom{};
  eeprom_.enabled = true;
  eeprom_.size = size;
  // Addresses count blocks of eight bytes: 512 bytes make 64 blocks, so 6 bits are enough and the
  // mask is 63.
  eeprom_.address_bits = size <= 512 ? 6 : 14;
  eeprom_.mask = static_cast<std::uint32_t>(size / 8 - 1);
}

void GbaBackup::configure_flash(std::uint64_t size) {
  if (size != 0x10000 && size != 0x20000) {
    size = 0x20000;
  }
  flash_ = Flash{};
  flash_.enabled = true;
  // A bank is 64 KiB, the range a 16-bit offset reaches, so 0x20000 gives two banks.
  flash_.bank_count = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(size >> 16));
  flash_.manufacturer = 0xC2;
  flash_.device = size == 0x10000 ? 0x1C : 0x09;
  flash_.data.assign(static_cast<std::size_t>(size), 0xFF);
  dirty_ = false;
}

namespace {

// A null pointer passes only with length 0. Data shorter than the chip is accepted; longer data is
// refused whole rather than cut.
bool fits(bool enabled, const std::uint8_t* bytes, std::size_t length, std::size_t size) {
  return enabled && (bytes != nullptr || length == 0) && length <= size;
}

} // namespace

bool GbaBackup::load_sram(const std::uint8_t* bytes, std::size_t length) {
  if (!fits(sram_.enabled, bytes, length, sram_.data.size())) {
    return false;
  }
  // A short file replaces only the front; the bytes behind it keep what they held.
  std::copy_n(bytes, length, sram_.data.begin());
  dirty_ = false;
  return true;
}

bool GbaBackup::load_eeprom(const std::uint8_t* bytes, std::size_t length) {
  if (!fits(eeprom_.enabled, bytes, length, static_cast<std::size_t>(eeprom_.size))) {
    return false;
  }
  std::fill(eeprom_.data.begin(), eeprom_.data.end(), 0xFF);
  std::copy_n(bytes, length, eeprom_.data.begin());
  // A half-received command or a running read belongs to the old contents, so it is dropped.
  eeprom_.bits.clear();
  eeprom_.reading = false;
  eeprom_.read_counter = 0;
  dirty_ = false;
  return true;
}

bool GbaBackup::load_flash(const std::uint8_t* bytes, std::size_t length) {
  if (!fits(flash_.enabled, bytes, length, flash_.data.size())) {
    return false;
  }
  std::copy_n(bytes, length, flash_.data.begin());
  flash_.state = 0;
  flash_.bank = 0;
  dirty_ = false;
  return true;
}

std::vector<std::uint8_t> GbaBackup::export_sram() const {
  return sram_.enabled ? sram_.data : std::vector<std::uint8_t>{};
}

std::vector<std::uint8_t> GbaBackup::export_eeprom() const {
  if (!eeprom_.enabled) {
    return {};
  }
  // The array has room for the largest chip; only the configured part is handed out.
  return {eeprom_.data.begin(), eeprom_.data.begin() + static_cast<std::ptrdiff_t>(eeprom_.size)};
}

std::vector<std::uint8_t> GbaBackup::export_flash() const {
  return flash_.enabled ? flash_.data : std::vector<std::uint8_t>{};
}

void GbaBackup::sram_write(std::uint32_t offset, std::uint8_t value) {
  // Offsets wrap at the chip's size: with 32 KiB, 0x8123 writes 0x0123. The SRAM must be
  // configured first, as its size is the divisor.
  set_byte(sram_.data, offset % sram_.data.size(), value);
}

std::uint8_t GbaBackup::flash_read(std::uint32_t offset) const {
  offset &= 0xFFFF;
  if (flash_.id_mode) {
    return offset == 0 ? flash_.manufacturer : (offset == 1 ? flash_.device : 0xFF);
  }
  // Bank 1 with offset 0x1234 reads index 0x11234.
  const std::size_t index = std::size_t{flash_.bank} * 0x10000 + offset;
  return index < flash_.data.size() ? flash_.data[index] : 0xFF;
}

// Follows the command sequence: 0xAA at 0x5555, 0x55 at 0x2AAA, then a command byte at 0x5555.
// Erasing takes command 0x80 and a second pair of unlock writes, which states 3 and 4 check as 0
// and 1 do. A wrong write among these returns to state 0 without changing data.
void GbaBackup::flash_write(std::uint32_t offset, std::uint8_t value) {
  offset &= 0xFFFF;
  Flash& f = flash_;
  // In state 6 the byte is data to store, so 0xF0 must reach the array there instead of resetting
  // the chip.
  if (value == 0xF0 && f.state != 6) {
    f.state = 0;
    f.id_mode = false;
    return;
  }
  const bool at_5555 = offset == 0x5555;
  const bool at_2aaa = offset == 0x2AAA;
  switch (f.state) {
  case 0:
    f.state = at_5555 && value == 0xAA ? 1 : 0;
    break;
  case 1:
    f.state = at_2aaa && value == 0x55 ? 2 : 0;
    break;
  case 2:
    f.state = 0;
    if (at_5555) {
      switch (value) {
      case 0x80:
        f.state = 3;
        break;
      case 0x90:
        f.id_mode = true;
        break;
      case 0xA0:
        f.state = 6;
        break;
      case 0xB0:
        f.state = 7;
        break;
      default:
        break;
      }
    }
    break;
  case 3:
    f.state = at_5555 && value == 0xAA ? 4 : 0;
    break;
  case 4:
    f.state = at_2aaa && value == 0x55 ? 5 : 0;
    break;
  case 5:
    if (at_5555 && value == 0x10) {
      std::fill(f.data.begin(), f.data.end(), 0xFF);
      dirty_ = true;
    } else if (value == 0x30) {
      // Erases the 4 KiB sector around the offset: 0x7ABC in bank 1 clears 0x17000 to 0x17FFF.
      const std::size_t start = std::size_t{f.bank} * 0x10000 + (offset & 0xF000);
      if (start < f.data.size()) {
        std::fill_n(f.data.begin() + static_cast<std::ptrdiff_t>(start),
                    std::min<std::size_t>(0x1000, f.data.size() - start), 0xFF);
        dirty_ = true;
      }
    }
    f.state = 0;
    break;
  case 6: {
    const std::size_t index = std::size_t{f.bank} * 0x10000 + offset;
    if (index < f.data.size()) {
      set_byte(f.data, index, value);
    }
    f.state = 0;
    break;
  }
  default: // 7: bank switch
    // The mask works because configure_flash sets one or two banks, a power of two: with two,
    // value 3 selects bank 1.
    f.bank = f.bank_count > 1 ? static_cast<std::uint8_t>(value & (f.bank_count - 1)) : 0;
    f.state = 0;
    break;
  }
}

// Collects bits until a request is complete. Both kinds begin with two request bits and the
// address, highest bit first, and end with one extra bit. With a 6-bit address a read takes 2 + 6
// + 1 = 9 bits, and a write, with its 64 data bits, 73.
void GbaBackup::eeprom_write_bit(std::uint32_t bit) {
  Eeprom& e = eeprom_;
  e.bits.push_back(static_cast<std::uint8_t>(bit & 1));
  if (e.bits.size() < 2) {
    return;
  }
  const std::uint32_t a = e.address_bits;
  auto address = [&] {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < a; ++i) {
      value = (value << 1) | e.bits[2 + i];
    }
    return value & e.mask;
  };
  if (e.bits[0] == 1 && e.bits[1] == 1) { // read request
    if (e.bits.size() >= a + 3) {
      // The address counts eight-byte blocks, so address 5 starts at byte 40.
      e.read_offset = address() * 8;
      e.reading = true;
      e.read_counter = 0;
      e.bits.clear();
    }
  } else if (e.bits[0] == 1 && e.bits[1] == 0) { // write
    if (e.bits.size() >= a + 67) {
      const std::uint32_t base = address() * 8;
      for (std::uint32_t byte = 0; byte < 8; ++byte) {
        std::uint32_t value = 0;
        for (std::uint32_t i = 0; i < 8; ++i) {
          value = (value << 1) | e.bits[2 + a + byte * 8 + i];
        }
        if (base + byte < e.size) {
          set_byte(e.data, base + byte, static_cast<std::uint8_t>(value));
        }
      }
      e.reading = false;
      e.bits.clear();
    }
  } else {
    // Neither request starts with 0, so both bits are dropped and the next one begins a new pair.
    e.bits.clear();
    e.reading = false;
    e.read_counter = 0;
  }
}

std::uint32_t GbaBackup::eeprom_read_bit() {
  Eeprom& e = eeprom_;
  // Writes take effect at once, so a game polling for the end of one reads 1 straight away.
  if (!e.enabled || !e.reading) {
    return 1;
  }
  const std::uint32_t c = e.read_counter++;
  std::uint32_t bit = 0;
  // Four zero bits precede the 64 data bits, 68 in all. At c = 13 the position is 9 bits into the
  // data: byte 1, bit 6.
  if (c >= 4) {
    const std::uint32_t index = e.read_offset + (c - 4) / 8;
    bit = index < e.size ? (e.data[index] >> (7 - (c - 4) % 8)) & 1 : 0;
  }
  if (e.read_counter >= 68) {
    e.reading = false;
    e.read_counter = 0;
  }
  return bit;
}

void GbaBackup::eeprom_dma_hint(std::uint32_t count) {
  std::uint32_t bits = 0;
  // The transfer length reveals the address width: 17 is 2 + 14 + 1, and 81 adds 64 data bits.
  // Other counts change nothing. The hint has to come before the bits of its transfer, as it
  // discards those collected.
  if (count == 9 || count == 73) {
    bits = 6;
  } else if (count == 17 || count == 81) {
    bits = 14;
  } else {
    return;
  }
  eeprom_.address_bits = bits;
  eeprom_.bits.clear();
  eeprom_.reading = false;
  eeprom_.read_counter = 0;
}

std::optional<std::size_t> GbaBackup::snapshot_size(std::span<const std::uint8_t> section) {
  velmora::ByteReader r(section);
  std::size_t size = 0;
  // Fixed fields, then a byte count and that many bytes; false when the
  // count is more than deserialize takes.
  const auto counted = [&r, &size](std::size_t fixed, std::size_t limit) {
    r.skip(fixed);
    const std::uint32_t count = r.u32();
    r.skip(count);
    size += fixed + 4 + count;
    return count <= limit;
  };
  // The EEPROM's fields and data, then its received bits; the EEPROM's
  // tail with the flash chip's fields, then its data; the SRAM's fields,
  // then its data.
  if (!counted(1 + 1 + 8 + 4 + 4 + kEepromMaxSize, kMaxEepromBits) ||
      !counted(1 + 4 + 4 + 1 + 8 + 4 + 5, kMaxFlashBytes) || !counted(1 + 8, kMaxSramBytes)) {
    return std::nullopt;
  }
  return size;
}

// The EEPROM array goes out at full size without a count, while its bits, the flash and the SRAM
// each carry one. The 64-bit flash and SRAM sizes repeat that count, and loading relies on the
// count.
void GbaBackup::serialize(velmora::ByteWriter& w) const {
  w.u8(eeprom_.enabled ? 1 : 0);
  w.u8(dirty_ ? 1 : 0);
  w.u64(eeprom_.size);
  w.u32(eeprom_.address_bits);
  w.u32(eeprom_.mask);
  w.bytes(eeprom_.data);
  w.u32(static_cast<std::uint32_t>(eeprom_.bits.size()));
  w.bytes(eeprom_.bits);
  w.u8(eeprom_.reading ? 1 : 0);
  w.u32(eeprom_.read_offset);
  w.u32(eeprom_.read_counter);
  w.u8(flash_.enabled ? 1 : 0);
  w.u64(flash_.data.size());
  w.u32(flash_.bank_count);
  w.u8(flash_.manufacturer);
  w.u8(flash_.device);
  w.u8(flash_.state);
  w.u8(flash_.id_mode ? 1 : 0);
  w.u8(flash_.bank);
  w.u32(static_cast<std::uint32_t>(flash_.data.size()));
  w.bytes(flash_.data);
  w.u8(sram_.enabled ? 1 : 0);
  w.u64(sram_.data.size());
  w.u32(static_cast<std::uint32_t>(sram_.data.size()));
  w.bytes(sram_.data);
}

void GbaBackup::deserialize(velmora::ByteReader& r) {
  auto read_vector = [&r](std::vector<std::uint8_t>& out, std::size_t limit) {
    const std::uint32_t count = r.u32();
    // The count is capped by the limit and by the bytes left in the reader, so a wrong one cannot
    // ask for a huge allocation.
    out.assign(std::min<std::size_t>(count, std::min(limit, r.remaining())), 0);
    r.bytes(out);
  };
  eeprom_.enabled = r.u8() != 0;
  dirty_ = r.u8() != 0;
  // size bounds the reads and the export of the EEPROM array, so it may not exceed the array.
  eeprom_.size = std::min<std::uint64_t>(r.u64(), kEepromMaxSize);
  // An address is 6 or 14 bits (none before the chip is set up): any other
  // width from a file would make a command read past the bits it collected.
  const std::uint32_t address_bits = r.u32();
  eeprom_.address_bits = address_bits == 6 || address_bits == 14 || address_bits == 0
                             ? address_bits
                             : (eeprom_.size <= 512 ? 6 : 14);
  eeprom_.mask = r.u32();
  r.bytes(eeprom_.data);
  read_vector(eeprom_.bits, kMaxEepromBits);
  eeprom_.reading = r.u8() != 0;
  eeprom_.read_offset = r.u32();
  eeprom_.read_counter = r.u32();
  flash_.enabled = r.u8() != 0;
  r.u64(); // the size follows from the data
  flash_.bank_count = r.u32();
  flash_.manufacturer = r.u8();
  flash_.device = r.u8();
  flash_.state = r.u8();
  flash_.id_mode = r.u8() != 0;
  flash_.bank = r.u8();
  read_vector(flash_.data, kMaxFlashBytes);
  sram_.enabled = r.u8() != 0;
  r.u64();
  read_vector(sram_.data, kMaxSramBytes);
  // sram_write divides by the size of the data, so an enabled chip must not be left with none.
  if (sram_.enabled && sram_.data.empty()) {
    sram_.data.assign(kSramSize, 0xFF);
  }
}

} // namespace gba
