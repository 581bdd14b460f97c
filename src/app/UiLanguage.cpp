/*
 * Turns locale settings into a language tag. ResolveUiLanguage takes the first of three variables
 * that gives a value and passes it with LANGUAGE to ChooseUiLanguage, which normalizes both
 * through NormalizeLocaleName. An empty tag means no language was named, and ResolveUiLanguage
 * turns it into "en".
 */
#include "app/UiLanguage.h"

#include <array>
#include <utility>

#include "platform/Environment.h"

std::string NormalizeLocaleName(std::string_view name) {
  if (name.empty()) return {};
  const std::size_t at = name.find('@');
  const std::string_view modifier =
      at == std::string_view::npos ? std::string_view() : name.substr(at + 1);
  const std::string_view base = name.substr(0, name.find_first_of(".@"));
  if (base.empty() || base == "C" || base == "POSIX") return {};

  std::string tag(base);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  constexpr std::array<std::pair<std::string_view, std::string_view>, 3> kScripts = {{
      {"latin", "Latn"}, {"cyrillic", "Cyrl"}, {"devanagari", "Deva"}}};
  for (const auto& [word, script] : kScripts) {
    if (modifier != word) continue;
    // The script goes right after the language: "sr-RS" with "latin" becomes "sr-Latn-RS", while
    // "uz" with "cyrillic" has no region and becomes "uz-Cyrl".
    const std::size_t dash = tag.find('-');
    const std::string insert = "-" + std::string(script);
    if (dash == std::string::npos) {
      tag += insert;
    } else {
      tag.insert(dash, insert);
    }
  }
  return tag;
}

std::string ChooseUiLanguage(const std::optional<std::string>& locale,
                             const std::optional<std::string>& language) {
  std::string base;
  if (locale) {
    base = NormalizeLocaleName(*locale);
    // A given locale without a language, such as "C", wins over LANGUAGE.
    if (base.empty()) return "en";
  }
  if (language) {
    // Entries after the first colon are not tried.
    const std::string first = NormalizeLocaleName(std::string_view(*language).substr(
        0, std::string_view(*language).find(':')));
    if (!first.empty()) return first;
  }
  return base;
}

std::string ResolveUiLanguage() {
  std::optional<std::string> locale;
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    locale = platform::GetEnvironmentVariable(name);
    if (locale) break;
  }
  std::string tag = ChooseUiLanguage(locale, platform::GetEnvironmentVariable("LANGUAGE"));
  return tag.empty() ? "en" : tag;
}
