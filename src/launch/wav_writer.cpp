/*
 * Streams 16-bit samples to disk behind a 44-byte header that is written twice. open() puts down a
 * provisional header, append() turns blocks into little-endian bytes and counts the values, and
 * close() seeks back and overwrites the header with the final sizes. The rate, channel count and
 * value count carry what append() learned to that second header, so a file that is never closed
 * keeps the sizes open() wrote.
 */
#include "launch/wav_writer.hpp"

#include <cstdio>
#include <vector>

#include "support/byte_stream.hpp"
#include "support/output_file.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

bool WavWriter::open(const std::string& path, std::string& error) {
  path_ = path;
  out_.open(path_from_utf8(path), std::ios::binary | std::ios::trunc);
  if (!out_) {
    error = "cannot write " + path;
    return false;
  }
  write_header(); // sizes are filled in by close()
  if (!out_) {
    out_.close();
    remove_failed_output(path);
    error = "cannot write " + path;
    return false;
  }
  return true;
}

void WavWriter::write_header() {
  std::vector<std::uint8_t> header;
  ByteWriter w(header);
  // Capped so that 36 + data_bytes still fits 32 bits; 1000 values give 2000 data bytes and a RIFF
  // size of 2036.
  const auto data_bytes = static_cast<std::uint32_t>(std::min<std::uint64_t>(samples_ * 2, 0xFFFFFFFFu - 36));
  const std::uint32_t rate = rate_ == 0 ? 32768 : rate_;
  const auto channels = static_cast<std::uint16_t>(channels_ == 0 ? 1 : channels_);
  w.bytes({reinterpret_cast<const std::uint8_t*>("RIFF"), 4});
  w.u32(36 + data_bytes);
  w.bytes({reinterpret_cast<const std::uint8_t*>("WAVEfmt "), 8});
  w.u32(16); // format chunk size
  w.u16(1);  // PCM
  w.u16(channels);
  w.u32(rate);                                     // frames per second
  w.u32(rate * 2 * channels);                      // bytes per second
  w.u16(static_cast<std::uint16_t>(2 * channels)); // block align
  w.u16(16);                                       // bits per sample
  w.bytes({reinterpret_cast<const std::uint8_t*>("data"), 4});
  w.u32(data_bytes);
  out_.write(reinterpret_cast<const char*>(header.data()), static_cast<std::streamsize>(header.size()));
}

void WavWriter::append(const std::int16_t* samples, std::size_t count, std::uint32_t rate, int channels) {
  if (!out_.is_open() || count == 0 || (channels != 1 && channels != 2)) {
    return;
  }
  if (channels_ == 0) {
    channels_ = channels;
  } else if (channels != channels_) {
    return; // a file holds one layout
  }
  // Drops an unpaired last value so that left and right stay in step: 5 stereo values become 4.
  count -= count % static_cast<std::size_t>(channels);
  if (rate_ == 0) {
    rate_ = rate;
  } else if (rate != rate_ && !warned_) {
    warned_ = true;
    std::fprintf(stderr, "velmora-run: %s keeps %u Hz; the guest switched to %u Hz\n", path_.c_str(), rate_,
                 rate);
  }
  std::vector<std::uint8_t> bytes;
  bytes.reserve(count * 2);
  ByteWriter w(bytes);
  for (std::size_t i = 0; i < count; ++i) {
    w.u16(static_cast<std::uint16_t>(samples[i]));
  }
  out_.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  samples_ += count;
}

bool WavWriter::close() {
  if (!out_.is_open()) {
    return false;
  }
  out_.seekp(0);
  write_header();
  out_.close();
  // The stream's failure flag sticks, so this also catches a write that failed in an earlier
  // append().
  if (out_.fail()) {
    remove_failed_output(path_);
    return false;
  }
  return true;
}

} // namespace velmora
