// Leaks one block on purpose from a function of our own, so that the leak checker's
// suppressions can be shown not to hide leaks in our code.
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

[[gnu::noinline]] char* LeakFromOurCode() {
  auto* block = static_cast<char*>(std::malloc(48));
  std::memset(block, 'x', 48);
  return block;
}

}  // namespace

int main() {
  char* volatile block = LeakFromOurCode();
  std::printf("leaked block starts with %c\n", block[0]);
  block = nullptr;
  return 0;
}
