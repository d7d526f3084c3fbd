// Writes HD portrait artwork of our own for the fixture game's portraits:
// 256 x 256 BMP files named by key in FOLDER/portraits, for velmora-run's
// TESSALY_ASSET_DIR. Each is a shaded bust on a gradient in the key's own
// hue; half of them are 32-bit top-down files with rounded, transparent
// corners, the others 24-bit bottom-up.
//
//   portrait_art FOLDER

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/portrait_keys.hpp"

namespace {

constexpr int kSide = 256;

struct Rgb {
  double r, g, b;
};

Rgb hue(double degrees, double light) {
  const double h = std::fmod(degrees, 360.0) / 60.0;
  const double x = 1 - std::fabs(std::fmod(h, 2.0) - 1);
  Rgb c{0, 0, 0};
  switch (static_cast<int>(h)) {
  case 0:
    c = {1, x, 0};
    break;
  case 1:
    c = {x, 1, 0};
    break;
  case 2:
    c = {0, 1, x};
    break;
  case 3:
    c = {0, x, 1};
    break;
  case 4:
    c = {x, 0, 1};
    break;
  default:
    c = {1, 0, x};
    break;
  }
  return {c.r * light, c.g * light, c.b * light};
}

Rgb mix(Rgb a, Rgb b, double t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

// How much of pixel (x, y) lies inside the ellipse, by 4 x 4 samples.
double inside(double x, double y, double cx, double cy, double rx, double ry) {
  int n = 0;
  for (int i = 0; i < 16; ++i) {
    const double dx = (x + (i % 4 + 0.5) / 4 - cx) / rx, dy = (y + (i / 4 + 0.5) / 4 - cy) / ry;
    n += dx * dx + dy * dy <= 1 ? 1 : 0;
  }
  return n / 16.0;
}

std::uint32_t pixel(int key, int x, int y, bool rounded) {
  const double h = key * 47.0;
  Rgb c = mix(hue(h, 0.9), hue(h + 40, 0.25), y / 255.0);
  // A soft light from the upper left.
  const double glow = std::max(0.0, 1 - std::hypot(x - 70.0, y - 60.0) / 220.0);
  c = mix(c, {1, 1, 1}, glow * 0.25);
  const Rgb cloth = hue(h + 180, 0.55), skin{0.93, 0.76, 0.62};
  const double shoulders = inside(x, y, 128, 262, 104, 92);
  const double shade = std::clamp((x - 60.0) / 200.0, 0.0, 1.0);
  c = mix(c, mix(cloth, {cloth.r * 0.5, cloth.g * 0.5, cloth.b * 0.5}, shade), shoulders);
  const double head = inside(x, y, 128, 104, 50, 60);
  c = mix(c, mix(skin, {skin.r * 0.7, skin.g * 0.6, skin.b * 0.55}, shade), head);
  for (const double eye : {108.0, 148.0}) {
    c = mix(c, {0.1, 0.1, 0.15}, inside(x, y, eye, 100, 6, 7));
  }
  c = mix(c, {0.55, 0.25, 0.25}, inside(x, y, 128, 136, 16, 5));
  // A frame in the key's hue.
  const double edge = std::min({x, y, kSide - 1 - x, kSide - 1 - y});
  if (edge < 6) {
    c = hue(h, 1.0);
  }
  double alpha = 1;
  if (rounded) {
    const double cx = std::clamp(x + 0.5, 24.0, kSide - 24.0), cy = std::clamp(y + 0.5, 24.0, kSide - 24.0);
    alpha = std::clamp(24.5 - std::hypot(x + 0.5 - cx, y + 0.5 - cy), 0.0, 1.0);
  }
  const auto byte = [](double v) {
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
  };
  return byte(alpha) << 24 | byte(c.r) << 16 | byte(c.g) << 8 | byte(c.b);
}

void put(std::vector<std::uint8_t>& b, std::uint32_t v, int n) {
  for (int i = 0; i < n; ++i) {
    b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  }
}

bool write_bmp(const std::filesystem::path& path, int key, bool thirty_two) {
  const int bytes = thirty_two ? 4 : 3, stride = (kSide * bytes + 3) & ~3;
  std::vector<std::uint8_t> b;
  put(b, 'B' | 'M' << 8, 2);
  put(b, static_cast<std::uint32_t>(54 + stride * kSide), 4);
  put(b, 0, 4);
  put(b, 54, 4);
  put(b, 40, 4);
  put(b, kSide, 4);
  put(b, static_cast<std::uint32_t>(thirty_two ? -kSide : kSide), 4); // 32-bit ones top-down
  put(b, 1, 2);
  put(b, static_cast<std::uint32_t>(8 * bytes), 2);
  put(b, 0, 4);
  put(b, static_cast<std::uint32_t>(stride * kSide), 4);
  put(b, 2835, 4);
  put(b, 2835, 4);
  put(b, 0, 4);
  put(b, 0, 4);
  for (int row = 0; row < kSide; ++row) {
    const int y = thirty_two ? row : kSide - 1 - row;
    for (int x = 0; x < kSide; ++x) {
      put(b, pixel(key, x, y, thirty_two), bytes);
    }
    b.resize(b.size() + static_cast<std::size_t>(stride - kSide * bytes), 0);
  }
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  return static_cast<bool>(out);
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: portrait_art FOLDER\n", stderr);
    return 2;
  }
  const std::filesystem::path folder = std::filesystem::path(argv[1]) / "portraits";
  std::filesystem::create_directories(folder);
  // The fixture's situation 14 (keys 3, 4, 10, 40, 41), its units (1, 32,
  // 34) and the side emblems.
  int i = 0;
  for (const int key : {1, 3, 4, 10, 32, 34, 40, 41, velmora::kEmblemGoodKey, velmora::kEmblemEvilKey}) {
    const std::string name = std::string(velmora::portrait_key_text(key)) + ".bmp";
    if (!write_bmp(folder / name, key, (i++ % 2) == 1)) {
      std::fprintf(stderr, "portrait_art: cannot write %s\n", (folder / name).string().c_str());
      return 1;
    }
  }
  return 0;
}
