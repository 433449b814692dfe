#pragma once
// The lock gate: the layer of the shell that lies over the whole
// application while the device is locked. It shows the LockScreen over a
// blurred picture of the application, and above it, while a PIN request is
// open, the PIN entry panel on a lightly dimmed backdrop; it animates the
// layer in (420 ms) and out (820 ms, opening from the middle).
//
// While locked the application below takes no input: the layer takes the
// pointer, the keyboard focus moves into it, and an event filter swallows
// key events meant for widgets outside it (a text field under the lock
// would otherwise still take typing). Dialogs of the kit that were open at
// locking are hidden while locked; they come back when the same person
// unlocks and are closed for anyone else. A second filter reports every
// pointer and key input to the auto-lock timer and consumes nothing.
//
// At a stored session's start, until the account is known, the layer is a
// plain cover in the application's surface colour (LockGateViewModel::coverOnly):
// it takes the pointer, the focus and the keys as the lock does, and lets
// nothing beneath be painted. The lock screen is built the first time the
// device really shows it.
//
// The decisions are LockGateViewModel's; this is its view. UI thread only.

#include "access/lock/LockBackdrop.h"
#include "access/lock/LockGateViewModel.h"

#include <QGraphicsEffect>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

namespace tolvane::ui {
class PinEntryPanel;
}  // namespace tolvane::ui

namespace tolvane::access {

class LockScreen;

// Paints the lock layer with its look of the moment: opacity, scale about
// the centre and the unlock's radial opening; untouched when fully shown.
class LockLayerEffect : public QGraphicsEffect {
  Q_OBJECT
 public:
  using QGraphicsEffect::QGraphicsEffect;
  void setLook(const LockLayerLook& look);
  const LockLayerLook& look() const { return look_; }

 protected:
  void draw(QPainter* painter) override;

 private:
  LockLayerLook look_;
};

struct LockGateOptions {
  // Unset hooks of the model take the application's own: the root
  // navigator, the appointments read model, the usage events, the menus.
  LockGateHooks hooks;
  // "Stattdessen ausloggen"; unset: the logout of the access area.
  std::function<void()> logout;
};

// The view the lock shows in place of the staff list while the device is
// in the questionnaire lock (ActiveAccess.questionnaireLocked), laid over
// the whole layer; the area that owns it registers it. Its parent is the
// gate, so the keys reach it. Unset: the staff list.
using QuestionnaireLockViewFactory =
    std::function<QWidget*(AccessSessionService& access, LockAttemptStore* attempts, QWidget* parent)>;
void setQuestionnaireLockViewFactory(QuestionnaireLockViewFactory factory);

class LockGate : public QWidget {
  Q_OBJECT
 public:
  // `store` may be null (no records kept across starts).
  LockGate(AccessSessionService& access, std::shared_ptr<LockAttemptStore> store, LockGateOptions options,
           QWidget* parent = nullptr);
  ~LockGate() override;

  LockGateViewModel& model() { return *model_; }
  // Null until the lock screen was first shown.
  LockScreen* lockScreen() const { return screen_; }
  // Whether the layer shows the plain cover now.
  bool isPlainCover() const { return covering_; }
  // The open PIN entry, or null.
  ui::PinEntryPanel* pinDialog() const;
  // The layer's look now (null until the lock screen was first shown).
  LockLayerEffect* layerEffect() const { return effect_; }
  // Whether the application beneath is cut off from input now.
  bool isLockedNow() const { return model_->shownAccess().locked; }
  // Whether `widget` belongs to the lock layer or its PIN entry.
  bool ownsWidget(const QWidget* widget) const;
  // The questionnaire lock's view while it is shown, else null.
  QWidget* questionnaireLockView() const { return questionnaireView_.data(); }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void changeEvent(QEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void ensureScreen();
  void setCovering(bool covering);
  void apply();
  void updateLook();
  void syncPinDialog();
  void hideOpenOverlays();
  void returnHiddenOverlays(bool samePerson);

  AccessSessionService& access_;
  std::shared_ptr<LockAttemptStore> store_;
  std::unique_ptr<LockGateViewModel> model_;
  LockScreen* screen_ = nullptr;
  LockLayerEffect* effect_ = nullptr;
  QPointer<ui::PinEntryPanel> dialog_;
  QString dialogKey_;
  std::optional<QString> dialogError_;
  bool wasShown_ = false;
  bool wasLocked_ = false;
  bool covering_ = false;
  std::function<DateTime()> now_;
  std::optional<QString> lockedBy_;
  QList<QPointer<QWidget>> hiddenOverlays_;
  std::function<void()> logout_;
  QPointer<QWidget> questionnaireView_;
  void syncQuestionnaireView();
};

}  // namespace tolvane::access
