// The language tag of the user interface, from the user's locale environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// One POSIX locale name as a language tag: codeset dropped, "_" as "-", the modifiers
/// "latin", "cyrillic" and "devanagari" as a script (sr_RS.UTF-8@latin gives sr-Latn-RS);
/// "" for an empty name, "C" and "POSIX".
[[nodiscard]] std::string NormalizeLocaleName(std::string_view name);

/// The tag from the locale value (LC_ALL, LC_MESSAGES or LANG) and the LANGUAGE list: a "C"
/// or "POSIX" locale gives "en"; otherwise the first LANGUAGE entry when it names a
/// language, else the locale's own tag ("" when neither is given).
[[nodiscard]] std::string ChooseUiLanguage(const std::optional<std::string>& locale,
                                           const std::optional<std::string>& language);

/// The interface language of this process's environment; "en" when it names none.
[[nodiscard]] std::string ResolveUiLanguage();
