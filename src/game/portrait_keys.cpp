/*
 * Maps portrait keys to actor kind and character, to file name stems, and back from kind and
 * character to the key. The numbering rests on the order of one text table, from which the rows
 * are built at compile time. The emblem keys have a text but no row.
 */
#include "game/portrait_keys.hpp"

#include <array>

namespace velmora {

namespace {

// A text's position is its key, so inserting or reordering entries would renumber portraits and
// pair them with other artwork names.
constexpr std::array<std::string_view, kCharacterPortraitKeys> kTexts = {
    // Kind 6, characters 0..31.
    "amber-knight", "birch-archer", "cinder-mage", "dawn-herald", "elm-ranger", "flint-guard", "glade-healer",
    "harbor-captain", "iron-lancer", "juniper-scout", "kestrel-rider", "lantern-monk", "marsh-warden",
    "north-bannerman", "oak-sentinel", "pine-bowman", "quarry-smith", "river-pilot", "sable-duelist",
    "thorn-squire", "upland-shepherd", "vale-priest", "willow-seer", "yarrow-druid", "zephyr-sailor",
    "copper-engineer", "meadow-cavalier", "granite-champion", "hollow-tracker", "silver-marshal",
    "ember-sorcerer", "frost-templar",
    // Kind 5, characters 0..35.
    "ash-reaver", "bone-shaman", "crag-brute", "dusk-raider", "eclipse-witch", "fen-stalker", "gloom-archer",
    "hex-binder", "ire-berserker", "jackal-chief", "knell-ringer", "lurk-assassin", "mire-hag",
    "nettle-poisoner", "onyx-warlord", "pyre-zealot", "quill-spy", "rot-herald", "scorch-imp", "tar-golem",
    "umbra-cultist", "venom-drake", "wraith-rider", "xeric-nomad", "yoke-taskmaster", "zealot-prophet",
    "blight-caller", "carrion-crow", "dread-captain", "ember-fiend", "fang-hunter", "grave-digger",
    "husk-sentry", "iron-jailer", "jagged-marauder", "kraken-priest"};

constexpr std::array<PortraitKeyRow, kCharacterPortraitKeys> make_rows() {
  std::array<PortraitKeyRow, kCharacterPortraitKeys> rows{};
  for (int key = 0; key < kCharacterPortraitKeys; ++key) {
    // Key 31 becomes kind 6, character 31; key 32 starts kind 5 at character 0, "ash-reaver".
    rows[static_cast<std::size_t>(key)] = {key < 32 ? 6 : 5, key < 32 ? key : key - 32,
                                           kTexts[static_cast<std::size_t>(key)]};
  }
  return rows;
}

constexpr std::array<PortraitKeyRow, kCharacterPortraitKeys> kRows = make_rows();

} // namespace

// Throws std::out_of_range for a key outside 0..67, the emblem keys included; a negative key turns
// into a huge index and throws as well.
const PortraitKeyRow& portrait_key_row(int key) { return kRows.at(static_cast<std::size_t>(key)); }

std::string_view portrait_key_text(int key) {
  if (key == kEmblemGoodKey) {
    return "faction-good";
  }
  if (key == kEmblemEvilKey) {
    return "faction-evil";
  }
  return key >= 0 && key < kCharacterPortraitKeys ? kTexts[static_cast<std::size_t>(key)]
                                                  : std::string_view{};
}

// The inverse of make_rows: kind 5, character 8 gives key 40. It must change together with the 32
// and 36 splits used there, and it does not return an emblem key.
std::optional<int> portrait_key_of(int kind, int character) {
  if (kind == 6 && character >= 0 && character < 32) {
    return character;
  }
  if (kind == 5 && character >= 0 && character < 36) {
    return 32 + character;
  }
  return std::nullopt;
}

} // namespace velmora
