#pragma once
// The window's own caption controls, laid over the top-right corner of the
// frameless window: a drag area (160 × 32) that moves the window and
// toggles maximised on a double click, then minimise, maximise or restore,
// and close. White glyphs on a transparent ground; hovering lays a faint
// white tint over a button, and close turns red. The glyph follows the
// window's state, however it changed. UI thread only.

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QWidget>

class QWindow;

namespace tolvane::shell {

struct CaptionBarStyle {
  int height = 32;
  int dragWidth = 160;
  int buttonWidth = 46;
  QColor glyph;      // the theme's on-primary (white)
  QColor hoverTint;  // the glyph colour at 10 %
  QColor pressTint;  // the glyph colour at 20 %
  // The system's close red, not a theme colour.
  QColor closeHover{0xC4, 0x2B, 0x1C};
  QColor closePressed{0xC4, 0x2B, 0x1C, 0xE6};

  // The style over the theme that applies to `context`.
  static CaptionBarStyle forWidget(const QWidget* context);
  // The width the controls take at the window's top-right corner: a page's
  // top row keeps that much free at its right end.
  int width() const { return dragWidth + 3 * buttonWidth; }
};

// The right margin a page's top row keeps so that its last control ends
// left of the caption controls, for a page that already stands
// `pageRightMargin` in from the window's right edge; a click on that
// control would otherwise move, minimise, maximise or close the window.
int captionClearance(const QWidget* page, int pageRightMargin);

class WindowCaptionBar : public QWidget {
  Q_OBJECT
 public:
  enum class Part { None, DragArea, Minimize, MaximizeOrRestore, Close };

  explicit WindowCaptionBar(QWidget* parent = nullptr);
  WindowCaptionBar(QWidget* parent, CaptionBarStyle style);

  QSize sizeHint() const override;
  bool showsRestoreGlyph() const { return maximized_; }
  // The part under a point in the bar's coordinates.
  Part partAt(const QPoint& pos) const;
  QRect partRect(Part part) const;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void followWindow();
  void syncWithWindow();
  void trigger(Part part);

  CaptionBarStyle style_;
  bool maximized_ = false;
  Part hovered_ = Part::None;
  Part pressed_ = Part::None;
  QPointer<QWindow> followed_;
  QPointer<QWidget> watchedWidget_;
};

}  // namespace tolvane::shell
