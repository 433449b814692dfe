// Drag-to-explain over small widget trees: the caption's table key, the
// glossary's hits and known keys without a text, what the search finds
// under a point (caption, a tooltip further up, a badge, the section, an
// item view's row, a region against a control inside it) and the
// sentences and questions built from it; on the overlay, a drop far from
// home explains and frames the control under the tip of Tol's head.

#include "HelpTestSupport.h"
#include "UiTestSupport.h"
#include "help/explain/TolElementExplainer.h"
#include "help/overlay/TolHintBubbleView.h"
#include "help/overlay/TolOverlay.h"
#include "ui/components/Badges.h"
#include "ui/guide/ExplainedArea.h"
#include "ui/guide/TolExplainRegion.h"
#include "ui/theme/Motion.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

namespace tolvane::help {
namespace {

using ::tolvane::ui::testing::drainEvents;

const QString kOpen = QString::fromUtf8("\u201E");
const QString kClose = QString::fromUtf8("\u201C");
QString q(const QString& s) { return kOpen + s + kClose; }

TEST(Explain, LookupKeyFoldsCaptions) {
  struct Case {
    const char* caption;
    const char* key;
  };
  const Case cases[] = {
      {"Nachrichten 3", "nachrichten"},
      {"\u201ESpeichern\u201C", "speichern"},
      {"Speichern:", "speichern"},
      {"  Senden   /  Drucken ", "senden / drucken"},
      {"9 Wochen", "9 wochen"},
      {"'Rezept-Scan'", "rezept-scan"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(tolLookupKey(QString::fromUtf8(c.caption)), QString::fromUtf8(c.key)) << c.caption;
  EXPECT_FALSE(tolNormalizedText(QStringLiteral("  \n ")));
  EXPECT_FALSE(tolNormalizedText(QString(QChar(0xE5CD))));  // a symbol-font glyph
  EXPECT_EQ(tolNormalizedText(QStringLiteral(" a\n  b ")), QStringLiteral("a b"));
}

TEST(Explain, TablesAnswerOnlyKeysWithAText) {
  const TolGlossary& glossary = TolGlossary::builtIn();
  EXPECT_EQ(glossary.knownKeys(), 772);
  EXPECT_EQ(elementExplanationFor(QStringLiteral("Minimieren"), std::nullopt),
            QString::fromUtf8("Klappt das Hilfe-Fenster zusammen; die Unterhaltung bleibt erhalten. Ein Klick auf Tol "
                              "holt es zurück."));
  // A known key without its text is no hit.
  EXPECT_FALSE(elementExplanationFor(QStringLiteral("Abmelden"), std::nullopt));
  // The caption misses, the tooltip hits.
  EXPECT_EQ(elementExplanationFor(QStringLiteral("Etwas"), QStringLiteral("Drucken")),
            QString::fromUtf8("Öffnet den Druckdialog für dieses Dokument."));
  EXPECT_TRUE(elementExplanationFor(QStringLiteral("Termine"), std::nullopt)->startsWith(QStringLiteral("Der Kalender")));
}

// A page of 800 × 600 with the pieces placed by hand.
struct Page {
  QWidget window;
  Page() {
    window.resize(800, 600);
  }
  void show() {
    window.show();
    drainEvents();
  }
  std::optional<TolTarget> at(QPoint p) { return TolElementExplainer::findTarget(&window, p); }
};

TEST(Explain, ButtonsTooltipsAndBadges) {
  Page page;
  auto* termine = new QPushButton(QStringLiteral("Termine"), &page.window);
  termine->setGeometry(10, 10, 120, 40);
  // A bare icon button whose tooltip sits two parents up.
  auto* outer = new QWidget(&page.window);
  outer->setGeometry(200, 10, 100, 60);
  outer->setToolTip(QStringLiteral("Drucken"));
  auto* inner = new QWidget(outer);
  inner->setGeometry(0, 0, 100, 60);
  auto* bare = new QPushButton(inner);
  bare->setGeometry(10, 10, 40, 40);
  auto* rare = new QPushButton(&page.window);
  rare->setGeometry(350, 10, 40, 40);
  rare->setToolTip(QStringLiteral("Etwas Seltenes"));
  // A count badge on a navigation entry.
  auto* nachrichten = new QPushButton(QStringLiteral("Nachrichten"), &page.window);
  nachrichten->setGeometry(10, 100, 160, 40);
  auto* badge = new ui::CountBadge(3, Qt::red, std::nullopt, false, nachrichten);
  badge->setGeometry(140, 2, 18, 18);
  auto* longer = new QPushButton(QString(61, QLatin1Char('x')), &page.window);
  longer->setGeometry(10, 200, 400, 40);
  page.show();

  std::optional<TolTarget> t = page.at(QPoint(40, 30));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, TolTargetKind::button);
  EXPECT_EQ(t->rect, QRect(10, 10, 120, 40));
  EXPECT_TRUE(TolElementExplainer::describe(*t)->startsWith(q(QStringLiteral("Termine")) + QStringLiteral(": Der Kalender")));
  EXPECT_EQ(TolElementExplainer::userQuestion(*t), QStringLiteral("Was macht ") + q(QStringLiteral("Termine")) + "?");

  t = page.at(QPoint(230, 40));
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->label);
  EXPECT_EQ(t->tooltip, QStringLiteral("Drucken"));
  EXPECT_EQ(TolElementExplainer::describe(*t),
            q(QStringLiteral("Drucken")) + QString::fromUtf8(": Öffnet den Druckdialog für dieses Dokument."));

  t = page.at(QPoint(370, 30));
  ASSERT_TRUE(t);
  EXPECT_EQ(TolElementExplainer::describe(*t), QStringLiteral("Dieser Knopf: Etwas Seltenes"));

  t = page.at(QPoint(159, 111));  // on the badge
  ASSERT_TRUE(t);
  EXPECT_EQ(t->label, QStringLiteral("Nachrichten"));
  ASSERT_TRUE(t->badge);
  EXPECT_EQ(t->badge->count, 3);
  EXPECT_TRUE(TolElementExplainer::describe(*t)->endsWith(QStringLiteral(" Die Zahl 3 zeigt, wie viel hier offen ist.")));
  EXPECT_EQ(TolElementExplainer::userQuestion(*t),
            QStringLiteral("Was bedeutet die Markierung an ") + q(QStringLiteral("Nachrichten")) + "?");
  t = page.at(QPoint(30, 120));  // the same entry away from its badge
  ASSERT_TRUE(t);
  EXPECT_FALSE(t->badge);

  t = page.at(QPoint(100, 220));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->label, QString(59, QLatin1Char('x')) + QString::fromUtf8("…"));
  EXPECT_EQ(TolElementExplainer::describe(*t),
            QStringLiteral("Zu ") + q(*t->label) + QStringLiteral(" habe ich noch keine eigene Erklärung. ") +
                q(QStringLiteral("Mehr dazu")) + QStringLiteral(" fragt die Hilfe."));
}

TEST(Explain, SectionsRowsTextsAndRegions) {
  Page page;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  auto* save = new QPushButton(QStringLiteral("Absenden"));
  column->addWidget(save);
  auto* area = new ui::ExplainedArea(QStringLiteral("Briefversand"), QStringLiteral("Briefe drucken"), body, &page.window);
  area->setGeometry(10, 10, 300, 80);
  auto* list = new QListWidget(&page.window);
  list->addItems({QStringLiteral("Erika Muster"), QStringLiteral("Max Probe")});
  list->setGeometry(400, 10, 300, 200);
  auto* plain = new QLabel(QStringLiteral("Nur ein Text"), &page.window);
  plain->setGeometry(10, 300, 200, 30);
  // A drawn surface of 120 × 40 around a button of 100 × 40: the region wins.
  auto* tile = new QWidget(&page.window);
  tile->setGeometry(10, 400, 120, 40);
  ui::TolExplainRegion::attach(tile, QStringLiteral("Tageskopf"), QStringLiteral("Der Kopf des Tages."));
  auto* inTile = new QPushButton(QStringLiteral("Speichern"), tile);
  inTile->setGeometry(0, 0, 100, 40);
  // A large grid with a small button: the button wins.
  auto* grid = new QWidget(&page.window);
  grid->setGeometry(300, 300, 400, 280);
  ui::TolExplainRegion::attach(grid, QStringLiteral("Zeitraster"), QStringLiteral("Die Stunden des Tages."));
  auto* small = new QPushButton(QStringLiteral("Speichern"), grid);
  small->setGeometry(10, 10, 80, 30);
  page.show();

  std::optional<TolTarget> t = page.at(save->mapTo(&page.window, save->rect().center()));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->area, QStringLiteral("Briefversand"));
  EXPECT_TRUE(TolElementExplainer::buildQuestion(*t, QStringLiteral("E")).contains(
      QStringLiteral("\nBereich (Section): Briefversand\n")));

  const QRect row = list->visualItemRect(list->item(1)).translated(list->viewport()->mapTo(&page.window, QPoint()));
  t = page.at(row.center());
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, TolTargetKind::button);
  EXPECT_EQ(t->label, QStringLiteral("Max Probe"));
  EXPECT_EQ(t->rect, row);

  t = page.at(QPoint(50, 315));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->kind, TolTargetKind::text);
  EXPECT_FALSE(TolElementExplainer::describe(*t));  // plain text in no table explains nothing

  t = page.at(QPoint(50, 420));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->label, QStringLiteral("Tageskopf"));
  EXPECT_EQ(TolElementExplainer::describe(*t), QStringLiteral("Der Kopf des Tages."));
  EXPECT_EQ(t->rect, QRect(10, 400, 120, 40));

  t = page.at(QPoint(330, 325));
  ASSERT_TRUE(t);
  EXPECT_EQ(t->label, QStringLiteral("Speichern"));
  EXPECT_EQ(t->rect, QRect(310, 310, 80, 30));
  t = page.at(QPoint(600, 500));  // the grid away from its button
  ASSERT_TRUE(t);
  EXPECT_EQ(t->label, QStringLiteral("Zeitraster"));

  EXPECT_FALSE(page.at(QPoint(900, 10)));  // outside the content
}

// Dropped far from home over a button, Tol explains it in its bubble,
// frames it, and the drag tip is no longer offered.
TEST(Explain, ADropFarFromHomeExplainsAndFramesTheControl) {
  testing::HintRig hints;
  AssistantController controller;
  controller.setClock([&hints] { return hints.now; });
  controller.setPreferenceStore([&hints] { return hints.store.get(); });
  controller.setStartTimer(hints.timers.start());
  QWidget window;
  window.resize(1280, 800);
  auto* content = new QWidget(&window);
  content->setGeometry(window.rect());
  auto* print = new QPushButton(QStringLiteral("Drucken"), content);
  print->setGeometry(600, 300, 160, 48);
  auto* overlay = new TolOverlay(controller, hints.service.get(), &window);
  overlay->setGeometry(window.rect());
  overlay->setContentRoot(content);
  window.show();
  drainEvents();
  TolFigureHost host;
  host.openHelp = [](const HelpPanelRequest&) {};
  controller.registerHost(std::move(host));
  drainEvents();

  // The figure's top-left goes to where the tip of its head is over the button.
  const QPointF start = overlay->figureRect().topLeft();
  overlay->beginDrag();
  overlay->dragBy(QPointF(620, 310) - start);
  overlay->drop();
  drainEvents();
  ASSERT_TRUE(hints.service->current());
  EXPECT_EQ(hints.service->current()->text,
            q(QStringLiteral("Drucken")) + QString::fromUtf8(": Öffnet den Druckdialog für dieses Dokument."));
  EXPECT_EQ(hints.service->current()->actionLabel, QStringLiteral("Mehr dazu"));
  ASSERT_TRUE(hints.service->current()->followUp);
  EXPECT_EQ(hints.service->current()->followUp->question, QStringLiteral("Was macht ") + q(QStringLiteral("Drucken")) + "?");
  EXPECT_EQ(overlay->explainedRect(), QRectF(600, 300, 160, 48));
  EXPECT_TRUE(overlay->explainedFrame()->isVisible());
  EXPECT_TRUE(hints.service->isSuppressed(QString::fromLatin1(kDragTipId)));
  // The framed button still takes a click in its middle.
  EXPECT_EQ(window.childAt(QPoint(680, 324)), print);

  // With Tol's own hints turned off a drop is still the user's question:
  // it is answered.
  hints.service->hide();
  overlay->beginDrag();
  overlay->dragBy(QPointF(14, 734) - overlay->figureRect().topLeft());
  overlay->drop();
  drainEvents();
  hints.service->setLevel(ui::TolHintLevel::off);
  overlay->beginDrag();
  overlay->dragBy(QPointF(620, 310) - overlay->figureRect().topLeft());
  overlay->drop();
  drainEvents();
  ASSERT_TRUE(hints.service->current()) << "no explanation with the hints turned off";
  EXPECT_TRUE(hints.service->current()->text.startsWith(q(QStringLiteral("Drucken"))));
  hints.service->setLevel(ui::TolHintLevel::normal);

  // Dropped back home: no explanation.
  hints.service->hide();
  overlay->beginDrag();
  overlay->dragBy(QPointF(14, 734) - overlay->figureRect().topLeft());
  overlay->drop();
  drainEvents();
  EXPECT_FALSE(hints.service->current());
}

// With the mouse, as a user carries Tol: pressed on the figure, moved over
// a button and let go. The bubble then says what the button does, the
// frame stays around it, and the figure stands where it was let go.
TEST(Explain, CarriedWithTheMouseOntoAButtonTolSaysWhatItIs) {
 for (const bool motion : {false, true}) {
  ui::setReduceMotionOverride(!motion);
  testing::HintRig hints;
  AssistantController controller;
  controller.setClock([&hints] { return hints.now; });
  controller.setPreferenceStore([&hints] { return hints.store.get(); });
  controller.setStartTimer(hints.timers.start());
  QWidget window;
  window.resize(1280, 800);
  auto* content = new QWidget(&window);
  content->setGeometry(window.rect());
  auto* print = new QPushButton(QStringLiteral("Drucken"), content);
  print->setGeometry(600, 300, 160, 48);
  auto* overlay = new TolOverlay(controller, hints.service.get(), &window);
  overlay->setGeometry(window.rect());
  overlay->setContentRoot(content);
  window.show();
  drainEvents();
  TolFigureHost host;
  host.openHelp = [](const HelpPanelRequest&) {};
  controller.registerHost(std::move(host));
  drainEvents();

  QWindow* native = window.windowHandle();
  ASSERT_TRUE(native);
  quint64 clock = 5000;
  const auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButtons buttons) {
    QMouseEvent e(type, at, window.mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                  buttons, Qt::NoModifier);
    e.setTimestamp(clock += 16);
    QGuiApplication::sendEvent(native, &e);
  };
  const QPointF grab = overlay->figureRect().center();
  // The tip of the head lies half the figure above its centre, less a little.
  const double edge = overlay->figureRect().width();
  const QPointF tipFromCentre(0, edge * 5.0 / 64.0 - 2 - edge / 2);
  const QPointF target = QPointF(680, 324) - tipFromCentre;
  send(QEvent::MouseButtonPress, grab, Qt::LeftButton);
  for (int i = 1; i <= 10; ++i) {
    send(QEvent::MouseMove, grab + (target - grab) * (i / 10.0), Qt::LeftButton);
    drainEvents();
  }
  send(QEvent::MouseButtonRelease, target, Qt::NoButton);
  drainEvents();
  // The layer is laid out again while the bubble grows in (the window's
  // pieces move on their own meanwhile).
  overlay->setSafeInsets({});
  // The figure settles and the bubble grows in.
  QEventLoop settle;
  QTimer::singleShot(900, &settle, &QEventLoop::quit);
  settle.exec();
  drainEvents();

  ASSERT_TRUE(hints.service->current());
  const QString explanation =
      q(QStringLiteral("Drucken")) + QString::fromUtf8(": Öffnet den Druckdialog für dieses Dokument.");
  EXPECT_EQ(hints.service->current()->text, explanation);
  EXPECT_TRUE(overlay->bubble()->isVisible()) << "the explanation is shown in the bubble, motion " << motion;
  EXPECT_EQ(overlay->bubble()->text(), explanation);
  const QLabel* said = overlay->bubble()->findChild<QLabel*>(QStringLiteral("tol_hint_accept"));
  ASSERT_TRUE(said);
  EXPECT_TRUE(said->isVisible()) << "the bubble's text is drawn, motion " << motion;
  EXPECT_FALSE(overlay->bubble()->growing()) << "motion " << motion;
  EXPECT_GT(overlay->bubble()->height(), 40) << "the bubble keeps its height, motion " << motion;
  EXPECT_EQ(overlay->explainedRect(), QRectF(600, 300, 160, 48));
  EXPECT_TRUE(overlay->explainedFrame()->isVisible());
  EXPECT_TRUE(controller.position()) << "the figure stays where it was let go";
 }
  ui::setReduceMotionOverride(std::nullopt);
}

}  // namespace
}  // namespace tolvane::help
