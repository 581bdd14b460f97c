// The headless GUI harness.
#include "gui/support/GuiHarness.h"

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include <fstream>
#include <map>
#include <utility>

namespace gui_test {

std::optional<platform::CustomCursor> RecordingHost::CreateCursor(const drawing::ImageBitmap& image, int, int) {
  // Reading every byte lets the address checker see a short buffer.
  unsigned sum = 0;
  const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 4;
  for (std::size_t i = 0; i < bytes; ++i) sum += image.pixels[i];
  (void)sum;
  created.push_back(next);
  return platform::CustomCursor{next++};
}

GuiHarness::GuiHarness(const HarnessOptions& options)
    : width(options.width), height(options.height), drawInterface(options.drawInterface) {
  if (!options.layoutText.empty()) {
    std::ofstream(LayoutPath(), std::ios::binary) << options.layoutText;
  }
  gui.SetLayoutWriter([this](const std::filesystem::path& path, const std::string& text) {
    writes.push_back(text);
    std::ofstream(path, std::ios::binary) << text;
    return true;
  });
  gui.Initialize(4, {}, LayoutPath(), options.saveLayout, &host);
}

GuiHarness::~GuiHarness() { gui.Shutdown(); }

std::vector<gui::AppRequest> GuiHarness::Frame(const application::PresentationState& state, double seconds) {
  gui.NewFrame({width, height, seconds, 1.0f});
  gui::SetItemRegistryEnabled(true);
  std::vector<gui::AppRequest> requests;
  if (drawInterface) requests = gui.Draw(state, model, std::nullopt);
  if (extra) extra();
  gui.Render();
  return requests;
}

platform::WindowEvent MouseEvent(platform::EventType type, float x, float y) {
  platform::WindowEvent event;
  event.type = type;
  event.mouse_x = x;
  event.mouse_y = y;
  event.mouse_button = platform::MouseButton::Left;
  return event;
}

std::vector<gui::AppRequest> GuiHarness::Click(const std::string& label, const application::PresentationState& state) {
  std::vector<gui::AppRequest> requests;
  const std::optional<gui::RegisteredItem> item = gui::FindItemByLabel(label);
  if (!item) {
    ADD_FAILURE() << "no item labelled " << label;
    return requests;
  }
  return ClickAt(item->Centre(), state);
}

std::vector<gui::AppRequest> GuiHarness::ClickAt(ImVec2 at, const application::PresentationState& state) {
  std::vector<gui::AppRequest> requests;
  (void)gui.HandleEvent(MouseEvent(platform::EventType::MouseMove, at.x, at.y));
  for (auto& r : Frame(state)) requests.push_back(std::move(r));
  (void)gui.HandleEvent(MouseEvent(platform::EventType::MouseDown, at.x, at.y));
  for (auto& r : Frame(state)) requests.push_back(std::move(r));
  (void)gui.HandleEvent(MouseEvent(platform::EventType::MouseUp, at.x, at.y));
  for (auto& r : Frame(state)) requests.push_back(std::move(r));
  return requests;
}

std::vector<gui::AppRequest> GuiHarness::Key(int glfwKey, const application::PresentationState& state,
                                             std::uint32_t modifiers) {
  platform::WindowEvent down;
  down.type = platform::EventType::KeyDown;
  down.key_code = glfwKey;
  down.modifiers = modifiers;
  (void)gui.HandleEvent(down);
  std::vector<gui::AppRequest> requests = Frame(state);
  platform::WindowEvent up = down;
  up.type = platform::EventType::KeyUp;
  up.modifiers = 0;
  (void)gui.HandleEvent(up);
  for (auto& r : Frame(state)) requests.push_back(std::move(r));
  return requests;
}

void GuiHarness::Type(std::string_view text, const application::PresentationState& state) {
  for (const char c : text) {
    platform::WindowEvent typed;
    typed.type = platform::EventType::Char;
    typed.char_code = static_cast<unsigned char>(c);
    (void)gui.HandleEvent(typed);
  }
  Frame(state);
}

void GuiHarness::ClickLabelled(const std::string& label, const application::PresentationState& state) {
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    if (item.label == label) {
      ClickAt(item.Centre(), state);
      return;
    }
  }
  ADD_FAILURE() << "no item labelled " << label;
}

void KeyThenCharacterNextFrame(GuiHarness& harness, int glfwKey, std::uint32_t character,
                               const application::PresentationState& state) {
  platform::WindowEvent key;
  key.type = platform::EventType::KeyDown;
  key.key_code = glfwKey;
  (void)harness.Event(key);
  (void)harness.Frame(state);
  platform::WindowEvent typed;
  typed.type = platform::EventType::Char;
  typed.char_code = character;
  (void)harness.Event(typed);
  key.type = platform::EventType::KeyUp;
  (void)harness.Event(key);
}

void PressMouse(GuiHarness& harness, ImVec2 at, platform::MouseButton button, std::uint32_t modifiers, int clicks) {
  (void)harness.gui.HandleEvent(MouseEvent(platform::EventType::MouseMove, at.x, at.y));
  (void)harness.Frame();
  for (int click = 0; click < clicks; ++click) {
    for (const platform::EventType type : {platform::EventType::MouseDown, platform::EventType::MouseUp}) {
      platform::WindowEvent event = MouseEvent(type, at.x, at.y);
      event.mouse_button = button;
      event.modifiers = modifiers;
      (void)harness.gui.HandleEvent(event);
      (void)harness.Frame();
    }
  }
  // The modifiers are let go.
  platform::WindowEvent release;
  release.type = platform::EventType::KeyUp;
  (void)harness.gui.HandleEvent(release);
  (void)harness.Frame();
}

std::vector<gui::RegisteredItem> ItemsLabelled(std::string_view label) {
  std::vector<gui::RegisteredItem> items;
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    std::string_view text = std::string_view(item.label).substr(0, item.label.find("##"));
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    if (!item.label.empty() && (text == label || item.label == label)) items.push_back(item);
  }
  return items;
}

namespace {

void AppendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

void AppendWindowGlyphs(const ImGuiWindow* window, const std::map<std::pair<float, float>, ImWchar>& glyphs,
                        std::vector<DrawnGlyph>& out) {
  if (window == nullptr || !window->WasActive) return;
  const ImVector<ImDrawVert>& vertices = window->DrawList->VtxBuffer;
  for (int i = 0; i + 3 < vertices.Size; ++i) {
    // A glyph is four corners: its atlas rectangle's top-left, top-right, bottom-right, bottom-left.
    const ImVec2 a = vertices[i].uv, b = vertices[i + 1].uv, c = vertices[i + 2].uv;
    if (a.y != b.y || b.x != c.x || a.x >= b.x) continue;
    const auto found = glyphs.find({a.x, a.y});
    if (found == glyphs.end() || (found->second >= 0xE000 && found->second <= 0xF8FF)) continue;
    DrawnGlyph glyph;
    AppendUtf8(glyph.text, found->second);
    glyph.min = vertices[i].pos;
    glyph.max = vertices[i + 2].pos;
    glyph.color = vertices[i].col;
    out.push_back(std::move(glyph));
    i += 3;
  }
  for (const ImGuiWindow* child : window->DC.ChildWindows) AppendWindowGlyphs(child, glyphs, out);
}

}  // namespace

std::vector<DrawnGlyph> DrawnGlyphs(const char* name) {
  std::map<std::pair<float, float>, ImWchar> glyphs;
  for (const ImFont* font : ImGui::GetIO().Fonts->Fonts) {
    for (const ImFontGlyph& glyph : font->Glyphs) {
      if (glyph.Visible) glyphs.try_emplace({glyph.U0, glyph.V0}, static_cast<ImWchar>(glyph.Codepoint));
    }
  }
  std::vector<DrawnGlyph> out;
  AppendWindowGlyphs(ImGui::FindWindowByName(name), glyphs, out);
  return out;
}

std::string DrawnText(const char* name) {
  std::string text;
  for (const DrawnGlyph& glyph : DrawnGlyphs(name)) text += glyph.text;
  return text;
}

void WindowDriver::Draw(std::function<void(std::vector<gui::AppRequest>&)> draw) {
  harness.extra = [this, draw = std::move(draw)] { draw(queued); };
}

std::vector<gui::AppRequest> WindowDriver::Frames(int count) {
  queued.clear();
  for (int i = 0; i < count; ++i) (void)harness.Frame();
  return queued;
}

std::vector<gui::AppRequest> WindowDriver::ClickItem(const std::string& label, std::size_t n) {
  const std::vector<gui::RegisteredItem> items = ItemsLabelled(label);
  if (items.size() <= n) {
    ADD_FAILURE() << "no item " << n << " labelled " << label;
    return {};
  }
  return Mouse(items[n].Centre(), platform::MouseButton::Left);
}

std::vector<gui::AppRequest> WindowDriver::ClickLast(const std::string& label) {
  const std::vector<gui::RegisteredItem> items = ItemsLabelled(label);
  if (items.empty()) {
    ADD_FAILURE() << "no item labelled " << label;
    return {};
  }
  return Mouse(items.back().Centre(), platform::MouseButton::Left);
}

namespace {

std::optional<gui::RegisteredItem> WidgetOf(const char* window, const char* label) {
  ImGuiWindow* found = ImGui::FindWindowByName(window);
  if (found == nullptr) return std::nullopt;
  const ImGuiID id = found->GetID(label);
  for (const gui::RegisteredItem& item : gui::LastFrameItems()) {
    if (item.id == id) return item;
  }
  return std::nullopt;
}

}  // namespace

bool HasWidget(const char* window, const char* label) { return WidgetOf(window, label).has_value(); }

std::vector<gui::AppRequest> WindowDriver::ClickWidget(const char* window, const char* label) {
  const std::optional<gui::RegisteredItem> item = WidgetOf(window, label);
  if (!item) {
    ADD_FAILURE() << "no item " << label << " in " << window;
    return {};
  }
  return Mouse(item->Centre(), platform::MouseButton::Left);
}

std::vector<gui::AppRequest> WindowDriver::Mouse(ImVec2 at, platform::MouseButton button, std::uint32_t modifiers,
                                                 int clicks) {
  queued.clear();
  PressMouse(harness, at, button, modifiers, clicks);
  return queued;
}

std::vector<gui::AppRequest> WindowDriver::PressKey(int glfwKey, std::uint32_t modifiers) {
  queued.clear();
  (void)harness.Key(glfwKey, {}, modifiers);
  return queued;
}

void WindowDriver::TypeEach(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    std::uint32_t point = length == 1 ? lead : lead & (0xFFu >> (length + 1));
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3Fu);
    }
    i += length;
    platform::WindowEvent event;
    event.type = platform::EventType::Char;
    event.char_code = point;
    (void)harness.gui.HandleEvent(event);
    (void)harness.Frame();
  }
}

void WindowDriver::Retype(std::string_view text) {
  (void)harness.Key(kKeyA, {}, platform::kModifierControl);
  TypeEach(text);
}

std::vector<gui::AppRequest> WindowDriver::Drag(ImVec2 from, ImVec2 to) {
  using platform::EventType;
  queued.clear();
  (void)harness.gui.HandleEvent(MouseEvent(EventType::MouseMove, from.x, from.y));
  (void)harness.Frame();
  (void)harness.gui.HandleEvent(MouseEvent(EventType::MouseDown, from.x, from.y));
  (void)harness.Frame();
  for (int step = 1; step <= 8; ++step) {
    const float t = static_cast<float>(step) / 8.0f;
    (void)harness.gui.HandleEvent(
        MouseEvent(EventType::MouseMove, from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t));
    (void)harness.Frame();
  }
  (void)harness.gui.HandleEvent(MouseEvent(EventType::MouseUp, to.x, to.y));
  (void)harness.Frame();
  (void)harness.Frame();
  return queued;
}

}  // namespace gui_test
