/*
 * Supplies the widgets that pages are put together from: padding boxes, a scroll area, a
 * background with watermark, a two-part form layout, QR codes, a host for the sync card and a
 * shortcut for new items. Most containers leave the placing to a QVBoxLayout, while FormPageLayout
 * and SyncProgressHost set the geometry of their children themselves and must therefore react to
 * size changes on their own. Pictures come from loadAssetImage, which may return a null image that
 * the painting code has to check for. NewItemShortcut ties a page to the shortcut registry through
 * a ShortcutScope it owns.
 */
#include "ui/layout/Layout.h"

#include "core/Log.h"
#include "core/QrMatrix.h"
#include "data/sync/SyncProgress.h"
#include "ui/KitServices.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Assets.h"
#include "ui/theme/OwnArtwork.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QImageReader>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace tolvane::ui {

FixedGap::FixedGap(int width, int height, QWidget* parent) : QWidget(parent) {
  setFixedSize(width, height);
  // Clicks on the gap reach the widget behind it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

PaddedBox::PaddedBox(QMargins padding, QWidget* child, QWidget* parent) : QWidget(parent), child_(child) {
  auto* layout = new QVBoxLayout(this);
  // The padding sits on the widget's own contents margins; the layout's margins are set to 0
  // because the style's default would be added on top.
  layout->setContentsMargins(0, 0, 0, 0);
  setContentsMargins(padding);
  if (child_) layout->addWidget(child_);
}

FullWidthBox::FullWidthBox(QWidget* child, QWidget* parent) : PaddedBox(QMargins(), child, parent) {
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  // The child is stretched in width only and keeps its vertical policy.
  if (child) child->setSizePolicy(QSizePolicy::Expanding, child->sizePolicy().verticalPolicy());
}

SafeAreaBox::SafeAreaBox(bool /*top*/, QMargins minimum, QWidget* child, QWidget* parent)
    : PaddedBox(minimum, child, parent) {}  // the desktop has no system insets

// With a bottom inset of 24 and a top of 12 the margins are left 16, top 12, right 16 and bottom
// 40.
QMargins pageContentPadding(int bottomInset, int top) { return QMargins(16, top, 16, 16 + bottomInset); }
QMargins pageContentPadding(const QWidget* context, int top) { return pageContentPadding(bottomInsetOf(context), top); }

// Empties the layout at once but deletes the widgets later, so it may be called from a handler of
// one of them. Hiding them keeps old and new content from showing together until then. It looks at
// direct items only: the widgets of a nested layout are not hidden or deleted.
void clearLayoutLater(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

bool matchesDigitCount(const QString& text, int n) {
  // A negative count would not form a valid repetition in the pattern. A count of 0 accepts just
  // the empty text; with 4, "1234" passes while "123" and "12345" fail.
  if (n < 0) return false;
  // No UseUnicodePropertiesOption: \d is 0-9 only. Anchored at the very
  // end: "$" alone would also accept a final line break.
  const QRegularExpression re(QRegularExpression::anchoredPattern(QStringLiteral("\\d{%1}").arg(n)));
  return re.match(text).hasMatch();
}

SheetScrollView::SheetScrollView(QWidget* child, int top, QWidget* parent) : QScrollArea(parent) {
  // The content follows the viewport's width, so it wraps and needs no horizontal bar. Its
  // padding, with the bottom inset, is read once at construction.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* box = new PaddedBox(pageContentPadding(this, top), child);
  box->setAutoFillBackground(false);
  setWidget(box);
  viewport()->setAutoFillBackground(false);
  setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
}

QImage loadAssetImage(const QString& asset) {
  const QString path = assetPath(asset);
  if (!QFileInfo::exists(path)) {
    // The project's own drawn picture stands in for a file not shipped.
    QImage drawn = ownArtwork(asset);
    // Logged only when there is no drawn picture either; a file that exists but can't be read is
    // always logged below, even if a drawing replaces it. Both paths may return a null image.
    if (drawn.isNull()) logf(QStringLiteral("⚠️ Bild fehlt: %1"), asset);
    return drawn;
  }
  QImageReader reader(path);
  QImage image = reader.read();
  if (image.isNull()) {
    logf(QStringLiteral("⚠️ Bild nicht lesbar: %1 (%2)"), asset, reader.errorString());
    return ownArtwork(asset);
  }
  return image;
}

PageBackground::PageBackground(QWidget* child, std::optional<QColor> color, bool showWatermark, QString watermarkAsset,
                               bool /*lightIcons*/, QWidget* parent)
    : QWidget(parent), color_(color), showWatermark_(showWatermark) {
  // The name is used here before the next line moves it away; the other order would load an empty
  // name.
  if (showWatermark_) watermark_ = loadAssetImage(watermarkAsset);
  watermarkAsset_ = std::move(watermarkAsset);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
}

void PageBackground::setWatermarkAsset(const QString& asset) {
  if (asset == watermarkAsset_) return;
  // The name is kept even while the watermark is switched off, but the file is read only when it
  // will be shown.
  watermarkAsset_ = asset;
  if (showWatermark_) watermark_ = loadAssetImage(asset);
  update();
}

// Without a fixed colour the theme is asked at each call, so painting follows the current theme.
QColor PageBackground::color() const { return color_.value_or(secondaryColor(this)); }

void PageBackground::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), color());
  if (!showWatermark_ || watermark_.isNull()) return;
  const QRect area = rect().adjusted(0, 48, 0, 0);
  // boundedTo keeps the picture from growing beyond its own size: a 400x300 picture in a 1000x800
  // area would scale to 1000x750 and stays 400x300, while a 1200x900 one in an 800x600 area
  // shrinks to 800x600.
  QSize s = watermark_.size().scaled(area.size(), Qt::KeepAspectRatio).boundedTo(watermark_.size());
  // QRect's right and bottom lie one pixel inside the edge, hence the + 1. In an 800x648 widget a
  // 400x300 picture starts at x 400 and y 348, flush with the lower right corner.
  const QRect target(area.right() + 1 - s.width(), area.bottom() + 1 - s.height(), s.width(), s.height());
  // The picture's own colours multiplied with the primary colour.
  QImage tinted = watermark_.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                      .convertToFormat(QImage::Format_ARGB32_Premultiplied);
  {
    // The inner block ends this painter before the image is drawn.
    QPainter t(&tinted);
    t.setCompositionMode(QPainter::CompositionMode_Multiply);
    t.fillRect(tinted.rect(), primaryColor(this));
    // The filled rectangle also colours the transparent parts. DestinationIn cuts the result back
    // to the alpha of the original picture.
    t.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    t.drawImage(0, 0, watermark_.scaled(s, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  }
  p.setOpacity(0.5);
  p.drawImage(target, tinted);
}

FormPageArrangement formPageArrangement(int width, bool hasFirst, bool hasSecond, int breakpoint) {
  if (!hasFirst && !hasSecond) return FormPageArrangement::empty;
  if (!hasSecond) return FormPageArrangement::firstOnly;
  if (!hasFirst) return FormPageArrangement::secondOnly;
  // The breakpoint itself already counts as wide: with 900, a width of 900 places the parts side
  // by side and 899 stacks them.
  return width >= breakpoint ? FormPageArrangement::sideBySide : FormPageArrangement::stacked;
}

FormPageLayout::FormPageLayout(QWidget* first, QWidget* second, int breakpoint, int gap, QWidget* parent)
    : QWidget(parent), first_(first), second_(second), breakpoint_(breakpoint), gap_(gap) {
  for (QWidget* part : {first_, second_}) {
    if (!part) continue;
    part->setParent(this);
    // A part's own layout asks for a new size through its widget; without
    // a layout of ours nothing else would pass that on.
    part->installEventFilter(this);
  }
  QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
  // Tells a parent layout to ask heightForWidth, as the height depends on whether the parts are
  // stacked.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

FormPageArrangement FormPageLayout::arrangement() const {
  return formPageArrangement(width(), first_ != nullptr, second_ != nullptr, breakpoint_);
}

namespace {
int heightOf(QWidget* w, int width) {
  if (!w) return 0;
  const int wanted = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  // A widget without a layout or a hint of its own reports -1, which the 0 absorbs. The two
  // minimums keep a part from being placed lower than it can be drawn.
  return std::max({wanted, w->minimumSizeHint().height(), w->minimumHeight(), 0});
}
}  // namespace

QSize FormPageLayout::sizeHint() const {
  if (!first_ && !second_) return {0, 0};
  // The wider part sets the width; the height then follows from the arrangement that this width
  // leads to.
  const int w = std::max(first_ ? first_->sizeHint().width() : 0, second_ ? second_->sizeHint().width() : 0);
  return {w, heightForWidth(w)};
}

int FormPageLayout::heightForWidth(int width) const {
  switch (formPageArrangement(width, first_, second_, breakpoint_)) {
    case FormPageArrangement::empty: return 0;
    case FormPageArrangement::firstOnly: return heightOf(first_, width);
    case FormPageArrangement::secondOnly: return heightOf(second_, width);
    case FormPageArrangement::sideBySide: {
      const int half = (width - gap_) / 2;
      return std::max(heightOf(first_, half), heightOf(second_, half));
    }
    case FormPageArrangement::stacked: return heightOf(first_, width) + gap_ + heightOf(second_, width);
  }
  return 0;
}

bool FormPageLayout::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    // updateGeometry only tells the parent. If the size of this widget stays the same no
    // resizeEvent follows, so the parts are placed here as well.
    arrange();
  }
  return QWidget::event(e);
}

bool FormPageLayout::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == first_ || watched == second_) && e->type() == QEvent::LayoutRequest) {
    updateGeometry();
    arrange();
  }
  // The base call does not consume the event, so the part still handles its own request.
  return QWidget::eventFilter(watched, e);
}

void FormPageLayout::resizeEvent(QResizeEvent*) { arrange(); }

void FormPageLayout::arrange() {
  const int w = width();
  switch (arrangement()) {
    case FormPageArrangement::empty: break;
    // A single part fills the whole height; two parts get just the height they ask for.
    case FormPageArrangement::firstOnly: first_->setGeometry(0, 0, w, height()); break;
    case FormPageArrangement::secondOnly: second_->setGeometry(0, 0, w, height()); break;
    case FormPageArrangement::sideBySide: {
      // Integer division may drop a pixel, which goes to the second part: width 1001 with a gap of
      // 20 gives 490 and 491.
      const int half = (w - gap_) / 2;
      first_->setGeometry(0, 0, half, heightOf(first_, half));
      second_->setGeometry(half + gap_, 0, w - half - gap_, heightOf(second_, w - half - gap_));
      break;
    }
    case FormPageArrangement::stacked: {
      const int h1 = heightOf(first_, w);
      first_->setGeometry(0, 0, w, h1);
      // With a first part 200 high and a gap of 16 the second starts at y 216.
      second_->setGeometry(0, h1 + gap_, w, heightOf(second_, w));
      break;
    }
  }
}

HideInScopeChild::HideInScopeChild(QWidget* child, double cornerRadius, bool circle, QWidget* parent)
    : QWidget(parent), child_(child), radius_(cornerRadius), circle_(circle) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child_) layout->addWidget(child_);
  refresh();
}

bool HideInScopeChild::hidesChild() const { return isInHideInScope(this); }

void HideInScopeChild::refresh() {
  if (!child_) return;
  if (hidesChild()) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(child_->graphicsEffect());
    if (!effect) {
      effect = new QGraphicsOpacityEffect(child_);
      child_->setGraphicsEffect(effect);
    }
    // Zero opacity, unlike hide, keeps the child's place in the layout, so nothing around it
    // moves.
    effect->setOpacity(0.0);
  } else if (child_->graphicsEffect()) {
    // This deletes whatever effect the child carries, and hiding replaces a foreign one, so the
    // child must not rely on a graphics effect of its own.
    child_->setGraphicsEffect(nullptr);
  }
}

bool HideInScopeChild::event(QEvent* e) {
  // The answer depends on where this widget sits, so it is asked again after a new parent and
  // before each show.
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) refresh();
  return QWidget::event(e);
}

QImage renderQrCode(const QString& data, int size) {
  QImage image(size, size, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  const QrMatrix code = QrMatrix::encode(data, QrErrorLevel::M);
  // When encode gives nothing, the caller gets a fully transparent image of the requested size.
  if (code.isEmpty()) return image;
  const int quiet = 2;
  const int modules = code.size() + 2 * quiet;
  // The unit is fractional so that code and margin fill the size: 21 modules plus 2 on each side
  // make 25, and at size 180 one unit is 7.2. The first module then runs from 14 to 22 and the
  // second from 22 to 29, uneven in width but without a seam.
  const double unit = double(size) / modules;
  QPainter p(&image);
  // With a pen, drawRect would paint one pixel more to the right and below and run into light
  // modules.
  p.setPen(Qt::NoPen);
  p.setBrush(Qt::white);
  for (int y = 0; y < code.size(); ++y) {
    for (int x = 0; x < code.size(); ++x) {
      if (code.isDark(x, y)) {
        // Edges rounded to whole pixels so neighbouring modules meet.
        const int x0 = int(std::lround((x + quiet) * unit)), x1 = int(std::lround((x + quiet + 1) * unit));
        const int y0 = int(std::lround((y + quiet) * unit)), y1 = int(std::lround((y + quiet + 1) * unit));
        p.drawRect(x0, y0, x1 - x0, y1 - y0);
      }
    }
  }
  p.end();
  return image;
}

QrCodeBox::QrCodeBox(QString data, int size, QWidget* parent) : QWidget(parent), image_(renderQrCode(data, size)) {
  setFixedSize(size, size);
  setAttribute(Qt::WA_TranslucentBackground);
}

void QrCodeBox::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.drawImage(0, 0, image_);
}

namespace {
SyncProgressHost::CardFactory& cardFactory() {
  // One factory serves all hosts. It is empty until setCardFactory is called, and refresh shows no
  // card before that.
  static SyncProgressHost::CardFactory f;
  return f;
}
}  // namespace

SyncProgressHost::SyncProgressHost(QWidget* child, SyncProgressNotifier* notifier, QWidget* parent)
    : QWidget(parent), child_(child), notifier_(notifier) {
  if (child_) child_->setParent(this);
  if (!notifier_) {
    // The progress bar is optional: without a notifier it simply shows nothing.
    notifier_ = installedKitServices().syncProgress.lock().get();
  }
  if (notifier_) connect(notifier_, &SyncProgressNotifier::changed, this, &SyncProgressHost::refresh);
  refresh();
}

void SyncProgressHost::setCardFactory(CardFactory factory) { cardFactory() = std::move(factory); }

void SyncProgressHost::refresh() {
  const bool active = notifier_ && notifier_->isActive();
  // The card is made only when the sync becomes active, and a factory that returns null is asked
  // again at the next change. raise puts the card above the child, which fills the same area.
  if (active && !card_ && cardFactory()) {
    card_ = cardFactory()(*notifier_, this);
    if (card_) {
      card_->setGeometry(rect());
      card_->show();
      card_->raise();
    }
  } else if (!active && card_) {
    delete card_.data();
  }
}

void SyncProgressHost::resizeEvent(QResizeEvent*) {
  // No layout manages the child or the card, so both are resized by hand.
  if (child_) child_->setGeometry(rect());
  if (card_) card_->setGeometry(rect());
}

NewItemShortcut::NewItemShortcut(std::function<void()> onNew, QWidget* child, QWidget* parent)
    : PaddedBox(QMargins(), child, parent) {
  // An empty function registers no scope, so the key press stays free for older scopes.
  if (!onNew) return;
  ShortcutBinding binding;
  binding.activators = primaryModifierActivators(Qt::Key_N);
  binding.allowedInTextFields = true;
  binding.callback = [onNew = std::move(onNew)] {
    onNew();
    // Reporting the press as handled keeps an older page's binding for the same keys from running
    // too.
    return true;
  };
  // The scope is a child of this widget and is deleted with it, which also unregisters it.
  new ShortcutScope(this, {binding});
  hasShortcut_ = true;
}

}  // namespace tolvane::ui
