// Other programs that check the files the render layer writes: a run with its exit code and
// output, and the pixels PIL reads from an image file.
#pragma once

#include <sys/wait.h>

#include <array>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/ChildProcess.h"

namespace render::testing {

struct ToolRun {
  int exitCode = -1;
  std::string output;
};

inline ToolRun RunTool(const std::string& program, const std::vector<std::string>& arguments) {
  testing_support::ChildProcess child(program, arguments);
  child.CloseInput();
  ToolRun run;
  while (auto line = child.ReadLine()) run.output += *line + "\n";
  const int status = child.Wait();
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

/// Debian's interpreter: python3-pil is installed for it, whatever python3 PATH finds first.
inline constexpr const char* kPython = "/usr/bin/python3";

/// The pixels PIL reads from `file`, as RGBA, rows from the top; empty when PIL fails.
inline std::vector<std::array<int, 4>> ReadWithPil(const std::filesystem::path& file) {
  const ToolRun run = RunTool(kPython, {"-c",
                                        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1])\n"
                                        "im.load()\nim = im.convert('RGBA')\n"
                                        "for p in im.getdata(): print(*p)\n",
                                        file.string()});
  std::vector<std::array<int, 4>> pixels;
  if (run.exitCode != 0) return pixels;
  std::istringstream lines(run.output);
  std::array<int, 4> p{};
  while (lines >> p[0] >> p[1] >> p[2] >> p[3]) pixels.push_back(p);
  return pixels;
}

}  // namespace render::testing
