// Validation of 'loca' and 'glyf': glyph records as stb_truetype's outline reader walks them.
#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

#include "text/src/FontValidationDetail.h"

namespace text::detail {
namespace {

// Nesting limits of composite glyphs: at most 16 levels and 65,536 glyph references when
// fully expanded (so no cycles).
constexpr std::uint32_t kMaxDepth = 17;
constexpr std::uint32_t kMaxReferences = 65537;
// Bound on the outline vertices of a fully expanded composite: the outline reader allocates
// every component's vertices, so references alone could still ask for gigabytes.
constexpr std::uint64_t kMaxExpandedVertices = 1u << 22;

struct Glyph {
  std::uint64_t offset = 0;  // from the start of the file
  std::uint64_t length = 0;
};

// Walks the components of a composite glyph as the outline reader does; argument bytes are
// counted only for ARGS_ARE_XY_VALUES, as that reader skips none otherwise.
bool WalkComponents(Bytes file, Glyph glyph, std::uint32_t numGlyphs,
                    std::vector<std::uint16_t>& components) {
  std::uint64_t position = 10;
  while (true) {
    if (!Inside(file, glyph.offset + position, 4) || position + 4 > glyph.length) return false;
    const std::uint16_t flags = U16(file, glyph.offset + position);
    const std::uint16_t glyphIndex = U16(file, glyph.offset + position + 2);
    if (glyphIndex >= numGlyphs) return false;
    components.push_back(glyphIndex);
    position += 4;
    if (flags & 0x0002) position += (flags & 0x0001) ? 4 : 2;
    if (flags & 0x0008) {
      position += 2;
    } else if (flags & 0x0040) {
      position += 4;
    } else if (flags & 0x0080) {
      position += 8;
    }
    if (position > glyph.length) return false;
    if (!(flags & 0x0020)) return true;
  }
}

// Checks a simple glyph of `contours` contours; on success gives the vertex bound that the
// outline reader allocates for it (points plus two per contour).
std::optional<std::uint64_t> CheckSimpleGlyph(Bytes file, Glyph glyph, std::uint64_t contours) {
  const std::uint64_t g = glyph.offset;
  const std::uint64_t length = glyph.length;
  if (!Inside(file, g + 8 + 2 * contours, 4) || 12 + 2 * contours > length) return std::nullopt;
  const std::uint64_t numPoints = std::uint64_t{U16(file, g + 8 + 2 * contours)} + 1;
  std::uint64_t flagPos = 12 + 2 * contours + U16(file, g + 10 + 2 * contours);

  std::uint64_t nextContourStart = 0;
  std::uint64_t contour = 0;
  std::uint8_t flags = 0;
  std::uint32_t repeat = 0;
  std::uint64_t coordinateBytes = 0;
  auto readFlagByte = [&](std::uint8_t& out) {
    if (!Inside(file, g + flagPos, 1) || flagPos + 1 > length) return false;
    out = U8(file, g + flagPos);
    ++flagPos;
    return true;
  };
  for (std::uint64_t p = 0; p < numPoints; ++p) {
    const bool startsContour = p == nextContourStart;
    if (startsContour) {
      if (!Inside(file, g + 10 + 2 * contour, 2) || 12 + 2 * contour > length) return std::nullopt;
      nextContourStart = std::uint64_t{U16(file, g + 10 + 2 * contour)} + 1;
      ++contour;
    }
    if (repeat == 0) {
      if (!readFlagByte(flags)) return std::nullopt;
      if (flags & 0x08) {
        std::uint8_t count = 0;
        if (!readFlagByte(count)) return std::nullopt;
        repeat = count;
      }
    } else {
      --repeat;
    }
    // The reader looks one point ahead of an off-curve contour start.
    if (startsContour && p + 1 == numPoints && !(flags & 0x01)) return std::nullopt;
    coordinateBytes += (flags & 0x02) ? 1 : ((flags & 0x10) ? 0 : 2);
    coordinateBytes += (flags & 0x04) ? 1 : ((flags & 0x20) ? 0 : 2);
  }
  if (flagPos + coordinateBytes > length) return std::nullopt;
  return numPoints + 2 * contours;
}

struct Nesting {
  std::uint32_t depth = 0;
  std::uint32_t references = 1;
  std::uint64_t vertices = 0;
};

class NestingCheck {
 public:
  NestingCheck(const std::unordered_map<std::uint32_t, std::vector<std::uint16_t>>& composites,
               const std::vector<std::uint32_t>& simpleVertices)
      : composites_(composites), simpleVertices_(simpleVertices) {}

  Nesting Compute(std::uint32_t glyph, std::uint32_t level) {
    auto components = composites_.find(glyph);
    if (components == composites_.end()) return {0, 1, simpleVertices_[glyph]};
    if (auto done = results_.find(glyph); done != results_.end()) return done->second;
    constexpr Nesting kRefused{kMaxDepth, kMaxReferences, kMaxExpandedVertices + 1};
    if (level >= kMaxDepth) return kRefused;
    results_[glyph] = kRefused;  // a cycle back to this glyph meets the refusal
    Nesting result{0, 1, 0};
    for (std::uint16_t component : components->second) {
      const Nesting part = Compute(component, level + 1);
      result.depth = std::max(result.depth, part.depth + 1);
      result.references = std::min(kMaxReferences, result.references + part.references);
      result.vertices = std::min(kMaxExpandedVertices + 1, result.vertices + part.vertices);
    }
    results_[glyph] = result;
    return result;
  }

 private:
  const std::unordered_map<std::uint32_t, std::vector<std::uint16_t>>& composites_;
  const std::vector<std::uint32_t>& simpleVertices_;
  std::unordered_map<std::uint32_t, Nesting> results_;
};

}  // namespace

bool CheckGlyphs(Bytes file, const GlyfTables& tables) {
  if (tables.indexToLocFormat > 1) return false;
  const std::uint64_t entryBytes = tables.indexToLocFormat == 0 ? 2 : 4;
  const std::uint64_t numGlyphs = tables.numGlyphs;
  if ((numGlyphs + 1) * entryBytes > tables.locaLength) return false;

  std::unordered_map<std::uint32_t, std::vector<std::uint16_t>> composites;
  std::vector<std::uint32_t> simpleVertices(numGlyphs, 0);
  std::uint64_t previous = 0;
  for (std::uint64_t i = 0; i <= numGlyphs; ++i) {
    const std::uint64_t entry = tables.locaOffset + i * entryBytes;
    const std::uint64_t offset = entryBytes == 2 ? std::uint64_t{U16(file, entry)} * 2 : U32(file, entry);
    if (offset < previous || offset > tables.glyfLength) return false;
    if (i >= 1 && offset != previous) {
      const Glyph glyph{tables.glyfOffset + previous, offset - previous};
      if (!Inside(file, glyph.offset, 2) || glyph.length < 10) return false;
      const std::int16_t contours = I16(file, glyph.offset);
      const auto index = static_cast<std::uint32_t>(i - 1);
      if (contours < 0) {
        if (!WalkComponents(file, glyph, tables.numGlyphs, composites[index])) return false;
      } else if (contours > 0) {
        const auto vertices = CheckSimpleGlyph(file, glyph, static_cast<std::uint64_t>(contours));
        if (!vertices) return false;
        simpleVertices[index] = static_cast<std::uint32_t>(*vertices);
      }
    }
    previous = offset;
  }

  std::vector<std::uint32_t> order;
  order.reserve(composites.size());
  for (const auto& [glyph, components] : composites) order.push_back(glyph);
  std::sort(order.begin(), order.end());
  NestingCheck nesting(composites, simpleVertices);
  for (std::uint32_t glyph : order) {
    const Nesting result = nesting.Compute(glyph, 0);
    if (result.depth >= kMaxDepth || result.references >= kMaxReferences ||
        result.vertices > kMaxExpandedVertices) {
      return false;
    }
  }
  return true;
}

}  // namespace text::detail
