/*
 * Builds the shared widgets of the interface: option cells and pills to choose from, a progress
 * bar, section cards, the logo header and a tinted panel, plus queries for held modifier keys. The
 * widgets paint their own boxes and take colours from the theme through a context widget, some at
 * construction and some at each paint. Taps are reported through callbacks on release of the left
 * button. The progress bar sends its values through one clamping function, and the section card
 * takes its colours again when shown.
 */
#include "ui/components/Components.h"

#include "ui/layout/Layout.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "ui/theme/OwnArtwork.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {
QColor baseColor(const QWidget* w) { return onPrimaryContainerOf(w); }

// The 22 × 22 selection marker of an option cell.
class OptionMarker : public QWidget {
 public:
  OptionMarker(bool selected, QWidget* parent) : QWidget(parent), selected_(selected) { setFixedSize(22, 22); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 1, half the pen's width, so the 2 wide outline ends exactly at the widget's edge.
    const QRectF c(1, 1, 20, 20);
    if (selected_) {
      p.setPen(QPen(primaryColor(this), 2));
      p.setBrush(primaryColor(this));
      p.drawEllipse(c);
      paintIcon(p, rect(), icons::check, 15, onPrimaryColor(this));
    } else {
      p.setPen(QPen(withOpacity(baseColor(this), 0.30), 2));
      p.setBrush(Qt::NoBrush);
      p.drawEllipse(c);
    }
  }

 private:
  bool selected_;
};
}  // namespace

OptionCell::OptionCell(std::optional<IconGlyph> icon, QString title, std::optional<QString> subtitle, bool selected,
                       std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), selected_(selected), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 12, 14, 12);
  row->setSpacing(0);
  // The child widgets get their colours here, from the parent; the cell's own fill and border are
  // looked up anew in paintEvent.
  const QColor base = baseColor(parent);
  if (icon) {
    const QColor tile = selected ? withOpacity(primaryColor(parent), 0.16) : withOpacity(base, 0.07);
    const QColor fg = selected ? primaryColor(parent) : withOpacity(base, 0.80);
    row->addWidget(new IconTile(icon, std::nullopt, tile, fg, IconTileSize::m, std::nullopt, this));
    row->addSpacing(14);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    TextOptions to;
    to.color = base;
    to.fontWeight = 600;
    texts->addWidget(new SmallTitleText(title, to, this));
    if (subtitle) {
      texts->addSpacing(3);
      TextOptions so;
      so.color = withOpacity(base, 0.66);
      texts->addWidget(new SmallText(*subtitle, so, this));
    }
    // The stretch of 1 gives the texts the free width and so pushes the marker to the right edge;
    // the cell without an icon does the same with its single text.
    row->addLayout(texts, 1);
  } else {
    // Without an icon the cell shows the title alone, and a subtitle passed in is not used. Here
    // the weight marks the selection, while the icon form keeps 600 throughout.
    TextOptions to;
    to.color = base;
    to.fontWeight = selected ? 600 : 500;
    row->addWidget(new BodyText(title, to, this), 1);
  }
  row->addSpacing(10);
  row->addWidget(new OptionMarker(selected, this), 0, Qt::AlignVCenter);
}

void OptionCell::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor fill = selected_ ? withOpacity(primaryColor(this), 0.10) : withOpacity(onPrimaryColor(this), 0.55);
  const QPen border = selected_ ? QPen(primaryColor(this), 2) : QPen(withOpacity(baseColor(this), 0.22), 1.5);
  // The border is drawn centred on its path, so the box shrinks by half its width: 1 when
  // selected, 0.75 otherwise. The outer edge therefore stays in place when the selection differs.
  const double inset = border.widthF() / 2;
  p.setPen(border);
  p.setBrush(fill);
  p.drawRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), 16, 16);
}

void OptionCell::mouseReleaseEvent(QMouseEvent* e) {
  // The tap counts on release and only inside the cell, so dragging off before letting go cancels
  // it. An empty callback is allowed.
  if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
}

ChoicePill::ChoicePill(QString label, bool selected, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), selected_(selected), onTap_(std::move(onTap)) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_TranslucentBackground);
  // With a fixed policy a layout keeps the pill at its size hint instead of stretching it.
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Hides QWidget::font(), so sizeHint and paintEvent agree. The weight depends on the selection,
// and with it the width the pill asks for.
QFont ChoicePill::font() const { return themeOf(this).text.bodyLarge.withWeight(selected_ ? 700 : 500).font(); }

QSize ChoicePill::sizeHint() const {
  const QFontMetrics fm(font());
  // Padding of 16 at either side and 8 above and below the text.
  return {fm.horizontalAdvance(label_) + 32, fm.height() + 16};
}

void ChoicePill::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRectF box = QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75);
  p.setPen(QPen(selected_ ? primaryColor(this) : withOpacity(baseColor(this), 0.22), 1.5));
  p.setBrush(selected_ ? withOpacity(primaryColor(this), 0.12) : withOpacity(onPrimaryColor(this), 0.55));
  // A radius of half the height makes the ends full half circles at whatever height the pill gets.
  p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
  p.setFont(font());
  p.setPen(selected_ ? primaryColor(this) : baseColor(this));
  p.drawText(rect(), Qt::AlignCenter, label_);
}

void ChoicePill::mouseReleaseEvent(QMouseEvent* e) {
  if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
}

double clampedProgress(double fraction) {
  // NaN needs its own case, since std::clamp would hand it back unchanged; a share computed as 0.0
  // / 0 therefore shows an empty bar. Other values are cut to the range, 1.3 becoming 1.
  if (std::isnan(fraction)) return 0;
  return std::clamp(fraction, 0.0, 1.0);
}

AnimatedProgressBar::AnimatedProgressBar(double fraction, QString label, QWidget* parent)
    : QWidget(parent), animation_(new QPropertyAnimation(this, "shownValue", this)) {
  setMinimumHeight(18);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // The bar is no widget of its own: this stretch keeps its place free and paintEvent draws into
  // it. The spacing of 14 matches the gap in barRect().
  row->addStretch(1);
  row->addSpacing(14);
  TextOptions to;
  to.color = withOpacity(onPrimaryColor(parent), 0.8);
  label_ = new SmallText(std::move(label), to, this);
  row->addWidget(label_, 0, Qt::AlignVCenter);
  animation_->setEasingCurve(curves::easeOutCubic());
  setFraction(fraction);
}

void AnimatedProgressBar::setFraction(double fraction) {
  target_ = clampedProgress(fraction);
  // Stopped first, so that a running animation cannot overwrite the new value on the path without
  // motion.
  animation_->stop();
  const int duration = motionDuration(400);
  if (duration == 0) {
    setShownValue(target_);
    return;
  }
  animation_->setDuration(duration);
  // Starts from the value on screen, so a new fraction in mid-movement causes no jump.
  animation_->setStartValue(shown_);
  animation_->setEndValue(target_);
  animation_->start();
}

void AnimatedProgressBar::setShownValue(double v) {
  shown_ = v;
  update();
}

QRect AnimatedProgressBar::barRect() const {
  const int labelLeft = label_->isVisible() || label_->width() > 0 ? label_->geometry().left() : width();
  // The bar ends 14 before the label and is centred vertically. With a width of 300, a height of
  // 18 and a label starting at 240 it is 226 wide and starts at y = 6. A label too near the left
  // edge gives a width of 0 rather than a negative one.
  const int right = std::max(0, labelLeft - 14);
  return QRect(0, (height() - 6) / 2, right, 6);
}

void AnimatedProgressBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QRect bar = barRect();
  QPainterPath track;
  track.addRoundedRect(bar, 3, 3);  // corners of 8 on a bar 6 high are its half height
  p.fillPath(track, withOpacity(onPrimaryColor(this), 0.18));
  const double v = clampedProgress(shown_);
  if (v > 0) {
    // The filled part is a plain rectangle; clipping it to the track rounds its left end, and its
    // right end too as it nears the full width.
    p.setClipPath(track);
    p.fillRect(QRectF(bar.left(), bar.top(), bar.width() * v, bar.height()), onPrimaryColor(this));
  }
}

SectionCard::SectionCard(IconGlyph icon, QString overline, QString title, QString description, QWidget* child,
                         QWidget* parent)
    : QWidget(parent) {
  // The section's title, read by the guide figure's explanations.
  setProperty("tolAreaTitle", title);
  auto* col = new QVBoxLayout(this);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(0);
  // These tile colours are provisional, as takeSurfaceColours() sets them again at the end of the
  // constructor.
  tile_ = new IconTile(icon, std::nullopt, withOpacity(primaryColor(parent), 0.14), primaryColor(parent),
                       IconTileSize::l, std::nullopt, this);
  col->addWidget(tile_, 0, Qt::AlignLeft);
  col->addSpacing(16);
  overline_ = new SmallText(overline.toUpper(), {}, this);
  col->addWidget(overline_);
  col->addSpacing(4);
  // The title may be moved from here on, because the property above has already taken its copy.
  col->addWidget(new TitleText(std::move(title), {}, this));
  col->addSpacing(4);
  description_ = new AppText(std::move(description), {}, this);
  col->addWidget(description_);
  col->addSpacing(24);
  if (child) col->addWidget(child);
  // Has to come after the tile, overline and description exist, since it changes all three.
  takeSurfaceColours();
}

void SectionCard::showEvent(QShowEvent* event) {
  // Asked again on showing, because the surface under the card can differ from the one found
  // during construction, for instance after the card was put under another parent.
  takeSurfaceColours();
  QWidget::showEvent(event);
}

void SectionCard::takeSurfaceColours() {
  // On a light card the primary overline and the dark ink; on the teal page
  // both would vanish in the ground, so there they take its light ink.
  const bool light = AppSurface(this) == Surface::light;
  const QColor accent = light ? primaryColor(this) : onPrimaryColor(this);
  tile_->setColours(withOpacity(accent, 0.14), accent);
  // The options are read, changed and written back, so that settings other than colour and weight
  // are kept.
  TextOptions oo = overline_->options();
  oo.color = light ? primaryColor(this) : onPrimaryColor(this);
  oo.fontWeight = 700;
  overline_->setOptions(oo);
  TextOptions dO = description_->options();
  dO.color = withOpacity(light ? baseColor(this) : onPrimaryColor(this), 0.8);
  description_->setOptions(dO);
}

LogoHeader::LogoHeader(bool onLight, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // This stretch and the one at the end keep the title and mark together in the middle.
  row->addStretch(1);
  TextOptions to;
  to.useColouredStyle = onLight;
  row->addWidget(new TitleText(QStringLiteral("Tolvane"), to, this), 0, Qt::AlignVCenter);
  row->addSpacing(8);
  auto* logo = new QLabel(this);
  logo->setObjectName(QStringLiteral("tolvane_mark"));
  logo->setFixedSize(40, 40);
  const QColor brand = primaryColor(parent);
  const QColor onBrand = onPrimaryColor(parent);
  // The screen's ratio where the header is shown, else the application's.
  const qreal ratio = parent ? parent->devicePixelRatioF() : (qGuiApp ? qGuiApp->devicePixelRatio() : 1.0);
  // Off a light ground the two colours swap places, so the mark stands out on the brand colour.
  // The ratio is passed along with the size of 40 to suit the screen's pixel density.
  logo_ = onLight ? tolvaneMark(40, ratio, brand, onBrand) : tolvaneMark(40, ratio, onBrand, brand);
  logo->setPixmap(QPixmap::fromImage(logo_));
  row->addWidget(logo, 0, Qt::AlignVCenter);
  row->addStretch(1);
}

QColor frostedPanelFill(const FrostedPanelParams& params, const QWidget* context) {
  // Transparent wins over colour, darkening and alpha.
  if (params.transparent) return QColor(0, 0, 0, 0);
  QColor c = params.color.value_or(primaryColor(context));
  if (params.darken) c = mixWithBlack(c, 0.10);
  // Set last, so params.alpha replaces whatever alpha the chosen colour carried. QColor takes 0 to
  // 255, hence the clamp: 300 becomes 255.
  c.setAlpha(std::clamp(params.alpha, 0, 255));
  return c;
}

FrostedPanel::FrostedPanel(FrostedPanelParams params, QWidget* child, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setAttribute(Qt::WA_TranslucentBackground);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(params_.padding);
  if (child) layout->addWidget(child);
  if (params_.width) setFixedWidth(*params_.width);
}

void FrostedPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // The fill is worked out at each paint with the parent as context, so a default colour follows
  // the theme found there.
  p.setBrush(frostedPanelFill(params_, parentWidget()));
  p.drawRoundedRect(rect(), params_.cornerRadius, params_.cornerRadius);
}

// Asks the system for the keys held at this moment, not the state as of the last event Qt handled.
// By default Qt on macOS reports the Command key as ControlModifier and the Control key as
// MetaModifier.
bool isControlPressed() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::ControlModifier); }
bool isMetaPressed() { return QGuiApplication::queryKeyboardModifiers().testFlag(Qt::MetaModifier); }
bool isControlOrMetaPressed() { return isControlPressed() || isMetaPressed(); }
// Knows the four modifier keys below; other keys give false even while they are held down, because
// the query covers modifiers alone.
bool isLogicalKeyPressed(Qt::Key key) {
  const Qt::KeyboardModifiers m = QGuiApplication::queryKeyboardModifiers();
  switch (key) {
    case Qt::Key_Control: return m.testFlag(Qt::ControlModifier);
    case Qt::Key_Meta: return m.testFlag(Qt::MetaModifier);
    case Qt::Key_Shift: return m.testFlag(Qt::ShiftModifier);
    case Qt::Key_Alt: return m.testFlag(Qt::AltModifier);
    default: return false;
  }
}

}  // namespace tolvane::ui
