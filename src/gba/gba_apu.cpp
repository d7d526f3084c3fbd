#include "gba/gba_apu.hpp"

namespace gba {

void GbaApu::reset() { *this = GbaApu{}; }

void GbaApu::Fifo::push(std::uint8_t byte) {
  if (count == kFifoBytes) {
    // Full: the oldest byte makes room, so the latest eight words remain.
    head = (head + 1) % kFifoBytes;
    --count;
  }
  data[(head + count) % kFifoBytes] = byte;
  ++count;
}

void GbaApu::consume_fifo_sample(int fifo) {
  Fifo& f = fifos_[fifo];
  if (f.count == 0) {
    return;
  }
  f.current = static_cast<std::int8_t>(f.data[f.head]);
  f.head = (f.head + 1) % kFifoBytes;
  --f.count;
}

void GbaApu::write8(std::uint32_t offset, std::uint8_t value) {
  if (offset >= 0xA0 && offset < 0xA8) {
    fifos_[(offset - 0xA0) / 4].push(value);
  } else if (offset == 0x83) {
    // SOUNDCNT_H high byte: bits 3 and 7 reset FIFO A and B.
    if (value & 0x08) {
      fifos_[0].clear();
    }
    if (value & 0x80) {
      fifos_[1].clear();
    }
  }
}

void GbaApu::write16(std::uint32_t offset, std::uint16_t value) {
  write8(offset, static_cast<std::uint8_t>(value));
  write8(offset + 1, static_cast<std::uint8_t>(value >> 8));
}

void GbaApu::write32(std::uint32_t offset, std::uint32_t value) {
  write16(offset, static_cast<std::uint16_t>(value));
  write16(offset + 2, static_cast<std::uint16_t>(value >> 16));
}

} // namespace gba
