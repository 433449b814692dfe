#include "core/KillPoint.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>

#include <unistd.h>

namespace tolvane {
namespace {

struct KillTarget {
  std::string name;  // empty: no point asked for
  int pass = 1;
  int fd = STDERR_FILENO;
  std::atomic<int> seen{0};

  KillTarget() {
    const char* wanted = std::getenv("TOLVANE_KILL_POINT");
    if (!wanted || !*wanted) return;
    name = wanted;
    if (const auto hash = name.find('#'); hash != std::string::npos) {
      pass = std::max(1, std::atoi(name.c_str() + hash + 1));
      name.resize(hash);
    }
    if (const char* fdText = std::getenv("TOLVANE_KILL_POINT_FD"); fdText && *fdText) fd = std::atoi(fdText);
  }
};

KillTarget& target() {
  static KillTarget t;
  return t;
}

}  // namespace

void killPoint(const char* name) {
  KillTarget& t = target();
  if (t.name.empty() || t.name != name) return;
  if (t.seen.fetch_add(1) + 1 != t.pass) return;
  const std::string line = t.name + '\n';
  [[maybe_unused]] const ssize_t written = ::write(t.fd, line.data(), line.size());
  // The test kills the process now; a test that went away must not leave
  // it waiting for ever.
  ::alarm(60);
  for (;;) ::pause();
}

}  // namespace tolvane
