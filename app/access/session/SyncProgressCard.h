#pragma once
// The progress card of a running synchronisation: a scrim of the primary
// colour at 40 % over the whole routed content that takes every pointer and
// key event (nothing below can be used), and a centred card at most 520
// wide in the primary colour with the title, the detail line, a progress
// bar (running without a value while nothing was counted) and the counts
// line. `SyncProgressHost` creates it when the notifier turns active and
// removes it when it turns inactive; the card follows every change in
// between. It takes the keyboard focus while it shows and gives it back to
// what had it when it goes. UI thread only.

#include <QPointer>
#include <QRect>
#include <QTimer>
#include <QWidget>

namespace tolvane {
class SyncProgressNotifier;
}

namespace tolvane::access {

class SyncProgressCard : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kMaxCardWidth = 520;
  static constexpr int kMargin = 24;
  static constexpr int kCardHeight = 168;
  static constexpr int kBarHeight = 6;

  SyncProgressCard(SyncProgressNotifier& notifier, QWidget* parent = nullptr);
  ~SyncProgressCard() override;

  // The card's rectangle and its parts inside this widget.
  QRect cardRect() const;
  QRect titleRect() const;
  QRect detailRect() const;
  QRect barRect() const;
  QRect countsRect() const;

  QString titleText() const;
  QString detailText() const;
  QString countsText() const;
  // None while the bar runs without a value.
  std::optional<double> barValue() const;

  // Where the running bar's segment stands (0..1); tests fix it.
  double indeterminatePhase() const { return phase_; }
  void setIndeterminatePhase(double phase);
  bool isAnimating() const { return animation_.isActive(); }

  // The factory SyncProgressHost takes.
  static void install();

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refresh();
  void giveFocusBack();

  QPointer<SyncProgressNotifier> notifier_;
  // What had the keyboard before the card took it.
  QPointer<QWidget> focusBefore_;
  QTimer animation_{this};
  double phase_ = 0;
};

}  // namespace tolvane::access
