/*
 * Exercises the cartridge's clock, gyro and light sensor at pin level: a test writes pin patterns
 * with write_pins and samples what the device drives with read_pin. Clock protocol tests go
 * through RtcDriver, whose frames run begin, command byte, any data bytes, end; the sensor tests
 * toggle the clock pin by hand. The port test goes through the bus instead, where the direction
 * and read-enable registers at 0x080000C6 and 0x080000C8 decide what a read returns. Where exact
 * values are compared, fixed epochs and set inputs keep them independent of the host.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "captured_output.hpp"
#include "gba/gba_bus.hpp"
#include "gba/gba_rtc.hpp"
#include "gba/gba_sensors.hpp"

namespace gba {
namespace {

// Drives the clock's serial protocol as a game does.
class RtcDriver {
public:
  explicit RtcDriver(GbaRtc& rtc) : rtc_(rtc) {}
  void begin() {
    // Writing CS low first makes the next write a rising edge on CS, whatever the pins held
    // before.
    rtc_.write_pins(0b001); // CS low, SCK high
    rtc_.write_pins(0b101); // CS high
  }
  void end() { rtc_.write_pins(0b001); }
  void send_bit(int bit) {
    // Pin 0 is SCK, pin 1 SIO and pin 2 CS; the data bit is the same in both writes, so it is
    // steady at the rising edge.
    rtc_.write_pins(static_cast<std::uint8_t>(0b100 | (bit << 1))); // SCK low
    rtc_.write_pins(static_cast<std::uint8_t>(0b101 | (bit << 1))); // rising edge
  }
  void send_byte(std::uint8_t byte, bool lsb_first) {
    for (int i = 0; i < 8; ++i) {
      // For example, 0x40 goes out as 0,0,0,0,0,0,1,0 when lsb_first is set and as 0,1,0,0,0,0,0,0
      // otherwise.
      send_bit(lsb_first ? (byte >> i) & 1 : (byte >> (7 - i)) & 1);
    }
  }
  std::uint8_t receive_byte(bool lsb_first) {
    std::uint8_t byte = 0;
    for (int i = 0; i < 8; ++i) {
      rtc_.write_pins(0b100);
      rtc_.write_pins(0b101);
      // SIO is sampled after the rising edge. Lsb-first data puts bit i at position i; msb-first
      // data shifts the earlier bits up by one.
      const int bit = rtc_.read_pin(1);
      byte = static_cast<std::uint8_t>(lsb_first ? byte | (bit << i) : (byte << 1) | bit);
    }
    return byte;
  }

private:
  // Only a reference is held, so the clock must outlive its driver.
  GbaRtc& rtc_;
};

constexpr std::int64_t kEpoch = 1700000000; // 2023-11-14 22:13:20, a Tuesday

TEST(GbaRtcClock, CivilDateConversion) {
  EXPECT_EQ(days_from_civil(1970, 1, 1), 0);
  // 10957 days up to 2000-01-01, plus 31 and 29: the result is right only if 2000 counts as a leap
  // year.
  EXPECT_EQ(days_from_civil(2000, 3, 1), 11017);
  std::int64_t y;
  unsigned m, d;
  civil_from_days(kEpoch / 86400, y, m, d);
  EXPECT_EQ(y, 2023);
  EXPECT_EQ(m, 11u);
  EXPECT_EQ(d, 14u);
}

TEST(GbaRtcProtocol, DateTimeReadInBothBitOrders) {
  GbaRtc rtc;
  rtc.start_fixed(kEpoch);
  RtcDriver drive(rtc);
  // Status write: 24-hour mode. Command 0x62 = register 1, write.
  drive.begin();
  drive.send_byte(0x62, false);
  drive.send_byte(0x40, true);
  drive.end();
  // Date and time read: 0x65 (register 2, read), bytes least significant bit first.
  drive.begin();
  drive.send_byte(0x65, false);
  std::uint8_t bytes[7];
  for (auto& b : bytes) {
    b = drive.receive_byte(true);
  }
  drive.end();
  // The fields are BCD: year 23, month 11, day 14, weekday 2 (Tuesday, with Sunday as 0), then
  // 22:13:20.
  const std::uint8_t expected[7] = {0x23, 0x11, 0x14, 0x02, 0x22, 0x13, 0x20};
  EXPECT_EQ(std::memcmp(bytes, expected, 7), 0);

  // The status read as 0x63 (lsb-first data) and as 0xC6, its bit reversal
  // (msb-first data).
  drive.begin();
  drive.send_byte(0x63, false);
  EXPECT_EQ(drive.receive_byte(true), 0x40);
  drive.end();
  drive.begin();
  drive.send_byte(0xC6, false);
  EXPECT_EQ(drive.receive_byte(false), 0x40);
  drive.end();
}

TEST(GbaRtcProtocol, TimeWriteMovesTheClockAndResetClearsIt) {
  GbaRtc rtc;
  rtc.start_fixed(kEpoch);
  RtcDriver drive(rtc);
  drive.begin();
  drive.send_byte(0x62, false);
  drive.send_byte(0x40, true); // 24-hour
  drive.end();
  drive.begin();
  drive.send_byte(0x66, false); // register 3 (time), write
  for (const std::uint8_t b : {std::uint8_t{0x08}, std::uint8_t{0x30}, std::uint8_t{0x99}}) {
    drive.send_byte(b, true); // 08:30:99 -> seconds clamped to 59
  }
  drive.end();
  // The remainder of the division is the time of day, here 30659 seconds; the quotient compared
  // next is the day number.
  EXPECT_EQ(rtc.now_seconds() % 86400, 8 * 3600 + 30 * 60 + 59);
  EXPECT_EQ(rtc.now_seconds() / 86400, kEpoch / 86400); // date kept
  drive.begin();
  drive.send_byte(0x60, false); // register 0: reset
  drive.end();
  // The command byte alone is enough: the written 08:30:59 is gone and the fixed epoch shows
  // again.
  EXPECT_EQ(rtc.now_seconds(), kEpoch);
}

TEST(GbaRtcDetection, NeedsTheLibrarySignature) {
  std::vector<std::uint8_t> rom(0x400, 0);
  GbaRtc rtc;
  rtc.detect(rom.data(), rom.size());
  EXPECT_FALSE(rtc.present());
  // The odd offset shows that the signature need not be aligned; the 11 bytes leave out the
  // terminating zero.
  std::memcpy(rom.data() + 0x301, "SIIRTC_V001", 11);
  rtc.detect(rom.data(), rom.size());
  EXPECT_TRUE(rtc.present());
  RtcOverrides off;
  off.off = true;
  // The override beats a signature that is still in the ROM, and the same object goes from present
  // back to absent.
  rtc.detect(rom.data(), rom.size(), off);
  EXPECT_FALSE(rtc.present());
}

TEST(GbaRtcDetection, AFixedEpochStopsTheClockThere) {
  std::vector<std::uint8_t> rom(0x400, 0);
  std::memcpy(rom.data() + 0x301, "SIIRTC_V001", 11);
  GbaRtc rtc;
  RtcOverrides fixed;
  fixed.epoch = 1'000'000'000;
  rtc.detect(rom.data(), rom.size(), fixed);
  ASSERT_TRUE(rtc.present());
  EXPECT_EQ(rtc.now_seconds(), 1'000'000'000);
  GbaRtc host_time;
  host_time.detect(rom.data(), rom.size());
  EXPECT_GT(host_time.now_seconds(), 1'600'000'000); // the host's date, after 2020
}

TEST(GbaGpioPort, ReadsNeedTheEnableBitAndPinsFollowDirection) {
  auto bus = std::make_unique<GbaBus>();
  std::vector<std::uint8_t> rom(0x400);
  for (std::size_t i = 0; i < rom.size(); ++i) {
    // Each byte holds the low byte of its own offset, so a read of 0xC4 at 0x080000C4 can only be
    // ROM data and not the port.
    rom[i] = static_cast<std::uint8_t>(i);
  }
  std::memcpy(rom.data() + 0x200, "SIIRTC_V001", 11);
  bus->set_rom(rom.data(), rom.size());
  bus->attach_cartridge_devices(false);
  ASSERT_TRUE(bus->rtc.present());
  EXPECT_EQ(bus->read8(0x080000C4), 0xC4); // ROM data until reads are enabled
  bus->write16(0x080000C8, 1);
  bus->write16(0x080000C6, 0b0101); // SCK and CS driven by the game, SIO read
  EXPECT_EQ(bus->read16(0x080000C6), 0b0101);
  EXPECT_EQ(bus->read16(0x080000C8), 1);
  bus->write16(0x080000C4, 0b0101);
  // SIO, bit 1, is masked out because it is an input here and its level is up to the clock.
  EXPECT_EQ(bus->read16(0x080000C4) & 0b0101, 0b0101);
  // With reads enabled the port's high byte is 0, where the ROM pattern would give 0xC5.
  EXPECT_EQ(bus->read8(0x080000C5), 0);
  bus->write16(0x080000C8, 0);
  EXPECT_EQ(bus->read8(0x080000C4), 0xC4);
}

TEST(GbaGyroSensor, ShiftsTheSampleOutOnFallingClocks) {
  GbaGyro gyro;
  gyro.set_present(true);
  gyro.set_gyro_value(-1792); // + 1792 = 0: all zero bits
  gyro.write_pins(0b0001);
  EXPECT_EQ(gyro.read_pin(2), 0);
  gyro.set_gyro_value(5000); // clamped to 2303: 4095 = 0b0000'1111'1111'1111
  gyro.write_pins(0b1001);   // start, with rumble
  EXPECT_TRUE(gyro.rumble());
  int ones = 0;
  for (int i = 0; i < 16; ++i) {
    // The start pulse already puts out the first bit, so each round reads before it clocks.
    ones += gyro.read_pin(2);
    gyro.write_pins(0b0010);
    gyro.write_pins(0b0000); // falling clock edge
  }
  EXPECT_EQ(ones, 12);
  EXPECT_EQ(gyro.read_pin(0), -1);
}

// The bits the sensor shifts out after a start pulse: the sample + 1792.
std::int32_t shifted_sample(GbaGyro& gyro) {
  gyro.write_pins(0b0001);
  std::int32_t bits = 0;
  for (int i = 0; i < 16; ++i) {
    bits = (bits << 1) | gyro.read_pin(2);
    gyro.write_pins(0b0010);
    gyro.write_pins(0b0000);
  }
  // Bits arrive most significant first. A rotation of 300 is sent as 2092, and taking off 1792
  // gives 300 again.
  return bits - 1792;
}

TEST(GbaGyroSensor, ATestInputReplacesTheHostsRotation) {
  GbaGyro gyro;
  gyro.set_present(true);
  gyro.set_gyro_value(300);
  EXPECT_EQ(shifted_sample(gyro), 300);
  gyro.set_test_input(GyroTestInput{false, -40});
  EXPECT_EQ(shifted_sample(gyro), -40);
  gyro.set_test_input(GyroTestInput{true, 0});
  std::vector<std::int32_t> sweep;
  // Each call takes one sample, so 241 calls reach index 240, where the sweep is back at its first
  // value.
  for (int i = 0; i < 241; ++i) {
    sweep.push_back(shifted_sample(gyro));
  }
  EXPECT_EQ(sweep[0], -1280);
  EXPECT_EQ(sweep[60], 0);
  EXPECT_EQ(sweep[120], 1280);
  EXPECT_EQ(sweep[180], 0);
  EXPECT_EQ(sweep[240], -1280); // a period of 240 samples
  gyro.set_test_input(std::nullopt);
  EXPECT_EQ(shifted_sample(gyro), 300);
}

TEST(GbaSolar, OverridesSwitchItOffOrPinTheLevel) {
  GbaSolarSensor off;
  off.enable(true, {true, std::nullopt});
  EXPECT_FALSE(off.present());
  EXPECT_EQ(off.read_pin(3), -1);

  GbaSolarSensor pinned;
  const auto line = velmora::test::capture_output([&] {
    pinned.enable(true, {false, 250});
    return 0;
  });
  EXPECT_EQ(line.out, "solar_sensor=ENABLED (RECOMP_SOLAR_FIXED pinned)\n");
  pinned.set_light_provider([] { return std::uint8_t{0}; }); // dark, but the pinned level wins
  pinned.write_pins(0b0010);
  int clocks = 0;
  // The limit of 300 ends the loop if the pin never goes high; the count check then fails instead
  // of the test hanging.
  while (pinned.read_pin(3) == 0 && clocks < 300) {
    pinned.write_pins(0b0001);
    pinned.write_pins(0b0000);
    ++clocks;
  }
  EXPECT_EQ(clocks, 5);
}

TEST(GbaSolar, CountsClocksUpToTheLightThreshold) {
  GbaSolarSensor solar;
  solar.enable(true);
  solar.set_light_provider([] { return std::uint8_t{250}; }); // bright: threshold 5
  solar.write_pins(0b0010);                                   // selected, reset
  int clocks = 0;
  while (solar.read_pin(3) == 0 && clocks < 300) {
    solar.write_pins(0b0001);
    solar.write_pins(0b0000);
    ++clocks;
  }
  EXPECT_EQ(clocks, 5);
  solar.write_pins(0b0100); // deselected
  EXPECT_EQ(solar.read_pin(3), -1);
}

} // namespace
} // namespace gba
