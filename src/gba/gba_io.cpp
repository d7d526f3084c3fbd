/*
 * Answers reads and writes of the emulated I/O page, keeping plain registers as bytes in page_ and
 * handing the others to the units that own them. Byte and word reads are built from halfword
 * reads, which compute the live registers and mask the stored ones; writes are sorted by offset
 * into sound, DMA, timers, serial and stored registers. Overflows that the timers report go to
 * timer_overflowed, and clock_fifos turns an overflow into FIFO refills by DMA. The snapshot
 * functions save the page and the units' state in one fixed order.
 */
#include "gba/gba_io.hpp"

#include <array>
#include <cstdio>
#include <cstring>

#include "armv4t/cpu_state.hpp"
#include "gba/bus_access.hpp"
#include "gba/gba_apu.hpp"
#include "gba/gba_backup.hpp"
#include "gba/gba_ppu.hpp"
#include "support/byte_stream.hpp"

namespace gba {

namespace {

constexpr std::uint32_t kDispstat = 0x004;
constexpr std::uint32_t kVcount = 0x006;
constexpr std::uint32_t kSoundFirst = 0x060;
constexpr std::uint32_t kSoundLast = 0x0AF;
constexpr std::uint32_t kSoundcntH = 0x082;
constexpr std::uint32_t kSoundcntX = 0x084;
constexpr std::uint32_t kDmaBase = 0x0B0; // 12 bytes a channel: SAD, DAD, CNT_L, CNT_H
constexpr std::uint32_t kTimerBase = 0x100;
constexpr std::uint32_t kSiocnt = 0x128;
constexpr std::uint32_t kKeyinput = 0x130;
constexpr std::uint32_t kIf = 0x202;
constexpr std::uint32_t kPostflg = 0x300;
constexpr std::uint32_t kHaltcnt = 0x301;

// The range takes in the FIFO ports at 0x0A0-0x0A7 and ends right below the first DMA register.
bool is_sound(std::uint32_t offset) { return offset >= kSoundFirst && offset <= kSoundLast; }

// Affine reference registers: BG2X/BG2Y at 0x28-0x2F, BG3X/BG3Y at 0x38-0x3F.
bool is_affine_reference(std::uint32_t offset) {
  return (offset >= 0x028 && offset <= 0x02F) || (offset >= 0x038 && offset <= 0x03F);
}

// Matches the exact halfword offsets 0x0BA, 0x0C6, 0x0D2 and 0x0DE, and gives -1 for anything
// else.
int dma_channel_of_control(std::uint32_t offset) {
  for (int ch = 0; ch < 4; ++ch) {
    if (offset == kDmaBase + 12u * static_cast<std::uint32_t>(ch) + 10u) {
      return ch;
    }
  }
  return -1;
}

// What a read of each halfword of the page sees: the bits a register drives
// (the rest read 0), or nothing at all for write-only and unused halves.
struct ReadableHalf {
  bool readable = false;
  std::uint16_t mask = 0;
};

// Halves not set here stay unreadable. That differs from a readable half with mask 0: read16 gives
// 0 for both, but word_unreadable tells them apart.
constexpr std::array<ReadableHalf, kIoPageSize / 2> make_read_table() {
  std::array<ReadableHalf, kIoPageSize / 2> t{};
  const auto set = [&t](std::uint32_t offset, std::uint16_t mask) { t[offset / 2] = {true, mask}; };
  const auto range = [&set](std::uint32_t first, std::uint32_t last, std::uint16_t mask) {
    for (std::uint32_t offset = first; offset <= last; offset += 2) {
      set(offset, mask);
    }
  };
  range(0x000, 0x006, 0xFFFF); // DISPCNT, green swap, DISPSTAT, VCOUNT
  set(0x008, 0xDFFF);          // BG0CNT and BG1CNT have no wrap bit
  set(0x00A, 0xDFFF);
  range(0x00C, 0x00E, 0xFFFF);
  set(0x048, 0x3F3F); // WININ, WINOUT
  set(0x04A, 0x3F3F);
  set(0x050, 0x3FFF); // BLDCNT
  set(0x052, 0x1F1F); // BLDALPHA
  // Sound: the lengths and the frequencies are write-only.
  set(0x060, 0x007F);
  set(0x062, 0xFFC0);
  set(0x064, 0x4000);
  set(0x066, 0);
  set(0x068, 0xFFC0);
  set(0x06A, 0);
  set(0x06C, 0x4000);
  set(0x06E, 0);
  set(0x070, 0x00E0);
  set(0x072, 0xE000);
  set(0x074, 0x4000);
  set(0x076, 0);
  set(0x078, 0xFF00);
  set(0x07A, 0);
  set(0x07C, 0x40FF);
  set(0x07E, 0);
  set(0x080, 0xFF77); // SOUNDCNT_L
  set(0x082, 0x770F); // SOUNDCNT_H: the FIFO resets read 0
  set(0x084, 0x008F); // SOUNDCNT_X
  set(0x086, 0);
  set(0x088, 0xFFFF); // SOUNDBIAS
  set(0x08A, 0);
  range(0x090, 0x09E, 0xFFFF); // wave RAM
  // DMA: only the controls read back (the Game Pak request bit on
  // channel 3 alone); the counts read 0 beside them.
  for (std::uint32_t ch = 0; ch < 4; ++ch) {
    set(0x0B8 + 12 * ch, 0);
    set(0x0BA + 12 * ch, ch == 3 ? 0xFFE0 : 0xF7E0);
  }
  // The counters' mask is not what read16 returns, as it asks timers_ for them; their entries
  // still mark the halves as readable.
  for (std::uint32_t i = 0; i < 4; ++i) {
    set(0x100 + 4 * i, 0xFFFF); // the counter
    set(0x102 + 4 * i, 0x00C7); // prescaler, count-up, interrupt, enable
  }
  range(0x120, 0x12A, 0xFFFF); // serial data and control
  set(0x130, 0x03FF);          // KEYINPUT
  set(0x132, 0xC3FF);          // KEYCNT
  set(0x134, 0xFFFF);          // RCNT
  set(0x136, 0);
  set(0x140, 0xFFFF); // JOYCNT
  set(0x142, 0);
  range(0x150, 0x156, 0xFFFF); // JOY_RECV, JOY_TRANS
  set(0x158, 0xFFFF);          // JOYSTAT
  set(0x15A, 0);
  set(0x200, 0x3FFF); // IE
  set(0x202, 0x3FFF); // IF
  set(0x204, 0xFFFF); // WAITCNT
  set(0x206, 0);
  set(0x208, 0x0001); // IME
  set(0x20A, 0);
  set(0x300, 0xFFFF); // POSTFLG, HALTCNT
  set(0x302, 0);
  return t;
}

constexpr std::array<ReadableHalf, kIoPageSize / 2> kReadable = make_read_table();

// Without an installed hook the time is 0, both in the warnings and for timer control writes.
std::uint64_t cycles_now() {
  return g_bus_runtime_hooks.cycle_count != nullptr ? g_bus_runtime_hooks.cycle_count() : 0;
}

} // namespace

GbaIo::GbaIo() { reset(); }

// One readable half makes the whole word readable. Offset 0x0BA looks at 0x0B8 and 0x0BA and gives
// false; 0x0B0 looks at 0x0B0 and 0x0B2, neither in the table, and gives true.
bool GbaIo::word_unreadable(std::uint32_t offset) {
  if (offset >= kIoPageSize) {
    return true;
  }
  const std::uint32_t half = (offset & ~3u) / 2;
  return !kReadable[half].readable && !kReadable[half + 1].readable;
}

void GbaIo::reset() {
  std::memset(page_.bytes, 0, sizeof page_.bytes);
  // A key bit is 0 while pressed, so the cleared page must get all ten bits set or every key would
  // look held down.
  set_reg16(kKeyinput, 0x03FF);
  set_reg16(0x088, 0x0200); // SOUNDBIAS
  halt = false;
  host_keys_ = aux_keys_ = 0x3FF;
  io_unhandled_ = 0;
  timers_.reset();
  dma_.reset();
  serial_.reset();
}

void GbaIo::note_unhandled(std::uint32_t offset, std::uint32_t width, bool is_write, std::uint32_t value) {
  // Counted before the verbosity check, so the total includes accesses that print nothing.
  ++io_unhandled_;
  if (!verbose_warnings_) {
    return;
  }
  constexpr std::size_t kMaxReported = 64;
  // The value is not part of the key: repeated writes of different values to one offset at one
  // width print a single warning.
  const auto key = std::make_tuple(offset, width, is_write);
  if (reported_unhandled_.count(key) != 0) {
    return;
  }
  // After 64 distinct accesses one closing notice is printed, which bounds both the output and the
  // set.
  if (reported_unhandled_.size() >= kMaxReported) {
    if (!warnings_suppressed_) {
      warnings_suppressed_ = true;
      std::fputs(
          "[gba:io] further unhandled-I/O warnings suppressed; the aggregate io_unhandled counter remains "
          "available\n",
          stderr);
    }
    return;
  }
  reported_unhandled_.insert(key);
  std::fprintf(stderr, "[gba:io] unhandled %s%u @ 0x%08x = 0x%x pc=0x%08x cycles=%llu\n",
               is_write ? "W" : "R", width, 0x04000000u + offset, value, armv4t::g_cpu.R[15],
               static_cast<unsigned long long>(cycles_now()));
}

std::uint16_t GbaIo::dispstat() const {
  const std::uint16_t stored = reg16(kDispstat);
  std::uint16_t flags = 0;
  if (ppu_ != nullptr) {
    flags |= ppu_->line() >= kVisibleLines ? 1 : 0;
    flags |= ppu_->dot() >= kHblankDot ? 2 : 0;
    flags |= ppu_->vcount() == (stored >> 8) ? 4 : 0;
  }
  return static_cast<std::uint16_t>((stored & ~7u) | flags);
}

std::uint16_t GbaIo::read16(std::uint32_t offset) {
  if (offset + 1 >= kIoPageSize) {
    note_unhandled(offset, 2, false, 0);
    return 0;
  }
  // Write-only and unused halves have no bits to show (mask 0).
  const std::uint16_t mask = kReadable[offset / 2].mask;
  // These registers change without a write, so the page's copy may be out of date and the value is
  // computed here.
  switch (offset) {
  case kDispstat:
    return dispstat();
  case kVcount:
    return ppu_ != nullptr ? ppu_->vcount() : 0;
  case kKeyinput:
    // Either source can press a key, as a 0 in one wins: 0x3FE and 0x3F7 give 0x3F6, two keys
    // down.
    return static_cast<std::uint16_t>(host_keys_ & aux_keys_);
  case kSoundcntX:
    // Only the master enable in bit 7 comes from the page; the channel flags come from the sound
    // unit.
    return static_cast<std::uint16_t>((reg16(offset) & 0x80) | (apu_ != nullptr ? apu_->channels_on() : 0));
  case kTimerBase:
  case kTimerBase + 4:
  case kTimerBase + 8:
  case kTimerBase + 12:
    return timers_.counter(static_cast<int>((offset - kTimerBase) / 4));
  default:
    return static_cast<std::uint16_t>(reg16(offset) & mask);
  }
}

std::uint8_t GbaIo::read8(std::uint32_t offset) {
  if (offset >= kIoPageSize) {
    note_unhandled(offset, 1, false, 0);
    return 0;
  }
  // POSTFLG shows bit 0 alone, while its table mask covers the halfword it shares with HALTCNT.
  if (offset == kPostflg) {
    return page_.bytes[kPostflg] & 1;
  }
  const std::uint16_t half = read16(offset & ~1u);
  return static_cast<std::uint8_t>((offset & 1) ? half >> 8 : half);
}

std::uint32_t GbaIo::read32(std::uint32_t offset) {
  if (offset + 3 >= kIoPageSize) {
    note_unhandled(offset, 4, false, 0);
    return 0;
  }
  // Each half follows its own rule, so a word read at 0x004 gives the computed DISPSTAT below and
  // VCOUNT above.
  return read16(offset) | (std::uint32_t{read16(offset + 2)} << 16);
}

// Stores the combined keys in the page too, so that code reading the raw register sees what read16
// returns.
void GbaIo::set_host_keys(std::uint16_t keys) {
  host_keys_ = keys & 0x3FF;
  set_reg16(kKeyinput, static_cast<std::uint16_t>(host_keys_ & aux_keys_));
}

void GbaIo::set_aux_keys(std::uint16_t keys) {
  aux_keys_ = keys & 0x3FF;
  set_reg16(kKeyinput, static_cast<std::uint16_t>(host_keys_ & aux_keys_));
}

// Updates only the page's copy. The callers give the sound unit the unmasked value first, so it
// still sees the reset bits: 0x8B written to the high byte is stored as 0x03.
void GbaIo::write_sound8(std::uint32_t offset, std::uint8_t value) {
  // The FIFO reset bits of SOUNDCNT_H act once and are never stored.
  page_.bytes[offset] = offset == kSoundcntH + 1 ? (value & 0x77) : value;
}

void GbaIo::write8(std::uint32_t offset, std::uint8_t value) {
  if (offset >= kIoPageSize) {
    if (offset != 0x410) { // a known harmless write some games make
      note_unhandled(offset, 1, true, value);
    }
    return;
  }
  if (is_sound(offset)) {
    if (apu_ != nullptr) {
      apu_->write8(offset, value);
    }
    write_sound8(offset, value);
    return;
  }
  switch (offset) {
  case kDispstat:
    // The status flags in bits 0-2 cannot be written, so the old bits are kept.
    page_.bytes[offset] = static_cast<std::uint8_t>((page_.bytes[offset] & 7) | (value & ~7));
    return;
  case kVcount:
  case kVcount + 1:
  case kKeyinput:
  case kKeyinput + 1:
    return;
  case kIf:
  case kIf + 1:
    // Writing 1 acknowledges an interrupt: with 0x05 pending, a write of 0x01 leaves 0x04.
    page_.bytes[offset] &= static_cast<std::uint8_t>(~value);
    return;
  case kPostflg:
    page_.bytes[offset] = value & 1;
    return;
  case kHaltcnt:
    page_.bytes[offset] = value;
    halt = true; // STOP is treated as HALT
    return;
  default:
    break;
  }
  page_.bytes[offset] = value;
  if (is_affine_reference(offset) && ppu_ != nullptr) {
    // Names the background and the coordinate that changed: 0x02A gives BG2 and X, 0x03C gives BG3
    // and Y.
    ppu_->request_affine_reload(offset < 0x030 ? 2 : 3, (offset & 7) >= 4);
  }
}

void GbaIo::write16(std::uint32_t offset, std::uint16_t value) {
  if (offset + 1 >= kIoPageSize) {
    note_unhandled(offset, 2, true, value);
    return;
  }
  if (is_sound(offset)) {
    if (apu_ != nullptr) {
      apu_->write16(offset, value);
    }
    write_sound8(offset, static_cast<std::uint8_t>(value));
    write_sound8(offset + 1, static_cast<std::uint8_t>(value >> 8));
    return;
  }
  // The DMA unit stores the control itself because it must compare the old enable bit with the new
  // one. Storing the value here first would hide the start of a channel.
  if (const int ch = dma_channel_of_control(offset); ch >= 0) {
    dma_.write_control(ch, value);
    return;
  }
  if (offset >= kTimerBase && offset < kTimerBase + 16) {
    const int i = static_cast<int>((offset - kTimerBase) / 4);
    if ((offset & 2) == 0) {
      // Overflows reported here are handled before write_reload stores the new value, so the order
      // of the two calls matters.
      timers_.overflow_before_reload(i, [this](int timer) { timer_overflowed(timer); });
      timers_.write_reload(i, value);
    } else {
      timers_.write_control(i, value, cycles_now());
    }
    return;
  }
  switch (offset) {
  case kDispstat:
    set_reg16(offset, static_cast<std::uint16_t>((reg16(offset) & 7) | (value & ~7u)));
    return;
  case kVcount:
  case kKeyinput:
    return;
  case kIf:
    // As with byte writes, each 1 clears its pending bit and each 0 leaves it alone.
    set_reg16(offset, static_cast<std::uint16_t>(reg16(offset) & ~value));
    return;
  case kSiocnt:
    serial_.write_control(value);
    return;
  default:
    // A true result means the serial unit dealt with the write; otherwise the value is stored like
    // that of a plain register.
    if (offset >= 0x120 && offset < 0x160 && serial_.write16(offset, value)) {
      return;
    }
    break;
  }
  set_reg16(offset, value);
  if (is_affine_reference(offset) && ppu_ != nullptr) {
    ppu_->request_affine_reload(offset < 0x030 ? 2 : 3, (offset & 7) >= 4);
  }
}

void GbaIo::write32(std::uint32_t offset, std::uint32_t value) {
  if (offset + 3 >= kIoPageSize) {
    note_unhandled(offset, 4, true, value);
    return;
  }
  // Sound words reach the sound unit whole, not as two halves, and the page's copy is then filled
  // in byte by byte, lowest first.
  if (is_sound(offset)) {
    if (apu_ != nullptr) {
      apu_->write32(offset, value);
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
      write_sound8(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return;
  }
  // The low half must go first. A word written to 0x0B8 stores the DMA count before the control at
  // 0x0BA can start an immediate transfer that uses it; in the same way a timer gets its reload
  // value before its control.
  write16(offset, static_cast<std::uint16_t>(value));
  write16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

void GbaIo::clock_fifos(int timer) {
  if (apu_ == nullptr) {
    return;
  }
  // Both FIFOs are checked before the sound unit handles the overflow, because that may change how
  // much data they hold. The refills follow afterwards.
  bool refill[2] = {false, false};
  for (int fifo = 0; fifo < 2; ++fifo) {
    refill[fifo] = apu_->fifo_timer(fifo) == timer && apu_->fifo_needs_data(fifo);
  }
  apu_->on_timer_overflow(timer);
  for (int fifo = 0; fifo < 2; ++fifo) {
    if (refill[fifo]) {
      // FIFO 0 is served by channel 1 and FIFO 1 by channel 2.
      dma_.run_sound(fifo + 1);
    }
  }
}

void GbaIo::timers_advance(std::uint32_t cycles) {
  timers_.advance(cycles, [this](int timer) { timer_overflowed(timer); });
}

// Gives the size the layout calls for, not proof that the section holds that many bytes: a shorter
// section also gets the base size. An extension of another version gives no size at all.
std::optional<std::size_t> GbaIo::snapshot_size(std::span<const std::uint8_t> section) {
  if (section.size() <= kBaseSnapshotSize) {
    return kBaseSnapshotSize;
  }
  if (section[kBaseSnapshotSize] != kExtensionVersion) {
    return std::nullopt;
  }
  return kBaseSnapshotSize + kExtensionSize;
}

// The section's bytes: the page, HALT, the unhandled count, the DMA
// counters, the timers, the DMA latches; then the extension when needed.
void GbaIo::serialize(std::vector<std::uint8_t>& out) const {
  velmora::ByteWriter w(out);
  w.bytes(page_.bytes);
  w.u8(halt ? 1 : 0);
  w.u64(io_unhandled_);
  dma_.write_counters(w);
  timers_.write(w);
  dma_.write_latches(w);
  // The extension is written only when one of its fields is not zero. Leaving it out loses
  // nothing, as deserialize then reads those fields as zero.
  if (timers_.start_delays_pending() || irq_line || irq_line_since != 0 || dma_.value_latches_set()) {
    w.u8(kExtensionVersion);
    timers_.write_start_delays(w);
    w.u8(irq_line ? 1 : 0);
    w.u64(irq_line_since);
    dma_.write_value_latches(w);
  }
}

// The reads must stay in the order serialize writes, since the stream carries no field names.
// `size` ends the stream, which is how a section without the extension is told apart.
void GbaIo::deserialize(const std::uint8_t* data, std::size_t size) {
  velmora::ByteReader r({data, size});
  r.bytes(page_.bytes);
  halt = r.u8() != 0;
  io_unhandled_ = r.u64();
  dma_.read_counters(r);
  timers_.read(r);
  dma_.read_latches(r);
  // Without the extension (an earlier state) the stream ends here and its
  // fields read as zero; its version was checked with the section's size.
  r.u8();
  timers_.read_start_delays(r);
  irq_line = r.u8() != 0;
  irq_line_since = r.u64();
  dma_.read_value_latches(r);
  serial_.reset(); // not kept: a transfer in progress is dropped
  // Keys are live input, not saved state: all read as released until the next set_host_keys or
  // set_aux_keys, whatever KEYINPUT the restored page holds.
  host_keys_ = aux_keys_ = 0x3FF;
}

} // namespace gba
