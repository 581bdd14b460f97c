// Running a task in the mode a script run asks for.
#include "document/TaskHost.h"

namespace scripting {

document::TaskResult RunWithAccess(document::TaskHost& host, DocumentAccess access,
                                   const document::Task& task) {
  switch (access) {
    case DocumentAccess::RunTask:
      return host.RunTask(task);
    case DocumentAccess::ReadTask:
      return host.ReadTask(task);
    case DocumentAccess::RunQuietTask:
      return host.RunQuietTask(task);
    case DocumentAccess::RunBackgroundTask:
      return host.RunBackgroundTask(task);
  }
  return host.RunTask(task);  // a number that names no mode
}

}  // namespace scripting
