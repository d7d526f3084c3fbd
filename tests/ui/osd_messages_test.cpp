// The on-screen messages: how long one stays, what replaces it, the
// setting, and where and how large it is drawn in a real window.

#include <gtest/gtest.h>

#include "ui/hd_panels.hpp"
#include "ui/osd_messages.hpp"
#include "with_system_font.hpp"

namespace velmora {
namespace {

TEST(OsdMessages, OneAtATimeForTwoSecondsAndTheSettingSilencesThem) {
  SettingsRecord settings;
  OsdMessages messages(&settings, nullptr);
  messages.show("SLOT 1 SAVED", 1000);
  EXPECT_EQ(messages.visible_text(1000), "SLOT 1 SAVED");
  EXPECT_EQ(messages.visible_text(2999), "SLOT 1 SAVED");
  EXPECT_EQ(messages.visible_text(3000), "");
  messages.show("SLOT 1 LOADED", 2500);
  EXPECT_EQ(messages.visible_text(2600), "SLOT 1 LOADED"); // replaced, with its own two seconds
  EXPECT_EQ(messages.visible_text(4400), "SLOT 1 LOADED");
  messages.show("REWINDING", 5000, 3.0);
  EXPECT_EQ(messages.bar(), 1.0);
  settings.osd_messages = false;
  EXPECT_EQ(messages.visible_text(5001), "");
  messages.show("PAUSED", 5002);
  settings.osd_messages = true;
  EXPECT_EQ(messages.visible_text(5003), "") << "shown while off";
  // The tick counter wraps after 49 days.
  messages.show("PAUSED", 0xFFFFFF00u);
  EXPECT_EQ(messages.visible_text(0x100u), "PAUSED");
}

class OsdDrawTest : public test::WindowWithSystemFont {
protected:
  void SetUp() override { open_window(3, "osd messages test"); }
};

// At the picture's bottom-right corner, as large as the picture allows; a
// long line shrinks to stay clear of the commander panel and the cards.
TEST_F(OsdDrawTest, BottomRightScaledWithThePictureAndLongLinesShrink) {
  OsdMessages messages(nullptr, &font_->face);
  struct Case {
    PresentLayout layout;
    const char* text;
  };
  const Case cases[] = {
      {{0, 0, 720, 480, 3}, "PAUSED"},
      {{60, 30, 360, 240, 1}, "PAUSED"},
      {{0, 37, 720, 405, 0}, "SCREENSHOT SAVED: A_LONG_GAME_NAME_2027-01-05_03-23-48_2.PNG"},
  };
  int previous_height = 0;
  for (const Case& c : cases) {
    messages.show(c.text, 100);
    SDL_RenderClear(window.renderer());
    messages.draw(window.renderer(), c.layout, 200);
    const DrawnOsdMessage& drawn = messages.last_drawn();
    ASSERT_EQ(drawn.text, c.text);
    const SDL_Rect& box = drawn.box;
    for (const SDL_Rect& panel :
         {commander_panel_rect(c.layout), unit_card_rect(c.layout, true), unit_card_rect(c.layout, false)}) {
      EXPECT_FALSE(SDL_HasIntersection(&box, &panel)) << c.text << ": under an HD panel's place";
    }
    EXPECT_LE(box.x + box.w, c.layout.x + c.layout.w) << c.text;
    EXPECT_LE(box.y + box.h, c.layout.y + c.layout.h) << c.text;
    EXPECT_GE(box.y, c.layout.y + c.layout.h * 3 / 4) << c.text;
    EXPECT_NE(box.h, previous_height) << "the size follows the picture";
    previous_height = box.h;
    const auto [r, g, b] = pixel_at(box.x + 2, box.y + 2);
    EXPECT_EQ(std::max({r, g, b}) < 40, true) << "the dark box behind the text";
  }
  messages.show("PAUSED", 100);
  messages.draw(window.renderer(), {0, 0, 720, 480, 3}, 2100);
  EXPECT_EQ(messages.last_drawn().text, "") << "gone after two seconds";
}

} // namespace
} // namespace velmora
