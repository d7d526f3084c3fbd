#pragma once
// Still images of the emulated screen: RGB24 rows, top to bottom.

#include <cstdint>
#include <string>
#include <vector>

namespace velmora {

// The PNG file for a W x H RGB24 image: stored deflate blocks, no
// compression.
std::vector<std::uint8_t> encode_png(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);

// The 24-bit bottom-up BMP file for a W x H RGB24 image.
std::vector<std::uint8_t> encode_bmp(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);

// True when every byte reached the file; a file that could not be written
// whole is not left behind.
bool write_png(const std::string& path, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);
bool write_bmp(const std::string& path, const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height);

} // namespace velmora
