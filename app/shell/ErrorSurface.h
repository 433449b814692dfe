#pragma once
// What the user sees when something fails badly. `ErrorSurface` stands in
// for a part of a screen that failed to build and, while the crash screen is
// shown, for the whole application; it paints itself (`ErrorSurfaceBox`),
// and its one button restarts the view tree (`restartApplication`).
// `StartupFailureApp` is the screen of a start-up that could not register
// its services. UI thread only.
#include <QColor>
#include <QFont>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <limits>
#include <memory>

class QPainter;
class QTextLayout;

namespace tolvane::shell {

// A paragraph laid out to a width, lines centred, at most maxLines lines
// (the last one cut with "…" when the text is longer).
class TextBlock {
 public:
  TextBlock();
  ~TextBlock();
  TextBlock(const TextBlock&) = delete;
  TextBlock& operator=(const TextBlock&) = delete;

  // width < 0: one line without a width limit. lineHeight: a factor of the
  // font's pixel size; 0 keeps the font's own line height.
  void layout(const QString& text, const QFont& font, qreal width, qreal lineHeight = 0,
              int maxLines = std::numeric_limits<int>::max());
  void draw(QPainter& painter, const QPointF& topLeft, const QColor& color) const;
  qreal width() const { return width_; }
  qreal height() const { return height_; }
  QStringList lines() const { return shown_; }

 private:
  std::unique_ptr<QTextLayout> layout_;
  QFont font_;
  qreal width_ = 0;
  qreal height_ = 0;
  qreal lineBox_ = 0;
  int drawnLines_ = 0;  // lines of layout_ drawn as they are
  QString cutLine_;     // the last line, cut, when the text was longer
  QList<qreal> lineX_;  // left of every shown line (centring)
  QStringList shown_;
};

struct BoxConstraints {
  static constexpr qreal kUnbounded = std::numeric_limits<qreal>::infinity();
  qreal minWidth = 0;
  qreal maxWidth = kUnbounded;
  qreal minHeight = 0;
  qreal maxHeight = kUnbounded;
  static BoxConstraints tight(const QSizeF& size) {
    return {size.width(), size.width(), size.height(), size.height()};
  }
};

class ErrorSurfaceBox {
 public:
  static inline const QColor kBackground = QColor(19, 50, 45);
  static inline const QString kTitle = QStringLiteral("Diese Ansicht konnte nicht geladen werden.");
  static inline const QString kSubtitle = QStringLiteral("Der Fehler wurde automatisch gemeldet.");
  static inline const QString kButtonLabel = QStringLiteral("Anwendung neu laden");

  ErrorSurfaceBox();

  QSizeF layout(const BoxConstraints& constraints);
  // Paints at the size of the last layout and remembers the button's
  // rectangle for the hit test.
  void paint(QPainter& painter);
  // Whether a point (local coordinates) lies on the button as last painted.
  bool hitsButton(const QPointF& point) const { return buttonRect_.contains(point); }

  QSizeF size() const { return size_; }
  qreal contentWidth() const { return contentWidth_; }
  qreal contentHeight() const { return contentHeight_; }
  QRectF buttonRect() const { return buttonRect_; }
  // Top left of the content column for the current size.
  QPointF contentOrigin() const;

 private:
  TextBlock title_;
  TextBlock subtitle_;
  TextBlock label_;
  QSizeF size_;
  qreal contentWidth_ = 0;
  qreal contentHeight_ = 0;
  QRectF buttonRect_;
};

class ErrorSurface : public QWidget {
  Q_OBJECT
 public:
  explicit ErrorSurface(QWidget* parent = nullptr);
  QSize sizeHint() const override;
  const ErrorSurfaceBox& box() const { return box_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  ErrorSurfaceBox box_;
};

// Rebuilds the whole view tree without ending the process: the crash screen
// goes, the generation is raised now and once more after the next frame.
// Services, session and local data stay.
void restartApplication();

// The download page named in the start-up failure: `download_page_url` in
// the settings file (empty: the default settings file), else a neutral
// address.
QString downloadPageUrl(const QString& settingsFile = {});

class StartupFailureApp : public QWidget {
  Q_OBJECT
 public:
  static inline const QColor kBackground = QColor(6, 103, 95);
  static inline const QString kTitle = QStringLiteral("Tolvane konnte nicht starten");
  static constexpr int kMaxMessageLines = 12;

  explicit StartupFailureApp(QString message, QString downloadPage = downloadPageUrl(), QWidget* parent = nullptr);
  ~StartupFailureApp() override;

  // A start that failed on a setting names that setting in its headline and
  // says where settings are kept; any other failure gets kTitle and the
  // advice to restart and reinstall.
  QString titleText() const;
  QString adviceText() const;
  // The message as shown at the current width.
  QStringList messageLines() const;
  // A failure the user can mend (a file to restore): a headline that names
  // it and what to do, in place of the general title and advice.
  void setHeadline(QString title, QString advice);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void relayout();
  QString message_;
  QString downloadPage_;
  QString setting_;  // the setting the message says to mend; empty for other failures
  QString headlineTitle_;
  QString headlineAdvice_;
  TextBlock title_;
  TextBlock advice_;
  TextBlock messageBlock_;
  qreal laidOutWidth_ = -1;
};

}  // namespace tolvane::shell
