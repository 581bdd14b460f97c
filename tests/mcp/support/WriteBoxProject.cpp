// Writes the one-box project the agent session tests open: writebox PATH.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

#include "app/support/BoxProject.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: writebox PATH\n", stderr);
    return 2;
  }
  const model::Model box = app_testing::BoxModel({0, 0, 0}, {1, 1, 1}, model::Color{0.8f, 0.3f, 0.2f, 1.0f});
  app_testing::WriteProjectAt(argv[1], box, std::nullopt);
  std::error_code error;
  return std::filesystem::file_size(argv[1], error) > 0 && !error ? 0 : 1;
}
