#pragma once
// The I/O register page (0x04000000-0x040003FF): reads and writes routed to
// the units that live in it (timers, DMA, the serial port, the sound unit's
// registers, the picture unit's affine references), with interrupt
// control, the keypad and HALT kept here.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <tuple>
#include <vector>

#include "armv4t/bus.hpp"
#include "gba/gba_dma.hpp"
#include "gba/gba_serial.hpp"
#include "gba/gba_timers.hpp"
#include "gba/io_page.hpp"

namespace gba {

class GbaApu;
class GbaBackup;
class GbaPpu;

class GbaIo {
public:
  GbaIo();

  // Wiring, once at start-up; none of these is owned.
  void attach(GbaPpu* ppu, armv4t::Bus* bus, GbaBackup* backup, GbaApu* apu) {
    ppu_ = ppu;
    apu_ = apu;
    dma_.attach(bus, backup);
  }

  // Page all zero except KEYINPUT = 0x03FF and SOUNDBIAS = 0x0200.
  void reset();

  std::uint8_t read8(std::uint32_t offset);
  std::uint16_t read16(std::uint32_t offset);
  std::uint32_t read32(std::uint32_t offset);
  void write8(std::uint32_t offset, std::uint8_t value);
  void write16(std::uint32_t offset, std::uint16_t value);
  void write32(std::uint32_t offset, std::uint32_t value);
  // Whether the 32-bit word at `offset` holds nothing a read sees (only
  // write-only or unused registers, or it lies past the page): the bus
  // then answers with open bus. In a word with a readable half, the
  // other half reads 0.
  static bool word_unreadable(std::uint32_t offset);

  // IF |= bits.
  void raise_irq(std::uint16_t bits) { page_.raise_irq(bits); }
  // IME bit 0 when an enabled interrupt is flagged, else 0.
  std::uint32_t irq_pending() const { return page_.irq_pending(); }

  // Two active-low 10-bit key sources; KEYINPUT is their AND.
  void set_host_keys(std::uint16_t keys);
  void set_aux_keys(std::uint16_t keys);
  // The effective key state (both sources ANDed, 10 bits).
  std::uint16_t keyinput() const { return static_cast<std::uint16_t>(host_keys_ & aux_keys_ & 0x3FF); }

  // Advances the timers; an overflow of timer 0 or 1 clocks the sound
  // FIFOs it drives, which may ask their DMA channel for more.
  void timers_advance(std::uint32_t cycles);

  GbaTimers& timers() { return timers_; }
  const GbaTimers& timers() const { return timers_; }
  GbaDma& dma() { return dma_; }
  const GbaDma& dma() const { return dma_; }
  GbaSerial& serial() { return serial_; }
  const GbaSerial& serial() const { return serial_; }

  // Snapshot section: the page, HALT, the unhandled count and the units'
  // parts, then an extension (its version byte, then the timers' start
  // delays, the interrupt line and the DMA value latches). The extension
  // is written only while one of its fields differs from its reset value,
  // so a machine restored from a state without it saves the same bytes.
  static constexpr std::size_t kBaseSnapshotSize =
      kIoPageSize + 1 + 8 + GbaDma::kCountersSize + GbaTimers::kSnapshotSize + GbaDma::kLatchesSize;
  static constexpr std::uint8_t kExtensionVersion = 1;
  static constexpr std::size_t kExtensionSize =
      1 + GbaTimers::kStartDelaysSize + 1 + 8 + GbaDma::kValueLatchesSize;
  // The section's length from its own bytes: nothing for an unknown
  // extension version.
  static std::optional<std::size_t> snapshot_size(std::span<const std::uint8_t> section);
  void serialize(std::vector<std::uint8_t>& out) const;
  void deserialize(const std::uint8_t* data, std::size_t size);

  std::uint8_t* page() { return page_.bytes; }
  const std::uint8_t* page() const { return page_.bytes; }
  std::uint16_t reg16(std::uint32_t offset) const { return page_.reg16(offset); }
  std::uint32_t reg32(std::uint32_t offset) const { return page_.reg32(offset); }
  void set_reg16(std::uint32_t offset, std::uint16_t value) { page_.set_reg16(offset, value); }
  std::uint64_t unhandled_count() const { return io_unhandled_; }
  // Each distinct unhandled access reported on standard error, up to 64.
  void set_verbose_warnings(bool on) { verbose_warnings_ = on; }

  // HALT requested by the guest; cleared when an interrupt wakes the CPU.
  bool halt = false;
  // The interrupt line (an enabled interrupt flagged) and the guest cycle
  // it rose at: the CPU sees it only some cycles later.
  bool irq_line = false;
  std::uint64_t irq_line_since = 0;
  // The hardware's clock, for the cycle each interrupt is flagged at.
  void set_irq_clock(const std::uint64_t* clock) { page_.clock = clock; }
  // Notes the line at guest cycle `now`: one that rose since it last fell
  // rose when its interrupt was flagged, or now (IE was written).
  void sample_irq_line(std::uint64_t now) {
    const bool line = (reg16(0x200) & reg16(0x202)) != 0;
    if (line == irq_line) {
      return;
    }
    if (line) {
      irq_line_since = page_.raised_at > irq_fell_at_ && page_.raised_at <= now ? page_.raised_at : now;
    } else {
      irq_fell_at_ = now;
    }
    irq_line = line;
  }

private:
  void note_unhandled(std::uint32_t offset, std::uint32_t width, bool is_write, std::uint32_t value);
  std::uint16_t dispstat() const;
  void write_sound8(std::uint32_t offset, std::uint8_t value);
  void clock_fifos(int timer);
  // After an overflow of `timer`: the sound FIFOs it paces take a sample.
  void timer_overflowed(int timer) {
    if (timer < 2) {
      clock_fifos(timer);
    }
  }

  IoPage page_;
  GbaTimers timers_{page_};
  GbaDma dma_{page_};
  GbaSerial serial_{page_};
  GbaPpu* ppu_ = nullptr;
  GbaApu* apu_ = nullptr;
  std::uint16_t host_keys_ = 0x3FF;
  std::uint16_t aux_keys_ = 0x3FF;
  std::uint64_t io_unhandled_ = 0;
  bool verbose_warnings_ = false;
  std::set<std::tuple<std::uint32_t, std::uint32_t, bool>> reported_unhandled_;
  bool warnings_suppressed_ = false;
  std::uint64_t irq_fell_at_ = 0;
};

} // namespace gba
