// Field-by-field checks of read drawings and tool states, deep and long JSON texts, and the
// expected outcome of one reader case (a record, an exact message, or a message beginning
// with the library's bracketed id).
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "plugincontract/PluginShapes.h"
#include "plugincontract/PluginToolEvents.h"

namespace plugincontract::testing {

using P3 = cgmath::Point3<double>;

/// `count` levels of arrays around nothing: "[[...]]".
inline std::string DeepArray(std::size_t count) { return std::string(count, '[') + std::string(count, ']'); }

/// A shape of `kind` with every other field at the reader's default.
inline PluginToolShape Shape(PluginShapeKind kind) {
  PluginToolShape shape;
  shape.kind = kind;
  return shape;
}

inline void ExpectPoints(const std::vector<P3>& got, const std::vector<P3>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].x, want[i].x) << "point " << i;
    EXPECT_EQ(got[i].y, want[i].y) << "point " << i;
    EXPECT_EQ(got[i].z, want[i].z) << "point " << i;
  }
}

inline void ExpectShapes(const std::vector<PluginToolShape>& got, const std::vector<PluginToolShape>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE("shape " + std::to_string(i));
    const PluginToolShape& g = got[i];
    const PluginToolShape& w = want[i];
    EXPECT_EQ(g.kind, w.kind);
    ExpectPoints(g.points, w.points);
    EXPECT_EQ(g.screen, w.screen);
    EXPECT_EQ(g.color.r, w.color.r);
    EXPECT_EQ(g.color.g, w.color.g);
    EXPECT_EQ(g.color.b, w.color.b);
    EXPECT_EQ(g.color.a, w.color.a);
    EXPECT_EQ(g.width, w.width);
    EXPECT_EQ(g.stipple, w.stipple);
    EXPECT_EQ(g.text, w.text);
    EXPECT_EQ(g.image, w.image);
    EXPECT_TRUE(g.imageData.expired()) << "the reader never sets the image";
    EXPECT_EQ(g.opacity, w.opacity);
  }
}

inline void ExpectDrawing(const PluginViewport& got, const PluginViewport& want) {
  ExpectShapes(got.shapes, want.shapes);
  ASSERT_EQ(got.snaps.size(), want.snaps.size());
  for (std::size_t i = 0; i < got.snaps.size(); ++i) {
    SCOPED_TRACE("snap " + std::to_string(i));
    EXPECT_EQ(got.snaps[i].kind, want.snaps[i].kind);
    ExpectPoints({got.snaps[i].first, got.snaps[i].second, got.snaps[i].normal},
                 {want.snaps[i].first, want.snaps[i].second, want.snaps[i].normal});
    EXPECT_EQ(got.snaps[i].infinite, want.snaps[i].infinite);
    EXPECT_EQ(got.snaps[i].label, want.snaps[i].label);
  }
  ASSERT_EQ(got.items.size(), want.items.size());
  for (std::size_t i = 0; i < got.items.size(); ++i) {
    SCOPED_TRACE("item " + std::to_string(i));
    EXPECT_EQ(got.items[i].id, want.items[i].id);
    ExpectPoints(got.items[i].segments, want.items[i].segments);
    ExpectPoints(got.items[i].points, want.items[i].points);
  }
}

inline void ExpectState(const PluginToolState& got, const PluginToolState& want) {
  EXPECT_EQ(got.status, want.status);
  EXPECT_EQ(got.measurementLabel, want.measurementLabel);
  EXPECT_EQ(got.measurement, want.measurement);
  ASSERT_EQ(got.reference.has_value(), want.reference.has_value());
  if (got.reference) ExpectPoints({*got.reference}, {*want.reference});
  ExpectShapes(got.shapes, want.shapes);
}

/// A refusal: the whole message, or with `libraryId` its start up to and including the
/// library's bracketed id (its wording is the library's).
struct Refusal {
  std::string message;
  bool libraryId = false;
};

inline void ExpectRefusal(const std::string& got, const Refusal& want) {
  if (want.libraryId) {
    EXPECT_TRUE(std::string_view(got).starts_with(want.message)) << got;
    EXPECT_GT(got.size(), want.message.size()) << "the library's own text follows its id";
  } else {
    EXPECT_EQ(got, want.message);
  }
}

}  // namespace plugincontract::testing
