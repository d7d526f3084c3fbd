/*
 * Paints battle menus, their selection bar and the description panel into pixel buffers, and works
 * out the text and layout for them. Each render function clears its canvas first, so an early
 * return leaves it transparent. Item texts come through menu_item_text; prompts are wrapped and
 * shrunk, while list entries get one fitted line each. Measuring and painting the description
 * panel share one layout function, so a canvas sized with description_panel_height suits the same
 * content and scale.
 */
#include "ui/battle_menu_paint.hpp"

#include <algorithm>
#include <cmath>

#include "ui/panel_paint.hpp"

namespace velmora {

namespace {

constexpr std::uint32_t kRuleMiddle = 0xFF12180Eu;
constexpr std::uint32_t kBodyOutline = 0xFF0B1008u;
constexpr std::uint32_t kLineOutline = 0xFF10130Cu;
// Marks the cost line in the layout; render_description_panel swaps it for kCostSymbol just before
// drawing.
constexpr char kCostMarker[] = ":cost:";
constexpr char kCostSymbol = '\x01'; // the font's icon byte

int px(double value) { return static_cast<int>(std::lround(value)); }

void clear(const CanvasPixels& canvas) {
  std::fill(canvas.pixels, canvas.pixels + static_cast<std::size_t>(canvas.width) * canvas.height, 0u);
}

// Three bands, each starting where the one above ends: 23 + 0.8 = 23.8, then 23.8 + 1.4 = 25.2,
// ending at 25.55. They stay `t` pixels clear of both sides, where the panel's frame is.
void header_rule(const CanvasPixels& canvas, double s, int t, const HdPalette& palette) {
  const int w = canvas.width - 2 * t;
  fill_rect(canvas, t, px(23 * s), w, panel_length(0.8 * s), palette_argb(palette, PaletteRole::BorderLight));
  fill_rect(canvas, t, px(23.8 * s), w, panel_length(1.4 * s), kRuleMiddle);
  fill_rect(canvas, t, px(25.2 * s), w, panel_length(0.35 * s),
            palette_argb(palette, PaletteRole::BorderDark));
}

// Body lines from `top`, each `1.3 x size` apart, outlined in proportion.
void draw_body(const CanvasPixels& canvas, const FontFace& face, const WrappedText& body, double x,
               double top, double s, std::uint32_t argb) {
  const double pitch = 1.3 * body.size;
  const int outline = px(0.4 * pitch / s);
  for (std::size_t i = 0; i < body.lines.size(); ++i) {
    // The y passed on lies 0.8 of a pitch below the line's top: at size 10 the pitch is 13, so the
    // lines go to top + 10.4 and top + 23.4.
    draw_text(canvas, face, body.lines[i], x, top + (static_cast<double>(i) + 0.8) * pitch,
              {body.size, argb & 0xFFFFFFu, kBodyOutline & 0xFFFFFFu, outline});
  }
}

void paint_prompt(const CanvasPixels& canvas, const FontFace& face, const MenuText& text, double s, int t,
                  const HdPalette& palette) {
  const std::uint32_t colour = palette_argb(palette, PaletteRole::HealthText);
  const double inset = kMenuInset * s, width = canvas.width - 2 * inset;
  if (!text.description.empty()) {
    draw_fitted_text(canvas, face, text.text, inset, 16 * s, 7 * s, width,
                     palette_argb(palette, PaletteRole::NameText), kLineOutline, px(0.25 * s));
    header_rule(canvas, s, t, palette);
    // 25.55 s is the lower edge of the header rule. The body starts 2 s below it and keeps 4 s
    // free at the bottom.
    const double top = 25.55 * s + 2 * s;
    const WrappedText body = fit_body(face, text.description, 7 * s, width, canvas.height - top - 4 * s);
    draw_body(canvas, face, body, inset, top, s, colour);
    return;
  }
  const WrappedText title = fit_title(face, text.text, s, width);
  const double pitch = 1.35 * title.size;
  // Centres the block by its line count; a block taller than the canvas gets a negative top.
  const double top = (canvas.height - pitch * static_cast<double>(title.lines.size())) / 2;
  const int outline = px(0.4 * pitch / s);
  for (std::size_t i = 0; i < title.lines.size(); ++i) {
    const double x = (canvas.width - measure_text(face, title.lines[i], title.size)) / 2;
    draw_text(canvas, face, title.lines[i], x, top + (static_cast<double>(i) + 0.8) * pitch,
              {title.size, colour & 0xFFFFFFu, kBodyOutline & 0xFFFFFFu, outline});
  }
}

} // namespace

// The colon before each number keeps neighbours apart: 1 and 23 differ from 12 and 3. Texts, scale
// and palette are not part of the key, so a change in those alone does not show in it.
std::string battle_menu_key(const BattleMenuModel& menu) {
  std::string key = "menu";
  const auto add = [&key](long long v) {
    key += ':';
    key += std::to_string(v);
  };
  for (const int v : {static_cast<int>(menu.visible), menu.kind, menu.x_cells, menu.y_cells, menu.width_cells,
                      menu.height_cells, menu.item_count, menu.current_item, menu.selection}) {
    add(v);
  }
  for (const MenuItemModel& item : menu.items) {
    add(item.text_id);
    add(item.flags);
    add(item.offset);
  }
  return key;
}

MenuText menu_item_text(const MenuTexts* texts, std::uint16_t text_id) {
  MenuText out;
  if (texts == nullptr || !texts->lookup(text_id, out)) {
    // Starts afresh, so nothing a failed lookup may have filled in survives next to the number.
    out = MenuText{};
    out.text = std::to_string(text_id);
  }
  return out;
}

// A valid selection wins. Otherwise a list falls back to its current item, clamped to the entries:
// with 3 items, selection -1 and current_item 5 the result is 2. The test for an empty list has to
// come before the clamp, whose upper bound would be -1.
int selected_menu_item(const BattleMenuModel& menu) {
  const int count = static_cast<int>(menu.items.size());
  if (menu.selection >= 0 && menu.selection < count) {
    return menu.selection;
  }
  return menu_is_prompt(menu) || count == 0 ? -1 : std::clamp(menu.current_item, 0, count - 1);
}

std::uint32_t menu_line_colour(const HdPalette& palette, bool disabled) {
  const std::uint32_t text = palette_argb(palette, PaletteRole::HealthText);
  if (!disabled) {
    return text;
  }
  const std::uint32_t back = palette_argb(palette, PaletteRole::BackgroundBottom);
  std::uint32_t c = 0xFF000000u;
  for (int shift = 0; shift < 24; shift += 8) {
    // Averages each colour channel with the background's: 0xE0 and 0x20 give 0x80. Alpha stays at
    // 0xFF.
    c |= ((((text >> shift) & 0xFF) + ((back >> shift) & 0xFF)) / 2) << shift;
  }
  return c;
}

std::vector<std::string> wrap_words(const FontFace& face, std::string_view text, double size, double width) {
  std::vector<std::string> lines;
  std::string line;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    // find returns npos for the last word, which min turns into the end of the text.
    const std::size_t end = std::min(text.find(' ', i), text.size());
    const std::string_view word = text.substr(i, end - i);
    i = end;
    const std::string joined = line.empty() ? std::string(word) : line + " " + std::string(word);
    // The test for an empty line keeps an overwide first word from pushing an empty line ahead of
    // it.
    if (!line.empty() && measure_text(face, joined, size) > width) {
      lines.push_back(line);
      line = std::string(word);
    } else {
      line = joined;
    }
  }
  if (!line.empty()) {
    lines.push_back(line);
  }
  return lines;
}

WrappedText fit_title(const FontFace& face, std::string_view text, double s, double width) {
  const double wrap = std::min(224 * s, width);
  WrappedText out{wrap_words(face, text, 7 * s, wrap), 7 * s};
  // Smaller words may need fewer lines, so the text is wrapped again after each step. Eight lines
  // at 7 s take 75.6 s; at 6.58 s they would still take 71.06 s, so one more step follows unless
  // the wrap has saved a line. The last step can end a little below 3 s.
  while (static_cast<double>(out.lines.size()) * out.size * 1.35 > 71 * s && out.size > 3 * s) {
    out.size *= 0.94;
    out.lines = wrap_words(face, text, out.size, wrap);
  }
  return out;
}

WrappedText fit_body(const FontFace& face, std::string_view text, double size, double width, double height) {
  WrappedText out{wrap_words(face, text, size, width), size};
  // The step limit ends the loop even when the height is zero or negative. Text still too tall
  // after 24 steps is returned at about 0.23 of its first size.
  for (int step = 0; step < 24 && static_cast<double>(out.lines.size()) * 1.3 * out.size > height; ++step) {
    out.size *= 0.94;
    out.lines = wrap_words(face, text, out.size, width);
  }
  return out;
}

void render_battle_menu(const CanvasPixels& canvas, const FontFace& face, const BattleMenuModel& menu,
                        const MenuTexts* texts, double s, const HdPalette& palette) {
  clear(canvas);
  if (!menu.visible || canvas.width < 1 || canvas.height < 1) {
    return;
  }
  const int t = panel_length(s / 6);
  paint_panel_background(canvas, palette, t);
  if (menu_is_prompt(menu)) {
    // A prompt is painted from its first item alone; without items only the background shows.
    if (!menu.items.empty()) {
      paint_prompt(canvas, face, menu_item_text(texts, menu.items.front().text_id), s, t, palette);
    }
    return;
  }
  const double inset = kMenuInset * s;
  for (const MenuItemModel& item : menu.items) {
    // Offset 0 puts the line's top at 8 s and its text at 15.5 s; offset 10 moves both down by 10
    // s.
    const double top = (kMenuFirstLine + item.offset) * s;
    if (top >= canvas.height) {
      // Goes on instead of stopping, since a later item may have a smaller offset.
      continue;
    }
    const bool disabled = (item.flags & kMenuItemDisabled) != 0;
    draw_fitted_text(canvas, face, menu_item_text(texts, item.text_id).text, inset, top + 7.5 * s, 7 * s,
                     canvas.width - 2 * inset, menu_line_colour(palette, disabled), kLineOutline,
                     px(0.25 * s));
  }
}

void render_menu_highlight(const CanvasPixels& canvas) {
  clear(canvas);
  fill_rect(canvas, 0, 0, canvas.width, canvas.height, 0x50FFFFFFu);
  // One eighth of the height, so 40 pixels give 5; below 8 pixels the division gives 0 and the
  // edge is held at 1. It is painted last because it lies over the fill.
  const int edge = std::max(1, canvas.height / 8);
  fill_rect(canvas, 0, 0, edge, canvas.height, 0xFFFFFFFFu);
}

DescriptionContent menu_description(const BattleMenuModel& menu, const MenuTexts* texts) {
  const int selected = selected_menu_item(menu);
  // Without text tables the content stays empty instead of showing the item's number. A selection
  // of 0 or more is also a valid index into items.
  if (!menu.visible || texts == nullptr || selected < 0) {
    return {};
  }
  const MenuText text = menu_item_text(texts, menu.items[static_cast<std::size_t>(selected)].text_id);
  return {text.text, text.description, text.cost};
}

namespace {

struct DescriptionLayout {
  double padding = 0, pitch = 0, body_size = 0, body_top = 0;
  std::vector<std::string> lines;
};

DescriptionLayout description_layout(const FontFace& face, const DescriptionContent& content, double s) {
  DescriptionLayout l;
  l.padding = 5.2 * s;
  l.pitch = 6.8 * s;
  l.body_size = l.pitch / 1.3;
  // The rule under the title ends at 14.25 s (14 + 0.25), and the body starts 2 s below it.
  l.body_top = 14.25 * s + 2 * s;
  // Wraps to the nominal panel width, 100 - 10.4 = 89.6 s, and not to a canvas, so the height can
  // be known before one exists.
  l.lines = wrap_words(face, content.description, l.body_size, kDescriptionWidth * s - 2 * l.padding);
  // A negative cost means none; a cost of 0 still gets its line. It is added after wrapping, so it
  // stands on a line of its own.
  if (content.cost >= 0) {
    std::string cost = kCostMarker;
    cost += ' ';
    cost += std::to_string(content.cost);
    l.lines.push_back(cost);
  }
  return l;
}

} // namespace

int description_panel_height(const FontFace& face, const DescriptionContent& content, double s) {
  const DescriptionLayout l = description_layout(face, content, s);
  // One line of description and a cost make two lines: 16.25 + 13.6 + 5.2 = 35.05 s, which is 140
  // pixels at s = 4.
  return px(l.body_top + static_cast<double>(l.lines.size()) * l.pitch + l.padding);
}

void render_description_panel(const CanvasPixels& canvas, const FontFace& face,
                              const DescriptionContent& content, double s, const HdPalette& palette) {
  clear(canvas);
  // An empty description hides the panel even when there is a title or a cost.
  if (content.description.empty() || canvas.width < 1 || canvas.height < 1) {
    return;
  }
  const int t = panel_length(s / 6);
  paint_panel_background(canvas, palette, t);
  const DescriptionLayout l = description_layout(face, content, s);
  const double width = canvas.width - 2 * l.padding;
  draw_fitted_text(canvas, face, content.title, l.padding, 11.5 * s, 10 * s, width,
                   palette_argb(palette, PaletteRole::NameText));
  fill_rect(canvas, t, px(14 * s), canvas.width - 2 * t, panel_length(0.25 * s),
            palette_argb(palette, PaletteRole::BorderLight));
  for (std::size_t i = 0; i < l.lines.size(); ++i) {
    std::string line = l.lines[i];
    if (line.rfind(kCostMarker, 0) == 0) {
      // sizeof counts the closing NUL, hence the minus one. Only a marker at the very start is
      // replaced: ":cost: 12" becomes the icon byte, a space and 12.
      line.replace(0, sizeof kCostMarker - 1, 1, kCostSymbol);
    }
    draw_fitted_text(canvas, face, line, l.padding, l.body_top + (static_cast<double>(i) + 0.8) * l.pitch,
                     l.body_size, width, palette_argb(palette, PaletteRole::HealthText));
  }
}

} // namespace velmora
