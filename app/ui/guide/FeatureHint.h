#pragma once
// A one-time feature hint: a screen attaches one to the element it wants
// to explain once to each user; the guide's layer shows its card next to
// the element over a dimmed window when the moment is right ("Verstanden"
// or a tap on the dimmed area closes it). The hint is a child object of the
// element: it draws nothing and changes no layout. Which hints were seen,
// whose turn it is and where the card goes are the guide's. UI thread only.
#include "model/FeatureEnums.h"
#include "ui/theme/Icons.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvane::ui {

using HintBubbleSide = ::tolvane::HintBubbleSide;

struct FeatureHintSetup {
  QString id;  // "day_head_bulk_status"
  QString title;
  QString text;
  std::optional<IconGlyph> icon;  // beside the title
  HintBubbleSide side = HintBubbleSide::belowTarget;
  bool markSeenOnShow = false;
  std::function<void()> onAcknowledged;  // after the user closed the card
  bool withTol = false;                  // the small Tol may present the card
};

class FeatureHint : public QObject {
  Q_OBJECT
 public:
  // Attaches a hint to the element (one per element: a second call
  // replaces the first's description).
  static FeatureHint* attach(QWidget* target, FeatureHintSetup setup, bool enabled = true);
  static FeatureHint* of(const QWidget* target);
  // Every hint alive, oldest first.
  static QList<FeatureHint*> all();

  QWidget* target() const;
  const FeatureHintSetup& setup() const { return setup_; }
  void setSide(HintBubbleSide side) { setup_.side = side; }
  bool isEnabled() const { return enabled_; }
  // The screen decides when the hint means something; a change lets the
  // guide try to show it (or take its card down).
  void setEnabled(bool enabled);

 Q_SIGNALS:
  void enabledChanged();

 private:
  FeatureHint(QWidget* target, FeatureHintSetup setup, bool enabled);
  ~FeatureHint() override;
  FeatureHintSetup setup_;
  bool enabled_;
};

// What every feature hint shares: the turn that changes whenever a card
// goes or a suppression ends, and the suppression of all cards (dialogs
// that must not be covered wrap themselves in suppress and release).
class FeatureHints : public QObject {
  Q_OBJECT
 public:
  static FeatureHints& instance();
  void suppress();
  void release();
  int suppression() const { return suppression_; }
  // Takes the shown card down, if any.
  void removeCurrent();
  int turn() const { return turn_; }
  void nextTurn();

 Q_SIGNALS:
  void hintAttached(tolvane::ui::FeatureHint* hint);
  void turnChanged();
  void currentRemovalRequested();

 private:
  int suppression_ = 0;
  int turn_ = 0;
};

}  // namespace tolvane::ui
