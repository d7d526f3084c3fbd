/*
 * Turns a CpuState into bytes and back. Both directions walk the list from block_fields, so a
 * change of order or content there changes the writer and the reader alike.
 */
#include "armv4t/register_block.hpp"

#include <array>
#include <span>
#include <type_traits>

namespace armv4t {

namespace {

// The block's words in order, as spans over the state's arrays.
template <typename State> auto block_fields(State& cpu) {
  using Word = std::conditional_t<std::is_const_v<State>, const std::uint32_t, std::uint32_t>;
  // 16 + 1 + 6 + 6 + 6 + 5 + 5 = 45 words, which makes the 180 bytes of kRegisterBlockSize.
  return std::array<std::span<Word>, 7>{std::span<Word>(cpu.R),        std::span<Word>(&cpu.cpsr, 1),
                                        std::span<Word>(cpu.r13_bank), std::span<Word>(cpu.r14_bank),
                                        std::span<Word>(cpu.spsr),     std::span<Word>(cpu.r8_12_usr),
                                        std::span<Word>(cpu.r8_12_fiq)};
}

} // namespace

void write_register_block(const CpuState& cpu, std::uint8_t* out) {
  for (const auto field : block_fields(cpu)) {
    for (const std::uint32_t word : field) {
      // Low byte first on any host: 0x11223344 goes out as 44 33 22 11.
      for (int i = 0; i < 4; ++i) {
        *out++ = static_cast<std::uint8_t>(word >> (8 * i));
      }
    }
  }
}

CpuState read_register_block(const std::uint8_t* in) {
  CpuState cpu{};
  // The span is const but its words are not, so the loop writes straight into `cpu`.
  for (const auto field : block_fields(cpu)) {
    for (std::uint32_t& word : field) {
      word = std::uint32_t{in[0]} | (std::uint32_t{in[1]} << 8) | (std::uint32_t{in[2]} << 16) |
             (std::uint32_t{in[3]} << 24);
      in += 4;
    }
  }
  return cpu;
}

} // namespace armv4t
