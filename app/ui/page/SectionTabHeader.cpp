/*
 * Builds a tabbed section from two sibling widgets, a header panel and a body, placed by hand in
 * arrange() from geometry that layoutGeometry() works out afresh at each call. The
 * PageTabController holds the selected index: taps on the strip or the segmented switch go to it,
 * and its indexChanged signal moves the switch and the stacked views. Requests from a
 * TabRequestSource are followed on a later event loop turn. The header publishes its offset
 * through a TopInsetScope on the stack, and SectionContentInset turns it into a top margin.
 * FloatingActionArea is independent and lays a button over its child.
 */
#include "ui/page/SectionTabHeader.h"

#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/layout/Layout.h"
#include "ui/page/PagePaint.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/theme/Motion.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::ui {

double sectionHeaderOffsetOf(const QWidget* context) { return topInsetOf(context); }

namespace {

// Reads the header's geometry at paint time instead of keeping a flag, so arrange() has to call
// update() on it when the form changes. In the segmented form it paints nothing and just carries
// the switch.
class HeaderPanel : public QWidget {
 public:
  HeaderPanel(BackdropTabHeader* header, CardCornerRadii radius) : QWidget(header), header_(header), radius_(radius) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    if (header_->layoutGeometry().segmented) return;  // transparent
    FrostedPanelParams p;
    p.alpha = 230;
    p.blurRadius = 4;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(roundedPath(QRectF(rect()), radius_), frostedPanelFill(p, this));
  }

 private:
  BackdropTabHeader* header_;
  CardCornerRadii radius_;
};

}  // namespace

// Stays outside the anonymous namespace because the header declares tolvane::ui::SectionBody a
// friend. A class of that name inside it would be a different type, without access to params_,
// image_ and fadeProgress_.
class SectionBody : public QWidget {
 public:
  explicit SectionBody(BackdropTabHeader* header) : QWidget(header), header_(header) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const SectionHeaderGeometry g = header_->layoutGeometry();
    const bool framed = g.hasTabs && !g.segmented;
    const CardCornerRadii corners = framed ? CardCornerRadii{44, 44, 0, 0} : CardCornerRadii{};
    const QColor fill = header_->params_.bodyColor.value_or(secondaryColor(this));
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedPath(QRectF(rect()), corners);
    p.fillPath(shape, fill);
    p.setClipPath(shape);
    // The picture keeps out of the top 48 and sits in the bottom right corner. QRect's right() and
    // bottom() lie one short of the edge, hence the + 1 below: in an 800 by 600 body a 300 by 200
    // picture lands at (500, 400).
    const QRect area = rect().adjusted(0, 48, 0, 0);
    auto draw = [&](const QImage& image, double opacity) {
      if (image.isNull() || opacity <= 0) return;
      const QImage tinted = tintedPicture(image, area.size(), primaryColor(this));
      p.setOpacity(0.5 * opacity);
      p.drawImage(QPoint(area.right() + 1 - tinted.width(), area.bottom() + 1 - tinted.height()), tinted);
    };
    // Halfway through a fade both pictures are drawn at 0.25. At progress 1 the old one gets
    // opacity 0 and is skipped, so previous_ may stay set after the fade.
    draw(header_->previous_, 1 - header_->fadeProgress_);
    draw(header_->image_, header_->fadeProgress_);
    p.setOpacity(1);
    if (framed) {
      const QColor base = relativeLuminance(secondaryColor(this)) > 0.5 ? onPrimaryContainerOf(this) : onPrimaryColor(this);
      // The clip follows the same rounded edge and would trim the outline, so it goes first. The
      // inset of 0.5 centres the 1 wide pen on whole pixels.
      p.setClipping(false);
      p.setPen(QPen(withOpacity(base, 0.18), 1));
      p.setBrush(Qt::NoBrush);
      p.drawPath(roundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0), corners));
    }
  }

 private:
  BackdropTabHeader* header_;
};

BackdropTabHeader::BackdropTabHeader(BackdropTabHeaderParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), fade_(new QVariantAnimation(this)) {
  const int count = int(params_.tabs.size());
  int initial = params_.initialIndex;
  // A pending request that resolves for this page overrides initialIndex, so the right tab is
  // there from the start. It is just read here; followRequest() reports and clears it later.
  if (TabRequestSource* source = requests()) {
    if (const std::optional<TabRequest> pending = source->pendingTabRequest()) {
      if (const auto resolved = resolveTabRequest(*pending, params_.pageKey, params_.tabKeys)) initial = resolved->index;
    }
    connect(source, &TabRequestSource::tabRequestChanged, this, [this] { scheduleFollow(); });
  }
  controller_ = new PageTabController(count, initial, QVariant(), this);
  notifyTabChanges(controller_, this, params_.onTabChanged);

  body_ = new SectionBody(this);
  stack_ = new QStackedWidget(body_);
  // Attached to the stack so that the offset is meant for the views; it holds 0 until arrange()
  // sets the real value.
  offsetScope_ = new TopInsetScope(stack_, 0);
  for (QWidget* v : params_.views) stack_->addWidget(v);
  // With fewer views than tabs the index is held to the last view: index 2 with two views shows
  // view 1.
  stack_->setCurrentIndex(std::min(controller_->index(), int(stack_->count()) - 1));
  auto* bodyLayout = new QVBoxLayout(body_);
  bodyLayout->setContentsMargins(0, 0, 0, 0);
  bodyLayout->addWidget(stack_);

  panel_ = new HeaderPanel(this, params_.headerRadius);
  QList<PageTabEntry> entries;
  QList<SegmentOption> options;
  for (qsizetype i = 0; i < params_.tabs.size(); ++i) {
    const SectionTab& t = params_.tabs[i];
    entries.append({t.label, t.icon, params_.tabBadges.value(i)});
    options.append({t.label, t.icon});
  }
  tabBar_ = new PageTabStrip(entries, controller_, [this](int i) { controller_->animateTo(i); }, false, panel_);
  segmented_ = new SegmentedChoice(options, controller_->index(), [this](int i) { controller_->animateTo(i); },
                                   false, false, panel_);
  // Both switches only ask the controller to move, and the outcome comes back here, so a tap and a
  // followed request end in the same state. A tab without a view leaves the stack where it is.
  connect(controller_, &PageTabController::indexChanged, this, [this](int i) {
    segmented_->setSelectedIndex(i);
    if (i < stack_->count()) stack_->setCurrentIndex(i);
  });

  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    fadeProgress_ = v.toDouble();
    body_->update();
  });
  fade_->setStartValue(0.0);
  fade_->setEndValue(1.0);
  if (params_.backdropImage) image_ = loadAssetImage(*params_.backdropImage);
  // Has to come after the scope, the panel, the body and both switches exist, as arrange() uses
  // them all without checks.
  arrange();
  scheduleFollow();  // a request pending now is handled after this pass
}

TabRequestSource* BackdropTabHeader::requests() const {
  return params_.requests ? params_.requests : tabRequestSourceOrNull();
}

bool BackdropTabHeader::compactForm() const {
  if (params_.compact) return true;
  for (const QWidget* w = parentWidget(); w; w = w->parentWidget()) {
    if (qobject_cast<const BackdropTabHeader*>(w)) return true;
  }
  return false;
}

SectionHeaderGeometry BackdropTabHeader::layoutGeometry() const {
  return sectionHeaderGeometry(compactForm(), int(params_.tabs.size()), 0);
}

// compactForm() depends on the ancestors, so the form can change without a resize. ParentChange
// reaches just the widget that was moved; Show also catches the case where an ancestor was put
// into another header.
bool BackdropTabHeader::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show) arrange();
  return QWidget::event(e);
}

void BackdropTabHeader::resizeEvent(QResizeEvent*) { arrange(); }

// Both switches exist at all times and visibility picks the form, so changing it needs no rebuild.
void BackdropTabHeader::arrange() {
  const SectionHeaderGeometry g = layoutGeometry();
  offsetScope_->setValue(g.headerOffset);
  panel_->setGeometry(0, 0, width(), g.panelHeight);
  body_->setGeometry(0, g.bodyTop, width(), std::max(0, height() - g.bodyTop));
  // The views are clipped to the body's rounded top as well.
  if (g.hasTabs && !g.segmented && !body_->size().isEmpty()) {
    // The views are square children and would cover the body's rounded top without this mask. It
    // is built from the current size, so each resize renews it, and the other form has to clear
    // it.
    const QPainterPath shape = roundedPath(QRectF(body_->rect()), CardCornerRadii{44, 44, 0, 0});
    body_->setMask(QRegion(shape.toFillPolygon().toPolygon()));
  } else {
    body_->clearMask();
  }
  tabBar_->setVisible(g.hasTabs && !g.segmented);
  segmented_->setVisible(g.segmented);
  if (g.hasTabs && !g.segmented) tabBar_->setGeometry(0, g.topInset, width(), g.tabArea);
  if (g.segmented) {
    const QSize s = segmented_->sizeHint();
    const int w = std::min(s.width(), std::max(0, width() - 40));
    segmented_->setGeometry((width() - w) / 2, g.topInset + 16, w, s.height());
  }
  // The segmented switch floats over the body; otherwise the body covers
  // the lower part of the panel.
  if (g.segmented) panel_->raise();
  else body_->raise();
  panel_->update();
  body_->update();
}

// Several changes within one event loop turn lead to a single followRequest(). The flag is cleared
// before that call, so a change signalled while it runs can queue another turn.
void BackdropTabHeader::scheduleFollow() {
  if (followQueued_) return;
  followQueued_ = true;
  QTimer::singleShot(0, this, [this] {
    followQueued_ = false;
    followRequest();
  });
}

void BackdropTabHeader::followRequest() {
  TabRequestSource* source = requests();
  if (!source) return;
  const std::optional<TabRequest> pending = source->pendingTabRequest();
  if (!pending) return;
  const std::optional<ResolvedTabRequest> resolved = resolveTabRequest(*pending, params_.pageKey, params_.tabKeys);
  // The controller is touched only after the index has passed both bounds. The callback below runs
  // even if the requested tab was already selected.
  if (!resolved || resolved->index >= controller_->tabCount() || resolved->index >= params_.tabs.size()) return;
  controller_->jumpTo(resolved->index);
  if (params_.onTabChanged) params_.onTabChanged(resolved->index);
  // Through an alias the request stays for the nested header it names.
  if (resolved->direct) source->clearTabRequest();
}

void BackdropTabHeader::setBackdropImage(std::optional<QString> asset) {
  if (asset == params_.backdropImage) return;
  params_.backdropImage = asset;
  // The picture shown so far becomes the one fading out. With no new asset image_ is null and is
  // skipped in painting, so the old picture simply fades away.
  previous_ = image_;
  image_ = asset ? loadAssetImage(*asset) : QImage();
  fade_->stop();
  const int ms = motionDuration(kBackdropFadeMs);
  // No animation will run to move the progress, so the end state is set by hand and the old
  // picture dropped.
  if (ms == 0) {
    fadeProgress_ = 1;
    previous_ = QImage();
    body_->update();
    return;
  }
  fadeProgress_ = 0;
  fade_->setDuration(ms);
  fade_->start();
}

// SectionContentInset ----------------------------------------------------------------

SectionContentInset::SectionContentInset(QWidget* child, QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 16, 0, 0);
  if (child) layout->addWidget(child);
}

int SectionContentInset::topInset() const { return layout()->contentsMargins().top(); }

bool SectionContentInset::event(QEvent* e) {
  if (e->type() == QEvent::ParentChange || e->type() == QEvent::Show || e->type() == QEvent::Polish) refresh();
  return QWidget::event(e);
}

// Finds the scope again on every call, as a move may have put this widget under another header.
// The old connection is cut first, or the former header would go on triggering refreshes; scope_
// is a QPointer and reads null once its scope is gone.
void SectionContentInset::refresh() {
  TopInsetScope* scope = nearestScope<TopInsetScope>(parentWidget());
  if (scope != scope_) {
    if (scope_) disconnect(scope_, nullptr, this, nullptr);
    scope_ = scope;
    if (scope_) connect(scope_, &ScopeBase::changed, this, [this] { refresh(); });
  }
  const int top = int(sectionHeaderOffsetOf(parentWidget())) + 16;
  QMargins m = layout()->contentsMargins();
  // An offset of 54 gives a margin of 70. An unchanged margin returns early and spares another
  // layout pass.
  if (m.top() == top) return;
  m.setTop(top);
  layout()->setContentsMargins(m);
}

// FloatingActionArea -------------------------------------------------------------------

FloatingActionArea::FloatingActionArea(QWidget* child, QString label, IconGlyph icon, std::function<void()> onPressed,
                                       QWidget* parent)
    : QWidget(parent), child_(child) {
  if (child_) child_->setParent(this);
  ButtonParams p;
  p.label = std::move(label);
  p.icon = icon;
  p.onPressed = std::move(onPressed);
  p.backgroundColor = primaryContainerOf(this);
  p.foregroundColor = onPrimaryContainerOf(this);
  button_ = makeFilledButton(p, this);
}

// There is no layout here, so this is where both widgets get their place. In a 400 by 300 area a
// 120 by 40 button goes to (256, 236), raised so that the child cannot cover it.
void FloatingActionArea::resizeEvent(QResizeEvent*) {
  if (child_) child_->setGeometry(rect());
  const QSize s = button_->sizeHint();
  button_->setGeometry(width() - 24 - s.width(), height() - 24 - s.height(), s.width(), s.height());
  button_->raise();
}

}  // namespace tolvane::ui
