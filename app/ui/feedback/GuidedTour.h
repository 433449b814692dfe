#pragma once
// A guided tour over a screen: widgets marked as steps (a title and a text)
// are shown one after the other, each picked out on a dimmed window with
// its text beside it. A click moves on to the next step and ends the tour
// after the last; Escape ends it at once. The tour's state (its steps and
// the step shown) lives in GuidedTourState, which the overlay only draws.
// UI thread only.

#include "core/StateHolder.h"
#include "core/Stream.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

namespace tolvane::ui {

struct TourStep {
  QString title;
  QString text;
  bool operator==(const TourStep&) const = default;
};

struct TourState {
  QList<TourStep> steps;
  std::optional<int> current;  // none: no tour runs
  bool running() const { return current.has_value(); }
  std::optional<TourStep> shown() const;
  bool operator==(const TourState&) const = default;
};

class GuidedTourState : public StateHolder<TourState> {
 public:
  GuidedTourState() : StateHolder<TourState>(TourState{}) {}
  // Starts at the first step; nothing happens without steps.
  void start(QList<TourStep> steps);
  // The next step; after the last the tour ends.
  void next();
  void end();
};

// Marks `target` as a step of the tours started over its window.
void markTourStep(QWidget* target, const TourStep& step);
// The text a step's bubble shows under its title: the step's text without
// a lead that only repeats the title ("Titel: …").
QString tourStepBody(const TourStep& step);
std::optional<TourStep> tourStepOf(const QWidget* target);
// The marked widgets under `root` that are shown now, top to bottom (then
// left to right) as they stand in the window.
QList<QWidget*> tourTargets(const QWidget* root);

// The tour's layer over `window`: dims it, frames the step's widget (scrolled
// into view where it stands in a scroll area) and writes the step's title
// and text beside it. Starting a tour over `root` takes its shown steps in
// their order; the layer goes when the tour ends. While it stands it is the
// kit's top modal overlay (the screens' shortcuts wait) and the one-time
// hint cards are held back.
class GuidedTourOverlay : public QWidget {
  Q_OBJECT
 public:
  // Starts the tour of `root`'s marked widgets over `over` (an ancestor of
  // `root`; by default its window); none when no marked widget is shown.
  static GuidedTourOverlay* start(QWidget* root, QWidget* over = nullptr);
  ~GuidedTourOverlay() override;
  GuidedTourState& tour() { return tour_; }
  QWidget* target() const;
  QRect bubbleRect() const { return bubble_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  GuidedTourOverlay(QWidget* window, QList<QWidget*> targets);
  void follow();
  QRect targetRect() const;
  GuidedTourState tour_;
  QList<QPointer<QWidget>> targets_;
  Subscription changes_;
  QRect bubble_;
};

}  // namespace tolvane::ui
