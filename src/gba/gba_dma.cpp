/*
 * Carries out DMA transfers by reading and writing through the attached bus, unit by unit and to
 * the end within one call. A channel starts from a control write, a timed event or a sound
 * request; all three paths meet in run, which adds the cost to one cycle counter shared by the
 * four channels. The registers live in the I/O page, while source_ and dest_ hold the addresses
 * that carry on between timed transfers. The bus must be attached first, since nothing is
 * transferred without one.
 */
#include "gba/gba_dma.hpp"

#include "gba/gba_backup.hpp"

namespace gba {

DmaUnitObserver g_dma_unit_observer = nullptr;

namespace {

constexpr std::uint32_t kDmaBase = 0x0B0; // 12 bytes a channel: SAD, DAD, CNT_L, CNT_H

bool in_cartridge(std::uint32_t addr) { return (addr >> 24) >= 0x08 && (addr >> 24) <= 0x0D; }

std::uint32_t dma_base(int ch) { return kDmaBase + 12u * static_cast<std::uint32_t>(ch); }

// A count register of 0 asks for the largest transfer, 0x10000 units on channel 3 and 0x4000 on
// the others. The result is never 0, which run needs when it computes t.count - 1.
std::uint32_t dma_count(int ch, std::uint16_t count_register) {
  if (count_register != 0) {
    return count_register;
  }
  return ch == 3 ? 0x10000u : 0x4000u;
}

// The step is in units, not bytes; run multiplies it by the unit size. Value 3 steps up like 0,
// and on_event adds the destination reload that sets it apart.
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

// Value 3 steps up here, for immediate and sound transfers. on_event works out its own step
// because it holds the source still for 3.
int source_step_of(std::uint16_t control) {
  const std::uint32_t source_control = (control >> 7) & 3;
  return source_control == 1 ? -1 : (source_control == 2 ? 0 : 1);
}

} // namespace

void GbaDma::reset() {
  for (int ch = 0; ch < 4; ++ch) {
    runs_[ch] = words_[ch] = 0;
    source_[ch] = dest_[ch] = 0;
    latch_[ch] = 0;
    busy_until_[ch] = 0;
  }
  steal_ = 0;
}

// Channel 0 reaches only internal memory (27 address bits); the others
// reach the cartridge too, and channel 3 alone writes there.
std::uint32_t GbaDma::source_mask(int ch) { return ch == 0 ? 0x07FFFFFFu : 0x0FFFFFFFu; }
std::uint32_t GbaDma::dest_mask(int ch) { return ch == 3 ? 0x0FFFFFFFu : 0x07FFFFFFu; }

void GbaDma::write_control(int ch, std::uint16_t value) {
  const std::uint32_t control_offset = dma_base(ch) + 10;
  const std::uint16_t old = page_.reg16(control_offset);
  page_.set_reg16(control_offset, value);
  // Only the enable bit going from 0 to 1 starts a channel. Writing 0xB600 over 0xB600 stores the
  // register but keeps the addresses the channel has reached.
  if ((old & 0x8000) != 0 || (value & 0x8000) == 0) {
    return;
  }
  source_[ch] = page_.reg32(dma_base(ch)) & source_mask(ch);
  dest_[ch] = page_.reg32(dma_base(ch) + 4) & dest_mask(ch);
  if (((value >> 12) & 3) == static_cast<std::uint32_t>(DmaTiming::Immediate)) {
    run_immediate(ch);
  }
}

// The unit size and the interrupt request come from the control register, not from `t`, so the
// register must hold its final value before the call.
void GbaDma::run(int ch, Transfer t, std::uint32_t& final_source, std::uint32_t& final_dest) {
  const std::uint16_t control = page_.reg16(dma_base(ch) + 10);
  const std::uint32_t unit = (control & 0x0400) ? 4 : 2;
  // Rounds down to a whole unit: 0x02000003 becomes 0x02000000 for words and 0x02000002 for
  // halfwords.
  std::uint32_t source = t.source & ~(unit - 1);
  std::uint32_t dest = t.dest & ~(unit - 1);
  // The backup learns the transfer's length before the first unit arrives, since the single
  // halfwords do not carry it.
  if (ch == 3 && unit == 2 && (dest >> 24) == 0x0D && backup_ != nullptr) {
    backup_->eeprom_dma_hint(t.count);
  }
  // The cartridge counts its own addresses: a source there always moves up.
  int source_step = t.source_step;
  if (in_cartridge(source)) {
    source_step = 1;
  }
  const DmaUnitObserver observer = g_dma_unit_observer;
  std::uint32_t& latch = latch_[ch];
  for (std::uint32_t n = 0; n < t.count; ++n) {
    // The BIOS and the unmapped space below EWRAM give a DMA nothing: it
    // moves the value it last read again.
    const bool readable = source >= 0x02000000u;
    std::uint32_t value;
    if (unit == 4) {
      if (readable) {
        latch = bus_->read32(source);
      }
      value = latch;
      bus_->write32(dest, value);
    } else {
      if (readable) {
        latch = bus_->read16(source) * 0x10001u; // a halfword drives both halves
      }
      // The source address picks the half. With 0xAABBCCDD left in the latch by a word transfer,
      // an unreadable source of 0x00000002 gives 0xAABB and 0x00000000 gives 0xCCDD.
      value = (latch >> (8 * (source & 2))) & 0xFFFF;
      bus_->write16(dest, static_cast<std::uint16_t>(value));
    }
    // Reported before the addresses step, so the watcher sees the ones this unit used.
    if (observer != nullptr) {
      observer({ch, t.timed, control, source, dest, value, unit, n, t.count});
    }
    source += static_cast<std::uint32_t>(source_step) * unit;
    dest += static_cast<std::uint32_t>(t.dest_step) * unit;
  }
  final_source = source;
  final_dest = dest;
  // From the cartridge to the cartridge, the first write follows the read
  // on the same bus as a sequential access.
  const bool cartridge_to_cartridge = in_cartridge(source) && in_cartridge(dest);
  const std::uint32_t first =
      bus_->access_cycles(source, unit, false) + bus_->access_cycles(dest, unit, cartridge_to_cartridge);
  const std::uint32_t rest = bus_->access_cycles(source, unit, true) + bus_->access_cycles(dest, unit, true);
  // With first 8, rest 6 and a count of 4 this adds 8 + 18 + 2 = 28 cycles. The sum grows over
  // several transfers until take_steal clears it.
  steal_ += first + (t.count - 1) * rest + 2;
  ++runs_[ch];
  words_[ch] += t.count;
  if (control & 0x4000) {
    page_.raise_irq(static_cast<std::uint16_t>(1u << (8 + ch)));
  }
}

void GbaDma::run_immediate(int ch) {
  if (bus_ == nullptr) {
    return;
  }
  const std::uint32_t base = dma_base(ch);
  const std::uint16_t control = page_.reg16(base + 10);
  std::uint32_t final_source = 0, final_dest = 0;
  run(ch,
      {page_.reg32(base) & source_mask(ch), page_.reg32(base + 4) & dest_mask(ch),
       dma_count(ch, page_.reg16(base + 8)), source_step_of(control), dest_step_of(control), false},
      final_source, final_dest);
  // Without the repeat bit the channel switches itself off. The control is read again because the
  // transfer may have written to the I/O page itself.
  if ((control & 0x0200) == 0) {
    page_.set_reg16(base + 10, static_cast<std::uint16_t>(page_.reg16(base + 10) & 0x7FFF));
  }
}

void GbaDma::on_event(DmaTiming timing, std::uint64_t now) {
  if (bus_ == nullptr) {
    return;
  }
  for (int ch = 0; ch < 4; ++ch) {
    const std::uint32_t base = dma_base(ch);
    const std::uint16_t control = page_.reg16(base + 10);
    if ((control & 0x8000) == 0 || ((control >> 12) & 3) != static_cast<std::uint32_t>(timing) ||
        now < busy_until_[ch]) {
      continue;
    }
    // Earlier transfers may have left cycles in steal_, so only the difference is this one's
    // length: growth from 40 to 68 keeps the channel busy until now + 28.
    const std::uint32_t steal_before = steal_;
    // Timed transfers treat source control 3 as fixed.
    const std::uint32_t source_control = (control >> 7) & 3;
    const int source_step = source_control == 0 ? 1 : (source_control == 1 ? -1 : 0);
    std::uint32_t final_source = 0, final_dest = 0;
    run(ch,
        {source_[ch], dest_[ch], dma_count(ch, page_.reg16(base + 8)), source_step, dest_step_of(control),
         true},
        final_source, final_dest);
    busy_until_[ch] = now + (steal_ - steal_before);
    source_[ch] = final_source;
    dest_[ch] = final_dest;
    if (control & 0x0200) {
      // Destination control 3 sends each repeat back to the address in the register, while the
      // source carries on from where it ended.
      if (((control >> 5) & 3) == 3) {
        dest_[ch] = page_.reg32(base + 4) & dest_mask(ch);
      }
    } else {
      page_.set_reg16(base + 10, static_cast<std::uint16_t>(control & 0x7FFF));
    }
  }
}

void GbaDma::run_sound(int ch) {
  const std::uint32_t base = dma_base(ch);
  const std::uint16_t control = page_.reg16(base + 10);
  // The word-size bit is required because run takes its unit from the control register: four
  // halfwords would move 8 bytes instead of 16.
  if (bus_ == nullptr || (control & 0x8000) == 0 || ((control >> 12) & 3) != 3 || (control & 0x0400) == 0) {
    return;
  }
  // A latch of 0 counts as not set, and the register then supplies the address.
  const std::uint32_t source = source_[ch] != 0 ? source_[ch] : page_.reg32(base) & source_mask(ch);
  const std::uint32_t dest = dest_[ch] != 0 ? dest_[ch] : page_.reg32(base + 4) & dest_mask(ch);
  std::uint32_t final_source = 0, final_dest = 0;
  run(ch, {source & ~3u, dest & ~3u, 4, source_step_of(control), 0, true}, final_source, final_dest);
  source_[ch] = final_source;
}

void GbaDma::write_counters(velmora::ByteWriter& w) const {
  w.u64s(runs_);
  w.u64s(words_);
}

void GbaDma::read_counters(velmora::ByteReader& r) {
  r.u64s(runs_);
  r.u64s(words_);
}

void GbaDma::write_latches(velmora::ByteWriter& w) const {
  w.u32s(source_);
  w.u32s(dest_);
}

void GbaDma::read_latches(velmora::ByteReader& r) {
  r.u32s(source_);
  r.u32s(dest_);
  // A restored machine starts its timed transfers at their next event.
  steal_ = 0;
  for (std::uint64_t& v : busy_until_) {
    v = 0;
  }
}

// Lets the I/O snapshot leave these latches out while they are all 0.
bool GbaDma::value_latches_set() const {
  for (const std::uint32_t latch : latch_) {
    if (latch != 0) {
      return true;
    }
  }
  return false;
}

void GbaDma::write_value_latches(velmora::ByteWriter& w) const { w.u32s(latch_); }

void GbaDma::read_value_latches(velmora::ByteReader& r) { r.u32s(latch_); }

} // namespace gba
