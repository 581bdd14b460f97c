// The agent protocol's pipes: what the start refuses, the protocol stream kept apart from
// standard output, reads that never block and see the end, and writes that outlive the reader.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/AgentPipe.h"

namespace {

/// Runs `child` in a forked process with `input` as its standard input; its exit status.
template <typename Child>
int InChild(int input, Child child) {
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input, STDIN_FILENO);
    _exit(child());
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

TEST(AgentPipe, StandardInputThatIsNotAPipeIsRefused) {
  const int file = open("/dev/null", O_RDONLY);
  ASSERT_GE(file, 0);
  const int status = InChild(file, [] {
    auto opened = platform::OpenAgentPipe();
    return !opened && opened.error() == "MCP input must be a pipe" ? 0 : 1;
  });
  close(file);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

TEST(AgentPipe, KeepsTheProtocolApartAndSurvivesAReaderThatLeft) {
  int input[2];
  int output[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    close(output[0]);
    auto opened = platform::OpenAgentPipe();
    if (!opened) _exit(2);
    // Standard output now goes to standard error; only the protocol descriptor reaches the pipe.
    std::fputs("stray print\n", stdout);
    std::fflush(stdout);
    platform::WriteAgentLine(opened->output, "line\n");
    close(output[1]);
    // Wait until the parent has closed its end, then write into the broken pipe.
    char byte = 0;
    if (read(input[0], &byte, 1) != 1) _exit(3);
    platform::WriteAgentLine(opened->output, std::string(1 << 16, 'x'));
    _exit(0);
  }
  close(input[0]);
  close(output[1]);
  char buffer[64] = {};
  const ssize_t got = read(output[0], buffer, sizeof buffer);
  EXPECT_EQ(std::string(buffer, got > 0 ? static_cast<std::size_t>(got) : 0), "line\n");
  close(output[0]);
  ASSERT_EQ(write(input[1], "g", 1), 1);
  int status = 0;
  waitpid(pid, &status, 0);
  close(input[1]);
  EXPECT_TRUE(WIFEXITED(status)) << "a write to a pipe nobody reads must not end the process: " << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(AgentPipe, DrainsWithoutBlockingAndSeesTheEnd) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::vector<std::size_t> chunks;
  std::string received;
  const auto take = [&](std::string_view chunk) {
    chunks.push_back(chunk.size());
    received.append(chunk);
  };
  EXPECT_TRUE(platform::DrainAgentInput(ends[0], take)) << "nothing waiting is not the end";
  EXPECT_TRUE(chunks.empty());
  const std::string sent(20000, 'a');
  platform::WriteAgentLine(ends[1], sent);
  EXPECT_TRUE(platform::DrainAgentInput(ends[0], take));
  EXPECT_EQ(received, sent);
  for (const std::size_t size : chunks) EXPECT_LE(size, 8192u);
  platform::WriteAgentLine(ends[1], "tail");
  close(ends[1]);
  EXPECT_FALSE(platform::DrainAgentInput(ends[0], take)) << "a closed writer ends the input";
  EXPECT_EQ(received, sent + "tail") << "what came before the hang-up is still read";
  close(ends[0]);
}

TEST(AgentPipe, WritesEveryByteOfALongLine) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string line(1 << 20, 'z');
  std::string received;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(ends[0], buffer, sizeof buffer)) > 0) received.append(buffer, static_cast<std::size_t>(got));
  });
  platform::WriteAgentLine(ends[1], line);
  close(ends[1]);
  reader.join();
  close(ends[0]);
  EXPECT_EQ(received.size(), line.size());
}

}  // namespace
