// The XML scanners against the same rules written as regular expressions and run through
// std::regex on small texts: a table of cases, random texts and random mutations of the table.
// Entity decoding likewise, and a 50 MB style text read in linear time.
#include <gtest/gtest.h>

#include <random>
#include <regex>

#include "skpfile/src/xml/StyleXml.h"
#include "skpfile/src/xml/XmlEntities.h"
#include "skpfile/src/xml/XmlScan.h"

namespace {

namespace xml = skpfile::xml;

// The groups are non-capturing, so in each pattern built on this prefix the attributes stay
// capture group 1. At most one namespace prefix is accepted: "<ns:material" matches, while
// "<a:b:material" does not, because the character class holds no colon.
constexpr const char* kPrefix = "<(?:[A-Za-z_][\\w.-]*:)?";

// One match as both sides report it: begin, end and the groups (absent ones as "<none>").
struct Found {
  // Byte offsets into the searched text, with end one past the last matched byte. Keyed values
  // leave both at zero.
  std::size_t begin = 0;
  std::size_t end = 0;
  std::vector<std::string> groups;
  bool operator==(const Found&) const = default;
};

// GoogleTest picks this up to print both lists when a comparison fails.
std::ostream& operator<<(std::ostream& out, const Found& f) {
  out << "[" << f.begin << "," << f.end << ")";
  for (const std::string& g : f.groups) out << " {" << g << "}";
  return out;
}

std::vector<Found> RegexAll(const std::regex& pattern, const std::string& text, bool firstOnly) {
  std::vector<Found> all;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern);
       it != std::sregex_iterator(); ++it) {
    Found f;
    f.begin = static_cast<std::size_t>(it->position(0));
    f.end = f.begin + static_cast<std::size_t>(it->length(0));
    for (std::size_t g = 1; g < it->size(); ++g) {
      // A group that took no part in the match must stay distinct from an empty one:
      // "<screenimage/>" has no body, while "<screenimage></screenimage>" has an empty body.
      f.groups.push_back((*it)[g].matched ? (*it)[g].str() : "<none>");
    }
    all.push_back(f);
    if (firstOnly) break;
  }
  return all;
}

// Copies the match into owned strings. hasBody has to agree with the pattern's second capture
// group, otherwise the group counts differ and every match compares unequal.
Found FromElement(const xml::ElementMatch& m, bool hasBody) {
  Found f{m.begin, m.end, {std::string(m.attributes)}};
  if (hasBody) f.groups.push_back(m.body ? std::string(*m.body) : "<none>");
  return f;
}

// Every scanner with its pattern; `iterate` compares all matches, not only the first.
struct Scanner {
  const char* name;
  std::regex pattern;
  bool iterate;
  std::function<std::vector<Found>(const std::string&)> scan;
};

std::regex Icase(const std::string& p) {
  return std::regex(p, std::regex::ECMAScript | std::regex::icase);
}

// Repeats the search from the end of the previous match, as the regex iterator does, so matches
// never overlap. The callback must return offsets into the whole text, not relative to `from`, and
// a match must not be empty or the loop would not advance.
template <typename Find>
std::vector<Found> ScanAll(const std::string& text, bool iterate, Find find) {
  std::vector<Found> all;
  std::size_t from = 0;
  while (const auto m = find(text, from)) {
    all.push_back(*m);
    if (!iterate) break;
    from = m->end;
  }
  return all;
}

std::vector<Scanner> MakeScanners() {
  std::vector<Scanner> s;
  for (const char* name : {"material", "texture", "style"}) {
    // The word boundary rejects longer names: in "<materials name='x'><material>" the first match
    // is [20,30) with empty attributes. The lambda outlives the loop pass, so it captures the name
    // pointer by value; that pointer refers to a string literal.
    s.push_back({name, Icase(std::string(kPrefix) + name + "\\b([^>]*)>"), false,
                 [name](const std::string& t) {
                   return ScanAll(t, false, [&](const std::string& x, std::size_t from) {
                     const auto m = xml::find_start_tag(x, name, xml::TagEnd::Closed, from);
                     return m ? std::optional<Found>(FromElement(*m, false)) : std::nullopt;
                   });
                 }});
  }
  // No closing bracket is needed. "<image path='/./pic.jpg'" matches to the end of the text as
  // [0,24), and when a ">" does follow, it stays outside the match.
  s.push_back({"open image", Icase(std::string(kPrefix) + "image\\b([^>]*)"), false,
               [](const std::string& t) {
                 return ScanAll(t, false, [&](const std::string& x, std::size_t from) {
                   const auto m = xml::find_start_tag(x, "image", xml::TagEnd::Open, from);
                   return m ? std::optional<Found>(FromElement(*m, false)) : std::nullopt;
                 });
               }});
  for (const char* name : {"item", "variant"}) {
    // The lazy body stops at the nearest closing tag, whose prefix need not equal the opening one.
    // A self-closing tag gets no special treatment: "<item id='1'/><x><ITEM>b</item>" is one match
    // with attributes " id='1'/" and body "<x><ITEM>b".
    s.push_back({name,
                 Icase(std::string(kPrefix) + name + "\\b([^>]*)>([\\s\\S]*?)</(?:[A-Za-z_][\\w.-]*:)?" +
                       name + ">"),
                 true, [name](const std::string& t) {
                   return ScanAll(t, true, [&](const std::string& x, std::size_t from) {
                     const auto m = xml::find_element(x, name, from);
                     return m ? std::optional<Found>(FromElement(*m, true)) : std::nullopt;
                   });
                 }});
  }
  // Here the attributes are lazy too, so "/>" is tried before the slash is taken as an attribute
  // character. Quotes do not shield it: "<screenimage x='/>'>" matches [0,18) with attributes "
  // x='" and no body.
  s.push_back({"screenimage",
               Icase(std::string(kPrefix) +
                     "screenimage\\b([^>]*?)(?:/>|>([\\s\\S]*?)</(?:[A-Za-z_][\\w.-]*:)?screenimage>)"),
               true, [](const std::string& t) {
                 return ScanAll(t, true, [&](const std::string& x, std::size_t from) {
                   const auto m = xml::find_screen_image(x, from);
                   return m ? std::optional<Found>(FromElement(*m, true)) : std::nullopt;
                 });
               }});
  // Nothing anchors the start of a name, so "1ab="x"" yields the attribute "ab" at offset 1. Each
  // quote style has its own value group, and one of the two is absent in each match.
  s.push_back({"attribute",
               std::regex("([A-Za-z_][\\w.:-]*)\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)')"), true,
               [](const std::string& t) {
                 return ScanAll(t, true, [&](const std::string& x, std::size_t from) -> std::optional<Found> {
                   const auto a = xml::find_attribute(x, from);
                   if (!a) return std::nullopt;
                   // The regex reports the value in the group of its quote.
                   const char quote = x[a->end - 1];
                   // The name is a view into the searched text, so subtracting the pointers gives
                   // its offset. This holds only while the scanner returns views rather than
                   // copies.
                   const std::size_t begin = static_cast<std::size_t>(a->name.data() - x.data());
                   return Found{begin, a->end,
                                {std::string(a->name), quote == '"' ? std::string(a->value) : "<none>",
                                 quote == '\'' ? std::string(a->value) : "<none>"}};
                 });
               }});
  for (const char* key : {"name", "type", "file_name"}) {
    // The key must follow whitespace or the start, so "colorizeType='1' type='2'" gives "2" for
    // type. Opening and closing quotes may differ: "name='a" b" gives "a".
    s.push_back({key,
                 Icase(std::string("(?:^|\\s)") + key + "\\s*=\\s*[\"']([^\"']*)[\"']"), false,
                 [key](const std::string& t) {
                   std::vector<Found> all;
                   const auto v = xml::find_keyed_value(t, key);
                   // Only the value is compared: the scanner reports no positions.
                   if (v) all.push_back(Found{0, 0, {std::string(*v)}});
                   return all;
                 }});
  }
  return s;
}

// Clears the positions on the regex side so that they equal the zeros the keyed scanners report.
std::vector<Found> ValuesOnly(std::vector<Found> all) {
  for (Found& f : all) f.begin = f.end = 0;
  return all;
}

// Rows are also picked by index from a seeded generator, so adding or reordering them changes the
// mutated texts.
const std::vector<std::string> kTable = {
    "<Material Name='Brick' colorRed='200'>",
    "<ns:material name=\"a\">",
    "<x:Texture textureFilename=\"t.png\" xScale=\"2\"/>",
    "<material:material x>",
    "<materials name='x'><material>",
    "<a.b-c:MATERIAL\tname = 'q\">",
    "<material",
    "<image path='/./pic.jpg'",
    "<style name='s' desc='d'><item id='7'><variant type='3'>  abc \n</variant></item>",
    "<item id='1'/><x><ITEM>b</item>",
    "<item id='2'><variant>a</variant><variant>b</variant></item>",
    "<p:item><v:variant type='2'>x</p:variant></q:ITEM>",
    "<screenimage name='a'/><screenimage name='b'><image path='p' file_name='f'></screenimage>",
    "<screenimage a=\"1\" b='2' name='n'>x</ns:screenimage>",
    "<screenimage x='/>'>",
    "a=\"1\" b='2' c=\"x' d='y\" e",
    "1ab=\"x\" _:z.-y = 'v'",
    " name=\"a\" NAME='b'",
    "colorizeType='1' type='2'",
    "name='a\" b",
    "\ttype\n=\v\"x\"",
    "file_name=\"f\" path='p'",
};

// Tokens must not be empty: Mutate writes a token's first byte, which would be a NUL. For the last
// token that byte alone is incomplete UTF-8, so malformed text is exercised as well.
const std::vector<std::string> kTokens = {
    "<", ">", "/", "/>", "</", ":", "ns:", "a", "B", "_", "1", "-", ".", "=", "\"", "'", " ",
    "\t", "\n", "\v", "item", "ITEM", "variant", "material", "Material", "screenimage",
    "ScreenImage", "image", "style", "texture", "name", "NAME", "type", "file_name", "x",
    "\xC3\xA9"};

std::string RandomText(std::mt19937& rng, std::size_t maxTokens) {
  std::uniform_int_distribution<std::size_t> count(0, maxTokens);
  std::uniform_int_distribution<std::size_t> pick(0, kTokens.size() - 1);
  std::string text;
  for (std::size_t i = count(rng); i > 0; --i) text += kTokens[pick(rng)];
  return text;
}

std::string Mutate(std::string text, std::mt19937& rng) {
  std::uniform_int_distribution<int> edits(1, 3);
  for (int e = edits(rng); e > 0; --e) {
    // Rebuilt for each edit because the length changes. The upper bound includes the end of the
    // text, where an insertion appends and the other two edits do nothing.
    std::uniform_int_distribution<std::size_t> at(0, text.size());
    const std::size_t pos = at(rng);
    switch (std::uniform_int_distribution<int>(0, 2)(rng)) {
      case 0:
        text.insert(pos, RandomText(rng, 2));
        break;
      case 1:
        if (pos < text.size()) text.erase(pos, 1 + rng() % 3);
        break;
      case 2:
        if (pos < text.size()) text[pos] = kTokens[rng() % kTokens.size()][0];
        break;
    }
  }
  return text;
}

// Whether the regular expression matched at all (so that the random texts exercise matches).
bool ExpectAgreement(const Scanner& s, const std::string& text) {
  std::vector<Found> expected = RegexAll(s.pattern, text, !s.iterate);
  std::vector<Found> actual = s.scan(text);
  // Keyed scanners are recognised by name, so a new one in MakeScanners must be listed here too,
  // or its regex positions would be compared with zeros.
  if (std::string_view(s.name) == "name" || std::string_view(s.name) == "type" ||
      std::string_view(s.name) == "file_name") {
    expected = ValuesOnly(expected);
  }
  EXPECT_EQ(actual, expected) << s.name << " over \"" << text << "\"";
  return !expected.empty();
}

TEST(XmlScan, AgreesWithThePatternsOnTheTable) {
  for (const Scanner& s : MakeScanners()) {
    for (const std::string& text : kTable) ExpectAgreement(s, text);
  }
}

TEST(XmlScan, AgreesWithThePatternsOnRandomTexts) {
  std::mt19937 rng(40);
  const std::vector<Scanner> scanners = MakeScanners();
  std::vector<int> matched(scanners.size(), 0);
  for (int i = 0; i < 6000; ++i) {
    const std::string text =
        i % 2 == 0 ? RandomText(rng, 14) : Mutate(kTable[rng() % kTable.size()], rng);
    for (std::size_t k = 0; k < scanners.size(); ++k) {
      if (ExpectAgreement(scanners[k], text)) ++matched[k];
    }
    // The expectations do not abort, so all scanners are checked on the failing text before the
    // run stops.
    if (HasFailure()) return;
  }
  for (std::size_t k = 0; k < scanners.size(); ++k) {
    // Guards against empty agreement, where neither side finds anything in nearly all texts.
    EXPECT_GT(matched[k], 30) << scanners[k].name << " rarely matched: the texts are too weak";
  }
}

// Decoding as a regular-expression replacement: the reference.
std::string ReferenceDecode(const std::string& text) {
  // Named entities are case-sensitive and at least one digit is required, so "&LT;" and "&#x;"
  // remain as written.
  static const std::regex kReference("&(lt|gt|amp|apos|quot|#[0-9]+|#[xX][0-9a-fA-F]+);");
  std::string out;
  auto last = text.cbegin();
  for (auto it = std::sregex_iterator(text.begin(), text.end(), kReference);
       it != std::sregex_iterator(); ++it) {
    out.append(last, (*it)[0].first);
    // Moving past the entity before decoding it means output is never decoded again: "&amp;lt;"
    // becomes "&lt;".
    last = (*it)[0].second;
    const std::string g = (*it)[1].str();
    if (g == "lt") out += '<';
    else if (g == "gt") out += '>';
    else if (g == "amp") out += '&';
    else if (g == "apos") out += '\'';
    else if (g == "quot") out += '"';
    else {
      const bool hex = g[1] == 'x' || g[1] == 'X';
      unsigned long long v = 0;
      try {
        v = std::stoull(g.substr(hex ? 2 : 1), nullptr, hex ? 16 : 10);
      } catch (const std::out_of_range&) {
        // Numbers too big for the type saturate, so they fall into the range check below and the
        // entity is kept as text.
        v = ~0ull;
      }
      if (v > 0xFFFFFFFFull) {
        out += (*it)[0].str();
        continue;
      }
      // Keeps the low byte only. For 4294967295 the lead value exceeds a byte and is cut to FF,
      // giving FF BF BF BF.
      const auto p = [&](unsigned long long b) { out += static_cast<char>(b & 0xFF); };
      // UTF-8 by size of the value: 0x20AC takes three bytes, E2 from the top four bits, then 82
      // and AC from six bits each.
      if (v < 0x80) p(v);
      else if (v < 0x800) { p(0xC0 | (v >> 6)); p(0x80 | (v & 0x3F)); }
      else if (v < 0x10000) { p(0xE0 | (v >> 12)); p(0x80 | ((v >> 6) & 0x3F)); p(0x80 | (v & 0x3F)); }
      else { p(0xF0 | (v >> 18)); p(0x80 | ((v >> 12) & 0x3F)); p(0x80 | ((v >> 6) & 0x3F)); p(0x80 | (v & 0x3F)); }
    }
  }
  out.append(last, text.cend());
  return out;
}

TEST(XmlEntities, Table) {
  struct Case {
    const char* in;
    // A std::string because the result for "&#0;" is a single NUL, which a C string could not
    // carry.
    std::string out;
  };
  const Case cases[] = {
      {"a &lt; b &amp;&amp; c", "a < b && c"},
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#xe9;", "\xC3\xA9"},
      {"&#x20AC;", "\xE2\x82\xAC"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
      {"&amp;lt;", "&lt;"},
      {"&LT; &nbsp; &#; &#x; &amp", "&LT; &nbsp; &#; &#x; &amp"},
      {"&#99999999999;", "&#99999999999;"},
      {"&#4294967295;", "\xFF\xBF\xBF\xBF"},
      {"&#0;", std::string(1, '\0')},
      {"no ampersand", "no ampersand"},
      {"&quot;&apos;&gt;", "\"'>"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(skpfile::decode_xml_entities(c.in), c.out);
    // Checking the reference against the same handwritten results ties it down before the random
    // test relies on it.
    EXPECT_EQ(ReferenceDecode(c.in), c.out);
  }
}

TEST(XmlEntities, AgreesWithTheReferenceOnRandomTexts) {
  // Fragments rather than whole entities, so broken, nested and unterminated forms arise along
  // with valid ones.
  const std::vector<std::string> tokens = {"&", ";", "#", "x", "X", "lt", "gt", "amp", "apos",
                                           "quot", "0", "9", "1F", "a", "g", "&#", "&#x", " "};
  std::mt19937 rng(7);
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (std::size_t n = rng() % 10; n > 0; --n) text += tokens[rng() % tokens.size()];
    ASSERT_EQ(skpfile::decode_xml_entities(text), ReferenceDecode(text)) << text;
  }
}

TEST(XmlScan, FiftyMegabyteStyleReads) {
  // Items with long bodies, then one unclosed item: the lazy bodies and the failed search
  // stay linear.
  std::string text = "<style name='big'>";
  // About 5,049 bytes each, so the text holds roughly 9,900 copies.
  const std::string item = "<item id='1'><variant type='2'>" + std::string(5000, 'v') +
                           "</variant></item>\n";
  while (text.size() < 50'000'000) text += item;
  text += "<item id='2'><variant>" + std::string(1000, 'x');
  const auto style = skpfile::scan_style(
      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
  ASSERT_TRUE(style);
  // The closed items share id 1 and end up as one entry; the unclosed item with id 2 adds none.
  ASSERT_EQ(style->items.size(), 1u);
  EXPECT_EQ(style->items.at(1).value.size(), 5000u);
}

}  // namespace
