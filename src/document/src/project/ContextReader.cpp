// The drawing context reader: records made in the order that fixes their entity ids.
#include "document/src/project/ContextReader.h"

#include <optional>

namespace document {

namespace {

using PluginData = flatbuffers::Vector<flatbuffers::Offset<format::PluginDataEntry>>;

cgmath::Point3<double> PointOf(const format::Vec3& v) { return {v.x(), v.y(), v.z()}; }
cgmath::Vector3<double> VectorOf(const format::Vec3& v) { return {v.x(), v.y(), v.z()}; }

template <typename Handle>
std::optional<Handle> Optional(const std::vector<Handle>& list, std::int32_t index) {
  if (index < 0) return std::nullopt;
  return list[static_cast<std::size_t>(index)];
}

std::optional<model::UvTransform> PlacementOf(const flatbuffers::Vector<double>* values) {
  if (values == nullptr) return std::nullopt;
  model::UvTransform placement;
  for (std::size_t i = 0; i < 9; ++i) placement.m[i] = values->Get(static_cast<flatbuffers::uoffset_t>(i));
  return placement;
}

/// The file keeps the linear part row by row, the model column by column.
cgmath::Affine3<double> TransformationOf(const flatbuffers::Vector<double>& m) {
  return {{m[0], m[3], m[6]}, {m[1], m[4], m[7]}, {m[2], m[5], m[8]}, {m[9], m[10], m[11]}};
}

/// Puts the element on the layer at `index` unless it is none.
void ReadLayer(model::ModelBuilder& builder, const model::DrawingElement& element,
               std::int32_t index, const ReadLists& lists) {
  if (index < 0) return;
  // Validation has ruled out every refusal.
  (void)builder.SetLayer(element, lists.layers[static_cast<std::size_t>(index)]);
}

}  // namespace

model::ContextReservation ContextCounts(const format::DrawingContext& record) {
  model::ContextReservation counts;
  counts.vertices = record.vertices()->size();
  counts.edges = record.edges()->size();
  counts.curves = record.curves()->size();
  counts.loops = record.loops()->size();
  for (const format::Loop* loop : *record.loops()) counts.edge_uses += loop->edge_uses()->size();
  counts.faces = record.faces()->size();
  for (const format::Container* container : *record.containers()) {
    ++(container->is_group() ? counts.groups : counts.instances);
  }
  return counts;
}

std::uint64_t ReadElementPluginData(model::ModelBuilder& builder, const model::Entity& element,
                                    const PluginData* entries) {
  if (entries == nullptr) return 0;
  std::uint64_t unnamed = 0;
  for (const format::PluginDataEntry* entry : *entries) {
    if (entry->key()->size() == 0) {
      ++unnamed;
      continue;
    }
    // Validation has ruled out every other refusal.
    (void)builder.SetPluginData(element, entry->key()->str(), entry->value()->str());
  }
  return unnamed;
}

model::TextStyle ReadTextStyle(const format::Text& text) {
  model::TextStyle style;
  style.font = text.font() == nullptr ? std::string() : text.font()->str();
  style.size = text.size();
  if (const format::Color* color = text.color()) {
    style.color = {color->r(), color->g(), color->b(), color->a()};
  } else {
    style.color = {0.12f, 0.12f, 0.12f, 1.0f};
  }
  return style;
}

void ReadContexts(model::ModelBuilder& builder, const model::Entities& context,
                  const format::DrawingContext& record, ReadLists& lists) {
  std::vector<model::Vertex> vertices;
  vertices.reserve(record.vertices()->size());
  for (const format::Vec3* v : *record.vertices()) {
    vertices.push_back(builder.AddVertex(context, PointOf(*v)));
  }

  std::vector<model::Edge> edges;
  edges.reserve(record.edges()->size());
  for (const format::Edge* e : *record.edges()) {
    const model::Edge edge =
        builder.AddEdge(context, vertices[e->start()], vertices[e->end()],
                        Optional(lists.materials, e->material()),
                        model::EdgeFlags{e->soft(), e->smooth(), e->hidden()});
    edges.push_back(edge);
    lists.unnamedPluginData += ReadElementPluginData(builder, edge, e->plugin_data());
    ReadLayer(builder, edge, e->layer(), lists);
  }

  std::vector<model::Edge> curveEdges;
  for (const format::Curve* c : *record.curves()) {
    curveEdges.clear();
    for (const std::uint32_t e : *c->edges()) curveEdges.push_back(edges[e]);
    if (c->is_arc()) {
      // Validation has seen center, normal and x axis present.
      builder.AddArcCurve(context, curveEdges, PointOf(*c->center()), c->radius(),
                          VectorOf(*c->normal()), VectorOf(*c->x_axis()), c->start_angle(),
                          c->end_angle(), c->is_circle());
    } else {
      builder.AddCurve(context, curveEdges);
    }
  }

  std::vector<model::Loop> loops;
  loops.reserve(record.loops()->size());
  std::vector<model::EdgeUse> uses;
  for (const format::Loop* l : *record.loops()) {
    uses.clear();
    for (const format::EdgeUse* use : *l->edge_uses()) {
      uses.push_back(builder.AddEdgeUse(context, edges[use->edge()], model::ReversedIf(use->reversed())));
    }
    loops.push_back(builder.AddLoop(context, uses));
  }

  std::vector<model::Loop> faceLoops;
  for (const format::Face* f : *record.faces()) {
    faceLoops.clear();
    for (const std::uint32_t l : *f->loops()) faceLoops.push_back(loops[l]);
    std::optional<model::Material> material;
    std::optional<model::UvTransform> placement;
    if (f->material() != -1) {
      material = Optional(lists.materials, f->material());
      placement = PlacementOf(f->texture_placement());
    } else if (f->back_material() != -1) {
      material = Optional(lists.materials, f->back_material());
      placement = PlacementOf(f->back_texture_placement());
    } else {
      placement = PlacementOf(f->texture_placement());
    }
    const model::Face face = builder.AddFace(context, faceLoops, material, model::HiddenIf(f->hidden()),
                                             placement);
    lists.unnamedPluginData += ReadElementPluginData(builder, face, f->plugin_data());
    ReadLayer(builder, face, f->layer(), lists);
  }

  if (const auto* guides = record.guides()) {
    for (const format::Guide* g : *guides) {
      const model::Guide guide = builder.AddGuide(context, PointOf(*g->position()),
                                                  VectorOf(*g->direction()),
                                                  model::HiddenIf(g->hidden()));
      ReadLayer(builder, guide, g->layer(), lists);
    }
  }

  if (const auto* texts = record.texts()) {
    for (const format::Text* t : *texts) {
      std::optional<cgmath::Point2<double>> screen;
      if (const format::Vec2* s = t->screen_position()) screen = cgmath::Point2<double>{s->x(), s->y()};
      const model::Text text =
          builder.AddText(context, t->content()->str(), PointOf(*t->point()),
                          VectorOf(*t->leader()), screen, model::HiddenIf(t->hidden()),
                          ReadTextStyle(*t));
      ReadLayer(builder, text, t->layer(), lists);
    }
  }

  if (const auto* dimensions = record.dimensions()) {
    for (const format::LinearDimension* d : *dimensions) {
      const model::LinearDimension dimension = builder.AddLinearDimension(
          context, PointOf(*d->start()), PointOf(*d->end()), VectorOf(*d->offset()),
          d->text() == nullptr ? std::string() : d->text()->str(),
          model::HiddenIf(d->hidden()));
      ReadLayer(builder, dimension, d->layer(), lists);
    }
  }

  if (const auto* planes = record.section_planes()) {
    for (const format::SectionPlane* p : *planes) {
      const model::SectionPlane plane = builder.AddSectionPlane(
          context, {PointOf(*p->point()), VectorOf(*p->normal())},
          p->name() == nullptr ? std::string() : p->name()->str(),
          p->symbol() == nullptr ? std::string() : p->symbol()->str(),
          model::ActiveIf(p->active()), model::HiddenIf(p->hidden()));
      ReadLayer(builder, plane, p->layer(), lists);
      lists.sectionPlanes.push_back(plane);
    }
  }

  for (const format::Container* c : *record.containers()) {
    const model::ComponentDefinition& definition = lists.definitions[c->definition()];
    const cgmath::Affine3<double> transformation = TransformationOf(*c->transformation());
    const std::optional<model::Material> material = Optional(lists.materials, c->material());
    model::DrawingElement element;
    if (c->is_group()) {
      element = builder.AddGroup(context, c->name()->str(), definition, transformation, material,
                                 model::HiddenIf(c->hidden()));
    } else {
      element = builder.AddComponentInstance(context, c->name()->str(), definition,
                                             transformation, material,
                                             model::HiddenIf(c->hidden()));
    }
    lists.unnamedPluginData += ReadElementPluginData(builder, element, c->plugin_data());
    ReadLayer(builder, element, c->layer(), lists);
  }
}

}  // namespace document
