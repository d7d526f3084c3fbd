/*
 * Routes loads, stores and code peeks to memory, I/O registers and the cartridge by the top byte
 * of the address. read and write align the address first, then use the arrays directly or pass the
 * access to the BIOS, I/O or ROM helpers or the save media; a load from an unmapped address is
 * counted and gets the open-bus value derived from fetch_pc. Timing goes through waits_, which
 * set_active switches between the bus's own table and the shared g_runtime_waits. Changes to the
 * ROM, its devices or a loaded snapshot mark the fast pages stale, and fast_pages checks them
 * again when next called.
 */
#include "gba/gba_bus.hpp"

#include <cstdio>
#include <cstring>

#include "gba/bus_access.hpp"

namespace gba {

// The bus whose wait states live in g_runtime_waits, or null. Change it through set_active, which
// moves the waits along with it.
GbaBus* g_active_bus = nullptr;

namespace {

// Assembled byte by byte, so host byte order does not matter and p needs no alignment. Any size
// other than 1 or 2 reads four bytes.
std::uint32_t load_le(const std::uint8_t* p, std::uint32_t size) {
  switch (size) {
  case 1:
    return p[0];
  case 2:
    return static_cast<std::uint32_t>(p[0] | (p[1] << 8));
  default:
    return std::uint32_t{p[0]} | (std::uint32_t{p[1]} << 8) | (std::uint32_t{p[2]} << 16) |
           (std::uint32_t{p[3]} << 24);
  }
}

void store_le(std::uint8_t* p, std::uint32_t value, std::uint32_t size) {
  for (std::uint32_t i = 0; i < size; ++i) {
    p[i] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The part of a 32-bit value that a narrower read at `addr` sees.
std::uint32_t lane(std::uint32_t value, std::uint32_t addr, std::uint32_t size) {
  // From 0x44332211, a byte read at an address ending in 1 gives 0x22, and a halfword read at one
  // ending in 2 gives 0x4433.
  switch (size) {
  case 1:
    return (value >> (8 * (addr & 3))) & 0xFF;
  case 2:
    return (value >> (8 * (addr & 2))) & 0xFFFF;
  default:
    return value;
  }
}

std::uint32_t replicate_byte(std::uint8_t byte, std::uint32_t size) {
  return size == 1 ? byte : (size == 2 ? byte * 0x0101u : byte * 0x01010101u);
}

// VRAM repeats every 128 KiB; within that window the last 32 KiB repeat
// the 32 KiB before them (the OBJ tiles).
std::uint32_t vram_offset(std::uint32_t addr) {
  // 0x06018000 gives 0x18000, just past the end of VRAM, and lands on 0x10000; 0x0601FFFC lands on
  // 0x17FFC.
  const std::uint32_t offset = addr & 0x1FFFF;
  return offset >= kVramSize ? offset - 0x8000 : offset;
}

// GPIO registers occupy ROM bytes 0xC4-0xC9; a wider access must start
// early enough to stay inside them.
bool gpio_window(std::uint32_t offset, std::uint32_t size) { return offset >= 0xC4 && offset + size <= 0xCA; }

} // namespace

GbaBus::GbaBus() {
  io.attach(nullptr, this, &backup, &apu);
  reset_runtime_waits(own_waits_);
}

GbaBus::~GbaBus() {
  // A pointer left behind would make the next set_active write the waits into a destroyed bus.
  if (g_active_bus == this) {
    set_active(nullptr);
  }
}

void GbaBus::set_rom(const std::uint8_t* rom, std::uint64_t size) {
  // Just the pointer is kept, so the ROM buffer has to stay alive while this bus uses it.
  rom_ = rom;
  mapper.configure(rom, size);
  fast_layout_dirty_ = true;
}

void GbaBus::attach_cartridge_devices(bool solar_requested, const CartridgeDeviceOverrides& overrides) {
  // The detectors are given the ROM and its size, so set_rom has to run first. Devices that do not
  // report themselves present stay off the port.
  const std::size_t size = static_cast<std::size_t>(mapper.rom_size());
  rtc.detect(rom_, size, overrides.rtc);
  gyro.detect(rom_, size);
  gyro.set_test_input(overrides.gyro_test);
  solar.enable(solar_requested, overrides.solar);
  fast_layout_dirty_ = true;
  for (GpioDevice* device :
       {static_cast<GpioDevice*>(&rtc), static_cast<GpioDevice*>(&gyro), static_cast<GpioDevice*>(&solar)}) {
    if (device->present()) {
      gpio.attach(device);
    }
  }
}

void GbaBus::set_diagnostics(const BusDiagnostics& diagnostics) {
  log_unmapped_ = diagnostics.log_unmapped;
  io.set_verbose_warnings(diagnostics.verbose_io_warnings);
  apu.set_fifo_trace(diagnostics.audio_fifo_trace);
}

bool GbaBus::is_active() const { return g_active_bus == this; }

const FastPages& GbaBus::fast_pages() {
  // The ROM, its remapper and the devices on the GPIO port change only
  // where fast_layout_dirty_ is set; the two switches flip at run time.
  if (!fast_layout_dirty_ && gpio.reads_enabled() == fast_gpio_reads_ &&
      backup.eeprom_enabled() == fast_layout_.eeprom_in_rom_space) {
    return *fast_pages_;
  }
  fast_layout_dirty_ = false;
  fast_gpio_reads_ = gpio.reads_enabled();
  // Unique across buses, so what was decoded from another ROM is never
  // taken for this one's.
  static std::uint64_t generations = 0;
  // Raised even when the layout compares equal below, because the ROM bytes or the mapping may
  // have changed behind the same pointer and size.
  fast_pages_generation_ = ++generations;
  FastPageLayout layout;
  layout.ewram = ewram_;
  layout.iwram = iwram_;
  layout.vram = vram_;
  layout.rom = rom_;
  layout.rom_size = mapper.rom_size();
  layout.remapper_active = mapper.active();
  layout.gpio_reads_live = gpio.reads_enabled() && gpio.has_device();
  layout.eeprom_in_rom_space = backup.eeprom_enabled();
  layout.stores_observed = g_bus_trace_hooks.store != nullptr;
  if (!(layout == fast_layout_)) {
    fast_layout_ = layout;
    build_fast_pages(*fast_pages_, layout, rom_tail_.get());
  }
  return *fast_pages_;
}

void GbaBus::set_ppu(GbaPpu* ppu) {
  io.attach(ppu, this, &backup, &apu);
  if (ppu != nullptr) {
    ppu->set_memory(vram_, oam_, palette_, &video_changes_);
  }
}

// Hands the wait states over: the outgoing bus takes the shared table back into its own copy, then
// the incoming bus's copy is loaded into g_runtime_waits. Saving has to come first, since loading
// overwrites the shared table. Null just parks the current bus.
void set_active(GbaBus* bus) {
  if (g_active_bus == bus) {
    return;
  }
  if (g_active_bus != nullptr) {
    g_active_bus->own_waits_ = g_runtime_waits;
    g_active_bus->waits_ = &g_active_bus->own_waits_;
  }
  g_active_bus = bus;
  if (bus != nullptr) {
    g_runtime_waits = bus->own_waits_;
    bus->waits_ = &g_runtime_waits;
  }
}

void GbaBus::note_unmapped(std::uint32_t addr, std::uint32_t value, bool is_write, std::uint32_t size) {
  ++unmapped_count_;
  if (log_unmapped_) {
    std::fprintf(stderr, "[gba:bus] UNMAPPED %s%u @ 0x%08x = 0x%x\n", is_write ? "W" : "R", size, addr,
                 value);
  }
}

bool GbaBus::rom_in_range(std::uint32_t offset, std::uint32_t size, std::uint64_t& physical) const {
  physical = mapper.translate(offset);
  return rom_ != nullptr && physical + size <= mapper.rom_size();
}

// Reads without side effects: it adds nothing to the unmapped count, leaves GPIO and EEPROM alone
// and does not ask bios_readable. I/O, save memory and unmapped addresses give 0.
std::uint32_t GbaBus::peek_code(std::uint32_t addr, std::uint32_t size) const {
  switch (addr >> 24) {
  case 0x0:
    return addr < kBiosBytes && bios_ != nullptr && bios_->loaded ? load_le(bios_->data + addr, size) : 0;
  case 0x2:
    return load_le(ewram_ + (addr & (kEwramSize - 1)), size);
  case 0x3:
    return load_le(iwram_ + (addr & (kIwramSize - 1)), size);
  case 0x5:
    return load_le(palette_ + (addr & (kPaletteSize - 1)), size);
  case 0x6:
    return load_le(vram_ + vram_offset(addr), size);
  case 0x7:
    return load_le(oam_ + (addr & (kOamSize - 1)), size);
  case 0x8:
  case 0x9:
  case 0xA:
  case 0xB:
  case 0xC:
  case 0xD: {
    std::uint64_t physical = 0;
    return rom_in_range(addr & 0x01FFFFFFu, size, physical) ? load_le(rom_ + physical, size) : 0;
  }
  default:
    return 0;
  }
}

// In ARM state the bus holds the word two instructions ahead: code at 0x08000100 sees the word at
// 0x08000108.
std::uint32_t GbaBus::open_bus_at(std::uint32_t pc, bool thumb) const {
  if (!thumb) {
    // The BIOS's own code asks at every instruction (its read protection).
    if (pc + 8 < kBiosBytes) {
      return bios_ != nullptr && bios_->loaded ? load_le(bios_->data + ((pc + 8) & ~3u), 4) : 0;
    }
    return peek_code((pc + 8) & ~3u, 4);
  }
  // Thumb: the bus holds the halfword fetched after the next one. Memories
  // on a 32-bit bus fetch in words, so the other half holds its neighbour:
  // the BIOS and OAM the halfword beside it, IWRAM the one fetched before.
  const std::uint32_t ahead = peek_code((pc + 4) & ~1u, 2);
  const bool aligned = (pc & 2) == 0;
  // Address bit 1 decides which half a halfword fills. In IWRAM, pc 0x03000100 takes 0x104 low and
  // 0x102 high, while pc 0x03000102 takes 0x104 low and 0x106 high. In the default case 0x1234
  // becomes 0x12341234.
  switch (pc >> 24) {
  case 0x0:
  case 0x7:
    return aligned ? ahead | (peek_code(pc + 6, 2) << 16) : peek_code(pc + 2, 2) | (ahead << 16);
  case 0x3:
    return aligned ? ahead | (peek_code(pc + 2, 2) << 16) : peek_code(pc + 2, 2) | (ahead << 16);
  default:
    return ahead * 0x10001u;
  }
}

// The value is right only while fetch_pc and fetch_thumb describe the running instruction. The log
// gets the full word, the caller the lane it asked for.
std::uint32_t GbaBus::read_unmapped(std::uint32_t addr, std::uint32_t size) {
  const std::uint32_t value = open_bus_at(fetch_pc, fetch_thumb);
  note_unmapped(addr, value, false, size);
  return lane(value, addr, size);
}

std::uint32_t GbaBus::read_bios(std::uint32_t addr, std::uint32_t size) {
  // While the BIOS is closed to reads, the caller gets part of bios_latch, and last_bios_word_
  // stays as it was.
  if (!bios_readable) {
    return lane(bios_latch, addr, size);
  }
  const std::uint32_t value = (bios_ != nullptr && bios_->loaded) ? load_le(bios_->data + addr, size) : 0;
  if (size == 4) {
    last_bios_word_ = value;
  }
  return value;
}

std::uint32_t GbaBus::read_rom(std::uint32_t addr, std::uint32_t size) {
  const std::uint32_t offset = addr & 0x01FFFFFFu;
  // The order matters: the GPIO window hides ROM bytes while its reads are enabled, and an enabled
  // EEPROM takes the whole 0x0D page before the ROM is tried, giving one serial bit per access
  // whatever the size.
  if (gpio.reads_enabled() && gpio.has_device() && gpio_window(offset, size)) {
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < size; ++i) {
      value |= std::uint32_t{gpio.read_byte(offset + i)} << (8 * i);
    }
    return value;
  }
  if (backup.eeprom_enabled() && (addr >> 24) == 0x0D) {
    return backup.eeprom_read_bit();
  }
  std::uint64_t physical = 0;
  if (rom_in_range(offset, size, physical)) {
    return load_le(rom_ + physical, size);
  }
  // Past the end the cartridge bus returns the address it was given.
  const std::uint32_t pattern = (offset >> 1) & 0xFFFF;
  // Offset 0x01000246 has the pattern 0x0123, so a byte read there gives 0x23 and the next byte
  // 0x01. A word read at 0x01000244 gives 0x01230122: its pattern is even, so adding 1 to the
  // upper half cannot carry.
  switch (size) {
  case 1:
    return (offset & 1) ? pattern >> 8 : pattern & 0xFF;
  case 2:
    return pattern;
  default:
    return pattern * 0x10001u + 0x10000u;
  }
}

// size must be 1, 2 or 4, as the alignment mask needs a power of two: a word read at 0x02000003
// goes to 0x02000000. Aligning first also keeps a load at the end of a memory array inside it.
std::uint32_t GbaBus::read(std::uint32_t addr, std::uint32_t size) {
  addr &= ~(size - 1); // the bus ignores the low bits of wider accesses
  if (addr >= 0x10000000u) {
    return read_unmapped(addr, size);
  }
  switch (addr >> 24) {
  case 0x0:
    return addr < kBiosBytes ? read_bios(addr, size) : read_unmapped(addr, size);
  case 0x2:
    return load_le(ewram_ + (addr & (kEwramSize - 1)), size);
  case 0x3:
    return load_le(iwram_ + (addr & (kIwramSize - 1)), size);
  case 0x4: {
    const std::uint32_t offset = addr - 0x04000000u;
    // Matches once in every 64 KiB of the I/O page, so 0x04010800 reaches the same register as
    // 0x04000800.
    if ((offset & 0xFFFC) == 0x800) {
      return lane(memcnt_, offset, size);
    }
    std::uint32_t value;
    switch (size) {
    case 1:
      value = io.read8(offset);
      break;
    case 2:
      value = io.read16(offset);
      break;
    default:
      value = io.read32(offset);
      break;
    }
    // A word of nothing but write-only or unused registers is not driven.
    return GbaIo::word_unreadable(offset) ? lane(open_bus_at(fetch_pc, fetch_thumb), addr, size) : value;
  }
  case 0x5:
    return load_le(palette_ + (addr & (kPaletteSize - 1)), size);
  case 0x6:
    return load_le(vram_ + vram_offset(addr), size);
  case 0x7:
    return load_le(oam_ + (addr & (kOamSize - 1)), size);
  case 0x8:
  case 0x9:
  case 0xA:
  case 0xB:
  case 0xC:
  case 0xD:
    return read_rom(addr, size);
  case 0xE:
  case 0xF:
    if (backup.sram_enabled()) {
      return replicate_byte(backup.sram_read(addr - 0x0E000000u), size);
    }
    if (backup.flash_enabled()) {
      return replicate_byte(backup.flash_read(addr - 0x0E000000u), size);
    }
    // No save chip: the pulled-up bus reads all ones.
    note_unmapped(addr, 0xFF, false, size);
    return replicate_byte(0xFF, size);
  default:
    return read_unmapped(addr, size);
  }
}

std::uint8_t GbaBus::read8(std::uint32_t addr) { return static_cast<std::uint8_t>(read(addr, 1)); }
std::uint16_t GbaBus::read16(std::uint32_t addr) { return static_cast<std::uint16_t>(read(addr, 2)); }
std::uint32_t GbaBus::read32(std::uint32_t addr) { return read(addr, 4); }

void GbaBus::write_memcnt(std::uint32_t offset, std::uint32_t value, std::uint32_t size) {
  const std::uint32_t shift = 8 * (offset & 3);
  const std::uint32_t mask = (size == 4 ? 0xFFFFFFFFu : (size == 2 ? 0xFFFFu : 0xFFu)) << shift;
  memcnt_ = (memcnt_ & ~mask) | ((value << shift) & mask);
  // The EWRAM wait setting sits in the top byte, so a store that misses it leaves the timing
  // alone. A byte at 0x803 or a halfword at 0x802 gets here.
  if (mask & 0xFF000000u) {
    apply_memcnt(*waits_, memcnt_);
  }
}

void GbaBus::after_waitcnt_write() {
  const std::uint16_t raw = io.reg16(0x204);
  // Drops bits 13 and 15, so a write of 0xFFFF reads back as 0x5FFF.
  const std::uint16_t waitcnt = raw & 0x5FFF;
  if (waitcnt != raw) {
    io.set_reg16(0x204, waitcnt);
  }
  apply_waitcnt(*waits_, waitcnt);
}

void GbaBus::write_io(std::uint32_t offset, std::uint32_t value, std::uint32_t size) {
  if ((offset & 0xFFFC) == 0x800) {
    write_memcnt(offset, value, size);
    return;
  }
  switch (size) {
  case 1:
    io.write8(offset, static_cast<std::uint8_t>(value));
    break;
  case 2:
    io.write16(offset, static_cast<std::uint16_t>(value));
    break;
  default:
    io.write32(offset, value);
    break;
  }
  // True when the access touches 0x204 or 0x205: a word at 0x204 or a byte at 0x205, but not a
  // halfword at 0x206. The store has to come first, because after_waitcnt_write reads the register
  // back.
  if (offset <= 0x205 && offset + size > 0x204) {
    after_waitcnt_write();
  }
}

void GbaBus::write_rom(std::uint32_t addr, std::uint32_t value, std::uint32_t size) {
  const std::uint32_t offset = addr & 0x01FFFFFFu;
  if (mapper.active() && GbaMatrixMapper::is_register(offset) && size != 1) {
    if (size == 2) {
      mapper.write16(offset, static_cast<std::uint16_t>(value));
    } else {
      mapper.write32(offset, value);
    }
    return;
  }
  // Unlike read_rom, this does not ask reads_enabled, so the port can be written while the window
  // still reads as ROM.
  if (gpio.has_device() && gpio_window(offset, size)) {
    for (std::uint32_t i = 0; i < size; ++i) {
      gpio.write_byte(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return;
  }
  if (backup.eeprom_enabled() && (addr >> 24) == 0x0D) {
    backup.eeprom_write_bit(value & 1);
    return;
  }
  note_unmapped(addr, value, true, size);
}

void GbaBus::write(std::uint32_t addr, std::uint32_t value, std::uint32_t size) {
  // The bus ignores the low bits of wider accesses, which also keeps every
  // store inside its memory array.
  addr &= ~(size - 1);
  if (addr >= 0x10000000u) {
    note_unmapped(addr, value, true, size);
    return;
  }
  switch (addr >> 24) {
  case 0x2:
    store_le(ewram_ + (addr & (kEwramSize - 1)), value, size);
    return;
  case 0x3:
    store_le(iwram_ + (addr & (kIwramSize - 1)), value, size);
    return;
  case 0x4:
    write_io(addr - 0x04000000u, value, size);
    return;
  case 0x5:
    if (size == 1) { // the 16-bit bus repeats the byte in both halves
      // The mask clears bit 0 as well as wrapping, so 0x7F stored at 0x05000003 goes to offset 2
      // as 0x7F7F.
      store_video(palette_ + (addr & (kPaletteSize - 2)), (value & 0xFF) * 0x0101u, 2, true);
    } else {
      store_video(palette_ + (addr & (kPaletteSize - 1)), value, size, true);
    }
    return;
  case 0x6:
    if (size == 1) {
      // Byte writes reach the background area only, repeated in both
      // halves; the OBJ tiles (from 0x10000, or 0x14000 in bitmap modes)
      // ignore them.
      const std::uint32_t offset = vram_offset(addr);
      const std::uint32_t obj_start = (io.reg16(0x000) & 7) >= 3 ? 0x14000 : 0x10000;
      if (offset < obj_start) {
        store_video(vram_ + (offset & ~1u), (value & 0xFF) * 0x0101u, 2, true);
      }
    } else {
      store_video(vram_ + vram_offset(addr), value, size, true);
    }
    return;
  case 0x7:
    if (size != 1) { // OAM ignores byte writes
      store_video(oam_ + (addr & (kOamSize - 1)), value, size, false);
    }
    return;
  case 0x8:
  case 0x9:
  case 0xA:
  case 0xB:
  case 0xC:
  case 0xD:
    write_rom(addr, value, size);
    return;
  case 0xE:
  case 0xF:
    if (backup.sram_enabled()) {
      backup.sram_write(addr - 0x0E000000u, static_cast<std::uint8_t>(value));
    } else if (backup.flash_enabled()) {
      backup.flash_write(addr - 0x0E000000u, static_cast<std::uint8_t>(value));
    } else {
      note_unmapped(addr, value, true, size);
    }
    return;
  default: // BIOS and the unmapped ranges
    note_unmapped(addr, value, true, size);
    return;
  }
}

// Writes and reports a change only when the bytes differ, so storing the same data again does not
// call touch_video. value may carry bits above size, hence the mask; size 4 is handled apart
// because shifting a 32-bit value by 32 is undefined.
void GbaBus::store_video(std::uint8_t* at, std::uint32_t value, std::uint32_t size, bool backgrounds) {
  const std::uint32_t mask = size == 4 ? ~0u : (1u << (8 * size)) - 1;
  if (load_le(at, size) != (value & mask)) {
    store_le(at, value, size);
    touch_video(at, backgrounds);
  }
}

void GbaBus::write8(std::uint32_t addr, std::uint8_t value) { write(addr, value, 1); }
void GbaBus::write16(std::uint32_t addr, std::uint16_t value) { write(addr, value, 2); }
void GbaBus::write32(std::uint32_t addr, std::uint32_t value) { write(addr, value, 4); }

// Through waits_, the active bus is timed from g_runtime_waits and an idle one from its own copy.
std::uint32_t GbaBus::access_cycles(std::uint32_t addr, std::uint32_t size, bool sequential) {
  return access_cycles_in(*waits_, addr, size, sequential);
}

std::uint32_t GbaBus::fetch_waits(std::uint32_t addr, bool thumb, bool sequential) {
  return fetch_waits_in(*waits_, addr, thumb, sequential);
}

std::uint32_t GbaBus::prefetch_adjust(std::uint32_t cycles, std::uint32_t pc, bool thumb) {
  return prefetch_adjust_in(*waits_, cycles, pc, thumb);
}

// deserialize reads these fields in the same order and widths. Of the wait states just the EWRAM
// value and the prefetch head are stored; the others are worked out again from WAITCNT.
void GbaBus::serialize(std::vector<std::uint8_t>& out) const {
  velmora::ByteWriter w(out);
  w.bytes(ewram_);
  w.bytes(iwram_);
  w.bytes(palette_);
  w.bytes(vram_);
  w.bytes(oam_);
  w.u32(last_bios_word_);
  w.u8(bios_readable ? 1 : 0);
  w.u64(unmapped_count_);
  write_rtc_state(w, rtc.snapshot());
  mapper.serialize(w);
  w.u32(memcnt_);
  w.u8(waits_->n16[2]);
  w.u8(0);
  w.u8(0);
  w.u8(0);
  w.u32(waits_->prefetch_head);
}

void GbaBus::deserialize(const std::uint8_t* data, std::size_t size) {
  fast_layout_dirty_ = true;
  velmora::ByteReader r({data, size});
  r.bytes(ewram_);
  r.bytes(iwram_);
  r.bytes(palette_);
  r.bytes(vram_);
  r.bytes(oam_);
  // The arrays were filled without store_video, so the change has to be reported here.
  touch_video(oam_, true);
  last_bios_word_ = r.u32();
  bios_readable = r.u8() != 0;
  unmapped_count_ = r.u64();
  // From here on a section may end early: the clock then keeps its state, the mapper is configured
  // afresh and memcnt_ takes its reset value.
  if (r.has_more()) {
    rtc.restore(read_rtc_state(r));
  }
  if (r.has_more()) {
    mapper.deserialize(r);
  } else {
    mapper.configure(rom_, mapper.rom_size());
  }
  memcnt_ = r.has_more() ? r.u32() : kMemcntReset;
  const std::uint8_t ewram_wait = r.has_more() ? r.u8() : 0;
  r.u8();
  r.u8();
  r.u8();
  const std::uint32_t prefetch_head = r.has_more() ? r.u32() : 0;

  RuntimeWaits& w = *waits_;
  reset_runtime_waits(w);
  // 0 also stands for a missing field; a value outside 1-15 leaves the reset wait in place.
  if (ewram_wait >= 1 && ewram_wait <= 15) {
    w.n16[2] = w.s16[2] = ewram_wait;
  }
  w.prefetch_head = prefetch_head;
  // Uses WAITCNT as io holds it now, so it has to run again if the I/O registers are loaded later.
  refresh_from_io();
}

void GbaBus::refresh_from_io() {
  RuntimeWaits& w = *waits_;
  // The reset below would lose these two, and WAITCNT does not hold them, so they are carried
  // across it.
  const std::uint8_t ewram_wait = w.n16[2];
  const std::uint32_t prefetch_head = w.prefetch_head;
  reset_runtime_waits(w);
  w.n16[2] = w.s16[2] = ewram_wait;
  apply_waitcnt(w, io.reg16(0x204));
  // A word takes two halfword accesses of n16 + 1 cycles each, and one cycle of the total is not a
  // wait: 2 waits become 2 x 3 - 1 = 5.
  w.n32[2] = w.s32[2] = static_cast<std::uint8_t>(2 * w.n16[2] + 1);
  w.prefetch_head = prefetch_head;
  fast_layout_dirty_ = true;
}

} // namespace gba
