/*
 * Builds a table with one RGB24 entry for each of the 32,768 BGR555 colours and applies it to
 * frames. Classic mixes the channels directly with fixed weights. The other treatments model a
 * panel: a gamma turns levels into linear light, a matrix carries that from the panel's primaries
 * through XYZ to sRGB, and a lift and the sRGB curve finish it. build does all the costly
 * arithmetic once, so apply is a lookup per pixel.
 */
#include "host/screen_colour.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

using Vec3 = std::array<double, 3>;
using Mat3 = std::array<Vec3, 3>;

std::uint8_t quantise(double v) {
  // Clamps first, so the cast cannot overflow, then rounds half up: 0.5 becomes 128.
  return static_cast<std::uint8_t>(static_cast<int>(std::min(std::max(v, 0.0), 1.0) * 255 + 0.5));
}

Mat3 multiply(const Mat3& a, const Mat3& b) {
  Mat3 m{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      for (int k = 0; k < 3; ++k) {
        m[i][j] += a[i][k] * b[k][j];
      }
    }
  }
  return m;
}

// Adjugate over determinant. The matrix must not be singular, which for primaries means that the
// three must not lie on one line.
Mat3 inverse(const Mat3& m) {
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  Mat3 r{};
  r[0][0] = (m[1][1] * m[2][2] - m[1][2] * m[2][1]) / det;
  r[0][1] = (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det;
  r[0][2] = (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det;
  r[1][0] = (m[1][2] * m[2][0] - m[1][0] * m[2][2]) / det;
  r[1][1] = (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det;
  r[1][2] = (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det;
  r[2][0] = (m[1][0] * m[2][1] - m[1][1] * m[2][0]) / det;
  r[2][1] = (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det;
  r[2][2] = (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det;
  return r;
}

// RGB-to-XYZ from primaries and white point, columns scaled so that
// RGB (1, 1, 1) maps to the white point.
Mat3 rgb_to_xyz(const double primaries[3][2], const double white[2]) {
  Mat3 p{};
  for (int c = 0; c < 3; ++c) {
    const double x = primaries[c][0], y = primaries[c][1];
    // Each column is the XYZ of one primary at luminance 1, so y must not be 0.
    p[0][c] = x / y;
    p[1][c] = 1.0;
    p[2][c] = (1 - x - y) / y;
  }
  const Vec3 w = {white[0] / white[1], 1.0, (1 - white[0] - white[1]) / white[1]};
  const Mat3 inv = inverse(p);
  Vec3 s{};
  for (int i = 0; i < 3; ++i) {
    // Solves for the amount of each primary that together make the white point.
    s[i] = inv[i][0] * w[0] + inv[i][1] * w[1] + inv[i][2] * w[2];
  }
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      p[r][c] *= s[c];
    }
  }
  return p;
}

double srgb_encode(double v) { return v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; }

// Brightness scales the linear light of each channel; lift is the linear light that black still
// shows.
struct PanelModel {
  double primaries[3][2];
  double gamma, brightness, lift;
};

} // namespace

std::optional<ScreenMode> parse_screen_mode(std::string_view text) {
  static constexpr std::pair<std::string_view, ScreenMode> kModes[] = {{"raw", ScreenMode::Raw},
                                                                       {"unlit", ScreenMode::Unlit},
                                                                       {"frontlit", ScreenMode::Frontlit},
                                                                       {"backlit", ScreenMode::Backlit},
                                                                       {"classic", ScreenMode::Classic}};
  // The comparison is exact, so other capitalisation or stray spaces give nullopt.
  for (const auto& [name, mode] : kModes) {
    if (text == name) {
      return mode;
    }
  }
  return std::nullopt;
}

std::unique_ptr<ScreenColourTable> ScreenColourTable::build(ScreenMode mode) {
  if (mode == ScreenMode::Raw) {
    return nullptr;
  }
  auto table = std::make_unique<ScreenColourTable>();
  if (mode == ScreenMode::Classic) {
    for (std::uint32_t i = 0; i < 32768; ++i) {
      // Red sits in the low five bits, then green, then blue, the same packing that at uses.
      const double r = std::pow((i & 31) / 31.0, 4), g = std::pow(((i >> 5) & 31) / 31.0, 4),
                   b = std::pow(((i >> 10) & 31) / 31.0, 4);
      // Keeps the mixed sums, which can exceed 1, within range. Full white turns into 252, 238,
      // 242.
      constexpr double kScale = 0.9107142857142857;
      table->entries_[i] = {quantise(std::pow((0 * b + 50 * g + 255 * r) / 255, 1 / 2.2) * kScale),
                            quantise(std::pow((30 * b + 230 * g + 10 * r) / 255, 1 / 2.2) * kScale),
                            quantise(std::pow((220 * b + 10 * g + 50 * r) / 255, 1 / 2.2) * kScale)};
    }
    return table;
  }
  static constexpr double kSrgb[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
  static constexpr double kWhite[2] = {0.3127, 0.329};
  const double strength = mode == ScreenMode::Unlit ? 0.7 : 0.15;
  // The gamma comes to 3.32 for Unlit and 2.44 for Frontlit, so Unlit darkens the middle levels
  // more.
  const PanelModel reflective{{{0.4925, 0.31}, {0.315, 0.4825}, {0.1625, 0.1925}},
                              2.2 + 1.6 * strength,
                              0.91,
                              mode == ScreenMode::Unlit ? 0.055 : 0.03};
  const PanelModel backlit{{{0.6191, 0.3454}, {0.3269, 0.6003}, {0.1436, 0.0893}}, 2.2, 0.935, 0.002};
  const PanelModel& panel = mode == ScreenMode::Backlit ? backlit : reflective;
  // The right-hand matrix acts first, panel to XYZ and then XYZ to sRGB. Both use the same white
  // point, so equal channels stay neutral grey.
  const Mat3 m = multiply(inverse(rgb_to_xyz(kSrgb, kWhite)), rgb_to_xyz(panel.primaries, kWhite));
  for (std::uint32_t i = 0; i < 32768; ++i) {
    Vec3 c{};
    const std::uint32_t levels[3] = {i & 31, (i >> 5) & 31, (i >> 10) & 31};
    for (int k = 0; k < 3; ++k) {
      c[k] = std::min(1.0, std::pow(levels[k] / 31.0, panel.gamma) * panel.brightness);
    }
    std::array<std::uint8_t, 3> out{};
    for (int row = 0; row < 3; ++row) {
      // A panel colour can fall outside sRGB and give a negative channel, which must be cut off
      // before the lift.
      const double v = std::clamp(m[row][0] * c[0] + m[row][1] * c[1] + m[row][2] * c[2], 0.0, 1.0);
      // Raises black to the lift and leaves 1 at 1. For Unlit, black has 0.055 of linear light and
      // encodes to 66.
      out[row] = quantise(srgb_encode(panel.lift + (1 - panel.lift) * v));
    }
    table->entries_[i] = out;
  }
  return table;
}

void ScreenColourTable::apply(const std::uint8_t* frame, std::uint8_t* out, std::size_t pixels) const {
  for (std::size_t p = 0; p < pixels; ++p) {
    const std::uint8_t* px = frame + 3 * p;
    // Drops the low three bits, so 248 to 255 all become level 31. The pixel is read in full
    // before the output is written, so both pointers may name the same buffer.
    const auto& rgb = at(px[0] >> 3, px[1] >> 3, px[2] >> 3);
    out[3 * p] = rgb[0];
    out[3 * p + 1] = rgb[1];
    out[3 * p + 2] = rgb[2];
  }
}

} // namespace velmora
