#pragma once
// The page flight: a page opened from a tile of the page below grows out
// of that tile, and shrinks back into it when it closes. Widgets have no
// render tree to search, so pages declare what the flight needs: the
// widget of their outer surface with its corner radius and colour
// (declareFlightSurface), and the tile a flight starts from
// (FlightOriginMarker). The look-ups below apply the flight's rules to what
// a page declares; pageFlightInputs gathers one flight's inputs and
// PageFlightShuttle draws it over the navigator. UI thread only.
#include <QColor>
#include <QEasingCurve>
#include <QPixmap>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace tolvane::ui {
class DetailHeroFlight;
struct DetailHeroFlightEnds;
struct HeroAvatarEnd;
}  // namespace tolvane::ui

namespace tolvane::shell {

enum class FlightDirection { push, pop };

// Marks `widget` as a surface of its page for the flight: its corner
// radius (0: square) and its colour (none: it paints none of its own).
void declareFlightSurface(QWidget* widget, double cornerRadius, std::optional<QColor> color = std::nullopt);

// The element a page flight starts from, around its child. With `circle`
// every corner's radius is half the shorter side of the marked area. A
// marker with a flight tag is the origin only of the page with that tag
// (one page can hold the tiles of several pages); an untagged one serves
// any page.
class FlightOriginMarker : public QWidget {
  Q_OBJECT
 public:
  FlightOriginMarker(QWidget* child, double borderRadius = 0, bool circle = false, QWidget* parent = nullptr);
  QWidget* content() const { return child_; }
  double borderRadius() const { return radius_; }
  bool circle() const { return circle_; }
  void setFlightTag(const QString& tag) { tag_ = tag; }
  const QString& flightTag() const { return tag_; }

 private:
  QPointer<QWidget> child_;
  double radius_;
  bool circle_;
  QString tag_;
};

// A page outside a frame flies only from a tile tagged like it: the tag a
// page declares here (empty: none).
void declarePageFlightTag(QWidget* page, const QString& tag);
QString pageFlightTag(const QWidget* page);
// Whether `page` shows a marker tagged `tag`.
bool holdsFlightOrigin(const QWidget* page, const QString& tag);

// The page's size once it has been laid out (shown, or given its size)
// and not empty, else none.
std::optional<QSizeF> pageSizeOf(const QWidget* page);
// The radius of the first declared surface that covers at least 90 % of
// the page in both directions and has a non-zero radius; 0 otherwise (also
// without a laid-out page).
double findPageCornerRadius(const QWidget* page);
// The colour of the first such surface whose colour is at least 50 %
// opaque; none otherwise.
std::optional<QColor> findPageBackgroundColor(const QWidget* page);

struct FlightOrigin {
  QRectF area;    // in the page's coordinates
  double radius = 0;
  QPointer<QWidget> content;
};
// The page's first shown marker that serves a page tagged `tag` (see
// FlightOriginMarker), its area mapped into the page; none when the page is
// not laid out and shown, or the area is empty or not finite.
std::optional<FlightOrigin> findOriginMarker(const QWidget* page, const QString& tag = {});

// One flight's inputs. The top page arrives on a push and leaves on a pop;
// the page below is the other one.
struct PageFlightInputs {
  FlightDirection direction = FlightDirection::push;
  QPointer<QWidget> topContent;
  QSizeF topSize;
  QColor topColor;
  // The page below drawn live, when it could be measured and (on a push) a
  // marked tile was found on it.
  QPointer<QWidget> belowContent;
  // An image of the page below, taken only when it could be measured but
  // its content is not used.
  QPixmap belowSnapshot;
  std::optional<QSizeF> belowSize;
  double belowCornerRadius = 0;
  std::optional<QColor> belowColor;
  std::optional<FlightOrigin> belowOrigin;  // only with belowContent
  std::optional<FlightOrigin> topOrigin;
};

// On a push the target page is the top page and the origin page the page
// below; on a pop the reverse. The markers looked for are those serving the
// top page's flight tag. `screenSize` and `pageColor` (the theme's
// page background) stand in for what the top page cannot tell.
PageFlightInputs pageFlightInputs(FlightDirection direction, const QWidget* originPage, const QWidget* targetPage,
                                  QSizeF screenSize, QColor pageColor);

// Where the top page stands at `t` (0: at its origin, 1: full size): the
// origin's area and radius towards the full rectangle with square
// corners. Without an origin it grows from 85 % about the centre, with the
// radius of the page below.
struct FlightFrame {
  QRectF rect;
  double radius = 0;
  double contentOpacity = 1;
  bool operator==(const FlightFrame&) const = default;
};
FlightFrame pageFlightFrame(const PageFlightInputs& inputs, const QRectF& full, double t);

// Draws a flight over `host` (the navigator): the page below as its
// content or snapshot, the top page growing from the origin to full size
// on a push and shrinking back on a pop (fast-out-slow-in, 300 ms). Ignores
// the pointer and deletes itself at the end; under reduce motion it is
// never shown (the pages jump).
class PageFlightShuttle : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kDurationMs = 300;
  PageFlightShuttle(PageFlightInputs inputs, QWidget* host);
  const PageFlightInputs& inputs() const { return inputs_; }
  // The flight's progress towards the top page's full size.
  double progress() const { return t_; }
  void setProgress(double t);
  void start();
  // Ends a running flight now (tests, and a new flight).
  void finish();

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  PageFlightInputs inputs_;
  QPixmap top_;
  QPixmap below_;
  QPixmap originContent_;
  double t_ = 0;
  QVariantAnimation* animation_ = nullptr;
};

// The shuttle for a flight between two pages on `host`, started; null
// under reduce motion or while `host` is not shown.
PageFlightShuttle* pageFlightShuttle(QWidget* host, FlightDirection direction, const QWidget* originPage,
                                     const QWidget* targetPage);

// A card and the header of the detail page it opens, tagged alike, are the
// two ends of a hero flight: the card morphs into the header (and back)
// while the page opens or closes, in place of the page flight. The card end
// declares its corner radius and colour; the avatar of either end is its
// first ui::HideInScopeChild.
void declareHeroEnd(QWidget* end, const QString& tag, double cornerRadius = 0, std::optional<QColor> color = std::nullopt);
QString heroEndTag(const QWidget* end);
// The page's first shown hero end tagged `tag` (any tag when empty).
QWidget* findHeroEnd(const QWidget* page, const QString& tag = {});

// The avatar of a hero end: its first ui::HideInScopeChild, its rectangle
// relative to the end (none when empty or not finite), its corners (half
// the shorter side with the circle flag), the view it wraps.
std::optional<ui::HeroAvatarEnd> heroAvatarOf(QWidget* end);
// The flight's parameters from its two ends. `windowSize` and `themeColor`
// stand in for what the detail end cannot tell.
ui::DetailHeroFlightEnds detailHeroFlightEnds(FlightDirection direction, QWidget* cardEnd, QWidget* detailEnd,
                                              QSizeF windowSize, QColor themeColor);

// The hero flight between the top page's end and the end tagged like it on
// the page below, started over `host` (the navigator): it moves from the
// card's box to the header's on a push and back on a pop, with the page
// flight's timing, both ends hidden until it lands and deletes itself. A
// pushed page that is itself the end is taken as it drew when shown (the
// navigator starts this flight after showing it), and the page it left
// stays drawn behind the flight. The flight lands at once when the end that
// stays (the page on a push, the card on a pop) is replaced. Null without
// such a pair, under reduce motion or while `host` is not shown.
ui::DetailHeroFlight* detailHeroFlight(QWidget* host, FlightDirection direction, const QWidget* originPage,
                                       const QWidget* targetPage);
// Whether the top page and the page below hold two ends of one hero flight.
bool holdHeroPair(const QWidget* top, const QWidget* below);
// Lands a running hero flight now.
void finishHeroFlight(ui::DetailHeroFlight* flight);

// The curve of page flights.
QEasingCurve fastOutSlowIn();

}  // namespace tolvane::shell
