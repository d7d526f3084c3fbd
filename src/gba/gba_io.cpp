#include "gba/gba_io.hpp"

#include <cstdio>
#include <cstdlib>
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
constexpr std::uint32_t kDmaBase = 0x0B0; // 12 bytes a channel: SAD, DAD, CNT_L, CNT_H
constexpr std::uint32_t kTimerBase = 0x100;
constexpr std::uint32_t kSiodata32 = 0x120;
constexpr std::uint32_t kSiocnt = 0x128;
constexpr std::uint32_t kKeyinput = 0x130;
constexpr std::uint32_t kIf = 0x202;
constexpr std::uint32_t kPostflg = 0x300;
constexpr std::uint32_t kHaltcnt = 0x301;
constexpr std::uint32_t kPrescale[4] = {1, 64, 256, 1024};

bool is_sound(std::uint32_t offset) { return offset >= kSoundFirst && offset <= kSoundLast; }

// Affine reference registers: BG2X/BG2Y at 0x28-0x2F, BG3X/BG3Y at 0x38-0x3F.
bool is_affine_reference(std::uint32_t offset) {
  return (offset >= 0x028 && offset <= 0x02F) || (offset >= 0x038 && offset <= 0x03F);
}

int dma_channel_of_control(std::uint32_t offset) {
  for (int ch = 0; ch < 4; ++ch) {
    if (offset == kDmaBase + 12u * static_cast<std::uint32_t>(ch) + 10u) {
      return ch;
    }
  }
  return -1;
}

std::uint32_t dma_base(int ch) { return kDmaBase + 12u * static_cast<std::uint32_t>(ch); }

std::uint32_t dma_watch_address() {
  static const std::uint32_t address = [] {
    const char* value = std::getenv("VELMORA_DMA_WATCH_ADDR");
    return value != nullptr ? static_cast<std::uint32_t>(std::strtoul(value, nullptr, 0)) : 0u;
  }();
  return address;
}

std::uint64_t cycles_now() {
  return g_bus_runtime_hooks.cycle_count != nullptr ? g_bus_runtime_hooks.cycle_count() : 0;
}

} // namespace

GbaIo::GbaIo() {
  const char* verbose = std::getenv("VELMORA_VERBOSE_IO_WARNINGS");
  verbose_warnings_ = verbose != nullptr && verbose[0] != '0';
  reset();
}

void GbaIo::reset() {
  std::memset(regs_, 0, sizeof regs_);
  set_reg16(kKeyinput, 0x03FF);
  set_reg16(0x088, 0x0200); // SOUNDBIAS
  halt = false;
  host_keys_ = aux_keys_ = 0x3FF;
  io_unhandled_ = 0;
  std::memset(dma_runs_, 0, sizeof dma_runs_);
  std::memset(dma_words_, 0, sizeof dma_words_);
  std::memset(timer_reload_, 0, sizeof timer_reload_);
  std::memset(timer_counter_, 0, sizeof timer_counter_);
  std::memset(timer_control_, 0, sizeof timer_control_);
  std::memset(timer_prescale_acc_, 0, sizeof timer_prescale_acc_);
  std::memset(dma_source_, 0, sizeof dma_source_);
  std::memset(dma_dest_, 0, sizeof dma_dest_);
  dma_steal_ = 0;
  std::memset(dma_busy_until_, 0, sizeof dma_busy_until_);
  serial_active_ = false;
  serial_countdown_ = 0;
}

void GbaIo::note_unhandled(std::uint32_t offset, std::uint32_t width, bool is_write, std::uint32_t value) {
  ++io_unhandled_;
  if (!verbose_warnings_) {
    return;
  }
  constexpr std::size_t kMaxReported = 64;
  const auto key = std::make_tuple(offset, width, is_write);
  if (reported_unhandled_.count(key) != 0) {
    return;
  }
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
  switch (offset) {
  case kDispstat:
    return dispstat();
  case kVcount:
    return ppu_ != nullptr ? ppu_->vcount() : 0;
  case kKeyinput:
    return static_cast<std::uint16_t>(host_keys_ & aux_keys_);
  case kTimerBase:
  case kTimerBase + 4:
  case kTimerBase + 8:
  case kTimerBase + 12:
    return timer_counter_[(offset - kTimerBase) / 4];
  default:
    return reg16(offset);
  }
}

std::uint8_t GbaIo::read8(std::uint32_t offset) {
  if (offset >= kIoPageSize) {
    note_unhandled(offset, 1, false, 0);
    return 0;
  }
  if (offset == kPostflg) {
    return regs_[kPostflg] & 1;
  }
  const std::uint16_t half = read16(offset & ~1u);
  return static_cast<std::uint8_t>((offset & 1) ? half >> 8 : half);
}

std::uint32_t GbaIo::read32(std::uint32_t offset) {
  if (offset + 3 >= kIoPageSize) {
    note_unhandled(offset, 4, false, 0);
    return 0;
  }
  return read16(offset) | (std::uint32_t{read16(offset + 2)} << 16);
}

void GbaIo::set_host_keys(std::uint16_t keys) {
  host_keys_ = keys & 0x3FF;
  set_reg16(kKeyinput, static_cast<std::uint16_t>(host_keys_ & aux_keys_));
}

void GbaIo::set_aux_keys(std::uint16_t keys) {
  aux_keys_ = keys & 0x3FF;
  set_reg16(kKeyinput, static_cast<std::uint16_t>(host_keys_ & aux_keys_));
}

void GbaIo::write_sound8(std::uint32_t offset, std::uint8_t value) {
  // The FIFO reset bits of SOUNDCNT_H act once and are never stored.
  regs_[offset] = offset == kSoundcntH + 1 ? (value & 0x77) : value;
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
    regs_[offset] = static_cast<std::uint8_t>((regs_[offset] & 7) | (value & ~7));
    return;
  case kVcount:
  case kVcount + 1:
  case kKeyinput:
  case kKeyinput + 1:
    return;
  case kIf:
  case kIf + 1:
    regs_[offset] &= static_cast<std::uint8_t>(~value);
    return;
  case kPostflg:
    regs_[offset] = value & 1;
    return;
  case kHaltcnt:
    regs_[offset] = value;
    halt = true; // STOP is treated as HALT
    return;
  default:
    break;
  }
  regs_[offset] = value;
  if (is_affine_reference(offset) && ppu_ != nullptr) {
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
  if (const int ch = dma_channel_of_control(offset); ch >= 0) {
    write_dma_control(ch, value);
    return;
  }
  if (offset >= kTimerBase && offset < kTimerBase + 16) {
    const int i = static_cast<int>((offset - kTimerBase) / 4);
    if ((offset & 2) == 0) {
      timer_reload_[i] = value;
    } else {
      write_timer_control(i, value);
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
    set_reg16(offset, static_cast<std::uint16_t>(reg16(offset) & ~value));
    return;
  case kSiocnt:
    write_siocnt(value);
    return;
  default:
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
  if (is_sound(offset)) {
    if (apu_ != nullptr) {
      apu_->write32(offset, value);
    }
    for (std::uint32_t i = 0; i < 4; ++i) {
      write_sound8(offset + i, static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return;
  }
  write16(offset, static_cast<std::uint16_t>(value));
  write16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

void GbaIo::write_timer_control(int i, std::uint16_t value) {
  const std::uint16_t old = timer_control_[i];
  timer_control_[i] = value;
  set_reg16(kTimerBase + 4u * static_cast<std::uint32_t>(i) + 2u, value);
  if ((old & 0x80) == 0 && (value & 0x80) != 0) {
    timer_counter_[i] = timer_reload_[i];
    timer_prescale_acc_[i] = 0;
    set_reg16(kTimerBase + 4u * static_cast<std::uint32_t>(i), timer_counter_[i]);
  }
}

void GbaIo::write_siocnt(std::uint16_t value) {
  const std::uint16_t old = reg16(kSiocnt);
  set_reg16(kSiocnt, value);
  if ((old & 0x80) == 0 && (value & 0x81) == 0x81 && !serial_active_) {
    static constexpr std::uint32_t kTransferCycles[4] = {512, 64, 2048, 256};
    serial_active_ = true;
    serial_countdown_ = kTransferCycles[2 * ((value >> 12) & 1) + ((value >> 1) & 1)];
  }
}

void GbaIo::serial_advance(std::uint32_t cycles) {
  if (!serial_active_) {
    return;
  }
  if (cycles < serial_countdown_) {
    serial_countdown_ -= cycles;
    return;
  }
  serial_active_ = false;
  serial_countdown_ = 0;
  const std::uint16_t siocnt = reg16(kSiocnt);
  set_reg16(kSiocnt, static_cast<std::uint16_t>(siocnt & ~0x80u));
  set_reg16(kSiodata32, 0xFFFF); // no partner answers
  set_reg16(kSiodata32 + 2, 0xFFFF);
  if (siocnt & 0x4000) {
    raise_irq(1u << 7);
  }
}

std::uint32_t GbaIo::serial_next_event() const {
  if (!serial_active_) {
    return 0xFFFFFFFFu;
  }
  return serial_countdown_ == 0 ? 1 : serial_countdown_;
}

void GbaIo::clock_fifos(int timer) {
  if (apu_ == nullptr) {
    return;
  }
  bool refill[2] = {false, false};
  for (int fifo = 0; fifo < 2; ++fifo) {
    refill[fifo] = apu_->fifo_timer(fifo) == timer && apu_->fifo_needs_data(fifo);
  }
  apu_->on_timer_overflow(timer);
  for (int fifo = 0; fifo < 2; ++fifo) {
    if (refill[fifo]) {
      run_sound_dma(fifo + 1);
    }
  }
}

void GbaIo::timers_advance(std::uint32_t cycles) {
  std::uint32_t previous_overflows = 0;
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t control = timer_control_[i];
    std::uint32_t overflows = 0;
    if (control & 0x80) {
      std::uint32_t ticks;
      if (i > 0 && (control & 0x04)) {
        ticks = previous_overflows;
      } else {
        const std::uint32_t prescale = kPrescale[control & 3];
        const std::uint64_t acc = std::uint64_t{timer_prescale_acc_[i]} + cycles;
        ticks = static_cast<std::uint32_t>(acc / prescale);
        timer_prescale_acc_[i] = static_cast<std::uint32_t>(acc % prescale);
      }
      while (ticks > 0) {
        const std::uint32_t to_overflow = 0x10000u - timer_counter_[i];
        if (ticks < to_overflow) {
          timer_counter_[i] = static_cast<std::uint16_t>(timer_counter_[i] + ticks);
          break;
        }
        ++overflows;
        timer_counter_[i] = timer_reload_[i];
        if (control & 0x40) {
          raise_irq(static_cast<std::uint16_t>(1u << (3 + i)));
        }
        if (i < 2) {
          clock_fifos(i);
        }
        ticks -= to_overflow;
      }
      set_reg16(kTimerBase + 4u * static_cast<std::uint32_t>(i), timer_counter_[i]);
    }
    previous_overflows = overflows;
  }
}

std::uint32_t GbaIo::timer_next_event() const {
  std::uint32_t next = 0xFFFFFFFFu;
  for (int i = 0; i < 4; ++i) {
    const std::uint16_t control = timer_control_[i];
    if ((control & 0x80) == 0 || (i > 0 && (control & 0x04))) {
      continue;
    }
    const std::uint64_t prescale = kPrescale[control & 3];
    const std::uint64_t due = (0x10000ull - timer_counter_[i]) * prescale;
    const std::uint64_t remaining = due > timer_prescale_acc_[i] ? due - timer_prescale_acc_[i] : 1;
    if (remaining < next) {
      next = static_cast<std::uint32_t>(remaining);
    }
  }
  return next;
}

void GbaIo::write_dma_control(int ch, std::uint16_t value) {
  const std::uint32_t control_offset = dma_base(ch) + 10;
  const std::uint16_t old = reg16(control_offset);
  set_reg16(control_offset, value);
  if ((old & 0x8000) != 0 || (value & 0x8000) == 0) {
    return;
  }
  dma_source_[ch] = reg32(dma_base(ch)) & 0x0FFFFFFFu;
  dma_dest_[ch] = reg32(dma_base(ch) + 4);
  if (((value >> 12) & 3) == static_cast<std::uint32_t>(DmaTiming::Immediate)) {
    run_immediate_dma(ch);
  }
}

void GbaIo::run_dma(int ch, std::uint32_t source, std::uint32_t dest, std::uint32_t count, int source_step,
                    int dest_step, bool timed, std::uint32_t& final_source, std::uint32_t& final_dest) {
  const std::uint16_t control = reg16(dma_base(ch) + 10);
  const std::uint32_t unit = (control & 0x0400) ? 4 : 2;
  source &= ~(unit - 1);
  dest &= ~(unit - 1);
  if (ch == 3 && unit == 2 && (dest >> 24) == 0x0D && backup_ != nullptr) {
    backup_->eeprom_dma_hint(count);
  }
  const std::uint32_t watch = dma_watch_address();
  for (std::uint32_t n = 0; n < count; ++n) {
    std::uint32_t value;
    if (unit == 4) {
      value = bus_->read32(source);
      bus_->write32(dest, value);
    } else {
      value = bus_->read16(source);
      bus_->write16(dest, static_cast<std::uint16_t>(value));
    }
    if (watch != 0 && (dest & ~(unit - 1)) == (watch & ~(unit - 1))) {
      if (timed) {
        std::fprintf(stderr,
                     "[dma-watch:timed] mode=%d ch=%d dad=0x%08X src=0x%08X val=0x%08X size=%u word=%u/%u "
                     "cnt_h=0x%04X\n",
                     static_cast<int>((control >> 12) & 3), ch, dest, source, value, unit, n, count, control);
      } else {
        std::fprintf(stderr,
                     "[dma-watch] ch=%d dad=0x%08X (hit 0x%08X) src=0x%08X val=0x%08X size=%u word=%u/%u "
                     "cnt_h=0x%04X\n",
                     ch, dest, watch, source, value, unit, n, count, control);
      }
    }
    source += static_cast<std::uint32_t>(source_step) * unit;
    dest += static_cast<std::uint32_t>(dest_step) * unit;
  }
  final_source = source;
  final_dest = dest;
  const std::uint32_t first =
      bus_->access_cycles(source, unit, false) + bus_->access_cycles(dest, unit, false);
  const std::uint32_t rest = bus_->access_cycles(source, unit, true) + bus_->access_cycles(dest, unit, true);
  dma_steal_ += first + (count - 1) * rest + 2;
  ++dma_runs_[ch];
  dma_words_[ch] += count;
  if (control & 0x4000) {
    raise_irq(static_cast<std::uint16_t>(1u << (8 + ch)));
  }
}

namespace {

std::uint32_t dma_count(int ch, std::uint16_t count_register) {
  if (count_register != 0) {
    return count_register;
  }
  return ch == 3 ? 0x10000u : 0x4000u;
}

int dest_step_of(std::uint16_t control) {
  switch ((control >> 5) & 3) {
  case 1:
    return -1;
  case 2:
    return 0;
  default:
    return 1;
  }
}

} // namespace

void GbaIo::run_immediate_dma(int ch) {
  if (bus_ == nullptr) {
    return;
  }
  const std::uint32_t base = dma_base(ch);
  const std::uint16_t control = reg16(base + 10);
  const std::uint32_t source_control = (control >> 7) & 3;
  const int source_step = source_control == 1 ? -1 : (source_control == 2 ? 0 : 1);
  std::uint32_t final_source = 0, final_dest = 0;
  run_dma(ch, reg32(base) & 0x0FFFFFFFu, reg32(base + 4) & 0x0FFFFFFFu, dma_count(ch, reg16(base + 8)),
          source_step, dest_step_of(control), false, final_source, final_dest);
  if ((control & 0x0200) == 0) {
    set_reg16(base + 10, static_cast<std::uint16_t>(reg16(base + 10) & 0x7FFF));
  }
}

void GbaIo::dma_on_event(DmaTiming timing, std::uint64_t now) {
  if (bus_ == nullptr) {
    return;
  }
  for (int ch = 0; ch < 4; ++ch) {
    const std::uint32_t base = dma_base(ch);
    const std::uint16_t control = reg16(base + 10);
    if ((control & 0x8000) == 0 || ((control >> 12) & 3) != static_cast<std::uint32_t>(timing) ||
        now < dma_busy_until_[ch]) {
      continue;
    }
    const std::uint32_t steal_before = dma_steal_;
    const std::uint32_t source_control = (control >> 7) & 3;
    const int source_step = source_control == 0 ? 1 : (source_control == 1 ? -1 : 0);
    std::uint32_t final_source = 0, final_dest = 0;
    run_dma(ch, dma_source_[ch], dma_dest_[ch], dma_count(ch, reg16(base + 8)), source_step,
            dest_step_of(control), true, final_source, final_dest);
    dma_busy_until_[ch] = now + (dma_steal_ - steal_before);
    dma_source_[ch] = final_source;
    dma_dest_[ch] = final_dest;
    if (control & 0x0200) {
      if (((control >> 5) & 3) == 3) {
        dma_dest_[ch] = reg32(base + 4) & 0x0FFFFFFFu;
      }
    } else {
      set_reg16(base + 10, static_cast<std::uint16_t>(control & 0x7FFF));
    }
  }
}

void GbaIo::run_sound_dma(int ch) {
  const std::uint32_t base = dma_base(ch);
  const std::uint16_t control = reg16(base + 10);
  if (bus_ == nullptr || (control & 0x8000) == 0 || ((control >> 12) & 3) != 3 || (control & 0x0400) == 0) {
    return;
  }
  const std::uint32_t source = dma_source_[ch] != 0 ? dma_source_[ch] : reg32(base) & 0x0FFFFFFFu;
  const std::uint32_t dest = dma_dest_[ch] != 0 ? dma_dest_[ch] : reg32(base + 4);
  const std::uint32_t source_control = (control >> 7) & 3;
  const int source_step = source_control == 1 ? -1 : (source_control == 2 ? 0 : 1);
  std::uint32_t final_source = 0, final_dest = 0;
  run_dma(ch, source & ~3u, dest & ~3u, 4, source_step, 0, true, final_source, final_dest);
  dma_source_[ch] = final_source;
}

void GbaIo::serialize(std::vector<std::uint8_t>& out) const {
  velmora::ByteWriter w(out);
  w.bytes(regs_);
  w.u8(halt ? 1 : 0);
  w.u64(io_unhandled_);
  for (const std::uint64_t v : dma_runs_) {
    w.u64(v);
  }
  for (const std::uint64_t v : dma_words_) {
    w.u64(v);
  }
  for (const std::uint16_t v : timer_reload_) {
    w.u16(v);
  }
  for (const std::uint16_t v : timer_counter_) {
    w.u16(v);
  }
  for (const std::uint16_t v : timer_control_) {
    w.u16(v);
  }
  for (const std::uint32_t v : timer_prescale_acc_) {
    w.u32(v);
  }
  for (const std::uint32_t v : dma_source_) {
    w.u32(v);
  }
  for (const std::uint32_t v : dma_dest_) {
    w.u32(v);
  }
}

void GbaIo::deserialize(const std::uint8_t* data, std::size_t size) {
  velmora::ByteReader r({data, size});
  r.bytes(regs_);
  halt = r.u8() != 0;
  io_unhandled_ = r.u64();
  for (std::uint64_t& v : dma_runs_) {
    v = r.u64();
  }
  for (std::uint64_t& v : dma_words_) {
    v = r.u64();
  }
  for (std::uint16_t& v : timer_reload_) {
    v = r.u16();
  }
  for (std::uint16_t& v : timer_counter_) {
    v = r.u16();
  }
  for (std::uint16_t& v : timer_control_) {
    v = r.u16();
  }
  for (std::uint32_t& v : timer_prescale_acc_) {
    v = r.u32();
  }
  for (std::uint32_t& v : dma_source_) {
    v = r.u32();
  }
  for (std::uint32_t& v : dma_dest_) {
    v = r.u32();
  }
  dma_steal_ = 0;
  // Not kept in snapshots: a restored machine starts its timed transfers
  // at their next event.
  std::memset(dma_busy_until_, 0, sizeof dma_busy_until_);
  serial_active_ = false;
  serial_countdown_ = 0;
  host_keys_ = aux_keys_ = 0x3FF;
}

} // namespace gba
