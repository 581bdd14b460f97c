// Background threads on Linux: the batch policy, whose woken threads never preempt others.
#include "platform/ThreadPriority.h"

#include <pthread.h>
#include <sched.h>

namespace platform {

bool RunCurrentThreadAsBackground() {
  sched_param param{};
  param.sched_priority = 0;
  return pthread_setschedparam(pthread_self(), SCHED_BATCH, &param) == 0;
}

}  // namespace platform
