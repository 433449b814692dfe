#pragma once
// The two process-wide notifiers of the view tree: `appGeneration` (only
// grows; a new number discards every state below the root view) and
// `crashScreenShown` (while true the root view shows the crash screen
// instead of the application). Created on first use, never replaced.
//
// The root view builds its tree anew on `rebuildRequested`, not on every
// raise of the generation: a restart raises it twice (at once and after the
// next frame), and building every screen twice would only repeat their side
// effects. UI thread only.
#include <QObject>

namespace tolvane::shell {

class AppGeneration : public QObject {
  Q_OBJECT
 public:
  static AppGeneration& instance() {
    static AppGeneration* holder = new AppGeneration;  // lives to the end of the process
    return *holder;
  }

  int generation() const { return generation_; }
  bool crashScreenShown() const { return crashScreenShown_; }
  // True between the two raises of a restart.
  bool restartPending() const { return restartPending_; }

  void setCrashScreenShown(bool shown) {
    if (shown == crashScreenShown_) return;
    crashScreenShown_ = shown;
    Q_EMIT crashScreenShownChanged(shown);
  }
  // Raises the generation by one. With `settled` the tree is to be built for
  // the new number; without, a second raise is still to come.
  void raise(bool settled = true) {
    ++generation_;
    restartPending_ = !settled;
    Q_EMIT generationChanged(generation_);
    if (settled) Q_EMIT rebuildRequested(generation_);
  }

 Q_SIGNALS:
  void generationChanged(int generation);
  void rebuildRequested(int generation);
  void crashScreenShownChanged(bool shown);

 private:
  AppGeneration() = default;
  int generation_ = 0;
  bool crashScreenShown_ = false;
  bool restartPending_ = false;
};

}  // namespace tolvane::shell
