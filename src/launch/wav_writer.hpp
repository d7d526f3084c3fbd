#pragma once
// Writes 16-bit PCM samples, mono or left/right pairs, as a WAV file, for
// listening to what the guest produced and for tests.

#include <cstdint>
#include <fstream>
#include <string>

namespace velmora {

class WavWriter {
public:
  // Creates the file; false with `error` set when it cannot be written.
  bool open(const std::string& path, std::string& error);
  // The first block fixes the file's sample rate and channel count (1 or
  // 2; `count` values, whole pairs with 2); later blocks at another rate
  // are still written (a warning is printed once), and blocks with another
  // channel count are left out.
  void append(const std::int16_t* samples, std::size_t count, std::uint32_t rate, int channels = 1);
  // Completes the header; false when a write failed, and the file is then
  // removed.
  bool close();

  std::uint64_t samples() const { return samples_; } // values, both sides counted

private:
  void write_header();

  std::ofstream out_;
  std::string path_;
  std::uint32_t rate_ = 0;
  int channels_ = 0;
  std::uint64_t samples_ = 0;
  bool warned_ = false;
};

} // namespace velmora
