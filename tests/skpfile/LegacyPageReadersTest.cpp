// The page scan's class checks and back-reference lists.
#include <gtest/gtest.h>

#include "skpfile/src/legacy/PageReaders.h"
#include "support/RecordWriter.h"

namespace {

using namespace skptest;
using skpfile::detail::ClassTagKind;
using skpfile::detail::PageClassRegistry;
using skpfile::detail::R;

// The message of the failure `read` returns, or "no failure".
template <typename Read>
std::string PageFailure(const Read& read) {
  // Works for results of different value types, because it uses no more than the test for success
  // and the error's message.
  const auto result = read();
  return result ? "no failure" : result.error().message;
}

// The bytes behind a declaration's tag: schema, name length, name. The tag itself is left out, as
// the tests pass its kind to the reader separately.
Bytes Declaration(std::uint16_t schema, const std::string& name) {
  Bytes b = Cat({U16(schema), U16(static_cast<std::uint16_t>(name.size()))});
  b.insert(b.end(), name.begin(), name.end());
  return b;
}

TEST(LegacyPageReaders, ClassChecks) {
  PageClassRegistry registry;
  const Bytes page = Declaration(7, "CViewPage");
  R r{page, 0};
  // The declaration is read from the bytes and files schema 7 under the class name. Later
  // references return that schema without reading anything.
  EXPECT_EQ(read_page_class(registry, r, ClassTagKind::declaration, 0, "CViewPage"), 7);
  EXPECT_EQ(r.position, page.size());
  // The first reference ties the class to slot 12, because the declaration gave no slot to compare
  // with. Another reference to 12 passes, and one to 13 is refused.
  EXPECT_EQ(read_page_class(registry, r, ClassTagKind::reference, 12, "CViewPage"), 7);
  EXPECT_EQ(read_page_class(registry, r, ClassTagKind::reference, 12, "CViewPage"), 7);
  EXPECT_EQ(PageFailure([&] { return read_page_class(registry, r, ClassTagKind::reference, 13, "CViewPage"); }),
            "CViewPage class-ref to another slot");
  // CCamera has not been declared to this registry, so there is no schema to return.
  EXPECT_EQ(PageFailure([&] { return read_page_class(registry, r, ClassTagKind::reference, 14, "CCamera"); }),
            "CCamera object of an unknown schema");
  const Bytes camera = Declaration(2, "CCamera");
  R c{camera, 0};
  EXPECT_EQ(PageFailure([&] { return read_page_class(registry, c, ClassTagKind::declaration, 0, "CViewPage"); }),
            "expected a CViewPage declaration");
}

TEST(LegacyPageReaders, BackReferenceLists) {
  // Three references in ten bytes: 3 and 9 as plain 16-bit tags, and 70000, too large for one, as
  // 7FFF followed by 32 bits.
  const Bytes good = Cat({U16(3), U16(0x7FFF), U32(70000), U16(9)});
  R r{good, 0};
  EXPECT_EQ(read_backref_list(r, 3), (std::vector<std::uint64_t>{3, 70000, 9}));
  EXPECT_EQ(r.position, good.size());
  struct Case {
    const char* what;
    Bytes bytes;
    std::uint64_t count;
    std::string failure;
  };
  // The count is checked against the bytes left before anything is read: three references need at
  // least 6 bytes, so 5 are too few. The remaining cases have enough bytes but hold a tag that is
  // null or stands for a class, which the top bit marks in both tag sizes.
  const Case cases[] = {
      {"count 3 with 5 bytes", Bytes(5, 1), 3, "implausible ref count"},
      {"count 2^32 with 8 bytes", Bytes(8, 1), 1ull << 32, "implausible ref count"},
      {"big tag of a class", Cat({U16(0x7FFF), U32(0x80000001)}), 1, "expected a back-ref"},
      {"null", U16(0), 1, "expected a back-ref"},
      {"declaration", U16(0xFFFF), 1, "expected a back-ref"},
      {"class reference", U16(0x8002), 1, "expected a back-ref"},
  };
  for (const Case& c : cases) {
    R cursor{c.bytes, 0};
    EXPECT_EQ(PageFailure([&] { return read_backref_list(cursor, c.count); }), c.failure) << c.what;
  }
}

}  // namespace
