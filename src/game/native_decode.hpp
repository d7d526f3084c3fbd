#pragma once
// The tile decoder run natively: the routine's 203 ARM words in IWRAM,
// recognised by a digest of their bytes, interpreted with only the forms
// that routine uses, against private copies of EWRAM, IWRAM and VRAM
// (taken as the run touches them).
// Anything else throws Unsupported and the guest runs the routine itself.

#include <cstdint>
#include <stdexcept>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "armv4t/insn.hpp"
#include "game/lazy_copy.hpp"
#include "game/native_records.hpp"

namespace velmora {

inline constexpr std::uint32_t kGuestTileDecoder = 0x03003B00; // ARM, System mode, in IWRAM
inline constexpr std::uint32_t kTileDecoderWords = 203;
inline constexpr std::uint32_t kTileDecoderBytes = kTileDecoderWords * 4;
inline constexpr std::uint32_t kTileDecoderEnd = kGuestTileDecoder + kTileDecoderBytes; // 0x03003E2C

// The digest of the supported game's decoder routine. Not known here: a
// build for that game sets it from the routine's bytes (decoder_digest of
// the 812 bytes at 0x03003B00). Until then the decoder is never
// recognised there and every call runs as guest code.
inline constexpr std::uint32_t kSupportedTileDecoderDigest = 0;
// The fixture game's decoder (tests/roms/fixture_game.s), which the
// developers' runner recognises in its place.
inline constexpr std::uint32_t kFixtureTileDecoderDigest = 0x86625C79;

// 32-bit FNV-1a over `size` bytes, taken before the last multiplication.
std::uint32_t decoder_digest(const std::uint8_t* bytes, std::uint32_t size);

class TessalyNativeDecode {
public:
  struct Unsupported : std::runtime_error {
    using std::runtime_error::runtime_error;
  };

  static constexpr std::uint32_t kMaxInstructions = 2000000;
  static constexpr std::size_t kMaxWrites = 131072;
  static constexpr std::size_t kMaxCallDepth = 64;

  // `expected_digest`: the routine this decoder stands in for. The program
  // gives the supported game's; tests and the fixture game their own.
  explicit TessalyNativeDecode(std::uint32_t expected_digest = kSupportedTileDecoderDigest);

  std::uint32_t expected_digest() const { return expected_digest_; }

  // The whole routine from `entry` (the guest's CPU at 0x03003B00) to its
  // return to LR. False, with nothing changed, when the code there is not
  // the expected routine or the run leaves the supported forms.
  bool try_native_graphics(const NativeMemory& live, const armv4t::CpuState& entry, NativeResult& out);

  std::uint64_t instructions() const { return instructions_; }

  // One decoded word of the routine.
  struct Op {
    std::uint8_t form = 0; // Form below
    std::uint8_t cond = 0;
    armv4t::InsnKind kind = armv4t::InsnKind::UND;
    bool set_flags = false;
    std::uint8_t rd = 0, rn = 0, rm = 0, rs = 0;
    bool immediate = false; // operand 2 or offset is an immediate
    std::uint32_t imm = 0;
    bool imm_carry = false; // a rotated immediate sets C from its bit 31
    armv4t::ShiftType shift = armv4t::ShiftType::Lsl;
    bool shift_by_register = false;
    std::uint8_t shift_amount = 0;
    bool pre_index = false, writeback = false;
    std::uint32_t target = 0;
    std::uint16_t reg_list = 0;
  };

private:
  void decode_routine(const std::uint8_t* code);
  void run(std::uint32_t entry_lr);
  void execute(const Op& op, std::uint32_t pc, std::uint32_t entry_lr, bool& done);
  bool leave(std::uint32_t target, std::uint32_t entry_lr);
  std::uint32_t load(std::uint32_t addr, std::uint32_t size);
  void store(std::uint32_t addr, std::uint32_t value, std::uint32_t size);
  std::uint8_t* memory(std::uint32_t addr, std::uint32_t size, bool store);

  std::uint32_t expected_digest_;
  LazyCopy ewram_, iwram_, vram_;
  const std::uint8_t* rom_ = nullptr;
  std::uint32_t rom_size_ = 0;
  std::vector<Op> ops_;
  std::vector<WriteRecord> writes_;
  std::vector<std::uint32_t> returns_;
  std::uint64_t bytes_ = 0;
  std::uint64_t instructions_ = 0;
  std::uint32_t r_[16] = {};
  std::uint32_t flags_ = 0; // the CPSR's N, Z, C and V
};

} // namespace velmora
