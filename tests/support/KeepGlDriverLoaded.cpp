// Tests that open a GL context load the Mesa driver, which unloads itself at exit; its own
// allocations then show up as leaks from an unknown module that no suppression can name.
// Keeping the driver loaded lets the suppressions file name it.
#include <dlfcn.h>

#include <initializer_list>

namespace {

struct KeepGlDriverLoaded {
  KeepGlDriverLoaded() {
    for (const char* driver : {"/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
                               "/usr/lib/x86_64-linux-gnu/dri/kms_swrast_dri.so"}) {
      dlopen(driver, RTLD_LAZY | RTLD_NODELETE);
    }
  }
} keep_gl_driver_loaded;

}  // namespace
