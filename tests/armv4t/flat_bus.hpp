/*
 * Gives an interpreter a memory whose contents and timing a test sets directly. The 16-bit and
 * 32-bit accesses are built low byte first from the 8-bit ones, so reads and writes of each width
 * pass through `index`, which picks a region and wraps inside it. A test fills memory with the
 * load helpers, sets the four public cycle fields if the defaults do not suit, runs the
 * interpreter and can then look at `writes`.
 */
#pragma once
// A plain memory bus for interpreter tests: every region is RAM (ROM too),
// accesses cost a fixed number of cycles and there is no prefetch model.

#include <cstdint>
#include <cstring>
#include <vector>

#include "armv4t/bus.hpp"

namespace armv4t::test {

class FlatBus : public Bus {
public:
  // Regions 0x00-0x0F, 16 MiB mirrors are not modelled: each region holds
  // `region_size` bytes and addresses wrap inside it.
  explicit FlatBus(std::size_t region_size = 0x40000) : mask_(region_size - 1), memory_(16 * region_size) {}

  std::uint8_t read8(std::uint32_t a) override { return memory_[index(a)]; }
  std::uint16_t read16(std::uint32_t a) override {
    return static_cast<std::uint16_t>(read8(a) | (read8(a + 1) << 8));
  }
  std::uint32_t read32(std::uint32_t a) override { return read16(a) | (std::uint32_t{read16(a + 2)} << 16); }
  void write8(std::uint32_t a, std::uint8_t v) override {
    memory_[index(a)] = v;
    ++writes;
  }
  void write16(std::uint32_t a, std::uint16_t v) override {
    write8(a, static_cast<std::uint8_t>(v));
    write8(a + 1, static_cast<std::uint8_t>(v >> 8));
  }
  void write32(std::uint32_t a, std::uint32_t v) override {
    write16(a, static_cast<std::uint16_t>(v));
    write16(a + 2, static_cast<std::uint16_t>(v >> 16));
  }
  std::uint32_t access_cycles(std::uint32_t, std::uint32_t, bool sequential) override {
    return sequential ? access_seq : access_nonseq;
  }
  std::uint32_t fetch_waits(std::uint32_t, bool, bool sequential) override {
    return sequential ? fetch_seq : fetch_nonseq;
  }
  std::uint32_t prefetch_adjust(std::uint32_t cycles, std::uint32_t, bool) override { return cycles; }

  // Stores straight into memory, so `writes` stays as it was. `load_words` and `load_halves` go
  // through the write methods and do raise it.
  void load(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      memory_[index(address + static_cast<std::uint32_t>(i))] = bytes[i];
    }
  }
  void load_words(std::uint32_t address, const std::vector<std::uint32_t>& words) {
    for (std::size_t i = 0; i < words.size(); ++i) {
      write32(address + static_cast<std::uint32_t>(4 * i), words[i]);
    }
  }
  void load_halves(std::uint32_t address, const std::vector<std::uint16_t>& halves) {
    for (std::size_t i = 0; i < halves.size(); ++i) {
      write16(address + static_cast<std::uint32_t>(2 * i), halves[i]);
    }
  }

  std::uint32_t access_seq = 1, access_nonseq = 1, fetch_seq = 0, fetch_nonseq = 0;
  // Counts bytes, not accesses: one `write32` adds 4.
  std::uint64_t writes = 0;

private:
  // Bits 24 to 27 pick the region and the mask wraps the rest, which needs a power of two as
  // `region_size`. With the default 0x40000, address 0x03040010 gives 3 * 0x40000 + 0x10 =
  // 0xC0010.
  std::size_t index(std::uint32_t a) const { return ((a >> 24) & 0xF) * (mask_ + 1) + (a & mask_); }

  std::size_t mask_;
  std::vector<std::uint8_t> memory_;
};

} // namespace armv4t::test
