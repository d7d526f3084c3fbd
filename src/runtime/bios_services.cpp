/*
 * Serves GBA BIOS calls natively on the emulated CPU and bus. hle_swi picks a service by call
 * number; the service takes its arguments from g_cpu's registers, works through the bus and leaves
 * its results in the same registers. Time is reported through runtime_tick, either directly or
 * summed in a ServiceCycles that also stops long loops once the budget is spent. set_bios_backend
 * decides whether hle_swi is installed as the handler at all. Separately, boot_reset and
 * boot_direct rebuild the CPU state to start at address 0 or at a given entry.
 */
#include "runtime/bios_services.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "armv4t/cpu_state.hpp"
#include "armv4t/execute.hpp"
#include "gba/bus_access.hpp"
#include "gba/runtime_waits.hpp"
#include "runtime/clock.hpp"
#include "runtime/exceptions.hpp"
#include "runtime/interpret.hpp"
#include "runtime/runtime_bus.hpp"

namespace velmora {

using armv4t::g_cpu;
using gba::bus_read_u16;
using gba::bus_read_u32;
using gba::bus_read_u8;
using gba::bus_write_u16;
using gba::bus_write_u32;
using gba::bus_write_u8;

namespace {

// Holds whatever mode set_bios_backend last received, even one it does not know.
int g_backend = kBiosLle;

// Yields a reference, so a write changes the emulated register at once. A service that still needs
// an argument after storing a result must copy it first.
std::uint32_t& R(int n) { return g_cpu.R[n]; }

// The cycles a service charges, capped at kBiosServiceCycleBudget.
struct ServiceCycles {
  std::uint32_t total = 0;

  // Adds `cycles`; false once the budget is spent.
  bool charge(std::uint32_t cycles) {
    // Compares with what is left of the budget instead of adding first, so a huge charge cannot
    // wrap the sum. Hitting the budget exactly counts as spent: with 5 left, a charge of 5 returns
    // false.
    total = cycles >= kBiosServiceCycleBudget - total ? kBiosServiceCycleBudget : total + cycles;
    return total < kBiosServiceCycleBudget;
  }
  // Reports the whole sum in one tick, after the service has done its memory accesses.
  void commit() const { runtime_tick(total); }
};

// Estimated cycles of the BIOS loops for one unit of work: a unit read and
// widened, a byte filtered or run out, a Huffman bit walked, a word stored.
constexpr std::uint32_t kSetupCycles = 20;
constexpr std::uint32_t kUnpackUnitCycles = 6;
constexpr std::uint32_t kByteCycles = 4;
constexpr std::uint32_t kWordStoreCycles = 4;
constexpr std::uint32_t kHuffmanBitCycles = 6;
constexpr std::uint32_t kRunFlagCycles = 10;
constexpr std::uint32_t kDiffUnitCycles = 7;
// Charged per matrix, not per call, so the budget also bounds how many matrices one call can
// compute.
constexpr std::uint32_t kBgAffineCycles = 60;
constexpr std::uint32_t kObjAffineCycles = 40;

// ------------------------------------------------------------ arithmetic

void divide(std::int32_t n, std::int32_t d) {
  // The charge follows the distance between the operands' top set bits, read as unsigned. 100 / 7
  // has 25 and 29 leading zeros, so 4 steps and 13 * 4 + 11 = 63 cycles. A negative operand has no
  // leading zeros.
  const auto un = static_cast<std::uint32_t>(n);
  const auto ud = static_cast<std::uint32_t>(d);
  const int steps = std::countl_zero(ud) - std::countl_zero(un);
  runtime_tick(static_cast<std::uint32_t>(13 * (steps > 1 ? steps : 1) + 11));
  // Must come before the C++ division, which is undefined for zero. The quotient becomes 1 or -1
  // by the sign of n, and the remainder is n itself.
  if (d == 0) {
    R(0) = n < 0 ? 0xFFFFFFFFu : 1u;
    R(1) = un;
    R(3) = 1;
    return;
  }
  // This quotient does not fit a signed 32-bit value and would be undefined in C++, so the wrapped
  // result is stored by hand.
  if (n == INT32_MIN && d == -1) {
    R(0) = 0x80000000u;
    R(1) = 0;
    R(3) = 0x80000000u;
    return;
  }
  // Division truncates toward zero and the remainder takes the dividend's sign: -7 / 2 leaves -3
  // in R0, -1 in R1 and the absolute quotient 3 in R3.
  const std::int32_t q = n / d;
  R(0) = static_cast<std::uint32_t>(q);
  R(1) = static_cast<std::uint32_t>(n % d);
  R(3) = static_cast<std::uint32_t>(q < 0 ? -q : q);
}

// Newton's iteration: hi moves to the mean of itself and a / hi until it stops falling, which
// leaves the root rounded down. For 24, hi goes 8, 5, 4 and stays, as the mean of 4 and 6 is 5. c
// grows with every loop pass, so replacing the loops by a library root would change the time
// charged.
void square_root() {
  const std::uint32_t a = R(0);
  // R0 already holds the answer, so only a fixed charge is needed.
  if (a == 0) {
    runtime_tick(53);
    return;
  }
  std::uint32_t b = a, hi = 1, c = 15;
  // Finds a power of two not below the rounded-down root, as the iteration must approach from
  // above. For 24, b falls 12, 6, 3 while hi rises 2, 4, 8.
  while (hi < b) {
    b >>= 1;
    hi <<= 1;
    c += 6;
  }
  for (;;) {
    c += 6;
    std::uint32_t d = hi, e;
    // Scales hi by doubling to the largest such multiple that still fits in a. Comparing with a /
    // 2 means d is doubled only when the result cannot overflow.
    for (;;) {
      e = (a / 2 < d) ? d : 2 * d;
      c += 5;
      if (d >= a / 2) {
        break;
      }
      d = e;
    }
    // Shift-and-subtract division: lo gathers the bits of a / hi from the top while e halves back
    // down to hi. For 24 / 5, e runs 20, 10, 5 and the bits 1, 0, 0 give 4.
    std::uint32_t f = a, lo = 0;
    for (;;) {
      lo = 2 * lo + (f >= e ? 1 : 0);
      c += 8;
      if (e == hi) {
        break;
      }
      if (f >= e) {
        f -= e;
      }
      e >>= 1;
    }
    const std::uint32_t mid = static_cast<std::uint32_t>((std::uint64_t{hi} + lo) / 2);
    if (mid >= hi) {
      break;
    }
    hi = mid;
  }
  R(0) = hi;
  runtime_tick(c);
}

// The multiplier's early-termination classes.
std::uint32_t multiply_weight(std::int32_t product) {
  // Gives the number of low bytes left once leading bytes of all zeros or all ones are dropped:
  // 0x1234 weighs 2, -2 weighs 1 and 0x00800000 weighs 3.
  const auto v = static_cast<std::uint32_t>(product);
  if ((v >> 8) == 0 || (v >> 8) == 0xFFFFFFu) {
    return 1;
  }
  if ((v >> 16) == 0 || (v >> 16) == 0xFFFFu) {
    return 2;
  }
  if ((v >> 24) == 0 || (v >> 24) == 0xFFu) {
    return 3;
  }
  return 4;
}

// r0 is the angle; t and r are intermediate values that call 0x09 also hands back, in R1 and R3.
// arctan2 passes on t but not r.
struct ArcTanResult {
  std::uint32_t r0, t, r;
  std::uint32_t cycles;
};

// Multiplies as unsigned so that an overflow wraps like a 32-bit register; the same signed product
// would be undefined in C++.
std::int32_t wrap_mul(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

// Takes a tangent with 14 fraction bits and gives an angle in which 0x10000 is a full turn. For x
// = 0x4000 (1.0), t is -0x4000 and r comes to 0x8000, so the result is 0x4000 * 0x8000 >> 16 =
// 0x2000, an eighth of a turn.
ArcTanResult arctan(std::int32_t x) {
  const std::int32_t p0 = wrap_mul(x, x);
  const std::int32_t t = -(p0 >> 14);
  std::int32_t p = wrap_mul(p0 >> 14, -0xA9);
  std::uint32_t cycles = 37 + multiply_weight(p0) + multiply_weight(p);
  // Horner's scheme in t, the negated square of x: each pass shifts back to 14 fraction bits, adds
  // the next coefficient and multiplies. The order of the constants is therefore part of the
  // formula.
  for (const std::int32_t k : {0x390, 0x91C, 0xFB6, 0x16AA, 0x2081, 0x3651}) {
    p = wrap_mul((p >> 14) + k, t);
    cycles += multiply_weight(p);
  }
  const std::int32_t r = (p >> 14) + 0xA2F9;
  const std::int32_t scaled = wrap_mul(x, r) >> 16;
  // Narrowing to 16 bits and widening again keeps the sign, which arctan2 needs when it adds its
  // quadrant offsets.
  const auto r0 = static_cast<std::uint32_t>(static_cast<std::int32_t>(static_cast<std::int16_t>(scaled)));
  return {r0, static_cast<std::uint32_t>(t), static_cast<std::uint32_t>(r), cycles};
}

// Divides the coordinate of smaller magnitude by the larger, so the tangent given to arctan stays
// within 1.0 either way, then shifts or mirrors the angle into the right quadrant.
void arctan2() {
  const auto x = static_cast<std::int32_t>(R(0));
  const auto y = static_cast<std::int32_t>(R(1));
  R(3) = 0x170;
  // Points on an axis are settled first because p_of divides by x and q_of by y. With both zero
  // the angle is 0; R1 is left unchanged on this path.
  if (y == 0 || x == 0) {
    R(0) = y == 0 ? (x < 0 ? 0x8000u : 0u) : (y < 0 ? 0xC000u : 0x4000u);
    runtime_tick(11);
    return;
  }
  auto a = [](std::int32_t v) { return arctan(v); };
  // The product is formed in 64 bits, since a 32-bit y times 0x4000 could overflow before the
  // division.
  const auto p_of = [&] { return a(static_cast<std::int32_t>(static_cast<std::int64_t>(y) * 0x4000 / x)); };
  const auto q_of = [&] { return a(static_cast<std::int32_t>(static_cast<std::int64_t>(x) * 0x4000 / y)); };
  ArcTanResult inner{};
  std::int32_t angle;
  if (y > 0 && x > 0) {
    inner = x < y ? q_of() : p_of();
    angle = x < y ? 0x4000 - static_cast<std::int32_t>(inner.r0) : static_cast<std::int32_t>(inner.r0);
  } else if (y > 0) { // x < 0
    inner = -x < y ? q_of() : p_of();
    angle =
        -x < y ? 0x4000 - static_cast<std::int32_t>(inner.r0) : static_cast<std::int32_t>(inner.r0) - 0x8000;
  } else if (x < 0) { // y < 0
    inner = -y < -x ? p_of() : q_of();
    angle = -y < -x ? static_cast<std::int32_t>(inner.r0) - 0x8000
                    : -static_cast<std::int32_t>(inner.r0) - 0x4000;
  } else { // y < 0, x > 0
    inner = x < -y ? q_of() : p_of();
    angle = x < -y ? -static_cast<std::int32_t>(inner.r0) - 0x4000 : static_cast<std::int32_t>(inner.r0);
  }
  // The mask turns negative angles into the range of one turn. For x = -256, y = 256 the inner
  // angle is -0x2000, less 0x8000 gives -0xA000, and the mask leaves 0x6000, three eighths of a
  // turn.
  R(0) = static_cast<std::uint32_t>(angle) & 0xFFFF;
  R(1) = inner.t;
  runtime_tick(inner.cycles);
}

// ------------------------------------------------------------ copies

// CpuSet moves halfwords with LDRH/STRH (a halfword from an odd address
// rotates) and words with LDMIA/STMIA, CpuFastSet eight words at a time:
// the word accesses ignore the low address bits, except on the save chip's
// byte bus, which sees the whole address (a store there writes the byte its
// address selects, so an unaligned one leaves the word's first byte alone). Both refuse a source whose start
// or end lies below EWRAM, where the BIOS is.
std::uint32_t block_load_word(std::uint32_t addr) {
  // The test matches 0x0E000000 to 0x0FFFFFFF. The byte read there is repeated in all four lanes,
  // so 0x5A becomes 0x5A5A5A5A.
  return (addr >> 25) == 7 ? bus_read_u8(addr) * 0x01010101u : bus_read_u32(addr & ~3u);
}

// Control holds the unit count in its low 21 bits, fill in bit 24 and word size in bit 26, which
// the fast call ignores. R0 and R1 keep their starting addresses.
void cpu_set(bool fast) {
  std::uint32_t src = R(0), dst = R(1);
  const std::uint32_t control = R(2);
  std::uint32_t count = control & 0x1FFFFF;
  const bool fill = (control >> 24) & 1;
  const bool words = fast || ((control >> 26) & 1);
  if (fast) {
    // A count of 9 becomes 16, so the fast call can move more words than asked.
    count = (count + 7) & ~7u; // whole blocks of eight words
  }
  const std::uint32_t unit = words ? 4 : 2;
  // Address of the last unit read; a fill reads only the first. With a count of zero the
  // subtraction wraps, but the next test rejects that count regardless.
  const std::uint32_t last = src + (fill ? 0 : (count - 1) * unit);
  if (count == 0 || (src & 0x0E000000u) == 0 || (last & 0x0E000000u) == 0) {
    runtime_tick(10);
    return;
  }
  RuntimeBus view(*gba::g_active_bus);
  const auto load = [&view, words](std::uint32_t addr) {
    return words ? block_load_word(addr) : armv4t::load_value(view, armv4t::InsnKind::Ldrh, addr);
  };
  // Read before any store, so a fill whose destination covers the source still writes one constant
  // value.
  const std::uint32_t fill_value = load(src);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t value = fill ? fill_value : load(src);
    armv4t::store_value(view, words ? armv4t::InsnKind::Str : armv4t::InsnKind::Strh, dst, value);
    if (!fill) {
      src += unit;
    }
    dst += unit;
  }
  if (!fast) {
    runtime_tick(2 * count + 10);
    return;
  }
  // CpuFastSet's loop: per block of eight words an LDMIA (unless filling)
  // and an STMIA, each paying its memory's waits, and the loop's count and
  // branch; and its setup before.
  const auto block = [](std::uint32_t addr) {
    return gba::access_cycles_in(gba::g_runtime_waits, addr, 4, false) +
           7 * gba::access_cycles_in(gba::g_runtime_waits, addr, 4, true);
  };
  // src and dst have moved on by now, so the waits are looked up from R0 and R1. Every block is
  // priced by the memory the transfer started in.
  const std::uint32_t per_block = (fill ? 0 : 2 + block(R(0))) + 1 + block(R(1)) + 4;
  runtime_tick(48 + (count / 8) * per_block);
}

// ------------------------------------------------------------ affine

struct Affine {
  // A two-by-two matrix, pa and pb in the first row, pc and pd in the second.
  float pa, pb, pc, pd;
};

Affine rotation_scale(std::int16_t sx, std::int16_t sy, std::uint16_t angle_word) {
  // Only the high byte of the angle counts, giving 256 steps per turn: 0x4000 is step 64, a
  // quarter turn. Scales have 8 fraction bits, so 0x100 is 1.0.
  const float angle = static_cast<float>((angle_word >> 8) & 0xFF) / 128.0f * 3.14159265358979f;
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float fx = static_cast<float>(sx) / 256.0f;
  const float fy = static_cast<float>(sy) / 256.0f;
  return {c * fx, -fx * s, s * fy, c * fy};
}

std::uint16_t fixed8(float v) {
  // Truncates toward zero and keeps the low 16 bits: 1.0 gives 0x0100 and -0.5 gives 0xFF80. Tiny
  // cosine residues at a quarter turn become 0 this way.
  return static_cast<std::uint16_t>(static_cast<std::int16_t>(static_cast<std::int32_t>(v * 256.0f)));
}

void bg_affine_set() {
  std::uint32_t src = R(0), dst = R(1);
  const std::uint32_t count = R(2);
  ServiceCycles cycles;
  cycles.charge(10);
  // An entry is charged before it is read, so a very large count ends early at the budget with the
  // remaining entries untouched. Source entries are 20 bytes apart, results 16.
  for (std::uint32_t i = 0; i < count && cycles.charge(kBgAffineCycles); ++i, src += 20, dst += 16) {
    const auto ox = static_cast<std::int32_t>(bus_read_u32(src));
    const auto oy = static_cast<std::int32_t>(bus_read_u32(src + 4));
    const auto dx = static_cast<std::int16_t>(bus_read_u16(src + 8));
    const auto dy = static_cast<std::int16_t>(bus_read_u16(src + 10));
    const auto sx = static_cast<std::int16_t>(bus_read_u16(src + 12));
    const auto sy = static_cast<std::int16_t>(bus_read_u16(src + 14));
    const Affine m = rotation_scale(sx, sy, bus_read_u16(src + 16));
    bus_write_u16(dst, fixed8(m.pa));
    bus_write_u16(dst + 2, fixed8(m.pb));
    bus_write_u16(dst + 4, fixed8(m.pc));
    bus_write_u16(dst + 6, fixed8(m.pd));
    const float fox = static_cast<float>(ox) / 256.0f;
    const float foy = static_cast<float>(oy) / 256.0f;
    // Picks the start so that screen point (dx, dy) shows background point (ox, oy). Unrotated at
    // scale 1.0, ox = 0x8000 (128.0) and dx = 120 give 8.0, stored as 0x800.
    const float start_x = (fox - (m.pa * dx + m.pb * dy)) * 256.0f;
    const float start_y = (foy - (m.pc * dx + m.pd * dy)) * 256.0f;
    bus_write_u32(dst + 8, static_cast<std::uint32_t>(static_cast<std::int32_t>(start_x)));
    bus_write_u32(dst + 12, static_cast<std::uint32_t>(static_cast<std::int32_t>(start_y)));
  }
  cycles.commit();
}

void obj_affine_set() {
  std::uint32_t src = R(0), dst = R(1);
  const std::uint32_t count = R(2), stride = R(3);
  ServiceCycles cycles;
  cycles.charge(10);
  for (std::uint32_t i = 0; i < count && cycles.charge(kObjAffineCycles); ++i, src += 8) {
    const Affine m = rotation_scale(static_cast<std::int16_t>(bus_read_u16(src)),
                                    static_cast<std::int16_t>(bus_read_u16(src + 2)), bus_read_u16(src + 4));
    // The stride in R3 separates the four values: 2 packs them together, 8 drops them into the
    // parameter slots between OAM entries. Each matrix then advances dst by four strides.
    bus_write_u16(dst, fixed8(m.pa));
    bus_write_u16(dst + stride, fixed8(m.pb));
    bus_write_u16(dst + 2 * stride, fixed8(m.pc));
    bus_write_u16(dst + 3 * stride, fixed8(m.pd));
    dst += 4 * stride;
  }
  cycles.commit();
}

// ------------------------------------------------------------ unpacking

void bit_unpack() {
  std::uint32_t src = R(0), dst = R(1);
  const std::uint32_t info = R(2);
  const std::uint32_t length = bus_read_u16(info);
  const std::uint32_t from = bus_read_u8(info + 2);
  const std::uint32_t to = bus_read_u8(info + 3);
  const std::uint32_t offset_word = bus_read_u32(info + 4);
  // Other widths do no unpacking and leave R0 and R1 alone. The accepted ones keep 8 / from
  // defined and make the output units fill a 32-bit word exactly.
  const bool valid_from = from == 1 || from == 2 || from == 4 || from == 8;
  const bool valid_to = to == 1 || to == 2 || to == 4 || to == 8 || to == 16 || to == 32;
  ServiceCycles cycles;
  cycles.charge(kSetupCycles);
  if (valid_from && valid_to) {
    const std::uint32_t offset = offset_word & 0x7FFFFFFF;
    const bool offset_zero = (offset_word >> 31) != 0;
    std::uint32_t word = 0, filled = 0;
    for (std::uint32_t i = 0; i < length && cycles.charge(kByteCycles + (8 / from) * kUnpackUnitCycles);
         ++i) {
      const std::uint32_t byte = bus_read_u8(src++);
      for (std::uint32_t bit = 0; bit < 8; bit += from) {
        // Units leave the byte from its low end. Byte 0x1B widened from 2 to 4 bits gives 3, 2, 1,
        // 0, which pack as 0x0123. An offset of 1 makes that 0x0234, as zero stays zero unless the
        // top bit of the offset word is set.
        std::uint32_t unit = (byte >> bit) & ((1u << from) - 1);
        if (unit != 0 || offset_zero) {
          unit += offset;
        }
        // Width 32 needs its own branch because shifting a 32-bit one by 32 is undefined.
        word |= (to == 32 ? unit : (unit & ((1u << to) - 1))) << filled;
        filled += to;
        if (filled == 32) {
          bus_write_u32(dst, word);
          cycles.charge(kWordStoreCycles);
          dst += 4;
          word = 0;
          filled = 0;
        }
      }
    }
    R(0) = src;
    R(1) = dst;
  }
  cycles.commit();
}

// Collects output bytes and writes them as bytes or, for the 16-bit
// variants, as halfwords once the odd byte arrives.
struct ByteSink {
  // Address of the next byte to put. It moves on even while a byte is only pending, so callers can
  // use it as the output position in both modes.
  std::uint32_t dst;
  bool halfwords;
  std::uint32_t pending = 0;
  bool has_pending = false;

  void put(std::uint8_t byte) {
    if (!halfwords) {
      bus_write_u8(dst++, byte);
      return;
    }
    if ((dst & 1) == 0) {
      pending = byte;
      has_pending = true;
      ++dst;
      return;
    }
    // Low byte first: 0x12 then 0x34 are stored as 0x3412. If output began at an odd address there
    // is no pending byte, and the low half is written as 0.
    bus_write_u16(dst - 1,
                  static_cast<std::uint16_t>((has_pending ? pending : 0) | (std::uint32_t{byte} << 8)));
    has_pending = false;
    ++dst;
  }
  // Reads back an earlier output byte (LZ77 back-references).
  std::uint8_t earlier(std::uint32_t address) const {
    // The pending byte has not reached memory yet, so a back-reference to the byte just before dst
    // must be answered from here.
    if (halfwords && has_pending && address == dst - 1) {
      return static_cast<std::uint8_t>(pending);
    }
    if (halfwords) {
      return static_cast<std::uint8_t>(bus_read_u16(address & ~1u) >> (8 * (address & 1)));
    }
    return static_cast<std::uint8_t>(bus_read_u8(address));
  }
};

void lz77(bool halfwords) {
  std::uint32_t src = R(0);
  const std::uint32_t header = bus_read_u32(src);
  src += 4;
  std::uint32_t size = header >> 8;
  ByteSink out{R(1), halfwords};
  ServiceCycles cycles;
  cycles.charge(20);
  // The budget is tested only here, once per flag byte; the charges inside merely add up, so a
  // group already begun is finished.
  while (size > 0 && cycles.charge(14)) {
    const std::uint32_t flags = bus_read_u8(src++);
    for (int i = 7; i >= 0 && size > 0; --i) {
      if (((flags >> i) & 1) == 0) {
        out.put(static_cast<std::uint8_t>(bus_read_u8(src++)));
        --size;
        cycles.charge(32);
        continue;
      }
      const std::uint32_t b0 = bus_read_u8(src++);
      const std::uint32_t b1 = bus_read_u8(src++);
      const std::uint32_t length = (b0 >> 4) + 3;
      // Bytes 0x12, 0x34 mean a length of 1 + 3 = 4 and a distance of 0x234 + 1 = 0x235 back from
      // the output position.
      const std::uint32_t displacement = (((b0 & 0xF) << 8) | b1) + 1;
      cycles.charge(32 + length * (halfwords ? 14 : 10));
      // Copies byte by byte because a reference may overlap its own output: distance 1 with length
      // 5 repeats the last byte five times. The size check cuts a reference that would run past
      // the declared output.
      for (std::uint32_t j = 0; j < length && size > 0; ++j, --size) {
        out.put(out.earlier(out.dst - displacement));
      }
    }
  }
  R(0) = src;
  R(1) = out.dst;
  R(3) = 0;
  cycles.commit();
}

void huffman() {
  std::uint32_t src = R(0) & ~3u;
  const std::uint32_t header = bus_read_u32(src);
  const std::uint32_t width = (header & 0xF) == 0 ? 8 : header & 0xF;
  std::uint32_t size = header >> 8;
  std::uint32_t dst = R(1);
  ServiceCycles cycles;
  cycles.charge(kSetupCycles);
  // Accepts widths 2, 4 and 8, whose symbols fill a word exactly. Anything else decodes nothing
  // and returns the aligned source in R0.
  if (width != 1 && 32 % width == 0) {
    const std::uint32_t tree_size = bus_read_u8(src + 4);
    const std::uint32_t root = src + 5;
    // The size byte and tree take (tree_size + 1) * 2 bytes after the header; a size byte of 3
    // puts the bit stream at src + 12.
    std::uint32_t stream = src + 4 + (tree_size + 1) * 2;
    std::uint32_t node = root;
    std::uint32_t word = 0, filled = 0;
    std::uint32_t bits = 0, bits_left = 0;
    while (size > 0 && cycles.charge(kHuffmanBitCycles)) {
      if (bits_left == 0) {
        bits = bus_read_u32(stream);
        stream += 4;
        bits_left = 32;
      }
      const std::uint32_t bit = (bits >> 31) & 1;
      bits <<= 1;
      --bits_left;
      const std::uint32_t entry = bus_read_u8(node);
      // Children sit in pairs, and the low six bits of an entry count pairs to skip. The root at
      // src + 5 with a zero offset has its children at src + 6 and src + 7. Bit 7 marks the child
      // for a 0 as data, bit 6 the one for a 1.
      const std::uint32_t child = (node & ~1u) + (entry & 0x3F) * 2 + 2 + bit;
      const bool is_data = bit == 0 ? (entry & 0x80) != 0 : (entry & 0x40) != 0;
      if (!is_data) {
        node = child;
        continue;
      }
      word |= (bus_read_u8(child) & ((1u << width) - 1)) << filled;
      filled += width;
      node = root;
      if (filled == 32) {
        bus_write_u32(dst, word);
        cycles.charge(kWordStoreCycles);
        dst += 4;
        // Output goes in whole words, so a size of 5 takes two words; the clamp keeps the last
        // subtraction from wrapping.
        size = size > 4 ? size - 4 : 0;
        word = 0;
        filled = 0;
      }
    }
    src = stream;
  }
  R(0) = src;
  R(1) = dst;
  cycles.commit();
}

void run_length(bool halfwords) {
  std::uint32_t src = R(0) & ~3u;
  const std::uint32_t header = bus_read_u32(src);
  src += 4;
  const std::uint32_t size = header >> 8;
  ByteSink out{R(1), halfwords};
  ServiceCycles cycles;
  cycles.charge(kSetupCycles);
  std::uint32_t written = 0;
  while (written < size && cycles.charge(kRunFlagCycles)) {
    const std::uint32_t flag = bus_read_u8(src++);
    // A set top bit means 3 to 130 copies of one byte, otherwise 1 to 128 literal bytes follow:
    // 0x82 is five copies, 0x02 three literals.
    const std::uint32_t run = (flag & 0x80) ? (flag & 0x7F) + 3 : flag + 1;
    const std::uint32_t take = std::min(run, size - written);
    cycles.charge(take * kByteCycles);
    if (flag & 0x80) {
      const auto byte = static_cast<std::uint8_t>(bus_read_u8(src++));
      for (std::uint32_t i = 0; i < take; ++i, ++written) {
        out.put(byte);
      }
    } else {
      for (std::uint32_t i = 0; i < take; ++i, ++written) {
        out.put(static_cast<std::uint8_t>(bus_read_u8(src++)));
      }
    }
  }
  // Pads with zeros to a multiple of four, so 5 bytes gain 3 more. This also runs when the budget
  // cut the output short.
  while ((written & 3) != 0) {
    out.put(0);
    ++written;
  }
  R(0) = src;
  R(1) = out.dst;
  cycles.commit();
}

void diff8(bool halfwords) {
  std::uint32_t src = R(0) & ~3u;
  const std::uint32_t size = bus_read_u32(src) >> 8;
  src += 4;
  std::uint32_t dst = R(1);
  std::uint8_t sum = 0, previous = 0;
  ServiceCycles cycles;
  cycles.charge(kSetupCycles);
  for (std::uint32_t i = 0; i < size && cycles.charge(kDiffUnitCycles); ++i) {
    previous = sum;
    // The sum wraps at 256 and starts from 0, so differences 10, 5, 255 decode to 10, 15, 14.
    sum = static_cast<std::uint8_t>(sum + bus_read_u8(src));
    if (!halfwords) {
      bus_write_u8(dst++, sum);
    } else if (src & 1) {
      // src started word-aligned, so an odd address marks the second byte of a pair; the byte
      // before it goes in the low half.
      bus_write_u16(dst, static_cast<std::uint16_t>(previous | (sum << 8)));
      dst += 2;
    }
    ++src;
  }
  R(0) = src;
  R(1) = dst;
  cycles.commit();
}

void diff16() {
  std::uint32_t src = R(0) & ~3u;
  const std::uint32_t size = bus_read_u32(src) >> 8;
  src += 4;
  std::uint32_t dst = R(1);
  std::uint16_t sum = 0;
  // Rounds up to whole halfwords, 5 bytes giving 3. Zero is handled apart because size - 1 would
  // wrap.
  const std::uint32_t count = size == 0 ? 0 : (size - 1) / 2 + 1;
  ServiceCycles cycles;
  cycles.charge(kSetupCycles);
  for (std::uint32_t i = 0; i < count && cycles.charge(kDiffUnitCycles); ++i, src += 2, dst += 2) {
    sum = static_cast<std::uint16_t>(sum + bus_read_u16(src));
    bus_write_u16(dst, sum);
  }
  R(0) = src;
  R(1) = dst;
  cycles.commit();
}

void midi_key_to_freq() {
  const std::uint32_t frequency = bus_read_u32(R(0) + 4);
  // Key 180 with no fine part returns the stored frequency unchanged, and each 12 keys lower halve
  // it. The fine part in R2 counts 256ths of a key.
  const float exponent = (180.0f - static_cast<float>(R(1)) - static_cast<float>(R(2)) / 256.0f) / 12.0f;
  // Keys far outside the table give results no register holds: they
  // saturate instead of converting out of range.
  const float result = static_cast<float>(frequency) / std::exp2(exponent);
  // Written as a negated comparison so that a NaN, as from 0 / 0 at extreme keys, also yields 0.
  // The upper limit is the largest float below 2^32.
  R(0) = !(result > 0.0f) ? 0u : (result >= 4294967040.0f ? 0xFFFFFFFFu : static_cast<std::uint32_t>(result));
  runtime_tick(45);
}

} // namespace

void set_bios_backend(int mode) {
  g_backend = mode;
  // Every mode other than kBiosHle removes the handler.
  set_hle_swi_handler(mode == kBiosHle ? hle_swi : nullptr);
}

int bios_backend() { return g_backend; }

const char* bios_backend_name(int mode) {
  switch (mode) {
  case kBiosLle:
    return "LLE (recompiled BIOS)";
  case kBiosHle:
    return "HLE (with LLE fallback)";
  default:
    return "unknown";
  }
}

namespace {

// Must run after g_cpu is cleared, which would wipe these banks. The running mode's own stack
// pointer is R[13], so both boot functions set it separately.
void set_exception_stacks() {
  g_cpu.r13_bank[armv4t::bank_index(armv4t::kModeSupervisor)] = 0x03007FE0;
  g_cpu.r13_bank[armv4t::bank_index(armv4t::kModeIrq)] = 0x03007FA0;
  g_cpu.r13_bank[0] = 0x03007F00;
}

} // namespace

void boot_reset() {
  interpret_flush_prefetch();
  g_cpu = armv4t::CpuState{};
  set_exception_stacks();
  g_cpu.R[13] = 0x03007FE0;
  // Supervisor mode in ARM state with both interrupt kinds masked, as the processor is after a
  // reset.
  g_cpu.cpsr = 0xD3;
  g_cpu.R[15] = 0;
}

void boot_direct(std::uint32_t entry) {
  interpret_flush_prefetch();
  g_cpu = armv4t::CpuState{};
  set_exception_stacks();
  g_cpu.R[13] = 0x03007F00;
  g_cpu.R[15] = entry;
  g_cpu.cpsr = armv4t::kModeSystem;
  // The BIOS interrupt dispatcher takes the game's handler address from this word, so no stale
  // pointer may remain.
  bus_write_u32(0x03007FFC, 0);
  // The BIOS leaves the affine backgrounds unscaled.
  for (const std::uint32_t reg : {0x04000020u, 0x04000026u, 0x04000030u, 0x04000036u}) {
    // 0x100 is 1.0 with 8 fraction bits, written to the two diagonal matrix terms of backgrounds 2
    // and 3.
    bus_write_u16(reg, 0x100);
  }
}

// True means the call is complete, with results stored and time charged.
bool hle_swi(std::uint32_t number) {
  switch (number) {
  case 0x06:
    divide(static_cast<std::int32_t>(R(0)), static_cast<std::int32_t>(R(1)));
    return true;
  case 0x07:
    // Same division as 0x06 with the operands swapped: the divisor is in R0.
    divide(static_cast<std::int32_t>(R(1)), static_cast<std::int32_t>(R(0)));
    return true;
  case 0x08:
    square_root();
    return true;
  case 0x09: {
    const ArcTanResult r = arctan(static_cast<std::int32_t>(R(0)));
    R(0) = r.r0;
    R(1) = r.t;
    R(3) = r.r;
    runtime_tick(r.cycles);
    return true;
  }
  case 0x0A:
    arctan2();
    return true;
  case 0x0B:
    cpu_set(false);
    return true;
  case 0x0C:
    cpu_set(true);
    return true;
  case 0x0D:
    R(0) = 0xBAAE187F;
    R(1) = 1;
    R(3) = 0x4000;
    runtime_tick(45);
    return true;
  case 0x0E:
    bg_affine_set();
    return true;
  case 0x0F:
    obj_affine_set();
    return true;
  case 0x10:
    bit_unpack();
    return true;
  case 0x11:
  case 0x12:
    // In the paired calls the higher number selects halfword output.
    lz77(number == 0x12);
    return true;
  case 0x13:
    huffman();
    return true;
  case 0x14:
  case 0x15:
    run_length(number == 0x15);
    return true;
  case 0x16:
  case 0x17:
    diff8(number == 0x17);
    return true;
  case 0x18:
    diff16();
    return true;
  case 0x19:
    // Sets the sound bias in a single write, to 0x200 for any nonzero R0 and otherwise to 0.
    bus_write_u16(0x04000088, R(0) != 0 ? 0x200 : 0);
    runtime_tick(45);
    return true;
  case 0x1F:
    midi_key_to_freq();
    return true;
  default:
    // Registers, memory and time are untouched at this point, so the caller can still carry out
    // the call another way.
    return false;
  }
}

} // namespace velmora
