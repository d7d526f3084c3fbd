#include "gba/mp2k_driver.hpp"

#include <array>
#include <cinttypes>
#include <cstdio>

#include "gba/gba_bus.hpp"
#include "support/digest.hpp"

namespace gba {
namespace {

std::uint32_t word_at(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The driver's main routine keeps these words together in its literal
// pool: the SoundInfo pointer's address, the "Smsh" tag, the routine's own
// RAM address, the VCOUNT register and the SoundInfo size.
constexpr std::uint32_t kSmshTag = 0x68736D53;
constexpr std::uint32_t kVcountAddress = 0x04000006;
constexpr std::uint32_t kSoundInfoSize = 0x350;

// A RAM code address: in EWRAM or IWRAM, ARM (bits 0-1 clear) or Thumb
// (bit 0 set, bit 1 either).
bool plausible_signature_value(std::uint32_t v) {
  const std::uint32_t region = v >> 24;
  return (region == 2 || region == 3) && (v & 3) != 2;
}

// The fallback recognises the routine's code itself. Its first 52 bytes
// are thirteen ARM instructions; the low byte of each word (immediates,
// rotated constants, literal-pool and branch offsets, which move with the
// build) is left out, so only condition, opcode and register fields count.
// The expected value is the CRC-32 of those 52 bytes with the left-out
// bytes zeroed, taken from our own driver-layout test ROM
// (tests/roms/mp2k_stream.s, label sound_main).
constexpr std::size_t kFallbackWindow = 52;
constexpr std::size_t kFallbackValueAt = 116;
constexpr std::uint32_t kFallbackCrc = 0xC6C74DA3;

bool fallback_byte_counted(std::size_t i) { return i % 4 != 0; }

// The counted bytes of the routine's first instruction (mov r4,
// #0x04000000). A window that starts otherwise cannot give the expected
// value but by a CRC collision, so the CRC is taken only where they match:
// the search then reads a large ROM about as fast as the signature scan.
constexpr std::uint8_t kFallbackLead[3] = {0x43, 0xA0, 0xE3};

bool fallback_lead_matches(const std::uint8_t* window) {
  return window[1] == kFallbackLead[0] && window[2] == kFallbackLead[1] && window[3] == kFallbackLead[2];
}

std::uint32_t masked_window_crc(const std::uint8_t* window) {
  std::array<std::uint8_t, kFallbackWindow> masked{};
  for (std::size_t i = 0; i < kFallbackWindow; ++i) {
    masked[i] = fallback_byte_counted(i) ? window[i] : 0;
  }
  return velmora::crc32(masked);
}

bool add_detection(std::vector<Mp2kDetection>& out, std::uint32_t offset, std::uint32_t value) {
  for (const Mp2kDetection& d : out) {
    if (d.value == value) {
      return false;
    }
  }
  out.push_back({offset, value});
  return true;
}

struct Region {
  std::uint32_t base;
  std::span<const std::uint8_t> bytes;
};

std::array<Region, 3> regions(const Mp2kMemory& m) {
  return {Region{0x02000000, m.ewram}, Region{0x03000000, m.iwram}, Region{0x08000000, m.rom}};
}

} // namespace

std::vector<Mp2kDetection> find_mp2k(const std::uint8_t* rom, std::size_t size) {
  std::vector<Mp2kDetection> found;
  if (rom == nullptr) {
    return found;
  }
  for (std::size_t at = 0; at + 20 <= size && found.size() < kMp2kMaxDetections; at += 4) {
    const std::uint8_t* p = rom + at;
    if (word_at(p) != kSoundInfoPointer || word_at(p + 4) != kSmshTag) {
      continue;
    }
    const std::uint32_t value = word_at(p + 8);
    if (plausible_signature_value(value) && word_at(p + 12) == kVcountAddress &&
        word_at(p + 16) == kSoundInfoSize) {
      add_detection(found, static_cast<std::uint32_t>(at), value);
    }
  }
  if (!found.empty() || size < kFallbackWindow) {
    return found;
  }
  for (std::size_t at = 0; at + kFallbackWindow <= size; at += 2) {
    if (!fallback_lead_matches(rom + at) || masked_window_crc(rom + at) != kFallbackCrc) {
      continue;
    }
    if (at + kFallbackValueAt + 4 > size) {
      continue;
    }
    const std::uint32_t value = word_at(rom + at + kFallbackValueAt);
    if ((value >> 24) == 2 || (value >> 24) == 3) {
      found.push_back({static_cast<std::uint32_t>(at), value});
      break;
    }
  }
  return found;
}

std::string mp2k_detections_json(std::span<const Mp2kDetection> detections) {
  std::string out = "{\"ok\":true,\"sigs\":[";
  for (std::size_t i = 0; i < detections.size(); ++i) {
    char item[96];
    std::snprintf(item, sizeof item, "%s{\"sound_main_off\":%" PRIu32 ",\"sound_main_ram\":%" PRIu32 "}",
                  i == 0 ? "" : ",", detections[i].rom_offset, detections[i].value);
    out += item;
  }
  return out + "]}";
}

Mp2kMemory mp2k_memory(const GbaBus& bus) { return {bus.rom(), bus.ewram_view(), bus.iwram_view()}; }

const std::uint8_t* mp2k_bytes(const Mp2kMemory& memory, std::uint32_t address, std::uint32_t len) {
  for (const Region& r : regions(memory)) {
    if (address < r.base) {
      continue;
    }
    const std::uint64_t offset = address - r.base;
    if (offset + len <= r.bytes.size()) {
      return r.bytes.data() + offset;
    }
  }
  return nullptr;
}

bool mp2k_in_ram(const Mp2kMemory& memory, std::uint32_t address, std::uint32_t len) {
  const std::uint32_t region = address >> 24;
  return (region == 2 || region == 3) && mp2k_bytes(memory, address, len) != nullptr;
}

std::uint8_t mp2k_read8(const Mp2kMemory& memory, std::uint32_t address) {
  const std::uint8_t* p = mp2k_bytes(memory, address, 1);
  return p != nullptr ? p[0] : 0;
}

std::uint16_t mp2k_read16(const Mp2kMemory& memory, std::uint32_t address) {
  const std::uint8_t* p = mp2k_bytes(memory, address, 2);
  return p != nullptr ? static_cast<std::uint16_t>(p[0] | (p[1] << 8)) : 0;
}

std::uint32_t mp2k_read32(const Mp2kMemory& memory, std::uint32_t address) {
  const std::uint8_t* p = mp2k_bytes(memory, address, 4);
  return p != nullptr ? word_at(p) : 0;
}

WaveHeader read_wave_header(const Mp2kMemory& memory, std::uint32_t address) {
  WaveHeader h;
  const std::uint8_t* p = mp2k_bytes(memory, address, kWaveHeaderSize);
  if (p == nullptr) {
    return h;
  }
  h.readable = true;
  h.loop = (static_cast<std::uint16_t>(p[2] | (p[3] << 8)) & 0xC000) == 0xC000;
  h.loop_start = word_at(p + 8);
  h.size = word_at(p + 12);
  h.valid = h.size >= 1 && h.size <= kMaxWaveSamples && h.size >= h.loop_start;
  return h;
}

std::string mp2k_inspect(const Mp2kMemory& memory) {
  char buf[512];
  const std::uint32_t info = mp2k_read32(memory, kSoundInfoPointer);
  if (!mp2k_in_ram(memory, info, 1)) {
    std::snprintf(buf, sizeof buf,
                  "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x%08" PRIx32
                  " out of RAM\",\"sound_info\":%" PRIu32 "}",
                  info, info);
    return buf;
  }
  const auto u8 = [&](std::uint32_t off) { return static_cast<unsigned>(mp2k_read8(memory, info + off)); };
  const auto u32 = [&](std::uint32_t off) { return mp2k_read32(memory, info + off); };
  const std::uint32_t ident = u32(0);
  std::string out;
  std::snprintf(buf, sizeof buf,
                "{\"ok\":true,\"sound_info\":%" PRIu32 ",\"ident\":%" PRIu32
                ",\"live\":%s,\"master_vol\":%u,\"reverb\":%u,\"max_chans\":%u,\"pcm_freq\":%" PRIu32
                ",\"spv\":%" PRIu32 ",\"channels\":[",
                info, ident, ident == kSoundInfoLive ? "true" : "false", u8(7) & 0x0F, u8(5) & 0x7F, u8(6),
                u32(20), u32(16));
  out += buf;
  bool any_corrupt = false;
  for (int ch = 0; ch < kMp2kChannels; ++ch) {
    const std::uint32_t rec = info + kChannelRecords + static_cast<std::uint32_t>(ch) * kChannelRecordSize;
    const auto c8 = [&](std::uint32_t off) { return static_cast<unsigned>(mp2k_read8(memory, rec + off)); };
    const auto c32 = [&](std::uint32_t off) { return mp2k_read32(memory, rec + off); };
    const unsigned status = c8(0), type = c8(1);
    const std::uint32_t count = c32(24), wav = c32(36);
    const bool active = (status & kChannelActiveMask) != 0;
    const bool region_ok = mp2k_bytes(memory, wav, 1) != nullptr;
    const WaveHeader header = read_wave_header(memory, wav);
    // The bytes the channel has still to play end inside the wave's region.
    const bool span_ok = count == 0 || mp2k_bytes(memory, wav, count) != nullptr;
    const bool corrupt = active && (type & 7) == 0 && (!region_ok || !header.valid || !span_ok);
    any_corrupt = any_corrupt || corrupt;
    std::snprintf(buf, sizeof buf,
                  "%s{\"ch\":%d,\"active\":%s,\"status\":%u,\"type\":%u,\"vol_r\":%u,\"vol_l\":%u,\"env\":%u,"
                  "\"count\":%" PRIu32 ",\"freq\":%" PRIu32 ",\"wav\":%" PRIu32
                  ",\"wav_region_ok\":%s,\"wav_hdr_ok\":%s,\"wav_size\":%" PRIu32 ",\"wav_loop\":%" PRIu32
                  ",\"loop\":%s,\"corrupt\":%s}",
                  ch == 0 ? "" : ",", ch, active ? "true" : "false", status, type, c8(2), c8(3), c8(9), count,
                  c32(32), wav, region_ok ? "true" : "false", header.valid ? "true" : "false", header.size,
                  header.loop_start, header.loop ? "true" : "false", corrupt ? "true" : "false");
    out += buf;
  }
  out += "],\"any_corrupt\":";
  out += any_corrupt ? "true}" : "false}";
  return out;
}

std::string mp2k_inspect(const GbaBus& bus) { return mp2k_inspect(mp2k_memory(bus)); }

} // namespace gba
