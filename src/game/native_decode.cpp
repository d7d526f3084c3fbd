/*
 * Interprets one ARM routine held in the guest's IWRAM against private copies of EWRAM, IWRAM and
 * VRAM, so live memory is not written. try_native_graphics() checks the entry state and the digest
 * of the code, refreshes the copies, decodes the words into ops and runs them. Stores go to the
 * copies and are logged in order; the log, the registers and the flags form the result. Whatever
 * the interpreter does not model throws Unsupported, which becomes a false return. The log handed
 * out is a member, so the next run that passes the entry checks overwrites it.
 */
#include "game/native_decode.hpp"

#include <algorithm>
#include <cstring>

#include "armv4t/alu.hpp"
#include "armv4t/shifter.hpp"
#include "game/guest_memory.hpp"
#include "support/byte_stream.hpp"

namespace velmora {

namespace {

using u32 = std::uint32_t;
using armv4t::InsnKind;
using Op = TessalyNativeDecode::Op;

constexpr u32 kNzcv = armv4t::CPSR_N_BIT | armv4t::CPSR_Z_BIT | armv4t::CPSR_C_BIT | armv4t::CPSR_V_BIT;
constexpr u32 kVramBase = 0x06000000;

enum Form : std::uint8_t {
  kInvalid,
  kDataProcessing,
  kBranch,
  kReturn, // BX LR
  kPush,   // STMDB SP!
  kPop,    // LDMIA SP!
  kTransfer,
};

bool in_routine(u32 addr) { return addr >= kGuestTileDecoder && addr < kTileDecoderEnd && (addr & 3) == 0; }

// The form is set last, so an encoding refused on the way returns a default Op instead of a
// half-filled one.
Op decode_data_processing(u32 w) {
  Op op;
  const u32 opcode = (w >> 21) & 0xF;
  op.set_flags = (w >> 20) & 1;
  switch (opcode) {
  case 0x0: // AND
  case 0x1: // EOR
  case 0x2: // SUB
  case 0x4: // ADD
  case 0x5: // ADC
  case 0xC: // ORR
  case 0xD: // MOV
    break;
  case 0x3: // RSB, without S
    if (op.set_flags) {
      return Op{};
    }
    break;
  case 0x8: // TST
  case 0xA: // CMP
    if (!op.set_flags) {
      return Op{}; // the PSR transfers
    }
    break;
  default:
    return Op{};
  }
  op.kind = armv4t::data_processing_kind(opcode);
  op.rd = (w >> 12) & 0xF;
  op.rn = (w >> 16) & 0xF;
  if (op.rd == 15) {
    return Op{}; // flow other than B, BL and BX LR, and the obsolete compares into R15
  }
  if ((w >> 25) & 1) {
    const u32 rot = ((w >> 8) & 0xF) * 2;
    op.immediate = true;
    op.imm = armv4t::rotate_right(w & 0xFF, rot);
    // An unrotated immediate leaves the carry as it was. A rotated one sets it from bit 31 of the
    // value: 0xFF rotated right by 8 is 0xFF000000, so the carry becomes 1.
    op.imm_carry = rot != 0;
  } else {
    op.rm = w & 0xF;
    const u32 type = (w >> 5) & 3;
    if (type > 1) {
      return Op{}; // ASR and ROR
    }
    op.shift = type == 0 ? armv4t::ShiftType::Lsl : armv4t::ShiftType::Lsr;
    op.shift_by_register = (w >> 4) & 1;
    if (op.shift_by_register) {
      op.rs = (w >> 8) & 0xF;
      if (op.rs == 15) {
        return Op{};
      }
    } else {
      op.shift_amount = (w >> 7) & 0x1F;
    }
  }
  op.form = kDataProcessing;
  return op;
}

// LDR/STR(B) and LDRH/STRH with an added offset; `half` for the halfword forms.
Op decode_transfer(u32 w, bool half) {
  Op op;
  const bool pre = (w >> 24) & 1, up = (w >> 23) & 1, wb = (w >> 21) & 1, load = (w >> 20) & 1;
  if (!up || (!pre && wb)) {
    return Op{}; // subtracted offsets and the user-mode forms
  }
  op.rd = (w >> 12) & 0xF;
  op.rn = (w >> 16) & 0xF;
  op.pre_index = pre;
  // A post-indexed transfer writes its base back even though its W bit is clear.
  op.writeback = wb || !pre;
  // Loading R15 or writing it back would change the flow, which only branches and BX LR may do
  // here.
  if (op.rd == 15 || (op.rn == 15 && op.writeback)) {
    return Op{};
  }
  if (half) {
    op.kind = load ? InsnKind::Ldrh : InsnKind::Strh;
    op.immediate = (w >> 22) & 1;
    if (op.immediate) {
      // The 8-bit offset is split over bits 8-11 and 0-3: nibbles 1 and 4 give 0x14, or 20 bytes.
      op.imm = ((w >> 4) & 0xF0) | (w & 0xF);
    } else if (((w >> 8) & 0xF) != 0) {
      return Op{};
    }
  } else {
    const bool byte = (w >> 22) & 1;
    op.kind = load ? (byte ? InsnKind::Ldrb : InsnKind::Ldr) : (byte ? InsnKind::Strb : InsnKind::Str);
    op.immediate = ((w >> 25) & 1) == 0;
    if (op.immediate) {
      op.imm = w & 0xFFF;
    } else if (((w >> 4) & 0xFF) != 0) {
      return Op{}; // shifted register offsets
    }
  }
  op.rm = w & 0xF;
  if (!op.immediate && op.rm == 15) {
    return Op{};
  }
  op.form = kTransfer;
  return op;
}

Op decode_word(u32 w, u32 address) {
  Op op;
  if ((w >> 28) == 0xF) {
    return Op{};
  }
  // Tested ahead of the data-processing case, whose bit pattern it also fits; there it would be
  // refused as opcode 9.
  if ((w & 0x0FFFFFF0) == 0x012FFF10) {
    op.form = (w & 0xF) == 14 ? kReturn : kInvalid;
  } else if (((w >> 25) & 7) == 5) {
    const u32 offset = w & 0xFFFFFF;
    // The shift pair sign-extends the 24-bit word offset, which counts from the instruction's
    // address plus 8. An offset of 0xFFFFFE is -2 words, a branch to itself.
    op.target = address + 8 + (static_cast<u32>(static_cast<std::int32_t>(offset << 8) >> 8) << 2);
    op.form = in_routine(op.target) ? kBranch : kInvalid;
    op.set_flags = (w >> 24) & 1; // the link bit
  } else if (((w >> 25) & 7) == 4) {
    op.reg_list = w & 0xFFFF;
    const u32 shape = w & 0x0FFF0000;
    const bool usable = op.reg_list != 0 && (op.reg_list & 0xA000) == 0; // neither SP nor PC
    op.form = !usable ? kInvalid : shape == 0x092D0000 ? kPush : shape == 0x08BD0000 ? kPop : kInvalid;
  } else if (((w >> 26) & 3) == 1) {
    if (((w >> 25) & 1) && ((w >> 4) & 1)) {
      return Op{};
    }
    op = decode_transfer(w, false);
  } else if (((w >> 26) & 3) == 0 && ((w >> 25) & 1) == 0 && ((w >> 4) & 1) && ((w >> 7) & 1)) {
    if (((w >> 5) & 3) != 1) {
      return Op{}; // multiplies, swaps and the signed loads
    }
    op = decode_transfer(w, true);
  } else if (((w >> 26) & 3) == 0) {
    op = decode_data_processing(w);
  } else {
    return Op{};
  }
  // Set at the end because the decoders called above replace the whole Op.
  op.cond = static_cast<std::uint8_t>(w >> 28);
  return op;
}

} // namespace

std::uint32_t decoder_digest(const std::uint8_t* bytes, std::uint32_t size) {
  u32 hash = 2166136261u;
  for (u32 i = 0; i < size; ++i) {
    hash ^= bytes[i];
    // The last byte is mixed in without a multiplication, so an expected digest has to be computed
    // by this same rule.
    if (i + 1 < size) {
      hash *= 16777619u;
    }
  }
  return hash;
}

TessalyNativeDecode::TessalyNativeDecode(std::uint32_t expected_digest)
    : expected_digest_(expected_digest), ewram_(kNativeEwramSize), iwram_(kNativeIwramSize),
      vram_(kNativeVramSize), ops_(kTileDecoderWords) {
  writes_.reserve(1024);
  returns_.reserve(kMaxCallDepth);
}

bool TessalyNativeDecode::try_native_graphics(const NativeMemory& live, const armv4t::CpuState& entry,
                                              NativeResult& out) {
  // The low six bits hold the mode and the T bit, so this demands ARM state as well as system
  // mode. SP must be word-aligned because pushes and pops go through the alignment check in
  // memory().
  if (entry.R[15] != kGuestTileDecoder || (entry.cpsr & 0x3F) != armv4t::kModeSystem ||
      (entry.R[13] & 3) != 0 || live.ewram == nullptr || live.iwram == nullptr || live.vram == nullptr) {
    return false;
  }
  const std::uint8_t* code = live.iwram + (kGuestTileDecoder - kGuestIwramBase);
  if (decoder_digest(code, kTileDecoderBytes) != expected_digest_) {
    return false;
  }
  // Makes every page stale, which also discards what an earlier run, finished or abandoned, stored
  // in the copies.
  ewram_.refresh(live.ewram);
  iwram_.refresh(live.iwram);
  vram_.refresh(live.vram);
  // ROM is optional and read in place: memory() refuses stores to it, so it needs no copy.
  rom_ = live.rom;
  rom_size_ = live.rom != nullptr ? live.rom_size : 0;
  decode_routine(code);
  writes_.clear();
  returns_.clear();
  bytes_ = 0;
  instructions_ = 0;
  std::memcpy(r_, entry.R, sizeof r_);
  flags_ = entry.cpsr & kNzcv;
  // A run that throws leaves partial registers, writes and copies behind, but `out` is not yet
  // touched and the next run resets them all.
  try {
    run(entry.R[14]);
  } catch (const Unsupported&) {
    return false;
  }
  std::memcpy(out.r, r_, sizeof out.r);
  // leave() ends a run without setting R15, so the return address is filled in here. It comes from
  // the entry's R14, because the routine may have changed its own.
  out.r[15] = entry.R[14] & ~1u;
  out.cpsr =
      (entry.cpsr & ~(kNzcv | armv4t::CPSR_T_BIT)) | flags_ | ((entry.R[14] & 1) ? armv4t::CPSR_T_BIT : 0);
  out.writes = &writes_;
  out.bytes = bytes_;
  out.nodes = 0;
  return true;
}

void TessalyNativeDecode::decode_routine(const std::uint8_t* code) {
  // A word that does not decode raises nothing here; it matters only if execution reaches it.
  for (u32 i = 0; i < kTileDecoderWords; ++i) {
    ops_[i] = decode_word(load_le32(code + 4 * i), kGuestTileDecoder + 4 * i);
  }
}

void TessalyNativeDecode::run(u32 entry_lr) {
  u32 pc = kGuestTileDecoder;
  bool done = false;
  while (!done) {
    // Bounds a routine that loops forever; passes through the end address count too.
    if (++instructions_ > kMaxInstructions) {
      throw Unsupported("tile decoder: instruction limit");
    }
    // Must come before the range test, which treats the end address as outside.
    if (pc == kTileDecoderEnd) { // ran off the end: a return to there
      done = leave(pc, entry_lr);
      pc = r_[15];
      continue;
    }
    if (!in_routine(pc)) {
      throw Unsupported("tile decoder: PC left the routine");
    }
    r_[15] = pc;
    execute(ops_[(pc - kGuestTileDecoder) >> 2], pc, entry_lr, done);
    pc = r_[15];
  }
}

// A return to `target`: into the routine when a call inside it left that
// address on the return stack (true: go on), else the end of the run,
// which must go back to the caller.
bool TessalyNativeDecode::leave(u32 target, u32 entry_lr) {
  const auto at = std::find(returns_.rbegin(), returns_.rend(), target);
  if (at != returns_.rend()) {
    // The search starts at the newest call, and a match drops it with everything above it: from A,
    // B, C a return to B leaves A. The base() of the next reverse iterator is the matched element
    // itself.
    returns_.erase(std::next(at).base(), returns_.end());
    r_[15] = target;
    return false;
  }
  // Compared with bit 0 included, since BX LR passes the whole register. A Thumb caller's address
  // matches only if the routine kept that bit.
  if (target != entry_lr) {
    throw Unsupported("tile decoder: return to an unknown address");
  }
  return true;
}

void TessalyNativeDecode::execute(const Op& op, u32 pc, u32 entry_lr, bool& done) {
  // Here R15 is the address to continue at, which branches and returns into the routine overwrite.
  // Operands do not see this value; reg() gives them pc + 8.
  r_[15] = pc + 4;
  // Comes before the condition test, so an unsupported instruction ends the run even when its
  // condition would have skipped it.
  if (op.form == kInvalid) {
    throw Unsupported("tile decoder: unsupported instruction");
  }
  if (!armv4t::condition_passes(op.cond, flags_)) {
    return;
  }
  // What R15 reads as an operand.
  const auto reg = [&](u32 n, u32 extra) { return n == 15 ? pc + 8 + extra : r_[n]; };
  switch (op.form) {
  case kDataProcessing: {
    const bool carry_in = (flags_ & armv4t::CPSR_C_BIT) != 0;
    armv4t::ShiftResult b{op.imm, op.imm_carry ? (op.imm >> 31) != 0 : carry_in};
    u32 extra = 0;
    if (!op.immediate) {
      // A shift by register makes R15 read 4 further on, pc + 12, and only the low byte of the
      // shift register counts.
      extra = op.shift_by_register ? 4 : 0;
      const u32 amount = op.shift_by_register ? (r_[op.rs] & 0xFF) : op.shift_amount;
      b = armv4t::barrel_shift(reg(op.rm, extra), op.shift, amount, !op.shift_by_register, carry_in);
    }
    const armv4t::AluResult r = armv4t::alu(op.kind, reg(op.rn, extra), b.value, b.carry, carry_in);
    if (op.set_flags) {
      flags_ = armv4t::cpsr_with_alu_flags(flags_, op.kind, r) & kNzcv;
    }
    if (!armv4t::is_compare(op.kind)) {
      r_[op.rd] = r.value;
    }
    return;
  }
  case kBranch:
    if (op.set_flags) { // BL
      if (returns_.size() >= kMaxCallDepth) {
        throw Unsupported("tile decoder: calls nested too deep");
      }
      r_[14] = pc + 4;
      // Remembered so that leave() can tell a return from this call from the end of the run.
      returns_.push_back(pc + 4);
    }
    r_[15] = op.target;
    return;
  case kReturn:
    done = leave(r_[14], entry_lr);
    return;
  case kPush: {
    // The lowest register goes to the lowest address. With SP at 0x03007F00, pushing R4 and LR
    // moves SP to 0x03007EF8, puts R4 there and LR at 0x03007EFC.
    u32 addr = r_[13] - 4 * static_cast<u32>(__builtin_popcount(op.reg_list));
    r_[13] = addr;
    for (u32 i = 0; i < 16; ++i) {
      if (op.reg_list & (1u << i)) {
        store(addr, r_[i], 4);
        addr += 4;
      }
    }
    return;
  }
  // The list cannot contain PC, so a pop does not change the flow; the routine returns through BX
  // LR or by running off its end.
  case kPop: {
    u32 addr = r_[13];
    for (u32 i = 0; i < 16; ++i) {
      if (op.reg_list & (1u << i)) {
        r_[i] = load(addr, 4);
        addr += 4;
      }
    }
    r_[13] = addr;
    return;
  }
  default: { // kTransfer
    const u32 base = reg(op.rn, 0);
    const u32 offset = op.immediate ? op.imm : r_[op.rm];
    const u32 addr = op.pre_index ? base + offset : base;
    const bool is_load = op.kind == InsnKind::Ldr || op.kind == InsnKind::Ldrb || op.kind == InsnKind::Ldrh;
    const u32 size = (op.kind == InsnKind::Ldr || op.kind == InsnKind::Str)     ? 4
                     : (op.kind == InsnKind::Ldrh || op.kind == InsnKind::Strh) ? 2
                                                                                : 1;
    u32 loaded = 0;
    if (is_load) {
      loaded = load(addr, size);
    } else {
      store(addr, r_[op.rd], size);
    }
    // Done after the store, so a store whose data register is also the base writes the old base.
    if (op.writeback) {
      r_[op.rn] = base + offset;
    }
    if (is_load) {
      r_[op.rd] = loaded; // the loaded value wins over the written-back base
    }
    return;
  }
  }
}

// Gives a pointer for one access, or null for one that is not modelled, which load() and store()
// turn into Unsupported. Region, direction and size all decide.
std::uint8_t* TessalyNativeDecode::memory(u32 addr, u32 size, bool for_store) {
  // Alignment also keeps an access inside one page, as LazyCopy::at() requires, and lets the
  // EWRAM, IWRAM and VRAM tests look at the first byte only.
  if ((addr & (size - 1)) != 0) {
    return nullptr; // the rotating forms are left to the guest
  }
  if (addr >= kGuestEwramBase && addr - kGuestEwramBase < kNativeEwramSize) {
    return ewram_.at(addr - kGuestEwramBase);
  }
  if (addr >= kGuestIwramBase && addr - kGuestIwramBase < kNativeIwramSize) {
    // The ops were decoded before the run, so a store into the code would leave them out of date.
    if (for_store && addr + size > kGuestTileDecoder && addr < kTileDecoderEnd) {
      return nullptr; // the routine rewriting itself
    }
    return iwram_.at(addr - kGuestIwramBase);
  }
  if (addr >= kVramBase && addr - kVramBase < kNativeVramSize) {
    // Byte stores to VRAM are not plain stores on the console.
    return for_store && size == 1 ? nullptr : vram_.at(addr - kVramBase);
  }
  // The size is compared with what remains after the offset, so an access near the end of the ROM
  // cannot wrap past the test.
  if (!for_store && rom_ != nullptr && addr >= kGuestRomBase && addr - kGuestRomBase < rom_size_ &&
      rom_size_ - (addr - kGuestRomBase) >= size) {
    // The const is dropped only to share the return type; this branch serves loads alone.
    return const_cast<std::uint8_t*>(rom_) + (addr - kGuestRomBase);
  }
  return nullptr;
}

u32 TessalyNativeDecode::load(u32 addr, u32 size) {
  const std::uint8_t* p = memory(addr, size, false);
  if (p == nullptr) {
    throw Unsupported("tile decoder: load outside its memories");
  }
  return native_load(p, size);
}

void TessalyNativeDecode::store(u32 addr, u32 value, u32 size) {
  std::uint8_t* p = memory(addr, size, true);
  if (p == nullptr) {
    throw Unsupported("tile decoder: store outside EWRAM, IWRAM and VRAM");
  }
  if (writes_.size() >= kMaxWrites) {
    throw Unsupported("tile decoder: write limit");
  }
  native_store(p, value, size);
  // Shifting a 32-bit value by 32 is undefined, so words get their mask directly. A halfword gives
  // 0xFFFF, and the log holds just the bits that were stored.
  const u32 mask = size == 4 ? 0xFFFFFFFFu : (1u << (8 * size)) - 1;
  writes_.push_back(WriteRecord{addr, value & mask, static_cast<std::uint8_t>(size)});
  bytes_ += size;
}

} // namespace velmora
