// Page flights: what the pages declare (outer card, surface colour, the
// marked tile), the inputs of a flight on push and pop, the shuttle's
// frames and drawing, and the navigator flying pages in a frame.

#include "shell/page/PageFlight.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"
#include "ui/layout/Layout.h"
#include "ui/motion/DetailHeroFlight.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include "ShellTestSupport.h"

#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// A shown page of 1000 × 800 with one child at `card`.
struct Page {
  explicit Page(QRect card = {}) {
    page.setGeometry(0, 0, 1000, 800);
    if (!card.isEmpty()) {
      child = new QWidget(&page);
      child->setGeometry(card);
    }
    page.show();
    testing::drainEvents();
  }
  QWidget page;
  QWidget* child = nullptr;
};

QColor withAlpha(QColor c, double alpha) {
  c.setAlphaF(alpha);
  return c;
}

TEST(PageFlight, TheOuterCardCountsWhenItCoversNinetyPercentBothWays) {
  struct Case {
    const char* name;
    QRect card;
    double radius;
    double expected;
  };
  const Case cases[] = {
      {"95 % both ways", QRect(25, 20, 950, 760), 16, 16},
      {"85 % of the width", QRect(75, 20, 850, 760), 16, 0},
      {"85 % of the height", QRect(25, 60, 950, 680), 16, 0},
      {"square card", QRect(25, 20, 950, 760), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page p(c.card);
    declareFlightSurface(p.child, c.radius);
    EXPECT_DOUBLE_EQ(findPageCornerRadius(&p.page), c.expected);
  }
  EXPECT_DOUBLE_EQ(findPageCornerRadius(nullptr), 0);
}

TEST(PageFlight, ABackgroundBelowHalfOpacityDoesNotCount) {
  const QColor teal(0, 128, 128);
  struct Case {
    const char* name;
    double alpha;
    std::optional<QColor> expected;
  };
  const Case cases[] = {
      {"40 %", 0.4, std::nullopt},
      {"50 %", 0.5, withAlpha(teal, 0.5)},
      {"opaque", 1.0, teal},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Page p(QRect(0, 0, 1000, 800));
    declareFlightSurface(p.child, 0, withAlpha(teal, c.alpha));
    EXPECT_EQ(findPageBackgroundColor(&p.page), c.expected);
  }
  // A surface without a colour of its own tells nothing.
  Page bare(QRect(0, 0, 1000, 800));
  declareFlightSurface(bare.child, 12);
  EXPECT_FALSE(findPageBackgroundColor(&bare.page));
}

TEST(PageFlight, TheMarkerGivesItsAreaInThePageAndItsRadius) {
  Page p;
  auto* list = new QWidget(&p.page);
  list->setGeometry(100, 50, 600, 600);
  list->show();
  auto* tile = new QWidget;
  auto* marker = new FlightOriginMarker(tile, 12, false, list);
  marker->setGeometry(20, 30, 200, 80);
  marker->show();
  testing::drainEvents();
  auto origin = findOriginMarker(&p.page);
  ASSERT_TRUE(origin);
  EXPECT_EQ(origin->area, QRectF(120, 80, 200, 80));
  EXPECT_DOUBLE_EQ(origin->radius, 12);
  EXPECT_EQ(origin->content, tile);

  auto* round = new FlightOriginMarker(new QWidget, 12, true, &p.page);
  round->setGeometry(0, 0, 60, 40);
  round->show();
  marker->hide();  // a hidden tile is no origin
  testing::drainEvents();
  origin = findOriginMarker(&p.page);
  ASSERT_TRUE(origin);
  EXPECT_DOUBLE_EQ(origin->radius, 20);

  round->resize(60, 0);
  testing::drainEvents();
  EXPECT_FALSE(findOriginMarker(&p.page));
}

TEST(PageFlight, InputsOnPushAndPop) {
  Page list;
  declareFlightSurface(&list.page, 24, QColor(Qt::white));
  Page detail;
  declareFlightSurface(&detail.page, 0, QColor(Qt::darkCyan));

  // Opening from a list without a marked tile: a snapshot, no live content.
  auto in = pageFlightInputs(FlightDirection::push, &list.page, &detail.page, QSizeF(1280, 800), Qt::gray);
  EXPECT_EQ(in.topContent, &detail.page);
  EXPECT_EQ(in.topSize, QSizeF(1000, 800));
  EXPECT_EQ(in.topColor, QColor(Qt::darkCyan));
  EXPECT_FALSE(in.belowContent);
  EXPECT_FALSE(in.belowSnapshot.isNull());
  EXPECT_FALSE(in.belowOrigin);
  EXPECT_EQ(in.belowSize, QSizeF(1000, 800));
  EXPECT_DOUBLE_EQ(in.belowCornerRadius, 24);
  EXPECT_EQ(in.belowColor, QColor(Qt::white));

  // From a marked tile: the live page below and the tile's area.
  auto* marker = new FlightOriginMarker(new QWidget, 8, false, &list.page);
  marker->setGeometry(40, 40, 300, 90);
  marker->show();
  testing::drainEvents();
  in = pageFlightInputs(FlightDirection::push, &list.page, &detail.page, QSizeF(1280, 800), Qt::gray);
  EXPECT_EQ(in.belowContent, &list.page);
  EXPECT_TRUE(in.belowSnapshot.isNull());
  ASSERT_TRUE(in.belowOrigin);
  EXPECT_EQ(in.belowOrigin->area, QRectF(40, 40, 300, 90));

  // Closing always uses the page below when it can be measured.
  delete marker;
  in = pageFlightInputs(FlightDirection::pop, &detail.page, &list.page, QSizeF(1280, 800), Qt::gray);
  EXPECT_EQ(in.topContent, &detail.page);
  EXPECT_EQ(in.belowContent, &list.page);
  EXPECT_TRUE(in.belowSnapshot.isNull());
  EXPECT_FALSE(in.belowOrigin);

  // A page below that was never laid out: neither content nor snapshot;
  // a top page without size or colour takes the screen's and the theme's.
  QWidget unsized, bare;
  in = pageFlightInputs(FlightDirection::push, &unsized, &bare, QSizeF(1280, 800), Qt::gray);
  EXPECT_FALSE(in.belowSize);
  EXPECT_FALSE(in.belowContent);
  EXPECT_TRUE(in.belowSnapshot.isNull());
  EXPECT_EQ(in.topSize, QSizeF(1280, 800));
  EXPECT_EQ(in.topColor, QColor(Qt::gray));
}

TEST(PageFlight, TheShuttleGrowsTheTopPageOutOfTheTile) {
  PageFlightInputs in;
  in.topColor = QColor(Qt::darkCyan);
  in.belowOrigin = FlightOrigin{QRectF(100, 100, 200, 50), 10, nullptr};
  const QRectF full(0, 0, 800, 600);
  EXPECT_EQ(pageFlightFrame(in, full, 0).rect, QRectF(100, 100, 200, 50));
  EXPECT_DOUBLE_EQ(pageFlightFrame(in, full, 0).radius, 10);
  EXPECT_EQ(pageFlightFrame(in, full, 1), (FlightFrame{full, 0, 1}));
  EXPECT_EQ(pageFlightFrame(in, full, 0.5).rect, QRectF(50, 50, 500, 325));

  // Without a tile it grows from 85 % about the centre with the radius of
  // the page below.
  in.belowOrigin.reset();
  in.belowCornerRadius = 16;
  EXPECT_EQ(pageFlightFrame(in, full, 0).rect, QRectF(60, 45, 680, 510));
  EXPECT_DOUBLE_EQ(pageFlightFrame(in, full, 0).radius, 16);

  // Drawn at the start of a push: the top page's colour inside the tile,
  // the page below around it.
  QPixmap below(800, 600);
  below.fill(Qt::white);
  in.belowSnapshot = below;
  in.belowOrigin = FlightOrigin{QRectF(100, 100, 200, 50), 0, nullptr};
  QWidget host;
  host.resize(800, 600);
  PageFlightShuttle shuttle(in, &host);
  shuttle.setProgress(0);
  QImage image(800, 600, QImage::Format_ARGB32);
  image.fill(Qt::black);
  shuttle.render(&image);
  EXPECT_EQ(image.pixelColor(200, 125), QColor(Qt::darkCyan));  // inside the tile
  EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white));       // the page below
  shuttle.setProgress(1);
  image.fill(Qt::black);
  shuttle.render(&image);
  EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::darkCyan));
}

class FlightNavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    navigator = std::make_unique<Navigator>(table, [] { return std::vector<std::shared_ptr<NavigatorObserver>>{}; });
    navigator->resize(800, 600);
    navigator->pushPage(new QWidget, QStringLiteral("List"));
    navigator->show();
    testing::drainEvents();
  }
  void TearDown() override {
    navigator.reset();
    testing::drainEvents();
    ui::setReduceMotionOverride(std::nullopt);
  }
  static QWidget* framedPage(bool flightEnabled) {
    PageFrameConfig config;
    config.pageId = QStringLiteral("patient-documents");
    config.pageTitle = QStringLiteral("Dokumente");
    config.flightEnabled = flightEnabled;
    return new PageFrame(config, nullptr);
  }
  PageFlightShuttle* shuttle() const { return navigator->findChild<PageFlightShuttle*>(); }
  // Ends the running flight; the shuttle goes with the deferred deletes.
  void land() {
    shuttle()->finish();
    testing::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The flight has no meta-object of its own to find it by.
  ui::DetailHeroFlight* hero() const {
    for (QObject* child : navigator->children())
      if (auto* flight = dynamic_cast<ui::DetailHeroFlight*>(child)) return flight;
    return nullptr;
  }
  // Plays the hero flight to its end, as its own animation does.
  void landHero() {
    auto* animation = hero()->findChild<QVariantAnimation*>();
    animation->setCurrentTime(animation->direction() == QAbstractAnimation::Forward ? animation->duration() : 0);
    testing::drainEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  static bool hidden(const QWidget* w) {
    const auto* effect = qobject_cast<const QGraphicsOpacityEffect*>(w->graphicsEffect());
    return effect && effect->opacity() == 0;
  }
  // A shown widget at `box` inside `parent`, with a round avatar part at
  // `avatar` when that is not empty.
  static QWidget* end(QWidget* parent, QRect box, QRect avatar = {}) {
    auto* w = new QWidget(parent);
    w->setGeometry(box);
    if (!avatar.isEmpty()) (new ui::HideInScopeChild(new QWidget, 0, true, w))->setGeometry(avatar);
    w->show();
    return w;
  }

  RouteTable table{[]() -> const AuthClient* { return nullptr; }};
  std::unique_ptr<Navigator> navigator;
};

TEST_F(FlightNavigatorTest, APageInAFrameFliesInAndOut) {
  ui::setReduceMotionOverride(false);
  auto* list = navigator->topPage();
  auto* marker = new FlightOriginMarker(new QWidget, 8, false, list);
  marker->setGeometry(10, 10, 100, 40);
  marker->show();
  testing::drainEvents();
  navigator->pushPage(framedPage(true), QStringLiteral("Documents"));
  ASSERT_TRUE(shuttle());
  EXPECT_EQ(shuttle()->inputs().direction, FlightDirection::push);
  ASSERT_TRUE(shuttle()->inputs().belowOrigin);
  EXPECT_EQ(shuttle()->inputs().belowOrigin->area, QRectF(10, 10, 100, 40));
  EXPECT_TRUE(navigator->isTransitionRunning());
  land();
  EXPECT_FALSE(shuttle());

  navigator->pop();
  ASSERT_TRUE(shuttle());
  EXPECT_EQ(shuttle()->inputs().direction, FlightDirection::pop);
  EXPECT_EQ(shuttle()->inputs().belowContent, list);
  land();
  EXPECT_FALSE(shuttle());
}

TEST_F(FlightNavigatorTest, APageOutsideAFrameFliesOnlyFromTheTileTaggedLikeIt) {
  ui::setReduceMotionOverride(false);
  auto* list = navigator->topPage();
  auto* privacy = new FlightOriginMarker(new QWidget, 8, false, list);
  privacy->setFlightTag(QStringLiteral("privacy"));
  privacy->setGeometry(10, 10, 100, 40);
  auto* terms = new FlightOriginMarker(new QWidget, 8, false, list);
  terms->setFlightTag(QStringLiteral("terms"));
  terms->setGeometry(10, 60, 100, 40);
  privacy->show();
  terms->show();
  testing::drainEvents();
  auto tagged = [](const QString& tag) {
    auto* page = new QWidget;
    declarePageFlightTag(page, tag);
    return page;
  };

  navigator->pushPage(tagged(QStringLiteral("terms")), QStringLiteral("Terms"));
  ASSERT_TRUE(shuttle());
  ASSERT_TRUE(shuttle()->inputs().belowOrigin);
  EXPECT_EQ(shuttle()->inputs().belowOrigin->area, QRectF(10, 60, 100, 40));  // not the first marker
  land();
  navigator->pop();
  ASSERT_TRUE(shuttle());
  EXPECT_EQ(shuttle()->inputs().direction, FlightDirection::pop);
  EXPECT_EQ(shuttle()->inputs().belowOrigin->area, QRectF(10, 60, 100, 40));
  land();

  // No tile with its tag below, or no tag at all: the zoom, no flight.
  navigator->pushPage(tagged(QStringLiteral("licences")), QStringLiteral("Licences"));
  EXPECT_FALSE(shuttle());
  navigator->pop();
  navigator->pushPage(new QWidget, QStringLiteral("Plain"));
  EXPECT_FALSE(shuttle());
  navigator->pop();
  EXPECT_FALSE(shuttle());

  // A page in a frame does not take a tile tagged for another page.
  navigator->pushPage(framedPage(true), QStringLiteral("Documents"));
  ASSERT_TRUE(shuttle());
  EXPECT_FALSE(shuttle()->inputs().belowOrigin);
  land();
}

TEST_F(FlightNavigatorTest, NoFlightWhenSwitchedOffOrUnderReduceMotion) {
  ui::setReduceMotionOverride(false);
  navigator->pushPage(framedPage(false), QStringLiteral("Import"));
  EXPECT_FALSE(shuttle());
  EXPECT_TRUE(navigator->isTransitionRunning());  // the zoom instead
  ui::setReduceMotionOverride(true);
  navigator->pushPage(framedPage(true), QStringLiteral("Documents"));
  EXPECT_FALSE(shuttle());
  navigator->pop();
  EXPECT_FALSE(shuttle());
}

TEST_F(FlightNavigatorTest, ACardFliesIntoTheHeaderOfThePageItOpensAndBack) {
  ui::setReduceMotionOverride(false);
  auto* list = navigator->topPage();
  QWidget* card = end(list, QRect(40, 60, 200, 300), QRect(10, 10, 180, 120));
  declareHeroEnd(card, QStringLiteral("therapist_7"), 20, QColor(Qt::darkCyan));
  QWidget* otherCard = end(list, QRect(300, 60, 200, 300), QRect(10, 10, 180, 120));
  declareHeroEnd(otherCard, QStringLiteral("therapist_8"), 20, QColor(Qt::darkRed));
  testing::drainEvents();
  auto* detail = new QWidget;
  QWidget* header = end(detail, QRect(0, 0, 800, 100), QRect(16, 21, 58, 58));
  declareHeroEnd(header, QStringLiteral("therapist_7"));

  navigator->pushPage(detail, QStringLiteral("Detail"));
  ASSERT_TRUE(hero());
  EXPECT_FALSE(shuttle());  // in place of the page flight
  EXPECT_TRUE(navigator->isTransitionRunning());
  EXPECT_EQ(hero()->geometry(), QRect(40, 60, 200, 300));  // at the tapped card
  EXPECT_TRUE(hero()->hasCardLayer());
  EXPECT_TRUE(hero()->hasAvatarLayers());
  ui::HeroFlightFrame f = hero()->frame();
  EXPECT_EQ(f.avatarRect, QRectF(10, 10, 180, 120));
  EXPECT_EQ(f.avatarRadii, (ui::CornerRadii{60, 60, 60, 60}));  // round: half the shorter side
  EXPECT_EQ(f.clipRadii, (ui::CornerRadii{20, 20, 20, 20}));
  EXPECT_TRUE(hidden(card));
  EXPECT_TRUE(hidden(header));
  EXPECT_FALSE(hidden(otherCard));
  landHero();
  EXPECT_FALSE(hero());
  EXPECT_FALSE(card->graphicsEffect());
  EXPECT_FALSE(header->graphicsEffect());

  navigator->pop();
  ASSERT_TRUE(hero());
  EXPECT_FALSE(shuttle());
  // Closing starts at the header and plays the flight backwards.
  EXPECT_EQ(hero()->geometry(), QRect(0, 0, 800, 100));
  EXPECT_DOUBLE_EQ(hero()->linearProgress(), 1);
  f = hero()->frame();
  EXPECT_EQ(f.avatarRect, QRectF(16, 21, 58, 58));
  EXPECT_EQ(f.fillColor, ui::secondaryColor(navigator.get()));  // the header has no colour: the theme's
  EXPECT_TRUE(hidden(card));
  landHero();
  EXPECT_FALSE(hero());
  EXPECT_FALSE(card->graphicsEffect());
}

TEST_F(FlightNavigatorTest, ACardWithoutAnAvatarFliesAsItsPictureAndUnderReduceMotionNothingFlies) {
  auto* list = navigator->topPage();
  QWidget* card = end(list, QRect(40, 60, 200, 300));
  declareHeroEnd(card, QStringLiteral("therapist_7"), 20, QColor(Qt::darkCyan));
  testing::drainEvents();
  const auto detailPage = [] {
    auto* detail = new QWidget;
    declareHeroEnd(end(detail, QRect(0, 0, 800, 100), QRect(16, 21, 58, 58)), QStringLiteral("therapist_7"));
    return detail;
  };
  ui::setReduceMotionOverride(false);
  navigator->pushPage(detailPage(), QStringLiteral("Detail"));
  ASSERT_TRUE(hero());
  EXPECT_TRUE(hero()->hasCardLayer());
  EXPECT_FALSE(hero()->hasAvatarLayers());
  landHero();
  navigator->pop();
  ASSERT_TRUE(hero());  // closing takes the card as it is
  landHero();

  ui::setReduceMotionOverride(true);
  navigator->pushPage(detailPage(), QStringLiteral("Detail"));
  EXPECT_FALSE(hero());
  EXPECT_FALSE(shuttle());
  EXPECT_FALSE(card->graphicsEffect());
}

// A page that puts its header into its layout only when it first shows,
// as the pages on a view model do (Qt shows it a pass later), and is
// itself the end of the flight.
class PageDrawnOnShow : public QWidget {
 public:
  PageDrawnOnShow() {
    declareHeroEnd(this, QStringLiteral("therapist_7"));
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::darkGreen);
    setPalette(p);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
  }

 protected:
  void showEvent(QShowEvent* e) override {
    if (!header) {
      header = new QWidget;
      header->setFixedHeight(100);
      header->setAutoFillBackground(true);
      QPalette p = header->palette();
      p.setColor(QPalette::Window, Qt::darkRed);
      header->setPalette(p);
      (new ui::HideInScopeChild(new QWidget, 0, true, header))->setGeometry(16, 21, 58, 58);
      static_cast<QVBoxLayout*>(layout())->addWidget(header);
      static_cast<QVBoxLayout*>(layout())->addStretch(1);
    }
    QWidget::showEvent(e);
  }

 public:
  QWidget* header = nullptr;
};

TEST_F(FlightNavigatorTest, APageDrawnOnItsFirstShowIsFlownIntoAsItDrewAndTheListStaysBehind) {
  ui::setReduceMotionOverride(false);
  auto* list = navigator->topPage();
  list->setAutoFillBackground(true);
  QPalette palette = list->palette();
  palette.setColor(QPalette::Window, Qt::darkBlue);
  list->setPalette(palette);
  QWidget* card = end(list, QRect(40, 60, 200, 300), QRect(10, 10, 180, 120));
  declareHeroEnd(card, QStringLiteral("therapist_7"), 20, QColor(Qt::darkCyan));
  testing::drainEvents();
  auto* detail = new PageDrawnOnShow;

  navigator->pushPage(detail, QStringLiteral("Detail"));
  ASSERT_TRUE(hero());
  hero()->findChild<QVariantAnimation*>()->pause();
  ASSERT_TRUE(detail->header);
  EXPECT_TRUE(hero()->hasAvatarLayers());  // the header's avatar was there at the start
  // The page is taken with its header in place: the landed picture shows it.
  {
    QImage image(hero()->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    hero()->setProgress(1, 1);
    hero()->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    hero()->setProgress(0, 0);
    EXPECT_EQ(image.pixelColor(100, 20), QColor(Qt::darkRed));  // the header, at half size over the card's box
  }
  EXPECT_TRUE(hidden(detail));
  EXPECT_TRUE(hidden(card));
  // Away from the flight the page left below shows, not the hidden page.
  EXPECT_EQ(navigator->grab().toImage().pixelColor(700, 500), QColor(Qt::darkBlue));
  auto* animation = hero()->findChild<QVariantAnimation*>();
  animation->resume();
  landHero();
  EXPECT_FALSE(hero());
  EXPECT_FALSE(detail->graphicsEffect());
  EXPECT_EQ(navigator->grab().toImage().pixelColor(700, 500), QColor(Qt::darkGreen));

  // Closed while it still flies in: it flies back from where it was, and
  // nothing stays hidden once it landed.
  navigator->pop();
  ASSERT_TRUE(hero());
  landHero();
  navigator->pushPage(new PageDrawnOnShow, QStringLiteral("Detail"));
  ASSERT_TRUE(hero());
  navigator->pop();
  ASSERT_TRUE(hero());
  EXPECT_TRUE(hidden(card));
  landHero();
  EXPECT_FALSE(hero());
  EXPECT_FALSE(card->graphicsEffect());
  EXPECT_EQ(navigator->grab().toImage().pixelColor(700, 500), QColor(Qt::darkBlue));
}

}  // namespace
}  // namespace tolvane::shell
