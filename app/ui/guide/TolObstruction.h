#pragma once
// Bars the guide figure must not cover (the bottom action bars, the
// scaffold's dock) wrap themselves in a TolObstructionScope. After each
// layout of the bar the scope reports the bar's place on the screen, at
// most once per pass of the event loop, to the sink the help area installs
// (the assistant controller); the scope's destruction drops its record.
// Without an installed sink the scope only holds its child. UI thread only.
#include "model/FeatureEnums.h"

#include <QColor>
#include <QRect>
#include <QWidget>

#include <memory>

namespace tolvane::ui {

using TolObstructionKind = ::tolvane::TolObstructionKind;

// One bar's record: its kind, its rectangle in global coordinates and two
// display values of the bar (its fill and its edge colour).
struct TolObstruction {
  TolObstructionKind kind = TolObstructionKind::bottomBar;
  QRect area;
  QColor fill;
  QColor edge;
  bool operator==(const TolObstruction&) const = default;
};

// Each scope is its own key for its whole life.
using TolObstructionKey = const void*;

class TolObstructionSink {
 public:
  virtual ~TolObstructionSink() = default;
  virtual void reportObstruction(TolObstructionKey key, const TolObstruction& record) = 0;
  virtual void unregisterObstruction(TolObstructionKey key) = 0;
};

void installTolObstructionSink(std::weak_ptr<TolObstructionSink> sink);
TolObstructionSink* tolObstructionSinkOrNull();

// Watches one bar: after each layout of it (moved, resized, shown) it
// reports at most once per pass of the event loop; hidden, switched off or
// destroyed, its record goes. A child of the bar it watches.
class TolObstructionReporter : public QObject {
  Q_OBJECT
 public:
  TolObstructionReporter(TolObstructionKind kind, QWidget* bar);
  ~TolObstructionReporter() override;

  QWidget* bar() const { return bar_; }
  void setColors(QColor fill, QColor edge);
  // An off reporter reports nothing (and drops its record).
  void setReporting(bool on);
  bool reportPending() const { return pending_; }
  TolObstructionKey key() const { return this; }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void scheduleReport();
  void report();
  void drop();

  TolObstructionKind kind_;
  QWidget* bar_;
  QColor fill_;
  QColor edge_;
  bool reporting_ = true;
  bool pending_ = false;
};

// The wrapper form: holds its child bar and reports its own place.
class TolObstructionScope : public QWidget {
  Q_OBJECT
 public:
  TolObstructionScope(TolObstructionKind kind, QWidget* child, QWidget* parent = nullptr);

  QWidget* child() const { return child_; }
  TolObstructionReporter* reporter() const { return reporter_; }
  void setColors(QColor fill, QColor edge) { reporter_->setColors(fill, edge); }
  void setReporting(bool on) { reporter_->setReporting(on); }
  bool reportPending() const { return reporter_->reportPending(); }
  TolObstructionKey key() const { return reporter_->key(); }

 private:
  QWidget* child_;
  TolObstructionReporter* reporter_;
};

}  // namespace tolvane::ui
