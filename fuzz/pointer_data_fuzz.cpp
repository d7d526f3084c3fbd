// The pointer's and the cameras' readers of game data: the menus' hit
// tests, the battle menu's states and the selection steps, the pointer
// control over several frames of pointer events, the edge camera and its
// answers to the camera loads, and the combat skip's damage tracker with
// its code sites, over IWRAM and EWRAM patched from the input. They may
// refuse anything but never crash or read outside the guest's memories.
// Every object that hooks the bus or watches code sites lives for one
// input only, so each input starts with the hooks and sites as found.

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "armv4t/cpu_state.hpp"
#include "game/combat_skip.hpp"
#include "game/edge_camera.hpp"
#include "game/guest_memory.hpp"
#include "game/pointer_control.hpp"
#include "game/pointer_frame.hpp"
#include "game/pointer_menus.hpp"
#include "guest_address.hpp"
#include "runtime/code_sites.hpp"

namespace {

constexpr std::uint32_t kRomSize = 0x100;

// The game's variables these readers start from, as offsets into IWRAM:
// the scenes, scene argument, selection words, substate and scene data;
// the actor list, player, sides and turn mode; the cameras and cursors;
// the AI record; the scene-26 flag, map size, input busy bytes, the
// reachability grid and its window; the camera's follow records, locks
// and view flags.
constexpr std::uint32_t kVariables[] = {
    0x4840, 0x4844, 0x4848, 0x484C, 0x4850, 0x4860, 0x4880, 0x4898, 0x2E40, 0x3536, 0x3533,
    0x3534, 0x352E, 0x352F, 0x1BB0, 0x1BB4, 0x1BB8, 0x1BBC, 0x3A90, 0x3AA0, 0x3A9C, 0x3AAC,
    0x3531, 0x7434, 0x1BEA, 0x700C, 0x7004, 0x4230, 0x4232, 0x4818, 0x4920, 0x4910, 0x4911,
    0x15B4, 0x15B8, 0x15E8, 0x15F4, 0x15F8, 0x1628, 0x3724, 0x374C, 0x47F8};

// Fields of the records the variables point at: actors (kind, character,
// flags, position, action, selected, moving), the scene data's menus and
// battlefield blocks, the grid's table and sizes.
constexpr std::uint32_t kFields[] = {0,   4,   8,   10,  12,  24,  26,  28,  30,  77,  78,  88,  96,
                                     140, 160, 188, 380, 375, 595, 600, 668, 670, 671, 672, 673, 674,
                                     675, 720, 728, 822, 823, 824, 826, 827, 840, 980, 66,  1,   21};

std::uint32_t guest_address(FuzzedDataProvider& in) { return velmora::fuzz::guest_address(in, kRomSize); }

// A record's address: mostly a word of EWRAM the records fit after,
// sometimes any address.
std::uint32_t record_address(FuzzedDataProvider& in) {
  if (in.ConsumeProbability<float>() < 0.25F) {
    return guest_address(in);
  }
  return velmora::kGuestEwramBase + 4 * in.ConsumeIntegralInRange<std::uint32_t>(0, 0xFFFF);
}

void put(std::vector<std::uint8_t>& region, std::uint32_t at, const std::vector<std::uint8_t>& bytes) {
  at = std::min(at, static_cast<std::uint32_t>(region.size() - 1));
  std::copy_n(bytes.begin(), std::min(bytes.size(), region.size() - at), region.begin() + at);
}

std::vector<std::uint8_t> word_bytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// A small value, an address, or a few raw bytes.
std::vector<std::uint8_t> value_bytes(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 2)) {
  case 0:
    return word_bytes(in.ConsumeIntegralInRange<std::uint32_t>(0, 40));
  case 1:
    return word_bytes(record_address(in));
  default:
    return in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(1, 32));
  }
}

// Writes at a guest address when it lies in IWRAM or EWRAM.
void put_guest(std::vector<std::uint8_t>& iwram, std::vector<std::uint8_t>& ewram, std::uint32_t address,
               const std::vector<std::uint8_t>& bytes) {
  if (address >= velmora::kGuestIwramBase && address < velmora::kGuestIwramEnd) {
    put(iwram, address - velmora::kGuestIwramBase, bytes);
  } else if (address >= velmora::kGuestEwramBase && address < velmora::kGuestEwramEnd) {
    put(ewram, address - velmora::kGuestEwramBase, bytes);
  }
}

// A point of the guest picture, in its margins, or far outside.
int coordinate(FuzzedDataProvider& in, int size) {
  switch (in.ConsumeIntegralInRange(0, 3)) {
  case 0:
    return in.ConsumeIntegralInRange(0, size - 1);
  case 1:
    return in.ConsumeIntegralInRange(-48, size + 88);
  case 2:
    return in.ConsumeBool() ? in.ConsumeIntegral<int>() : -in.ConsumeIntegralInRange(0, 1 << 20);
  default:
    return in.ConsumeIntegralInRange(0, 7) * 32 + 16;
  }
}

velmora::PointerEvents pointer_events(FuzzedDataProvider& in) {
  velmora::PointerEvents events;
  events.moved = in.ConsumeBool();
  events.x = coordinate(in, 240);
  events.y = coordinate(in, 160);
  events.clicked = in.ConsumeBool();
  events.click_x = in.ConsumeBool() ? events.x : coordinate(in, 240);
  events.click_y = in.ConsumeBool() ? events.y : coordinate(in, 160);
  events.button = in.ConsumeIntegralInRange(0, 6);
  events.clicks = in.ConsumeIntegralInRange(0, 3);
  return events;
}

// The loads the edge camera answers, each at the cursor's words or anywhere.
void camera_loads(FuzzedDataProvider& in, velmora::EdgeCamera& camera, const velmora::GuestMemory& live) {
  const std::uint32_t player = velmora::read_guest(live, 0x03003536, 1);
  const std::uint32_t cursor = player <= 1 ? velmora::read_guest(live, 0x03003A90 + 16 * player, 4) : 0;
  for (const std::uint32_t pc : {velmora::kCameraLoadY, velmora::kCameraLoadX}) {
    const std::uint32_t addr = in.ConsumeBool() ? cursor + (pc == velmora::kCameraLoadY ? 28 : 24)
                                                : in.ConsumeIntegral<std::uint32_t>();
    std::uint32_t value = 0;
    (void)camera.answer_read(pc, addr, &value);
  }
}

void menus(FuzzedDataProvider& in, const velmora::GuestMemory& live, velmora::CarouselMemory& carousel) {
  (void)velmora::scene_has_hit_test(live);
  (void)velmora::battle_menu_list_present(live);
  (void)velmora::battle_menu_list_ready(live);
  (void)velmora::two_button_confirmation(live);
  (void)velmora::battle_menu_identity(live);
  const int x = coordinate(in, 240), y = coordinate(in, 160);
  const std::optional<velmora::MenuHit> hit = velmora::menu_hit_test(live, x, y, carousel);
  if (in.ConsumeBool()) {
    carousel = {in.ConsumeBool(), guest_address(in), in.ConsumeIntegralInRange(-1, 3),
                in.ConsumeIntegralInRange<std::uint32_t>(0, 20)};
  }
  const int kinds[] = {3, 4, 5, 8, 9, in.ConsumeIntegralInRange(-2, 12)};
  const int kind = hit && in.ConsumeBool() ? hit->kind : kinds[in.ConsumeIntegralInRange<std::size_t>(0, 5)];
  const std::uint32_t address =
      hit && in.ConsumeBool() ? hit->address : (in.ConsumeBool() ? 0x03004848 : guest_address(in));
  (void)velmora::selection_step(live, kind, static_cast<int>(velmora::read_guest(live, 0x03004840, 4)),
                                address, hit ? hit->index : in.ConsumeIntegralInRange(-2, 40),
                                hit ? hit->second : in.ConsumeIntegralInRange(-2, 40),
                                in.ConsumeIntegral<std::uint16_t>());
}

// One of the records the input pointed at, or any address.
std::uint32_t some_record(FuzzedDataProvider& in, const std::vector<std::uint32_t>& records) {
  if (records.empty() || in.ConsumeBool()) {
    return guest_address(in);
  }
  return records[in.ConsumeIntegralInRange<std::size_t>(0, records.size() - 1)];
}

void combat(FuzzedDataProvider& in, velmora::CombatSkip& skip, const velmora::GuestMemory& live,
            const std::vector<std::uint32_t>& records, std::uint64_t frame) {
  armv4t::CpuState& cpu = armv4t::g_cpu;
  cpu.cpsr =
      in.ConsumeBool() ? (armv4t::CPSR_T_BIT | armv4t::kModeSystem) : in.ConsumeIntegral<std::uint32_t>();
  for (const int r : {0, 1, 4, 5}) {
    cpu.R[r] = in.ConsumeBool() ? some_record(in, records) : in.ConsumeIntegralInRange<std::uint32_t>(0, 300);
  }
  switch (in.ConsumeIntegralInRange(0, 3)) {
  case 0: {
    const std::uint32_t sites[] = {velmora::kGuestCombatCel, velmora::kGuestCombatPause23,
                                   velmora::kGuestCombatPause24};
    skip.at_fast_combat_site(live, sites[in.ConsumeIntegralInRange<std::size_t>(0, 2)]);
    break;
  }
  case 1:
    skip.at_miss_site(live);
    break;
  case 2:
    skip.at_slot_site(live, in.ConsumeBool() ? velmora::kGuestCombatantEnter : velmora::kGuestCombatantLeave);
    break;
  default:
    if (in.ConsumeBool()) {
      skip.request_skip();
    }
    (void)skip.update(live, {frame, in.ConsumeIntegralInRange<std::uint64_t>(0, 1),
                             in.ConsumeIntegral<std::uint32_t>(), frame / 2, in.ConsumeBool()});
    break;
  }
}

} // namespace

// With TESSALY_FUZZ_WRITE_SEED=PATH the target writes a few long inputs
// (PATH0 to PATH15) and exits: short ones end before the frames begin.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* path = std::getenv("TESSALY_FUZZ_WRITE_SEED")) {
    for (int i = 0; i < 16; ++i) {
      std::minstd_rand random(static_cast<std::uint32_t>(i + 1));
      std::ofstream out(std::string(path) + std::to_string(i), std::ios::binary);
      for (int n = 0; n < 4096; ++n) {
        out.put(static_cast<char>(random() & 0xFF));
      }
      if (!out) {
        std::exit(1);
      }
    }
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  static std::vector<std::uint8_t> iwram(0x8000), ewram(0x40000), rom(kRomSize);
  std::fill(iwram.begin(), iwram.end(), 0);
  std::fill(ewram.begin(), ewram.end(), 0);
  // The records the input has pointed at so far, for patches of their fields.
  std::vector<std::uint32_t> records;
  // The scene as the game keeps it: its code (the next scene mostly the
  // same), substate and selections, the scene data, the player, its
  // cursor and camera.
  constexpr std::uint32_t kScenes[] = {1, 2, 8, 6, 13, 17, 19, 22, 23, 26, 28, 5};
  const std::uint32_t scene = in.ConsumeBool()
                                  ? kScenes[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kScenes) - 1)]
                                  : in.ConsumeIntegralInRange<std::uint32_t>(0, 31);
  put(iwram, 0x4840, word_bytes(scene));
  put(iwram, 0x4880, word_bytes(in.ConsumeBool() ? scene : in.ConsumeIntegralInRange<std::uint32_t>(0, 31)));
  for (const std::uint32_t at : {0x4850U, 0x4848U, 0x484CU, 0x4844U}) {
    put(iwram, at, word_bytes(in.ConsumeIntegralInRange<std::uint32_t>(0, 12)));
  }
  const std::uint32_t player = in.ConsumeIntegralInRange<std::uint32_t>(0, 2);
  iwram[0x3536] = static_cast<std::uint8_t>(player);
  for (const std::uint32_t at : {0x4898U, 0x3A90U + 16 * player, 0x2E40U, 0x7434U}) {
    const std::uint32_t address = record_address(in);
    records.push_back(address);
    put(iwram, at, word_bytes(address));
  }
  // The cursor passes its kind check in one of the actions the pointer
  // and the camera tell apart, the first actor of the list is a unit on
  // the map the cursor may have selected, and the map has a size.
  if (in.ConsumeBool()) {
    constexpr std::uint8_t kActions[] = {17, 18, 19, 20, 22, 25, 30};
    put_guest(iwram, ewram, records[1] + 12,
              {static_cast<std::uint8_t>(0x18 | (in.ConsumeIntegral<std::uint8_t>() & 0x81))});
    put_guest(iwram, ewram, records[1] + 77,
              {in.ConsumeBool() ? kActions[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kActions) - 1)]
                                : in.ConsumeIntegral<std::uint8_t>()});
    if (in.ConsumeBool()) {
      put_guest(iwram, ewram, records[1] + 96, word_bytes(records[2]));
    }
  }
  if (in.ConsumeBool()) {
    put_guest(iwram, ewram, records[2] + 8, {static_cast<std::uint8_t>(in.ConsumeBool() ? 5 : 6)});
    put_guest(iwram, ewram, records[2] + 12,
              {static_cast<std::uint8_t>(0x10 | in.ConsumeIntegral<std::uint8_t>())});
    put_guest(iwram, ewram, records[2] + 24,
              word_bytes(in.ConsumeIntegralInRange<std::uint32_t>(0, 768) << 16));
    put_guest(iwram, ewram, records[2] + 28,
              word_bytes(in.ConsumeIntegralInRange<std::uint32_t>(0, 768) << 16));
  }
  put(iwram, 0x700C, word_bytes(in.ConsumeIntegralInRange<std::uint32_t>(0, 96)));
  put(iwram, 0x7004, word_bytes(in.ConsumeIntegralInRange<std::uint32_t>(0, 96)));
  put(iwram, 0x1BB0 + 8 * player, word_bytes(in.ConsumeIntegralInRange<std::uint32_t>(0, 600)));
  put(iwram, 0x1BB4 + 8 * player, word_bytes(in.ConsumeIntegralInRange<std::uint32_t>(0, 600)));
  const int patches = in.ConsumeIntegralInRange(0, 96);
  for (int i = 0; i < patches && in.remaining_bytes() > 0; ++i) {
    switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: { // a variable: a small number or an address
      const std::uint32_t at =
          kVariables[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kVariables) - 1)];
      if (in.ConsumeBool()) {
        const std::uint32_t address = record_address(in);
        records.push_back(address);
        put(iwram, at, word_bytes(address));
      } else {
        put(iwram, at, value_bytes(in));
      }
      break;
    }
    case 1: // a field of a record pointed at
      if (!records.empty()) {
        const std::uint32_t base = records[in.ConsumeIntegralInRange<std::size_t>(0, records.size() - 1)];
        const std::uint32_t field =
            kFields[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kFields) - 1)] +
            (in.ConsumeBool() ? 0 : 220 + in.ConsumeIntegralInRange<std::uint32_t>(0, 64));
        std::vector<std::uint8_t> bytes = value_bytes(in);
        if (bytes.size() == 4 && in.ConsumeBool()) {
          records.push_back(static_cast<std::uint32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16) |
                            static_cast<std::uint32_t>(bytes[3]) << 24);
        }
        put_guest(iwram, ewram, base + field, bytes);
      }
      break;
    case 2:
      put(iwram, in.ConsumeIntegralInRange<std::uint32_t>(0, 0x7FFF), value_bytes(in));
      break;
    default:
      put(ewram, in.ConsumeIntegralInRange<std::uint32_t>(0, 0x3FFFF), value_bytes(in));
      break;
    }
  }
  const velmora::GuestMemory live{iwram.data(), ewram.data(), rom.data(), kRomSize};
  const std::uint8_t sites_before = velmora::runtime_code_site_flags(velmora::kCameraLoadY);
  {
    velmora::EdgeCamera camera(live);
    velmora::PointerControl pointer(live, in.ConsumeBool() ? &camera : nullptr);
    velmora::CombatSkip skip;
    skip.set_switches({in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool(), in.ConsumeBool()});
    velmora::CarouselMemory carousel;
    const bool expanded = in.ConsumeBool();
    pointer.set_view(expanded, 40, 10);
    camera.set_view(expanded, 40, 10);
    camera.set_edge_speed(in.ConsumeIntegralInRange(-1, 8));
    pointer.set_enabled(in.ConsumeBool());
    pointer.set_edge_camera_on(in.ConsumeBool());
    std::uint64_t frame = in.ConsumeIntegralInRange<std::uint64_t>(0, 3);
    const int frames = in.ConsumeIntegralInRange(1, 48);
    for (int f = 0; f < frames && in.remaining_bytes() > 0; ++f) {
      frame += in.ConsumeIntegralInRange<std::uint64_t>(0, 3);
      // The game moves on between frames: a variable or a field changes.
      if (in.ConsumeBool()) {
        put(iwram, kVariables[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kVariables) - 1)],
            value_bytes(in));
      }
      if (!records.empty() && in.ConsumeBool()) {
        put_guest(iwram, ewram,
                  records[in.ConsumeIntegralInRange<std::size_t>(0, records.size() - 1)] +
                      kFields[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kFields) - 1)],
                  value_bytes(in));
      }
      switch (in.ConsumeIntegralInRange(0, 6)) {
      case 0:
        menus(in, live, carousel);
        break;
      case 1: {
        const velmora::PointerEvents events = pointer_events(in);
        pointer.handle_pointer(frame, events);
        (void)pointer.pointer_keys(frame, in.ConsumeBool() ? 0x3FF : in.ConsumeIntegral<std::uint16_t>(),
                                   in.ConsumeBool(), camera.pointer_in_edge_band());
        (void)pointer.direct_move_holds();
        if (const std::uint32_t unit = pointer.take_follow_unit(); unit != 0) {
          camera.follow(unit, frame);
        }
        break;
      }
      case 2: {
        const velmora::PointerEvents events = pointer_events(in);
        velmora::PointerFrame pass;
        pass.frame = frame;
        pass.keys = in.ConsumeBool() ? 0x3FF : in.ConsumeIntegral<std::uint16_t>();
        pass.blocked = in.ConsumeBool();
        pass.edge_camera_on = in.ConsumeBool();
        pass.new_frame = in.ConsumeBool();
        pass.events = pass.blocked ? nullptr : &events;
        (void)velmora::step_pointer_frame(pointer, camera, pass);
        break;
      }
      case 3:
        camera.pointer(coordinate(in, 240), coordinate(in, 160));
        camera.update(frame);
        (void)camera.active();
        (void)camera.panning_possible();
        break;
      case 4:
        if (in.ConsumeBool()) {
          camera.follow(
              in.ConsumeBool() ? some_record(in, records) : velmora::read_guest(live, 0x03003A90, 4), frame);
        } else if (in.ConsumeBool()) {
          camera.reset();
        }
        camera.update(frame);
        camera_loads(in, camera, live);
        break;
      case 5:
        pointer.set_displayed_camera(in.ConsumeBool(), in.ConsumeIntegralInRange(-100, 9000),
                                     in.ConsumeIntegralInRange(-100, 9000) + in.ConsumeProbability<double>());
        if (in.ConsumeBool()) {
          pointer.cancel();
        }
        break;
      default:
        combat(in, skip, live, records, frame);
        break;
      }
    }
  }
  // Each input leaves the code sites as it found them.
  if (velmora::runtime_code_site_flags(velmora::kCameraLoadY) != sites_before ||
      velmora::runtime_code_site_flags(velmora::pointer::kLoadCursorX) != 0) {
    std::abort();
  }
  armv4t::g_cpu = armv4t::CpuState{};
  return 0;
}
