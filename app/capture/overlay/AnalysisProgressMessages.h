#pragma once
// The overlay laid over a captured picture while it is analysed: a bar
// sweeps up and down over an imaginary document, sketched text lines light
// up where it passes, the corners pulse, and a pill near the bottom shows
// the caller's progress texts one after another (every 2.4 s, staying on
// the last). It shows no real progress. Driven by an injected clock; the
// frame ticker runs only while the overlay is shown. Under reduce motion
// only the corners and the sparkles rest; the sweep, its lines and the texts
// keep running, since they are what tells the user that work goes on.
// Passes every pointer event through.

#include "ui/motion/AnimationBlocks.h"

#include <QColor>
#include <QList>
#include <QRectF>
#include <QStringList>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace tolvane::capture {

inline constexpr double kSweepSeconds = 2.6;
inline constexpr double kMessageSeconds = 2.4;
inline constexpr int kPlaceholderLineCount = 16;

struct ScanPlaceholderLine {
  QRectF box;  // fractions of the overlay's width and height
  double crossedAt = -100;
  bool operator==(const ScanPlaceholderLine&) const = default;
};
// The sixteen lines, the same for every overlay (a generator seeded 7).
QList<ScanPlaceholderLine> scanPlaceholderLines();

// The bar's position at t: 0 top … 1 bottom, down in 2.6 s and up again.
double scanBarPosition(double t);
// The bar's height as a fraction of the overlay (6 % … 94 %).
inline double scanBarHeight(double position) { return 0.06 + 0.88 * position; }

struct ScanSweep {
  QList<ScanPlaceholderLine> lines = scanPlaceholderLines();
  double position = 0;
  double elapsed = 0;
  // Moves the bar to t; each line whose mapped centre lies between the
  // previous and the new position (both ends) is crossed at t.
  void advance(double t);
};

// Inset and opacity of the corner brackets; still: as at rest.
double cornerInset(double t, bool still);
double cornerOpacity(double t, bool still);
// The shown text's index after t seconds: one step per 2.4 s up to the last.
int progressMessageIndex(double t, int count);

// Draws the sweep, the lines and the corners into `size` at t; `still`
// (reduce motion) rests the corner brackets and the sparkles only.
void paintDocumentScan(QPainter& painter, const QSizeF& size, const ScanSweep& sweep, const QColor& accent, bool still);

class AnalysisProgressMessages : public QWidget {
  Q_OBJECT
 public:
  explicit AnalysisProgressMessages(QStringList messages, QWidget* parent = nullptr);

  // Milliseconds; unset: a monotonic clock started at the first show.
  void setClock(ui::MotionClock clock);
  // Publishes the clock's time (the frame ticker calls it; tests too).
  void tick();
  double elapsed() const { return sweep_.elapsed; }
  const ScanSweep& sweep() const { return sweep_; }
  const QStringList& messages() const { return messages_; }
  int messageIndex() const { return progressMessageIndex(sweep_.elapsed, int(messages_.size())); }
  QString message() const;
  bool ticking() const { return frames_.isActive(); }
  QWidget* pill() const { return pill_; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void placePill();
  qint64 now() const;

  QStringList messages_;
  ScanSweep sweep_;
  ui::MotionClock clock_;
  QElapsedTimer monotonic_;
  qint64 startMs_ = -1;
  QTimer frames_;
  QWidget* pill_ = nullptr;
};

}  // namespace tolvane::capture
