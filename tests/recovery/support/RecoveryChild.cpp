// Another window for the recovery tests, as a process of its own:
//   hold FOLDER NAME PROJECT  creates a store, writes PROJECT's bytes as its copy under NAME,
//                             prints its id and keeps the store until its input ends;
//   claim FOLDER ID           creates a store, prints "ready", waits for a line "go", claims
//                             ID and prints "claimed" or the refusal, and keeps the entry until
//                             its input ends.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "recovery/RecoveryStore.h"

namespace {

void WaitForEndOfInput() {
  std::string line;
  while (std::getline(std::cin, line)) {
  }
}

void Say(std::string_view line) {
  std::cout << line << std::endl;  // flushed: the test waits for it
}

int Hold(const std::filesystem::path& folder, const std::string& name,
         const std::filesystem::path& project) {
  auto store = recovery::RecoveryStore::Create(folder);
  if (!store) return 1;
  std::ifstream in(project, std::ios::binary);
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                        std::istreambuf_iterator<char>()};
  const auto ticks = std::chrono::duration_cast<std::chrono::nanoseconds>(
                         std::chrono::system_clock::now().time_since_epoch())
                         .count() /
                     100;
  const recovery::RecoveryInfo info{"/models/" + name + ".plen", name, ticks, "0.25"};
  if (const auto written = store->WriteNow(bytes, info); !written) {
    std::cerr << written.error() << "\n";
    return 1;
  }
  Say(store->Id());
  WaitForEndOfInput();
  return 0;
}

int Claim(const std::filesystem::path& folder, const std::string& id) {
  auto store = recovery::RecoveryStore::Create(folder);
  if (!store) return 1;
  Say("ready");
  std::string line;
  if (!std::getline(std::cin, line) || line != "go") return 1;
  recovery::RecoveryFile file;
  file.id = id;
  file.projectPath = recovery::RecoveryPath(folder, id, ".plen");
  const auto entry = store->Claim(file);
  Say(entry ? "claimed" : entry.error());
  WaitForEndOfInput();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 4 && args[0] == "hold") return Hold(args[1], args[2], args[3]);
  if (args.size() == 3 && args[0] == "claim") return Claim(args[1], args[2]);
  std::cerr << "usage: hold FOLDER NAME PROJECT | claim FOLDER ID\n";
  return 2;
}
