// Finding the sound driver in a ROM and reading its state from work RAM.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gba/gba_bus.hpp"
#include "gba/mp2k_driver.hpp"
#include "mp2k_exercise.hpp"
#include "mp2k_stream.hpp"

namespace gba {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores v in little-endian order, as the console reads it. There is no bounds check: at + 4 must
// not exceed the size.
void put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  }
}

// The literal-pool words the signature scan looks for.
void put_signature(Bytes& rom, std::size_t at, std::uint32_t value, std::uint32_t vcount = 0x04000006) {
  // The signature is five consecutive words, 20 bytes. A detection reports the offset of the first
  // word and the value held in the third, at + 8.
  put32(rom, at, 0x03007FF0);
  std::memcpy(rom.data() + at + 4, "Smsh", 4);
  put32(rom, at + 8, value);
  put32(rom, at + 12, vcount);
  put32(rom, at + 16, 0x350);
}

// Returns a fresh copy on every call, so a case can alter its ROM without affecting the others.
Bytes stream_rom() { return Bytes(std::begin(mp2k_stream), std::end(mp2k_stream)); }

// In the stream ROM: the routine the fallback recognises, and its pool.
constexpr std::size_t kSoundMain = 0x184;
// 0x184 + 108 = 0x1F0. The value word is 8 bytes further on, which is kSoundMain + 116.
constexpr std::size_t kSignature = kSoundMain + 108;

// A ROM of zeros holding only the stream ROM's routine (code and pool,
// without the signature) at `at`.
Bytes routine_only(std::size_t at, std::size_t size = 0x2000) {
  const Bytes stream = stream_rom();
  Bytes rom(size, 0);
  // The 120 bytes end just after the value word, so the signature's last two words stay zero and
  // only the fallback can match. The copy is cut short when the ROM ends earlier.
  std::memcpy(rom.data() + at, stream.data() + kSoundMain, std::min<std::size_t>(120, size - at));
  return rom;
}

// An empty expected list means that nothing may be found; the name identifies the case in failure
// output.
struct FindCase {
  const char* name;
  Bytes rom;
  std::vector<Mp2kDetection> expected;
};

std::vector<FindCase> find_cases() {
  std::vector<FindCase> cases;
  Bytes rom(0x400, 0xFF);
  put_signature(rom, 0x100, 0x03001001);
  // The value is reported as stored, with bit 0 still set.
  cases.push_back({"thumb_address", rom, {{0x100, 0x03001001}}});

  rom.assign(0x400, 0);
  put_signature(rom, 0x100, 0x03001000);
  put_signature(rom, 0x200, 0x03001000);
  put_signature(rom, 0x300, 0x02000003);
  // The hit at 0x200 is dropped because its value was already found at 0x100. The one at 0x300
  // shows that EWRAM addresses and low bits of 11 are accepted.
  cases.push_back({"duplicate_value_skipped", rom, {{0x100, 0x03001000}, {0x300, 0x02000003}}});

  rom.assign(0x400, 0);
  put_signature(rom, 0x100, 0x04001000); // byte 3 not RAM
  put_signature(rom, 0x140, 0x03001002); // bits 0-1 are 10
  put_signature(rom, 0x180, 0x08001001); // ROM address
  // Only the fourth word is wrong here: the value itself would pass, so this checks that the pool
  // words around it are compared too.
  put_signature(rom, 0x1C0, 0x03002000, 0x04000004);
  cases.push_back({"byte_rules_and_pool_words", rom, {}});

  rom.assign(0x400, 0);
  put_signature(rom, 0x102, 0x03001001); // not word-aligned
  cases.push_back({"unaligned_ignored", rom, {}});

  rom.assign(0x400, 0);
  for (std::uint32_t i = 0; i < 5; ++i) {
    // The five values differ, so the fifth signature, at 0x140, is left out by the limit and not
    // as a duplicate.
    put_signature(rom, 0x40 + i * 0x40, 0x03000000 + i * 4);
  }
  cases.push_back({"four_at_most",
                   rom,
                   {{0x40, 0x03000000}, {0x80, 0x03000004}, {0xC0, 0x03000008}, {0x100, 0x0300000C}}});

  rom.assign(0x100, 0);
  // 0xEC + 20 = 0x100, the size of the ROM. A scan bound one step too short would miss this one.
  put_signature(rom, 0xEC, 0x03001000); // the last word fits exactly
  cases.push_back({"at_the_very_end", rom, {{0xEC, 0x03001000}}});

  // A signature hit reports the pool's offset, 0x1F0, and not the start of the routine at 0x184.
  cases.push_back({"stream_rom", stream_rom(), {{kSignature, 0x03000C00}}});

  Bytes plain = stream_rom();
  // With one signature word cleared the fallback takes over. It reports the routine's start,
  // 0x184, but the same value as before.
  std::memset(plain.data() + kSignature + 4, 0, 4); // "Smsh" gone
  cases.push_back({"fallback_on_stream_rom", plain, {{kSoundMain, 0x03000C00}}});

  // 0x1002 is a multiple of 2 but not of 4, so the fallback has to step by half-words, unlike the
  // signature scan.
  cases.push_back({"fallback_half_word_step", routine_only(0x1002), {{0x1002, 0x03000C00}}});

  rom = routine_only(0x800);
  rom[0x800 + 4 * 5] ^= 0xFF; // a left-out low byte (the HALT store's offset)
  cases.push_back({"fallback_ignores_immediates", rom, {{0x800, 0x03000C00}}});

  rom = routine_only(0x800);
  // One changed bit in a byte that is compared is enough to lose the match.
  rom[0x800 + 4 * 5 + 2] ^= 0x01; // a register field
  cases.push_back({"fallback_miss_on_code_change", rom, {}});

  rom = routine_only(0x800);
  // The code still matches, but the value word now holds a ROM address, so the detection is
  // rejected.
  put32(rom, 0x800 + 116, 0x08000C00);
  cases.push_back({"fallback_value_not_in_ram", rom, {}});

  // The ROM ends right where the value word would begin: the code matches, yet there is no value
  // to read.
  cases.push_back({"fallback_value_past_end", routine_only(0x800, 0x800 + 116), {}});
  cases.push_back({"shorter_than_window", Bytes(51, 0), {}});
  return cases;
}

TEST(FindMp2k, SignatureAndFallbackScans) {
  for (const FindCase& c : find_cases()) {
    const std::vector<Mp2kDetection> got = find_mp2k(c.rom.data(), c.rom.size());
    // The sizes must agree before the loop indexes both lists with i. A mismatch ends the whole
    // test, so later cases are not run.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].rom_offset, c.expected[i].rom_offset) << c.name << " #" << i;
      EXPECT_EQ(got[i].value, c.expected[i].value) << c.name << " #" << i;
    }
  }
}

TEST(FindMp2k, DetectionsAsJson) {
  EXPECT_EQ(mp2k_detections_json({}), "{\"ok\":true,\"sigs\":[]}");
  // Offsets and values are printed in decimal: 0x1F0 is 496 and 0x03000C00 is 50334720.
  const std::vector<Mp2kDetection> two = {{0x1F0, 0x03000C00}, {0x2000, 0x02000001}};
  EXPECT_EQ(mp2k_detections_json(two),
            "{\"ok\":true,\"sigs\":[{\"sound_main_off\":496,\"sound_main_ram\":50334720},"
            "{\"sound_main_off\":8192,\"sound_main_ram\":33554433}]}");
}

// Work RAM of the hardware's sizes, and a ROM, all exactly as long as the
// views say (so a read past an end is a sanitizer fault).
class Mp2kInspect : public ::testing::Test {
protected:
  Mp2kMemory memory() const { return {rom, ewram, iwram}; }
  void set32(std::uint32_t address, std::uint32_t v) {
    // Addresses from 0x03000000 up go to IWRAM and lower ones to EWRAM, with the mask giving the
    // offset: 0x0203FFFC becomes 0x3FFFC. ROM cannot be written this way; tests use put32 on rom
    // for that.
    Bytes& region = address >= 0x03000000 ? iwram : ewram;
    put32(region, address & (address >= 0x03000000 ? 0x7FFF : 0x3FFFF), v);
  }
  void set8(std::uint32_t address, std::uint8_t v) {
    Bytes& region = address >= 0x03000000 ? iwram : ewram;
    region[address & (address >= 0x03000000 ? 0x7FFF : 0x3FFFF)] = v;
  }

  Bytes rom = Bytes(0x1000, 0);
  Bytes ewram = Bytes(kEwramSize, 0);
  Bytes iwram = Bytes(kIwramSize, 0);
};

TEST_F(Mp2kInspect, PointerOutsideRamGivesTheShortForm) {
  // In order: the start of ROM, the first address after IWRAM, the first after EWRAM, the I/O
  // registers and null.
  for (const std::uint32_t pointer : {0x08000000u, 0x03008000u, 0x02040000u, 0x04000000u, 0u}) {
    set32(kSoundInfoPointer, pointer);
    char expected[200];
    std::snprintf(
        expected, sizeof expected,
        "{\"ok\":true,\"live\":false,\"reason\":\"SoundInfo ptr 0x%08x out of RAM\",\"sound_info\":%u}",
        pointer, pointer);
    EXPECT_EQ(mp2k_inspect(memory()), expected);
  }
}

TEST_F(Mp2kInspect, LiveRecordWithChannels) {
  constexpr std::uint32_t info = 0x03001000;
  set32(kSoundInfoPointer, info);
  // The expected ident 1752395092 is 0x68736D54, one more than the "Smsh" bytes read as a
  // little-endian word.
  set32(info, kSoundInfoLive);
  set8(info + 5, 0x85); // reverb 5 with bit 7 set
  // This becomes max_chans in the output but does not limit the list: channels 0 to 11 are still
  // reported.
  set8(info + 6, 4);
  set8(info + 7, 0xFC); // master volume 12 in the low bits
  set32(info + 16, 224);
  set32(info + 20, 13379);
  // A wave in ROM: looped, loop start 8, 100 samples.
  put32(rom, 0x200, 0xC0000000);
  // The wave header keeps its flags at + 0, the loop start at + 8 and the size at + 12.
  put32(rom, 0x208, 8);
  put32(rom, 0x20C, 100);
  const auto channel = [&](int ch, std::uint8_t status, std::uint8_t type, std::uint32_t count,
                           std::uint32_t wave) {
    // Channel records are 64 bytes each and start at + 0x50, so channel 1 lies at 0x03001090.
    const std::uint32_t rec = info + 0x50 + 64 * ch;
    set8(rec, status);
    set8(rec + 1, type);
    set8(rec + 2, 200);
    set8(rec + 3, 100);
    set8(rec + 9, 77);
    set32(rec + 24, count);
    set32(rec + 32, 0x1234);
    set32(rec + 36, wave);
  };
  channel(0, 0x03, 0, 40, 0x08000200);     // playing, fine
  channel(1, 0x80, 0, 0, 0x02000100);      // header of zeros: size 0
  channel(2, 0x01, 0x01, 0, 0x05000000);   // a tone channel: its pointer is not a wave
  channel(3, 0x10, 0, 0, 0x05000000);      // not active
  // This is channel 0's wave with a larger count: 0x200 + 0x1000 is beyond the 0x1000-byte ROM, so
  // the header is fine but the channel is corrupt.
  channel(4, 0x01, 0, 0x1000, 0x08000200); // runs past the ROM's end
  channel(5, 0x40, 0x20, 0, 0x06000000);   // wave in VRAM
  const std::string json = mp2k_inspect(memory());

  // rfind with position 0 can match only at the start, which makes this a prefix test.
  EXPECT_EQ(
      json.rfind("{\"ok\":true,\"sound_info\":50335744,\"ident\":1752395092,\"live\":true,\"master_vol\":12,"
                 "\"reverb\":5,\"max_chans\":4,\"pcm_freq\":13379,\"spv\":224,\"channels\":[{\"ch\":0,",
                 0),
      0u)
      << json;
  EXPECT_NE(
      json.find("{\"ch\":0,\"active\":true,\"status\":3,\"type\":0,\"vol_r\":200,\"vol_l\":100,\"env\":77,"
                "\"count\":40,\"freq\":4660,\"wav\":134218240,\"wav_region_ok\":true,\"wav_hdr_ok\":true,"
                "\"wav_size\":100,\"wav_loop\":8,\"loop\":true,\"corrupt\":false}"),
      std::string::npos)
      << json;
  const auto corrupt_of = [&](int ch) {
    const std::size_t at = json.find("{\"ch\":" + std::to_string(ch) + ",");
    // Channel objects contain no nested braces, so the first closing brace ends the right one. An
    // absent channel would make substr throw.
    const std::size_t end = json.find('}', at);
    return json.substr(at, end - at);
  };
  EXPECT_NE(corrupt_of(1).find("\"wav_region_ok\":true,\"wav_hdr_ok\":false,\"wav_size\":0"),
            std::string::npos);
  EXPECT_NE(corrupt_of(1).find("\"corrupt\":true"), std::string::npos);
  EXPECT_NE(corrupt_of(2).find("\"wav_region_ok\":false"), std::string::npos);
  EXPECT_NE(corrupt_of(2).find("\"corrupt\":false"), std::string::npos);
  EXPECT_NE(corrupt_of(3).find("\"active\":false"), std::string::npos);
  EXPECT_NE(corrupt_of(3).find("\"corrupt\":false"), std::string::npos);
  EXPECT_NE(corrupt_of(4).find("\"wav_hdr_ok\":true"), std::string::npos);
  EXPECT_NE(corrupt_of(4).find("\"corrupt\":true"), std::string::npos);
  EXPECT_NE(corrupt_of(5).find("\"wav_region_ok\":false,\"wav_hdr_ok\":false"), std::string::npos);
  EXPECT_NE(corrupt_of(5).find("\"corrupt\":true"), std::string::npos);
  EXPECT_NE(json.find("{\"ch\":11,"), std::string::npos);
  EXPECT_EQ(json.find("{\"ch\":12,"), std::string::npos);
  EXPECT_TRUE(json.ends_with("}],\"any_corrupt\":true}")) << json;
}

TEST_F(Mp2kInspect, RecordAtTheEndOfRamReadsOnlyWhatIsThere) {
  // The ident fits; the rest of the record would lie past EWRAM's end.
  set32(kSoundInfoPointer, 0x0203FFFC);
  set32(0x0203FFFC, kSoundInfoLive);
  const std::string json = mp2k_inspect(memory());
  EXPECT_EQ(
      json.rfind("{\"ok\":true,\"sound_info\":33816572,\"ident\":1752395092,\"live\":true,\"master_vol\":0,"
                 "\"reverb\":0,\"max_chans\":0,\"pcm_freq\":0,\"spv\":0,\"channels\":[",
                 0),
      0u)
      << json;
  // Fields past the end of EWRAM read as zero, so every channel has status 0 and counts as
  // inactive.
  EXPECT_EQ(json.find("\"active\":true"), std::string::npos);
  EXPECT_TRUE(json.ends_with("}],\"any_corrupt\":false}")) << json;
}

TEST(Mp2kInspectBus, ReadsTheBusMemories) {
  auto bus = std::make_unique<GbaBus>();
  Bytes rom(0x400, 0);
  // The bus keeps using this buffer rather than a copy: the wave header written below, after
  // set_rom, is still seen. The vector must therefore not be resized or destroyed while the bus
  // reads it.
  bus->set_rom(rom.data(), rom.size());
  put32(rom, 0x100, 0xC0000000);
  put32(rom, 0x10C, 64);
  std::uint8_t* iw = bus->iwram();
  const auto poke = [](std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); };
  poke(iw + 0x7FF0, 0x03000200);
  poke(iw + 0x200, kSoundInfoLive);
  iw[0x200 + 0x50] = 0x01;
  poke(iw + 0x200 + 0x50 + 36, 0x08000100);
  const std::string json = mp2k_inspect(*bus);
  EXPECT_NE(json.find("\"live\":true"), std::string::npos) << json;
  EXPECT_NE(json.find("\"wav_size\":64,\"wav_loop\":0,\"loop\":true,\"corrupt\":false"), std::string::npos)
      << json;
  // The bus overload must give exactly the text produced from views of the same three memories.
  EXPECT_EQ(json, mp2k_inspect(Mp2kMemory{rom, bus->ewram_view(), bus->iwram_view()}));
}

// Inputs the fuzzer once failed on, run the same way it runs them.
TEST(Mp2kFuzzRegressions, Replay) {
  // The directory is found through the path of this source file, so the source tree must be there
  // when the test runs.
  const std::filesystem::path dir = std::filesystem::path(__FILE__).parent_path() / "mp2k_regressions";
  int replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    std::ifstream in(entry.path(), std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_TRUE(mp2k_exercise(data.data(), data.size())) << entry.path();
    ++replayed;
  }
  // An empty directory would otherwise pass without replaying anything.
  EXPECT_GT(replayed, 0);
}

} // namespace
} // namespace gba
