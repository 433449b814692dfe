// The catalogue's list controls: the searchable list panel with its
// floating search bar, and the compact row with its delete question.
#include "UiTestSupport.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/AppSearchField.h"
#include "ui/page/CompactCatalogRow.h"
#include "ui/page/FloatingFooterPage.h"
#include "ui/page/SearchableListPanel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Builds the params the panel tests share, which then differ only in the number of rows. The
// search controller and the counter are kept by address, in the params and in the add callback, so
// both must outlive the panel. The tests declare them before it, and locals are destroyed in
// reverse order.
SearchableListPanelParams panelParams(TextController& search, int count, int* added) {
  SearchableListPanelParams p;
  p.bar.searchController = &search;
  p.bar.addLabel = QStringLiteral("Behandlung erstellen");
  p.bar.onAdd = [added] { ++*added; };
  p.emptyText = QStringLiteral("Noch keine Behandlungen");
  ListTableColumn name;
  name.label = QStringLiteral("Behandlung");
  name.flex = 2;
  ListTableColumn price;
  price.label = QStringLiteral("Preis");
  p.columns = {name, price};
  p.count = count;
  // Each row is exactly 48 px high, which decides whether a list overflows: 30 rows need at least
  // 1440 px and cannot fit a 600 px panel, while 2 rows need only 96 px.
  p.rowBuilder = [](int i) {
    auto* row = new QLabel(QStringLiteral("Zeile %1").arg(i));
    row->setFixedHeight(48);
    return row;
  };
  return p;
}

TEST(SearchableListPanelTest, WithoutRowsTheHeaderStandsAboveTheEmptyState) {
  TextController search;
  int added = 0;
  SearchableListPanel panel(panelParams(search, 0, &added));
  panel.resize(800, 600);
  panel.show();
  drainEvents();
  ASSERT_TRUE(panel.emptyState());
  EXPECT_TRUE(panel.header()->isVisible());
  auto* text = panel.emptyState()->findChild<QLabel*>(QStringLiteral("searchable_list_empty"));
  ASSERT_TRUE(text);
  // Header and text may have different parents, so both edges are mapped into the panel before
  // they are compared. The point at y = height() lies just below the header, so touching edges
  // pass.
  const int headerBottom = panel.header()->mapTo(&panel, QPoint(0, panel.header()->height())).y();
  EXPECT_LE(headerBottom, text->mapTo(&panel, QPoint(0, 0)).y());
  EXPECT_EQ(panel.searchBar()->addButton()->params().tooltip, QStringLiteral("Behandlung erstellen"));
  // The count is read right after the click, without draining events, so the callback has to run
  // within the click itself.
  panel.searchBar()->addButton()->click();
  EXPECT_EQ(added, 1);
}

TEST(SearchableListPanelTest, TheLastRowScrollsClearOfTheFloatingBar) {
  TextController search;
  int added = 0;
  SearchableListPanel panel(panelParams(search, 30, &added));
  panel.resize(800, 600);
  panel.show();
  drainEvents();
  // This is an assertion because first() and last() below must not be called on an empty list.
  ASSERT_EQ(panel.rows().size(), 30);
  // The first row starts below the header.
  const int headerBottom = panel.header()->mapTo(&panel, QPoint(0, panel.header()->height())).y();
  EXPECT_GE(panel.rows().first()->mapTo(&panel, QPoint(0, 0)).y(), headerBottom);
  QScrollBar* bar = panel.scrollArea()->verticalScrollBar();
  // The maximum depends on the laid-out content, so it is read only after the events above have
  // run. The drain that follows lets the scrolled positions settle before they are measured.
  bar->setValue(bar->maximum());
  drainEvents();
  QWidget* last = panel.rows().last();
  const int lastBottom = last->mapTo(&panel, QPoint(0, last->height())).y();
  // geometry() is relative to the bar's parent, so it compares with lastBottom as long as the bar
  // is a direct child of the panel.
  EXPECT_LE(lastBottom, panel.searchBar()->geometry().top());
}

// Returns the nearest frame, starting with w itself and going up through its parents. The result
// is null when w is null or has no frame above it, so two widgets outside any frame also compare
// equal; callers check for null as well.
FloatingHeaderPage* frameAround(QWidget* w) {
  for (; w; w = w->parentWidget())
    if (auto* frame = qobject_cast<FloatingHeaderPage*>(w)) return frame;
  return nullptr;
}

TEST(SearchableListPanelTest, TheRowsAndTheirHeaderLieOnTheListFrame) {
  TextController search;
  int added = 0;
  SearchableListPanel shortList(panelParams(search, 2, &added));
  shortList.resize(800, 600);
  shortList.show();
  drainEvents();
  FloatingHeaderPage* frame = frameAround(shortList.header());
  ASSERT_NE(frame, nullptr);
  ASSERT_EQ(frameAround(shortList.rows().first()), frame);
  QWidget* card = frame->card();
  EXPECT_EQ(shortList.header()->mapTo(card, QPoint()).y(), 0);
  EXPECT_EQ(shortList.rows().first()->mapTo(card, QPoint()).y(), SearchableListPanel::kSpaceAboveRows);
  // A short list: the card ends the bar's room below the last row.
  EXPECT_FALSE(frame->overflowing());
  QWidget* last = shortList.rows().last();
  // The expected height is derived from the last row's bottom edge in card coordinates, so it
  // stays right if the row height or the header changes.
  EXPECT_EQ(card->height(), last->mapTo(card, QPoint(0, last->height())).y() + SearchableListPanel::kSpaceBelowRows);

  SearchableListPanel longList(panelParams(search, 30, &added));
  longList.resize(800, 600);
  longList.show();
  drainEvents();
  FloatingHeaderPage* longFrame = frameAround(longList.header());
  ASSERT_NE(longFrame, nullptr);
  EXPECT_TRUE(longFrame->overflowing());
  // Once the rows overflow, the card's height follows the frame and no longer the content.
  EXPECT_EQ(longFrame->card()->height(), longFrame->height() - 16);

  SearchableListPanel empty(panelParams(search, 0, &added));
  empty.resize(800, 600);
  empty.show();
  drainEvents();
  EXPECT_EQ(frameAround(empty.header()), frameAround(empty.emptyState()));
  // The comparison above would also hold if both lookups had found nothing; this rules that out.
  EXPECT_NE(frameAround(empty.emptyState()), nullptr);
}

TEST(CompactCatalogRowTest, DeleteAsksAndOnlyTheConfirmationDeletes) {
  int deleted = 0, tapped = 0;
  QList<AppDialogParams> asked;
  CompactCatalogRowParams p;
  p.key = QStringLiteral("treatment_7");
  p.title = QStringLiteral("Krankengymnastik");
  p.subtitle = QStringLiteral("KG · Erstgespräch");
  p.priceText = QStringLiteral("26,00 €");
  p.deleteTitle = QStringLiteral("Behandlung löschen");
  p.deleteMessage = QStringLiteral("Möchtest du die Behandlung Krankengymnastik wirklich löschen?");
  p.onDelete = [&deleted] { ++deleted; };
  p.onTap = [&tapped] { ++tapped; };
  // Records the question instead of showing a dialog, so the test can play both answers itself by
  // calling the stored callbacks.
  p.ask = [&asked](QWidget*, AppDialogParams d) { asked << d; };
  CompactCatalogRow row(p);
  row.resize(400, 60);
  row.show();
  drainEvents();
  EXPECT_EQ(row.objectName(), QStringLiteral("treatment_7"));
  // Puts the row into the state without hover first, wherever the real pointer was when the row
  // appeared. sendEvent delivers at once, so the state can be read on the next line.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(&row, &leave);
  EXPECT_FALSE(row.deleteShown());
  QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), QPointF(10, 10));
  QApplication::sendEvent(&row, &enter);
  EXPECT_TRUE(row.deleteShown());
  row.deleteButton()->click();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0].title, QStringLiteral("Behandlung löschen"));
  EXPECT_EQ(asked[0].confirmLabel, QStringLiteral("Löschen"));
  EXPECT_EQ(asked[0].cancelLabel, QStringLiteral("Abbrechen"));
  EXPECT_EQ(deleted, 0);
  // A question may come without a cancel callback, so it is called only if set. The count must
  // stay 0 either way.
  if (asked[0].onCancel) asked[0].onCancel();
  EXPECT_EQ(deleted, 0);
  asked[0].onConfirm();
  EXPECT_EQ(deleted, 1);
  // The click on the delete button must not also count as a tap on the row around it.
  EXPECT_EQ(tapped, 0);
}

}  // namespace
