#pragma once
// The person picker the lock gate lays over the application while the
// device is locked: one tile per person who may unlock it (the signed-in
// account, the local users, the active therapists) with their failed
// attempts and cooldowns, over the blurred application, and "Stattdessen
// ausloggen". A tap asks the gate for the PIN entry; the screen checks
// nothing and keeps no state of its own. UI thread only.

#include "access/ActiveAccess.h"
#include "access/LockAttemptStore.h"
#include "access/lock/LockRules.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <optional>

class QScrollArea;

namespace tolvane::access {

class CountdownBuilder;

enum class LockTileKind { account, localUser, therapist };

struct LockScreenTile {
  LockTileKind kind = LockTileKind::account;
  QString name;
  QString roleLabel;
  std::optional<QString> photoUrl;
  bool selected = false;
  std::optional<QColor> accent;  // none: the theme's primary colour
  std::optional<QColor> tint;
  QString attemptKey;
  LockAttemptInfo info;  // a count of 0 without a record
  std::optional<UserProfile> user;
  std::optional<Therapist> therapist;
};

// The tiles in order: the account (with a profile), the local users in list
// order, the active therapists in list order.
QList<LockScreenTile> lockScreenTiles(const ActiveAccess& access, const LockAttemptInfos& attempts);

struct LockScreenActions {
  std::function<void()> selectAccount;
  std::function<void(const UserProfile&)> selectLocalUser;
  std::function<void(const Therapist&)> selectTherapist;
  std::function<void()> logout;
};

// One person's card: picture, name, and the role, the failed-login badge or
// the cooldown's "Warte Ns", rebuilt every second while cooling down.
class LockTileWidget : public QWidget {
  Q_OBJECT
 public:
  LockTileWidget(LockScreenTile tile, std::function<DateTime()> now, std::function<void()> onTap,
                 QWidget* parent = nullptr);
  const LockScreenTile& tile() const { return tile_; }
  const LockTileStatus& status() const { return status_; }
  bool isCoolingDown() const { return status_.coolingDown; }
  // What a tap does now (nothing while cooling down).
  void tap();
  // The arrow keys move the focus by this many cards (−1 or +1).
  void setOnStep(std::function<void(int)> onStep) { onStep_ = std::move(onStep); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  // Enter or Space open the card, the arrows move to the neighbour.
  void keyPressEvent(QKeyEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;

 private:
  void follow(std::chrono::milliseconds left);

  LockScreenTile tile_;
  std::function<DateTime()> now_;
  std::function<void()> onTap_;
  std::function<void(int)> onStep_;
  LockTileStatus status_;
  CountdownBuilder* countdown_ = nullptr;
};

class LockScreen : public QWidget {
  Q_OBJECT
 public:
  LockScreen(LockScreenActions actions, std::function<DateTime()> now, QWidget* parent = nullptr);

  // The gate's inputs; the tiles are built anew.
  void setInputs(const ActiveAccess& access, const LockAttemptInfos& attempts);
  // The blurred application behind (null: only the darkening).
  void setBackdrop(QImage blurred) {
    backdrop_ = std::move(blurred);
    update();
  }
  const QImage& backdrop() const { return backdrop_; }

  QList<LockTileWidget*> tiles() const;
  QWidget* logoutButton() const { return logout_; }
  int columns() const { return columns_; }
  // The number of tiles of each row as laid out.
  QList<int> rowSizes() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  // The screen's focus goes on to the chosen card, else the first.
  void focusInEvent(QFocusEvent*) override;

 private:
  void relayout();
  void focusTile(int index);

  LockScreenActions actions_;
  std::function<DateTime()> now_;
  QImage backdrop_;
  QScrollArea* scroll_ = nullptr;
  QWidget* content_ = nullptr;
  QWidget* title_ = nullptr;
  QWidget* subtitle_ = nullptr;
  QWidget* logout_ = nullptr;
  QList<QPointer<LockTileWidget>> tiles_;
  int columns_ = 0;
  QList<int> rows_;
};

}  // namespace tolvane::access
