/*
 * Paints two error screens by hand, one with a restart button and one that explains a failed
 * start. Both wrap, centre and measure their texts through TextBlock, whose layout has to run
 * before height or draw is used. ErrorSurface measures its box anew on each paint, and the box
 * records the button rectangle while painting, so the release handler works with what was last
 * drawn. StartupFailureApp instead keeps its text blocks and rebuilds them when the usable width
 * changes or a headline is set. A click on the button is reported first and then leads to two
 * raises of AppGeneration in separate passes of the event loop.
 */
#include "shell/ErrorSurface.h"
#include "shell/StartupSettings.h"

#include "core/SecureKeyStore.h"
#include "shell/AppGeneration.h"
#include "shell/ErrorReporting.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QTextLayout>
#include <QTextOption>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace tolvane::shell {
namespace {

QColor white(qreal opacity) {
  QColor c(Qt::white);
  c.setAlphaF(float(opacity));
  return c;
}

// The size is set in pixels because TextBlock::layout multiplies font.pixelSize() by the line
// factor; a font sized in points reports -1 there.
QFont pixelFont(int pixels, QFont::Weight weight = QFont::Normal) {
  QFont f = QApplication::font();
  f.setPixelSize(pixels);
  f.setWeight(weight);
  return f;
}

// A circle outline with an exclamation mark, centred at `c`; the numbers
// are those of a circle of radius 18 and scale with `radius`.
void paintAlertGlyph(QPainter& p, const QPointF& c, qreal radius, qreal stroke, const QColor& color) {
  // At radius 18 the factor is 1: the bar runs from 9 above the centre to 2 below it, and the dot
  // of radius 2 sits 9 below. The stroke does not scale, so callers pass one that suits the
  // radius.
  const qreal k = radius / 18.0;
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawEllipse(c, radius, radius);
  p.drawLine(QPointF(c.x(), c.y() - 9 * k), QPointF(c.x(), c.y() + 2 * k));
  // Without this the thick round pen would also outline the dot and enlarge it.
  p.setPen(Qt::NoPen);
  p.setBrush(color);
  p.drawEllipse(QPointF(c.x(), c.y() + 9 * k), 2 * k, 2 * k);
  p.restore();
}

// Used when the width is unbounded; less the side space it gives exactly the maximum content
// width, 468 - 48 = 420.
constexpr qreal kDefaultWidth = 468;
constexpr qreal kSideSpace = 48;
constexpr qreal kMaxContentWidth = 420;
constexpr qreal kTitleTop = 56;
constexpr qreal kSubtitleGap = 8;
constexpr qreal kButtonGap = 16;
constexpr qreal kButtonHeight = 44;
constexpr qreal kMinTop = 24;

}  // namespace

// ---- TextBlock ----

TextBlock::TextBlock() : layout_(std::make_unique<QTextLayout>()) {}
TextBlock::~TextBlock() = default;

// Breaks the text into lines and computes the block's size. A negative width means one unwrapped
// line whose natural width becomes the block width, as for the button label. A lineHeight above 0
// is a factor of the pixel size (16 px at 1.3 gives rows of 20.8); otherwise the font's own height
// is used. maxLines must be at least 1, since the cut reads the line at maxLines - 1.
void TextBlock::layout(const QString& text, const QFont& font, qreal width, qreal lineHeight, int maxLines) {
  font_ = font;
  layout_ = std::make_unique<QTextLayout>(text, font);
  QTextOption option(width < 0 ? Qt::AlignLeft : Qt::AlignHCenter);
  option.setWrapMode(width < 0 ? QTextOption::NoWrap : QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout_->setTextOption(option);
  const QFontMetricsF metrics(font);
  lineBox_ = lineHeight > 0 ? lineHeight * font.pixelSize() : metrics.height();
  lineX_.clear();
  shown_.clear();
  cutLine_.clear();
  qreal widest = 0;
  layout_->beginLayout();
  int count = 0;
  while (true) {
    // Lines can only be created between beginLayout and endLayout, and each needs its width before
    // the next is created, because the width decides where the next one starts.
    QTextLine line = layout_->createLine();
    if (!line.isValid()) break;
    // Without a width limit the line still needs a width to be laid out.
    line.setLineWidth(width >= 0 ? width : 1e6);
    ++count;
    widest = std::max(widest, line.naturalTextWidth());
  }
  layout_->endLayout();
  const qreal boxWidth = width >= 0 ? width : widest;
  drawnLines_ = std::min(count, maxLines);
  if (count > maxLines) {
    // The last shown line takes the rest of the text, cut to the width.
    drawnLines_ = maxLines - 1;
    const QTextLine last = layout_->lineAt(maxLines - 1);
    // simplified() folds line breaks and runs of spaces into single spaces, so the remainder fits
    // on one row.
    const QString rest = text.mid(last.textStart()).simplified();
    // The ellipsis is appended before eliding so that a remainder that happens to fit still shows
    // that text was cut. The check below also keeps cutLine_ from being empty, which is how the
    // later code and draw recognise a cut.
    cutLine_ = metrics.elidedText(rest + QStringLiteral("…"), Qt::ElideRight, boxWidth);
    if (!cutLine_.endsWith(QStringLiteral("…"))) cutLine_ += QStringLiteral("…");
  }
  qreal y = 0;
  for (int i = 0; i < drawnLines_; ++i) {
    QTextLine line = layout_->lineAt(i);
    const qreal x = (boxWidth - line.naturalTextWidth()) / 2;
    lineX_.append(x);
    // Centres the glyphs vertically in their row; the offset is negative when the font is taller
    // than the row.
    line.setPosition(QPointF(0, y + (lineBox_ - line.height()) / 2));
    shown_.append(text.mid(line.textStart(), line.textLength()).trimmed());
    y += lineBox_;
  }
  if (!cutLine_.isEmpty()) {
    lineX_.append((boxWidth - metrics.horizontalAdvance(cutLine_)) / 2);
    shown_.append(cutLine_);
    y += lineBox_;
  }
  width_ = boxWidth;
  height_ = y;
}

void TextBlock::draw(QPainter& painter, const QPointF& topLeft, const QColor& color) const {
  painter.save();
  painter.setPen(color);
  painter.setFont(font_);
  for (int i = 0; i < drawnLines_; ++i) {
    const QTextLine line = layout_->lineAt(i);
    // Lines are positioned at x = 0; the alignment of the option already
    // centred them in the layout width, so only the offset is added.
    line.draw(&painter, topLeft);
  }
  if (!cutLine_.isEmpty()) {
    const QFontMetricsF metrics(font_);
    const qreal top = topLeft.y() + drawnLines_ * lineBox_;
    const qreal baseline = top + (lineBox_ - metrics.height()) / 2 + metrics.ascent();
    // layout appended one x per full line and then that of the cut line, so index drawnLines_ is
    // the cut line's. drawText expects a baseline, hence the ascent added above.
    painter.drawText(QPointF(topLeft.x() + lineX_.value(drawnLines_), baseline), cutLine_);
  }
  painter.restore();
}

// ---- ErrorSurfaceBox ----

ErrorSurfaceBox::ErrorSurfaceBox() = default;

// Measures for the given constraints and must run before paint, which uses the sizes stored here.
// A width of 300 leaves 252 for the content; 48 or less leaves 0, and paint then draws the
// background alone.
QSizeF ErrorSurfaceBox::layout(const BoxConstraints& c) {
  const qreal available = std::isinf(c.maxWidth) ? kDefaultWidth : c.maxWidth;
  contentWidth_ = std::clamp(available - kSideSpace, 0.0, kMaxContentWidth);
  title_.layout(kTitle, pixelFont(16), contentWidth_, 1.3);
  subtitle_.layout(kSubtitle, pixelFont(13), contentWidth_, 1.3);
  label_.layout(kButtonLabel, pixelFont(14), -1);
  contentHeight_ = title_.height() + kTitleTop + kSubtitleGap + subtitle_.height() + kButtonGap + kButtonHeight;
  // The extra 48 is kMinTop above and below the content. With a bounded height the box takes all
  // of it, even if the content is taller.
  const qreal height = std::isinf(c.maxHeight) ? contentHeight_ + 48 : c.maxHeight;
  size_ = QSizeF(std::clamp(available, c.minWidth, c.maxWidth), std::clamp(height, c.minHeight, c.maxHeight));
  return size_;
}

QPointF ErrorSurfaceBox::contentOrigin() const {
  // The lower limit keeps the icon and title visible in a short window: content of 260 in a height
  // of 200 would start at -30, but starts at 24 and runs over the bottom edge instead.
  return QPointF((size_.width() - contentWidth_) / 2, std::max((size_.height() - contentHeight_) / 2, kMinTop));
}

void ErrorSurfaceBox::paint(QPainter& p) {
  p.fillRect(QRectF(QPointF(0, 0), size_), kBackground);
  if (contentWidth_ <= 0) {
    // No button is drawn at this width, so the rectangle of an earlier paint must not remain.
    buttonRect_ = QRectF();
    return;
  }
  const QPointF origin = contentOrigin();
  const qreal x = origin.x();
  const qreal top = origin.y();
  const QColor soft = white(0.7);
  paintAlertGlyph(p, QPointF(x + contentWidth_ / 2, top + 20), 18, 3, soft);

  title_.draw(p, QPointF(x, top + kTitleTop), Qt::white);
  const qreal subtitleTop = top + kTitleTop + title_.height() + kSubtitleGap;
  subtitle_.draw(p, QPointF(x, subtitleTop), soft);

  // 18 of space on either side of the label, but never wider than the content column.
  const qreal buttonWidth = std::min(label_.width() + 36, contentWidth_);
  buttonRect_ = QRectF(x + (contentWidth_ - buttonWidth) / 2, subtitleTop + subtitle_.height() + kButtonGap,
                       buttonWidth, kButtonHeight);
  p.save();
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(QPen(white(0.38), 1));
  p.setBrush(Qt::NoBrush);
  // A corner radius of 44 on a 44-high button is clamped to half its height:
  // semicircular ends.
  const QRectF outline = buttonRect_.adjusted(0.5, 0.5, -0.5, -0.5);
  p.drawRoundedRect(outline, outline.height() / 2, outline.height() / 2);
  p.restore();
  label_.draw(p,
              QPointF(buttonRect_.center().x() - label_.width() / 2, buttonRect_.center().y() - label_.height() / 2),
              Qt::white);
}

// ---- ErrorSurface ----

ErrorSurface::ErrorSurface(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("ErrorSurface"));
  // Qt does not clear the background for such a widget, so the paint has to cover the whole area;
  // the tight constraints in paintEvent make the box fill it.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

QSize ErrorSurface::sizeHint() const {
  ErrorSurfaceBox probe;
  return probe.layout(BoxConstraints{}).toSize();
}

void ErrorSurface::paintEvent(QPaintEvent*) {
  QPainter p(this);
  box_.layout(BoxConstraints::tight(size()));
  box_.paint(p);
}

// The surface takes every pointer event over it, so nothing below reacts.
void ErrorSurface::mousePressEvent(QMouseEvent* event) { event->accept(); }
void ErrorSurface::mouseMoveEvent(QMouseEvent* event) { event->accept(); }

// Only the release position counts; the press stores nothing. Accepting the press matters all the
// same, because an ignored press is passed to the parent widget, which would then receive the
// release.
void ErrorSurface::mouseReleaseEvent(QMouseEvent* event) {
  event->accept();
  if (!box_.hitsButton(event->position())) return;
  // reportSafely swallows a failed report and does nothing without a reporter, so the restart
  // below happens either way.
  reportSafely([](ui::ErrorReporter& reporter) {
    ui::ReportScope scope;
    scope.tags.insert(QStringLiteral("source"), QStringLiteral("error_surface"));
    reporter.captureMessage(QStringLiteral("Fehlerfläche: Anwendung neu geladen"), ui::ReportLevel::Warning, scope);
  });
  restartApplication();
}

// ---- restart ----

void restartApplication() {
  AppGeneration& generation = AppGeneration::instance();
  generation.setCrashScreenShown(false);
  generation.raise(false);
  // The second raise comes after the next frame; posting it behind the
  // repaint requests below lets the current frame finish first.
  for (QWidget* w : QApplication::topLevelWidgets()) w->update();
  QTimer::singleShot(0, &generation, [] { AppGeneration::instance().raise(true); });
}

// ---- StartupFailureApp ----

QString downloadPageUrl(const QString& settingsFile) {
  // A placeholder under a reserved name; installations set their own page.
  static const QString fallback = QStringLiteral("https://tolvane.example/download");
  const QString file = settingsFile.isEmpty() ? SecureKeyStore::defaultConfigFile() : settingsFile;
  // A missing file, a missing key and a blank value all lead to the fallback, so the result is
  // never empty.
  if (!QFileInfo::exists(file)) return fallback;
  QSettings settings(file, QSettings::IniFormat);
  const QString configured = settings.value(QStringLiteral("download_page_url")).toString().trimmed();
  return configured.isEmpty() ? fallback : configured;
}

namespace {
constexpr qreal kFailureMaxWidth = 520;
constexpr qreal kFailurePadding = 24;
constexpr qreal kIconSize = 56;
}  // namespace

// setting_ is derived from the member because the parameter has already been moved from; message_
// must therefore be declared before setting_ in the class.
StartupFailureApp::StartupFailureApp(QString message, QString downloadPage, QWidget* parent)
    : QWidget(parent),
      message_(std::move(message)),
      downloadPage_(std::move(downloadPage)),
      setting_(startupSettingOf(message_)) {
  setObjectName(QStringLiteral("StartupFailureApp"));
  setWindowTitle(QStringLiteral("Tolvane"));
  setAttribute(Qt::WA_OpaquePaintEvent);
  setMinimumSize(240, 320);
  resize(800, 600);
}

StartupFailureApp::~StartupFailureApp() = default;

void StartupFailureApp::setHeadline(QString title, QString advice) {
  headlineTitle_ = std::move(title);
  headlineAdvice_ = std::move(advice);
  // relayout never computes a width below 1, so -1 forces the new texts to be laid out even though
  // the window size is unchanged.
  laidOutWidth_ = -1;
  update();
}

// A headline set by the caller wins, then the setting named by the message, then the general
// title. adviceText follows the same order but checks its own text, so an empty title or advice
// falls back separately.
QString StartupFailureApp::titleText() const {
  if (!headlineTitle_.isEmpty()) return headlineTitle_;
  return setting_.isEmpty() ? kTitle : QStringLiteral("Einstellung %1 prüfen").arg(setting_);
}

QString StartupFailureApp::adviceText() const {
  if (!headlineAdvice_.isEmpty()) return headlineAdvice_;
  // A restart or a new installation mends no setting.
  if (!setting_.isEmpty())
    return QStringLiteral("Tolvane startet erst, wenn diese Einstellung stimmt. Die Einstellungen stehen in der "
                          "Datei ") +
           SecureKeyStore::defaultConfigFile() +
           QStringLiteral(" oder in Umgebungsvariablen (TOLVANE_…); danach Tolvane erneut öffnen.");
  return QStringLiteral(
             "Bitte starte den Rechner neu und öffne Tolvane erneut. Hilft das nicht, installiere die aktuelle "
             "Version von ") +
         downloadPage_ + QStringLiteral(" und melde dich beim Support.");
}

QStringList StartupFailureApp::messageLines() const {
  // Brings the lines up to date with the current width even if nothing has been painted yet; the
  // cast is needed because relayout rewrites the cached blocks.
  const_cast<StartupFailureApp*>(this)->relayout();
  return messageBlock_.lines();
}

void StartupFailureApp::relayout() {
  const qreal column = std::min<qreal>(width(), kFailureMaxWidth);
  // A window 800 wide gives 520 - 48 = 472, one 240 wide gives 192. The floor of 1 matters because
  // TextBlock::layout reads a negative width as no limit.
  const qreal inner = std::max<qreal>(column - 2 * kFailurePadding, 1);
  // Height changes, and width changes above 520, end here without new line breaking.
  if (inner == laidOutWidth_) return;
  laidOutWidth_ = inner;
  title_.layout(titleText(), pixelFont(20, QFont::DemiBold), inner);
  advice_.layout(adviceText(), pixelFont(14), inner);
  messageBlock_.layout(message_, pixelFont(11), inner, 0, kMaxMessageLines);
}

void StartupFailureApp::resizeEvent(QResizeEvent*) { relayout(); }

void StartupFailureApp::paintEvent(QPaintEvent*) {
  // Needed besides the one in resizeEvent, because setHeadline discards the layout without a
  // resize.
  relayout();
  QPainter p(this);
  p.fillRect(rect(), kBackground);
  const qreal inner = laidOutWidth_;
  // The gaps 16, 12 and 16 must match the steps of y below, or the column is no longer centred
  // vertically.
  const qreal contentHeight = kIconSize + 16 + title_.height() + 12 + advice_.height() + 16 + messageBlock_.height();
  const qreal x = (width() - inner) / 2;
  qreal y = std::max((height() - contentHeight) / 2, kFailurePadding);
  // error_outline: a ring with an exclamation mark, 56 across.
  paintAlertGlyph(p, QPointF(width() / 2.0, y + kIconSize / 2), kIconSize * 0.4, kIconSize / 12, Qt::white);
  y += kIconSize + 16;
  title_.draw(p, QPointF(x, y), Qt::white);
  y += title_.height() + 12;
  advice_.draw(p, QPointF(x, y), Qt::white);
  y += advice_.height() + 16;
  messageBlock_.draw(p, QPointF(x, y), white(0.7));
}

}  // namespace tolvane::shell
