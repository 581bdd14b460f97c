// The encoder that writes long lists' tables and vectors straight into place gives the bytes
// the builder's own calls give, for every record kind and every optional field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <stop_token>
#include <thread>
#include <vector>

#include "document/project/support/ProjectModels.h"
#include "document/src/project/ProjectWriterLimits.h"
#include "model/ModelBuilder.h"

namespace {

using P = cgmath::Point3<double>;

void Check(std::expected<void, model::ModelError> result) {
  if (!result) throw std::runtime_error(result.error().message);
}

/// `squares` squares in a root context and in a definition's, whose edges and faces take each
/// mix of their optional fields in turn (flags, material, layer, plugin data, hidden, texture
/// placement, a hole of reversed uses), so that every shape meets the buffer at every padding.
model::Model EveryFieldMix(std::uint32_t squares = 300) {
  model::ModelBuilder b(model::LengthUnit::Metres, 1, 2, 0, {});
  const model::Material red = b.AddMaterial("Red", {1.0f, 0.0f, 0.0f, 1.0f}, std::nullopt);
  const model::Material blue = b.AddMaterial("Blue", {0.0f, 0.0f, 1.0f, 1.0f}, std::nullopt);
  const model::Layer layer = b.AddLayer("Layer", {0.5f, 0.5f, 0.5f, 1.0f}, model::Visibility::Visible);
  const model::ComponentDefinition definition = b.AddDefinition("Part", {});
  for (const model::Entities& context : {b.RootContext(), definition.Entities()}) {
    for (std::uint32_t i = 0; i < squares; ++i) {
      const double x = 3.0 * (i % 20);
      const double y = 3.0 * (i / 20);
      auto square = [&](double at, double size, bool reversed) {
        const P corners[] = {{at + x, at + y, 0}, {at + x + size, at + y, 0},
                             {at + x + size, at + y + size, 0}, {at + x, at + y + size, 0}};
        std::vector<model::Vertex> vertices;
        for (const P& corner : corners) vertices.push_back(b.AddVertex(context, corner));
        std::vector<model::EdgeUse> uses;
        for (std::uint32_t k = 0; k < 4; ++k) {
          const std::uint32_t mix = (i * 4 + k) * 7 % 64;
          const std::optional<model::Material> material =
              (mix & 8) != 0 ? std::optional(mix & 16 ? red : blue) : std::nullopt;
          const model::Edge edge = b.AddEdge(context, vertices[k], vertices[(k + 1) % 4], material,
                                             {.soft = (mix & 1) != 0, .smooth = (mix & 2) != 0, .hidden = (mix & 4) != 0});
          if ((mix & 32) != 0) Check(b.SetLayer(edge, layer));
          if (mix % 5 == 0) Check(b.SetPluginData(edge, "edge", std::to_string(i)));
          uses.push_back(b.AddEdgeUse(context, edge,
                                      reversed ? model::UseDirection::Reversed : model::UseDirection::Forward));
        }
        if (reversed) std::reverse(uses.begin(), uses.end());
        return b.AddLoop(context, uses);
      };
      std::vector<model::Loop> loops{square(0, 2, false)};
      if (i % 7 == 3) loops.push_back(square(0.5, 1, true));
      const std::optional<model::Material> material =
          (i & 1) != 0 ? std::optional(i & 2 ? red : blue) : std::nullopt;
      const std::optional<model::UvTransform> placement =
          (i & 4) != 0 ? std::optional(model::UvTransform{{0.5, 0, 0, 0, 0.5, 0, 0.25 * i, 1, 1}}) : std::nullopt;
      const model::Face face = b.AddFace(context, loops, material, model::HiddenIf((i & 8) != 0), placement);
      if ((i & 16) != 0) Check(b.SetLayer(face, layer));
      if ((i & 32) != 0) Check(b.SetPluginData(face, "face", std::string(i % 9, 'f')));
    }
  }
  b.AddComponentInstance(b.RootContext(), "part", definition, cgmath::Affine3<double>::Translation({100, 0, 0}),
                         std::nullopt, model::Visibility::Visible);
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

/// `count` flat polygons side by side in the root context, of 3 to 40 sides in turn, so that
/// loops of every length follow one another.
model::Model Polygons(std::uint32_t count) {
  model::ModelBuilder b(model::LengthUnit::Metres, 0, 0, 0, {});
  const model::Entities root = b.RootContext();
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t sides = 3 + i % 38;
    std::vector<model::Vertex> corners;
    for (std::uint32_t k = 0; k < sides; ++k) {
      const double angle = 2.0 * 3.14159265358979 * k / sides;
      corners.push_back(b.AddVertex(root, {3.0 * i + std::cos(angle), std::sin(angle), 0}));
    }
    std::vector<model::EdgeUse> uses;
    for (std::uint32_t k = 0; k < sides; ++k) {
      const model::Edge edge = b.AddEdge(root, corners[k], corners[(k + 1) % sides], std::nullopt, {});
      uses.push_back(b.AddEdgeUse(root, edge, model::UseDirection::Forward));
    }
    const model::Loop loop = b.AddLoop(root, uses);
    b.AddFace(root, std::span<const model::Loop>(&loop, 1), std::nullopt, model::Visibility::Visible, std::nullopt);
  }
  auto built = b.Finish();
  if (!built) throw std::runtime_error(built.error().message);
  return std::move(*built);
}

std::vector<std::uint8_t> Encode(const model::Model& model, const std::optional<model::Camera>& camera,
                                 bool inPlace,
                                 document::BufferStorage storage = document::BufferStorage::Vector) {
  auto encoded = document::detail::EncodeProject(model, camera, std::size_t{1} << 30, inPlace, storage);
  if (!encoded) throw std::runtime_error(encoded.error());
  const auto bytes = encoded->Bytes();
  return {bytes.begin(), bytes.end()};
}

TEST(ProjectEncode, InPlaceBytesEqualTheBuildersBytes) {
  const struct {
    const char* name;
    std::function<model::Model()> make;
  } cases[] = {
      {"every field mix", [] { return EveryFieldMix(); }},
      {"rich", projecttest::RichModel},
      {"small", projecttest::SmallModel},
      {"marked grid", [] { return projecttest::FaceGrid(24, 5); }},
      {"boxes", [] { return projecttest::Boxes(40); }},
      // Lists of several reading batches (32,768 records each), where runs of plain edges and
      // faces written at once meet records of other shapes and the ends of batches.
      {"every field mix, long lists", [] { return EveryFieldMix(9000); }},
      {"marked grid, long lists", [] { return projecttest::FaceGrid(190, 7); }},
      {"boxes, long lists", [] { return projecttest::Boxes(6000); }},
      {"polygons", [] { return Polygons(200); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Model model = c.make();
    const std::vector<std::uint8_t> builder = Encode(model, projecttest::SavedCamera(), false);
    const std::vector<std::uint8_t> inPlace = Encode(model, projecttest::SavedCamera(), true);
    ASSERT_EQ(inPlace.size(), builder.size());
    std::size_t firstDifference = 0;
    while (firstDifference < builder.size() && inPlace[firstDifference] == builder[firstDifference]) ++firstDifference;
    EXPECT_EQ(firstDifference, builder.size()) << "first differing byte";
    // The file reads back: the checks pass on what was written in place.
    EXPECT_TRUE(document::detail::CheckEncodedProject(inPlace).has_value());
  }
}

// Built in pages, the buffer grows and is populated on a second thread ahead of the writes
// (from 4 MiB on); the bytes stay those built in a vector.
TEST(ProjectEncode, BytesBuiltInPagesEqualThoseBuiltInAVector) {
  const struct {
    const char* name;
    std::function<model::Model()> make;
  } cases[] = {
      {"every field mix", [] { return EveryFieldMix(); }},
      {"small", projecttest::SmallModel},
      {"boxes past the populated size", [] { return projecttest::Boxes(12000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Model model = c.make();
    const std::vector<std::uint8_t> vector = Encode(model, projecttest::SavedCamera(), true);
    const std::vector<std::uint8_t> pages =
        Encode(model, projecttest::SavedCamera(), true, document::BufferStorage::Pages);
    ASSERT_EQ(pages.size(), vector.size());
    EXPECT_TRUE(std::equal(pages.begin(), pages.end(), vector.begin()));
    if (std::string_view(c.name).starts_with("boxes")) {
      EXPECT_GT(pages.size(), std::size_t{4} << 20);
    }
  }
}

// The pages' bytes also come out as a vector of their own, whole.
TEST(ProjectEncode, BytesBuiltInPagesTakeOutAsAVector) {
  const model::Model model = projecttest::RichModel();
  const std::vector<std::uint8_t> vector = Encode(model, projecttest::SavedCamera(), true);
  auto encoded = document::detail::EncodeProject(model, projecttest::SavedCamera(), std::size_t{1} << 30, true,
                                                 document::BufferStorage::Pages);
  ASSERT_TRUE(encoded.has_value()) << encoded.error();
  const std::vector<std::uint8_t> taken = std::move(*encoded).TakeVector();
  EXPECT_EQ(taken, vector);
}

// An encoder told of a forecast gives it the size it expects, near the size it makes, and
// the same bytes as without one.
TEST(ProjectEncode, AForecastHearsTheExpectedSizeAndChangesNoByte) {
  const struct {
    const char* name;
    std::function<model::Model()> make;
  } cases[] = {
      {"every field mix", [] { return EveryFieldMix(); }},
      {"boxes", [] { return projecttest::Boxes(12000); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const model::Model model = c.make();
    const std::vector<std::uint8_t> plain = Encode(model, projecttest::SavedCamera(), true);
    document::SizeForecast forecast;
    auto encoded = document::detail::EncodeProject(model, projecttest::SavedCamera(), std::size_t{1} << 30, true,
                                                   document::BufferStorage::Pages, &forecast);
    ASSERT_TRUE(encoded.has_value()) << encoded.error();
    const auto bytes = encoded->Bytes();
    ASSERT_EQ(bytes.size(), plain.size());
    EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), plain.begin()));
    std::stop_source stopped;
    stopped.request_stop();
    const std::size_t expected = forecast.WaitPast(0, stopped.get_token());
    EXPECT_GE(expected, plain.size() / 2);
    EXPECT_LE(expected, plain.size() * 2);
  }
}

// The forecast keeps its largest size; a waiter wakes for a larger one and for a stop.
TEST(ProjectEncode, AForecastKeepsItsLargestSizeAndWakesItsWaiter) {
  document::SizeForecast forecast;
  std::stop_source stopped;
  stopped.request_stop();
  EXPECT_EQ(forecast.WaitPast(0, stopped.get_token()), 0u);
  forecast.Expect(100);
  forecast.Expect(50);
  EXPECT_EQ(forecast.WaitPast(0, stopped.get_token()), 100u);

  std::size_t heard = 0;
  std::jthread waiter([&](std::stop_token stop) { heard = forecast.WaitPast(100, stop); });
  forecast.Expect(300);
  waiter.join();  // returns only once it heard past 100: no stop was asked
  EXPECT_EQ(heard, 300u);

  // Asked to stop while nothing larger comes: the wait ends with the size it has.
  std::jthread stoppedWaiter([&](std::stop_token stop) { heard = forecast.WaitPast(300, stop); });
  stoppedWaiter.request_stop();
  stoppedWaiter.join();
  EXPECT_EQ(heard, 300u);
}

}  // namespace
