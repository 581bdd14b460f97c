// The descriptions of the document, the view and the current tool that the interface shows,
// and the description of a tool's answer for agents.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <utility>

#include "application/PresentationBuilder.h"
#include "application/ScenePlayer.h"
#include "model/detail/HistoryLimits.h"
#include "tools/InstanceDisplay.h"
#include "viewport/InputPoint.h"

namespace application {
namespace {

// Cells along each side of an image placed in the model, giving up to 64 quads from 9 by 9 grid
// points.
constexpr std::size_t kGridCells = 8;

// Links an entity kind to its wording for a count of one and for any other count.
struct SummaryKind {
  model::EntityKind kind;
  std::string_view one;
  std::string_view many;
};

// The order here is the order of the words in a summary, and the same index addresses
// SummaryCounts. A kind missing from the table is counted as "other".
constexpr std::array<SummaryKind, 8> kSummaryKinds{{
    {model::EntityKind::Face, "face", "faces"},
    {model::EntityKind::Edge, "edge", "edges"},
    {model::EntityKind::Group, "group", "groups"},
    {model::EntityKind::ComponentInstance, "component", "components"},
    {model::EntityKind::Guide, "guide", "guides"},
    {model::EntityKind::Text, "text label", "text labels"},
    {model::EntityKind::LinearDimension, "dimension", "dimensions"},
    {model::EntityKind::SectionPlane, "section plane", "section planes"},
}};

/// How the text starts: the length of the sequence its first byte leads, and how many of its
/// bytes are well formed (equal when the whole sequence is).
struct SequenceStart {
  std::size_t length = 1;
  std::size_t valid = 0;
};

// The text must not be empty, since its first byte is read unchecked. The lead byte sets the
// length and, for some leads, a narrower range for the second byte; later bytes take the full
// range 0x80 to 0xBF.
SequenceStart ReadSequence(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, 1};
  SequenceStart start;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // The range starts at 0xC2 because 0xC0 and 0xC1 could only lead overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    start.length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    start.length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    start.length = 4;
    // Second bytes below 0x90 would encode values under U+10000, which have shorter forms.
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    // Stray continuation bytes and bytes that can't lead a sequence end up here, each as a
    // one-byte sequence with nothing well formed.
    return {1, 0};
  }
  start.valid = 1;
  // Stops at the first byte out of range or at the end of the text, so a cut-off sequence has
  // valid below length. For E2 82 41 the length is 3 and valid is 2, and the 41 is left to be read
  // as its own character.
  while (start.valid < start.length && start.valid < text.size()) {
    const unsigned char c = byte(start.valid);
    const bool second = start.valid == 1;
    if (c < (second ? low : 0x80) || c > (second ? high : 0xBF)) break;
    ++start.valid;
  }
  return start;
}

// Without a current tool the state keeps what it came in with. Step names, sample values and
// toggles are appended rather than assigned, so those lists have to arrive empty.
void FillCurrentTool(PresentationState& state, const tools::Tools& tools) {
  const tools::Tool* tool = tools.CurrentTool();
  if (tool == nullptr) return;
  const tools::ToolDescriptor* descriptor = tools.FindDescriptor(tools.CurrentToolId());
  const std::string_view status = tool->StatusText();
  if (descriptor != nullptr) {
    state.toolLabel = descriptor->label;
    // A tool with a descriptor always has its label in the status: label "Move" with status "Pick
    // a point" reads "Move: Pick a point", and an empty status leaves "Move" without a colon.
    state.statusText = status.empty() ? descriptor->label : fmt::format("{}: {}", descriptor->label, status);
  } else {
    state.statusText = std::string(status);
  }
  const tools::ToolGuidance guidance = tool->Guidance();
  ToolGuidanceText& text = state.guidance;
  text.prompt = std::string(guidance.prompt);
  text.keyHints.assign(guidance.keyHints.begin(), guidance.keyHints.end());
  for (const std::string_view step : guidance.stepNames) text.stepNames.emplace_back(step);
  text.currentStep = guidance.currentStep;
  for (const auto& [example, label] : guidance.sampleValues) {
    text.sampleValues.push_back({std::string(example), std::string(label)});
  }
  for (const tools::GuidanceToggle& toggle : guidance.toggles) {
    // A toggle without a label is dropped, so positions in the state's list can differ from those
    // in the tool's guidance.
    if (!toggle.label.empty()) text.toggles.push_back({std::string(toggle.label), toggle.on});
  }
  text.warning = guidance.promptIsMessage;
  const tools::ValueBoxState box = tool->ValueBox();
  state.valueLabel = std::string(box.label);
  state.valueText = box.text;
  // Only 1 to 3 are passed on; any other value becomes 0.
  state.valueBoxState = box.state >= 1 && box.state <= 3 ? box.state : 0;
  state.valueMessage = box.message;
  // The preview of a typed value, or why it is refused, stands after the value in the box.
  state.valueSuffix = box.message;
  state.copyMode = tool->IsCopyMode();
}

// Overlay items that are neither text nor image are skipped. Opacity is limited to the range 0 to
// 1 here, and images are already turned into screen quads.
void FillOverlay(PresentationState& state, const viewport::View& view) {
  for (const viewport::OverlayItem& item : view.OverlayItems()) {
    if (const auto* text = std::get_if<viewport::OverlayText>(&item)) {
      state.viewportLabels.push_back({text->position, text->text, text->color});
    } else if (const auto* image = std::get_if<viewport::OverlayImage>(&item)) {
      state.viewportImages.push_back({image->image, ImageQuads(*image, view), std::clamp(image->opacity, 0.0f, 1.0f)});
    }
  }
}

// The highlighted entry follows ActiveToolId, while the status text and the cursor follow
// CurrentToolId. Descriptors not marked as listed get no entry.
void FillToolbar(PresentationState& state, const tools::Tools& tools) {
  const tools::ToolId active = tools.ActiveToolId();
  for (const tools::ToolDescriptor* descriptor : tools.Descriptors()) {
    if (!descriptor->listed) continue;
    state.toolbar.push_back({descriptor->id, descriptor->label, descriptor->shortcut, descriptor->id == active,
                             descriptor->icon, descriptor->cursor, descriptor->order, descriptor->startsGroup});
  }
}

void FillToolCursor(PresentationState& state, const tools::Tools& tools) {
  const tools::ToolDescriptor* descriptor = tools.FindDescriptor(tools.CurrentToolId());
  // A current tool without a descriptor or without cursor pixels adds no cursor.
  if (descriptor == nullptr || descriptor->cursor.pixels == nullptr) return;
  const tools::IconView& view = descriptor->cursor;
  drawing::ImageBitmap image;
  image.width = view.width;
  image.height = view.height;
  // Copies four bytes per pixel, so the state owns its image: 32 by 32 pixels take 4096 bytes. The
  // cast comes first to make the whole product a size_t.
  image.pixels.assign(view.pixels, view.pixels + static_cast<std::size_t>(view.width) * view.height * 4);
  state.cursors.push_back({descriptor->id, std::nullopt, std::move(image), view.hotSpotX, view.hotSpotY});
}

void FillDocument(PresentationState& state, const SessionDocument& record, const viewport::View& view) {
  const model::Model& model = record.document.Model();
  // Camera and scenes.
  state.camera = view.Camera();
  // Names and layer flags are pushed together, so both lists share the scene's index.
  for (std::size_t i = 0; i < model.Scenes().size(); ++i) {
    const model::Scene& scene = model.Scenes()[i];
    state.sceneNames.push_back(scene.name);
    state.sceneSavesLayers.push_back(scene.hidden_layers.has_value());
    // The first scene with exactly the view's camera wins when several match. This needs the
    // state's camera to be set before the loop.
    if (!state.currentScene && SameCamera(scene.camera, state.camera)) state.currentScene = i;
  }
  state.modelUnits = model.UnitSettings();
  state.sceneTransition = model.SceneTransition();
  state.modelId = model.GetId();
  // Edit path.
  const model::InstancePath& path = record.editContext.path;
  if (auto root = model::InstancePath::Root(model)) {
    // An edit path that is invalid or ends in a leaf can't serve as a context, so the root takes
    // its place.
    state.activeContext.path = path.IsValid() && !path.HasLeaf() ? path : *root;
  }
  // Each step brings its own separator, so the text starts with one: steps A and B append " / A /
  // B", and at the root nothing is added.
  for (const model::DrawingElement& step : path.Steps()) {
    state.contextPathText += " / ";
    state.contextPathText += tools::InstanceDisplayName(step);
  }
  // History.
  state.undoName = model.GetUndoName().value_or(std::string());
  state.redoName = model.GetRedoName().value_or(std::string());
  state.undoCount = model.GetUndoCount();
  state.undoBytes = model.GetUndoMemoryBytes();
  state.historyLimits = {model.GetHistoryLimits().max_entries, model.GetHistoryLimits().max_bytes};
  // Title.
  state.documentFileName = FileNameText(record.document.Path());
  state.modified = record.document.IsModified();
  // Built from the two fields set just above, so the title agrees with the file name and modified
  // flag in the same state.
  state.windowTitle = WindowTitle(state.documentFileName, state.modified);
}

}  // namespace

// Well-formed text passes through unchanged. The result can be longer than the input, since a
// single bad byte becomes the three bytes of U+FFFD; the reserved size is only a first estimate.
std::string ToValidUtf8(std::string_view text) {
  std::string valid;
  valid.reserve(text.size());
  while (!text.empty()) {
    const SequenceStart start = ReadSequence(text);
    if (start.valid == start.length) {
      valid.append(text.substr(0, start.length));
    } else {
      // One replacement for the longest well-formed beginning of a sequence, else per byte.
      valid.append("\xEF\xBF\xBD");
    }
    // Steps over at least one byte even when none was well formed, which is what makes the loop
    // end.
    text.remove_prefix(std::max<std::size_t>(start.valid, 1));
  }
  return valid;
}

// Path bytes need not be valid UTF-8, hence the conversion. A path that is empty or ends in a
// separator gives an empty name.
std::string FileNameText(const std::filesystem::path& path) { return ToValidUtf8(path.filename().native()); }

// An empty file name leaves the program name alone, and the modified mark follows in either case.
std::string WindowTitle(std::string_view fileName, bool modified) {
  std::string title = fileName.empty() ? std::string("Plenora") : fmt::format("Plenora - {}", fileName);
  if (modified) title += " *";
  return title;
}

namespace {

using SummaryCounts = std::array<std::uint64_t, kSummaryKinds.size()>;

// Zero counts are left out, and the separator depends on whether anything was written before. One
// face, three edges and two unlisted elements give "1 face, 3 edges, 2 other"; no elements at all
// give an empty string.
std::string FormatSummary(const SummaryCounts& counts, std::uint64_t other) {
  std::string summary;
  for (std::size_t i = 0; i < kSummaryKinds.size(); ++i) {
    if (counts[i] == 0) continue;
    summary += fmt::format("{}{} {}", summary.empty() ? "" : ", ", counts[i],
                           counts[i] == 1 ? kSummaryKinds[i].one : kSummaryKinds[i].many);
  }
  if (other != 0) summary += fmt::format("{}{} other", summary.empty() ? "" : ", ", other);
  return summary;
}

}  // namespace

// Looks up the kind of each element in the table, for callers that hold a plain list instead of a
// Selection.
std::string SelectionSummary(const std::vector<model::DrawingElement>& elements) {
  SummaryCounts counts{};
  std::uint64_t other = 0;
  for (const model::DrawingElement& element : elements) {
    const model::EntityKind kind = element.Kind();
    const auto found = std::ranges::find(kSummaryKinds, kind, &SummaryKind::kind);
    if (found == kSummaryKinds.end()) {
      ++other;
    } else {
      ++counts[static_cast<std::size_t>(found - kSummaryKinds.begin())];
    }
  }
  return FormatSummary(counts, other);
}

// Asks the selection for its count per kind instead of visiting the elements. The rest is an
// unsigned difference, so the counts must not add up to more than the number of elements.
std::string SelectionSummary(const model::Selection& selection) {
  SummaryCounts counts{};
  std::uint64_t counted = 0;
  for (std::size_t i = 0; i < kSummaryKinds.size(); ++i) {
    counts[i] = selection.CountOf(kSummaryKinds[i].kind);
    counted += counts[i];
  }
  return FormatSummary(counts, selection.Elements().size() - counted);
}

// The number is used as an index, so the order of the ids has to match the values of the view's
// lock kind: 2 gives "green_axis", and 6 or more gives nothing.
std::optional<std::string_view> InferenceLockId(std::uint32_t lock) {
  static constexpr std::array<std::string_view, 6> kIds{"none",      "red_axis",   "green_axis",
                                                        "blue_axis", "face_plane", "perpendicular_to_edge"};
  if (lock >= kIds.size()) return std::nullopt;
  return kIds[lock];
}

// A screen-space image uses the x and y of its corners directly and ignores z. An image in the
// model is cut into a grid and projected point by point, so the result may hold fewer than 64
// quads, or none.
std::vector<ImageQuad> ImageQuads(const viewport::OverlayImage& image, const viewport::View& view) {
  using Point = cgmath::Point2<float>;
  const auto& c = image.corners;
  if (image.screenSpace) {
    ImageQuad quad;
    for (std::size_t i = 0; i < 4; ++i) quad.points[i] = {static_cast<float>(c[i].x), static_cast<float>(c[i].y)};
    // Texture corners run around the image in the same order as the four corner points.
    quad.uv = {Point{0, 0}, Point{1, 0}, Point{1, 1}, Point{0, 1}};
    return {quad};
  }
  // Grid point (i, j): u = i/8 along the first-to-second (and fourth-to-third) corner edge, v =
  // j/8 between those edges.
  constexpr std::size_t n = kGridCells + 1;
  // Stored row by row, with point (i, j) at j * n + i. An empty entry marks a point for which the
  // view gave no screen position.
  std::array<std::optional<Point>, n * n> grid;
  for (std::size_t j = 0; j < n; ++j) {
    const double v = static_cast<double>(j) / kGridCells;
    for (std::size_t i = 0; i < n; ++i) {
      const double u = static_cast<double>(i) / kGridCells;
      // Blends along the two opposite edges by u, then between them by v. For corners (0, 0, 0),
      // (8, 0, 0), (8, 4, 0) and (0, 4, 0), i = 4 and j = 2 give top (4, 0, 0), bottom (4, 4, 0)
      // and the point (4, 1, 0).
      const cgmath::Point3<double> top{c[0].x + (c[1].x - c[0].x) * u, c[0].y + (c[1].y - c[0].y) * u,
                                       c[0].z + (c[1].z - c[0].z) * u};
      const cgmath::Point3<double> bottom{c[3].x + (c[2].x - c[3].x) * u, c[3].y + (c[2].y - c[3].y) * u,
                                          c[3].z + (c[2].z - c[3].z) * u};
      const cgmath::Point3<double> point{top.x + (bottom.x - top.x) * v, top.y + (bottom.y - top.y) * v,
                                         top.z + (bottom.z - top.z) * v};
      grid[j * n + i] = view.ProjectToScreen(point);
    }
  }
  std::vector<ImageQuad> quads;
  const float step = 1.0f / kGridCells;
  for (std::size_t j = 0; j < kGridCells; ++j) {
    for (std::size_t i = 0; i < kGridCells; ++i) {
      // The corners go around the cell instead of row by row, so that each matches the texture
      // coordinate at the same index.
      const std::array<const std::optional<Point>*, 4> corners{&grid[j * n + i], &grid[j * n + i + 1],
                                                               &grid[(j + 1) * n + i + 1], &grid[(j + 1) * n + i]};
      // A cell is dropped when one of its corners has no screen position, while the remaining
      // cells keep the rest of the image.
      if (!std::ranges::all_of(corners, [](const std::optional<Point>* p) { return p->has_value(); })) continue;
      ImageQuad quad;
      for (std::size_t k = 0; k < 4; ++k) quad.points[k] = **corners[k];
      const float u = static_cast<float>(i) * step;
      const float v = static_cast<float>(j) * step;
      // The step of 0.125 is exact in binary, so neighbouring cells share the same coordinates and
      // the last one ends at exactly 1.
      quad.uv = {Point{u, v}, Point{u + step, v}, Point{u + step, v + step}, Point{u, v + step}};
      quads.push_back(quad);
    }
  }
  return quads;
}

// Completes a state that the caller has already begun: sessionEditable is read from it, and fields
// not set here are returned as they came. The document and the cache may both be null.
PresentationState FillPresentationState(PresentationState state, const SessionDocument* document,
                                        const viewport::View& view, const tools::Tools& tools,
                                        const std::optional<drawing::RenderScene>& presentedScene,
                                        cgmath::Point2<float> pointer, PresentationCache* cache) {
  // 1. Display flags.
  state.display = {view.ShowsHiddenGeometry(),    view.ShowsHiddenObjects(), view.ShowsGuides(),
                   view.Camera().IsPerspective(), view.ShowsAxes(),          view.ShowsSectionPlanes(),
                   view.ShowsSectionCuts(),       view.ShowsSectionFill()};
  // 2-3. Command checks, 3D text and the selection summary.
  const bool editable = state.sessionEditable && document != nullptr;
  // Stands in when no cache is passed. It is declared at function level because facts may refer
  // into it until the end.
  PresentationCache local;
  const SelectionFacts& facts = (cache != nullptr ? *cache : local).Facts(document, view, editable);
  // When editing is not possible, the command flags keep the values they came in with; the
  // selection facts below depend on the document alone.
  if (editable) {
    state.canExplode = facts.canExplode;
    state.canMakeUnique = facts.canMakeUnique;
    state.canMakeFaces = facts.canMakeFaces;
    state.canDivide = state.canSoften = facts.canDivide;
    state.canUnsoften = facts.canUnsoften;
    state.canIntersect = facts.canIntersect;
    state.canOuterShell = facts.canOuterShell;
    state.canUnion = facts.canUnion;
    state.canSubtract = facts.canSubtract;
    state.solidMessage = facts.solidMessage;
  }
  if (document != nullptr) {
    state.selectedText3d = facts.text3d;
    state.text3dSettingsReadable = facts.text3dReadable;
    state.activeContext.selection = facts.selection;
    state.selectionSummary = facts.summary;
    // 4-8. Camera, scenes, units, edit path, history and title.
    FillDocument(state, *document, view);
  } else {
    // Without a document the title is the program name with no modified mark.
    state.windowTitle = WindowTitle({}, false);
    state.modified = false;
  }
  // 9. Inference lock, tooltip and pointer.
  if (const auto lock = InferenceLockId(static_cast<std::uint32_t>(view.InferenceLockKind()))) {
    state.inferenceLock = std::string(*lock);
  }
  state.cursorTooltip = view.CursorTooltip();
  state.pointer = pointer;
  // 10-12. The current tool, the overlay's labels and images, the tool bar.
  FillCurrentTool(state, tools);
  FillOverlay(state, view);
  FillToolbar(state, tools);
  FillToolCursor(state, tools);
  // The scene on screen.
  state.scenePresented = presentedScene.has_value();
  // Statistics are written only for a presented scene; scenePresented tells readers whether they
  // were filled here.
  if (presentedScene) {
    state.sceneStatistics =
        std::array<std::uint64_t, 4>{presentedScene->meshCount, presentedScene->instanceCount,
                                     presentedScene->drawnTriangleCount, presentedScene->drawnEdgeCount};
  }
  return state;
}

// An answer counts as committed when it carries a change set, independently of whether it was
// handled.
InputOutcome DescribeToolAnswer(const tools::ToolResult& result) {
  InputOutcome outcome;
  outcome.handled = result.handled;
  outcome.committed = result.changeSet.has_value();
  if (result.inputPoint) {
    for (const std::uint32_t kind : result.inputPoint->kinds) {
      // A kind of 0 adds no id. The position is still reported, even if each kind of the input
      // point is 0.
      if (kind == 0) continue;
      outcome.inferenceKinds.emplace_back(viewport::InferenceKindId(static_cast<viewport::InferenceKind>(kind)));
    }
    const cgmath::Point3<double>& p = result.inputPoint->position;
    outcome.inputPoint = std::array<double, 3>{p.x, p.y, p.z};
  }
  return outcome;
}

}  // namespace application
