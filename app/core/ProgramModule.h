#pragma once
// A module of the program's own (a part built as a library of its own so
// that the libraries it needs are loaded only when it is first used, not at
// every start): found beside the program first, then where the build put it
// (the tests' and benchmarks' binaries stand in other folders). Two fixed
// places, neither from a user, a file or the environment. Opened once, kept
// open until the process ends.

namespace tolvane {

// The function `entry` of the module `fileName` (beside the program) or
// `buildPath`; null when neither place has a module with it (the cause
// logged).
void* programModuleEntry(const char* fileName, const char* buildPath, const char* entry);

// Logs that the module `fileName` answered its entry with nothing: it was
// built for another version of the interface.
void logProgramModuleOfAnotherVersion(const char* fileName);

// The interface a module's entry `const T* entry(int version)` answers for
// `version`; null when the module is missing or of another version (both
// logged).
template <class T>
const T* programModuleInterface(const char* fileName, const char* buildPath, const char* entry, int version) {
  const auto function = reinterpret_cast<const T* (*)(int)>(programModuleEntry(fileName, buildPath, entry));
  if (!function) return nullptr;
  const T* answer = function(version);
  if (!answer) logProgramModuleOfAnotherVersion(fileName);
  return answer;
}

}  // namespace tolvane
