#pragma once
// The I/O register page (0x04000000-0x040003FF) and the devices that live
// in it: interrupt control, the four timers, the four DMA channels, the
// serial port without a partner, the keypad and HALT.

#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "armv4t/bus.hpp"

namespace gba {

class GbaApu;
class GbaBackup;
class GbaPpu;

inline constexpr std::uint32_t kIoPageSize = 0x400;

enum class DmaTiming : std::uint32_t { Immediate = 0, VBlank = 1, HBlank = 2, Special = 3 };

class GbaIo {
public:
  GbaIo();

  // Wiring, once at start-up; none of these is owned.
  void attach(GbaPpu* ppu, armv4t::Bus* bus, GbaBackup* backup, GbaApu* apu) {
    ppu_ = ppu;
    bus_ = bus;
    backup_ = backup;
    apu_ = apu;
  }

  // Page all zero except KEYINPUT = 0x03FF and SOUNDBIAS = 0x0200.
  void reset();

  std::uint8_t read8(std::uint32_t offset);
  std::uint16_t read16(std::uint32_t offset);
  std::uint32_t read32(std::uint32_t offset);
  void write8(std::uint32_t offset, std::uint8_t value);
  void write16(std::uint32_t offset, std::uint16_t value);
  void write32(std::uint32_t offset, std::uint32_t value);

  // IF |= bits.
  void raise_irq(std::uint16_t bits) { set_reg16(0x202, static_cast<std::uint16_t>(reg16(0x202) | bits)); }
  // IME bit 0 when an enabled interrupt is flagged, else 0.
  std::uint32_t irq_pending() const { return (reg16(0x200) & reg16(0x202)) != 0 ? (reg16(0x208) & 1u) : 0u; }

  // Two active-low 10-bit key sources; KEYINPUT is their AND.
  void set_host_keys(std::uint16_t keys);
  void set_aux_keys(std::uint16_t keys);
  // The effective key state (both sources ANDed, 10 bits).
  std::uint16_t keyinput() const { return static_cast<std::uint16_t>(host_keys_ & aux_keys_ & 0x3FF); }

  void timers_advance(std::uint32_t cycles);
  void serial_advance(std::uint32_t cycles);
  // Cycles to the next timer overflow / serial completion; 0xFFFFFFFF if none.
  std::uint32_t timer_next_event() const;
  std::uint32_t serial_next_event() const;
  // Starts the enabled channels waiting for this timing (VBlank or HBlank).
  // A VBlank or HBlank at guest cycle `now` starts the channels waiting for
  // it, except one whose previous transfer is still running then.
  void dma_on_event(DmaTiming timing, std::uint64_t now);
  bool dma_steal_pending() const { return dma_steal_ != 0; }
  // DMA cycles not yet charged to the CPU, cleared by taking them.
  std::uint32_t take_dma_steal() {
    const std::uint32_t steal = dma_steal_;
    dma_steal_ = 0;
    return steal;
  }

  // Snapshot section.
  void serialize(std::vector<std::uint8_t>& out) const;
  void deserialize(const std::uint8_t* data, std::size_t size);

  std::uint8_t* page() { return regs_; }
  const std::uint8_t* page() const { return regs_; }
  std::uint16_t reg16(std::uint32_t offset) const {
    return static_cast<std::uint16_t>(regs_[offset] | (regs_[offset + 1] << 8));
  }
  std::uint32_t reg32(std::uint32_t offset) const {
    return reg16(offset) | (std::uint32_t{reg16(offset + 2)} << 16);
  }
  void set_reg16(std::uint32_t offset, std::uint16_t value) {
    regs_[offset] = static_cast<std::uint8_t>(value);
    regs_[offset + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  std::uint64_t unhandled_count() const { return io_unhandled_; }
  std::uint64_t dma_runs(int ch) const { return dma_runs_[ch]; }
  std::uint64_t dma_words(int ch) const { return dma_words_[ch]; }
  // The internal address latches: where the channel's next unit goes.
  std::uint32_t dma_next_source(int ch) const { return dma_source_[ch]; }
  std::uint32_t dma_next_dest(int ch) const { return dma_dest_[ch]; }
  std::uint16_t timer_counter(int i) const { return timer_counter_[i]; }

  // HALT requested by the guest; cleared when an interrupt wakes the CPU.
  bool halt = false;

private:
  struct DmaRun;
  void note_unhandled(std::uint32_t offset, std::uint32_t width, bool is_write, std::uint32_t value);
  std::uint16_t dispstat() const;
  void write_dma_control(int ch, std::uint16_t value);
  void write_timer_control(int i, std::uint16_t value);
  void write_siocnt(std::uint16_t value);
  void write_sound8(std::uint32_t offset, std::uint8_t value);
  void run_dma(int ch, std::uint32_t source, std::uint32_t dest, std::uint32_t count, int source_step,
               int dest_step, bool timed, std::uint32_t& final_source, std::uint32_t& final_dest);
  void run_immediate_dma(int ch);
  void run_sound_dma(int ch);
  void clock_fifos(int timer);

  GbaPpu* ppu_ = nullptr;
  armv4t::Bus* bus_ = nullptr;
  GbaBackup* backup_ = nullptr;
  GbaApu* apu_ = nullptr;
  std::uint8_t regs_[kIoPageSize];
  std::uint16_t host_keys_ = 0x3FF;
  std::uint16_t aux_keys_ = 0x3FF;
  std::uint64_t io_unhandled_ = 0;
  std::uint64_t dma_runs_[4] = {};
  std::uint64_t dma_words_[4] = {};
  std::uint16_t timer_reload_[4] = {};
  std::uint16_t timer_counter_[4] = {};
  std::uint16_t timer_control_[4] = {};
  std::uint32_t timer_prescale_acc_[4] = {};
  std::uint32_t dma_source_[4] = {};
  std::uint32_t dma_dest_[4] = {};
  std::uint32_t dma_steal_ = 0;
  std::uint64_t dma_busy_until_[4] = {}; // guest cycle each timed transfer ends
  bool serial_active_ = false;
  std::uint32_t serial_countdown_ = 0;
  // VELMORA_VERBOSE_IO_WARNINGS, read when the page is created.
  bool verbose_warnings_ = false;
  std::set<std::tuple<std::uint32_t, std::uint32_t, bool>> reported_unhandled_;
  bool warnings_suppressed_ = false;
};

} // namespace gba
