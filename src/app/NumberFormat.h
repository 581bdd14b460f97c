// The user's number format (separators and digit grouping), read from the locale.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scripting/PluginRecord.h"

struct NumberFormat {
  std::string decimal_separator = ".";
  std::string group_separator = ",";  ///< may be empty
  /// Digit group sizes, starting at the group next to the decimal separator.
  std::vector<std::uint32_t> grouping = {3};
  std::string list_separator = ",";
  /// The last group size repeats for all higher digits; also true when `grouping` is empty.
  bool repeat_last_group = true;

  friend bool operator==(const NumberFormat&, const NumberFormat&) = default;
};

/// Group sizes in the "3;2;0" notation: fields read up to the first that is not a whole
/// non-negative number; a 0 field ends the list and makes the last group repeat.
struct Grouping {
  std::vector<std::uint32_t> groups;
  bool repeat = false;
};
[[nodiscard]] Grouping ParseGrouping(std::string_view text);

/// POSIX grouping bytes (as `nl_langinfo(GROUPING)` gives them) in the notation that
/// `ParseGrouping` reads: CHAR_MAX (or a byte that is not a size) ends the grouping, the end
/// of the bytes repeats the last size.
[[nodiscard]] std::string GroupingText(std::string_view posixGrouping);

/// The format of these separators and groups; the list separator is ";" when the decimal
/// separator is ",", else ",". Repeated trailing groups collapse ({3,3,3} to {3}).
[[nodiscard]] NumberFormat MakeNumberFormat(std::string decimal, std::string group,
                                            const Grouping& grouping);

/// The number format of the user's locale (LC_ALL, LC_NUMERIC, LANG), read through a locale
/// object so the process's own locale never changes; the default format when the locale
/// cannot be loaded or has no decimal separator.
[[nodiscard]] NumberFormat ReadNumberFormat();

/// The same format as plugins read it: group sizes as signed numbers (a size beyond their range
/// is the largest one), the last group's repeat as "grouping repeats".
[[nodiscard]] scripting::NumberFormat PluginNumberFormat(const NumberFormat& format);
