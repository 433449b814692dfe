#pragma once

// A library of the system opened at its first use instead of at every start
// of the program: each library the program links is mapped and relocated by
// the dynamic loader before `main`, whether a session uses it or not.
//
// Only by the soname the build found (a constant of the build, never a path
// or a name from a file or a user): the dynamic loader searches it as it
// searches the libraries the program links. Opened once, kept open until
// the process ends, so the functions resolved from it stay valid.

#include <dlfcn.h>

namespace tolvane {

inline void* openLibraryOnDemand(const char* soname) { return dlopen(soname, RTLD_NOW | RTLD_LOCAL); }

// The function (or datum) `name` of an opened library into `into`; false
// and null when the library does not have it.
template <class F>
bool resolveFromLibrary(void* library, const char* name, F& into) {
  into = reinterpret_cast<F>(dlsym(library, name));
  return into != nullptr;
}

}  // namespace tolvane
