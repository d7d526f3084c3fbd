#include "game/edge_camera.hpp"

#include <algorithm>
#include <cstdlib>

#include "game/game_state.hpp"
#include "game/guest_addresses.hpp"
#include "gba/bus_access.hpp"
#include "runtime/code_sites.hpp"

namespace velmora {
namespace {

// The game's camera state besides the camera itself (per player).
constexpr std::uint32_t kFollowRecord = 0x030015B0; // + 64 * player
constexpr std::uint32_t kFollowStride = 64;
constexpr std::uint32_t kFollowRefX = 4; // s32 16.16
constexpr std::uint32_t kFollowRefY = 8;
constexpr std::uint32_t kFollowBusy = 0x38;       // u16
constexpr std::uint32_t kCameraLock = 0x03003724; // + 40 * player, u8
constexpr std::uint32_t kCameraLockStride = 40;
constexpr std::uint32_t kViewFlags = 0x030047F8; // u16
constexpr std::uint32_t kViewFlagsBlocking = 0x810;
constexpr std::uint32_t kMapWidthTiles = 0x0300700C; // u16
constexpr std::uint32_t kMapHeightTiles = 0x03007004;

// The game's camera routine puts the cursor this far from the picture's
// top-left corner.
constexpr int kCentreX = 120;
constexpr int kCentreY = 93;
constexpr int kLowestCameraY = 32;
constexpr int kLargestCamera = 8192;
constexpr int kEdgeBand = 6;
// The follow phase: its length, how long the cursor may keep its action
// before it takes the unit, and how long the camera may rest.
constexpr std::uint64_t kFollowFrames = 120;
constexpr std::uint64_t kFollowWaitFrames = 23;
constexpr std::uint64_t kFollowRestFrames = 6;
constexpr int kFollowPointerSlack = 12;

EdgeCamera* g_edge_camera = nullptr;

int edge_camera_read(std::uint32_t pc, std::uint32_t addr, std::uint32_t width, std::uint32_t,
                     std::uint32_t* replacement) {
  if (width != 4 || (pc != kCameraLoadY && pc != kCameraLoadX) || g_edge_camera == nullptr) {
    return 0;
  }
  return g_edge_camera->answer_read(pc, addr, replacement) ? 1 : 0;
}

std::int32_t integer_part(std::uint32_t fixed) { return static_cast<std::int32_t>(fixed) >> 16; }

} // namespace

EdgeCamera::EdgeCamera(const GuestMemory& live) : live_(live) {
  g_edge_camera = this;
  runtime_watch_code_site(kCameraLoadY, kSiteLoad);
  runtime_watch_code_site(kCameraLoadX, kSiteLoad);
}

EdgeCamera::~EdgeCamera() {
  hook_reads(false);
  runtime_unwatch_code_site(kCameraLoadX, kSiteLoad);
  runtime_unwatch_code_site(kCameraLoadY, kSiteLoad);
  if (g_edge_camera == this) {
    g_edge_camera = nullptr;
  }
}

// The hook answers only while the camera is initialised, so it sits in the
// bus's read hooks only then: guest reads pay nothing for it otherwise.
// Never called from inside the hook, which may not change the hooks.
void EdgeCamera::hook_reads(bool on) {
  if (on && !hooked_) {
    hooked_ = gba::add_bus_read_hook(&edge_camera_read);
  } else if (!on && hooked_) {
    gba::remove_bus_read_hook(&edge_camera_read);
    hooked_ = false;
  }
}

void EdgeCamera::set_view(bool expanded, int left_margin, int top_margin) {
  expanded_ = expanded;
  left_margin_ = expanded ? left_margin : 0;
  top_margin_ = expanded ? top_margin : 0;
}

void EdgeCamera::set_edge_speed(int speed) { edge_speed_ = std::clamp(speed, 1, 6); }

bool EdgeCamera::pointer_inside(int x, int y) const {
  if (expanded_) {
    return x >= -left_margin_ && x < 320 - left_margin_ && y >= -top_margin_ && y < 180 - top_margin_;
  }
  return x >= 0 && x <= 239 && y >= 0 && y <= 159;
}

int EdgeCamera::edge_x() const {
  const int left = expanded_ ? kEdgeBand - left_margin_ : kEdgeBand;
  const int right = expanded_ ? 320 - kEdgeBand - left_margin_ : 240 - kEdgeBand;
  return pointer_x_ < left ? -1 : (pointer_x_ >= right ? 1 : 0);
}

int EdgeCamera::edge_y() const {
  const int top = expanded_ ? kEdgeBand - top_margin_ : kEdgeBand;
  const int bottom = expanded_ ? 180 - kEdgeBand - top_margin_ : 160 - kEdgeBand;
  return pointer_y_ < top ? -1 : (pointer_y_ >= bottom ? 1 : 0);
}

void EdgeCamera::pointer(int x, int y) {
  if (follow_unit_ != 0) {
    // A pointer that stays near where it commanded the unit leaves the
    // follow alone; anything else takes the camera back.
    if (command_inside_ && std::abs(x - command_x_) <= kFollowPointerSlack &&
        std::abs(y - command_y_) <= kFollowPointerSlack) {
      return;
    }
    reset();
  }
  if (!pointer_inside(x, y)) {
    inside_ = false;
    return;
  }
  pointer_x_ = x;
  pointer_y_ = y;
  inside_ = true;
  if (word(guest::kScene) == guest::kSceneBattlefield) {
    engaged_ = true;
  }
}

void EdgeCamera::capture_cursor() {
  player_ = byte(guest::kPlayer);
  cursor_ = cursor_actor_address(live_);
}

bool EdgeCamera::read_guest_camera(int& x, int& y) const {
  if (player_ > 1) {
    return false;
  }
  x = guest_camera(guest::kCameraX);
  y = guest_camera(guest::kCameraY);
  return x >= 0 && x <= kLargestCamera && y >= 0 && y <= kLargestCamera;
}

bool EdgeCamera::active() const {
  if (word(guest::kScene) != guest::kSceneBattlefield) {
    return false;
  }
  const std::uint32_t p = byte(guest::kPlayer);
  if (p != player_ || p > 1) {
    return false;
  }
  if (!accept_pointer(cursor_, guest::kActorHighest) || word(guest::kCursorAddress + 16 * p) != cursor_ ||
      (byte(cursor_ + guest::kActorFlags) & 0x7E) != 0x18) {
    return false;
  }
  const std::uint32_t action = byte(cursor_ + guest::kActorAction);
  if (action < 17 || action > 20) {
    return false;
  }
  // The action above is never the turn's handback, so this is the AI's
  // and the turn codes' rule alone.
  if (!player_may_act(live_)) {
    return false;
  }
  const std::uint32_t scene_data = word(guest::kSceneDataAddress);
  if (!accept_pointer(scene_data, guest::kProbeSceneDataHighest)) {
    return false;
  }
  const std::uint32_t phase = byte(scene_data + guest::kSetupPhaseOffset + guest::kPlayerBlockStride * p);
  if (phase >= 1 && phase <= 4) {
    return false;
  }
  const std::uint32_t follow = kFollowRecord + kFollowStride * p;
  return word(follow) == cursor_ && read_guest(live_, follow + kFollowBusy, 2) == 0 &&
         byte(kCameraLock + kCameraLockStride * p) == 0 &&
         (read_guest(live_, kViewFlags, 2) & kViewFlagsBlocking) == 0;
}

void EdgeCamera::update(std::uint64_t frame) {
  advance(frame);
  hook_reads(initialised_);
  if (initialised_ && !hooked_) {
    reset(); // no room among the read hooks: the game keeps its camera
  }
}

void EdgeCamera::advance(std::uint64_t frame) {
  const std::uint64_t previous = last_frame_;
  if (frame < previous) { // a state was loaded, whether following or not
    reset();
    return;
  }
  last_frame_ = frame;
  if (follow_unit_ != 0) {
    update_follow(frame);
    return;
  }
  if (!engaged_) {
    return;
  }
  if (!initialised_) {
    capture_cursor();
  }
  if (!active()) {
    reset();
    return;
  }
  int was_x = camera_x_, was_y = camera_y_;
  if (!initialised_) {
    int x = 0, y = 0;
    if (!read_guest_camera(x, y)) {
      reset();
      return;
    }
    camera_x_ = was_x = x;
    camera_y_ = was_y = y;
    initialised_ = true;
  }
  const int map_w = static_cast<int>(read_guest(live_, kMapWidthTiles, 2));
  const int map_h = static_cast<int>(read_guest(live_, kMapHeightTiles, 2));
  const int w = map_w * 8 - 241;
  const int h = map_h * 8 - 225;
  if (w < 0 || w > 8191 || map_h < 33 || map_h > 1052) {
    reset();
    return;
  }
  if (inside_) {
    const int step = static_cast<int>(std::min<std::uint64_t>(frame - previous, 2)) * edge_speed_;
    camera_x_ += edge_x() * step;
    camera_y_ += edge_y() * step;
  }
  int low_x = 0, high_x = w, low_y = kLowestCameraY, high_y = h;
  if (expanded_) {
    const int mx = std::min(w / 2, 40);
    const int my = std::min((h - kLowestCameraY) / 2, 10);
    low_x = mx;
    high_x = w - mx;
    low_y = kLowestCameraY + my;
    high_y = h - my;
  }
  // An empty range gives its upper bound.
  camera_x_ = std::min(std::max(camera_x_, low_x), high_x);
  camera_y_ = std::min(std::max(camera_y_, low_y), high_y);
  if (std::abs(camera_x_ - was_x) > drift_limit() || std::abs(camera_y_ - was_y) > drift_limit()) {
    // Taken into the narrower range of the expanded view: the game's
    // reference follows over the next two reads (the routine reads it
    // before it settles on the new position), which is not the game's
    // own doing.
    reference_grace_ = 2;
  }
}

void EdgeCamera::update_follow(std::uint64_t frame) {
  bool keep = frame >= command_frame_ && frame - command_frame_ < kFollowFrames && active();
  if (keep) {
    const std::uint32_t action = byte(cursor_ + guest::kActorAction);
    const bool selects_unit = word(cursor_ + guest::kActorSelected) == follow_unit_;
    const bool waiting = !follow_selects_ && action == follow_action_;
    if (follow_selects_) {
      keep = action == follow_action_ && selects_unit;
    } else {
      keep = (waiting && frame - command_frame_ <= kFollowWaitFrames) ||
             (action == follow_action_ + 1 && selects_unit);
    }
    if (keep) {
      const int x = guest_camera(guest::kCameraX);
      const int y = guest_camera(guest::kCameraY);
      if (x != follow_camera_x_ || y != follow_camera_y_ || waiting) {
        last_movement_ = frame;
      }
      follow_camera_x_ = x;
      follow_camera_y_ = y;
      keep = frame - last_movement_ < kFollowRestFrames;
    }
  }
  if (!keep) {
    reset();
  }
}

void EdgeCamera::follow(std::uint32_t unit, std::uint64_t frame) {
  const bool inside = inside_;
  const int x = pointer_x_, y = pointer_y_;
  reset();
  capture_cursor();
  if (!active() || !accept_pointer(unit, guest::kActorHighest)) {
    return;
  }
  const std::uint32_t action = byte(cursor_ + guest::kActorAction);
  const bool selects = action == 18 || action == 20;
  if (selects && word(cursor_ + guest::kActorSelected) != unit) {
    return;
  }
  if (!selects && action != 17 && action != 19) {
    return;
  }
  follow_unit_ = unit;
  follow_action_ = action;
  follow_selects_ = selects;
  command_frame_ = last_movement_ = last_frame_ = frame;
  follow_camera_x_ = guest_camera(guest::kCameraX);
  follow_camera_y_ = guest_camera(guest::kCameraY);
  command_inside_ = inside;
  command_x_ = x;
  command_y_ = y;
}

void EdgeCamera::reset() {
  forget();
  hook_reads(false);
}

void EdgeCamera::forget() {
  inside_ = false;
  follow_unit_ = 0;
  reference_recorded_ = false;
  reference_grace_ = 0;
  engaged_ = false;
  initialised_ = false;
  pointer_x_ = pointer_y_ = -1;
  last_frame_ = 0;
}

bool EdgeCamera::following() const { return follow_unit_ != 0; }

bool EdgeCamera::panning_possible() const { return initialised_ && active(); }

bool EdgeCamera::pointer_in_edge_band() const {
  return inside_ && (edge_x() != 0 || edge_y() != 0) && panning_possible();
}

bool EdgeCamera::answer_read(std::uint32_t pc, std::uint32_t addr, std::uint32_t* value) {
  if (!initialised_) {
    return false;
  }
  const bool x_load = pc == kCameraLoadX && addr == cursor_ + guest::kActorX;
  const bool y_load = pc == kCameraLoadY && addr == cursor_ + guest::kActorY;
  if (!x_load && !y_load) {
    return false;
  }
  if (!active()) {
    forget();
    return false;
  }
  if (x_load) {
    *value = static_cast<std::uint32_t>(camera_x_ + kCentreX) << 16;
    return true;
  }
  // The game moved the camera by itself when its reference jumped further
  // than the edge camera ever steps.
  const std::uint32_t follow = kFollowRecord + kFollowStride * player_;
  const int ref_x = integer_part(word(follow + kFollowRefX));
  const int ref_y = integer_part(word(follow + kFollowRefY));
  if (reference_recorded_ && reference_grace_ == 0 &&
      (std::abs(ref_x - reference_x_) > drift_limit() || std::abs(ref_y - reference_y_) > drift_limit())) {
    forget();
    return false;
  }
  if (reference_grace_ > 0) {
    --reference_grace_;
  }
  reference_recorded_ = true;
  reference_x_ = ref_x;
  reference_y_ = ref_y;
  *value = static_cast<std::uint32_t>(camera_y_ + kCentreY) << 16;
  return true;
}

} // namespace velmora
