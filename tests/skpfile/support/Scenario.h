// Part one's scenario as model data: a square face with two overlapping holes, a definition placed twice
// (mirrored, and with scale value 2), an instance with nested dictionaries, two pages and two
// dimensions. The container tests wrap it into whole files.
#pragma once

#include "RecordWriter.h"

namespace skptest {

// Encodes one model bottom-up: geometry, dictionaries and definitions become byte strings first,
// then the records that hold them, and the last step joins the top-level records. The parts refer
// to each other only by id, so a changed id must change wherever it is named. The transforms hold
// nine linear values, three of translation and one of scale; the mirror takes vertex 50 from (1,
// 2, 3) to (19, 2, 3).
inline const std::vector<double> kMirror = {-1, 0, 0, 0, 1, 0, 0, 0, 1, 20, 0, 0, 1};
inline const std::vector<double> kScaledBy2 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 30, 0, 2};
inline const std::vector<double> kLifted = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5, 1};

inline Bytes ScenarioModelData() {
  const Bytes square = Cat({Vertex(1, {0, 0, 0}), Vertex(2, {10, 0, 0}), Vertex(3, {10, 10, 0}),
                            Vertex(4, {0, 10, 0}), Vertex(5, {3, 3, 0}), Vertex(6, {7, 3, 0}),
                            Vertex(7, {7, 7, 0}), Vertex(8, {3, 7, 0}), Vertex(21, {5, 5, 0}),
                            Vertex(22, {9, 5, 0}), Vertex(23, {9, 9, 0}), Vertex(24, {5, 9, 0})});
  Bytes edges;
  // The modulo closes each ring: at i = 3, edge 14 runs from vertex 4 back to 1. The face lists
  // edges 18 to 15 reversed, so that hole runs 5, 8, 7, 6, against the turn of the outer loop.
  for (std::uint64_t i = 0; i < 4; ++i) {
    Append(edges, Edge({.id = 11 + i, .start = 1 + i, .end = 1 + (i + 1) % 4}));
    Append(edges, Edge({.id = 15 + i, .start = 5 + i, .end = 5 + (i + 1) % 4, .flags = 0x19}));
    Append(edges, Edge({.id = 25 + i, .start = 21 + i, .end = 21 + (i + 1) % 4}));
  }
  // The holes [3, 7]² and [5, 9]² overlap in [5, 7]².
  const Bytes face = Face({.id = 20,
                           .loops = {{{11, false}, {12, false}, {13, false}, {14, false}},
                                     {{18, true}, {17, true}, {16, true}, {15, true}},
                                     {{28, true}, {27, true}, {26, true}, {25, true}}},
                           .front = 4,
                           .layer = 7});
  // "inner" sits in the body of "outer" beside a plain value, while "dynamic_attributes" is a
  // sibling of "outer".
  const Bytes nested = Dictionaries(
      {Dict("outer", Cat({Attr("a", Int(1)), Dict("inner", Attr("b", Str("x")))})),
       Dict("dynamic_attributes", Attr("lenx", Dbl(12.5)))});
  const Bytes root = ModelEntities(
      {square, edges, face,
       Instance({.id = 30, .definition = 100, .name = "left", .transform = kMirror}),
       Instance({.id = 31, .definition = 100, .name = "right", .transform = kScaledBy2}),
       Instance({.id = 32, .definition = 101, .transform = kLifted, .dictionaries = nested}),
       ModelDictionaries(Dictionaries({Dict("model", Attr("title", Str("Demo")))}))});
  const Bytes definitions = Definitions(Cat(
      {Definition({.id = 100,
                   .name = "Chair",
                   .guid = Bytes(16, 0xAB),
                   .entities = Cat({Vertex(50, {1, 2, 3})})}),
       Definition({.id = 101, .name = "Group#1", .kind = 1})}));
  // The selected id 0x11 equals the id of "Front", which makes it the selected page. Its hidden
  // run is the bytes 01 08: one byte follows, naming layer 8.
  const Bytes pages = Pages(
      {Page({.name = "Front",
             .id = {0x11},
             .camera = CameraSpec{.eye = Xyz{0, -100, 10}, .target = Xyz{0, 0, 0}, .fov = 40.0},
             .hiddenRun = HiddenRun({8})}),
       Page({.name = "Top",
             .id = {0x22},
             .camera = CameraSpec{.eye = Xyz{0, 0, 100}, .target = Xyz{0, 0, 0}, .height = 50.0,
                                  .parallelByte = 0}})},
      {0x11});
  // Vertex 50 is reached through instance 30, through instance 31 and with no path. U32 gives the
  // four bytes that WrappedId writes by default, so the references match the stored ids.
  const Bytes dimensions =
      Cat({Dimension(StoredPoint({1, 1, 1}), VertexPoint(U32(50), U32(30)), Keyed(23506, F64(2.5))),
           Dimension(VertexPoint(U32(50), U32(31)), VertexPoint(U32(50)))});
  return Cat({ModelCamera({.eye = Xyz{5, 5, 5}, .target = Xyz{0, 0, 0}}),
              Layers({{7, "Walls", 0}, {8, "Hidden", 1}}), MaterialId(4, "Brick"), definitions,
              root, pages, dimensions});
}

}  // namespace skptest
