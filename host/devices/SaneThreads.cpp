// SANE backends run their reader in a thread that asks for asynchronous
// cancellation, and stop it with pthread_cancel when a pass ends. A cancel
// delivered asynchronously can land inside malloc or free and leave the
// allocator's lock held; the reader then hangs on that lock while exiting and
// the scan waits forever for it (the test backend does this at the end of
// every page, so under load some scans never came back).
//
// The backends' requests are turned into deferred cancellation here: the
// reader stops at its next cancellation point (its pipe write or a sleep) or
// ends on its own, which every reader loop reaches. Callers outside SANE get
// exactly what they ask for.
//
// The definition takes the place of the C library's for every object loaded
// into the process, so the executables export it (see CMakeLists.txt).

#include <dlfcn.h>
#include <execinfo.h>
#include <pthread.h>

#include <cerrno>
#include <cstring>

namespace {

using SetCancelType = int (*)(int, int*);

SetCancelType systemSetCancelType() {
  static const auto function = reinterpret_cast<SetCancelType>(dlsym(RTLD_NEXT, "pthread_setcanceltype"));
  return function;
}

// A SANE backend: its library's file name starts with "libsane" (the meta
// backend and every backend it loads; the shared thread helpers are compiled
// into each of them).
bool inSane(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || !info.dli_fname) return false;
  const char* slash = std::strrchr(info.dli_fname, '/');
  const char* name = slash ? slash + 1 : info.dli_fname;
  return std::strncmp(name, "libsane", 7) == 0;
}

// The caller, looked for a few frames up: a sanitizer's interceptor of this
// function may stand between it and us.
bool calledFromSane() {
  void* frames[5];
  const int count = backtrace(frames, 5);
  for (int n = 1; n < count; ++n)
    if (inSane(frames[n])) return true;
  return false;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int pthread_setcanceltype(int type, int* oldtype) {
  const SetCancelType system = systemSetCancelType();
  if (!system) return ENOSYS;
  if (type == PTHREAD_CANCEL_ASYNCHRONOUS && calledFromSane())
    type = PTHREAD_CANCEL_DEFERRED;
  return system(type, oldtype);
}

namespace tolvane::devices {
// Referenced by the scanner channel so the definition is linked wherever the
// channel is, also from a static library.
void keepSaneThreadsLinked() {}
}  // namespace tolvane::devices
