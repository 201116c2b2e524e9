// The window shows the interface's own background until the interface paints.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>

#include "startup.hpp"

namespace {

TEST(InterfaceBackground, IsTheBackgroundOfTheInterfacesStyleSheet) {
  std::ifstream file(ZT_INTERFACE_STYLES);
  ASSERT_TRUE(file) << ZT_INTERFACE_STYLES;
  std::stringstream text;
  text << file.rdbuf();
  const std::string css = text.str();
  std::smatch found;
  // Takes the first --color-bg set to six hex digits in the style sheet named by
  // ZT_INTERFACE_STYLES.
  ASSERT_TRUE(std::regex_search(css, found, std::regex(R"(--color-bg:\s*#([0-9a-fA-F]{6})\s*;)")));
  const unsigned long rgb = std::stoul(found[1].str(), nullptr, 16);

  const kiln::Builder builder = zt::make_builder();
  ASSERT_TRUE(builder.window_background());
  const kiln::Colour colour = *builder.window_background();
  // For #1a2b3c, rgb is 0x1a2b3c, giving red 0x1a, green 0x2b and blue 0x3c; alpha must be fully
  // opaque.
  EXPECT_EQ(colour.r, (rgb >> 16) & 0xff);
  EXPECT_EQ(colour.g, (rgb >> 8) & 0xff);
  EXPECT_EQ(colour.b, rgb & 0xff);
  EXPECT_EQ(colour.a, 0xff);
}

}  // namespace
