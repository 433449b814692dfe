#pragma once
// One vertical scroll position shared by several scroll bars: every page of
// the time grid attaches its bar, a scroll on one page moves the others, and
// `DragAutoScroll` moves them all. A bar is dropped when it is destroyed.
// UI thread only.
#include <QList>
#include <QObject>
#include <QScrollBar>

namespace tolvane::ui {

class SharedScrollController : public QObject {
  Q_OBJECT
 public:
  explicit SharedScrollController(double initialOffset = 0, QObject* parent = nullptr);

  double offset() const { return offset_; }
  // The bar takes the shared offset now and whenever its range changes.
  void attach(QScrollBar* bar);
  // The bar leaves the shared offset: it neither follows nor moves it any
  // more (a replaced page body that waits for its deletion).
  void detach(QScrollBar* bar);
  QList<QScrollBar*> positions() const;
  bool hasPositions() const { return !positions().isEmpty(); }
  // Every attached bar jumps to `offset`, clamped into its own range.
  void jumpTo(double offset);

 Q_SIGNALS:
  void offsetChanged(double offset);

 private:
  void follow(QScrollBar* from, int value);
  void apply(QScrollBar* bar);

  double offset_ = 0;
  bool syncing_ = false;
  // The bar and its QObject address, taken while it was whole: a bar that
  // is being destroyed is matched by address, never cast.
  struct Bound {
    QObject* id;
    QScrollBar* bar;
  };
  QList<Bound> bars_;
};

}  // namespace tolvane::ui
