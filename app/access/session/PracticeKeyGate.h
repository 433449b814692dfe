#pragma once
// The page laid over the application while the practice's data cannot be
// read on this device: it says why in plain words and offers to load the
// practice's key again, instead of an empty practice whose every save
// fails. It follows the practice key service alone.

#include "core/Stream.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;

namespace tolvane {
class PracticeKeyService;
}

namespace tolvane::access {

class PracticeKeyGate : public QWidget {
  Q_OBJECT
 public:
  // `reload` asks for the key again and loads the practice (the
  // synchronisation's load); it reports its end through the service's state.
  PracticeKeyGate(std::shared_ptr<PracticeKeyService> keys, std::function<void()> reload, QWidget* parent = nullptr);
  bool isLocking() const { return isVisibleTo(parentWidget()); }
  // The last line under the button ("noch nicht da" after a try that found
  // no key yet); empty before the first try.
  QString attemptText() const;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void follow();
  std::shared_ptr<PracticeKeyService> keys_;
  std::function<void()> reload_;
  Subscription subscription_;
  QPointer<QLabel> attempt_;
  bool tried_ = false;
  int toldUnreadable_ = 0;  // values the window has told of
};

// Installs the gate as the window's practice-key layer.
void installPracticeKeyGate();

}  // namespace tolvane::access
