#pragma once
// The looping illustrations shown while the backend's AI works: a page read
// line by line, a scanner field with a sweeping line, and a portrait being
// sketched. Each painter is a value of one moment: `time` is the clock's
// elapsed seconds; with `animate` false (reduce motion) it draws its still
// frame whatever the time. `IllustrationView` owns the clock.
#include "ui/motion/AnimationBlocks.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

namespace tolvane::ui {

// fract(sin(n · 12.9898) · 43758.5453).
double illustrationHash(double n);

struct DocumentReadingPainter {
  double time = 0;
  QColor color;
  bool animate = true;

  static constexpr double kCycle = 3.2;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const DocumentReadingPainter& previous) const;
};

// The page's geometry and which rows are read and checked at a moment.
struct DocumentReadingFrame {
  QRectF page;
  double margin = 0;     // C
  double rowHeight = 0;  // D
  double unit = 0;       // E, the check box's side
  double scanY = 0;      // Y
  QList<bool> read;      // eight rows
  QList<bool> checked;   // false for headings
  bool scanLine = false;
};
DocumentReadingFrame documentReadingFrame(const QSizeF& size, double time, bool animate);
inline constexpr bool kDocumentReadingHeadings[8] = {true, false, false, false, true, false, false, false};

// A recognised region lighting up: a rectangle in relative coordinates and
// the clock second it started.
struct ScanPulse {
  QRectF rect;
  double start = 0;
  bool operator==(const ScanPulse&) const = default;
};

struct ScannerBackdropPainter {
  double time = 0;
  // Shared and never changed: the repaint test compares the list objects.
  std::shared_ptr<const QList<ScanPulse>> pulses;
  QColor primary;
  QColor secondary;
  bool animate = true;

  static constexpr double kCycle = 5.2;
  static constexpr double kStillTime = 1.3;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const ScannerBackdropPainter& previous) const;
};
// The line's y at a moment: h · (0.06 + 0.88 · position).
double scannerLineY(double height, double time, bool animate);
// A pulse's intensity at its age u (0 outside [0, 1.5]) and its growth.
struct ScanPulseState {
  double grow = 0;
  double intensity = 0;
  bool visible = false;
};
ScanPulseState scanPulseState(double age);

struct AvatarSketchPainter {
  double time = 0;
  QColor color;
  bool animate = true;

  static constexpr double kCycle = 3.6;
  static constexpr double kStillTime = 2.6;
  void paint(QPainter& p, const QSizeF& size) const;
  bool shouldRepaint(const AvatarSketchPainter& previous) const;
};
struct AvatarSketchPhase {
  double outline = 0;  // P, share of the silhouette drawn
  double fill = 0;     // F
};
AvatarSketchPhase avatarSketchPhase(double time, bool animate);

// Paints one moment of an illustration.
using IllustrationPaint = std::function<void(QPainter& p, const QSizeF& size, double seconds, bool animate)>;

// An illustration drawn from a working panel's elapsed seconds
// (`BusyCaptions` counts them): repainted on every change of the value;
// with `animate` false it draws its still frame.
class ElapsedIllustration : public QWidget {
  Q_OBJECT
 public:
  ElapsedIllustration(IllustrationPaint paint, const ElapsedSeconds* elapsed, bool animate, QWidget* parent = nullptr);
  bool animates() const { return animate_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  IllustrationPaint paint_;
  QPointer<const ElapsedSeconds> elapsed_;
  bool animate_;
};

// The form import's animation for `BusyCaptionsOptions`: the page being
// read, in `color`.
using IllustrationFactory = std::function<QWidget*(const ElapsedSeconds* elapsed, bool animate)>;
IllustrationFactory documentReadingAnimation(const QColor& color);

// Hosts an illustration and its clock: the elapsed time of a QElapsedTimer
// since the view was first shown, ticked by a frame timer only while the
// view is visible. Under reduce motion it paints the still frame and runs no
// timer.
class IllustrationView : public QWidget {
  Q_OBJECT
 public:
  explicit IllustrationView(IllustrationPaint paint, QWidget* parent = nullptr);
  static IllustrationView* documentReading(const QColor& color, QWidget* parent = nullptr);
  static IllustrationView* avatarSketch(const QColor& color, QWidget* parent = nullptr);

  double seconds() const;
  bool animates() const { return animate_; }
  bool frameTimerActive() const { return frames_.isActive(); }
  // Tests: the clock in milliseconds since an arbitrary origin.
  void setClock(std::function<qint64()> nowMs);

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void hideEvent(QHideEvent*) override;

 private:
  qint64 now() const;

  IllustrationPaint paint_;
  bool animate_ = true;
  QElapsedTimer elapsed_;
  std::function<qint64()> clock_;
  std::optional<qint64> origin_;
  QTimer frames_{this};
};

}  // namespace tolvane::ui
