#include "platform/Interrupt.h"

#include <signal.h>

#include <atomic>

namespace platform {
namespace {

// A signal handler reaches only what a static holds.
std::atomic<bool> g_interrupted{false};
struct sigaction g_earlier {};

void OnInterrupt(int) {
  if (g_interrupted.exchange(true)) {
    // Asked twice: end now, as without the watch.
    signal(SIGINT, SIG_DFL);
    raise(SIGINT);
  }
}

}  // namespace

InterruptWatch::InterruptWatch() {
  g_interrupted = false;
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  // Reads and waits that the signal interrupts go on.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &g_earlier);
}

InterruptWatch::~InterruptWatch() { sigaction(SIGINT, &g_earlier, nullptr); }

bool InterruptWatch::Interrupted() const { return g_interrupted.load(); }

}  // namespace platform
