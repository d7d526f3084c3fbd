#pragma once
// The software sound driver most cartridges carry: finding its main routine
// in the ROM, and reading its live state from work RAM for diagnostics.
// Guest memory is reached only through bounds-tested views of the ROM and
// the two work RAMs; nothing else of the machine is read.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace gba {

class GbaBus;

// One place the driver was found: where in the ROM, and the word found
// there (the address its main routine runs from).
struct Mp2kDetection {
  std::uint32_t rom_offset = 0;
  std::uint32_t value = 0;
};

inline constexpr std::size_t kMp2kMaxDetections = 4;

std::vector<Mp2kDetection> find_mp2k(const std::uint8_t* rom, std::size_t size);

// {"ok":true,"sigs":[{"sound_main_off":N,"sound_main_ram":N},...]}
std::string mp2k_detections_json(std::span<const Mp2kDetection> detections);

// The guest memory the driver's records may live in. Spans may be shorter
// than the hardware's (reads past their end fail).
struct Mp2kMemory {
  std::span<const std::uint8_t> rom;
  std::span<const std::uint8_t> ewram;
  std::span<const std::uint8_t> iwram;
};

Mp2kMemory mp2k_memory(const GbaBus& bus);

// Guest addresses of the driver's records.
inline constexpr std::uint32_t kSoundInfoPointer = 0x03007FF0;
inline constexpr std::uint32_t kSoundInfoLive = 0x68736D54;
inline constexpr std::uint32_t kChannelRecords = 0x50;
inline constexpr std::uint32_t kChannelRecordSize = 64;
inline constexpr int kMp2kChannels = 12;
inline constexpr std::uint32_t kWaveHeaderSize = 16;
inline constexpr std::uint32_t kMaxWaveSamples = 0x1000000;

// The `len` bytes at guest address `address` when they lie inside one
// region of `memory` (ROM, EWRAM or IWRAM, at their canonical addresses),
// else null.
const std::uint8_t* mp2k_bytes(const Mp2kMemory& memory, std::uint32_t address, std::uint32_t len);
bool mp2k_in_ram(const Mp2kMemory& memory, std::uint32_t address, std::uint32_t len);
// Little-endian reads; 0 where the bytes are not all inside one region.
std::uint8_t mp2k_read8(const Mp2kMemory& memory, std::uint32_t address);
std::uint16_t mp2k_read16(const Mp2kMemory& memory, std::uint32_t address);
std::uint32_t mp2k_read32(const Mp2kMemory& memory, std::uint32_t address);

// A channel's status bits that keep it playing.
inline constexpr std::uint8_t kChannelActiveMask = 0xC7;

// A sample's header, read only when all of it is readable and it passes:
// 1 <= size <= 0x1000000 and loop start <= size.
struct WaveHeader {
  bool readable = false;
  bool valid = false;
  bool loop = false;
  std::uint32_t loop_start = 0;
  std::uint32_t size = 0;
};
WaveHeader read_wave_header(const Mp2kMemory& memory, std::uint32_t address);

// The driver's state as JSON text, for the debug server and the hang dump.
std::string mp2k_inspect(const Mp2kMemory& memory);
std::string mp2k_inspect(const GbaBus& bus);

} // namespace gba
