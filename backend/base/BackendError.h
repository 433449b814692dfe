#pragma once
// The error of the local backend's start and of its data files (the
// catalogues, the address data), kept apart so that each of them can throw
// it without including the server.

#include <stdexcept>
#include <string>

namespace tolvane::backend {

class BackendError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A start refused over the data folder's `practice_key_wrap` (PracticeKeys.h):
// which file, and what is wrong with it, so that whoever starts the server
// can be told what to restore.
class PracticeKeyWrapError : public BackendError {
 public:
  enum class Problem {
    Missing,     // the practices' sealed keys are in the database, the file is not in the folder
    DoesNotOpen, // the file opens none of the practices' keys (another folder's, a new one)
    Malformed,   // not 32 bytes in Base64 (cut short, empty)
    NotPrivate,  // readable or writable by others than the server's user
  };
  PracticeKeyWrapError(const std::string& what, Problem problem, std::string path)
      : BackendError(what), problem_(problem), path_(std::move(path)) {}
  Problem problem() const { return problem_; }
  // The file's full path.
  const std::string& path() const { return path_; }

 private:
  Problem problem_;
  std::string path_;
};

}  // namespace tolvane::backend
