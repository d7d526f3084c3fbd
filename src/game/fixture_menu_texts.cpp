/*
 * Answers menu text lookups from a small fixed table instead of reading guest memory.
 */
#include "game/fixture_menu_texts.hpp"

#include <array>

#include "game/battle_menu_model.hpp"

namespace velmora {

namespace {

// The cost is -1 in the rows that have no description.
struct Entry {
  std::uint16_t id;
  const char* text;
  const char* description;
  int cost;
};

// Keep in step with the menu situations of fixture_game.s.
constexpr std::array<Entry, 11> kEntries = {{
    {400, "Move", "", -1},
    {401, "Attack", "", -1},
    {402, "Wait", "", -1},
    {403, "Rally", "Lifts the spirit of every unit of the army.", 3},
    {404, "Volley", "Archers fire twice this turn.", 2},
    {405, "Hold", "Units stand firm against a charge.", 1},
    {406, "Items", "", -1},
    {410, "End the turn?", "", -1},
    {218, "Yes", "", -1}, // the two buttons of a confirmation
    {219, "No", "", -1},
    {kSpecialMenuEntry, "Your orders are given.", "", -1},
}};

} // namespace

// Scans in table order and takes the first match: 404 gives "Volley" with cost 2. An id without a
// row returns false and leaves `out` as it was.
bool FixtureMenuTexts::lookup(std::uint16_t text_id, MenuText& out) const {
  for (const Entry& entry : kEntries) {
    if (entry.id == text_id) {
      out = MenuText{entry.text, entry.description, entry.cost};
      return true;
    }
  }
  return false;
}

} // namespace velmora
