// The widget table: rows measured once per width and theme, only the rows
// near the view placed and shown, rows made as they come near the view, and
// a row that grows with its cell; a text's kept heights.
#include "UiTestSupport.h"
#include "ui/page/TableView.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/ThemedText.h"

#include <QApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane::ui;

namespace {

// A cell of a fixed height that counts how often it is measured.
class CountedCell : public QWidget {
 public:
  CountedCell(int height, int* measured) : height_(height), measured_(measured) {}
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int) const override {
    ++*measured_;
    return height_;
  }
  QSize sizeHint() const override { return {80, height_}; }

 private:
  int height_;
  int* measured_;
};

QList<TableColumn> twoColumns() {
  TableColumn a;
  a.header = QStringLiteral("Name");
  TableColumn b;
  b.header = QStringLiteral("Betrag");
  b.flex = 2;
  return {a, b};
}

void settle() {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

// A table of `rows` rows in a scroll area 400 wide and 300 high.
struct ScrolledTable {
  QScrollArea area;
  TableView* table = nullptr;
  explicit ScrolledTable(TableViewParams params) {
    area.resize(400, 300);
    area.setWidgetResizable(true);
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);
    table = new TableView(std::move(params));
    layout->addWidget(table);
    layout->addStretch(1);
    area.setWidget(content);
    area.show();
    settle();
  }
};

TEST(TableViewTest, RowsStackUnderTheHeaderWithADividerBetweenAndTheHeightFollows) {
  int measured = 0;
  TableViewParams p;
  p.columns = twoColumns();
  p.rowPadding = 6;
  for (int r = 0; r < 3; ++r) p.rows << QList<QWidget*>{new CountedCell(20 + 10 * r, &measured), new CountedCell(10, &measured)};
  TableView table(std::move(p));
  table.resize(300, table.heightForWidth(300));
  table.show();
  settle();
  const int header = table.headerCell(0)->height() + 12;
  // Rows of 32, 42 and 52 (the taller cell and the padding), one divider each between.
  EXPECT_EQ(table.heightForWidth(300), header + 1 + 32 + 1 + 42 + 1 + 52);
  EXPECT_EQ(table.cell(0, 0)->geometry(), QRect(8, header + 1 + 6, 84, 20));
  EXPECT_EQ(table.cell(1, 0)->y(), header + 1 + 32 + 1 + 6);
  EXPECT_EQ(table.cell(2, 1)->geometry(), QRect(108, header + 1 + 32 + 1 + 42 + 1 + 21, 184, 10));
  for (int r = 0; r < 3; ++r) EXPECT_TRUE(table.cell(r, 0)->isVisible()) << r;
  EXPECT_EQ(table.placedRows(), qMakePair(0, 3));
}

TEST(TableViewTest, RowsAreMeasuredOncePerWidthAndAgainInAnotherTheme) {
  int measured = 0;
  TableViewParams p;
  p.columns = twoColumns();
  constexpr int kRows = 1000;
  for (int r = 0; r < kRows; ++r) p.rows << QList<QWidget*>{new CountedCell(20, &measured), nullptr};
  ScrolledTable t(std::move(p));
  const int atFirstWidth = measured;
  EXPECT_GE(atFirstWidth, kRows);
  // The same width again, a scroll, a repaint: only the cells placed are measured again.
  EXPECT_LT(t.table->placedRows().second - t.table->placedRows().first, 50);
  (void)t.table->heightForWidth(t.table->width());
  t.area.verticalScrollBar()->setValue(t.area.verticalScrollBar()->maximum() / 2);
  settle();
  t.table->repaint();
  EXPECT_LT(measured - atFirstWidth, kRows / 4);
  // Another width: each row once more for each width the scroll area asks
  // about (with and without its bar).
  measured = 0;
  t.area.resize(500, 300);
  settle();
  EXPECT_GE(measured, kRows);
  EXPECT_LT(measured, 3 * kRows);
  // Another theme's text styles: measured again.
  measured = 0;
  Theme larger = currentAppTheme();
  larger.text.bodyMedium.pixelSize += 6;
  new ThemeScope(t.area.widget(), larger);
  t.area.resize(500, 301);
  settle();
  EXPECT_GE(measured, kRows);
}

TEST(TableViewTest, OnlyTheRowsNearTheViewAreMadeAndShownAndAScrollBringsTheRest) {
  int measured = 0;
  int made = 0;
  TableViewParams p;
  p.columns = twoColumns();
  p.rowCount = 5000;
  p.makeRow = [&](int row) -> QList<QWidget*> {
    ++made;
    auto* name = new CountedCell(20, &measured);
    name->setObjectName(QStringLiteral("row_%1").arg(row));
    return {name, new CountedCell(20, &measured)};
  };
  ScrolledTable t(std::move(p));
  EXPECT_EQ(t.table->rowCount(), 5000);
  // A few screens' rows made, all 5,000 counted in the height (32 each, a divider between).
  EXPECT_GT(made, 5);
  EXPECT_LT(made, 100);
  const int header = t.table->headerCell(0)->height() + 12;
  EXPECT_EQ(t.table->height(), header + 1 + 5000 * 32 + 4999);
  EXPECT_FALSE(t.table->isRowMade(4999));

  QScrollBar* bar = t.area.verticalScrollBar();
  bar->setValue(bar->maximum());
  settle();
  ASSERT_TRUE(t.table->isRowMade(4999));
  QWidget* last = t.table->cell(4999, 0);
  EXPECT_TRUE(last->isVisible());
  EXPECT_EQ(last->y(), header + 1 + 4999 * 33 + 6);
  EXPECT_LT(made, 200);
  // The first rows are no longer in view: hidden, not removed.
  EXPECT_FALSE(t.table->cell(0, 0)->isVisible());
  EXPECT_EQ(t.table->cell(0, 0)->objectName(), QStringLiteral("row_0"));
  const auto [first, end] = t.table->placedRows();
  EXPECT_EQ(end, 5000);
  EXPECT_GT(first, 4800);
  // Back to the top: the first rows are shown again.
  bar->setValue(0);
  settle();
  EXPECT_TRUE(t.table->cell(0, 0)->isVisible());
  EXPECT_FALSE(last->isVisible());
}

TEST(TableViewTest, RowsHigherThanTheFirstMadeMoveTheRowsBelowThem) {
  TableViewParams p;
  p.columns = twoColumns();
  p.rowCount = 300;
  // Every tenth row wraps into three lines.
  p.makeRow = [](int row) -> QList<QWidget*> {
    const QString text = row % 10 == 3 ? QStringLiteral("eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf")
                                       : QStringLiteral("kurz");
    return {new AppText(text), new AppText(QString::number(row))};
  };
  ScrolledTable t(std::move(p));
  QScrollBar* bar = t.area.verticalScrollBar();
  int lastBottom = 0;
  for (int step = 0; step <= 20; ++step) {
    bar->setValue(bar->maximum() * step / 20);
    settle();
    // Each placed row starts below the one before it, whatever was guessed before it was made.
    const auto [first, end] = t.table->placedRows();
    EXPECT_LT(first, end) << step;
    int previousBottom = -1;
    for (int r = first; r < end; ++r) {
      QWidget* c = t.table->cell(r, 0);
      EXPECT_TRUE(c->isVisible()) << r;
      EXPECT_GT(c->y(), previousBottom) << r;
      previousBottom = c->y() + c->height();
    }
    lastBottom = previousBottom;
  }
  EXPECT_EQ(t.table->placedRows().second, 300);
  EXPECT_GT(t.table->cell(293, 0)->height(), t.table->cell(294, 0)->height());
  EXPECT_GE(t.table->height(), lastBottom);
  // Rows made late may have grown the table: at its end again, the last row is in view.
  bar->setValue(bar->maximum());
  settle();
  QWidget* last = t.table->cell(299, 0);
  const QRect inViewport(last->mapTo(t.area.viewport(), QPoint(0, 0)), last->size());
  EXPECT_TRUE(t.area.viewport()->rect().contains(inViewport)) << inViewport.y();
}

TEST(TableViewTest, APlacedCellThatGrowsMovesTheRowsBelowIt) {
  TableViewParams p;
  p.columns = twoColumns();
  for (int r = 0; r < 4; ++r) p.rows << QList<QWidget*>{new AppText(QStringLiteral("kurz")), new AppText(QStringLiteral("1"))};
  ScrolledTable t(std::move(p));
  auto* text = static_cast<AppText*>(t.table->cell(1, 0));
  const int below = t.table->cell(2, 0)->y();
  const int height = t.table->height();
  text->setText(QStringLiteral("eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf dreizehn"));
  settle();
  EXPECT_GT(t.table->cell(2, 0)->y(), below);
  EXPECT_GT(t.table->height(), height);
  EXPECT_GT(text->height(), t.table->cell(0, 0)->height());
}

// Counts the paint events a widget gets.
struct PaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// The table paints its dividers again only where an arrangement moved
// them: a cell shown asks the table to arrange again, and that second
// arrangement painted the whole table once more for nothing.
TEST(TableViewTest, TheTableIsPaintedAgainOnlyWhenItsDividersMove) {
  TableViewParams p;
  p.columns = twoColumns();
  for (int r = 0; r < 4; ++r) p.rows << QList<QWidget*>{new AppText(QStringLiteral("kurz")), new AppText(QStringLiteral("1"))};
  ScrolledTable t(std::move(p));
  PaintCounter counter;
  t.table->installEventFilter(&counter);
  // Arranged again with nothing changed (as after a cell is shown).
  QCoreApplication::postEvent(t.table, new QEvent(QEvent::LayoutRequest));
  settle();
  EXPECT_EQ(counter.paints, 0);
  // A cell that grows moves the dividers below it.
  static_cast<AppText*>(t.table->cell(1, 0))
      ->setText(QStringLiteral("eins zwei drei vier fünf sechs sieben acht neun zehn elf zwölf dreizehn"));
  settle();
  EXPECT_GE(counter.paints, 1);
  // Another width, and another theme (the dividers' colour): painted again.
  counter.paints = 0;
  t.area.resize(450, 300);
  settle();
  EXPECT_GE(counter.paints, 1);
  counter.paints = 0;
  Theme other = currentAppTheme();
  other.text.bodyMedium.pixelSize += 2;
  new ThemeScope(t.area.widget(), other);
  QCoreApplication::postEvent(t.table, new QEvent(QEvent::LayoutRequest));
  settle();
  EXPECT_GE(counter.paints, 1);
}

TEST(ThemedTextHeightTest, AKeptHeightGivesWayToANewTextOptionsOrTheme) {
  QWidget root;
  auto* scope = new ThemeScope(&root, currentAppTheme());
  auto* text = new AppText(QStringLiteral("kurz"), {}, &root);
  const int one = text->heightForWidth(120);
  EXPECT_EQ(text->heightForWidth(120), one);
  text->setText(QStringLiteral("eins zwei drei vier fünf sechs sieben acht neun zehn"));
  const int wrapped = text->heightForWidth(120);
  EXPECT_GT(wrapped, one);
  TextOptions oneLine;
  oneLine.maxLines = 1;
  text->setOptions(oneLine);
  EXPECT_EQ(text->heightForWidth(120), one);
  Theme larger = currentAppTheme();
  larger.text.bodyMedium.pixelSize += 10;
  scope->setValue(larger);
  EXPECT_GT(text->heightForWidth(120), one);
}

TEST(ScopeLookupTest, AScopeAnswersForItsCarriersSubtreeUntilItIsGone) {
  QWidget root;
  auto* card = new QWidget(&root);
  auto* inner = new QWidget(card);
  for (int i = 0; i < 50; ++i) new QWidget(card);  // siblings are not scopes
  Theme larger = currentAppTheme();
  larger.text.bodyMedium.pixelSize += 6;
  auto* scope = new ThemeScope(card, larger);
  EXPECT_EQ(themeOf(inner), larger);
  EXPECT_EQ(themeOf(card), larger);
  EXPECT_EQ(themeOf(&root), currentAppTheme());
  delete scope;
  EXPECT_EQ(themeOf(inner), currentAppTheme());
  // A carrier that goes takes its scopes with it; a new widget is no carrier.
  auto* other = new QWidget(&root);
  new ThemeScope(other, larger);
  delete other;
  auto* fresh = new QWidget(&root);
  EXPECT_EQ(themeOf(fresh), currentAppTheme());
}

}  // namespace
