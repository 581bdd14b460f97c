// Environment lookups: unset and empty variables give no value, others their exact bytes.
#include "platform/Environment.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace {

constexpr const char* kName = "PLENORA_ENVIRONMENT_TEST_VALUE";

TEST(EnvironmentTest, ValuesOfOneVariable) {
  struct Case {
    const char* name;
    const char* value;  // nullptr: unset
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"unset", nullptr, std::nullopt},
      {"empty", "", std::nullopt},
      {"plain", "1", "1"},
      {"blanks are kept", " spaced value ", " spaced value "},
      {"UTF-8 bytes", "/home/j\xC3\xBCrgen/Pl\xC3\xA9nora", "/home/j\xC3\xBCrgen/Pl\xC3\xA9nora"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.value == nullptr) {
      ASSERT_EQ(unsetenv(kName), 0);
    } else {
      ASSERT_EQ(setenv(kName, c.value, 1), 0);
    }
    EXPECT_EQ(platform::GetEnvironmentVariable(kName), c.expected);
  }
  unsetenv(kName);
}

TEST(EnvironmentTest, NamesThatCannotNameAVariableGiveNoValue) {
  ASSERT_EQ(setenv("PLENORA_ENVIRONMENT_TEST", "a=b", 1), 0);
  // The C library would match "NAME=a" against the entry "NAME=a=b", and a name cut at its
  // NUL would find NAME itself.
  EXPECT_EQ(platform::GetEnvironmentVariable("PLENORA_ENVIRONMENT_TEST"), "a=b");
  EXPECT_EQ(platform::GetEnvironmentVariable("PLENORA_ENVIRONMENT_TEST=a"), std::nullopt);
  EXPECT_EQ(platform::GetEnvironmentVariable(std::string_view("PLENORA_ENVIRONMENT_TEST\0X", 26)),
            std::nullopt);
  EXPECT_EQ(platform::GetEnvironmentVariable(""), std::nullopt);
  unsetenv("PLENORA_ENVIRONMENT_TEST");
}

}  // namespace
