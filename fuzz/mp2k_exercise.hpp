#pragma once
// One run of the sound-driver readers over bytes from outside: the fuzz
// target's body, shared with the test that replays its findings.
//
// Input: u32 SoundInfo pointer, u16 ROM length, u8 sample timing, u8 FIFO
// seed; then the ROM bytes; the rest lands at the pointer (in EWRAM or
// IWRAM, else at IWRAM's start) and at EWRAM's start. Every memory is as
// long as its view, so a read past one is a sanitizer fault.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "gba/gba_bus.hpp"
#include "gba/mp2k_driver.hpp"
#include "gba/shadow_mixer.hpp"

namespace gba {

inline bool mp2k_exercise(const std::uint8_t* data, std::size_t size) {
  if (size < 8) {
    return true;
  }
  std::uint32_t pointer = 0;
  std::memcpy(&pointer, data, 4);
  const std::size_t rom_size = std::min<std::size_t>(size - 8, data[4] | (data[5] << 8));
  const std::uint32_t cycles_per_sample = 512u >> (data[6] & 3);
  const std::uint8_t fifo_seed = data[7];
  const std::uint8_t* rest = data + 8 + rom_size;
  const std::size_t rest_size = size - 8 - rom_size;

  const std::vector<std::uint8_t> rom(data + 8, data + 8 + rom_size);
  std::vector<std::uint8_t> ewram(kEwramSize, 0), iwram(kIwramSize, 0);
  std::memcpy(iwram.data() + 0x7FF0, &pointer, 4);
  std::vector<std::uint8_t>* target = &iwram;
  std::size_t at = 0;
  if ((pointer >> 24) == 2 && (pointer & 0xFFFFFF) < kEwramSize) {
    target = &ewram;
    at = pointer & 0xFFFFFF;
  } else if ((pointer >> 24) == 3 && (pointer & 0xFFFFFF) < kIwramSize) {
    at = pointer & 0xFFFFFF;
  }
  std::memcpy(target->data() + at, rest, std::min(rest_size, target->size() - at));
  std::memcpy(ewram.data(), rest, std::min(rest_size, ewram.size()));
  std::memcpy(iwram.data() + 0x7FF0, &pointer, 4); // the copy may have covered it

  const Mp2kMemory memory{rom, ewram, iwram};
  const std::vector<Mp2kDetection> found = find_mp2k(rom.data(), rom.size());
  if (found.size() > kMp2kMaxDetections) {
    return false;
  }
  for (const Mp2kDetection& d : found) {
    if (d.rom_offset >= rom.size()) {
      return false;
    }
  }
  const std::string sigs = mp2k_detections_json(found);
  if (sigs.rfind("{\"ok\":true,\"sigs\":[", 0) != 0 || !sigs.ends_with("]}")) {
    return false;
  }
  const std::string json = mp2k_inspect(memory);
  if (json.rfind("{\"ok\":true,", 0) != 0 || json.back() != '}') {
    return false;
  }

  const Mp2kDetection fallback{0, 0x03000000};
  auto mixer = make_shadow_mixer(found.empty() ? std::span<const Mp2kDetection>(&fallback, 1)
                                               : std::span<const Mp2kDetection>(found),
                                 memory, cycles_per_sample);
  mixer->tracker.variant = (fifo_seed & 1) != 0;
  std::uint8_t fifo = fifo_seed;
  for (int frame = 0; frame < 2; ++frame) {
    shadow_sync(*mixer, static_cast<std::uint64_t>(frame) * 300);
    for (int i = 0; i < 300; ++i) {
      fifo = static_cast<std::uint8_t>(fifo * 37 + 11);
      const ShadowOutput out =
          shadow_sample(*mixer, static_cast<std::int8_t>(fifo), static_cast<std::int8_t>(fifo ^ 0x55));
      // Twelve channels at full gain, calibrated up fourfold, with reverb.
      if (!std::isfinite(out.left) || !std::isfinite(out.right) || std::abs(out.left) > 16 ||
          std::abs(out.right) > 16) {
        return false;
      }
    }
  }
  const ShadowResult r = tracker_measure(mixer->tracker);
  return std::isfinite(r.correlation) && std::isfinite(r.ratio);
}

} // namespace gba
