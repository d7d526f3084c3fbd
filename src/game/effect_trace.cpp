/*
 * Samples the game's graphics state as JSON text, one line for each sampled frame. on_frame_start
 * decides whether a frame counts, opens the file at the first sample, and passes the snapshot and
 * registers to line, which walks the guest's actor list. Once closed_ is set, by a stream in a
 * failed state or by the size limit, later calls return at once.
 */
#include "game/effect_trace.hpp"

#include <unordered_set>

#include "game/guest_addresses.hpp"
#include "support/utf8_path.hpp"

namespace velmora {

namespace {

constexpr std::size_t kMostActors = 512;

// Each actor's traced fields: offset and width, in this order.
constexpr std::uint32_t kFields[][2] = {{8, 1},   {12, 4},  {32, 4},  {36, 4},  {280, 4}, {279, 1}, {276, 1},
                                        {277, 1}, {284, 4}, {268, 4}, {272, 2}, {317, 1}, {318, 1}};

} // namespace

std::string EffectTrace::line(std::uint64_t frame, std::uint32_t scene, const GuestSnapshot& guest,
                              std::uint16_t dispcnt, std::uint16_t bldcnt, std::uint16_t bldalpha,
                              std::uint16_t bldy) const {
  std::string out =
      "{\"frame\":" + std::to_string(frame) + ",\"scene\":" + std::to_string(scene) + ",\"camera\":[";
  for (std::uint32_t i = 0; i < 4; ++i) {
    if (i != 0) {
      out += ',';
    }
    out += std::to_string(guest.read(guest::kCameraX + 4 * i, 4));
  }
  out += "],\"display\":" + std::to_string(dispcnt) + ",\"blend\":[" + std::to_string(bldcnt) + "," +
         std::to_string(bldalpha) + "," + std::to_string(bldy) + "],\"actors\":[";
  std::unordered_set<std::uint32_t> seen;
  bool first = true;
  // The list is guest data and may loop, so the walk ends at an address outside the actor range,
  // at an actor already seen, or after 512 actors.
  for (std::uint32_t actor = guest.read(guest::kActorListHead, 4);
       actor >= kGuestEwramBase && actor <= guest::kActorHighest && seen.size() < kMostActors &&
       seen.insert(actor).second;
       actor = guest.read(actor + guest::kActorNext, 4)) {
    // An actor's fields are gathered apart from the output, so a failed read drops that actor
    // whole and the JSON stays well formed.
    std::string fields = "[" + std::to_string(actor);
    try {
      for (const auto& [offset, width] : kFields) {
        fields += "," + std::to_string(guest.read(actor + offset, width));
      }
    } catch (const ViewUnsupported&) {
      break; // a read outside guest memory ends the list
    }
    out += (first ? "" : ",") + fields + "]";
    first = false;
  }
  return out + "]}\n";
}

void EffectTrace::on_frame_start(std::uint64_t frame, const GuestSnapshot& guest, std::uint16_t dispcnt,
                                 std::uint16_t bldcnt, std::uint16_t bldalpha, std::uint16_t bldy) {
  if (path_.empty() || closed_) {
    return;
  }
  // Counted before the scene test, so frame starts 0, 6, 12 and so on are eligible whatever scene
  // came between.
  const std::uint64_t start = frame_starts_++;
  const std::uint32_t scene = guest.read(guest::kScene, 4);
  if (start % 6 != 0 || (scene != 1 && scene != 2 && scene != 8)) {
    return;
  }
  if (!opened_) {
    file_.open(path_from_utf8(path_), std::ios::binary | std::ios::trunc);
    opened_ = true;
  }
  if (!file_) {
    closed_ = true;
    return;
  }
  const std::string text = line(frame, scene, guest, dispcnt, bldcnt, bldalpha, bldy);
  file_ << text;
  file_.flush();
  bytes_ += text.size();
  // Tested after the write, so the last line is complete and may carry the file past the limit.
  if (bytes_ >= kMaxBytes) {
    file_.close();
    closed_ = true;
  }
}

} // namespace velmora
