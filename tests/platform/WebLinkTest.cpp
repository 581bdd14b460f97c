// Opening licence links: only https addresses, one argument, no shell between.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/WebLink.h"
#include "support/ScratchFolder.h"

namespace {
namespace fs = std::filesystem;

TEST(WebLink, RefusesAnythingButAPlainHttpsAddress) {
  for (const char* address : {"http://example.org/", "file:///etc/passwd", "https://", "https://a b", "https://x\n",
                              "--help", "javascript:alert(1)", ""}) {
    EXPECT_FALSE(platform::OpenWebLink(address, "/bin/false")) << address;
  }
}

TEST(WebLink, StartsTheOpenerWithTheAddressAsItsOneArgument) {
  testing_support::ScratchFolder folder("plenora_weblink");
  const fs::path record = folder.path() / "arguments";
  const fs::path opener = folder.path() / "opener";
  std::ofstream(opener) << "#!/bin/sh\nprintf '%s|' \"$#\" \"$@\" > '" << record.native() << ".part'\nmv '"
                        << record.native() << ".part' '" << record.native() << "'\n";
  fs::permissions(opener, fs::perms::owner_all);
  // Through a shell this would create "x" in the working folder.
  const std::string address = "https://example.org/a;b$(touch${IFS}x)&c='d'`touch${IFS}x`";
  ASSERT_TRUE(platform::OpenWebLink(address, opener.native()));
  for (int i = 0; i < 200 && !fs::exists(record); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::ifstream in(record);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "1|" + address + "|");
  EXPECT_FALSE(fs::exists(folder.path() / "x"));
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

TEST(WebLink, AFailedStartIsAnError) {
  const auto opened = platform::OpenWebLink("https://example.org/", "/nonexistent/opener");
  ASSERT_FALSE(opened);
  EXPECT_NE(opened.error().find("/nonexistent/opener"), std::string::npos);
}

}  // namespace
