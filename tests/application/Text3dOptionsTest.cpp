// 3D text settings: the stored JSON read strictly (every damaged or out-of-range form gives
// none), written compactly in sorted order, and definitions recognised as editable 3D text.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "application/Text3dOptions.h"
#include "model/ModelBuilder.h"

namespace application {
namespace {

/// A model with one definition of `name`, carrying `stored` as its 3D text settings when given.
struct OneDefinition {
  // Returned together with the definition so that the handle is read while its model still exists.
  model::Model model;
  model::ComponentDefinition definition;
};

// Stores the text exactly as given, without parsing it, which is how the tests get damaged JSON
// into a definition. With no stored text the definition carries no 3D text settings at all, which
// is a different case from unreadable ones.
OneDefinition DefinitionWith(std::string name, std::optional<std::string> stored) {
  model::ModelBuilder b(model::LengthUnit::Metres, 1, 0, 0, {});
  const model::ComponentDefinition definition = b.AddDefinition(std::move(name), {});
  if (stored) {
    EXPECT_TRUE(b.SetDefinitionPluginData(definition, std::string(kText3dPluginId), *stored).has_value());
  }
  auto model = b.Finish();
  EXPECT_TRUE(model.has_value());
  return {std::move(*model), definition};
}

TEST(Text3dSettings, ReadsOnlyCompleteInRangeSettings) {
  struct Case {
    const char* name;
    const char* stored;
    // Empty when the stored text has to be refused.
    std::optional<Text3dOptions> read;
  };
  const Text3dOptions ag{"Ag", 1.0, 0.1, false, "f"};
  // The rows from "string version" to "height beyond a double" each change one member of the first
  // row, so a failure points at one check. Numbers may be written as integers or with a fraction,
  // but types aren't converted: version 1.0 passes and "1" doesn't, and upright 0 isn't false.
  // Depth may be zero while height may not, and 1e999 is too large for a double.
  const Case cases[] = {
      {"as written", R"({"depth":0.1,"font":"f","height":1.0,"text":"Ag","upright":false,"version":1})", ag},
      {"floating version, members in any order, extra member",
       R"({"version":1.0,"style":"bold","text":"Ag","font":"f","upright":false,"height":1,"depth":0.1})", ag},
      {"integer height reads as a double", R"({"depth":0,"font":"","height":2,"text":"x","upright":true,"version":1})",
       Text3dOptions{"x", 2.0, 0.0, true, ""}},
      {"string version", R"({"depth":0.1,"font":"f","height":1.0,"text":"Ag","upright":false,"version":"1"})", {}},
      {"version 2", R"({"depth":0.1,"font":"f","height":1.0,"text":"Ag","upright":false,"version":2})", {}},
      {"no version", R"({"depth":0.1,"font":"f","height":1.0,"text":"Ag","upright":false})", {}},
      {"no font", R"({"depth":0.1,"height":1.0,"text":"Ag","upright":false,"version":1})", {}},
      {"text a number", R"({"depth":0.1,"font":"f","height":1.0,"text":5,"upright":false,"version":1})", {}},
      {"upright a number", R"({"depth":0.1,"font":"f","height":1.0,"text":"Ag","upright":0,"version":1})", {}},
      {"height zero", R"({"depth":0.1,"font":"f","height":0,"text":"Ag","upright":false,"version":1})", {}},
      {"negative depth", R"({"depth":-0.1,"font":"f","height":1.0,"text":"Ag","upright":false,"version":1})", {}},
      {"height beyond a double", R"({"depth":0.1,"font":"f","height":1e999,"text":"Ag","upright":false,"version":1})", {}},
      {"not an object", R"([1, 2])", {}},
      {"not JSON", R"({"depth":0.1,)", {}},
      {"a comment", R"({"depth":0.1, /* no */ "font":"f","height":1.0,"text":"Ag","upright":false,"version":1})", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every row uses a name that counts as 3D text when no settings are stored, so a refusal can
    // come only from the settings.
    const OneDefinition d = DefinitionWith("3D Text", c.stored);
    EXPECT_EQ(ReadText3dSettings(d.definition), c.read);
    EXPECT_EQ(IsText3dComponent(d.definition), c.read.has_value());  // damaged settings outweigh the name
  }
  // The name never stands in for settings: a component can be recognised as 3D text and still have
  // none to read.
  EXPECT_FALSE(ReadText3dSettings(DefinitionWith("3D Text", std::nullopt).definition).has_value());
  EXPECT_FALSE(ReadText3dSettings(model::ComponentDefinition{}).has_value());
}

TEST(Text3dSettings, WritesCompactSortedMembersThatReadBack) {
  const Text3dOptions options{"Text", 0.5, 0.1, true, ""};
  const std::string written = WriteText3dSettings(options);
  // The version is added by the writer and isn't a field of the options. The reader refuses
  // settings without it.
  EXPECT_EQ(written, R"({"depth":0.1,"font":"","height":0.5,"text":"Text","upright":true,"version":1})");
  // The empty name can't identify 3D text, so the settings are read back on their own merit.
  EXPECT_EQ(ReadText3dSettings(DefinitionWith("", written).definition), options);

  const Text3dOptions whole{"Größe\n2", 1.0, 0.0, false, "system/DejaVu Sans/Book"};
  // Whole numbers keep their decimal point (1.0, 0.0), the line break is escaped, and the
  // non-ASCII letters are written as plain UTF-8.
  EXPECT_EQ(WriteText3dSettings(whole),
            "{\"depth\":0.0,\"font\":\"system/DejaVu Sans/Book\",\"height\":1.0,\"text\":\"Größe\\n2\",\"upright\":false,"
            "\"version\":1}");
  EXPECT_EQ(ReadText3dSettings(DefinitionWith("", WriteText3dSettings(whole)).definition), whole);

  // A stored text that would not read again must not come out of the writer as valid UTF-8
  // claiming to be the options: the bad byte becomes U+FFFD.
  const std::string bad = WriteText3dSettings({"a\xff", 1.0, 0.0, false, ""});
  // The byte 0xFF can't occur in UTF-8. It comes back as the three bytes EF BF BD, so these
  // settings can be read but no longer equal the options that were written.
  const auto reread = ReadText3dSettings(DefinitionWith("", bad).definition);
  ASSERT_TRUE(reread.has_value());
  EXPECT_EQ(reread->text, "a\xEF\xBF\xBD");
}

TEST(Text3dSettings, OptionsCompareFieldByField) {
  const Text3dOptions a{"A", 1.0, 0.0, false, "f"};
  Text3dOptions negativeZero = a;
  // Negative zero has other bits than zero but compares equal, so the comparison has to go by
  // value and not by bytes.
  negativeZero.depth = -0.0;
  EXPECT_EQ(a, negativeZero);
  // The unary plus turns each lambda into a plain function pointer; without it the list would hold
  // five different types and not compile.
  for (auto change : {+[](Text3dOptions& o) { o.text = "a"; }, +[](Text3dOptions& o) { o.height = 2; },
                      +[](Text3dOptions& o) { o.depth = 0.5; }, +[](Text3dOptions& o) { o.upright = true; },
                      +[](Text3dOptions& o) { o.font = "g"; }}) {
    // A fresh copy each time, so exactly one field differs from the original.
    Text3dOptions other = a;
    change(other);
    EXPECT_NE(a, other);
  }
  const double inf = std::numeric_limits<double>::infinity();
  // The smallest positive double is accepted: height has to be above zero, with no minimum size.
  // Empty text passes this check as well.
  EXPECT_TRUE(AreValidText3dOptions({"", std::numeric_limits<double>::denorm_min(), 0.0, false, ""}));
  // Infinity is greater than zero, and NaN fails every ordering comparison, so a test such as
  // depth < 0 would let it through. Both need a check that the value is finite.
  EXPECT_FALSE(AreValidText3dOptions({"", inf, 0.0, false, ""}));
  EXPECT_FALSE(AreValidText3dOptions({"", 1.0, std::nan(""), false, ""}));
}

TEST(Text3dComponents, WithoutSettingsTheNameDecides) {
  struct Case {
    const char* name;
    bool text3d;
  };
  // The name has to be exactly "3D Text" or go on with " (" or "#", and what follows isn't
  // examined, so the unfinished "3D Text (" counts. "3D Text(2)" lacks the space, "3D Text 2"
  // lacks the bracket, and case matters.
  const Case cases[] = {{"3D Text", true},       {"3D Text (2)", true},  {"3D Text (", true},
                        {"3D Text#1", true},     {"3D Text#", true},     {"3d text", false},
                        {"3D TEXT", false},      {"3D Texts", false},    {"3D Text 2", false},
                        {"3D Text(2)", false},   {"3D Tex", false},      {"", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(IsText3dComponent(DefinitionWith(c.name, std::nullopt).definition), c.text3d);
  }
  EXPECT_FALSE(IsText3dComponent(model::ComponentDefinition{}));
}

}  // namespace
}  // namespace application
