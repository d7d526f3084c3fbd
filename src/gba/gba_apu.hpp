#pragma once
// The sound unit. Today: the two Direct Sound FIFOs that timers drain and
// sound DMA refills; the tone channels and the mixer build on it.

#include <cstdint>

namespace gba {

class GbaApu {
public:
  static constexpr std::uint32_t kFifoBytes = 32; // eight words

  void reset();

  // Sound register writes handed over by the I/O page (offsets 0x060-0x0AF).
  void write8(std::uint32_t offset, std::uint8_t value);
  void write16(std::uint32_t offset, std::uint16_t value);
  void write32(std::uint32_t offset, std::uint32_t value);

  // FIFO 0 is A, 1 is B.
  std::uint32_t fifo_words(int fifo) const { return fifos_[fifo].count / 4; }
  std::uint32_t fifo_bytes(int fifo) const { return fifos_[fifo].count; }
  // The timer clocked the FIFO: the next sample becomes current.
  void consume_fifo_sample(int fifo);
  std::int8_t current_sample(int fifo) const { return fifos_[fifo].current; }

private:
  struct Fifo {
    std::uint8_t data[kFifoBytes] = {};
    std::uint32_t head = 0;
    std::uint32_t count = 0;
    std::int8_t current = 0;
    void push(std::uint8_t byte);
    void clear() { head = count = 0; }
  };
  Fifo fifos_[2];
};

} // namespace gba
