/*
 * Pins down which texts and numbers count as a presentation rate. One table pairs each text with
 * what parse_presentation_rate must give, nullopt where it must refuse, and is_presentation_rate
 * is then asked about one number from either side.
 */
#include <gtest/gtest.h>

#include "support/presentation_rate.hpp"

namespace velmora {
namespace {

// One reading of a rate wherever one is given: exactly the four names.
TEST(PresentationRate, OnlyTheFourRatesWrittenPlainly) {
  // The refused texts sit close to accepted ones: a lenient number reader would take "060", " 60",
  // "+60" or "60x" as 60, and "1650" starts with 165.
  const std::pair<const char*, std::optional<int>> cases[] = {{"60", 60},
                                                              {"120", 120},
                                                              {"144", 144},
                                                              {"165", 165},
                                                              {"100", std::nullopt},
                                                              {"060", std::nullopt},
                                                              {" 60", std::nullopt},
                                                              {"60x", std::nullopt},
                                                              {"+60", std::nullopt},
                                                              {"", std::nullopt},
                                                              {"1650", std::nullopt}};
  for (const auto& [text, rate] : cases) {
    EXPECT_EQ(parse_presentation_rate(text), rate) << '"' << text << '"';
  }
  EXPECT_TRUE(is_presentation_rate(144));
  EXPECT_FALSE(is_presentation_rate(100));
}

} // namespace
} // namespace velmora
