/*
 * Draws an animated document scan with a pill of changing texts above it. While the widget is
 * shown, a timer calls tick, which turns the clock into seconds since the first tick and advances
 * the sweep. Painting only reads that sweep, and the pill asks the overlay for the same elapsed
 * time, so both stay in step. The positions, fades and message index are computed from time by
 * free functions, which makes a frame repeatable with a clock set from outside.
 */
#include "capture/overlay/AnalysisProgressMessages.h"

#include "ui/theme/Icons.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>

#include <algorithm>
#include <cmath>
#include <random>

namespace tolvane::capture {

namespace {

constexpr ui::IconGlyph kSparkleGlyph{0xE65F};

// The generator gives 32-bit values, so dividing by 2 to the power of 32 yields 0 up to but not
// including 1. Distribution classes may give other numbers on other standard libraries; this does
// not.
double fraction(std::mt19937& random) { return double(random()) / 4294967296.0; }

// The pill: a dark capsule with a turning sparkle and the current text,
// cross-faded over 0.38 s when it changes.
class ProgressMessagePill : public QWidget {
 public:
  explicit ProgressMessagePill(AnalysisProgressMessages* overlay) : QWidget(overlay), overlay_(overlay) {
    setObjectName(QStringLiteral("progress_message_pill"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }

  QSize sizeHint() const override { return {360, 52}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = box.height() / 2;
    p.setPen(QPen(QColor(255, 255, 255, 56), 1));
    p.setBrush(QColor(0, 0, 0, 140));
    p.drawRoundedRect(box, radius, radius);

    const double t = overlay_->elapsed();
    const QRectF icon(box.left() + 14, box.center().y() - 11, 22, 22);
    // 2.4 radians a second make one turn in about 2.6 s. Gradient angles count anticlockwise, so
    // the minus turns it clockwise. The first and last colour are equal, which hides the seam.
    QConicalGradient turning(icon.center(), -qRadiansToDegrees(2.4 * t));
    turning.setColorAt(0, QColor(0xFF, 0xD5, 0x4F));
    turning.setColorAt(0.5, QColor(0x9C, 0xC8, 0xFF));
    turning.setColorAt(1, QColor(0xFF, 0xD5, 0x4F));
    QFont glyphFont = ui::iconFont(kSparkleGlyph.style, 20);
    p.setFont(glyphFont);
    p.setPen(QPen(QBrush(turning), 1));
    p.drawText(icon, Qt::AlignCenter, ui::iconText(kSparkleGlyph));

    const QStringList& messages = overlay_->messages();
    if (messages.isEmpty()) return;
    const int index = overlay_->messageIndex();
    // Seconds since the current text took over. The first text has no predecessor and gets 1,
    // which puts it at full strength at once. For a later one, 0.19 s give a fade of 0.5.
    const double since = index > 0 ? t - index * kMessageSeconds : 1;
    const double fade = ui::reduceMotion() ? 1.0 : std::clamp(since / 0.38, 0.0, 1.0);
    QFont text = font();
    text.setPixelSize(15);
    text.setWeight(QFont::DemiBold);
    p.setFont(text);
    const QRectF textBox(icon.right() + 10, box.top() + 4, box.right() - icon.right() - 26, box.height() - 8);
    auto draw = [&](const QString& line, double opacity) {
      if (opacity <= 0) return;
      QColor white(Qt::white);
      white.setAlphaF(float(opacity));
      p.setPen(white);
      // Elided to about twice the box width, because the text may wrap onto a second line; the 24
      // pixels allow for space lost at the break.
      const QString shown = p.fontMetrics().elidedText(line, Qt::ElideRight, int(textBox.width() * 2 - 24));
      p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextWordWrap, shown);
    };
    if (fade < 1 && index > 0) draw(messages[index - 1], 1 - fade);
    draw(messages[index], fade);
  }

 private:
  AnalysisProgressMessages* overlay_;
};

}  // namespace

QList<ScanPlaceholderLine> scanPlaceholderLines() {
  // The fixed seed gives the same sketch on each call.
  std::mt19937 random(7);
  QList<ScanPlaceholderLine> lines;
  for (int i = 0; i < kPlaceholderLineCount; ++i) {
    const double r1 = fraction(random), r2 = fraction(random), r3 = fraction(random), r4 = fraction(random);
    // Boxes are fractions of the picture. The width lies between 0.14 and 0.44, and the left edge
    // is limited by it: a width of 0.29 leaves 0.08 to 0.63, so the right edge stays within 0.92.
    const double w = 0.14 + 0.3 * r1;
    const double left = 0.08 + r2 * (0.84 - w);
    const double top = 0.1 + 0.78 * i / 16.0 + 0.03 * r3;
    const double bottom = top + 0.026 + 0.02 * r4;
    lines.append(ScanPlaceholderLine{QRectF(QPointF(left, top), QPointF(left + w, bottom))});
  }
  return lines;
}

double scanBarPosition(double t) {
  static const QEasingCurve ease = ui::cubicCurve(0.445, 0.05, 0.55, 0.95);
  // One period is a sweep there and a sweep back. The phase runs from 0 to 2 and is folded at 1,
  // so 1.5 becomes 0.5 on the way back.
  const double phase = std::fmod(std::max(t, 0.0), 2 * kSweepSeconds) / kSweepSeconds;
  const double p = phase < 1 ? phase : 2 - phase;
  return ease.valueForProgress(std::clamp(p, 0.0, 1.0));
}

void ScanSweep::advance(double t) {
  const double next = scanBarPosition(t);
  // Tests the whole stretch since the last frame and not just the new position, so a late frame
  // skips no line in between: a step from 0.20 to 0.35 marks a centre at 0.30.
  const double lo = std::min(position, next), hi = std::max(position, next);
  for (ScanPlaceholderLine& line : lines) {
    const double centre = scanBarHeight((line.box.top() + line.box.bottom()) / 2);
    if (centre >= lo && centre <= hi) line.crossedAt = t;
  }
  position = next;
  elapsed = t;
}

// The inset swings between 15 and 21 pixels and the opacity below between 0.65 and 0.95 in the
// same rhythm; without motion they rest at 18 and 0.8.
double cornerInset(double t, bool still) { return 18 + 3 * (still ? 0.0 : std::sin(2.2 * t)); }
double cornerOpacity(double t, bool still) { return 0.8 + 0.15 * (still ? 0.0 : std::sin(2.2 * t)); }

int progressMessageIndex(double t, int count) {
  // Also covers an empty list, where count - 1 would be negative. Past the end the last text
  // stays: with three texts the index never exceeds 2.
  if (count < 2) return 0;
  return std::min(int(std::floor(std::max(t, 0.0) / kMessageSeconds)), count - 1);
}

void paintDocumentScan(QPainter& p, const QSizeF& size, const ScanSweep& sweep, const QColor& accent, bool still) {
  const double w = size.width(), h = size.height();
  const double t = sweep.elapsed;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);

  // The sketched lines, each for 1.5 s after the bar crossed it.
  static const QEasingCurve overshoot = ui::cubicCurve(0.175, 0.885, 0.32, 1.275);
  for (const ScanPlaceholderLine& line : sweep.lines) {
    const double age = t - line.crossedAt;
    if (age < 0 || age > 1.5) continue;
    // Grows from the left edge within 0.28 s. The curve can pass 1, so a line may briefly be wider
    // than its box.
    const double grow = overshoot.valueForProgress(std::clamp(age / 0.28, 0.0, 1.0));
    // Full strength for 0.8 s, then a straight fade to nothing at 1.5 s; at 1.15 s it is 0.5.
    const double strength = age < 0.8 ? 1.0 : 1.0 - (age - 0.8) / 0.7;
    const QRectF full(line.box.left() * w, line.box.top() * h, line.box.width() * w, line.box.height() * h);
    const QRectF box(full.topLeft(), QSizeF(std::max(0.0, full.width() * grow), full.height()));
    QColor glow = accent;
    glow.setAlphaF(float(0.18 * strength));
    p.setPen(Qt::NoPen);
    p.setBrush(glow);
    p.drawRoundedRect(box.adjusted(-4, -4, 4, 4), 9, 9);
    QColor fill = accent;
    fill.setAlphaF(float(0.28 * strength));
    QColor outline = accent;
    outline.setAlphaF(float(0.9 * strength));
    p.setBrush(fill);
    p.setPen(QPen(outline, 1));
    p.drawRoundedRect(box, 6, 6);
    if (age < 0.9) {
      // The 60 pixel shine starts wholly left of the box and has left it on the right after 0.9 s.
      // The intersection below keeps it inside the box.
      const double x = box.left() + (box.width() + 60) * (age / 0.9) - 60;
      QLinearGradient band(x, 0, x + 60, 0);
      band.setColorAt(0, QColor(255, 255, 255, 0));
      band.setColorAt(0.5, QColor(255, 255, 255, int(150 * strength)));
      band.setColorAt(1, QColor(255, 255, 255, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(band);
      p.drawRoundedRect(box.intersected(QRectF(x, box.top(), 60, box.height())), 6, 6);
    }
  }

  // The bar with its glow, the trail on the side it comes from, the
  // travelling colour band and the sparkles.
  const double position = sweep.position;
  const double y = scanBarHeight(position) * h;
  // Uses the same period as scanBarPosition; if the two differed, the trail would run ahead of the
  // bar.
  const bool goingDown = std::fmod(std::max(t, 0.0), 2 * kSweepSeconds) < kSweepSeconds;
  const double trailTop = goingDown ? y - 140 : y;
  QLinearGradient trail(0, goingDown ? y : y, 0, goingDown ? y - 140 : y + 140);
  QColor a = accent;
  a.setAlphaF(0.22f);
  QColor b = accent;
  b.setAlphaF(0.0f);
  trail.setColorAt(0, a);
  trail.setColorAt(1, b);
  p.setPen(Qt::NoPen);
  p.setBrush(trail);
  p.drawRect(QRectF(0, trailTop, w, 140));
  // Drawn from the widest and faintest, 18 pixels high at 0.12, to the narrowest at 0.36; the
  // layers add up towards the middle.
  for (int layer = 3; layer >= 1; --layer) {
    QColor g = accent;
    g.setAlphaF(float(0.12 * (4 - layer)));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, y - 3 * layer, w, 6 * layer), 3 * layer, 3 * layer);
  }
  p.setBrush(QColor(255, 255, 255, 235));
  p.drawRect(QRectF(0, y - 1.5, w, 3));
  // Crosses in 4 s from just outside the left edge to just outside the right one, so the restart
  // is not seen.
  const double bandX = std::fmod(t, 4.0) / 4.0 * (w + 160) - 160;
  QLinearGradient band(bandX, 0, bandX + 160, 0);
  band.setColorAt(0, QColor(255, 255, 255, 0));
  band.setColorAt(0.5, ui::mixWithWhite(accent, 0.4));
  band.setColorAt(1, QColor(255, 255, 255, 0));
  p.setBrush(band);
  p.drawRect(QRectF(bandX, y - 1.5, 160, 3));
  // Seeded anew in each paint, so every sparkle keeps its place along the bar and moves with it;
  // only the twinkle changes. The draws must stay in this order for that.
  std::mt19937 sparkles(22);
  for (int i = 0; i < 22; ++i) {
    const double sx = fraction(sparkles) * w;
    const double sy = y + (fraction(sparkles) - 0.5) * 24;
    const double twinkle = still ? 0.5 : 0.5 + 0.5 * std::sin(t * 6 + i);
    p.setBrush(QColor(255, 255, 255, int(200 * twinkle)));
    p.drawEllipse(QPointF(sx, sy), 1.4, 1.4);
  }

  // The four corner brackets.
  const double inset = cornerInset(t, still);
  // Brackets shrink on narrow pictures: 24 pixels at a width of 200, and 34 from about 283 on.
  const double arm = std::min(0.12 * w, 34.0);
  QColor white(Qt::white);
  white.setAlphaF(float(cornerOpacity(t, still)));
  QPen pen(white, 3);
  pen.setCapStyle(Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  const double l = inset, r = w - inset, top = inset, bottom = h - inset;
  p.drawPolyline(QPolygonF({QPointF(l, top + arm), QPointF(l, top), QPointF(l + arm, top)}));
  p.drawPolyline(QPolygonF({QPointF(r - arm, top), QPointF(r, top), QPointF(r, top + arm)}));
  p.drawPolyline(QPolygonF({QPointF(l, bottom - arm), QPointF(l, bottom), QPointF(l + arm, bottom)}));
  p.drawPolyline(QPolygonF({QPointF(r - arm, bottom), QPointF(r, bottom), QPointF(r, bottom - arm)}));
  p.restore();
}

AnalysisProgressMessages::AnalysisProgressMessages(QStringList messages, QWidget* parent)
    : QWidget(parent), messages_(std::move(messages)) {
  setObjectName(QStringLiteral("analysis_progress_messages"));
  setAttribute(Qt::WA_TransparentForMouseEvents);
  frames_.setInterval(16);
  connect(&frames_, &QTimer::timeout, this, &AnalysisProgressMessages::tick);
  pill_ = new ProgressMessagePill(this);
}

void AnalysisProgressMessages::setClock(ui::MotionClock clock) {
  clock_ = std::move(clock);
  // Readings of two clocks have no common origin, so the next tick takes a new start.
  startMs_ = -1;
}

qint64 AnalysisProgressMessages::now() const {
  if (clock_) return clock_();
  return monotonic_.isValid() ? monotonic_.elapsed() : 0;
}

void AnalysisProgressMessages::tick() {
  // The own timer starts with the first tick and is not touched when a clock was set.
  if (!clock_ && !monotonic_.isValid()) monotonic_.start();
  if (startMs_ < 0) startMs_ = now();
  const double t = double(now() - startMs_) / 1000.0;
  // A second tick within the same millisecond changes nothing and is skipped, but time 0 goes
  // through so that the first frame is drawn.
  if (t == sweep_.elapsed && t != 0) return;
  sweep_.advance(t);
  update();
  pill_->update();
}

QString AnalysisProgressMessages::message() const {
  return messages_.isEmpty() ? QString() : messages_[messageIndex()];
}

void AnalysisProgressMessages::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placePill();
  // Sets the time before the first paint instead of waiting for the timer's first interval.
  tick();
  frames_.start();
}

void AnalysisProgressMessages::hideEvent(QHideEvent* event) {
  // Only the timer stops. The start time is kept, so after showing again the elapsed time includes
  // the hidden span.
  frames_.stop();
  QWidget::hideEvent(event);
}

void AnalysisProgressMessages::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placePill();
}

void AnalysisProgressMessages::placePill() {
  const int height = 52;
  // 16 pixels free at each side and 22 below: in 400 by 600 the pill is 368 wide and starts at
  // 526. The limits keep a tiny overlay from giving negative values.
  pill_->setGeometry(16, std::max(0, this->height() - 22 - height), std::max(0, width() - 32), height);
}

void AnalysisProgressMessages::paintEvent(QPaintEvent*) {
  QPainter p(this);
  // Reduced motion stills the brackets and the twinkle; the bar goes on moving, as tick advances
  // it regardless.
  paintDocumentScan(p, QSizeF(size()), sweep_, ui::primaryColor(this), ui::reduceMotion());
}

}  // namespace tolvane::capture
