// A scope in which file permissions bind the calling thread even when it runs as root: the
// capabilities that pass over permission bits leave the thread's effective set and come back
// at the end of the scope. Tests of unreadable and read-only folders use it so that they also
// run as root.
#pragma once

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>

namespace testing_support {

class WithoutPermissionOverride {
 public:
  WithoutPermissionOverride() {
    header_.version = _LINUX_CAPABILITY_VERSION_3;
    header_.pid = 0;
    if (syscall(SYS_capget, &header_, saved_.data()) != 0) return;
    std::array<__user_cap_data_struct, 2> lowered = saved_;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      lowered[capability / 32].effective &= ~(1u << (capability % 32));
    }
    lowered_ = syscall(SYS_capset, &header_, lowered.data()) == 0;
  }
  ~WithoutPermissionOverride() {
    if (lowered_) (void)syscall(SYS_capset, &header_, saved_.data());
  }
  WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
  WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

  /// Whether permissions now bind this thread: it had nothing to drop, or it dropped it.
  [[nodiscard]] bool Binds() const {
    if (lowered_) return true;
    for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH}) {
      if ((saved_[capability / 32].effective & (1u << (capability % 32))) != 0) return false;
    }
    return true;
  }

 private:
  __user_cap_header_struct header_{};
  std::array<__user_cap_data_struct, 2> saved_{};
  bool lowered_ = false;
};

}  // namespace testing_support
