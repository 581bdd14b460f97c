// The status bar: pill, switches, guidance, selection summary, measurement box or units, and
// Feedback, all drawn with the window's draw list.
#include "gui/StatusBar.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cfloat>
#include <string>

#include "gui/Theme.h"
#include "model/Units.h"

namespace gui {
namespace {

constexpr const char* kStepJoin = "  \xE2\x80\xBA  ";  // two spaces, U+203A, two spaces
constexpr const char* kTick = "\xE2\x9C\x93 ";         // U+2713 and a blank

// The second font of the atlas serves as the heading font; with only one loaded, the current font
// stands in.
ImFont* Heading() { return ImGui::GetIO().Fonts->Fonts.Size > 1 ? ImGui::GetIO().Fonts->Fonts[1] : ImGui::GetFont(); }
float FontSize() { return ImGui::GetFontSize(); }
// Leaves 2 pixels above and below the text, which is why texts in boxes are drawn at y + 2.
float LineHeight() { return FontSize() + 4; }

float Width(ImFont* font, std::string_view text) {
  // FLT_MAX and 0 switch off clipping and wrapping, so this is the full width of the text on one
  // line.
  return font->CalcTextSizeA(FontSize(), FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}
float Width(std::string_view text) { return Width(ImGui::GetFont(), text); }

void Text(ImDrawList& list, ImFont* font, ImVec2 at, ImU32 color, std::string_view text) {
  list.AddText(font, FontSize(), at, color, text.data(), text.data() + text.size());
}
void Text(ImDrawList& list, ImVec2 at, ImU32 color, std::string_view text) {
  Text(list, ImGui::GetFont(), at, color, text);
}

// Clamps the step index: 5 with three steps gives 2. An empty list gives 0, which is no valid
// index, so callers test for empty first.
std::size_t Current(const std::vector<std::string>& steps, std::size_t current) {
  return steps.empty() ? 0 : std::min(current, steps.size() - 1);
}

// Expects an index already clamped by Current: index 1 of four steps reads "2/4" and two spaces.
std::string Counter(const std::vector<std::string>& steps, std::size_t current) {
  return std::to_string(current + 1) + "/" + std::to_string(steps.size()) + "  ";
}

std::vector<std::string_view> Keys(const tools::KeyHint& hint) {
  std::vector<std::string_view> keys;
  for (const std::string_view key : {hint.key, hint.second, hint.third}) {
    // Empty slots are skipped, so a hint with only its first and third key set gives two chips
    // with one "+" between them.
    if (!key.empty()) keys.push_back(key);
  }
  return keys;
}

float StepsWidth(const application::ToolGuidanceText& g, bool compact) {
  // The 28 is the divider's space, 14 on each side, as DrawStatusBar advances after the steps.
  return g.stepNames.empty() ? 0.0f : MeasureGuidanceSteps(g.stepNames, g.currentStep, compact) + 28;
}

/// The guidance's total width with the first `examples` examples and `hints` key hints.
float GuidanceWidth(const application::ToolGuidanceText& g, std::size_t examples, std::size_t hints, bool compact) {
  // These gaps repeat the ones DrawStatusBar leaves while drawing: 14 before a group, then 10
  // before each example or 12 before each hint. A change in one place needs the same change in the
  // other, or the fit is decided on a wrong width.
  float total = StepsWidth(g, compact) + Width(g.prompt);
  if (examples > 0) total += 14;
  for (std::size_t i = 0; i < examples; ++i) total += 10 + MeasureValueExample(g.sampleValues[i]);
  if (hints > 0) total += 14;
  for (std::size_t i = 0; i < hints; ++i) total += 12 + MeasureKeyHint(g.keyHints[i]);
  return total;
}

void DrawFullGuidanceTooltip(const application::ToolGuidanceText& g) {
  ImGui::BeginTooltip();
  ImGui::PushTextWrapPos(32 * FontSize());
  ImDrawList& list = *ImGui::GetWindowDrawList();
  // Drawing on the list does not move ImGui's layout, so each custom line also places a Dummy of
  // its size; without it the tooltip would not grow and the lines would overlap.
  const auto line = [&](float width, auto draw) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    draw(at);
    ImGui::Dummy({std::max(width, 1.0f), LineHeight()});
  };
  if (!g.stepNames.empty()) {
    line(MeasureGuidanceSteps(g.stepNames, g.currentStep, false),
         [&](ImVec2 at) { DrawGuidanceSteps(list, at, g.stepNames, g.currentStep, false); });
  }
  ImGui::TextUnformatted(g.prompt.c_str());
  for (const application::ValueSample& sample : g.sampleValues) {
    line(MeasureValueExample(sample), [&](ImVec2 at) { DrawValueExample(list, at, sample); });
  }
  for (const tools::KeyHint& hint : g.keyHints) {
    line(MeasureKeyHint(hint), [&](ImVec2 at) { DrawKeyHint(list, at, hint); });
  }
  ImGui::PopTextWrapPos();
  ImGui::EndTooltip();
}

}  // namespace

std::string ValuePlaceholder(const std::vector<application::ValueSample>& samples) {
  std::string text;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // The last of several samples is joined with " or ", the others with commas: three samples a,
    // b and c read "a, b or c", a single one stands alone.
    if (i > 0) text += i + 1 == samples.size() ? " or " : ", ";
    text += samples[i].example;
  }
  return text;
}

// Adds up the same pieces in the same fonts as DrawGuidanceSteps draws; the two must change
// together, because the caller places what follows by this width.
float MeasureGuidanceSteps(const std::vector<std::string>& steps, std::size_t current, bool compact) {
  if (steps.empty()) return 0;
  const std::size_t c = Current(steps, current);
  // The compact form is the counter and the current step's name alone, so its width does not
  // depend on the other names.
  if (compact) return Width(Counter(steps, c)) + Width(Heading(), steps[c]);
  float width = 0;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) width += Width(kStepJoin);
    // Only finished steps, those before the current one, carry a tick.
    if (i < c) width += Width(kTick);
    width += i == c ? Width(Heading(), steps[i]) : Width(steps[i]);
  }
  return width;
}

void DrawGuidanceSteps(ImDrawList& list, ImVec2 at, const std::vector<std::string>& steps, std::size_t current,
                       bool compact) {
  if (steps.empty()) return;
  const std::size_t c = Current(steps, current);
  float x = at.x;
  if (compact) {
    const std::string counter = Counter(steps, c);
    Text(list, {x, at.y}, ThemeColorU32(10), counter);
    // The name starts where the counter ends; the counter's trailing spaces make the gap.
    Text(list, Heading(), {x + Width(counter), at.y}, ThemeColorU32(9), steps[c]);
    return;
  }
  // For three steps with the middle one current: tick and first name, join, second name in the
  // heading font, join, third name plain.
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) {
      Text(list, {x, at.y}, ThemeColorU32(10, 0.55f), kStepJoin);
      x += Width(kStepJoin);
    }
    if (i < c) {
      Text(list, {x, at.y}, ThemeColorU32(16), kTick);
      x += Width(kTick);
    }
    if (i == c) {
      Text(list, Heading(), {x, at.y}, ThemeColorU32(11), steps[i]);
      x += Width(Heading(), steps[i]);
    } else {
      Text(list, {x, at.y}, ThemeColorU32(10), steps[i]);
      x += Width(steps[i]);
    }
  }
}

float MeasureValueExample(const application::ValueSample& sample) {
  // 12 is the box's inner margin, 6 on each side, and the other 6 is the gap before the label.
  // DrawValueExample uses the same numbers.
  return Width(Heading(), sample.example) + 12 + 6 + Width(sample.label);
}

void DrawValueExample(ImDrawList& list, ImVec2 at, const application::ValueSample& sample) {
  const float box = Width(Heading(), sample.example) + 12;
  list.AddRectFilled(at, {at.x + box, at.y + LineHeight()}, ThemeColorU32(0), 4.0f);
  list.AddRect(at, {at.x + box, at.y + LineHeight()}, ThemeColorU32(11, 0.7f), 4.0f);
  Text(list, Heading(), {at.x + 6, at.y + 2}, ThemeColorU32(12), sample.example);
  Text(list, {at.x + box + 6, at.y + 2}, ThemeColorU32(10), sample.label);
}

float MeasureKeyHint(const tools::KeyHint& hint) {
  const std::vector<std::string_view> keys = Keys(hint);
  float width = 0;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // Each "+" gets 3 pixels on either side, and each key chip 6 on either side of its text.
    if (i > 0) width += Width("+") + 6;
    width += Width(keys[i]) + 12;
  }
  return width + 6 + (hint.action.empty() ? 0.0f : Width(hint.action));
}

void DrawKeyHint(ImDrawList& list, ImVec2 at, const tools::KeyHint& hint) {
  const std::vector<std::string_view> keys = Keys(hint);
  float x = at.x;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    if (i > 0) {
      Text(list, {x + 3, at.y + 2}, ThemeColorU32(10), "+");
      x += Width("+") + 6;
    }
    const float chip = Width(keys[i]) + 12;
    list.AddRectFilled({x, at.y}, {x + chip, at.y + LineHeight()}, ThemeColorU32(3), 4.0f);
    list.AddRect({x, at.y}, {x + chip, at.y + LineHeight()}, ThemeColorU32(7), 4.0f);
    Text(list, {x + 6, at.y + 2}, ThemeColorU32(9), keys[i]);
    x += chip;
  }
  if (!hint.action.empty()) Text(list, {x + 6, at.y + 2}, ThemeColorU32(10), hint.action);
}

// Gives up detail in a fixed order until the guidance fits: key hints from the last, then examples
// from the last, then the full list of steps. Say the width is 500 with two hints, 420 with one
// and 340 with none, and the room is 430: both hints go, since 420 plus the spare 14 is 434, and
// the examples stay. The prompt is never shortened here; the caller's clip rectangle cuts it.
GuidanceFit FitGuidance(const application::ToolGuidanceText& g, float room) {
  GuidanceFit fit{g.keyHints.size(), g.sampleValues.size(), false, false};
  while (fit.keyHints > 0 && GuidanceWidth(g, fit.examples, fit.keyHints, false) + 14 > room) --fit.keyHints;
  while (fit.keyHints == 0 && fit.examples > 0 && GuidanceWidth(g, fit.examples, 0, false) > room) --fit.examples;
  if (fit.keyHints == 0 && fit.examples == 0 && GuidanceWidth(g, 0, 0, false) > room) fit.compact = true;
  // Tells the caller that something was left out, so that hovering offers the complete guidance in
  // a tooltip.
  fit.reduced = fit.keyHints < g.keyHints.size() || fit.examples < g.sampleValues.size() || fit.compact ||
                GuidanceWidth(g, g.sampleValues.size(), g.keyHints.size(), false) > room;
  return fit;
}

// Lays the bar out from both ends: the pill and toggles from the left, then Feedback, the units or
// measurement box and the selection summary from the right, each moving `limit` inwards. The
// guidance gets what remains, so it has to come last of these. Clicks are only reported in the
// result; the caller acts on them.
StatusBarResult DrawStatusBar(const application::PresentationState& state, bool feedback) {
  StatusBarResult result;
  const ImVec2 display = ImGui::GetIO().DisplaySize;
  // In a display lower than the bar's 34 pixels the bar stays at the top instead of starting above
  // it.
  ImGui::SetNextWindowPos({0, std::max(display.y - 34.0f, 0.0f)}, ImGuiCond_Always);
  ImGui::SetNextWindowSize({display.x, 34.0f}, ImGuiCond_Always);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {10, 6});
  ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
  ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
  ImGui::PushStyleColor(ImGuiCol_WindowBg, ThemeColorVec(1));
  constexpr ImGuiWindowFlags kFlags =
      ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
      ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings |
      ImGuiWindowFlags_NoNavInputs | ImGuiWindowFlags_NoNavFocus;
  const bool shown = ImGui::Begin("Status bar", nullptr, kFlags);
  if (!shown) {
    // The early way out must undo the same things as the end of the function: the window, one
    // colour and three style variables.
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    return {};
  }
  ImDrawList& list = *ImGui::GetWindowDrawList();
  const float f = FontSize();
  const float h = LineHeight();
  const ImVec2 windowPos = ImGui::GetWindowPos();
  const ImVec2 p = ImGui::GetCursorScreenPos();
  list.AddLine(windowPos, {windowPos.x + display.x, windowPos.y}, ThemeColorU32(8));

  // The pill.
  const std::string pill = state.toolLabel.empty() ? std::string("Ready") : state.toolLabel;
  const float pillText = Width(Heading(), pill);
  list.AddRectFilled(p, {p.x + pillText + 16, p.y + h}, ThemeColorU32(5), 4.0f);
  Text(list, Heading(), {p.x + 8, p.y + 2}, ThemeColorU32(9), pill);
  // An item of the pill's own text, so that it can be found by what it reads.
  ImGui::InvisibleButton((pill + "##pill").c_str(), {pillText + 16, h});
  if (ImGui::IsItemHovered()) ImGui::SetTooltip("Editing context: %s", state.contextPathText.c_str());

  // The switched-on toggles.
  const float chipsStart = p.x + pillText + 16;
  float x = chipsStart;
  for (const application::ToolToggle& toggle : state.guidance.toggles) {
    // Toggles that are off take no space at all.
    if (!toggle.on) continue;
    x += 6;
    const std::string chip = kTick + toggle.label;
    const float w = Width(chip) + 12;
    list.AddRectFilled({x, p.y}, {x + w, p.y + h}, ThemeColorU32(14), 4.0f);
    list.AddRect({x, p.y}, {x + w, p.y + h}, ThemeColorU32(11), 4.0f);
    Text(list, {x + 6, p.y + 2}, ThemeColorU32(12), chip);
    x += w;
  }
  const float chipsWidth = x - chipsStart;
  if (chipsWidth > 0) {
    // The chips exist only on the draw list; this item moves ImGui's cursor past them, so that the
    // guidance's SameLine starts to their right.
    ImGui::SameLine(0, 0);
    ImGui::Dummy({chipsWidth, h});
  }

  // The right-hand side, from the right edge inwards.
  float limit = windowPos.x + display.x - 10;
  float feedbackX = 0;
  float feedbackWidth = 0;
  if (feedback) {
    // The icon is as wide as the font is high; 18 pixels are the margins at both ends and the gap
    // before the word.
    feedbackWidth = f + 12 + 6 + Width("Feedback");
    feedbackX = limit - feedbackWidth;
    // Leaves 14 pixels on each side of the divider drawn later at feedbackX - 14.
    limit = feedbackX - 28;
  }
  const bool mouseInWindow = ImGui::IsWindowHovered();
  const ImVec2 mouse = ImGui::GetIO().MousePos;
  std::optional<float> unitsX;
  float unitsRight = 0;
  // The units show only while the value box is idle and the tool offers no sample values;
  // otherwise the measurement box takes their place.
  if (state.valueBoxState == 0 && state.guidance.sampleValues.empty()) {
    if (state.sessionEditable) {
      const std::string units =
          "Units: " +
          std::string(model::GetLengthUnitInfo(static_cast<model::LengthUnit>(state.modelUnits.length_unit)).symbol);
      const float ux = limit - Width(units);
      // Hover is worked out by hand because the colour is needed now, while the button over this
      // text is created only after the guidance.
      const bool over = mouseInWindow && mouse.x >= ux && mouse.x < limit && mouse.y >= p.y && mouse.y < p.y + h;
      Text(list, {ux, p.y + 2}, ThemeColorU32(over ? 9 : 10), units);
      unitsX = ux;
      unitsRight = limit;
      limit = ux - 14;
    }
  } else {
    // State 3 counts as typing too, with the error colours on top.
    const bool typing = state.valueBoxState == 2 || state.valueBoxState == 3;
    const bool error = state.valueBoxState == 3;
    const bool placeholder = state.valueText.empty();
    const std::string value = placeholder ? ValuePlaceholder(state.guidance.sampleValues) : state.valueText;
    const float valueWidth = typing ? Width(Heading(), value) : Width(value);
    const float suffixWidth = state.valueSuffix.empty() ? 0.0f : Width(state.valueSuffix) + 16;
    const float labelWidth = Width(state.valueLabel);
    // The box may take 40 percent of the display less its label, but never under 140 pixels. With
    // a display of 1000 and a label of 52 the room is 340: a need of 500 gives 340, 200 gives 200
    // and 60 gives 140.
    const float room = std::max(0.4f * display.x - labelWidth - 8, 140.0f);
    // 16 is the inner margin of both sides, and 4 makes room for the caret.
    const float need = (typing ? 4.0f : 0.0f) + valueWidth + suffixWidth + 16;
    const float width = need > room ? room : std::max(need, 140.0f);
    const ImVec2 boxMin{limit - width, p.y - 1};
    const ImVec2 boxMax{limit, p.y + h + 1};
    list.AddRectFilled(boxMin, boxMax, ThemeColorU32(0), 4.0f);
    list.AddRect(boxMin, boxMax, ThemeColorU32(error ? 17 : typing ? 11 : 8), 4.0f, 0, typing ? 1.5f : 1.0f);
    // A value wider than the box is cut at its edges instead of running over its neighbours.
    list.PushClipRect(boxMin, boxMax, true);
    const ImVec2 valueAt{boxMin.x + 8, p.y + 2};
    if (placeholder) {
      Text(list, valueAt, ThemeColorU32(10, 0.6f), value);
    } else if (typing) {
      Text(list, Heading(), valueAt, ThemeColorU32(9), value);
    } else {
      Text(list, valueAt, ThemeColorU32(10), value);
    }
    if (typing) {
      const float caret = boxMin.x + 8 + valueWidth + 2;
      list.AddLine({caret, p.y + 3}, {caret, p.y + h - 3}, ThemeColorU32(error ? 17 : 11), 1.5f);
    }
    if (!state.valueSuffix.empty()) {
      // The suffix sits at the right edge unless the value reaches that far; then it keeps 16
      // pixels after the value and is clipped with it.
      const float sx = std::max(limit - 8 - Width(state.valueSuffix), boxMin.x + 8 + valueWidth + 16);
      Text(list, {sx, p.y + 2}, ThemeColorU32(error ? 17 : 10), state.valueSuffix);
    }
    list.PopClipRect();
    Text(list, {boxMin.x - 8 - labelWidth, p.y + 2}, ThemeColorU32(typing ? 9 : 10), state.valueLabel);
    limit = boxMin.x - 8 - labelWidth - 14;
  }

  // The selection summary, only with 320 pixels to spare.
  if (!state.selectionSummary.empty()) {
    const float sx = limit - Width(state.selectionSummary);
    // Compares the space between the left group and the summary's divider. If the left group ends
    // at 300, the guidance starts at 314, so the summary must start at 662 or further right;
    // otherwise it is dropped and `limit` stays.
    if ((sx - 28) - (p.x + pillText + 16 + chipsWidth + 14) >= 320) {
      Text(list, {sx, p.y + 2}, ThemeColorU32(10), state.selectionSummary);
      list.AddLine({sx - 14, p.y + 2}, {sx - 14, p.y + f + 2}, ThemeColorU32(8));
      limit = sx - 28;
    }
  }

  // The guidance in the middle.
  const application::ToolGuidanceText& g = state.guidance;
  // The gap of 14 is the one the summary's test above already counted.
  ImGui::SameLine(0, 14);
  const ImVec2 q = ImGui::GetCursorScreenPos();
  // On a narrow window the two sides can meet or cross; the room is then 0, not negative.
  const float room = std::max(limit - q.x, 0.0f);
  const GuidanceFit fit = FitGuidance(g, room);
  // The right edge is never left of the start, which keeps the clip rectangle from turning inside
  // out.
  list.PushClipRect(q, {std::max(limit, q.x), q.y + h}, true);
  float gx = q.x;
  if (!g.stepNames.empty()) {
    DrawGuidanceSteps(list, {gx, q.y + 2}, g.stepNames, g.currentStep, fit.compact);
    gx += MeasureGuidanceSteps(g.stepNames, g.currentStep, fit.compact) + 14;
    list.AddLine({gx, q.y + 2}, {gx, q.y + f + 2}, ThemeColorU32(8));
    gx += 14;
  }
  Text(list, {gx, q.y + 2}, ThemeColorU32(g.warning ? 17 : 9), g.prompt);
  gx += Width(g.prompt);
  // From here the advances must match GuidanceWidth, on which the fit was decided.
  if (fit.examples > 0) gx += 14;
  for (std::size_t i = 0; i < fit.examples; ++i) {
    gx += 10;
    DrawValueExample(list, {gx, q.y}, g.sampleValues[i]);
    gx += MeasureValueExample(g.sampleValues[i]);
  }
  if (fit.keyHints > 0) gx += 14;
  for (std::size_t i = 0; i < fit.keyHints; ++i) {
    gx += 12;
    DrawKeyHint(list, {gx, q.y}, g.keyHints[i]);
    gx += MeasureKeyHint(g.keyHints[i]);
  }
  list.PopClipRect();
  // Stands for the drawn guidance as one item, so the next line can test whether the mouse is over
  // it. The width is at least 1 even when no room is left.
  ImGui::Dummy({std::max(room, 1.0f), h});
  if (fit.reduced && ImGui::IsItemHovered()) DrawFullGuidanceTooltip(g);

  if (unitsX) {
    // The right-hand buttons come after the guidance because setting the cursor here would
    // otherwise shift the guidance's SameLine placement.
    ImGui::SetCursorScreenPos({*unitsX, p.y});
    if (ImGui::InvisibleButton("Units", {unitsRight - *unitsX, h})) result.unitsClicked = true;
    ImGui::SetItemTooltip("Change units and precision in Model Settings");
  }
  if (feedback) {
    list.AddLine({feedbackX - 14, p.y + 2}, {feedbackX - 14, p.y + f + 2}, ThemeColorU32(8));
    ImGui::SetCursorScreenPos({feedbackX, p.y});
    if (ImGui::InvisibleButton("Feedback", {feedbackWidth, h})) result.feedbackClicked = true;
    const bool hovered = ImGui::IsItemHovered();
    // Drawn after the button, whose hover state it needs, but before the icon and the word, which
    // would otherwise be covered.
    if (hovered) list.AddRectFilled(ImGui::GetItemRectMin(), ImGui::GetItemRectMax(), ThemeColorU32(4), 4.0f);
    const ImU32 color = ThemeColorU32(hovered ? 9 : 10);
    DrawIcon(6, {feedbackX + 6, p.y + 2}, f, color);
    Text(list, {feedbackX + 6 + f + 6, p.y + 2}, color, "Feedback");
    ImGui::SetItemTooltip("Report a bug or send feedback with an annotated screenshot");
  }
  ImGui::End();
  ImGui::PopStyleColor();
  ImGui::PopStyleVar(3);
  return result;
}

}  // namespace gui
