// Every character the program's texts can put on screen has a glyph in the GUI's fonts: the
// string literals of the sources are read at test time, so a new text with a character the
// atlas lacks (drawn as ImGui's fallback) fails here.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "gui/Theme.h"
#include "gui/support/GuiHarness.h"

namespace {

namespace fs = std::filesystem;

bool IsWordCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void AppendUtf8(std::string& out, std::uint32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

/// The code points of UTF-8 `bytes`; none when they are not UTF-8 (byte data, not text).
std::optional<std::vector<std::uint32_t>> DecodeUtf8(const std::string& bytes) {
  std::vector<std::uint32_t> codes;
  for (std::size_t i = 0; i < bytes.size();) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    if (length == 0 || i + length > bytes.size()) return std::nullopt;
    std::uint32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(bytes[i + k]);
      if ((next >> 6) != 0x2) return std::nullopt;
      code = (code << 6) | (next & 0x3F);
    }
    codes.push_back(code);
    i += static_cast<std::size_t>(length);
  }
  return codes;
}

/// The text of every string literal of a C++ source, adjacent literals joined as the compiler
/// joins them, escapes resolved; comments and character literals are skipped.
class LiteralReader {
 public:
  explicit LiteralReader(std::string source) : s_(std::move(source)) {}

  std::vector<std::string> Read() {
    std::vector<std::string> literals;
    std::optional<std::string> open;  // the literal being joined
    while (at_ < s_.size()) {
      const char c = s_[at_];
      if (c == '"') {
        const std::string text = RawPrefix() ? ReadRaw() : ReadEscaped();
        open = open ? *open + text : text;
        continue;
      }
      if (c == '/' && Next() == '/') {
        SkipTo("\n");
      } else if (c == '/' && Next() == '*') {
        at_ += 2;
        SkipTo("*/");
      } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
        ++at_;
      } else if (const std::size_t prefix = LiteralPrefix(); prefix > 0) {
        at_ += prefix;  // R, u8 and the like belong to the literal that follows
      } else {
        // Anything but white space and comments ends a run of adjacent literals.
        if (open) literals.push_back(*open);
        open.reset();
        if (c == '\'' && !StartsWithDigit()) {
          SkipQuoted('\'');
        } else {
          ++at_;  // a digit separator (100'000) or any other character
        }
      }
    }
    if (open) literals.push_back(*open);
    return literals;
  }

 private:
  char Next() const { return at_ + 1 < s_.size() ? s_[at_ + 1] : '\0'; }
  void SkipTo(std::string_view end) {
    const std::size_t found = s_.find(end, at_);
    at_ = found == std::string::npos ? s_.size() : found + end.size();
  }
  /// The length of a literal's prefix (R, u8, L, u8R, ...) starting a word at `at_`, or 0.
  std::size_t LiteralPrefix() const {
    if (at_ > 0 && IsWordCharacter(s_[at_ - 1])) return 0;
    for (const std::string_view prefix : {"u8R", "LR", "uR", "UR", "u8", "R", "L", "u", "U"}) {
      if (s_.compare(at_, prefix.size(), prefix) == 0 && at_ + prefix.size() < s_.size() &&
          s_[at_ + prefix.size()] == '"') {
        return prefix.size();
      }
    }
    return 0;
  }
  /// Whether the word before the quote is a number (a digit separator follows it).
  bool StartsWithDigit() const {
    std::size_t start = at_;
    while (start > 0 && IsWordCharacter(s_[start - 1])) --start;
    return start < at_ && s_[start] >= '0' && s_[start] <= '9';
  }
  /// Whether the quote at `at_` opens a raw literal (R, u8R, LR, uR, UR before it).
  bool RawPrefix() const {
    if (at_ == 0 || s_[at_ - 1] != 'R') return false;
    std::size_t start = at_ - 1;
    while (start > 0 && IsWordCharacter(s_[start - 1])) --start;
    const std::string_view prefix = std::string_view(s_).substr(start, at_ - start);
    return prefix == "R" || prefix == "u8R" || prefix == "LR" || prefix == "uR" || prefix == "UR";
  }
  void SkipQuoted(char quote) {
    for (++at_; at_ < s_.size() && s_[at_] != quote && s_[at_] != '\n'; ++at_) {
      if (s_[at_] == '\\') ++at_;
    }
    ++at_;
  }
  std::string ReadRaw() {
    const std::size_t paren = s_.find('(', at_);
    const std::string close = ")" + s_.substr(at_ + 1, paren - at_ - 1) + "\"";
    const std::size_t end = s_.find(close, paren);
    std::string text = s_.substr(paren + 1, end - paren - 1);
    at_ = end + close.size();
    return text;
  }
  std::string ReadEscaped() {
    std::string text;
    for (++at_; at_ < s_.size() && s_[at_] != '"' && s_[at_] != '\n';) {
      if (s_[at_] != '\\') {
        text += s_[at_++];
        continue;
      }
      const char kind = s_[at_ + 1];
      at_ += 2;
      if (kind == 'x') {
        unsigned value = 0;
        while (at_ < s_.size() && HexValue(s_[at_]) >= 0) value = value * 16 + static_cast<unsigned>(HexValue(s_[at_++]));
        text += static_cast<char>(value & 0xFF);
      } else if (kind == 'u' || kind == 'U') {
        std::uint32_t value = 0;
        for (int k = 0; k < (kind == 'u' ? 4 : 8); ++k) value = value * 16 + static_cast<std::uint32_t>(HexValue(s_[at_++]));
        AppendUtf8(text, value);
      } else if (kind >= '0' && kind <= '7') {
        unsigned value = static_cast<unsigned>(kind - '0');
        for (int k = 0; k < 2 && s_[at_] >= '0' && s_[at_] <= '7'; ++k) value = value * 8 + static_cast<unsigned>(s_[at_++] - '0');
        text += static_cast<char>(value & 0xFF);
      } else {
        constexpr std::string_view kFrom = "ntrabfv";
        constexpr std::string_view kTo = "\n\t\r\a\b\f\v";
        const std::size_t simple = kFrom.find(kind);
        text += simple == std::string_view::npos ? kind : kTo[simple];
      }
    }
    ++at_;
    return text;
  }

  std::string s_;
  std::size_t at_ = 0;
};

/// Every printable code point of the sources' texts, with one file that uses it.
std::map<std::uint32_t, std::string> SourceCodePoints(const fs::path& root) {
  std::map<std::uint32_t, std::string> codes;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const fs::path& path = entry.path();
    if (!entry.is_regular_file() || (path.extension() != ".cpp" && path.extension() != ".h")) continue;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    for (const std::string& literal : LiteralReader(text.str()).Read()) {
      const std::optional<std::vector<std::uint32_t>> decoded = DecodeUtf8(literal);
      if (!decoded) continue;
      for (const std::uint32_t code : *decoded) {
        if (code >= 0x20 && code != 0x7F) codes.try_emplace(code, fs::relative(path, root).string());
      }
    }
  }
  return codes;
}

TEST(GuiGlyphs, TheReaderFindsTheTextsOfLiteralsAndNothingElse) {
  const std::string source =
      "// \"\xE2\x9C\x97 in a comment\"\n"
      "/* \"\xE2\x98\x85\" */ constexpr int kCount = 100'000; char c = U'\"';\n"
      "const char* a = \"\\xE2\\x9C\" \"\\x93 done\";  // joined\n"
      "const char* b = \"\\u2192 \\303\\227\" R\"x(raw \"quoted\")x\";\n"
      "const char* d = \"\\x89PNG\";\n";
  const std::vector<std::string> literals = LiteralReader(source).Read();
  const std::vector<std::string> expected = {"\xE2\x9C\x93 done", "\xE2\x86\x92 \xC3\x97raw \"quoted\"",
                                             "\x89PNG"};
  EXPECT_EQ(literals, expected);
  EXPECT_FALSE(DecodeUtf8(literals[2]));
}

TEST(GuiGlyphs, TheTextAndHeadingFontsHoldEveryCharacterTheProgramsTextsUse) {
  gui_test::GuiHarness harness;
  harness.Frame();
  const std::map<std::uint32_t, std::string> codes = SourceCodePoints(fs::path(PLENORA_SOURCE_DIR) / "src");
  // The reader sees the texts the status bar and the file browser draw.
  ASSERT_TRUE(codes.contains(0x2713)) << "the tick of finished steps";
  ASSERT_TRUE(codes.contains(0xE011)) << "the crumb separator";
  struct Face {
    gui::FontRole role;
    float size;
    const char* name;
  };
  constexpr Face kFaces[] = {{gui::FontRole::Text, 14, "text 14"},       {gui::FontRole::Text, 20, "text 20"},
                             {gui::FontRole::Heading, 14, "heading 14"}, {gui::FontRole::Heading, 16, "heading 16"},
                             {gui::FontRole::Heading, 20, "heading 20"}};
  for (const Face& face : kFaces) {
    ImFont* font = gui::FontFor(face.role, face.size);
    ASSERT_NE(font, nullptr) << face.name;
    ASSERT_EQ(font->FontSize, face.size) << face.name;
    for (const auto& [code, file] : codes) {
      const ImFontGlyph* glyph = font->FindGlyphNoFallback(static_cast<ImWchar>(code));
      EXPECT_NE(glyph, nullptr) << face.name << " lacks U+" << std::hex << std::uppercase << code << " (used in "
                                << file << ")";
    }
  }
}

TEST(GuiGlyphs, TheLetteringHoldsTheWordmarksLetters) {
  gui_test::GuiHarness harness;
  harness.Frame();
  ImFont* lettering = gui::FontFor(gui::FontRole::Lettering);
  ASSERT_NE(lettering, nullptr);
  for (const ImWchar code : std::initializer_list<ImWchar>{'p', 'l', 'e', 'n', 'o', 'r', 'a', 0x0131}) {
    EXPECT_NE(lettering->FindGlyphNoFallback(code), nullptr) << "U+" << std::hex << code;
  }
}

}  // namespace
