// The font loader: the cache of loaded fonts, installed-face validation and restriction.
#include "text/LoadedFont.h"

#include <cstdint>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "text/FontCatalog.h"
#include "text/FontValidation.h"
#include "text/src/BuiltInFonts.h"

namespace text {
namespace {

// Guards FontCache; LoadFont holds it for the whole lookup and load, so two threads asking for one
// id load it once.
std::mutex& LoaderLock() {
  static std::mutex lock;
  return lock;
}

// The transparent comparator lets a string_view be looked up without building a string. A null
// value records a load that failed.
std::map<std::string, std::unique_ptr<LoadedFont>, std::less<>>& FontCache() {
  static std::map<std::string, std::unique_ptr<LoadedFont>, std::less<>> cache;
  return cache;
}

std::optional<std::vector<std::uint8_t>> ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<std::uint8_t> bytes;
  constexpr std::size_t kChunk = 1 << 20;
  // Each pass grows the buffer by 1 MiB, then trims it to the bytes really read. A short read sets
  // the end-of-file state and ends the loop; an empty file gives an empty vector, not nullopt.
  while (in) {
    const std::size_t start = bytes.size();
    bytes.resize(start + kChunk);
    in.read(reinterpret_cast<char*>(bytes.data() + start), static_cast<std::streamsize>(kChunk));
    bytes.resize(start + static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad() || !in.eof()) return std::nullopt;
  bytes.shrink_to_fit();
  return bytes;
}

// Cuts one of stb_truetype's CFF buffers to the 'CFF ' table; false when it starts outside.
bool CutToTable(stbtt__buf& buffer, std::span<const std::uint8_t> table) {
  if (buffer.size == 0) return true;
  if (buffer.size < 0 || buffer.data == nullptr) return false;
  const auto start = reinterpret_cast<std::uintptr_t>(buffer.data);
  const auto tableStart = reinterpret_cast<std::uintptr_t>(table.data());
  const auto tableEnd = tableStart + table.size();
  // Addresses are compared as integers because ordering pointers into unrelated objects is not
  // reliable. A start exactly at the table's end passes and is cut to size 0.
  if (start < tableStart || start > tableEnd) return false;
  const std::uintptr_t room = tableEnd - start;
  // In a 100-byte table, a buffer starting at 40 with size 500 is cut to 60.
  if (static_cast<std::uintptr_t>(buffer.size) > room) buffer.size = static_cast<int>(room);
  return true;
}

std::unique_ptr<LoadedFont> LoadInstalledFont(const FontEntry& entry) {
  auto font = std::make_unique<LoadedFont>();
  auto bytes = ReadWholeFile(entry.path);
  if (!bytes) return nullptr;
  // The bytes reach their final owner before parsing and initialisation, because stb_truetype
  // keeps a pointer into them instead of a copy.
  font->bytes = std::move(*bytes);
  const auto info = ParseFontFile(font->bytes, entry.faceIndex);
  if (!info) return nullptr;
  if (info->isCff && !CheckCffStructures(info->cffData, info->numGlyphs)) return nullptr;
  if (entry.faceIndex > static_cast<std::uint32_t>(INT32_MAX)) return nullptr;
  if (!InitLoadedFont(*font, font->bytes.data(), static_cast<int>(entry.faceIndex))) return nullptr;

  // Installed faces never kern through 'GPOS', and through 'kern' only when it was checked.
  font->info.gpos = 0;
  if (!info->kernUsable) font->info.kern = 0;
  if (info->isCff) {
    stbtt_fontinfo& f = font->info;
    for (stbtt__buf* buffer : {&f.cff, &f.charstrings, &f.gsubrs, &f.subrs, &f.fontdicts, &f.fdselect}) {
      if (!CutToTable(*buffer, info->cffData)) return nullptr;
    }
  }
  return font;
}

// Expects LoaderLock to be held. Built-in ids are matched first, so an installed face with the
// same id is not reached; among installed faces the first match decides, even if it fails to load.
std::unique_ptr<LoadedFont> LoadFontLocked(std::string_view id) {
  if (id == "source-code-pro" || id == "source-serif-4") {
    const detail::BuiltInFont* builtIn = detail::FindBuiltInFont(id);
    auto font = std::make_unique<LoadedFont>();
    if (!InitLoadedFont(*font, builtIn->data.data(), 0)) return nullptr;
    return font;
  }
  for (const FontEntry& entry : ScanFontDirectories()) {
    if (entry.id == id) return LoadInstalledFont(entry);
  }
  return nullptr;
}

}  // namespace

bool InitLoadedFont(LoadedFont& font, const std::uint8_t* data, int faceIndex) {
  const int offset = stbtt_GetFontOffsetForIndex(data, faceIndex);
  if (offset < 0) return false;
  if (!stbtt_InitFont(&font.info, data, offset)) return false;
  stbtt_GetFontVMetrics(&font.info, &font.ascent, &font.descent, &font.lineGap);
  // MeasuredSize divides by ascent minus descent, so a font where that is not positive is rejected
  // here.
  return font.ascent > font.descent;
}

const LoadedFont& FallbackFont() {
  // Static initialisation runs once even with several threads, so this needs no LoaderLock.
  static const LoadedFont& kFont = [] () -> const LoadedFont& {
    static LoadedFont font;
    (void)InitLoadedFont(font, detail::BuiltInFontTable()[0].data.data(), 0);
    return font;
  }();
  return kFont;
}

const LoadedFont* LoadFont(std::string_view id) {
  if (id.empty()) return &FallbackFont();
  std::lock_guard guard(LoaderLock());
  auto& cache = FontCache();
  // A cached null is returned too, so a failed id is not tried again.
  if (auto it = cache.find(id); it != cache.end()) return it->second.get();
  auto font = LoadFontLocked(id);
  // Taken before the move empties `font`. The object stays on the heap at the same address, so the
  // pointer remains good while the cache owns it.
  const LoadedFont* result = font.get();
  cache.emplace(std::string(id), std::move(font));
  return result;
}

// Loads and caches the font as a side effect; an empty id always counts as available.
bool IsFontAvailable(std::string_view id) { return LoadFont(id) != nullptr; }

}  // namespace text
