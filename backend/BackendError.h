#pragma once
// The error of the local backend's start and of its data files (the
// catalogues, the address data), kept apart so that each of them can throw
// it without including the server.

#include <stdexcept>

namespace tolvane::backend {

class BackendError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace tolvane::backend
