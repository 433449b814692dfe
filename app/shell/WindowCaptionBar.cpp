/*
 * Draws the window's caption controls by hand and turns mouse input on them into window
 * operations. The same part rectangles serve painting and hit testing, so what is seen is what a
 * click reaches. Mouse handlers only record the hovered and pressed part and ask for a repaint; a
 * button acts on release, while the drag area acts on press or double click. The maximised flag is
 * read back from the top-level window, which the bar watches through an event filter and its
 * native handle's signal.
 */
#include "shell/WindowCaptionBar.h"

#include "ui/theme/Theme.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>

namespace tolvane::shell {

// The colours are a snapshot of the theme at the time of the call; the bar keeps its copy and does
// not look them up again.
CaptionBarStyle CaptionBarStyle::forWidget(const QWidget* context) {
  CaptionBarStyle style;
  style.glyph = ui::onPrimaryColor(context);
  style.hoverTint = ui::withOpacity(style.glyph, 0.10);
  style.pressTint = ui::withOpacity(style.glyph, 0.20);
  return style;
}

// With the default sizes the controls take 160 + 3 × 46 = 298 pixels, so a page margin of 24
// leaves 274 to keep free, and one of 298 or more leaves 0.
int captionClearance(const QWidget* page, int pageRightMargin) {
  return std::max(0, CaptionBarStyle::forWidget(page).width() - pageRightMargin);
}

WindowCaptionBar::WindowCaptionBar(QWidget* parent) : WindowCaptionBar(parent, CaptionBarStyle::forWidget(parent)) {}

WindowCaptionBar::WindowCaptionBar(QWidget* parent, CaptionBarStyle style) : QWidget(parent), style_(style) {
  setObjectName(QStringLiteral("WindowCaptionBar"));
  // Without tracking, moves arrive only while a button is held, and hovering would not tint
  // anything.
  setMouseTracking(true);
  setAttribute(Qt::WA_Hover);
  setFixedSize(sizeHint());
  followWindow();
}

QSize WindowCaptionBar::sizeHint() const { return {style_.dragWidth + 3 * style_.buttonWidth, style_.height}; }

// The parts stand side by side without gaps: by default minimise starts at x = 160, maximise at
// 206 and close at 252. `None` gives an empty rectangle, which contains no point.
QRect WindowCaptionBar::partRect(Part part) const {
  const int h = style_.height, bw = style_.buttonWidth, dw = style_.dragWidth;
  switch (part) {
    case Part::DragArea: return {0, 0, dw, h};
    case Part::Minimize: return {dw, 0, bw, h};
    case Part::MaximizeOrRestore: return {dw + bw, 0, bw, h};
    case Part::Close: return {dw + 2 * bw, 0, bw, h};
    case Part::None: break;
  }
  return {};
}

WindowCaptionBar::Part WindowCaptionBar::partAt(const QPoint& pos) const {
  for (Part p : {Part::DragArea, Part::Minimize, Part::MaximizeOrRestore, Part::Close})
    if (partRect(p).contains(pos)) return p;
  return Part::None;
}

void WindowCaptionBar::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The native window may not exist at construction, and the bar may since have been moved to
  // another window, so the lookup is repeated here.
  followWindow();
}

// Can be called repeatedly: a filter or connection is added only when the window or its handle
// differs from the remembered one, and the former one is released first. A bar that is itself the
// top-level window installs no filter on itself.
void WindowCaptionBar::followWindow() {
  QWidget* top = window();
  if (top && top != this && top != watchedWidget_) {
    if (watchedWidget_) watchedWidget_->removeEventFilter(this);
    watchedWidget_ = top;
    top->installEventFilter(this);
  }
  QWindow* handle = top ? top->windowHandle() : nullptr;
  if (handle && handle != followed_) {
    if (followed_) disconnect(followed_, nullptr, this, nullptr);
    followed_ = handle;
    connect(handle, &QWindow::windowStateChanged, this, [this](Qt::WindowState) { syncWithWindow(); });
  }
  syncWithWindow();
}

bool WindowCaptionBar::eventFilter(QObject* watched, QEvent* event) {
  // The widget's own state change covers every way the window was
  // maximised or restored, including before its native window exists.
  if (watched == watchedWidget_ && event->type() == QEvent::WindowStateChange) syncWithWindow();
  return QWidget::eventFilter(watched, event);
}

void WindowCaptionBar::syncWithWindow() {
  QWidget* top = window();
  const bool maximized = top && top != this && top->isMaximized();
  // One change can be announced by both the filter and the signal; the second call ends here
  // without a repaint.
  if (maximized == maximized_) return;
  maximized_ = maximized;
  update();
}

void WindowCaptionBar::trigger(Part part) {
  QWidget* w = window();
  if (!w) return;
  switch (part) {
    case Part::Minimize: w->showMinimized(); break;
    case Part::MaximizeOrRestore:
      if (w->isMaximized()) {
        w->showNormal();
      } else {
        w->showMaximized();
      }
      break;
    case Part::Close: w->close(); break;
    case Part::DragArea:
    case Part::None: break;
  }
}

void WindowCaptionBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  const Part part = partAt(event->position().toPoint());
  if (part == Part::DragArea) {
    QWidget* w = window();
    // A full-screen window stays where it is.
    if (w && !w->isFullScreen() && w->windowHandle()) w->windowHandle()->startSystemMove();
    event->accept();
    return;
  }
  pressed_ = part;
  update();
  event->accept();
}

void WindowCaptionBar::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const Part released = partAt(event->position().toPoint());
  // The press is cleared before `trigger` runs, so no button stays pressed while the window
  // changes state or closes. Pressing close and letting go over minimise, or outside the bar, does
  // nothing.
  const Part pressed = std::exchange(pressed_, Part::None);
  update();
  event->accept();
  if (pressed != Part::None && pressed == released) trigger(released);
}

void WindowCaptionBar::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && partAt(event->position().toPoint()) == Part::DragArea) {
    trigger(Part::MaximizeOrRestore);
    event->accept();
    return;
  }
  // A quick second click on a button is a second click, not a double click.
  mousePressEvent(event);
}

void WindowCaptionBar::mouseMoveEvent(QMouseEvent* event) {
  const Part part = partAt(event->position().toPoint());
  if (part != hovered_) {
    hovered_ = part;
    update();
  }
  QWidget::mouseMoveEvent(event);
}

void WindowCaptionBar::leaveEvent(QEvent* event) {
  hovered_ = Part::None;
  // No move event follows once the pointer is outside, so the last button would otherwise keep its
  // tint.
  update();
  QWidget::leaveEvent(event);
}

void WindowCaptionBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  for (Part part : {Part::Minimize, Part::MaximizeOrRestore, Part::Close}) {
    const QRect r = partRect(part);
    const bool hover = hovered_ == part, press = pressed_ == part;
    if (part == Part::Close && (hover || press)) {
      p.fillRect(r, press ? style_.closePressed : style_.closeHover);
    } else if (press) {
      p.fillRect(r, style_.pressTint);
    } else if (hover) {
      p.fillRect(r, style_.hoverTint);
    }
  }

  // Glyphs of 10 × 10 logical pixels in the middle of each button, drawn
  // with one-pixel lines like the system's caption glyphs.
  p.setRenderHint(QPainter::Antialiasing, false);
  QPen pen(style_.glyph);
  pen.setWidthF(1.0);
  pen.setCosmetic(true);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  auto glyphBox = [this](Part part) {
    const QRect r = partRect(part);
    // For minimise (x 160 to 205, y 0 to 31) the integer centre is (182, 15), which puts the box
    // at x 177 to 186 and y 10 to 19.
    return QRect(r.center().x() - 5, r.center().y() - 5, 10, 10);
  };
  const QRect mn = glyphBox(Part::Minimize);
  p.drawLine(mn.left(), mn.center().y() + 1, mn.right(), mn.center().y() + 1);

  const QRect mx = glyphBox(Part::MaximizeOrRestore);
  if (maximized_) {
    // Restore: a square with a second one behind it, offset up and right.
    const QRect front(mx.left(), mx.top() + 2, 8, 8);
    // `drawRect` with a one-pixel pen covers one pixel more than the rectangle's size each way, so
    // it is shrunk by one to stay within 8 × 8.
    p.drawRect(front.adjusted(0, 0, -1, -1));
    p.drawLine(mx.left() + 2, mx.top(), mx.right(), mx.top());
    p.drawLine(mx.right(), mx.top(), mx.right(), mx.bottom() - 2);
  } else {
    p.drawRect(mx.adjusted(0, 0, -1, -1));
  }

  const QRect cl = glyphBox(Part::Close);
  // Exact 45° diagonals need no smoothing: one pixel per row, full white.
  p.drawLine(cl.topLeft(), cl.bottomRight());
  p.drawLine(cl.topRight(), cl.bottomLeft());
}

}  // namespace tolvane::shell
