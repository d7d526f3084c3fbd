#pragma once
// The emulated GBA's memory system: every RAM of the machine, the BIOS and
// cartridge views, the devices behind the I/O page and the cartridge, and
// the wait-state tables every cycle count derives from.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "gba/fast_pages.hpp"
#include "gba/gba_apu.hpp"
#include "gba/gba_backup.hpp"
#include "gba/gba_gpio.hpp"
#include "gba/gba_io.hpp"
#include "gba/gba_matrix_mapper.hpp"
#include "gba/gba_ppu.hpp"
#include "gba/gba_rtc.hpp"
#include "gba/gba_rtc_state.hpp"
#include "gba/gba_sensors.hpp"
#include "gba/memory_bus.hpp"
#include "gba/runtime_waits.hpp"

namespace gba {

inline constexpr std::uint32_t kBiosBytes = 0x4000;
inline constexpr std::uint32_t kEwramSize = 0x40000;
inline constexpr std::uint32_t kIwramSize = 0x8000;
inline constexpr std::uint32_t kPaletteSize = 0x400;
inline constexpr std::uint32_t kVramSize = 0x18000;
inline constexpr std::uint32_t kOamSize = 0x400;

struct BiosImage {
  bool loaded = false;
  std::uint8_t data[kBiosBytes] = {};
};

// What the start-up asks of the cartridge's devices, whatever the ROM says.
struct CartridgeDeviceOverrides {
  RtcOverrides rtc;
  SolarOverrides solar;
  std::optional<GyroTestInput> gyro_test;
};

// The reports the bus and its units print or keep, off unless asked for.
struct BusDiagnostics {
  bool log_unmapped = false;        // each unmapped access on standard error
  bool verbose_io_warnings = false; // each distinct unhandled I/O access, once
  bool audio_fifo_trace = false;    // the sound FIFOs' pops recorded
};

class GbaBus final : public MemoryBus {
public:
  GbaBus();
  ~GbaBus() override;
  GbaBus(const GbaBus&) = delete;
  GbaBus& operator=(const GbaBus&) = delete;

  // Wiring at start-up. Neither image is owned.
  void set_bios(const BiosImage* image) { bios_ = image; }
  void set_rom(const std::uint8_t* rom, std::uint64_t size);

  std::uint8_t read8(std::uint32_t addr) override;
  std::uint16_t read16(std::uint32_t addr) override;
  std::uint32_t read32(std::uint32_t addr) override;
  void write8(std::uint32_t addr, std::uint8_t value) override;
  void write16(std::uint32_t addr, std::uint16_t value) override;
  void write32(std::uint32_t addr, std::uint32_t value) override;
  std::uint32_t access_cycles(std::uint32_t addr, std::uint32_t size, bool sequential) override;
  std::uint32_t fetch_waits(std::uint32_t addr, bool thumb, bool sequential) override;
  std::uint32_t prefetch_adjust(std::uint32_t cycles, std::uint32_t pc, bool thumb) override;
  void note_unmapped(std::uint32_t addr, std::uint32_t value, bool is_write, std::uint32_t size) override;

  // What an unmapped read sees: the opcode the CPU prefetched after the
  // instruction at `pc`, wherever that code runs.
  std::uint32_t open_bus_at(std::uint32_t pc, bool thumb) const;

  // An opcode fetch by code in the BIOS: BIOS read protection latches the
  // opcode the CPU prefetches after it (open_bus_at), and the opcode reads
  // as a BIOS read from BIOS code does. The interpreter's path for every
  // BIOS opcode.
  std::uint32_t fetch_bios_opcode(std::uint32_t pc, bool thumb) {
    bios_readable = true;
    bios_latch = open_bus_at(pc, thumb);
    const std::uint8_t* image = bios_ != nullptr && bios_->loaded ? bios_->data : nullptr;
    if (thumb) {
      return image != nullptr ? bios_half(image, pc & (kBiosBytes - 2)) : 0;
    }
    const std::uint32_t opcode = image != nullptr ? bios_word(image, pc & (kBiosBytes - 4)) : 0;
    last_bios_word_ = opcode;
    return opcode;
  }

  // The table in use: the process-wide one while this bus is active.
  RuntimeWaits& waits() { return *waits_; }
  bool is_active() const;

  // Snapshot section of the bus: the memories, the open-bus and BIOS
  // state, the clock chip, the mapper, MEMCNT and the wait bytes.
  static constexpr std::size_t kSnapshotSize = std::size_t{kEwramSize} + kIwramSize + kPaletteSize +
                                               kVramSize + kOamSize + 4 + 1 + 8 + kRtcStateSize +
                                               GbaMatrixMapper::kSnapshotSize + 4 + 4 + 4;
  void serialize(std::vector<std::uint8_t>& out) const;
  void deserialize(const std::uint8_t* data, std::size_t size);
  // Re-derives the wait-state tables from WAITCNT once the I/O page was
  // restored after the bus section.
  void refresh_from_io();

  // State the runtime access functions set before each read.
  bool bios_readable = false;
  std::uint32_t bios_latch = 0;
  std::uint32_t fetch_pc = 0;
  bool fetch_thumb = false;

  std::uint8_t* ewram() { return ewram_; }
  std::uint8_t* iwram() { return iwram_; }
  // Read-only views for inspection, which must not disturb the machine.
  std::span<const std::uint8_t> ewram_view() const { return {ewram_, kEwramSize}; }
  std::span<const std::uint8_t> iwram_view() const { return {iwram_, kIwramSize}; }
  std::span<const std::uint8_t> rom() const {
    return rom_ != nullptr ? std::span<const std::uint8_t>(rom_, static_cast<std::size_t>(mapper.rom_size()))
                           : std::span<const std::uint8_t>();
  }
  // Writable views count as a change of video memory: the picture unit
  // then renders every line afresh.
  std::uint8_t* palette() { return touch_video(palette_, true); }
  std::uint8_t* vram() { return touch_video(vram_, true); }
  std::uint8_t* oam() { return touch_video(oam_, false); }
  const std::uint8_t* palette() const { return palette_; }
  const std::uint8_t* vram() const { return vram_; }
  const std::uint8_t* oam() const { return oam_; }
  // Counts the changes of palette, VRAM and OAM contents (a store of the
  // value already there is none).
  const VideoChanges& video_changes() const { return video_changes_; }
  std::uint32_t memcnt() const { return memcnt_; }
  std::uint64_t unmapped_count() const { return unmapped_count_; }
  std::uint32_t last_bios_word() const { return last_bios_word_; }

  // The picture unit is owned by the machine's creator; the I/O page
  // reads its timing.
  void set_ppu(GbaPpu* ppu);

  GbaIo io;
  GbaApu apu;
  GbaBackup backup;
  GbaMatrixMapper mapper;
  GbaRtc rtc;
  GbaGyro gyro;
  GbaSolarSensor solar;
  GbaGpio gpio;

  // Decides which cartridge devices are present for this ROM and puts them
  // on the GPIO port.
  void attach_cartridge_devices(bool solar_requested, const CartridgeDeviceOverrides& overrides = {});
  // The bus's own reports, chosen at start-up.
  void set_diagnostics(const BusDiagnostics& diagnostics);

  // The direct page pointers of the interpreter's fast accesses, rebuilt
  // first when the ROM, the save medium or the cartridge devices changed
  // what an access must do.
  const FastPages& fast_pages();
  // Rebuilds the pages before their next use: the store observer of the
  // runtime trace came or went.
  void refresh_fast_pages() { fast_layout_dirty_ = true; }
  // Changes whenever the pages were refreshed: what the ROM pages show may
  // have changed.
  std::uint64_t fast_pages_generation() const { return fast_pages_generation_; }

private:
  friend void set_active(GbaBus* bus);

  std::uint32_t read(std::uint32_t addr, std::uint32_t size);
  void write(std::uint32_t addr, std::uint32_t value, std::uint32_t size);
  std::uint32_t read_unmapped(std::uint32_t addr, std::uint32_t size);
  std::uint32_t read_rom(std::uint32_t addr, std::uint32_t size);
  std::uint32_t read_bios(std::uint32_t addr, std::uint32_t size);
  // Memory as an opcode fetch finds it, without side effects (0 where no
  // code can run).
  std::uint32_t peek_code(std::uint32_t addr, std::uint32_t size) const;
  bool rom_in_range(std::uint32_t offset, std::uint32_t size, std::uint64_t& physical) const;
  void write_rom(std::uint32_t addr, std::uint32_t value, std::uint32_t size);
  void write_io(std::uint32_t offset, std::uint32_t value, std::uint32_t size);
  void write_memcnt(std::uint32_t offset, std::uint32_t value, std::uint32_t size);
  void after_waitcnt_write();

  const BiosImage* bios_ = nullptr;
  static std::uint32_t bios_half(const std::uint8_t* image, std::uint32_t at) {
    return std::uint32_t{image[at]} | (std::uint32_t{image[at + 1]} << 8);
  }
  static std::uint32_t bios_word(const std::uint8_t* image, std::uint32_t at) {
    return bios_half(image, at) | (bios_half(image, at + 2) << 16);
  }
  const std::uint8_t* rom_ = nullptr;
  RuntimeWaits own_waits_{};
  RuntimeWaits* waits_ = &own_waits_;
  std::uint32_t memcnt_ = kMemcntReset;
  std::uint8_t ewram_[kEwramSize] = {};
  std::uint8_t iwram_[kIwramSize] = {};
  std::uint8_t palette_[kPaletteSize] = {};
  std::uint8_t vram_[kVramSize] = {};
  std::uint8_t oam_[kOamSize] = {};
  std::uint32_t last_bios_word_ = 0;
  std::uint64_t unmapped_count_ = 0;
  bool log_unmapped_ = false;
  std::unique_ptr<FastPages> fast_pages_ = std::make_unique<FastPages>();
  std::unique_ptr<std::uint8_t[]> rom_tail_ = std::make_unique<std::uint8_t[]>(kFastPageSize);
  FastPageLayout fast_layout_{};
  bool fast_layout_dirty_ = true;
  bool fast_gpio_reads_ = false;
  std::uint64_t fast_pages_generation_ = 0;
  VideoChanges video_changes_;

  std::uint8_t* touch_video(std::uint8_t* memory, bool backgrounds) {
    ++video_changes_.any;
    video_changes_.backgrounds += backgrounds ? 1 : 0;
    return memory;
  }
  void store_video(std::uint8_t* at, std::uint32_t value, std::uint32_t size, bool backgrounds);
};

// The one active bus; the runtime functions reach only this one.
extern GbaBus* g_active_bus;

// Makes `bus` active (nullptr deactivates): the previous bus takes its wait
// table back, and the new one's table becomes g_runtime_waits.
void set_active(GbaBus* bus);

} // namespace gba
