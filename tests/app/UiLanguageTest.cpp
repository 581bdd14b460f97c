// The interface language from the locale environment.
#include "app/UiLanguage.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/ScopedVariable.h"

namespace {

// Checks the interface language at three levels: one locale name turned into a language tag, the
// choice between a locale and a language list, and the reading of both from environment variables.
// The first two tests pass plain strings, so only the last one touches the process environment. An
// empty tag stands for no language: the choice returns it when it has neither input, whereas
// ResolveUiLanguage then gives "en".
TEST(UiLanguageTest, NormalizeLocaleName) {
  const std::pair<const char*, const char*> cases[] = {
      {"", ""},          {"C", ""},
      {"POSIX", ""},     {"C.UTF-8", ""},
      {"c", "c"},        {"pt_BR", "pt-BR"},
      {"de_DE.UTF-8", "de-DE"},
      {"sr_RS.UTF-8@latin", "sr-Latn-RS"},
      {"uz@cyrillic", "uz-Cyrl"},
      {"hi_IN@devanagari", "hi-Deva-IN"},
      {"de_DE@euro", "de-DE"},
      {"ca_ES@valencia", "ca-ES"},
      {"@latin", ""},    {".UTF-8", ""},
  };
  for (const auto& [name, tag] : cases) {
    EXPECT_EQ(NormalizeLocaleName(name), tag) << name;
  }
}

TEST(UiLanguageTest, ChooseFromLocaleAndLanguage) {
  struct Case {
    std::optional<std::string> locale;
    std::optional<std::string> language;
    const char* expected;
  };
  // The C locale gives "en" whatever the list holds. Otherwise the first usable list entry wins,
  // so "fr:de" gives "fr" over a German locale, while ":" and "C" name no language and fall back
  // to "de-DE".
  const Case cases[] = {
      {"C", "fr", "en"},
      {"POSIX", std::nullopt, "en"},
      {"de_DE.UTF-8", "fr:de", "fr"},
      {"de_DE.UTF-8", ":", "de-DE"},
      {"de_DE.UTF-8", "C", "de-DE"},
      {"de_DE.UTF-8", std::nullopt, "de-DE"},
      {std::nullopt, "sr@latin", "sr-Latn"},
      {std::nullopt, "de:fr", "de"},
      {std::nullopt, std::nullopt, ""},
      {"ca_ES@valencia", std::nullopt, "ca-ES"},
      {"sr_RS.UTF-8@latin", std::nullopt, "sr-Latn-RS"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale.value_or("<none>") + " / " + c.language.value_or("<none>"));
    EXPECT_EQ(ChooseUiLanguage(c.locale, c.language), c.expected);
  }
}

// Null becomes no value and "" an empty string, so a row can tell the two states apart.
std::optional<std::string> Value(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

TEST(UiLanguageTest, ResolveReadsTheEnvironmentInOrder) {
  struct Case {
    const char* lcAll;
    const char* lcMessages;
    const char* lang;
    const char* language;
    const char* expected;
  };
  // nullptr: unset; "": set but empty, which counts as unset.
  const Case cases[] = {
      {"C", nullptr, "de_DE.UTF-8", "fr", "en"},
      {"", "it_IT.UTF-8", "de_DE.UTF-8", nullptr, "it-IT"},
      {nullptr, nullptr, "de_DE.UTF-8", "fr:de", "fr"},
      {nullptr, nullptr, nullptr, nullptr, "en"},
      {nullptr, nullptr, "ca_ES@valencia", "", "ca-ES"},
  };
  for (const Case& c : cases) {
    // Each round fixes all four variables, the absent ones too, so that the locale of the machine
    // running the tests cannot change the result.
    const testing_support::ScopedVariable lcAll("LC_ALL", Value(c.lcAll));
    const testing_support::ScopedVariable lcMessages("LC_MESSAGES", Value(c.lcMessages));
    const testing_support::ScopedVariable lang("LANG", Value(c.lang));
    const testing_support::ScopedVariable language("LANGUAGE", Value(c.language));
    EXPECT_EQ(ResolveUiLanguage(), c.expected) << c.expected;
  }
}

}  // namespace
