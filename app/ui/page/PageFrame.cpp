/*
 * Builds the frame around a page: breadcrumbs, a header with title and back button, a bar of
 * actions at the bottom, and a body with tab views. The header and the bar both follow their
 * window through watchWindow(), but react differently. The header lays out the same widgets anew
 * at once when the orientation changes; the bar deletes its widgets and builds them again in a
 * later pass, because its form depends on measured widths. The body follows a PageTabController
 * and paints the surface its views stand on.
 */
#include "ui/page/PageFrame.h"

#include "ui/ActiveViewTracker.h"

#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/layout/Layout.h"
#include "ui/cards/Cards.h"
#include "ui/page/PagePaint.h"
#include "ui/page/StyledText.h"
#include "ui/theme/Theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>

#include <algorithm>
#include <QVBoxLayout>

#include <cmath>
#include <limits>

namespace tolvane::ui {

namespace {

// Runs onTap on a click of the whole text.
class CrumbText : public StyledText {
 public:
  CrumbText(QString text, TextStyle style, std::function<void()> onTap)
      : StyledText(std::move(text), std::move(style)), onTap_(std::move(onTap)) {
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  // Accepting the press keeps it from going on to the widgets behind the crumb.
  void mousePressEvent(QMouseEvent* e) override { e->accept(); }
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (onTap_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

// Follows the resizes of the widget's window.
void watchWindow(QWidget* self, QPointer<QWidget>& watched) {
  // Can be called as often as wanted: the same window again changes nothing, and a new one takes
  // the filter over from the old. A widget that is its own window is not watched, since its own
  // resizeEvent() tells it the same. The QPointer turns null when the window is destroyed, so no
  // filter is removed from a deleted object.
  QWidget* window = self->window();
  if (window == self || window == watched) return;
  if (watched) watched->removeEventFilter(self);
  watched = window;
  window->installEventFilter(self);
}

}  // namespace

// Breadcrumbs ----------------------------------------------------------------------

std::optional<QList<BreadcrumbItem>> scaffoldBreadcrumbs(const ActiveViewTracker& tracker,
                                                         const std::optional<QString>& key, const QString& ownLabel,
                                                         std::function<void()> onSection) {
  // No value means that the page shows no breadcrumbs, which is the case without a label of its
  // own.
  if (ownLabel.isEmpty()) return std::nullopt;
  QList<BreadcrumbItem> steps;
  if (const auto& section = tracker.currentSection(); section && !section->isEmpty())
    steps << BreadcrumbItem{*section, std::move(onSection)};
  if (key) {
    const QList<ViewTrailEntry>& entries = tracker.entries();
    // The trail is followed up to the page's own entry, and what was opened after it is left out.
    // With the section S and the entries A, B, C, the page of B gets S › A › B. If the key is not
    // in the trail, no entry is taken over and the section alone comes before the label.
    const auto own =
        std::find_if(entries.cbegin(), entries.cend(), [&](const ViewTrailEntry& e) { return e.key == *key; });
    if (own != entries.cend())
      for (auto it = entries.cbegin(); it != own; ++it) steps << BreadcrumbItem{it->label, it->onReturn};
  }
  // A label with nothing before it would lead nowhere, so it is dropped too.
  if (steps.isEmpty()) return std::nullopt;
  // The page itself is the last step and has no action, so CrumbText gives it no hand cursor and
  // ignores clicks.
  steps << BreadcrumbItem{ownLabel, {}};
  return steps;
}

// The crumbs stand in a scroll area with both bars off, so a long trail is cut at the edge instead
// of widening the page.
Breadcrumbs::Breadcrumbs(QList<BreadcrumbItem> items, QWidget* parent) : QWidget(parent) {
  auto* scroll = new QScrollArea(this);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidgetResizable(true);
  scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
  // The area, its viewport and the strip each paint a background of their own, so each has to be
  // made transparent for the header's panel to show.
  scroll->viewport()->setAutoFillBackground(false);
  scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* strip = new QWidget();
  strip->setAutoFillBackground(false);
  strip->setStyleSheet(QStringLiteral("background: transparent;"));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  const TextStyle body = bodyMediumStyleOf(this);
  const QColor fg = onPrimaryColor(this);
  for (int i = 0; i < items.size(); ++i) {
    if (i > 0) {
      row->addSpacing(8);
      auto* sep = new StyledText(QStringLiteral("›"), body.withColor(withAlpha(fg, 140)));
      row->addWidget(sep);
      // parts_ holds crumbs and separators in the order shown: three items give five parts, with
      // crumb i at index 2 * i.
      parts_.append(sep);
      row->addSpacing(8);
    }
    const bool last = i == items.size() - 1;
    const TextStyle style = last ? body.withWeight(700).withColor(fg) : body.withWeight(400).withColor(withAlpha(fg, 200));
    auto* crumb = new CrumbText(items[i].label, style, items[i].onTap);
    row->addWidget(crumb);
    parts_.append(crumb);
  }
  // Keeps the crumbs together at the left when the strip is wider than they are.
  row->addStretch(1);
  scroll->setWidget(strip);
  auto* own = new QVBoxLayout(this);
  own->setContentsMargins(0, 0, 0, 0);
  own->addWidget(scroll);
}

// PageHeader -------------------------------------------------------------------------

PageHeader::PageHeader(PageHeaderParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  body_ = new QWidget();
  auto* column = new QVBoxLayout(body_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (!params_.breadcrumbs.isEmpty()) {
    auto* band = new QWidget();
    // The 26 is counted again in sizeHint() and has to stay the same there. The top margin of 8
    // leaves 18 for the crumbs.
    band->setFixedHeight(26);
    auto* bandLayout = new QHBoxLayout(band);
    bandLayout->setContentsMargins(16, 8, 168, 0);
    breadcrumbs_ = new Breadcrumbs(params_.breadcrumbs);
    bandLayout->addWidget(breadcrumbs_);
    column->addWidget(band);
  }
  auto* titleRow = new QWidget();
  row_ = new QHBoxLayout(titleRow);
  row_->setSpacing(0);
  if (!params_.hideBack) {
    // Parented at once: shown before it joins a layout, a button without a
    // parent would become a window of its own and take the focus.
    back_ = new BackIconButton(params_.onBack, titleRow);
  }
  if (params_.titleElement) {
    title_ = params_.titleElement;
  } else {
    title_ = new StyledText(params_.title, themeTitleStyle(this).withColor(onPrimaryColor(this)), 2,
                            Qt::AlignCenter);
  }
  if (params_.titleMaxWidth) title_->setMaximumWidth(*params_.titleMaxWidth);
  // Stands opposite the back button in the landscape form, so that the title stays near the middle
  // of the row.
  backSpacer_ = new QWidget();
  backSpacer_->setFixedWidth(48);
  column->addWidget(titleRow);

  FrostedPanelParams panel;
  panel.color = params_.color.value_or(secondaryColor(this));
  // The same rule as in panelAlpha(); the two have to change together.
  panel.alpha = params_.tabStrip ? 255 : 200;
  panel.blurRadius = 4;
  panel.padding = QMargins(0, params_.topInset, 0, 0);
  panel_ = new FrostedPanel(panel, body_);
  auto* own = new QVBoxLayout(this);
  own->setContentsMargins(0, 0, 0, 0);
  own->addWidget(panel_);
  // With a fixed vertical policy the height is what sizeHint() says.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  arrange();
}

PageHeader::~PageHeader() {
  // The spacer waits outside any layout while a title element, a tab strip
  // or the portrait form leaves it out: it is only the header's own then.
  if (backSpacer_ && !backSpacer_->parent()) delete backSpacer_;
}

int PageHeader::panelAlpha() const { return params_.tabStrip ? 255 : 200; }

// The || binds more tightly than the ?:, so a tab strip or a title element gives 96 and a plain
// title 72.
int PageHeader::titleRowHeight() const { return params_.tabStrip || params_.titleElement ? 96 : 72; }

QSize PageHeader::sizeHint() const {
  // The height is added up from constants rather than asked of the layout: an inset of 24 with
  // breadcrumbs and a plain title gives 24 + 26 + 72 = 122.
  return QSize(QWidget::sizeHint().width(), params_.topInset + (breadcrumbs_ ? 26 : 0) + titleRowHeight());
}

bool PageHeader::event(QEvent* e) {
  // The orientation is asked again here, as the window may not have been known when the
  // constructor ran.
  if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) {
    watchWindow(this, watchedWindow_);
    arrange();
  }
  return QWidget::event(e);
}

bool PageHeader::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) arrange();
  return QWidget::eventFilter(watched, event);
}

// Does nothing while the orientation stays the same, so it is cheap to call on each resize. The
// forms are tried in order: tab strip, title element, portrait, landscape. Emptying the row leaves
// its widgets as children of the title row, so each form has to hide the ones it does not use.
void PageHeader::arrange() {
  const bool portrait = isPortrait(this);
  if (arrangedPortrait_ == portrait) return;
  arrangedPortrait_ = portrait;
  while (QLayoutItem* item = row_->takeAt(0)) delete item;  // the widgets stay
  QWidget* titleRow = row_->parentWidget();
  titleRow->setFixedHeight(titleRowHeight());
  // Null for a title element that is not a StyledText; its style is then left alone.
  auto* title = dynamic_cast<StyledText*>(title_);
  if (params_.tabStrip) {
    row_->setContentsMargins(8, 8, 0, 0);
    const bool withBack = back_ && !portrait;
    if (back_) back_->setVisible(withBack);
    if (withBack) row_->addWidget(back_, 0, Qt::AlignVCenter);
    if (title) {
      title->setStyle(themeTitleStyle(this).withColor(onPrimaryColor(this)));
      title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    // Aligned left without a stretch, the title keeps its own width and the strip gets the rest of
    // the row.
    row_->addWidget(title_, 0, Qt::AlignVCenter | Qt::AlignLeft);
    row_->addSpacing(8);
    row_->addWidget(params_.tabStrip, 1, Qt::AlignBottom);
    backSpacer_->hide();
    return;
  }
  if (params_.titleElement) {
    row_->setContentsMargins(8, 16, 0, 16);
    if (back_) {
      back_->show();
      row_->addWidget(back_, 0, Qt::AlignVCenter);
    }
    row_->addWidget(title_, 1);
    backSpacer_->hide();
    return;
  }
  if (portrait) {
    row_->setContentsMargins(16, 0, 16, 0);
    if (back_) back_->hide();
    backSpacer_->hide();
    row_->addWidget(title_, 1);
    return;
  }
  row_->setContentsMargins(8, 0, 8, 0);
  if (back_) {
    back_->show();
    row_->addWidget(back_, 0, Qt::AlignVCenter);
    row_->addSpacing(8);
  }
  row_->addWidget(title_, 1);
  // Repeats the gap and the button's place on the right side; without a back button there is
  // nothing to balance.
  if (back_) {
    row_->addSpacing(8);
    backSpacer_->show();
    row_->addWidget(backSpacer_);
  }
}

// PageActionBar --------------------------------------------------------------------------

namespace {
class TopLine : public QWidget {
 public:
  explicit TopLine(QColor color) : color_(color) { setFixedHeight(1); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), color_);
  }

 private:
  QColor color_;
};
}  // namespace

PageActionBar::PageActionBar(PageActionBarParams params, QWidget* parent) : QWidget(parent), params_(std::move(params)) {
  setProperty(kObstructionKindProperty, QStringLiteral("bottomBar"));
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  if (params_.leading) params_.leading->setParent(this);
  auto* own = new QVBoxLayout(this);
  own->setContentsMargins(0, 0, 0, 0);
  own->setSpacing(0);
  rebuild();
}

PageActionBar::~PageActionBar() = default;

// The counterpart of the header, whose plain and tabbed forms hide their back button in portrait.
bool PageActionBar::backShown() const { return !params_.hideBack && isPortrait(this); }

// The first action counts by its label, the others by isSet(). Since backShown() depends on the
// orientation, the same bar can be empty in landscape, with a size hint of 0 × 0, and hold a back
// button in portrait.
bool PageActionBar::isEmptyBar() const {
  const PageActionBarParams& p = params_;
  const bool primary = !p.primaryLabel.isEmpty() || p.primaryIcon.has_value();
  const bool further = p.actionA.isSet() || p.actionB.isSet() || p.actionC.isSet() || p.actionD.isSet();
  return !primary && p.firstAction.label.isEmpty() && !further && !p.shareMenu && !backShown() && !p.leading;
}

// Measures the full labels from the params, not the widgets shown. The result is therefore the
// same in both forms; measured from the compact buttons, the bar would seem to fit, go back to
// labels, no longer fit, and keep switching.
double PageActionBar::measuredWidth() const {
  const QFontMetricsF fm(titleMediumStyleOf(this).font());
  ActionBarMeasure m;
  m.backShown = backShown();
  m.hasLeading = params_.leading != nullptr;
  for (const PageAction* a : {&params_.actionA, &params_.actionB, &params_.actionC, &params_.actionD,
                              &params_.firstAction}) {
    if (!a->label.isEmpty()) m.actionLabelWidths.append(fm.horizontalAdvance(a->label));
  }
  if (params_.shareMenu) {
    m.shareLabelWidth = fm.horizontalAdvance(params_.shareMenu->shownLabel());
    m.shareSingleAction = params_.shareMenu->isSingleAction();
  }
  // A primary button with just an icon is passed with a label width of 0, so that it still counts
  // as present.
  if (!params_.primaryLabel.isEmpty() || params_.primaryIcon) m.primaryLabelWidth = fm.horizontalAdvance(params_.primaryLabel);
  return actionBarMeasuredWidth(m);
}

bool PageActionBar::wantCompact() const {
  // The threshold for the window's width depends on which of these two actions has a label.
  const int threshold = actionBarCompactThreshold(!params_.firstAction.label.isEmpty(), !params_.actionD.label.isEmpty());
  // Before a layout has given the bar its width, the width is unbounded.
  const double available = testAttribute(Qt::WA_Resized) || isVisible() ? double(width())
                                                                        : std::numeric_limits<double>::infinity();
  return actionBarCompact(windowSizeOf(this).width(), threshold, measuredWidth(), available);
}

QSize PageActionBar::sizeHint() const {
  if (isEmptyBar()) return QSize(0, 0);
  return QWidget::sizeHint();
}

bool PageActionBar::event(QEvent* e) {
  if (e->type() == QEvent::Show || e->type() == QEvent::ParentChange) {
    watchWindow(this, watchedWindow_);
    // Queued rather than done here, since a rebuild deletes child widgets and would do so in the
    // middle of handling an event.
    scheduleRebuild();
  }
  return QWidget::event(e);
}

bool PageActionBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) scheduleRebuild();
  return QWidget::eventFilter(watched, event);
}

void PageActionBar::resizeEvent(QResizeEvent*) { scheduleRebuild(); }

void PageActionBar::scheduleRebuild() {
  // Measured values are applied in the next pass, and only when they changed.
  if (rebuildQueued_) return;
  rebuildQueued_ = true;
  // However many resizes come before the timer fires, they lead to one check. With the bar as its
  // context, the timer does not call into a bar that has been destroyed meanwhile.
  QTimer::singleShot(0, this, [this] {
    rebuildQueued_ = false;
    // These two values decide the form. A rebuild can itself resize the bar and queue another
    // check, and this comparison ends that circle.
    if (builtCompact_ == wantCompact() && builtBack_ == backShown()) return;
    rebuild();
  });
}

// Throws the old widgets away and builds the bar from params_ again, so pointers to its buttons do
// not outlive a rebuild. The widths are judged first and noted as built, for the comparison in
// scheduleRebuild().
void PageActionBar::rebuild() {
  compact_ = wantCompact();
  builtCompact_ = compact_;
  builtBack_ = backShown();
  // Takes the leading widget out of the old row first; as a child of the panel it would be deleted
  // with it below.
  if (params_.leading) params_.leading->setParent(this);
  if (panel_) {
    delete panel_;
    panel_ = nullptr;
  }
  auto* own = static_cast<QVBoxLayout*>(layout());
  // Deleting the panel has already removed its item, so what is left here is the thin line on top.
  // The layout itself stays for the new widgets.
  while (QLayoutItem* item = own->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // These pointed to widgets that were just deleted.
  back_ = primary_ = share_ = nullptr;
  actions_.clear();
  if (isEmptyBar()) {
    updateGeometry();
    return;
  }
  const QColor bar = params_.barColor.value_or(primaryColor(this));
  // The line takes its colour by the brightness of the bar, so that it stands out on a light bar
  // as well as on a dark one.
  const QColor lineBase = relativeLuminance(bar) > 0.5 ? onPrimaryContainerOf(this) : onPrimaryColor(this);
  own->addWidget(new TopLine(withOpacity(lineBase, 0.18)));

  row_ = new QWidget();
  auto* row = new QHBoxLayout(row_);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  if (backShown()) {
    back_ = new BackIconButton(params_.onBack);
    row->addWidget(back_, 0, Qt::AlignVCenter);
  }
  if (params_.leading) {
    // The leading widget or else the stretch takes the free width, which pushes the actions to the
    // right.
    row->addWidget(params_.leading, 1, Qt::AlignLeft | Qt::AlignVCenter);
    // Changing the parent has hidden it, so it has to be shown again.
    params_.leading->show();
  } else {
    row->addStretch(1);
  }

  // With `always` a label is enough to get a button, otherwise isSet() decides. In the compact
  // form an action with an icon becomes an icon button with its label as the tooltip; one without
  // an icon keeps its label there too.
  auto addAction = [&](const PageAction& a, bool always) {
    if (!(always ? !a.label.isEmpty() : a.isSet())) return;
    QWidget* w = nullptr;
    if (compact_ && a.icon) {
      IconButtonParams ip;
      ip.icon = *a.icon;
      ip.onPressed = a.onPressed;
      ip.size = 40;
      ip.tooltip = a.label;
      w = new IconActionButton(ip);
    } else {
      ButtonParams bp;
      bp.label = a.label;
      bp.onPressed = a.onPressed;
      // An action that is shown for its label alone gets no icon.
      bp.icon = a.isSet() ? a.icon : std::nullopt;
      bp.borderColor = params_.outlineColor;
      w = makeOutlineButton(bp);
    }
    actions_.append(w);
    row->addWidget(w, 0, Qt::AlignVCenter);
  };
  addAction(params_.actionA, false);
  addAction(params_.actionB, false);
  addAction(params_.actionC, false);
  addAction(params_.actionD, false);
  addAction(params_.firstAction, true);
  if (params_.shareMenu) {
    share_ = makeShareMenuButton(*params_.shareMenu, compact_);
    actions_.append(share_);
    row->addWidget(share_, 0, Qt::AlignVCenter);
  }
  const bool hasPrimary = !params_.primaryLabel.isEmpty() || params_.primaryIcon;
  if (hasPrimary) {
    if (compact_ && params_.primaryIcon && !params_.keepPrimaryLabelled) {
      IconButtonParams ip;
      ip.icon = *params_.primaryIcon;
      ip.size = 40;
      if (params_.primaryLockReason) {
        // The inner button is made without onPressed, so a click on the locked form cannot run
        // onPrimary.
        primary_ = new LockedButton(*params_.primaryLockReason, std::nullopt, new IconActionButton(ip));
      } else {
        ip.onPressed = params_.onPrimary;
        primary_ = new IconActionButton(ip);
      }
    } else {
      ButtonParams bp;
      bp.label = params_.primaryLabel;
      bp.onPressed = params_.onPrimary;
      // The labelled form always has an icon, an arrow if none is given.
      bp.icon = params_.primaryIcon.value_or(icons::arrowForward);
      bp.backgroundColor = primaryContainerOf(this);
      bp.foregroundColor = onPrimaryContainerOf(this);
      bp.lockReason = params_.primaryLockReason;
      primary_ = makeFilledButton(bp);
    }
    actions_.append(primary_);
    row->addWidget(primary_, 0, Qt::AlignVCenter);
    if (compact_) row->addWidget(new QWidget());  // closes the row
  }

  FrostedPanelParams pp;
  pp.color = bar;
  // Opaque: Qt Widgets draws no blur behind a panel, and a translucent fill
  // alone lets the page's content show sharp through the bar.
  pp.alpha = 255;
  pp.blurRadius = 4;
  pp.padding = QMargins(0, 0, 0, bottomInsetAbove40(this));
  panel_ = new FrostedPanel(pp, new PanelCard(row_));
  own->addWidget(panel_);
  updateGeometry();
}

// TabbedPageBody ---------------------------------------------------------------------

class TabbedSurface : public QWidget {
 public:
  // Reads the params and the image of the body when it paints, so it holds no copies that could
  // fall behind. The body is its parent and outlives it.
  explicit TabbedSurface(TabbedPageBody* body) : QWidget(body), body_(body) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    const QColor fill = body_->params_.surfaceColor.value_or(secondaryColor(this));
    const CardCornerRadii corners{44, 44, 0, 0};
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = roundedPath(QRectF(rect()), corners);
    p.fillPath(shape, fill);
    if (!body_->image_.isNull()) {
      // As the page's own background: in the primary colour at the bottom
      // right, so the picture runs into the surface's lower edge. Hung from
      // the top and white it ended halfway down in a straight edge, a
      // lighter rectangle over the views' rows.
      const QRect area = rect().adjusted(0, 48, 0, 0);
      const QImage tinted =
          tintedPicture(body_->image_, area.size(), body_->params_.backdropTint.value_or(primaryColor(this)));
      // The clip keeps the picture inside the rounded top; it is lifted again before the border,
      // which runs along that same edge.
      p.setClipPath(shape);
      p.setOpacity(0.5);
      // QRect::right() and bottom() name the last pixel, one less than the edge. On a surface of
      // 800 × 600 a picture of 300 × 200 is drawn at (500, 400) and ends flush with the corner.
      p.drawImage(QPoint(area.right() + 1 - tinted.width(), area.bottom() + 1 - tinted.height()), tinted);
      p.setOpacity(1);
      p.setClipping(false);
    }
    const QColor base = relativeLuminance(fill) > 0.5 ? onPrimaryContainerOf(this) : onPrimaryColor(this);
    p.setPen(QPen(withOpacity(base, 0.18), 1));
    p.setBrush(Qt::NoBrush);
    // The half pixel puts the 1 wide line on the middle of the pixels, so it is not smeared over
    // two. The lower side stays on the edge.
    p.drawPath(roundedPath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, 0), corners));
  }
  void resizeEvent(QResizeEvent*) override {
    // The views are clipped to the rounded top as well.
    if (size().isEmpty()) return;
    // A mask cuts child widgets too, which the painted shape does not. It is fixed to one size, so
    // each resize makes it anew, and its radii have to match those in paintEvent().
    setMask(QRegion(roundedPath(QRectF(rect()), CardCornerRadii{44, 44, 0, 0}).toFillPolygon().toPolygon()));
  }

 private:
  TabbedPageBody* body_;
};

TabbedPageBody::TabbedPageBody(TabbedPageBodyParams params, PageTabController* controller, QWidget* parent)
    : QWidget(parent), params_(std::move(params)), controller_(controller) {
  // The tab views below find the selection through their ancestors.
  provideTabController(this, controller_);
  surface_ = new TabbedSurface(this);
  auto* column = new QVBoxLayout(surface_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  if (params_.header) column->addWidget(params_.header);
  stack_ = new QStackedWidget();
  // The position in the stack is the tab's index, so the views must come in the order of the tabs.
  for (QWidget* v : params_.views) stack_->addWidget(v);
  column->addWidget(stack_, 1);
  if (params_.backdropImage) image_ = loadAssetImage(*params_.backdropImage);
  if (params_.tabsInBody) {
    FrostedPanelParams band;
    band.color = params_.bandColor.value_or(primaryColor(this));
    band.alpha = 230;
    band.blurRadius = 4;
    band.padding = QMargins(0, 44, 0, 0);
    strip_ = new PageTabStrip(params_.tabs, controller_, [this](int i) {
      if (params_.onTabChanged) params_.onTabChanged(i);
    });
    auto* holder = new QWidget();
    auto* h = new QVBoxLayout(holder);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(strip_, 0, Qt::AlignTop);
    h->addStretch(1);
    band_ = new FrostedPanel(band, holder, this);
    // The band was made after the surface and would cover its rounded top; raised, the surface
    // lies over the lower part of the band.
    surface_->raise();
  }
  if (controller_) {
    // The controller may already stand on a later tab, and its view is then shown from the start.
    // An index without a view leaves the stack as it is, here and on later changes.
    if (controller_->index() < stack_->count()) stack_->setCurrentIndex(controller_->index());
    connect(controller_, &PageTabController::indexChanged, this, [this](int i) {
      if (i < stack_->count()) stack_->setCurrentIndex(i);
    });
    // Tells the page each settled index, a jump at once and a move once it
    // is over: made after the stack's connection, so that the page hears a
    // jump with its view already shown (its parts then stand where they
    // will, for whatever the page does with them).
    (new TabIndexReporter(nullptr, params_.onTabChanged, surface_))->hide();
  }
}

QWidget* TabbedPageBody::currentView() const { return stack_->currentWidget(); }

QList<QWidget*> TabbedPageBody::views() const {
  QList<QWidget*> out;
  for (int i = 0; i < stack_->count(); ++i) out << stack_->widget(i);
  return out;
}

void TabbedPageBody::resizeEvent(QResizeEvent*) {
  if (band_) {
    // The band reaches from 0 to 116 and the surface starts at 72. The overlap of 44 equals the
    // corner radius, so the band's colour fills the two corners cut from the surface. Below a
    // height of 72 the surface gets a height of 0, not a negative one.
    band_->setGeometry(0, 0, width(), 116);
    surface_->setGeometry(0, 72, width(), std::max(0, height() - 72));
  } else {
    surface_->setGeometry(rect());
  }
}

void TabbedPageBody::paintEvent(QPaintEvent*) {
  // With a band the colour behind the corners comes from it; without one the body paints it
  // itself.
  if (band_) return;
  QPainter p(this);
  p.fillRect(rect(), params_.bandColor.value_or(primaryColor(this)));
}

}  // namespace tolvane::ui
