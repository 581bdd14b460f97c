// The preview outline cache: one build per distinct settings, refused settings cached too.
#include <gtest/gtest.h>

#include "application/TextOutlineCache.h"
#include "application/support/Text3dSupport.h"

namespace application::testing {
namespace {

TEST(TextOutlineCache, BuildsOncePerDistinctSettingsAndCachesRefusals) {
  int builds = 0;
  std::optional<Text3dOptions> lastBuilt;
  // Counts the calls and records the options, then builds real outlines, so the test sees both how
  // often the cache builds and what it returns.
  TextOutlineCache cache([&](const Text3dOptions& options) {
    ++builds;
    lastBuilt = options;
    return ValidateText3dOptions(options);
  });
  const std::optional<std::string> font = DejaVuSansId();
  ASSERT_TRUE(font.has_value()) << "install fonts-dejavu-core";
  const Text3dPreview ag{"Ag", 1.0, 0.1, 1, *font};

  const auto* first = cache.Get(ag);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->empty());
  // The preview holds its orientation as the number 1, which has to reach the builder as true.
  EXPECT_EQ(lastBuilt, (Text3dOptions{"Ag", 1.0, 0.1, true, *font}));
  // The same pointer, not just equal content: a repeated request returns the stored outline.
  EXPECT_EQ(cache.Get(ag), first);
  EXPECT_EQ(builds, 1);

  Text3dPreview flat = ag;
  flat.height = 0.0;  // refused
  EXPECT_EQ(cache.Get(flat), nullptr);
  EXPECT_EQ(cache.Get(flat), nullptr);
  // Two refused requests add a single build.
  EXPECT_EQ(builds, 2);

  Text3dPreview otherFont = ag;
  otherFont.font = "";  // the default font
  EXPECT_NE(cache.Get(otherFont), nullptr);
  EXPECT_EQ(builds, 3);
  EXPECT_EQ(lastBuilt->font, "");
}

}  // namespace
}  // namespace application::testing
