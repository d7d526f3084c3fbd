/*
 * Turns bit-packed text in guest memory into strings. decode_unit_name looks up the bit address
 * where a name starts, and decode_huffman_text walks the code tree from there until a zero
 * character. Guest reads that throw ViewUnsupported end as false.
 */
#include "game/unit_names.hpp"

#include "game/guest_reader.hpp"

namespace velmora {

namespace {

constexpr std::uint32_t kNameBitBase = 0x03001938;
constexpr std::uint32_t kNameTable = 0x0300193C; // + 1400, + 128 for kind 5, + 4 * character
constexpr std::uint32_t kNameTree = 0x03001940;
constexpr std::uint32_t kRoot = 256;
constexpr std::uint32_t kHighestNode = 511;
constexpr int kLongestCode = 32;
// The font keeps this character in slot 95; the game's text codes it 179.
constexpr std::uint32_t kFontSlot95 = 251;
constexpr std::uint32_t kGameSlot95 = 179;

} // namespace

bool decode_huffman_text(const GuestSnapshot& guest, std::uint64_t bit, std::uint32_t tree,
                         std::string& out) {
  out.clear();
  const GuestReader read(guest);
  try {
    while (out.size() < kLongestUnitName) {
      std::uint32_t node = kRoot;
      for (int length = 0; node >= kRoot; ++length) {
        // The length cap also ends a walk through a tree that loops back on itself.
        if (node > kHighestNode || length == kLongestCode) {
          out.clear();
          return false;
        }
        const std::uint32_t next = (read.u8(bit / 8) >> (bit % 8)) & 1;
        ++bit;
        // Each node holds two 16-bit children, and the root's pair sits at the tree's start: node
        // 257 with bit 1 reads offset 1028 + 2 - 1024 = 6.
        node = read.u16(std::uint64_t{tree} + node * 4 + next * 2 - 1024);
      }
      if (node == 0) {
        return true;
      }
      if (node == kGameSlot95) {
        node = kFontSlot95;
      } else if (node != kFontSlot95 && (node < 32 || node > 126)) {
        out.clear();
        return false;
      }
      out.push_back(static_cast<char>(node));
    }
  } catch (const ViewUnsupported&) {
    out.clear();
    return false;
  }
  // Text with no terminator within 64 characters is cut there and still succeeds.
  return true;
}

bool decode_unit_name(const GuestSnapshot& guest, int kind, int character, std::string& out) {
  out.clear();
  const GuestReader read(guest);
  try {
    const std::uint64_t table = read.u32(kNameTable);
    const std::uint64_t entry =
        table + 1400 + (kind == 5 ? 128 : 0) + 4 * static_cast<std::uint64_t>(character);
    // Base and entry both count bits; the 64-bit sum cannot wrap.
    const std::uint64_t bit = std::uint64_t{read.u32(kNameBitBase)} + read.u32(entry);
    return decode_huffman_text(guest, bit, read.u32(kNameTree), out);
  } catch (const ViewUnsupported&) {
    return false;
  }
}

} // namespace velmora
