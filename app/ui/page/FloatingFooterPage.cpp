#include "ui/page/FloatingFooterPage.h"

#include "ui/page/PageRules.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>

namespace tolvane::ui {

namespace {

// The height the widget wants at that width; a scroll area counts with its
// content.
int naturalHeight(QWidget* w, int width) {
  if (!w) return 0;
  if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget()) {
    QWidget* inner = area->widget();
    const int frame = 2 * area->frameWidth();
    const int h = inner->hasHeightForWidth() ? inner->heightForWidth(width - frame) : inner->sizeHint().height();
    return h + frame;
  }
  const int wanted = w->hasHeightForWidth() ? w->heightForWidth(width) : w->sizeHint().height();
  return std::max({wanted, w->minimumSizeHint().height(), w->minimumHeight()});
}

int wantedWidth(QWidget* w) { return std::max({w->sizeHint().width(), w->minimumSizeHint().width(), w->minimumWidth()}); }

class PageCard : public QWidget {
 public:
  explicit PageCard(FloatingHeaderPage* page) : QWidget(page), page_(page) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppCardLook look = page_->cardLook();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), look.corners);
    p.fillPath(shape, look.background);
    p.setPen(QPen(look.outlineColor, 1));
    p.drawPath(shape);
  }

 private:
  FloatingHeaderPage* page_;
};

}  // namespace

FloatingHeaderPage::FloatingHeaderPage(QWidget* content, QWidget* footer, std::optional<int> sidePadding, bool dark,
                                       QWidget* parent)
    : QWidget(parent), content_(content), footer_(footer), sidePadding_(sidePadding), dark_(dark) {
  card_ = new PageCard(this);
  scope_ = new FloatingHeaderPageScope(card_, false);
  new SurfaceCard(card_, Surface::dark);
  if (content_) content_->setParent(card_);
  if (footer_) footer_->setParent(card_);
  // A change of the content's wanted size shows as a layout request on the
  // card (or, for a scrolling list, as a resize of the list's content).
  card_->installEventFilter(this);
  if (auto* area = qobject_cast<QScrollArea*>(content_); area && area->widget()) area->widget()->installEventFilter(this);
}

bool FloatingHeaderPage::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::LayoutRequest || (watched != card_ && event->type() == QEvent::Resize)) {
    scheduleRelayout();
  }
  return QWidget::eventFilter(watched, event);
}

AppCardLook FloatingHeaderPage::cardLook() const {
  AppCardParams p;
  p.roundTop = true;
  p.roundBottom = !overflowing_;
  p.blur = true;
  p.blurSigma = 6;
  p.level = 1;
  p.outlined = true;
  // The dark variant: the deeper frost of the kit's nested cards.
  if (dark_) p.level = 2;
  AppCardLook look = appCardLook(p, this);
  if (dark_) {
    // Keep the page card's corners; only the fill is darker.
    p.level = 1;
    look.corners = appCardLook(p, this).corners;
  }
  return look;
}

int FloatingHeaderPage::sidePadding() const {
  if (sidePadding_) return *sidePadding_;
  return isWiderThan(this, 500) ? 16 : 8;
}

int FloatingHeaderPage::bottomPadding() const { return overflowing_ ? bottomInsetOf(this) + 16 : 0; }

bool FloatingHeaderPage::event(QEvent* e) {
  if (e->type() == QEvent::LayoutRequest) scheduleRelayout();
  return QWidget::event(e);
}

void FloatingHeaderPage::resizeEvent(QResizeEvent*) { relayout(); }

void FloatingHeaderPage::scheduleRelayout() {
  if (relayoutQueued_) return;
  relayoutQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    relayoutQueued_ = false;
    relayout();
  });
}

void FloatingHeaderPage::relayout() {
  const int side = sidePadding();
  const int innerWidth = std::max(0, width() - 2 * side);
  const int available = std::max(0, height() - bottomPadding());
  const int natural = naturalHeight(content_, innerWidth);
  QSize footerSize;
  if (footer_) {
    const int w = std::min(wantedWidth(footer_), std::max(0, innerWidth - 32));
    footerSize = QSize(overflowing_ ? w : std::max(0, innerWidth - 32), naturalHeight(footer_, w));
  }
  const int footerPart = footer_ && !overflowing_ ? footerSize.height() + 16 : 0;
  const int cardH = overflowing_ ? available : std::min(natural + footerPart, available);
  card_->setGeometry(side, 0, innerWidth, cardH);
  if (content_) content_->setGeometry(0, 0, innerWidth, std::max(0, cardH - footerPart));
  if (footer_) {
    if (overflowing_) {
      footer_->setGeometry(innerWidth - 16 - footerSize.width(), cardH - 16 - footerSize.height(), footerSize.width(),
                           footerSize.height());
      footer_->raise();
    } else {
      footer_->setGeometry(16, cardH - 16 - footerSize.height(), footerSize.width(), footerSize.height());
    }
  }
  card_->update();

  // The measured height: the content (with the footer in the column form)
  // as far as the page lets the card grow.
  const double measured = std::min(natural + footerPart, available);
  if (cardHeight_ != measured) cardHeight_ = measured;
  const bool next = floatingFooterOverflowing(overflowing_, cardHeight_, height(), bottomInsetOf(this), footer_);
  if (next != overflowing_) {
    overflowing_ = next;
    scope_->setValue(overflowing_);
    scheduleRelayout();  // the new form in the next pass
  }
}

}  // namespace tolvane::ui
