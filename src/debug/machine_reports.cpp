/*
 * Answers each report with one JSON object filled from the bus, the picture unit, the global CPU
 * state, the counters or the symbol lookup. Only the region read takes arguments from the request
 * itself, and it answers with an error object when they do not fit. The state hash is made in two
 * stages, first over each memory and then over those results with the cycle count. Nothing here
 * takes a lock, so the values of one answer belong together only while the machine does not run.
 */
#include "debug/machine_reports.hpp"

#include <array>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "armv4t/symbols.hpp"
#include "debug/json_object.hpp"
#include "debug/request_line.hpp"
#include "gba/gba_bus.hpp"
#include "runtime/clock.hpp"

namespace velmora {

namespace {

constexpr std::array<MemoryRegion, 6> kRegions{{
    {"read_oam", 0x07000000, gba::kOamSize},
    {"read_pal", 0x05000000, gba::kPaletteSize},
    {"read_vram", 0x06000000, gba::kVramSize},
    {"read_iwram", 0x03000000, gba::kIwramSize},
    {"read_ewram", 0x02000000, gba::kEwramSize},
    {"read_io", 0x04000000, 1024},
}};

// The top byte of the base selects the memory: 0x03000000 >> 24 is 3, the IWRAM. Any other value
// ends at the OAM, so a region added to kRegions needs a case of its own here.
const std::uint8_t* region_bytes(const MemoryRegion& region, gba::GbaBus& bus) {
  switch (region.base >> 24) {
  case 0x2:
    return bus.ewram();
  case 0x3:
    return bus.iwram();
  case 0x4:
    return bus.io.page();
  case 0x5:
    return bus.palette();
  case 0x6:
    return bus.vram();
  default:
    return bus.oam();
  }
}

// Writes the lowest byte first whatever the host's byte order, so the combined hash does not
// depend on the host: 0x0102 gives 02 01 and six zeros.
void append_u64_le(std::array<std::uint8_t, 48>& out, std::size_t at, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) {
    out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
  }
}

// The quotation marks are part of the result, so it is added with raw; text would quote it again.
// Sixteen digits, two marks and the null take 19 of the 24 bytes.
std::string hash_text(std::uint64_t hash) {
  char text[24];
  std::snprintf(text, sizeof text, "\"%016llx\"", static_cast<unsigned long long>(hash));
  return text;
}

} // namespace

std::span<const MemoryRegion> memory_regions() { return kRegions; }

std::string read_region_response(const JsonValue& request, const MemoryRegion& region, gba::GbaBus& bus) {
  const WholeNumber addr = whole_number_argument(request, "addr", kMaxAddress);
  const WholeNumber len = whole_number_argument(request, "len", kMaxAddress);
  if (addr.read == NumberRead::Missing || len.read == NumberRead::Missing) {
    return error_response("missing addr/len");
  }
  // Reached only when both arguments are there; if both are invalid, the answer names addr.
  if (addr.read == NumberRead::Invalid || len.read == NumberRead::Invalid) {
    return error_response(address_rule(addr.read == NumberRead::Invalid ? "addr" : "len"));
  }
  // For the IWRAM, 0x10 and 0x03000010 both give the offset 0x10.
  const std::uint64_t offset = addr.value < region.base ? addr.value : addr.value - region.base;
  // The offset is tested first so that the subtraction cannot wrap. An offset equal to the size is
  // accepted with a length of 0 and gives empty data.
  if (offset > region.size || len.value > region.size - offset) {
    return error_response("out of range");
  }
  const std::uint8_t* bytes = region_bytes(region, bus) + offset;
  return JsonObject()
      .number("base", region.base + offset)
      .number("len", len.value)
      .hex("data", {bytes, static_cast<std::size_t>(len.value)})
      .done();
}

// Passing an earlier result as hash continues it: hashing A, then B from A's result, equals
// hashing A and B in one run. An empty span returns hash unchanged. The product wraps at 64 bits,
// as FNV needs.
std::uint64_t state_hash(std::span<const std::uint8_t> bytes, std::uint64_t hash) {
  for (const std::uint8_t b : bytes) {
    hash ^= b;
    hash *= 0x100000001B3ull;
  }
  return hash;
}

// CPU and I/O registers do not enter the hash, so equal hashes do not show that two machines are
// in the same state.
std::string state_hash_response(gba::GbaBus& bus, std::uint64_t cycles) {
  const std::uint64_t iwram = state_hash({bus.iwram(), gba::kIwramSize});
  const std::uint64_t ewram = state_hash({bus.ewram(), gba::kEwramSize});
  const std::uint64_t vram = state_hash({bus.vram(), gba::kVramSize});
  const std::uint64_t pal = state_hash({bus.palette(), gba::kPaletteSize});
  const std::uint64_t oam = state_hash({bus.oam(), gba::kOamSize});
  std::array<std::uint8_t, 48> combined{};
  // The order is part of the result: moving or adding an entry changes every combined hash. Six
  // values of 8 bytes fill the 48 bytes exactly.
  const std::uint64_t parts[6] = {iwram, ewram, vram, pal, oam, cycles};
  for (std::size_t i = 0; i < 6; ++i) {
    append_u64_le(combined, i * 8, parts[i]);
  }
  return JsonObject()
      .number("cycles", cycles)
      .raw("iwram", hash_text(iwram))
      .raw("ewram", hash_text(ewram))
      .raw("vram", hash_text(vram))
      .raw("pal", hash_text(pal))
      .raw("oam", hash_text(oam))
      .raw("hash", hash_text(state_hash(combined)))
      .done();
}

std::string registers_response() {
  static constexpr std::array<std::string_view, 16> kNames{
      "r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9", "r10", "r11", "r12", "r13", "r14", "r15"};
  JsonObject out;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    out.number(kNames[i], armv4t::g_cpu.R[i]);
  }
  return out.number("cpsr", armv4t::g_cpu.cpsr).done();
}

std::string counters_response(std::uint64_t sync_frames) {
  const RuntimeClock& c = g_runtime_clock;
  return JsonObject()
      .number("steps", c.steps)
      .number("irq_entries", armv4t::g_irq_counters.entries)
      .number("swi_entries", c.swi_entries)
      .number("halt_steps", c.halt_steps)
      .number("vblank_irqs_raised", c.vblank_irqs_raised)
      .number("cycles_elapsed", c.cycles_elapsed)
      .number("last_step_cycles", c.last_step_cycles)
      .number("sync_frames", sync_frames)
      .done();
}

std::string ppu_state_response(const gba::GbaBus& bus, const gba::GbaPpu& ppu) {
  const gba::GbaIo& io = bus.io;
  JsonObject out;
  out.number("frame", ppu.frame_counter())
      .number("dispcnt", io.reg16(0x00))
      .number("dispstat", io.reg16(0x04))
      .number("vcount", ppu.vcount());
  // Control registers lie 2 bytes apart and scroll pairs 4 bytes apart: bg3 has 0x0E, 0x1C and
  // 0x1E.
  for (std::uint32_t d = 0; d < 4; ++d) {
    const std::string bg = "bg" + std::to_string(d);
    out.number(bg + "cnt", io.reg16(0x08 + 2 * d))
        .number(bg + "hofs", io.reg16(0x10 + 4 * d))
        .number(bg + "vofs", io.reg16(0x12 + 4 * d));
  }
  // Only backgrounds 2 and 3 have affine registers, in blocks of 16 bytes: bg3 starts at 0x30,
  // with its 32-bit reference point at 0x38 and 0x3C.
  for (std::uint32_t d = 2; d < 4; ++d) {
    const std::string bg = "bg" + std::to_string(d);
    const std::uint32_t base = 0x20 + 0x10 * (d - 2);
    out.number(bg + "pa", io.reg16(base))
        .number(bg + "pb", io.reg16(base + 2))
        .number(bg + "pc", io.reg16(base + 4))
        .number(bg + "pd", io.reg16(base + 6))
        .number(bg + "x", io.reg32(base + 8))
        .number(bg + "y", io.reg32(base + 12));
  }
  static constexpr std::pair<std::string_view, std::uint32_t> kRest[] = {
      {"win0h", 0x40},  {"win1h", 0x42},  {"win0v", 0x44},  {"win1v", 0x46},    {"winin", 0x48},
      {"winout", 0x4A}, {"mosaic", 0x4C}, {"bldcnt", 0x50}, {"bldalpha", 0x52}, {"bldy", 0x54}};
  for (const auto& [name, offset] : kRest) {
    out.number(name, io.reg16(offset));
  }
  return out.done();
}

std::string screenshot_response(gba::GbaBus& bus, const gba::GbaPpu& ppu) {
  const std::uint32_t w = ppu.frame_width();
  const std::uint32_t h = ppu.frame_height();
  // Three bytes a pixel, widened before multiplying so the product is not cut to 32 bits. A frame
  // of 240 by 160 takes 115200 bytes, and twice as many hexadecimal digits in the answer.
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * h * 3);
  ppu.render_frame(rgb.data(), bus.io.reg16(0x00), bus.io.page(), bus.vram(), bus.oam(), bus.palette());
  return JsonObject().number("w", w).number("h", h).hex("data", rgb).done();
}

// The lookup uses the low 32 bits while "addr" repeats the whole argument, so the two agree only
// up to kMaxAddress. The members are the same with or without a symbol: a missing one gives a null
// name and the offset 0.
std::string symbol_response(std::uint64_t address) {
  const auto a = static_cast<std::uint32_t>(address);
  const auto code = armv4t::code_symbol(a);
  const auto data = armv4t::data_symbol(a);
  JsonObject out;
  out.number("addr", address);
  if (code) {
    out.text("name", code->name).number("offset", code->offset);
  } else {
    out.raw("name", "null").number("offset", 0);
  }
  if (data) {
    out.text("data_name", data->name).number("data_offset", data->offset);
  } else {
    out.raw("data_name", "null").number("data_offset", 0);
  }
  return out.done();
}

std::string matrix_state_response(const gba::GbaBus& bus) {
  const gba::GbaMatrixMapper& m = bus.mapper;
  // JsonObject builds no arrays, so the list of 16 slots is put together here and added as raw
  // JSON.
  std::string mappings = "[";
  for (int i = 0; i < 16; ++i) {
    if (i != 0) {
      mappings += ',';
    }
    mappings += std::to_string(m.slot(i));
  }
  mappings += "]";
  return JsonObject()
      .boolean("active", m.active())
      .number("command", m.command())
      .number("physical", m.physical())
      .number("virtual", m.virtual_address())
      .number("size", m.size())
      .number("commands", m.command_count())
      .raw("mappings", mappings)
      .done();
}

} // namespace velmora
