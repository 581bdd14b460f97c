// Console input: completeness, results and imports; modules: names, loading and import.meta.
#include <gtest/gtest.h>

#include "support/ScriptingFixture.h"

namespace {

using scripting_testing::ScriptingTest;

class ConsoleTest : public ScriptingTest {};

TEST_F(ConsoleTest, CompleteAndIncompleteInput) {
  struct Row {
    const char* text;
    bool complete;
  };
  // Input is incomplete only if more text could still finish it. A lone "}" can never become
  // valid, so it counts as complete; running it then reports the syntax error, as the next test
  // checks.
  const Row rows[] = {
      {"1 +", false},   {"1 + 2", true},      {"}", true},
      {"[1, 2", false}, {"class A {", false}, {"function f() {", false},
      {"(1, ", false},  {"let x = 1;", true}, {"if (x) {\n  y();", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(runtime_.IsCompleteConsoleInput(row.text), row.complete);
  }
}

TEST_F(ConsoleTest, ResultsArePrintedFormatted) {
  struct Row {
    const char* text;
    const char* printed;
  };
  // An undefined result prints nothing, and a promise is awaited before its value is printed. The
  // object that contains itself cannot be written as JSON and appears in its plain string form.
  // console.log writes a top-level string bare but quotes one inside an array, and its output
  // comes before the result.
  const Row rows[] = {
      {"1 + 2", "3\n"},
      {"'x'", "\"x\"\n"},
      {"const q = 4", ""},
      {"(() => {})()", ""},
      {"await 5", "5\n"},
      {"[1, 'b', [null]]", "[1, \"b\", [null]]\n"},
      {"new Map([[1, 'a']])", "Map {1 => \"a\"}\n"},
      {"new Set(['s'])", "Set {\"s\"}\n"},
      {"({ a: 1 })", "{\"a\":1}\n"},
      {"const o = {}; o.self = o; o", "[object Object]\n"},
      {"console.log('a', 1, [1, 'b']); 7", "a 1 [1, \"b\"]\n7\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    const auto ran = Console(row.text);
    ASSERT_TRUE(ran) << ran.error().message;
    // The text holds the output of the latest input alone, so each row is compared without the
    // earlier ones.
    EXPECT_EQ(runtime_.ConsoleText(), row.printed);
  }
  const auto stray = Console("}");
  ASSERT_FALSE(stray);
  EXPECT_TRUE(stray.error().message.starts_with("SyntaxError")) << stray.error().message;
  // The location is optional, so its presence is asserted before the line is read.
  ASSERT_TRUE(stray.error().location);
  EXPECT_EQ(stray.error().location->line, 1);
}

TEST_F(ConsoleTest, ImportsFromTheConsoleNeedAbsolutePaths) {
  // The file exists, so the relative import below fails because of its form and not because
  // nothing is there; the same file then loads by its absolute path.
  const std::filesystem::path lib = Write("lib.js", "export const value = 6;\n");
  const auto relative = Console("await import('./lib.js')");
  ASSERT_FALSE(relative);
  EXPECT_TRUE(relative.error().message.starts_with(
      "TypeError: Cannot import './lib.js' from the console: use an absolute path"))
      << relative.error().message;
  const auto absolute = Console("(await import('" + lib.string() + "')).value");
  ASSERT_TRUE(absolute) << absolute.error().message;
  EXPECT_EQ(runtime_.ConsoleText(), "6\n");
}

class ModuleTest : public ScriptingTest {};

TEST_F(ModuleTest, RelativeImportsResolveAndLoadOnce) {
  // The counter rises each time this module is evaluated. Both files in lib import it, so a
  // printed 1 proves they share one instance. The path './lib/./other.js' used by the main script
  // must also resolve to the plain file.
  Write("shared.js", "globalThis.loads = (globalThis.loads ?? 0) + 1;\nexport const name = 'shared';\n");
  Write("lib/util.js", "import { name } from '../shared.js';\nexport const util = name + '/util';\n");
  Write("lib/other.js", "import { name } from '../shared.js';\nexport const other = name;\n");
  const auto ran = RunSource(
      "import { util } from './lib/util.js';\nimport { other } from './lib/./other.js';\n"
      "console.log(util, other, globalThis.loads);\n");
  ASSERT_TRUE(ran) << ran.error().message;
  EXPECT_EQ(runtime_.ConsoleText(), "shared/util shared 1\n");
}

TEST_F(ModuleTest, SpecifiersThatAreNoPathsAndMissingFilesFail) {
  struct Row {
    const char* import;
    std::string message;
  };
  // A bare name is refused without looking for a file. The backslash is escaped once for C++ and
  // once for the script, so the specifier holds a single one, which does not make it a relative
  // path. /dev/zero is a valid absolute path but its data never ends, so the loader has to give up
  // on it rather than read to the end.
  const Row rows[] = {
      {"util.js",
       "TypeError: Cannot import 'util.js': only relative or absolute file paths can be "
       "imported, and the plenora API is available as a global"},
      {"plenora",
       "TypeError: Cannot import 'plenora': only relative or absolute file paths can be "
       "imported, and the plenora API is available as a global"},
      {".\\\\a.js",
       "TypeError: Cannot import '.\\a.js': only relative or absolute file paths can "
       "be imported, and the plenora API is available as a global"},
      {"./missing.js", "ReferenceError: Could not read module '" + (scratch_ / "missing.js").string() + "'"},
      {"/dev/zero", "ReferenceError: Could not read module '/dev/zero'"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.import);
    const auto ran = RunSource(std::string("import '") + row.import + "';\n");
    ASSERT_FALSE(ran);
    EXPECT_EQ(ran.error().kind, 4u);
    // Compares only the beginning, since the message may go on after the expected text.
    EXPECT_TRUE(ran.error().message.starts_with(row.message)) << ran.error().message;
  }
}

TEST_F(ModuleTest, ImportMetaNamesTheFileAndTheMainModule) {
  Write("d\xC3\xA9j\xC3\xA0 vu/lib.js", "export const meta = [import.meta.url, import.meta.main];\n");
  // The main script is placed in the same folder as lib.js, so './lib.js' resolves there and both
  // URLs share one prefix.
  const auto ran =
      RunSource("import { meta } from './lib.js';\nconsole.log(import.meta.url, import.meta.main, meta[0], meta[1]);\n",
                {}, "d\xC3\xA9j\xC3\xA0 vu/main.js");
  ASSERT_TRUE(ran) << ran.error().message;
  // URLs escape the UTF-8 bytes one by one: é is C3 A9 and becomes %C3%A9, à becomes %C3%A0 and
  // the space %20, while the slashes stay. Only the script that was run reports main as true.
  const std::string folder = "file://" + scratch_.string() + "/d%C3%A9j%C3%A0%20vu/";
  EXPECT_EQ(runtime_.ConsoleText(), folder + "main.js true " + folder + "lib.js false\n");
}

}  // namespace
