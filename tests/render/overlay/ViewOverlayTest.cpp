// Shared point lists and the recorder calls that hand them to items without a copy.
#include "render/ViewOverlay.h"

#include <gtest/gtest.h>

#include <span>
#include <utility>
#include <variant>
#include <vector>

namespace {

using P3 = cgmath::Point3<double>;
using viewport::OverlayLine;
using viewport::OverlayPrimitiveKind;
using viewport::SharedLines;
using viewport::SharedPoints;

// Buffer addresses tell a move from a copy here: equal data() pointers mean the list took or
// shares the storage, while operator== compares contents only and so cannot tell the two apart.
TEST(SharedListTest, MovedVectorsAreTakenSpansAndLvaluesCopiedAndCopiesShare) {
  std::vector<P3> points{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // Read before the move, because afterwards the vector no longer owns this buffer.
  const P3* buffer = points.data();
  const SharedPoints taken(std::move(points));
  EXPECT_EQ(taken.data(), buffer) << "a moved-in vector keeps its buffer";
  ASSERT_EQ(taken.size(), 3u);
  EXPECT_EQ(taken[1], (P3{4, 5, 6}));
  EXPECT_EQ(taken.back(), (P3{7, 8, 9}));
  EXPECT_EQ(taken.end() - taken.begin(), 3);

  // Copying a list adds another reader of the same buffer; no points are duplicated.
  const SharedPoints copy = taken;
  EXPECT_TRUE(copy.SharesBufferWith(taken));
  EXPECT_EQ(copy.data(), buffer);

  const std::vector<P3> source{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  // The braces around source matter: with parentheses this line would declare a function taking a
  // span named source, not a list.
  const SharedPoints fromSpan(std::span<const P3>{source});
  const SharedPoints fromLvalue(source);
  for (const SharedPoints* copied : {&fromSpan, &fromLvalue}) {
    EXPECT_NE(copied->data(), source.data());
    EXPECT_FALSE(copied->SharesBufferWith(taken));
    EXPECT_EQ(*copied, taken) << "equal by content";
    EXPECT_EQ(*copied, source);
  }
  // Unequal once by length (2 points against 3) and once by a single coordinate of the last point
  // (0 against 9), so equality has to look at both.
  EXPECT_NE(taken, (SharedPoints{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_NE(taken, (SharedPoints{{1, 2, 3}, {4, 5, 6}, {7, 8, 0}}));
}

TEST(SharedListTest, OnlyAnUnsharedListHandsItsBufferBack) {
  SharedPoints list(std::vector<P3>{{1, 2, 3}, {4, 5, 6}});
  const P3* buffer = list.data();
  {
    // The inner scope sets how long the second reader lives. While it exists, TakeUnshared returns
    // an empty vector and leaves both lists on the buffer.
    const SharedPoints reader = list;
    EXPECT_TRUE(list.TakeUnshared().empty()) << "a copy still reads the buffer";
    EXPECT_TRUE(list.SharesBufferWith(reader));
    EXPECT_EQ(reader, (std::vector<P3>{{1, 2, 3}, {4, 5, 6}}));
  }
  // The reader is gone, so list is the sole holder and the vector comes out with its original
  // address. The list is empty afterwards, and taking again yields another empty vector.
  const std::vector<P3> taken = list.TakeUnshared();
  EXPECT_EQ(taken.data(), buffer);
  EXPECT_EQ(taken, (std::vector<P3>{{1, 2, 3}, {4, 5, 6}}));
  EXPECT_TRUE(list.empty());
  EXPECT_TRUE(list.TakeUnshared().empty());
}

TEST(ViewOverlayTest, ReusedStorageIsRecordedIntoOnlyWhileNothingIsRecordedYet) {
  // Eight old items guarantee room for the one recorded below, so an unchanged data() shows that
  // the storage was reused and did not have to grow.
  std::vector<viewport::OverlayItem> storage(8, viewport::OverlayText{{1, 2}, "old", {0, 0, 0, 1}});
  const viewport::OverlayItem* buffer = storage.data();
  viewport::ViewOverlay overlay;
  overlay.ReuseStorage(std::move(storage));
  EXPECT_TRUE(overlay.Items().empty()) << "the old items are destroyed";
  const std::vector<P3> points{{0, 0, 0}, {1, 0, 0}};
  overlay.AddLines(std::span<const P3>(points));
  EXPECT_EQ(overlay.Items().data(), buffer);
  ASSERT_EQ(overlay.Items().size(), 1u);
  // One item is already recorded, so this larger storage must not replace the current one; doing
  // so would lose the item.
  overlay.ReuseStorage(std::vector<viewport::OverlayItem>(64));
  EXPECT_EQ(overlay.Items().data(), buffer) << "recorded items are kept";
  EXPECT_EQ(overlay.Items().size(), 1u);
}

TEST(SharedListTest, EmptyListsReadAsEmpty) {
  const SharedPoints none;
  // Braces again keep this an object; with empty parentheses after the vector type it would be a
  // function declaration.
  const SharedPoints fromEmpty(std::vector<P3>{});
  for (const SharedPoints* list : {&none, &fromEmpty}) {
    EXPECT_TRUE(list->empty());
    EXPECT_EQ(list->size(), 0u);
    EXPECT_EQ(list->begin(), list->end());
    EXPECT_TRUE(list->Vector().empty());
    EXPECT_EQ(*list, std::vector<P3>{});
  }
  EXPECT_EQ(none, fromEmpty);
  EXPECT_NE(none, (SharedPoints{{0, 0, 0}}));
}

// Items 0 to 3 come from shared lists and must point at the caller's buffers; items 4 to 6 come
// from a span or a plain vector and must hold equal contents in buffers of their own.
TEST(ViewOverlayTest, SharedListsAreHandedToTheItemsAndSpansCopied) {
  const SharedPoints points{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const SharedLines lines{OverlayLine{{0, 0, 0}, {0, 0, 1}}};
  viewport::ViewOverlay overlay;
  // Style is set before anything is added, since an item takes the colour and width current when
  // it is recorded.
  overlay.SetColor({1, 0, 0, 1});
  overlay.SetLineWidth(3.0f);
  overlay.AddWorld(OverlayPrimitiveKind::Triangles, points);
  overlay.AddLines(points);
  overlay.AddPoints(points, -2.0f);
  overlay.AddInfiniteLines(lines);
  // Only the first two of the three points, so item 4 holds the single segment from (0, 0, 0) to
  // (1, 0, 0).
  overlay.AddLines(std::span<const P3>{points.data(), 2});
  // Vector() exposes the list's contents as a plain vector, which loses the sharing: the points
  // are copied although they started in a shared list.
  overlay.AddPoints(points.Vector(), 4.0f);
  overlay.AddInfiniteLines(lines.Vector());
  ASSERT_EQ(overlay.Items().size(), 7u);

  const auto& triangles = std::get<viewport::OverlayPrimitive>(overlay.Items()[0]);
  EXPECT_EQ(triangles.kind, OverlayPrimitiveKind::Triangles);
  EXPECT_TRUE(triangles.points.SharesBufferWith(points));
  EXPECT_EQ(triangles.lineWidth, 3.0f);
  EXPECT_EQ(triangles.color, (viewport::Rgba{1, 0, 0, 1}));
  const auto& segments = std::get<viewport::OverlayPrimitive>(overlay.Items()[1]);
  EXPECT_EQ(segments.kind, OverlayPrimitiveKind::Lines);
  EXPECT_TRUE(segments.points.SharesBufferWith(points));
  const auto& markers = std::get<viewport::OverlayPoints>(overlay.Items()[2]);
  EXPECT_TRUE(markers.points.SharesBufferWith(points));
  EXPECT_EQ(markers.size, 0.0f) << "negative sizes are stored as 0";
  EXPECT_TRUE(std::get<viewport::OverlayLines>(overlay.Items()[3]).lines.SharesBufferWith(lines));

  const auto& copiedSegments = std::get<viewport::OverlayPrimitive>(overlay.Items()[4]);
  EXPECT_EQ(copiedSegments.points, (std::vector<P3>{{0, 0, 0}, {1, 0, 0}}));
  const auto& copiedMarkers = std::get<viewport::OverlayPoints>(overlay.Items()[5]);
  EXPECT_FALSE(copiedMarkers.points.SharesBufferWith(points));
  EXPECT_EQ(copiedMarkers.points, points);
  const auto& copiedLines = std::get<viewport::OverlayLines>(overlay.Items()[6]);
  EXPECT_FALSE(copiedLines.lines.SharesBufferWith(lines));
  EXPECT_EQ(copiedLines.lines, lines);

  // A copy of the items (the frame snapshot's) reads the same buffers.
  const std::vector<viewport::OverlayItem> snapshot = overlay.Items();
  EXPECT_TRUE(std::get<viewport::OverlayPrimitive>(snapshot[0]).points.SharesBufferWith(points));
  EXPECT_EQ(snapshot, overlay.Items());
}

// A moved vector of screen points becomes the item's own, in the current style, as the same
// points given as a span are copied into it.
TEST(ViewOverlayTest, MovedScreenPointsAreTakenAndSpansCopied) {
  using P2 = cgmath::Point2<float>;
  std::vector<P2> points{{1, 2}, {3, 4}, {5, 6}};
  // Copied before the move below, to serve both as the span's source and as the expected contents.
  const std::vector<P2> same = points;
  const P2* buffer = points.data();
  viewport::ViewOverlay overlay;
  overlay.SetColor({0, 1, 0, 1});
  overlay.SetLineWidth(2.0f);
  overlay.SetLineStyle(viewport::LineStyle::Dashed);
  overlay.AddScreen(OverlayPrimitiveKind::LineStrip, std::span<const P2>(same));
  overlay.AddScreen(OverlayPrimitiveKind::LineStrip, std::move(points));
  ASSERT_EQ(overlay.Items().size(), 2u);
  const auto& copied = std::get<viewport::OverlayScreenPrimitive>(overlay.Items()[0]);
  const auto& taken = std::get<viewport::OverlayScreenPrimitive>(overlay.Items()[1]);
  EXPECT_EQ(taken, copied);
  EXPECT_EQ(taken.points, same);
  EXPECT_EQ(taken.points.data(), buffer) << "the buffer is taken, not copied";
  EXPECT_NE(copied.points.data(), same.data());
  // Checked on its own because the two items would also compare equal if both had missed the
  // dashed style.
  EXPECT_EQ(taken.lineStyle, viewport::LineStyle::Dashed);
}

}  // namespace
