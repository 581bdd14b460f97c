/*
 * Turns the locale's separators and grouping bytes into a NumberFormat, and that into the record
 * plugins read. The grouping passes through two steps: GroupingText writes the bytes as text such
 * as "3;2;0", and ParseGrouping reads that text into sizes and a repeat flag. MakeNumberFormat
 * then reduces them to their shortest equal form.
 */
#include "app/NumberFormat.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <charconv>
#include <climits>
#include <utility>

Grouping ParseGrouping(std::string_view text) {
  Grouping grouping;
  if (text.empty()) return grouping;
  std::size_t start = 0;
  // With <=, a trailing ";" still yields one last empty field, which ends the list without a
  // repeat.
  while (start <= text.size()) {
    const std::size_t end = std::min(text.find(';', start), text.size());
    const std::string_view field = text.substr(start, end - start);
    std::int32_t value = 0;
    const auto [last, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (field.empty() || error != std::errc() || last != field.data() + field.size() ||
        value < 0) {
      // Sizes read before the bad field are kept: "3;x" gives {3} without a repeat.
      return grouping;
    }
    if (value == 0) {
      grouping.repeat = true;
      return grouping;
    }
    grouping.groups.push_back(static_cast<std::uint32_t>(value));
    start = end + 1;
  }
  return grouping;
}

std::string GroupingText(std::string_view posixGrouping) {
  std::string text;
  for (const char byte : posixGrouping) {
    if (byte == CHAR_MAX || byte <= 0) return text;
    if (!text.empty()) text += ';';
    text += std::to_string(static_cast<int>(byte));
  }
  // The C string stops at its zero byte, so reaching the end means "repeat the last size": bytes
  // 3, 2 give "3;2;0".
  if (!text.empty()) text += ";0";
  return text;
}

NumberFormat MakeNumberFormat(std::string decimal, std::string group, const Grouping& grouping) {
  NumberFormat format;
  // Compared before the move below empties `decimal`.
  format.list_separator = decimal == "," ? ";" : ",";
  format.decimal_separator = std::move(decimal);
  format.group_separator = std::move(group);
  format.grouping = grouping.groups;
  if (grouping.repeat) {
    // Equal only because the last size repeats: {3,2,2} becomes {3,2}. Without a repeat, {3,3}
    // means two groups and no more, so it stays.
    while (format.grouping.size() > 1 &&
           format.grouping.back() == format.grouping[format.grouping.size() - 2]) {
      format.grouping.pop_back();
    }
    format.repeat_last_group = true;
  } else {
    format.repeat_last_group = format.grouping.empty();
  }
  return format;
}

NumberFormat ReadNumberFormat() {
  // The empty name takes the user's choice from LC_ALL, LC_NUMERIC and LANG.
  const locale_t user = newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr));
  if (user == static_cast<locale_t>(nullptr)) return NumberFormat{};
  // Copied into strings because the returned pointers belong to the locale freed below.
  const std::string decimal = nl_langinfo_l(RADIXCHAR, user);
  const std::string group = nl_langinfo_l(THOUSEP, user);
  const std::string grouping = nl_langinfo_l(GROUPING, user);
  freelocale(user);
  if (decimal.empty()) return NumberFormat{};
  return MakeNumberFormat(decimal, group, ParseGrouping(GroupingText(grouping)));
}

scripting::NumberFormat PluginNumberFormat(const NumberFormat& format) {
  scripting::NumberFormat plugin;
  plugin.decimalSeparator = format.decimal_separator;
  plugin.groupSeparator = format.group_separator;
  plugin.groupSizes.clear();
  for (const std::uint32_t size : format.grouping) {
    plugin.groupSizes.push_back(static_cast<std::int32_t>(std::min<std::uint32_t>(size, INT32_MAX)));
  }
  plugin.listSeparator = format.list_separator;
  plugin.groupingRepeats = format.repeat_last_group;
  return plugin;
}
