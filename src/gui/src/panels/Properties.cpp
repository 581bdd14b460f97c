/*
 * Draws the properties panel for the current selection and turns edits made in it into requests,
 * leaving the model itself untouched. Draw handles the window and hands over to Content, which
 * picks a layout for nothing, a curve, several elements or a single one. DescribeSelection gathers
 * what the shared blocks need without drawing anything. Its result and the last solid volume are
 * kept in static one-entry caches keyed by model and revision, so repeated frames over an
 * unchanged selection do not compute them again.
 */
#include "gui/Properties.h"

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>

#include "gui/Theme.h"
#include "gui/ValueFields.h"
#include "gui/WidgetKit.h"
#include "gui/src/panels/PanelWindow.h"
#include "model/ElementSurvey.h"
#include "model/Model.h"
#include "model/Selection.h"
#include "model/Solids.h"
#include "model/Units.h"

namespace gui {
namespace {

using model::EntityKind;

constexpr float kLabelColumn = 92.0f;
constexpr ImVec4 kWhite{1, 1, 1, 1};
constexpr ImVec4 kBlack{0, 0, 0, 1};
// Shown for a group whose definition has no name, so that the row does not look blank.
constexpr const char* kDash = "\xE2\x80\x94";

// Counts real computations, not draws: it stands still while the cache answers. FactsComputed and
// VolumesComputed hand the two counters out.
std::uint64_t factsComputed = 0;
std::uint64_t volumesComputed = 0;

struct KindNames {
  const char* one;
  const char* several;
};

KindNames NamesOf(EntityKind kind) {
  switch (kind) {
    case EntityKind::Edge:
      return {"Edge", "Edges"};
    case EntityKind::Face:
      return {"Face", "Faces"};
    case EntityKind::ComponentInstance:
      return {"Component Instance", "Component Instances"};
    case EntityKind::Group:
      return {"Group", "Groups"};
    case EntityKind::Guide:
      return {"Guide", "Guides"};
    case EntityKind::Text:
      return {"Text Label", "Text Labels"};
    case EntityKind::LinearDimension:
      return {"Dimension", "Dimensions"};
    case EntityKind::SectionPlane:
      return {"Section Plane", "Section Planes"};
    default:
      return {"Entity", "Entities"};
  }
}

/// The paint of an edge, face, group or component instance; none for other kinds or a stale element.
std::optional<model::Material> ElementMaterial(const model::DrawingElement& element) {
  // Checked before a typed wrapper is built, since the wrappers below read the element through its
  // state and id.
  if (!element.IsValid()) return std::nullopt;
  switch (element.Kind()) {
    case EntityKind::Edge:
      return model::Edge(element.State(), element.Id()).Material();
    case EntityKind::Face:
      return model::Face(element.State(), element.Id()).Material();
    case EntityKind::Group:
      return model::Group(element.State(), element.Id()).Material();
    case EntityKind::ComponentInstance:
      return model::ComponentInstance(element.State(), element.Id(), EntityKind::ComponentInstance).Material();
    default:
      return std::nullopt;
  }
}

std::optional<model::Layer> LayerOf(const model::DrawingElement& element) {
  // Empty both for a stale element and for one without a layer; DescribeSelection treats the two
  // alike.
  return element.IsValid() ? element.Layer() : std::nullopt;
}

/// The kind every element shares, if any: read from the selection's kind counts, so that a
/// large selection is not walked for it.
std::optional<EntityKind> SharedKind(const model::Selection& selection) {
  const std::vector<model::DrawingElement>& elements = selection.Elements();
  if (elements.empty()) return std::nullopt;
  const EntityKind first = elements.front().Kind();
  // The first element's kind must account for the whole selection: with three edges and a face, 3
  // is not 4, so no kind is shared.
  if (selection.CountOf(first) != elements.size()) return std::nullopt;
  return first;
}

// A curve is named before anything is counted, so its twelve edges read "Curve" and not "12
// Edges". Otherwise one face gives "1 Face", and a face with two edges gives "3 Entities".
std::string Summary(const model::Selection& selection) {
  const std::vector<model::DrawingElement>& elements = selection.Elements();
  if (selection.SelectedCurve()) return "Curve";
  const std::optional<EntityKind> kind = SharedKind(selection);
  const KindNames names = kind ? NamesOf(*kind) : KindNames{"Entity", "Entities"};
  return fmt::format("{} {}", elements.size(), elements.size() == 1 ? names.one : names.several);
}

/// The cached facts of the last selection drawn.
struct FactsCache {
  std::uint64_t modelId = 0;
  std::uint64_t revision = 0;
  std::uint64_t selectionRevision = 0;
  // Tells an unused cache from one whose key really is all zeros.
  bool filled = false;
  SelectionFacts facts;
};

// Holds one entry. The returned reference points into the static cache, so its contents change on
// the next call with another model, revision or selection.
const SelectionFacts& CachedFacts(const model::Model& model, const model::Selection& selection) {
  static FactsCache cache;
  // The model's revision is part of the key because names, layers and paint can change while the
  // selection stays the same.
  if (!cache.filled || cache.modelId != model.GetId() || cache.revision != model.GetRevision() ||
      cache.selectionRevision != selection.Revision()) {
    cache.facts = DescribeSelection(model, selection);
    cache.modelId = model.GetId();
    cache.revision = model.GetRevision();
    cache.selectionRevision = selection.Revision();
    cache.filled = true;
  }
  return cache.facts;
}

// Key and result of the last volume. An empty `volume` in a filled cache is a result too, meaning
// not a solid, and is not computed again.
struct SolidCache {
  std::uint64_t modelId = 0;
  std::uint64_t revision = 0;
  std::uint64_t definition = 0;
  std::array<double, 12> transformation{};
  bool filled = false;
  std::optional<double> volume;
};

// Adds its rows to the property table the caller has open. The volume is measured with the full
// placement applied, so a scaled copy differs from its definition and the placement has to be part
// of the key.
void SolidRows(const model::Model& model, const model::ComponentDefinition& definition,
               const cgmath::Affine3<double>& transformation) {
  static SolidCache cache;
  const std::array<double, 12> key = transformation.ToArray();
  // The placement is compared number by number without a tolerance, so the slightest move computes
  // the volume anew.
  if (!cache.filled || cache.modelId != model.GetId() || cache.revision != model.GetRevision() ||
      cache.definition != definition.Id().GetValue() || cache.transformation != key) {
    cache.volume = model::SolidVolume(definition.Entities(), transformation);
    ++volumesComputed;
    cache.modelId = model.GetId();
    cache.revision = model.GetRevision();
    cache.definition = definition.Id().GetValue();
    cache.transformation = key;
    cache.filled = true;
  }
  ValueRow("Solid", cache.volume ? "Yes" : "No");
  if (cache.volume) ValueRow("Volume", model::FormatVolume(*cache.volume, model.UnitSettings()));
}

// Draws nothing without a size, not even the spacing. The table is ended only if it began.
void SizesTable(const std::optional<cgmath::Vector3<double>>& size, const model::UnitSettings& units) {
  if (!size) return;
  Spacing();
  if (!BeginPropertyTable("Dimensions", kLabelColumn)) return;
  ValueRow("Width", model::FormatLength(size->x, units));
  ValueRow("Depth", model::FormatLength(size->y, units));
  ValueRow("Height", model::FormatLength(size->z, units));
  EndPropertyTable();
}

// Shared by the name and symbol fields, whose tooltips promise that Enter applies the edit.
const TextFieldOptions kCommitOnEnter{"", true};

/// Gives the row's control its row's label ("Name##control"), so that it is found by the name
/// a user reads beside it.
void LabelLastControl(const char* label) {
  // Reads the last item ImGui submitted, so the call must directly follow its control, before a
  // tooltip or another widget. The macro does something only when ImGui is built with its test
  // engine hooks.
  ImGuiContext& g = *ImGui::GetCurrentContext();
  IMGUI_TEST_ENGINE_ITEM_INFO(g.LastItemData.ID, (std::string(label) + "##control").c_str(),
                              g.LastItemData.StatusFlags);
}

void NameField(const char* label, const model::DrawingElement& entity, const std::string& name,
               std::vector<AppRequest>& requests) {
  // Ties the widget's state to the entity, so that a half-typed name does not carry over when
  // another entity is shown under the same label.
  ImGui::PushID(static_cast<int>(entity.Id().GetValue()));
  // A fresh copy of the model's name each frame; the typed text leaves here only as a request.
  std::string edited = name;
  if (TextField(label, &edited, kCommitOnEnter)) requests.emplace_back(application::RenameAction{entity, edited});
  LabelLastControl(label);
  ItemTooltip("Press Enter to rename. Escape cancels.");
  ImGui::PopID();
}

void ContentField(const model::DrawingElement& element, const std::string& text, bool dimension, bool focus,
                  std::vector<AppRequest>& requests) {
  ImGui::PushID(static_cast<int>(element.Id().GetValue()));
  // Offset 0 aims the focus at the next widget, so this has to stand right before the text field.
  if (focus) ImGui::SetKeyboardFocusHere(0);
  std::string edited = text;
  if (TextField("Text", &edited, {dimension ? "Length" : "", true})) {
    requests.emplace_back(application::SetAnnotationTextAction{element, edited});
  }
  LabelLastControl("Text");
  ItemTooltip(dimension ? "Press Enter to apply. <> stands for the length; leave empty to show only the length."
                        : "Press Enter to apply. Escape cancels.");
  ImGui::PopID();
}

void LayerTable(const SelectionFacts& facts, bool editable, std::vector<AppRequest>& requests) {
  // Opened outside the table and closed after it, so the pair matches whether or not the table is
  // drawn.
  BeginDisabled(!editable);
  if (BeginPropertyTable("Layer", kLabelColumn)) {
    // A copy, since the facts belong to the cache. It is -1 when there is no single layer to show,
    // and such a value sends no request.
    int index = facts.layerIndex;
    if (MaterialChoice("Layer", &index, facts.layerItems) && index >= 0) {
      std::optional<model::Layer> layer;
      // Entry 0 is "Default" and sends an empty layer. The others are shifted by one against the
      // layer list, so entry 3 means layerLayers[2].
      if (index > 0) layer = facts.layerLayers[static_cast<std::size_t>(index - 1)];
      requests.emplace_back(application::SetSelectionLayerAction{layer});
    }
    ItemTooltip("Hiding a layer in the Layers panel hides everything on it.");
    EndPropertyTable();
  }
  EndDisabled();
}

void FlagBox(const char* label, std::size_t set, std::size_t count, bool soft, const char* tooltip,
             std::vector<AppRequest>& requests) {
  // With 5 edges, 5 set shows a tick, 3 set shows the mixed mark over an unticked box, and 0 set
  // shows neither.
  bool ticked = set == count;
  const bool mixed = set >= 1 && set + 1 <= count;
  // Pushed only for this one checkbox; `mixed` is constant, so the pop below always matches.
  if (mixed) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
  const bool changed = Checkbox(label, &ticked);
  if (mixed) ImGui::PopItemFlag();
  if (changed) {
    // Fills in just the flag this box stands for; the other member keeps its default.
    application::SetEdgesSoftAction action;
    (soft ? action.soft : action.smooth) = ticked;
    requests.emplace_back(action);
  }
  ItemTooltip(tooltip);
}

void EdgeFlagsTable(const SelectionFacts& facts, bool editable, std::vector<AppRequest>& requests) {
  // One element that is not an edge hides the whole table, so the counts below always refer to the
  // full selection.
  if (!facts.allEdges) return;
  BeginDisabled(!editable);
  if (BeginPropertyTable("Edge flags", kLabelColumn)) {
    FlagBox("Soft", facts.soft, facts.edges, true,
            "Hides the edge's line between its faces. View > Hidden Geometry shows it dashed.", requests);
    FlagBox("Smooth", facts.smooth, facts.edges, false,
            "Shades the faces on both sides of the edge as one curved surface.", requests);
    EndPropertyTable();
  }
  EndDisabled();
}

void SummaryBlock(const SelectionFacts& facts) {
  Text("Selection", TextTone::Muted);
  ImFontAtlas* atlas = ImGui::GetIO().Fonts;
  // The heading font is asked for only when the atlas holds at least two fonts. A null font makes
  // ImGui push its default one, which keeps the push and pop paired.
  ImGui::PushFont(atlas->Fonts.Size >= 2 ? FontFor(FontRole::Heading, 20.0f) : nullptr);
  ImGui::TextUnformatted(facts.summary.c_str());
  ImGui::PopFont();
  Spacing();
}

/// The rows and blocks of one selected element.
void OneElement(const model::Model& model, const model::DrawingElement& element, const cgmath::Affine3<double>& active,
                bool editable, bool editTextRequested, const std::vector<model::DrawingElement>& elements,
                std::vector<AppRequest>& requests) {
  const model::UnitSettings& units = model.UnitSettings();
  // A stale element keeps its heading and an empty details table, while the sizes, axes button and
  // material card are left out.
  const bool valid = element.IsValid();
  const EntityKind kind = element.Kind();
  // A request to edit the text is ignored while editing is disabled, since the field could not
  // take input.
  const bool focus = editable && editTextRequested;
  Spacing();
  if (BeginPropertyTable("Entity details", kLabelColumn)) {
    if (valid) {
      switch (kind) {
        case EntityKind::Edge:
          // `active` is the transformation of the context being edited, so the length is the one
          // seen from outside it: an edge of 2 in a context scaled by 3 reads 6.
          ValueRow("Length", model::FormatLength(model::Edge(element.State(), element.Id()).Length(active), units));
          break;
        case EntityKind::Guide:
          ValueRow("Shape", model::Guide(element.State(), element.Id()).IsPoint() ? "Point" : "Line");
          break;
        case EntityKind::Text: {
          const model::Text text(element.State(), element.Id());
          BeginDisabled(!editable);
          ContentField(element, text.Content(), false, focus, requests);
          EndDisabled();
          ValueRow("Placement", text.IsScreenText() ? "Screen" : "Pinned");
          break;
        }
        case EntityKind::LinearDimension: {
          const model::LinearDimension dimension(element.State(), element.Id());
          // Both ends are transformed before they are subtracted, so that scaling of the open
          // context counts in the length.
          const double length =
              cgmath::Length(active.ApplyPoint(dimension.End()) - active.ApplyPoint(dimension.Start()));
          ValueRow("Length", model::FormatLength(length, units));
          BeginDisabled(!editable);
          ContentField(element, dimension.Text(), true, focus, requests);
          EndDisabled();
          break;
        }
        case EntityKind::SectionPlane: {
          const model::SectionPlane plane(element.State(), element.Id());
          BeginDisabled(!editable);
          NameField("Name", element, plane.Name(), requests);
          ImGui::PushID("symbol");
          std::string symbol = plane.Symbol();
          if (TextField("Symbol", &symbol, kCommitOnEnter)) {
            requests.emplace_back(application::SetSectionSymbolAction{element, symbol});
          }
          ItemTooltip("The short label the plane shows, such as A. Press Enter to change it.");
          ImGui::PopID();
          EndDisabled();
          ValueRow("Cut", plane.IsActive() ? "Active" : "Inactive");
          break;
        }
        case EntityKind::Face:
          ValueRow("Area", model::FormatArea(model::Face(element.State(), element.Id()).Area(active), units));
          break;
        case EntityKind::Group: {
          const model::Group group(element.State(), element.Id());
          BeginDisabled(!editable);
          NameField("Name", element, group.Name(), requests);
          EndDisabled();
          const model::ComponentDefinition definition = group.Definition();
          const std::string name = definition.Name();
          ValueRow("Definition", name.empty() ? kDash : name);
          // Joins the group's own placement to that of the open context; with `active` alone, a
          // scaled group would show its definition's volume.
          SolidRows(model, definition, active * group.Transformation());
          break;
        }
        case EntityKind::ComponentInstance: {
          const model::ComponentInstance instance(element.State(), element.Id(), EntityKind::ComponentInstance);
          const model::ComponentDefinition definition = instance.Definition();
          BeginDisabled(!editable);
          NameField("Name", element, instance.Name(), requests);
          // Passes the definition as the entity, so this renames what all instances share, while
          // the field above renames just this instance. The differing entities also keep the two
          // fields' ids apart.
          NameField("Definition", definition, definition.Name(), requests);
          bool faces = definition.FacingCamera();
          if (Checkbox("Face camera", &faces)) {
            // Names the definition and not the instance, hence the tooltip's "every copy".
            requests.emplace_back(application::SetFacingCameraAction{definition, faces});
          }
          ItemTooltip(
              "Turns every copy about its blue axis so the side seen from the Front view always faces the camera. "
              "Use it for flat cut-outs such as scale figures and trees.");
          EndDisabled();
          SolidRows(model, definition, active * instance.Transformation());
          break;
        }
        default:
          break;
      }
    }
    EndPropertyTable();
  }
  ImProperties::DrawTextStyle(elements, requests, editable);
  // Annotations get no size rows; their length, if they have one, is already in the details table.
  if (valid && !model::IsAnnotationKind(kind)) {
    if (kind == EntityKind::Group || kind == EntityKind::ComponentInstance) {
      const model::Container container(element.State(), element.Id(), kind);
      // The box is taken from the definition's contents, so the container's own transformation
      // must be added. Other elements use their own bounds with `active` alone.
      const cgmath::Affine3<double> placed = active * container.Transformation();
      SizesTable(model::TransformedBoxSize(container.Definition().Entities().Bounds(), placed), units);
    } else {
      SizesTable(model::TransformedBoxSize(element.Bounds(), active), units);
    }
  }
  if (valid && kind == EntityKind::ComponentInstance) {
    BeginDisabled(!editable);
    if (Button("Change Axes")) requests.emplace_back(application::ChangeComponentAxesAction{});
    ItemTooltip("Pick an origin, red axis, and green direction. Updates every instance without moving geometry.");
    EndDisabled();
  }
  // A single edge gets no card, although ElementMaterial can answer for one; curves and larger
  // selections take theirs from the facts.
  if (valid && (kind == EntityKind::Face || kind == EntityKind::Group || kind == EntityKind::ComponentInstance)) {
    ImProperties::DrawMaterialCard(ElementMaterial(element), kWhite, false);
  }
}

void Content(const model::Model& model, const model::Selection& selection, std::vector<AppRequest>& requests,
             bool editable, bool editTextRequested) {
  const std::vector<model::DrawingElement>& elements = selection.Elements();
  // Returns before the facts are asked for, so clearing the selection neither runs a survey nor
  // replaces the cached entry.
  if (elements.empty()) {
    IconLabel(2, "Nothing selected", "Select an object, face, or edge to inspect its properties and materials.");
    Spacing();
    ImGui::Separator();
    Spacing();
    Text("Double-click a group or component to edit inside it.", TextTone::Muted);
    return;
  }
  const SelectionFacts& facts = CachedFacts(model, selection);
  const model::UnitSettings& units = model.UnitSettings();
  // Without a context nothing is transformed, and the values are those stored in the model.
  const cgmath::Affine3<double> active =
      selection.Context() ? selection.Context()->Transformation() : cgmath::Affine3<double>::Identity();
  SummaryBlock(facts);
  LayerTable(facts, editable, requests);
  EdgeFlagsTable(facts, editable, requests);
  // Must come before the test for several elements: a curve is made of edges and would otherwise
  // be shown as an ordinary group of them, with box sizes in place of length and segments.
  if (facts.curve) {
    if (BeginPropertyTable("Entity details", kLabelColumn)) {
      ValueRow("Length", model::FormatLength(facts.curve->Length(active), units));
      ValueRow("Segments", fmt::format("{}", elements.size()));
      EndPropertyTable();
    }
    if (facts.card) ImProperties::DrawMaterialCard(facts.card->material, facts.card->defaultColor, facts.card->mixed);
    return;
  }
  if (elements.size() > 1) {
    SizesTable(model::TransformedBoxSize(facts.bounds, active), units);
    ImProperties::DrawTextStyle(elements, requests, editable);
    if (facts.card) ImProperties::DrawMaterialCard(facts.card->material, facts.card->defaultColor, facts.card->mixed);
    return;
  }
  // Exactly one element that is not a curve is left here, so taking the front is sound.
  OneElement(model, elements.front(), active, editable, editTextRequested, elements, requests);
}

}  // namespace

// Computes everything afresh at each call; the panel goes through CachedFacts instead. The layer
// entries are filled even for an empty selection, the rest only when there are elements.
SelectionFacts DescribeSelection(const model::Model& model, const model::Selection& selection) {
  ++factsComputed;
  SelectionFacts facts;
  // Put first so that index 0 means no layer, which shifts every real layer up by one.
  facts.layerItems.push_back({"Default", {0.55f, 0.55f, 0.55f, 1.0f}});
  facts.layerLayers = model.Layers();
  for (const model::Layer& layer : facts.layerLayers) {
    const model::Color color = layer.Color();
    facts.layerItems.push_back({layer.Name(), {color.r, color.g, color.b, 1.0f}});
  }
  const std::vector<model::DrawingElement>& elements = selection.Elements();
  if (elements.empty()) return facts;
  facts.summary = Summary(selection);
  facts.curve = selection.SelectedCurve();
  const std::optional<EntityKind> kind = SharedKind(selection);
  const bool sized = !facts.curve && elements.size() > 1;
  // Two faces get a box and a card, two text labels just a box. A face with a text label has no
  // shared kind and still gets a card. A curve gets a card without a box, and a single element
  // neither, as OneElement reads those directly.
  const bool carded = facts.curve || (sized && !(kind && model::IsAnnotationKind(*kind)));

  // One walk for the layer, the edge flags, the texts, the paint and the box.
  const model::ElementSurvey survey = model::SurveyElements(elements, {.material = carded, .bounds = sized});
  facts.allEdges = survey.allEdges;
  facts.edges = survey.edges;
  facts.soft = survey.soft;
  facts.smooth = survey.smooth;
  const std::optional<model::Layer> first = LayerOf(elements.front());
  // Differing layers give -1, as does a layer missing from the model's list. The third layer in
  // the list gives 1 + 2 = 3, matching its entry in layerItems.
  if (!survey.sameLayer) {
    facts.layerIndex = -1;
  } else if (first) {
    const auto at = std::find(facts.layerLayers.begin(), facts.layerLayers.end(), *first);
    facts.layerIndex = at == facts.layerLayers.end() ? -1 : 1 + static_cast<int>(at - facts.layerLayers.begin());
  }
  if (survey.allTexts) {
    facts.labels.reserve(elements.size());
    for (const model::DrawingElement& element : elements) facts.labels.emplace_back(element.State(), element.Id());
    // A copy, so it does not depend on how long the style object it came from lives. One label
    // with another font is enough to make the fonts mixed.
    const std::string font = facts.labels.front().Style().font;
    facts.fontMixed = std::any_of(facts.labels.begin(), facts.labels.end(),
                                  [&font](const model::Text& text) { return text.Style().font != font; });
  }
  if (carded) {
    MaterialCardFacts card;
    // The colour for elements without paint: black for the lines of a curve, white for everything
    // else.
    card.defaultColor = facts.curve ? kBlack : kWhite;
    // The first element's paint stands for the whole selection, and `mixed` tells the card when
    // the others differ.
    card.material = ElementMaterial(elements.front());
    card.mixed = !survey.sameMaterial;
    facts.card = card;
  }
  if (sized) facts.bounds = survey.bounds;
  return facts;
}

void ImProperties::Draw(const model::Model& model, const model::Selection& selection, bool* open,
                        std::vector<AppRequest>& requests, bool editable, bool editTextRequested,
                        const std::function<void()>& extraSections) {
  // A request to edit text opens a closed panel, brings its tab forward when docked and focuses
  // it. Without one, a closed panel draws nothing.
  if (editTextRequested) {
    *open = true;
    if (layout_ != nullptr) layout_->SelectPanel("Properties");
    ImGui::SetNextWindowFocus();
  } else if (!*open) {
    return;
  }
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // Used only the first time the window appears. On a display 1280 wide x is 940; on one 300 wide
  // the result of -40 is raised to 20, so the left edge stays in view.
  ImGui::SetNextWindowPos({std::max(display.x - 320.0f - 20.0f, 20.0f), ImGui::GetFrameHeight() + 60.0f + 20.0f},
                          ImGuiCond_FirstUseEver, {0, 0});
  ImGui::SetNextWindowSize({320, 360}, ImGuiCond_FirstUseEver);
  // A window that was not drawn before shows from its second frame: the focus waits for it.
  focusPending_ = focusPending_ || editTextRequested;
  // Must stay a named local: its destructor ends the window after everything below has been drawn,
  // also when the window is not shown.
  const PanelWindow window(layout_, kWindowName, open);
  if (window.shown) {
    // Separates the widget state of different models, whose entities may have equal ids.
    ImGui::PushID(fmt::format("{}", model.GetId()).c_str());
    // Passes the pending flag and not this frame's request, so the field still gets the focus on a
    // later frame.
    Content(model, selection, requests, editable, focusPending_);
    ImGui::PopID();
    // ImGui may lay out a new window hidden for a frame; the request is spent only once the window
    // can really be seen.
    if (!ImGui::GetCurrentWindowRead()->Hidden) focusPending_ = false;
    // Runs inside the window but outside the model's id scope, so the caller's sections must keep
    // their own ids distinct.
    if (extraSections) extraSections();
  } else {
    // Dropped when the panel shows no content, so that it does not seize the keyboard whenever it
    // is next opened.
    focusPending_ = false;
  }
}

// Includes direct calls of DescribeSelection, not just those made for the panel.
std::uint64_t ImProperties::FactsComputed() { return factsComputed; }
std::uint64_t ImProperties::VolumesComputed() { return volumesComputed; }

}  // namespace gui
