// Writes whole ".skp" files for the tests: the UTF-16 header naming a version, padding, and
// a zip archive of stored and deflated entries made with the zip tests' raw-entry helpers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "RecordWriter.h"
#include "Scenario.h"
#include "document/zip/RawZip.h"

namespace skptest {

using ziptest::BuildArchive;
using ziptest::Deflated;
using ziptest::RawEntry;
using ziptest::Stored;

/// UTF-16LE code units of ASCII text.
inline Bytes Utf16(std::string_view text) {
  Bytes out;
  for (const char c : text) {
    out.push_back(static_cast<std::uint8_t>(c));
    out.push_back(0);
  }
  return out;
}

/// The magic FF FE FF 0E, 14 characters of text, then the marker FF FE FF, a length byte and
/// the version text with its braces ("{21.0.339}").
inline Bytes SkpHeader(std::string_view version) {
  return Cat({Bytes{0xFF, 0xFE, 0xFF, 0x0E}, Utf16("Plenora  Model"), Bytes{0xFF, 0xFE, 0xFF},
              Bytes{static_cast<std::uint8_t>(version.size())}, Utf16(version)});
}

/// A whole file: header, then `padding` zero bytes, then the archive of `entries`.
inline Bytes SkpFile(const std::vector<RawEntry>& entries, std::string_view version = "{21.0.339}",
                     std::size_t padding = 0) {
  return Cat({SkpHeader(version), Bytes(padding, 0), BuildArchive(entries)});
}

/// A file whose archive starts exactly at `offset` (header and zero padding before it).
inline Bytes SkpFileAt(std::size_t offset, const std::vector<RawEntry>& entries) {
  const Bytes header = SkpHeader("{21.0.339}");
  return SkpFile(entries, "{21.0.339}", offset - header.size());
}

/// "meta/meta.dat" holding the unit text inside one "6400" level.
inline Bytes MetaUnits(std::string_view units) { return Record("6400", Record("6D00", Text(units))); }

inline Bytes XmlBytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

/// Part one's scenario as a whole file: its model data, a textured material "Brick" with its
/// image, the layer colour material of Walls, a style with colours and a screen image, and
/// the unit entry; entries stored and deflated by turns.
inline std::vector<RawEntry> ScenarioEntries() {
  const Bytes png = {0x89, 'P', 'N', 'G', 1, 2, 3, 4};
  const Bytes pic = {'P', 'I', 'C', 9};
  return {
      Deflated("materials/Brick/material.xml",
               XmlBytes("<?xml version=\"1.0\"?>\n<material name=\"Brick\" colorRed=\"200\" "
                        "colorGreen=\"100\" colorBlue=\"50\" useTrans=\"1\" trans=\"0.25\" "
                        "type=\"2\" colorizeType=\"1\">\n  <texture textureFilename=\"brick.png\" "
                        "xScale=\"12.5\" yScale=\"6\"/>\n</material>\n")),
      Stored("materials/Brick/brick.png", png),
      Stored("materials/Layer_Walls/material.xml",
             XmlBytes("<material name='Layer_Walls' colorRed='300' colorGreen='20' "
                      "colorBlue='-5'/>")),
      Deflated("styles/Default/style.xml",
               XmlBytes("<style name=\"Default &amp; Co\" desc=\"plain\">\n"
                        "<item id=\"2002\"><variant type=\"3\"> 16711935 </variant></item>\n"
                        "<item id=\"7\"><variant type=\"8\">abc</variant></item>\n"
                        "<item id=\"5001\"><variant type=\"8\"><screenimage name='Logo' a=\"1\">"
                        "<image path=\"./img/a.png\" file_name=\"a.png\"></screenimage></variant>"
                        "</item>\n</style>\n")),
      Stored("styles/Default/img/a.png", pic),
      Deflated("model.dat", ScenarioModelData()),
      Stored("meta/meta.dat", MetaUnits("Inches")),
  };
}

/// The scenario's entries with `modelData` in place of its model data.
inline std::vector<RawEntry> ScenarioEntriesWith(const Bytes& modelData) {
  std::vector<RawEntry> entries = ScenarioEntries();
  for (RawEntry& entry : entries) {
    if (entry.name == "model.dat") entry = Stored("model.dat", modelData);
  }
  return entries;
}

}  // namespace skptest
