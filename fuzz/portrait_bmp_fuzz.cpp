// The HD portrait reader on arbitrary files (the player's artwork folder
// may hold anything): it may refuse a file with a reason, never crash or
// read outside it, and a file it takes is a square picture of the size its
// header names, opaque when it has 24 bits.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bmp_bytes.hpp"
#include "game/portrait_bmp.hpp"

namespace {

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* seed = std::getenv("TESSALY_FUZZ_WRITE_SEED")) {
    const auto pixel = [](int x, int y) { return 0x80000000u | static_cast<std::uint32_t>(x * 40 + y * 3); };
    write(std::string(seed) + "24", velmora::test::bmp_bytes({5, 5, 24, 40}, pixel));
    write(std::string(seed) + "32", velmora::test::bmp_bytes({3, -3, 32, 124}, pixel));
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::uint8_t> bytes(data, data + size); // exactly the file: reads past it are caught
  velmora::HdImage image;
  std::string error;
  if (!velmora::read_portrait_bmp(bytes, image, error)) {
    if (error.empty()) {
      std::abort();
    }
    return 0;
  }
  if (image.side < 1 || image.side > velmora::kMostHdPortraitSide ||
      image.argb.size() != static_cast<std::size_t>(image.side) * static_cast<std::size_t>(image.side)) {
    std::abort();
  }
  if (data[28] == 24) {
    for (const std::uint32_t p : image.argb) {
      if ((p >> 24) != 0xFF) {
        std::abort();
      }
    }
  }
  return 0;
}
