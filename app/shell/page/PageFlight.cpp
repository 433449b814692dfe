#include "shell/page/PageFlight.h"

#include "ui/layout/Layout.h"
#include "ui/motion/DetailHeroFlight.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QQueue>
#include <QScreen>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvane::shell {

namespace {

constexpr char kRadiusProperty[] = "tolFlightCornerRadius";
constexpr char kColorProperty[] = "tolFlightColor";
constexpr char kTagProperty[] = "tolFlightTag";
constexpr char kHeroTagProperty[] = "tolHeroTag";
constexpr char kHeroRadiusProperty[] = "tolHeroCornerRadius";
constexpr char kHeroColorProperty[] = "tolHeroColor";
// A surface counts when it covers this share of the page both ways.
constexpr double kCoverShare = 0.9;
constexpr double kMinOpacity = 0.5;
// Widget trees are far smaller than a page's elements; a walk that reaches
// the limit gives up with its fallback.
constexpr int kSurfaceWalkLimit = 201;
constexpr int kMarkerWalkLimit = 6001;
constexpr double kStartScale = 0.85;

bool covers(const QWidget* w, const QSizeF& page) {
  return w->width() >= kCoverShare * page.width() && w->height() >= kCoverShare * page.height();
}

// Breadth-first over the page's shown widgets, the page first; stops when
// `visit` answers true or the limit is reached. With `unshownPage` the
// page may not have shown yet (a page being pushed): only widgets hidden
// on purpose are left out.
template <class Visit>
void walkBreadthFirst(const QWidget* page, int limit, Visit visit, bool unshownPage = false) {
  QQueue<const QWidget*> queue;
  queue.enqueue(page);
  int visited = 0;
  while (!queue.isEmpty() && visited < limit) {
    const QWidget* w = queue.dequeue();
    ++visited;
    if (visit(w)) return;
    for (const QObject* child : w->children()) {
      const auto* cw = qobject_cast<const QWidget*>(child);
      if (!cw || cw->isWindow()) continue;
      const bool leftOut = cw->isHidden() && (!unshownPage || cw->testAttribute(Qt::WA_WState_ExplicitShowHide));
      if (!leftOut) queue.enqueue(cw);
    }
  }
}

bool finite(const QRectF& r) {
  return std::isfinite(r.left()) && std::isfinite(r.top()) && std::isfinite(r.right()) && std::isfinite(r.bottom());
}

QPixmap grabOf(QWidget* w) { return w ? w->grab() : QPixmap(); }

}  // namespace

void declareFlightSurface(QWidget* widget, double cornerRadius, std::optional<QColor> color) {
  if (!widget) return;
  widget->setProperty(kRadiusProperty, cornerRadius);
  widget->setProperty(kColorProperty, color ? QVariant(*color) : QVariant());
}

FlightOriginMarker::FlightOriginMarker(QWidget* child, double borderRadius, bool circle, QWidget* parent)
    : QWidget(parent), child_(child), radius_(borderRadius), circle_(circle) {
  auto* box = new QVBoxLayout(this);
  box->setContentsMargins(0, 0, 0, 0);
  if (child) box->addWidget(child);
}

std::optional<QSizeF> pageSizeOf(const QWidget* page) {
  // A widget that was never shown nor sized has only Qt's default size.
  if (!page || page->size().isEmpty() || !(page->isVisible() || page->testAttribute(Qt::WA_Resized)))
    return std::nullopt;
  return QSizeF(page->size());
}

double findPageCornerRadius(const QWidget* page) {
  const auto size = pageSizeOf(page);
  if (!size) return 0;
  double found = 0;
  walkBreadthFirst(page, kSurfaceWalkLimit, [&](const QWidget* w) {
    const QVariant radius = w->property(kRadiusProperty);
    if (!radius.isValid() || !covers(w, *size)) return false;
    const double r = radius.toDouble();
    if (r <= 0) return false;
    found = r;
    return true;
  });
  return found;
}

std::optional<QColor> findPageBackgroundColor(const QWidget* page) {
  const auto size = pageSizeOf(page);
  if (!size) return std::nullopt;
  std::optional<QColor> found;
  walkBreadthFirst(page, kSurfaceWalkLimit, [&](const QWidget* w) {
    const QVariant color = w->property(kColorProperty);
    if (!color.isValid() || !covers(w, *size)) return false;
    const QColor c = color.value<QColor>();
    if (!c.isValid() || c.alphaF() < kMinOpacity) return false;
    found = c;
    return true;
  });
  return found;
}

void declarePageFlightTag(QWidget* page, const QString& tag) { page->setProperty(kTagProperty, tag); }

QString pageFlightTag(const QWidget* page) { return page ? page->property(kTagProperty).toString() : QString(); }

namespace {

const FlightOriginMarker* markerServing(const QWidget* page, const QString& tag, bool tagOnly) {
  const FlightOriginMarker* marker = nullptr;
  walkBreadthFirst(page, kMarkerWalkLimit, [&](const QWidget* w) {
    const auto* m = qobject_cast<const FlightOriginMarker*>(w);
    if (m && (m->flightTag() == tag || (!tagOnly && m->flightTag().isEmpty()))) marker = m;
    return marker != nullptr;
  });
  return marker;
}

}  // namespace

bool holdsFlightOrigin(const QWidget* page, const QString& tag) {
  return page && !tag.isEmpty() && page->isVisible() && markerServing(page, tag, true);
}

std::optional<FlightOrigin> findOriginMarker(const QWidget* page, const QString& tag) {
  if (!pageSizeOf(page) || !page->isVisible()) return std::nullopt;
  const FlightOriginMarker* marker = markerServing(page, tag, false);
  if (!marker) return std::nullopt;
  const QRectF area(QPointF(marker->mapTo(page, QPoint(0, 0))), QSizeF(marker->size()));
  if (!finite(area) || !(area.left() < area.right()) || !(area.top() < area.bottom())) return std::nullopt;
  FlightOrigin origin;
  origin.area = area;
  origin.radius = marker->circle() ? std::min(area.width(), area.height()) / 2 : marker->borderRadius();
  origin.content = marker->content();
  return origin;
}

PageFlightInputs pageFlightInputs(FlightDirection direction, const QWidget* originPage, const QWidget* targetPage,
                                  QSizeF screenSize, QColor pageColor) {
  const bool push = direction == FlightDirection::push;
  QWidget* top = const_cast<QWidget*>(push ? targetPage : originPage);
  QWidget* below = const_cast<QWidget*>(push ? originPage : targetPage);
  PageFlightInputs in;
  in.direction = direction;
  in.topContent = top;
  in.topSize = pageSizeOf(top).value_or(screenSize);
  in.topColor = findPageBackgroundColor(top).value_or(pageColor);
  in.belowSize = pageSizeOf(below);
  in.belowCornerRadius = findPageCornerRadius(below);
  in.belowColor = findPageBackgroundColor(below);
  const QString tag = pageFlightTag(top);
  in.topOrigin = findOriginMarker(top, tag);
  if (in.belowSize) {
    const auto origin = findOriginMarker(below, tag);
    if (!push || origin) {
      in.belowContent = below;
      in.belowOrigin = origin;
    } else {
      in.belowSnapshot = below->grab();
    }
  }
  return in;
}

FlightFrame pageFlightFrame(const PageFlightInputs& inputs, const QRectF& full, double t) {
  t = std::clamp(t, 0.0, 1.0);
  QRectF from;
  double fromRadius = 0;
  if (inputs.belowOrigin) {
    from = inputs.belowOrigin->area;
    fromRadius = inputs.belowOrigin->radius;
  } else {
    from = QRectF(0, 0, full.width() * kStartScale, full.height() * kStartScale);
    from.moveCenter(full.center());
    fromRadius = inputs.belowCornerRadius;
  }
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  FlightFrame f;
  f.rect = QRectF(QPointF(mix(from.left(), full.left()), mix(from.top(), full.top())),
                  QPointF(mix(from.right(), full.right()), mix(from.bottom(), full.bottom())));
  f.radius = mix(fromRadius, 0);
  // From a tile the page's content appears while the tile still shows;
  // without one it fades in with the growth.
  f.contentOpacity = inputs.belowOrigin ? std::clamp(t * 2, 0.0, 1.0) : t;
  return f;
}

QEasingCurve fastOutSlowIn() { return ui::curves::standard(); }

void declareHeroEnd(QWidget* end, const QString& tag, double cornerRadius, std::optional<QColor> color) {
  if (!end) return;
  end->setProperty(kHeroTagProperty, tag);
  end->setProperty(kHeroRadiusProperty, cornerRadius);
  end->setProperty(kHeroColorProperty, color ? QVariant(*color) : QVariant());
}

QString heroEndTag(const QWidget* end) { return end ? end->property(kHeroTagProperty).toString() : QString(); }

QWidget* findHeroEnd(const QWidget* page, const QString& tag) {
  if (!page) return nullptr;
  const QWidget* found = nullptr;
  walkBreadthFirst(
      page, kMarkerWalkLimit,
      [&](const QWidget* w) {
        const QString t = heroEndTag(w);
        if (!t.isEmpty() && (tag.isEmpty() || t == tag)) found = w;
        return found != nullptr;
      },
      true);
  return const_cast<QWidget*>(found);
}

std::optional<ui::HeroAvatarEnd> heroAvatarOf(QWidget* end) {
  ui::HideInScopeChild* part = nullptr;
  walkBreadthFirst(
      end, kMarkerWalkLimit,
      [&](const QWidget* w) {
        if (const auto* p = qobject_cast<const ui::HideInScopeChild*>(w)) part = const_cast<ui::HideInScopeChild*>(p);
        return part != nullptr;
      },
      true);
  if (!part || !part->child()) return std::nullopt;
  const QRectF rect(QPointF(part->mapTo(end, QPoint(0, 0))), QSizeF(part->size()));
  if (!finite(rect) || rect.isEmpty()) return std::nullopt;
  const double r = part->circle() ? std::min(rect.width(), rect.height()) / 2 : part->cornerRadius();
  return ui::HeroAvatarEnd{rect, ui::CornerRadii{r, r, r, r}, part->child()};
}

ui::DetailHeroFlightEnds detailHeroFlightEnds(FlightDirection direction, QWidget* cardEnd, QWidget* detailEnd,
                                              QSizeF windowSize, QColor themeColor) {
  ui::DetailHeroFlightEnds ends;
  ends.detailContent = detailEnd;
  ends.detailSize = pageSizeOf(detailEnd).value_or(windowSize);
  const QVariant detailColor = detailEnd ? detailEnd->property(kHeroColorProperty) : QVariant();
  ends.pageColor = detailColor.isValid() ? detailColor.value<QColor>() : themeColor;
  ends.cardSize = pageSizeOf(cardEnd);
  if (ends.cardSize) {
    const double r = cardEnd->property(kHeroRadiusProperty).toDouble();
    ends.cardCornerRadius = ui::CornerRadii{r, r, r, r};
  }
  const QVariant cardColor = cardEnd ? cardEnd->property(kHeroColorProperty) : QVariant();
  if (cardColor.isValid()) ends.cardColor = cardColor.value<QColor>();
  if (detailEnd) ends.detailAvatar = heroAvatarOf(detailEnd);
  if (ends.cardSize) {
    const auto cardAvatar = heroAvatarOf(cardEnd);
    if (direction == FlightDirection::pop || cardAvatar) {
      ends.cardContent = cardEnd;
      ends.cardAvatar = cardAvatar;
    } else {
      ends.cardSnapshot = cardEnd->grab().toImage();
    }
  }
  return ends;
}

namespace {

struct HeroPair {
  QWidget* card = nullptr;
  QWidget* detail = nullptr;
};

HeroPair heroPairOf(const QWidget* top, const QWidget* below) {
  QWidget* detail = findHeroEnd(top);
  QWidget* card = detail ? findHeroEnd(below, heroEndTag(detail)) : nullptr;
  if (!card) return {};
  return {card, detail};
}

// The end's box in the navigator; the pages fill it.
QRectF boxIn(const QWidget* end, const QWidget* page) {
  return QRectF(QPointF(end->mapTo(page, QPoint(0, 0))), QSizeF(end->size()));
}

QPointer<QGraphicsEffect> hideEnd(QWidget* end) {
  auto* effect = new QGraphicsOpacityEffect(end);
  effect->setOpacity(0);
  end->setGraphicsEffect(effect);
  return effect;
}

// The page a push leaves, as it was with its card hidden: the pushed page
// (the detail end) is hidden as a whole while the card grows into it.
class HeroBackdrop : public QWidget {
 public:
  HeroBackdrop(QPixmap picture, QWidget* host) : QWidget(host), picture_(std::move(picture)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(host->rect());
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.drawPixmap(0, 0, picture_);
  }

 private:
  QPixmap picture_;
};

// A page that has just shown for the first time is taken as it will be
// drawn: what it put into its layouts while it showed is shown on the next
// pass (Qt queues that show), and what it placed by hand follows a layout
// request. Both are done now, for the page's own widgets, and its layouts
// laid out at its size, down to the header's avatar.
void settlePushedPage(QWidget* page) {
  for (int pass = 0; pass < 2; ++pass) {
    QList<QPointer<QWidget>> parts;
    walkBreadthFirst(
        page, kMarkerWalkLimit,
        [&parts](const QWidget* w) {
          parts << const_cast<QWidget*>(w);
          return false;
        },
        true);
    for (const QPointer<QWidget>& part : parts)
      if (part) QCoreApplication::sendPostedEvents(part, QEvent::MetaCall);
    walkBreadthFirst(
        page, kMarkerWalkLimit,
        [](const QWidget* w) {
          if (QLayout* layout = w->layout()) layout->activate();
          return false;
        },
        true);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
  }
}

}  // namespace

bool holdHeroPair(const QWidget* top, const QWidget* below) { return heroPairOf(top, below).card != nullptr; }

ui::DetailHeroFlight* detailHeroFlight(QWidget* host, FlightDirection direction, const QWidget* originPage,
                                       const QWidget* targetPage) {
  if (!host || !host->isVisible() || host->size().isEmpty() || ui::reduceMotion()) return nullptr;
  const bool push = direction == FlightDirection::push;
  QWidget* top = const_cast<QWidget*>(push ? targetPage : originPage);
  QWidget* below = const_cast<QWidget*>(push ? originPage : targetPage);
  HeroPair pair = heroPairOf(top, below);
  if (!pair.card) return nullptr;
  if (push) {
    top->resize(host->size());
    settlePushedPage(top);
    // Settling may have drawn the page's parts anew: its end is looked up again.
    pair = heroPairOf(top, below);
    if (!pair.card) return nullptr;
  }
  const QScreen* screen = host->screen();
  const QSizeF windowSize = screen ? QSizeF(screen->size()) : QSizeF(host->size());
  const QRectF from = boxIn(pair.card, below);
  const QRectF to = boxIn(pair.detail, top);
  // The layers are taken before the ends are hidden.
  auto* flight = new ui::DetailHeroFlight(
      detailHeroFlightEnds(direction, pair.card, pair.detail, windowSize, ui::secondaryColor(host)), host);
  flight->setAttribute(Qt::WA_TransparentForMouseEvents);
  QPointer<QWidget> card(pair.card), detail(pair.detail);
  QPointer<QGraphicsEffect> cardHidden = hideEnd(card);
  // A detail end that fills its page hides all of it: the page left below
  // stands in behind the flight.
  QPointer<QWidget> backdrop;
  if (push && pair.detail->size() == top->size()) {
    backdrop = new HeroBackdrop(below->grab(), host);
    backdrop->show();
  }
  QPointer<QGraphicsEffect> detailHidden = hideEnd(detail);
  QObject::connect(flight, &QObject::destroyed, host, [card, detail, cardHidden, detailHidden, backdrop] {
    if (card && cardHidden && card->graphicsEffect() == cardHidden) card->setGraphicsEffect(nullptr);
    if (detail && detailHidden && detail->graphicsEffect() == detailHidden) detail->setGraphicsEffect(nullptr);
    delete backdrop.data();
  });
  // The end that stays shown when the flight lands may be replaced while
  // it runs (its page draws itself anew): the flight then lands at once,
  // and what replaced the end shows as it is.
  QWidget* staying = push ? pair.detail : pair.card;
  QPointer<ui::DetailHeroFlight> guarded(flight);
  QObject::connect(staying, &QObject::destroyed, host, [guarded] { delete guarded.data(); });
  auto* animation = new QVariantAnimation(flight);
  animation->setDuration(PageFlightShuttle::kDurationMs);
  animation->setEasingCurve(fastOutSlowIn());
  animation->setStartValue(0.0);
  animation->setEndValue(1.0);
  // Closing plays the same flight backwards: the same t and v.
  if (!push) animation->setDirection(QAbstractAnimation::Backward);
  const auto place = [flight, animation, from, to] {
    const double v = animation->currentValue().toDouble();
    const auto mix = [v](double a, double b) { return a + (b - a) * v; };
    flight->setGeometry(QRectF(QPointF(mix(from.left(), to.left()), mix(from.top(), to.top())),
                               QPointF(mix(from.right(), to.right()), mix(from.bottom(), to.bottom())))
                            .toAlignedRect());
  };
  QObject::connect(animation, &QVariantAnimation::valueChanged, flight, place);
  QObject::connect(animation, &QVariantAnimation::finished, flight, &QObject::deleteLater);
  animation->start();
  flight->follow(animation);
  place();
  flight->show();
  flight->raise();
  return flight;
}

void finishHeroFlight(ui::DetailHeroFlight* flight) {
  // Gone at once: the ends are shown again before a next flight takes them.
  delete flight;
}

PageFlightShuttle::PageFlightShuttle(PageFlightInputs inputs, QWidget* host)
    : QWidget(host), inputs_(std::move(inputs)) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (host) setGeometry(host->rect());
  top_ = grabOf(inputs_.topContent);
  below_ = inputs_.belowContent ? grabOf(inputs_.belowContent) : inputs_.belowSnapshot;
  if (inputs_.belowOrigin) originContent_ = grabOf(inputs_.belowOrigin->content);
  t_ = inputs_.direction == FlightDirection::push ? 0 : 1;
  animation_ = new QVariantAnimation(this);
  animation_->setDuration(kDurationMs);
  animation_->setEasingCurve(fastOutSlowIn());
  animation_->setStartValue(t_);
  animation_->setEndValue(1 - t_);
  connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setProgress(v.toDouble()); });
  connect(animation_, &QVariantAnimation::finished, this, &QObject::deleteLater);
}

void PageFlightShuttle::setProgress(double t) {
  t_ = std::clamp(t, 0.0, 1.0);
  update();
}

void PageFlightShuttle::start() {
  show();
  raise();
  animation_->start();
}

void PageFlightShuttle::finish() {
  if (animation_->state() == QAbstractAnimation::Running) animation_->setCurrentTime(animation_->duration());
}

void PageFlightShuttle::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setRenderHint(QPainter::SmoothPixmapTransform);
  if (!below_.isNull()) p.drawPixmap(0, 0, below_);
  const FlightFrame f = pageFlightFrame(inputs_, QRectF(rect()), t_);
  QPainterPath clip;
  clip.addRoundedRect(f.rect, f.radius, f.radius);
  p.setClipPath(clip);
  p.fillRect(f.rect, inputs_.topColor);
  if (!originContent_.isNull()) {
    p.setOpacity(1 - f.contentOpacity);
    p.drawPixmap(f.rect, originContent_, QRectF(originContent_.rect()));
  }
  if (!top_.isNull()) {
    p.setOpacity(f.contentOpacity);
    p.drawPixmap(f.rect, top_, QRectF(top_.rect()));
  }
}

PageFlightShuttle* pageFlightShuttle(QWidget* host, FlightDirection direction, const QWidget* originPage,
                                     const QWidget* targetPage) {
  if (!host || !host->isVisible() || host->size().isEmpty() || ui::reduceMotion()) return nullptr;
  // A pushed page is drawn at its final size before it ever showed.
  QWidget* arriving = const_cast<QWidget*>(direction == FlightDirection::push ? targetPage : nullptr);
  if (arriving) {
    arriving->resize(host->size());
    if (arriving->layout()) arriving->layout()->activate();
  }
  const QScreen* screen = host->screen();
  const QSizeF screenSize = screen ? QSizeF(screen->size()) : QSizeF(host->size());
  auto* shuttle = new PageFlightShuttle(
      pageFlightInputs(direction, originPage, targetPage, screenSize, ui::secondaryColor(host)), host);
  shuttle->start();
  return shuttle;
}

}  // namespace tolvane::shell
