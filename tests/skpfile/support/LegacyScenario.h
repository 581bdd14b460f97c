// The scenario as a legacy file of a given major version: two materials (one textured), two
// layers (one hidden, one with a dictionary), a definition placed twice and a group with
// dictionaries, a square face with a hole on a layer, a text, a guide line, a section plane
// and two pages. Slots before the model stand for the objects a walk does not read.
#pragma once

#include <string>

#include "ContainerWriter.h"
#include "LegacyWriter.h"

namespace skptest {

struct LegacyScenarioSlots {
  std::uint64_t brick = 0, red = 0, walls = 0, hidden = 0, chair = 0, group = 0;
};

inline const Bytes kLegacyPng = {0x89, 'P', 'N', 'G', 1, 2, 3, 4};

/// The header naming the version, then the object stream. `materials` is 0, 1 or 2.
/// What a scenario file holds beyond the common content.
struct LegacyScenarioParts {
  bool section_plane = true;      ///< only legacy files carry one
  bool layer_materials = false;   ///< "Layer_Walls" and "Layer_Hidden", as zip files colour layers
  std::uint32_t empty_loops = 0;  ///< loops without an edge use behind the face's two
};

/// `extra_pages` blank pages follow the two; `page_count` replaces the stored count.
inline Bytes LegacyScenarioFile(int major, int materials = 2, LegacyScenarioSlots* out = nullptr,
                                std::uint32_t extra_pages = 0, std::optional<std::uint32_t> page_count = std::nullopt,
                                const LegacyScenarioParts& parts = {}) {
  LegacyWriter w(major);
  LegacyScenarioSlots s;
  w.Raw(SkpHeader("{" + std::to_string(major) + ".0.5}"));
  w.Raw(Bytes(16, 0));
  w.SkipSlots(40);  // objects before the model
  w.Raw(U32(static_cast<std::uint32_t>(materials + (parts.layer_materials ? 2 : 0))));
  if (materials >= 1) {
    s.brick = w.TexturedMaterial(
        u"Brick", {.image = kLegacyPng, .width = 12.5, .height = 6, .file = u"brick.png", .rgb = {200, 100, 50}}, 0.25);
  }
  if (materials >= 2) s.red = w.Material(u"Red", {255, 0, 0, 255});
  if (parts.layer_materials) {
    w.Material(u"Layer_Walls", {255, 20, 0, 255});
    w.Material(u"Layer_Hidden", {1, 2, 3, 255});
  }
  // The layer list's header: an unused u32, a byte from version 17, the count from 4.
  w.Raw(U32(0));
  if (major >= 17) w.Raw(Bytes{0});
  if (major >= 4) w.Raw(U32(2));
  s.walls = w.Layer(u"Walls", {255, 20, 0}, false, [&] {
    w.AttributeContainer({[&] { w.Dictionary(u"info", {{u"floor", {4, U32(3)}}}); }});
  });
  s.hidden = w.Layer(u"Hidden", {1, 2, 3}, true);
  w.BackRef(s.hidden);  // the definition anchor

  w.Raw(U32(2));
  s.chair = w.Definition(u"Chair", Bytes(16, 0xAB), [&] {
    w.Edge([&] { w.Vertex({1, 2, 3}); }, [&] { w.Vertex({1, 2, 4}); });
    return 1u;
  });
  s.group = w.Definition(u"Group#1", Bytes(16, 0x01),
                         [&] {
                           w.GuidePoint({4, 5, 6});
                           return 1u;
                         },
                         {false, false, true});

  // The root: eight edges with their vertices, the face, three instances and annotations.
  const std::vector<Xyz> corners{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0},
                                 {3, 3, 0}, {7, 3, 0},  {7, 7, 0},   {3, 7, 0}};
  std::vector<std::uint64_t> vertices(8), edges(8);
  std::uint32_t entities = 0;
  const std::size_t count_at = w.bytes().size();
  w.Raw(U32(0));
  for (int ring = 0; ring < 2; ++ring) {
    for (int i = 0; i < 4; ++i) {
      const int a = ring * 4 + i;
      const int b = ring * 4 + (i + 1) % 4;
      const DrawFlags flags{.a = 0, .b = static_cast<std::uint8_t>(ring), .c = static_cast<std::uint8_t>(ring)};
      edges[a] = w.Edge(
          [&] {
            if (vertices[a] == 0) {
              vertices[a] = w.Vertex(corners[a]);
            } else {
              w.BackRef(vertices[a]);
            }
          },
          [&] {
            if (vertices[b] == 0) {
              vertices[b] = w.Vertex(corners[b]);
            } else {
              w.BackRef(vertices[b]);
            }
          },
          {}, flags);
      ++entities;
    }
  }
  const auto loop = [&](int ring, bool reversed) {
    return [&w, &edges, ring, reversed] {
      w.Loop([&](std::uint64_t self) {
        for (int k = 0; k < 4; ++k) {
          const int i = reversed ? 3 - k : k;
          w.EdgeUse([&] { w.BackRef(edges[ring * 4 + i]); }, reversed, self);
        }
      });
    };
  };
  if (major >= 4) {
    w.Begin("CFace");
    w.EntityBase();
    w.Drawbase({.material = static_cast<std::uint16_t>(s.brick), .layer = static_cast<std::uint16_t>(s.walls)});
    w.Raw(Doubles({0, 0, 1, 0}));
    w.Raw(U32(2 + parts.empty_loops));
    loop(0, false)();
    loop(1, true)();
    for (std::uint32_t i = 0; i < parts.empty_loops; ++i) w.Loop([](std::uint64_t) {});
    w.Raw(U16(static_cast<std::uint16_t>(s.red)));
  } else {
    std::vector<LegacyWriter::Part> loops{loop(0, false), loop(1, true)};
    for (std::uint32_t i = 0; i < parts.empty_loops; ++i) loops.emplace_back([&w] { w.Loop([](std::uint64_t) {}); });
    w.Face(loops, static_cast<std::uint16_t>(s.red), [&] { w.BackRef(s.brick); });
  }
  ++entities;
  const std::vector<double> mirror{-1, 0, 0, 0, 1, 0, 0, 0, 1, 20, 0, 0, 1};
  const std::vector<double> scaled{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 30, 0, 2};
  const std::vector<double> lifted{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 5, 1};
  w.Instance([&] { w.BackRef(s.chair); }, mirror, u"left");
  w.Instance([&] { w.BackRef(s.chair); }, scaled, u"right", {}, {.layer = static_cast<std::uint16_t>(s.walls)});
  w.Instance([&] { w.BackRef(s.group); }, lifted, u"",
             [&] {
               w.AttributeContainer({[&] {
                                       w.Dictionary(u"outer", {{u"a", {4, U32(1)}}});
                                     },
                                     [&] {
                                       w.Dictionary(u"dynamic_attributes", {{u"lenx", {6, F64(12.5)}}});
                                     }});
             },
             {}, true);
  w.Text(u"Note");
  w.GuideLine({0, 0, 0}, {1, 0, 0}, 0, 1e20, major == 17 ? 7 : 4);
  entities += 5;
  if (parts.section_plane) {
    w.SectionPlane({0, 0, 1, -2}, u"Cut", u"A");
    ++entities;
  }
  for (int i = 0; i < 4; ++i) w.RawAt(count_at + i, static_cast<std::uint8_t>(entities >> (8 * i)));

  // The pages, then the selected page.
  w.Raw(U32(page_count.value_or(2 + extra_pages)));
  const std::uint64_t front =
      w.Page(u"Front", std::array<Xyz, 3>{Xyz{0, -100, 10}, Xyz{0, 0, 0}, Xyz{0, 0, 1}}, 40.0, 0.0, {});
  w.Page(u"Top", std::array<Xyz, 3>{Xyz{0, 0, 100}, Xyz{0, 0, 0}, Xyz{0, 1, 0}}, 35.0, 50.0,
         {s.hidden, s.red != 0 ? s.red : s.chair});  // not a layer: dropped
  for (std::uint32_t i = 0; i < extra_pages; ++i) w.Page(u"Blank", std::nullopt, 35.0, 0.0, {});
  w.BackRef(front);
  w.Raw(Bytes(8, 0));
  if (out != nullptr) *out = s;
  return w.bytes();
}

}  // namespace skptest
