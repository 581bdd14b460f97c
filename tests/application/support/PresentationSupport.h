// The presentation tests' helpers: every field of a presentation state as text, so that two
// states compare field by field with a readable difference, and an open document with a view
// and a tool registry to fill states from.
#pragma once

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "application/PresentationBuilder.h"
#include "application/PresentationState.h"
#include "application/SessionDocument.h"
#include "model/InstancePath.h"
#include "model/Model.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace application::testing {

// Steps 12 and 15 with leaf 40 give "valid/12/15:40"; the slash and the colon keep a leaf from
// reading like one more step. A path with neither is just "valid" or "invalid".
inline std::string PathText(const model::InstancePath& path) {
  std::string text = path.IsValid() ? "valid" : "invalid";
  for (const model::DrawingElement& step : path.Steps()) text += fmt::format("/{}", step.Id().GetValue());
  if (path.Leaf()) text += fmt::format(":{}", path.Leaf()->Id().GetValue());
  return text;
}

// A null pointer gives "none", while an empty selection gives "0 elements" with the fold's start
// value and its context, so the two never compare equal.
inline std::string SelectionText(const std::shared_ptr<const model::Selection>& selection) {
  if (!selection) return "none";
  // Ids folded into one number keep a million-element selection's text short.
  std::uint64_t fold = 1469598103934665603ull;
  for (const model::DrawingElement& element : selection->Elements()) {
    // The product wraps modulo 2^64, which is well defined for unsigned numbers. Since the
    // multiplier is odd, no step loses information, and selections of equal length that differ in
    // a single id always get different numbers. The order of the elements counts too. Larger
    // differences could in principle collide, so an equal fold is strong evidence and not proof.
    fold = (fold ^ element.Id().GetValue()) * 1099511628211ull;
  }
  const std::string context = selection->Context() ? PathText(*selection->Context()) : "none";
  return fmt::format("{} elements {:x} in {}", selection->Elements().size(), fold, context);
}

// The labels stand in quotes so that an empty one still shows as ''. The flags have no names in
// the text and are told apart by their position.
inline std::string MenuText(const std::optional<ViewportMenuState>& menu) {
  if (!menu) return "none";
  return fmt::format("serial {} at {},{} open {} '{}' close '{}' hide {} unhide {} hidden {} {} plane {} {}",
                     menu->serial, menu->point[0], menu->point[1],
                     menu->openTarget ? PathText(*menu->openTarget) : "none", menu->openLabel, menu->closeLabel,
                     menu->canHide, menu->canUnhide, menu->hiddenElementsExist, menu->someCandidateHidden,
                     menu->sectionPlaneSelected, menu->sectionPlaneActive);
}

/// Every field the session fills, one line each.
inline std::string Describe(const PresentationState& s) {
  std::string t;
  // The value is formatted and appended at once, so the order of the calls below is the order of
  // the text: a modelId of 7 adds "modelId: 7" and a line break. A field that is not passed here
  // cannot show up as a difference between two states.
  const auto line = [&](std::string_view name, const auto& value) { t += fmt::format("{}: {}\n", name, value); };
  line("text3d", s.selectedText3d ? fmt::format("{} '{}' {} {} {} '{}'", s.selectedText3d->instance.Id().GetValue(),
                                                s.selectedText3d->settings.text, s.selectedText3d->settings.height,
                                                s.selectedText3d->settings.depth, s.selectedText3d->settings.style,
                                                s.selectedText3d->settings.font)
                                  : std::string("none"));
  line("text3dReadable", s.text3dSettingsReadable);
  line("menu", MenuText(s.contextMenu));
  line("modelUnits",
       fmt::format("{} {} {}", s.modelUnits.length_unit, s.modelUnits.decimals, s.modelUnits.show_suffix));
  line("newModelUnits",
       fmt::format("{} {} {}", s.newModelUnits.length_unit, s.newModelUnits.decimals, s.newModelUnits.show_suffix));
  line("paint", s.paintColor ? fmt::format("{}", fmt::join(*s.paintColor, " ")) : std::string("none"));
  // An unset material is written as 0 in place of an id.
  line("paintMaterial", s.paintMaterial ? s.paintMaterial->Id().GetValue() : 0);
  line("tool bools", fmt::format("{} {} {}", s.paintToolActive, s.pickingMaterial, s.sessionEditable));
  line("context", fmt::format("{} {} {}", PathText(s.activeContext.path), SelectionText(s.activeContext.selection),
                              s.activeContext.editable));
  line("contextPathText", s.contextPathText);
  line("summary", s.selectionSummary);
  line("modelId", s.modelId);
  line("availability",
       fmt::format("{} {} {} {} '{}' {} {} {} {}", s.ready, s.hasDocument, s.modified, s.unsavedChangesPrompt,
                   s.replaceProjectName, s.canImport, s.canEdit, s.canExport, s.scriptingAvailable));
  // These flags are read by position: if the third value differs between two texts, hasSelection
  // differs. Reordering the arguments changes what each position means.
  line("commands",
       fmt::format("{} {} {} {} {} {} {} {} {} {}", s.canUndo, s.canRedo, s.hasSelection, s.canZoomSelection,
                   s.hasSelectedViewItems, s.canCopy, s.canCut, s.canPaste, s.canGroup, s.canMakeComponent));
  line("checks",
       fmt::format("{} {} {} {} {} {} {} {} {} {}", s.canExplode, s.canMakeUnique, s.canMakeFaces, s.canDivide,
                   s.canSoften, s.canUnsoften, s.canIntersect, s.canOuterShell, s.canUnion, s.canSubtract));
  line("solidMessage", s.solidMessage);
  line("holds", fmt::format("{} {} {}", s.holdsEdgeOrFace, s.holdsFace, s.holdsPainted));
  // An unset name gives "(none)" and an empty one gives nothing after the colon, which keeps the
  // two cases apart.
  line("componentName", s.pendingComponentName.value_or("(none)"));
  line("display", fmt::format("{} {} {} {} {} {} {} {}", s.display.hiddenGeometry, s.display.hiddenObjects,
                              s.display.guides, s.display.perspective, s.display.axes, s.display.sectionPlanes,
                              s.display.sectionCuts, s.display.sectionFills));
  // Index 0 is a real scene, so no current scene is written as -1, and the cast to a signed type
  // makes room for it. The bars keep the two lists apart even when both are empty.
  line("scenes", fmt::format("{} | {} | {}", fmt::join(s.sceneNames, ","), fmt::join(s.sceneSavesLayers, ","),
                             s.currentScene ? static_cast<std::int64_t>(*s.currentScene) : -1));
  line("history", fmt::format("'{}' '{}' {} {} {} {}", s.undoName, s.redoName, s.undoCount, s.undoBytes,
                              s.historyLimits.entries, s.historyLimits.bytes));
  line("document", fmt::format("{} '{}' '{}' '{}'", s.loading, s.documentFileName, s.loadingFileName, s.windowTitle));
  line("message", fmt::format("'{}' {}", s.message, s.messageSerial));
  // Only the count is written, so two toolbars of equal length give the same text whatever they
  // hold. The same goes for the guidance toggles and key hints and for the viewport labels and
  // images below.
  line("toolbar", s.toolbar.size());
  line("tool", fmt::format("'{}' '{}' '{}' {} {} {}", s.toolLabel, s.statusText, s.guidance.prompt, s.guidance.warning,
                           s.guidance.toggles.size(), s.guidance.keyHints.size()));
  line("value", fmt::format("'{}' '{}' '{}' {} '{}' {} '{}'", s.valueLabel, s.valueText, s.valueSuffix, s.copyMode,
                            s.inferenceLock, s.valueBoxState, s.valueMessage));
  line("overlay", fmt::format("{} {} '{}'", s.viewportLabels.size(), s.viewportImages.size(), s.cursorTooltip));
  return t;
}

/// An open document (the model's root as the edit path), a view that sees it and an empty
/// tool registry.
struct PresentedDocument {
  explicit PresentedDocument(model::Model model, std::filesystem::path path = {}) {
    // The root is taken while `model` still holds the document, because MakeSessionDocument is
    // handed the model by move two statements later.
    auto root = model::InstancePath::Root(model);
    EXPECT_TRUE(root.has_value());
    record = MakeSessionDocument(std::move(model), *root, std::move(path));
    view.Camera() = model::Camera({3, -4, 5}, {0, 0, 0}, {0, 0, 1}, true, 45.0);
    view.SetSize({800, 600}, {800, 600}, 1.0f);
    // The view starts with the same root as the record's edit path. Nothing in this struct keeps
    // the two in step afterwards, so a test that opens a group has to set both if they are to
    // agree.
    view.SetActivePath(*root);
  }

  // Both accessors return references into the record, so they are valid only as long as `record`
  // keeps the same document. Changes made through them show in the next Fill.
  model::Model& Model() { return record->document.Model(); }
  model::Selection& Selection() { return record->editContext.selection; }

  /// The state of an editable, ready session with this document.
  PresentationState Fill(PresentationCache* cache, const std::optional<ContextTarget>& menu = std::nullopt) {
    PresentationState state;
    const SessionAvailability availability{true, true, true, true, true};
    // The state is built in two stages: the session facts are written into it first, then it is
    // moved into FillPresentationState, which returns the finished one. Both stages get the same
    // cache pointer, so a test can pass one cache to several calls.
    FillSessionFacts(state, availability, record.get(), editState, menu, view, cache);
    return FillPresentationState(std::move(state), record.get(), view, tools, std::nullopt, {}, cache);
  }

  // Members are destroyed in reverse order, so the record, declared first, outlives the view, the
  // tools and the edit state.
  std::unique_ptr<SessionDocument> record;
  viewport::View view;
  tools::Tools tools;
  EditState editState;
};

}  // namespace application::testing
