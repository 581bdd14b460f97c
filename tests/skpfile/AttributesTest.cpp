// Attribute dictionaries and their text form, with the number text checked against an
// independent Python reference.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <sstream>

#include "skpfile/Attributes.h"
#include "skpfile/src/attributes/AttributeRead.h"
#include "skpfile/src/records/Tlv.h"
#include "support/RecordWriter.h"

namespace {

using namespace skptest;
using namespace skpfile;
using Kind = ParsedAttribute::Kind;

// Starts from an empty map, so the result holds what this payload yields and nothing else.
// Extraction itself does not clear its output, which the end of the Bodies test shows by calling
// it directly.
AttributeDictionaries Extract(const Bytes& payload) {
  AttributeDictionaries out;
  extract_attribute_dictionaries(payload, out);
  return out;
}

// Each row is encoded bytes, the kind they must parse to and the text of the parsed value. Kind
// and text are checked apart because several kinds share one text: Empty, an empty String and an
// empty List all print nothing.
TEST(AttributeDictionaries, Values) {
  struct Case {
    const char* name;
    Bytes value;
    Kind kind;
    std::string text;
  };
  // In list text a comma appears once there is text before it. {"", "a"} therefore gives "a" and
  // loses its empty item, while {"a", ""} gives "a," and {"a", "", "b"} gives "a,,b". A vector
  // inside a list adds its three numbers with plain commas, so the text cannot be split back into
  // the items.
  const Case cases[] = {
      {"int -1", Int(-1), Kind::Int, "-1"},
      {"bool of 2 bytes is empty", Record("AA38", {1, 1}), Kind::Empty, ""},
      {"bool", Flag(true), Kind::Bool, "1"},
      {"double", Dbl(0.1), Kind::Double, "0.1"},
      {"real", Real(3), Kind::Real, "3"},
      {"vector", Vec({1, 2.5, -3}), Kind::Vector3, "1,2.5,-3"},
      {"B538 vector", Record("B538", Point({1, 2, 3})), Kind::Vector3, "1,2,3"},
      {"empty string", Str(""), Kind::String, ""},
      {"list", List({Str("a"), Dbl(1.5), Vec({1, 2, 3})}), Kind::List, "a,1.5,1,2,3"},
      {"list with an empty first item", List({Str(""), Str("a")}), Kind::List, "a"},
      {"list with an empty last item", List({Str("a"), Str("")}), Kind::List, "a,"},
      {"list with an empty middle item", List({Str("a"), Str(""), Str("b")}), Kind::List, "a,,b"},
      {"list without elements", Record("AE38", Record("0000", {})), Kind::List, ""},
      {"unknown tag", Record("0000", {1}), Kind::Empty, ""},
      {"only the first record counts", Cat({Int(4), Str("x")}), Kind::Int, "4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ParsedAttribute value = read_attribute_value(c.value, 0, c.value.size());
    EXPECT_EQ(value.kind, c.kind);
    EXPECT_EQ(attribute_to_string(value), c.text);
  }
  // The range decides, not the buffer: from 0 to 0 there is nothing to read, although the bytes
  // hold a complete list.
  EXPECT_EQ(read_attribute_value(List({Str("a"), Dbl(1.5)}), 0, 0).kind, Kind::Empty);
  const Bytes two = Cat({Str("a"), Int(1)});
  EXPECT_EQ(split_tlv_range(two, 0, two.size()).size(), 2u);
  EXPECT_TRUE(split_tlv_range(two, 5, 4).empty());  // a reversed or outside range reads nothing
  // An end one past the buffer yields no records at all, not the two that would fit.
  EXPECT_TRUE(split_tlv_range(two, 0, two.size() + 1).empty());
}

// Whole maps are compared, so an unexpected dictionary or attribute fails a row just as a missing
// one does.
TEST(AttributeDictionaries, Bodies) {
  struct Case {
    const char* name;
    Bytes payload;
    std::map<std::string, std::map<std::string, std::string>> texts;
  };
  // A value belongs to the nearest name before it, so in the row with "x" and "y" in a row, "x"
  // leaves no entry. In the overlong row the last header claims 1000 bytes but 10 follow; that
  // record is lost while "a", read before it, stays.
  const Case cases[] = {
      {"empty payload", {}, {}},
      {"one attribute", Dictionaries({Dict("d", Attr("color", Int(-1)))}), {{"d", {{"color", "-1"}}}}},
      {"two names in a row: the second", Dictionaries({Dict("d", Cat({Record("B636", Text("x")), Attr("y", Int(2))}))}),
       {{"d", {{"y", "2"}}}}},
      {"a group inside a body flattens",
       Dictionaries({Dict("d", Record("DD05", Cat({Attr("a", Int(1)), Attr("b", Int(2))})))}),
       {{"d", {{"a", "1"}, {"b", "2"}}}}},
      {"a named dictionary inside a body is stored and flattened",
       Dictionaries({Dict("outer", Record("DD05", Dict("inner", Attr("z", Str("v")))))}),
       {{"outer", {{"z", "v"}}}, {"inner", {{"z", "v"}}}}},
      {"the same name twice: the second replaces it", Dictionaries({Dict("d", Attr("a", Int(1))), Dict("d", {})}),
       {{"d", {}}}},
      {"an empty dictionary name", Dictionaries({Dict("", Attr("a", Int(1)))}), {{"", {{"a", "1"}}}}},
      {"an empty attribute name makes its value a container",
       Dictionaries({Dict("d", Cat({Record("B636", {}), Record("A438", Attr("q", Int(3)))}))}),
       {{"d", {{"q", "3"}}}}},
      {"an overlong last record is dropped",
       Dictionaries({Dict("d", Cat({Attr("a", Int(1)), Header("B636", 1000), Bytes(10, 0)}))}),
       {{"d", {{"a", "1"}}}}},
      {"a last name without body", Record("DD05", Record("B436", Text("lonely"))), {{"lonely", {}}}},
      {"the id record is ignored", Cat({IdRecord(5), Dictionaries({Dict("d", Attr("a", Int(1)))})}),
       {{"d", {{"a", "1"}}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dictionaries_to_text(Extract(c.payload)), c.texts);
  }
  // An empty payload leaves the caller's earlier entries in place, so reusing a map merges
  // results.
  AttributeDictionaries kept = {{"old", {}}};
  extract_attribute_dictionaries({}, kept);
  EXPECT_TRUE(kept.contains("old"));
}

TEST(AttributeDictionaries, ModelDictionariesAreDirectChildren) {
  const Bytes payload = Dictionaries({Dict("m", Attr("k", Str("v")))});
  // Two "D007" records sit under "8813": one directly, holding "m", and one inside a "D530",
  // holding "deep". They differ in depth, so a search through all descendants would wrongly pick
  // up "deep".
  const Bytes root = ModelEntities({Node("D430", {Node("8813", {Node("D007", {Record("DC05", payload)}),
                                                                Node("D530", {Node("D007", {Record("DC05", Dictionaries({Dict("deep", {})}))})})})})});
  const auto nodes = parse_tlv(root, 0, root.size());
  AttributeDictionaries out;
  extract_model_attributes(nodes[0], out);
  EXPECT_EQ(out.at("m").at("k").text, "v");  // "8813" found several levels down
  EXPECT_FALSE(out.contains("deep"));         // "D007" only as a direct child
}

TEST(AttributeText, NumberForms) {
  struct Case {
    double value;
    const char* text;
  };
  // The rows fit one rule: take the shorter of the fixed and exponent forms, and the fixed one on
  // a tie. 10000 and 1e+04 both have five characters, so it stays fixed; 100000 has six against
  // five for 1e+05. Likewise 0.001 ties with 1e-03, but 0.0001 loses to 1e-04. Negative zero keeps
  // its sign.
  const Case cases[] = {{2, "2"},          {0.5, "0.5"},           {-3.25, "-3.25"},
                        {100, "100"},      {10000, "10000"},       {100000, "1e+05"},
                        {1e21, "1e+21"},   {0.001, "0.001"},       {0.0001, "1e-04"},
                        {1e6, "1e+06"},    {123456.789, "123456.789"}, {0.00025, "0.00025"},
                        {0.0, "0"},        {-0.0, "-0"},           {1e100, "1e+100"},
                        {std::numeric_limits<double>::denorm_min(), "5e-324"},
                        {-std::numeric_limits<double>::max(), "-1.7976931348623157e+308"},
                        // the shortest digits, then zeros: not the exact integer 440604943214576384
                        {440604943214576384.0, "440604943214576400"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(format_double(c.value), c.text);
  }
}

TEST(AttributeText, MatchesThePythonReference) {
  const char* source = std::getenv("PLENORA_SOURCE_DIR");
  // Must come before the command is built, since joining a null pointer to a std::string is
  // undefined.
  ASSERT_NE(source, nullptr);
  const std::string command = std::string("python3 ") + source +
                              "/tests/skpfile/number_text_reference.py 100000 20261227";
  FILE* pipe = ::popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  char buffer[65536];
  std::size_t n = 0;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // The output is read to its end first; pclose then waits for the script, and status 0 shows that
  // it ran through.
  ASSERT_EQ(::pclose(pipe), 0);
  std::istringstream lines(output);
  std::string bits;
  std::string expected;
  std::size_t checked = 0;
  std::size_t mismatches = 0;
  while (lines >> bits >> expected) {
    // Each line carries the value as the hexadecimal bits of the double, so no decimal parsing can
    // blur the input: 3ff0000000000000 is exactly 1.0.
    const double value = std::bit_cast<double>(std::stoull(bits, nullptr, 16));
    // The counter rises for each differing text, but the first five are printed, so a broad
    // failure stays readable and is still counted in full.
    if (format_double(value) != expected && ++mismatches <= 5) {
      ADD_FAILURE() << bits << ": " << format_double(value) << " != " << expected;
    }
    ++checked;
  }
  // Equals the count passed to the script. Without it, empty or cut-off output would pass with
  // zero mismatches.
  EXPECT_EQ(checked, 100000u);
  EXPECT_EQ(mismatches, 0u);
}

}  // namespace
