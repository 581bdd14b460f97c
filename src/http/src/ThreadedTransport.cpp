// The transport's send thread: one post at a time, its outcome kept until taken.
#include "http/Transport.h"

#include <system_error>
#include <utility>

namespace http {

// Runs each post on a thread of its own and keeps the outcome under a mutex until TakeResult
// collects it. Send joins the previous thread first, so posts never overlap, but it blocks if one
// is still running.
ThreadedTransport::ThreadedTransport(PostFunction post) : post_(std::move(post)) {}

ThreadedTransport::~ThreadedTransport() {
  // Destroying a joinable std::thread would end the program, and the running thread still uses
  // this object's members.
  if (thread_.joinable()) thread_.join();
}

void ThreadedTransport::Send(Request request) {
  if (thread_.joinable()) {
    // Reached when the post function itself calls Send: a thread that joined itself would never
    // finish.
    if (thread_.get_id() == std::this_thread::get_id()) {
      throw std::system_error(std::make_error_code(std::errc::resource_deadlock_would_occur));
    }
    thread_.join();
  }
  thread_ = std::thread([this, request = std::move(request)] {
    PostOutcome outcome = post_(request);
    // Locked only after the post has ended, so TakeResult never waits for the network.
    const std::lock_guard lock(mutex_);
    result_ = std::move(outcome);
  });
}

std::optional<PostOutcome> ThreadedTransport::TakeResult() {
  const std::lock_guard lock(mutex_);
  return std::exchange(result_, std::nullopt);
}

}  // namespace http
