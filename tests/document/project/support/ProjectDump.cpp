// The canonical dump of a model for the project file tests.
#include "document/project/support/ProjectDump.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "model/Entity.h"

namespace projecttest {

namespace {

using Positions = std::map<model::EntityId, std::size_t>;

// Numbers the handles in list order, from 0. The size is read before the element goes in, so ids
// 7, 4, 9 map to 0, 1, 2. A repeated id keeps its first position and, as the map does not grow,
// leaves no gap.
template <typename Handles>
Positions PositionsOf(const Handles& handles) {
  Positions positions;
  for (const auto& h : handles) positions.emplace(h.Id(), positions.size());
  return positions;
}

// Tells three cases apart: "none" for an absent reference, a number for one found in the list, and
// "unknown" for an id that is set but not in the list. The last keeps a stray reference visible in
// the text instead of throwing.
template <typename Handle>
std::string Ref(const std::optional<Handle>& handle, const Positions& positions) {
  if (!handle) return "none";
  const auto it = positions.find(handle->Id());
  return it == positions.end() ? "unknown" : std::to_string(it->second);
}

// Entries come out in key order because std::map sorts them, so the order in which they were set
// does not show. Two entries give {a=1;b=2;} and an empty map gives {}.
std::string Data(const std::map<std::string, std::string>& data) {
  std::string text = "{";
  for (const auto& [k, v] : data) text += fmt::format("{}={};", k, v);
  return text + "}";
}

// fmt writes a double with the fewest digits that read back to the same value, so finite
// coordinates match as text only when they are the same number. Even 0 and -0 differ.
std::string Point(const cgmath::Point3<double>& p) { return fmt::format("({},{},{})", p.x, p.y, p.z); }
std::string Vector(const cgmath::Vector3<double>& v) { return fmt::format("({},{},{})", v.x, v.y, v.z); }
std::string ColorText(const model::Color& c) { return fmt::format("rgba({},{},{},{})", c.r, c.g, c.b, c.a); }

std::string CameraText(const model::Camera& c) {
  return fmt::format("eye{} target{} up{} persp {} fov {}", Point(c.GetEye()), Point(c.GetTarget()),
                     Vector(c.GetUp()), c.IsPerspective(), c.GetFieldOfView());
}

// Positions that hold for the whole model, built once and passed to each context dump. Vertices,
// edges and loops are missing here because DumpContext numbers them afresh for each context.
struct ModelPositions {
  Positions materials;
  Positions layers;
  Positions definitions;
  Positions sectionPlanes;  // project-wide: definitions' contexts, then the root
};

std::string ElementText(const model::DrawingElement& e, const ModelPositions& m) {
  return fmt::format("hidden {} layer {}", e.IsHidden(), Ref(e.Layer(), m.layers));
}

// Appends one context to the text. Its own position maps come first, since edges, loops and faces
// are written in terms of them. A lookup with at() throws std::out_of_range when an element refers
// to something outside this context, so a broken link stops the dump.
void DumpContext(std::string& out, const model::Entities& context, const ModelPositions& m) {
  const Positions vertices = PositionsOf(context.Vertices());
  const std::vector<model::Edge> edges = context.Edges();
  const Positions edgeAt = PositionsOf(edges);
  const Positions loops = PositionsOf(context.Loops());
  for (const model::Vertex& v : context.Vertices()) out += "  vertex " + Point(v.Position()) + "\n";
  // Curves already written. The dump reaches curves through their edges, so a curve of four edges
  // is met four times.
  std::set<model::EntityId> curves;
  for (const model::Edge& e : edges) {
    out += fmt::format("  edge {}-{} material {} soft {} smooth {} {} data {}\n",
                       vertices.at(e.Start().Id()), vertices.at(e.End().Id()),
                       Ref(e.Material(), m.materials), e.IsSoft(), e.IsSmooth(), ElementText(e, m),
                       Data(e.AllPluginData()));
  }
  // A second pass over the edges keeps all curve lines after all edge lines. Curves appear in the
  // order of the first edge that belongs to them.
  for (const model::Edge& e : edges) {
    const auto curve = e.Curve();
    // insert reports false in its second member for an id already in the set, so just the first
    // edge of a curve gets past this line.
    if (!curve || !curves.insert(curve->Id()).second) continue;
    out += "  curve";
    for (const model::Edge& member : curve->Edges()) out += fmt::format(" {}", edgeAt.at(member.Id()));
    // The kind is checked before an ArcCurve handle is made from the same state and id; a plain
    // curve ends after its edge list.
    if (curve->Kind() == model::EntityKind::ArcCurve) {
      const model::ArcCurve arc(curve->State(), curve->Id());
      out += fmt::format(" arc center{} r {} n{} x{} {}..{} circle {}", Point(arc.Center()),
                         arc.Radius(), Vector(arc.Normal()), Vector(arc.XAxis()), arc.StartAngle(),
                         arc.EndAngle(), arc.IsCircle());
    }
    out += "\n";
  }
  for (const model::Loop& l : context.Loops()) {
    out += "  loop";
    for (const model::EdgeUse& use : l.EdgeUses()) {
      // The sign is the direction in which the loop runs along the edge: "+0 +1 -4" follows edges
      // 0 and 1 from start to end and edge 4 backwards.
      out += fmt::format(" {}{}", use.IsReversed() ? "-" : "+", edgeAt.at(use.Edge().Id()));
    }
    out += "\n";
  }
  for (const model::Face& f : context.Faces()) {
    out += "  face loops";
    for (const model::Loop& l : f.Loops()) out += fmt::format(" {}", loops.at(l.Id()));
    const auto placement = f.TexturePlacement();
    // The placement is written as its full list of numbers, or "none" when the face has none, so
    // an absent placement differs from one that is set.
    out += fmt::format(" material {} placement {} {} data {}\n", Ref(f.Material(), m.materials),
                       placement ? fmt::format("{}", fmt::join(placement->m, ",")) : "none",
                       ElementText(f, m), Data(f.AllPluginData()));
  }
  for (const model::Guide& g : context.Guides()) {
    out += fmt::format("  guide {} {} {}\n", Point(g.Position()), Vector(g.Direction()), ElementText(g, m));
  }
  for (const model::Text& t : context.Texts()) {
    const model::TextStyle style = t.Style();
    const auto screen = t.ScreenPosition();
    out += fmt::format("  text '{}' at {} leader {} screen {} font '{}' size {} {} {}\n", t.Content(),
                       Point(t.Point()), Vector(t.Leader()),
                       screen ? fmt::format("({},{})", screen->x, screen->y) : "none", style.font,
                       style.size, ColorText(style.color), ElementText(t, m));
  }
  for (const model::LinearDimension& d : context.Dimensions()) {
    out += fmt::format("  dimension {} {} {} '{}' {}\n", Point(d.Start()), Point(d.End()),
                       Vector(d.Offset()), d.Text(), ElementText(d, m));
  }
  for (const model::SectionPlane& p : context.SectionPlanes()) {
    out += fmt::format("  section {} {} '{}' '{}' active {} {}\n", Point(p.Plane().origin),
                       Vector(p.Plane().normal), p.Name(), p.Symbol(), p.IsActive(), ElementText(p, m));
  }
  // Groups and instances come from one iterator, so their order relative to each other is part of
  // the text. Two separate lists would hide a swap between them.
  for (model::ElementIterator it = context.Containers(); !it.AtEnd(); ++it) {
    const model::DrawingElement e = it.Current();
    const model::Container c(e.State(), e.Id(), e.Kind());
    out += fmt::format("  {} '{}' definition {} transform {} material {} {} data {}\n",
                       e.Kind() == model::EntityKind::Group ? "group" : "instance", c.Name(),
                       m.definitions.at(c.Definition().Id()),
                       fmt::join(c.Transformation().ToArray(), ","), Ref(c.Material(), m.materials),
                       ElementText(c, m), Data(c.AllPluginData()));
  }
}

// Sorts by position, not by id, because ids may differ between two models that otherwise match.
// Ids at positions 2 and 0 give [0,2], an empty list gives [], and an id without a position is
// left out.
std::string SortedRefs(const std::vector<model::EntityId>& ids, const Positions& positions) {
  std::vector<std::string> refs;
  std::vector<std::size_t> known;
  for (const model::EntityId id : ids) {
    const auto it = positions.find(id);
    if (it != positions.end()) known.push_back(it->second);
  }
  std::sort(known.begin(), known.end());
  return fmt::format("[{}]", fmt::join(known, ","));
}

}  // namespace

// Builds the model-wide positions first, because a context may refer to a definition or a scene to
// a section plane that is written elsewhere in the text.
std::string CanonicalDump(const model::Model& model) {
  ModelPositions m;
  m.materials = PositionsOf(model.Materials());
  m.layers = PositionsOf(model.Layers());
  const auto definitions = model.Definitions();
  m.definitions = PositionsOf(definitions);
  // The numbering runs on from one context to the next: one plane in the first definition and two
  // in the root give 0, then 1 and 2. The root must stay last to keep these numbers.
  for (const auto& d : definitions) {
    for (const auto& p : d.Entities().SectionPlanes()) m.sectionPlanes.emplace(p.Id(), m.sectionPlanes.size());
  }
  for (const auto& p : model.RootContext().SectionPlanes()) m.sectionPlanes.emplace(p.Id(), m.sectionPlanes.size());

  std::string out;
  const model::UnitSettings& u = model.UnitSettings();
  out += fmt::format("units {} {} {}\n", u.length_unit, u.decimals, u.show_suffix);
  const model::SceneTransition& t = model.SceneTransition();
  out += fmt::format("transition {} {} {}\n", t.motion, t.glide_time, t.pause_time);
  // Copied into a std::map for Data, which puts the entries in key order.
  out += "data " + Data({model.PluginData().begin(), model.PluginData().end()}) + "\n";
  for (const model::Material& material : model.Materials()) {
    const auto texture = material.Texture();
    // Every image byte is listed, so a change inside the image shows even when its size stays the
    // same.
    out += fmt::format("material '{}' {} texture {} data {}\n", material.Name(),
                       ColorText(material.Color()),
                       texture ? fmt::format("[{}] {}x{}", fmt::join(texture->image, ","),
                                             texture->width, texture->height)
                               : "none",
                       Data(material.AllPluginData()));
  }
  for (const model::Layer& layer : model.Layers()) {
    out += fmt::format("layer '{}' {} visible {}\n", layer.Name(), ColorText(layer.Color()), layer.IsVisible());
  }
  for (const model::ComponentDefinition& d : definitions) {
    out += fmt::format("definition '{}' facing {} data {}\n", d.Name(), d.FacingCamera(),
                       Data(d.AllPluginData()));
    DumpContext(out, d.Entities(), m);
  }
  out += "root\n";
  DumpContext(out, model.RootContext(), m);
  for (const model::Scene& s : model.Scenes()) {
    // A scene without a layer list prints "none" and one with an empty list prints [], so the two
    // states stay distinct.
    out += fmt::format("scene '{}' {} layers {}", s.name, CameraText(s.camera),
                       s.hidden_layers ? SortedRefs(*s.hidden_layers, m.layers) : "none");
    // A scene without section settings adds nothing to its line.
    if (s.sections) {
      out += fmt::format(" sections {} {} {} {}", SortedRefs(s.sections->active_planes, m.sectionPlanes),
                         s.sections->show_section_planes, s.sections->section_flag_2,
                         s.sections->section_flag_3);
    }
    out += "\n";
  }
  return out;
}

// Writes raw id values where CanonicalDump writes positions, so a model whose ids alone have
// changed differs here but not there.
std::string IdDump(const model::Model& model) {
  std::string out;
  // The name is written even for an empty list, which keeps the lines of two dumps in step.
  auto ids = [&](const char* name, const auto& handles) {
    out += name;
    for (const auto& h : handles) out += fmt::format(" {}", h.Id().GetValue());
    out += "\n";
  };
  auto context = [&](const model::Entities& c) {
    ids("vertices", c.Vertices());
    ids("edges", c.Edges());
    ids("loops", c.Loops());
    ids("faces", c.Faces());
    ids("guides", c.Guides());
    ids("texts", c.Texts());
    ids("dimensions", c.Dimensions());
    ids("planes", c.SectionPlanes());
    ids("instances", c.Instances());
    ids("groups", c.Groups());
  };
  ids("materials", model.Materials());
  ids("layers", model.Layers());
  ids("definitions", model.Definitions());
  for (const auto& d : model.Definitions()) context(d.Entities());
  context(model.RootContext());
  // Ids keep the order stored in the scene, unsorted. L marks a hidden layer and S an active
  // section plane; a scene with neither leaves an empty line.
  for (const model::Scene& s : model.Scenes()) {
    if (s.hidden_layers) {
      for (const auto id : *s.hidden_layers) out += fmt::format(" L{}", id.GetValue());
    }
    if (s.sections) {
      for (const auto id : s.sections->active_planes) out += fmt::format(" S{}", id.GetValue());
    }
    out += "\n";
  }
  return out;
}

}  // namespace projecttest
