#pragma once
// The calendar sidebar's guided tour starts by itself once per person on a
// device: the first time the sidebar stands shown and uncovered (no set-up
// wizard, synchronisation card, lock screen, dialog or hint card over it)
// with the practice's therapists loaded, at two checks in a row. It is
// marked as seen when it starts, so a tour cut short (Escape, a closed
// window) is not shown again; it ends when the sidebar is hidden. UI
// thread only.

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTimer;
class QWidget;

namespace tolvane::ui {
class GuidedTourOverlay;
}

namespace tolvane {

class CalendarSidePanel;

// The one-time hint that remembers the tour: "calendar_tour".
QString calendarTourHintId();

struct CalendarTourMarks {
  std::function<bool()> wasSeen;
  std::function<void()> markSeen;
};

// Whether `target` is shown and nothing lies over its middle in its window:
// no modal overlay of the kit and no popup is open, and the widget there is
// `target` or inside it.
bool standsUncovered(const QWidget* target);

class CalendarTourStart : public QObject {
  Q_OBJECT
 public:
  static constexpr int kCheckMs = 500;
  // `ready`: the practice's therapists are loaded. A child of the panel.
  CalendarTourStart(CalendarSidePanel& panel, CalendarTourMarks marks, std::function<bool()> ready);
  // One check; the timer runs them while the panel is shown and the tour
  // has not been started.
  void check();
  bool done() const { return done_; }
  ui::GuidedTourOverlay* tour() const { return tour_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void finish();

  CalendarSidePanel& panel_;
  CalendarTourMarks marks_;
  std::function<bool()> ready_;
  QTimer* timer_ = nullptr;
  int calm_ = 0;  // checks in a row that found the sidebar free
  bool done_ = false;
  QPointer<ui::GuidedTourOverlay> tour_;
};

}  // namespace tolvane
