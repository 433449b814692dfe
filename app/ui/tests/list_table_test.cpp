// The list table's heading line and the cells a row builds from its specs.
#include "UiTestSupport.h"
#include "ui/buttons/Buttons.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/ListTableRows.h"

#include <QBuffer>
#include <QImage>
#include <QMouseEvent>
#include <QPointer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace tolvane::ui;
using namespace tolvane::ui::testing;

namespace {

// Each sort report lands in told, which is captured as a bare pointer, so the list must outlive
// any header that can still call onSort. The label is moved in, and the default direction is
// descending unless the caller asks otherwise.
ListTableColumn sortedColumn(QString label, QList<bool>* told, bool defaultAscending = false) {
  ListTableColumn c;
  c.label = std::move(label);
  c.sortable = true;
  c.defaultAscending = defaultAscending;
  c.onSort = [told](bool ascending) { told->append(ascending); };
  return c;
}

TEST(ListTableHeaderTest, AClickFlipsTheSortedColumnAndStartsAnotherAtItsDefault) {
  QList<bool> told;
  ListTableHeader header({sortedColumn("Name", &told, true), sortedColumn("Datum", &told, false)});
  // The expected directions follow two rules. A click on the sorted column flips it, and a click
  // on another column starts at that column's default. The last entry tells the rules apart: Name
  // stood at ascending after the third click, so a remembered flip would give false, while its
  // default gives true.
  const struct {
    int column;
    bool ascending;
  } clicks[] = {{0, true}, {0, false}, {0, true}, {1, false}, {1, true}, {0, true}};
  for (const auto& c : clicks) {
    header.tapColumn(c.column);
    // takeLast below empties the list again, so this check proves that the present click reported
    // something and not an earlier one.
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.takeLast(), c.ascending) << c.column;
    EXPECT_EQ(header.currentSort(), (ListTableSortState{c.column, c.ascending}));
  }
}

TEST(ListTableHeaderTest, AScreenThatHoldsTheSortColumnDecidesTheFlip) {
  QList<bool> told;
  ListTableHeaderParams params;
  // With the sort given from outside, currentSort answers {1, true} before any click, and the
  // click on that column has to turn true into false.
  params.sortColumn = 1;
  params.sortAscending = true;
  ListTableHeader header({sortedColumn("Name", &told), sortedColumn("Datum", &told)}, params);
  EXPECT_EQ(header.currentSort(), (ListTableSortState{1, true}));
  header.tapColumn(1);  // the screen's column: flipped
  EXPECT_EQ(told, QList<bool>{false});
  ListTableColumn plain;
  plain.label = "Notiz";
  ListTableHeader withPlain({plain});
  withPlain.tapColumn(0);  // not sortable: nothing
  EXPECT_EQ(withPlain.currentSort(), ListTableSortState{});
}

TEST(ListTableHeaderTest, ANarrowWindowDropsAHeadingButKeepsTheColumnIndexes) {
  QWidget window;
  window.resize(800, 400);
  QList<bool> told;
  ListTableColumn wide = sortedColumn("Kasse", &told);
  // The window is 800 wide, less than this minimum, so the middle heading is hidden. Its index
  // stays taken: Datum is still column 2, and a tap or a stored sort means the same column at each
  // window width.
  wide.minScreenWidth = 1200;
  auto* header = new ListTableHeader({sortedColumn("Name", &told), wide, sortedColumn("Datum", &told)}, &window);
  // At 800 wide, the two side margins of 16 and one gap of 8 leave 760 for two equal columns of
  // 380. Datum therefore starts at 16 + 380 + 8 = 404, and the hidden column takes neither width
  // nor a gap.
  header->resize(800, header->sizeHint().height());
  window.show();
  drainEvents();
  EXPECT_EQ(header->visibleColumns(), (QList<int>{0, 2}));
  EXPECT_FALSE(header->columnWidget(1)->isVisible());
  header->tapColumn(2);
  EXPECT_EQ(header->sortMemory().column, 2);
  // Headings and row cells share the layout: the second shown heading starts
  // where a row's second cell would.
  EXPECT_EQ(header->columnWidget(2)->x(), 16 + int((800 - 32 - 8) / 2.0) + 8);
}

TEST(ListTableHeaderTest, CheckboxAndIconHeadingsAreFortyWide) {
  ListTableColumn check;
  check.checkboxColumn = true;
  ListTableColumn icon;
  icon.iconColumn = true;
  icon.fixedWidth = 90;  // the icon heading keeps 40 over the row buttons
  ListTableColumn fixed;
  fixed.fixedWidth = 90;
  ListTableColumn flexible;
  flexible.flex = 2;
  flexible.minWidth = 120;
  // The spec holds the fixed width, the flex and the minimum width, in this order. A fixed width
  // leaves flex at 1 and the minimum at 0, and a flexible column has no fixed width at all.
  EXPECT_EQ(columnWidthSpec(check), (ColumnWidthSpec{40.0, 1, 0}));
  EXPECT_EQ(columnWidthSpec(icon), (ColumnWidthSpec{40.0, 1, 0}));
  EXPECT_EQ(columnWidthSpec(fixed), (ColumnWidthSpec{90.0, 1, 0}));
  EXPECT_EQ(columnWidthSpec(flexible), (ColumnWidthSpec{std::nullopt, 2, 120}));
}

TEST(ListTableHeaderTest, TheSelectAllCheckboxCyclesThroughUndecidedWhenTristate) {
  QList<std::optional<bool>> told;
  ListTableColumn check;
  check.checkboxColumn = true;
  check.checkboxTristate = true;
  check.onCheckboxChanged = [&](std::optional<bool> v) { told.append(v); };
  // The header does not carry the value from click to click here: a new one is built for each
  // starting value and clicked once. False leads to true, true to undecided and undecided to
  // false.
  for (std::optional<bool> value : {std::optional<bool>(false), std::optional<bool>(true), std::optional<bool>()}) {
    check.checkboxValue = value;
    ListTableHeader header({check});
    QWidget* box = header.columnWidget(0);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(20, 20), box->mapToGlobal(QPointF(20, 20)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(box, &release);
  }
  EXPECT_EQ(told, (QList<std::optional<bool>>{true, std::nullopt, false}));
}

ListTableCell buttonCell(bool edit, bool remove) {
  ListTableCell c;
  c.editButton = edit;
  c.deleteButton = remove;
  return c;
}

TEST(ListTableRowTest, EditWinsOverDeleteAndBothUseTheirOwnSymbols) {
  // The third case sets both flags and expects the same symbol as editing alone.
  const struct {
    bool edit, remove;
    char32_t symbol;
  } cases[] = {{false, true, 0xE92E}, {true, false, 0xF097}, {true, true, 0xF097}};
  for (const auto& c : cases) {
    ListTableRowParams p;
    p.cells = {buttonCell(c.edit, c.remove)};
    ListTableRow row(p);
    auto* button = qobject_cast<IconActionButton*>(row.cellWidget(0));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->params().icon.codePoint, c.symbol);
    // A button cell is 48 wide for either button, so the cells of one column line up whichever of
    // them a row has.
    EXPECT_EQ(cellWidthSpec(p.cells[0]), (ColumnWidthSpec{48.0, 1, 0}));
  }
}

TEST(ListTableRowTest, AnAvatarPictureCoversTheInitials) {
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  // The second run passes bytes that no image format decodes. The row must then fall back to the
  // initials and not leave the avatar blank.
  for (const QByteArray& image : {png, QByteArray("not a picture")}) {
    ListTableCell cell;
    cell.text = "Anna Berg";
    cell.showAvatar = true;
    cell.avatarImage = image;
    ListTableRowParams p;
    p.cells = {cell};
    p.accentColor = QColor(Qt::blue);
    ListTableRow row(p);
    QWidget* content = row.cellWidget(0);
    // The avatar is taken as the first child widget of the cell. The size check below stops the
    // test if some other child comes first.
    QWidget* avatar = content->findChildren<QWidget*>().value(0);
    ASSERT_NE(avatar, nullptr);
    ASSERT_EQ(avatar->size(), QSize(32, 32));
    // The pixel read below is in the middle column, 4 rows from the top, which is still inside a
    // circle 32 across.
    const QImage drawn = renderWidget(*avatar);
    // The picture where it decodes, else the accent circle of the initials.
    EXPECT_EQ(drawn.pixelColor(drawn.width() / 2, 4).rgb(),
              (image == png ? QColor(Qt::red) : QColor(Qt::blue)).rgb());
  }
}


ListTableRowParams namedRow(const QString& text, std::function<void()> onTap = {}) {
  ListTableCell cell;
  cell.text = text;
  ListTableRowParams p;
  p.cells = {cell};
  p.onTap = std::move(onTap);
  return p;
}

// What the column holds from its top, by object name ("line" for a divider).
QStringList columnContents(QVBoxLayout* column) {
  QStringList out;
  for (int i = 0; i < column->count(); ++i) {
    // A layout item without a widget is the stretch. Hidden widgets are skipped, so a cleared row
    // that still awaits its deletion does not count. isHidden is the right question because the
    // host is never shown, and isVisible would be false for all its children.
    QWidget* w = column->itemAt(i)->widget();
    if (!w) out << QStringLiteral("stretch");
    else if (w->isHidden()) continue;
    else out << (w->objectName().isEmpty() ? QStringLiteral("line") : w->objectName());
  }
  return out;
}

TEST(ListTableRowsTest, LinesStandBetweenRowsAndTheColumnKeepsWhatFollowsThem) {
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  // The stretch is in the column before the first row, so the rows have to be inserted above it
  // and not appended.
  column->addStretch(1);
  ListTableRows rows(column, [] { return makeListTableDivider(); });
  for (const QString& name : {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}) rows.add(namedRow(name), name);
  EXPECT_EQ(columnContents(column), (QStringList{"a", "line", "b", "line", "c", "stretch"}));
  rows.clear();
  rows.showEmptyLine(IconGlyph{0xE145}, QStringLiteral("Nichts da."), QStringLiteral("empty"));
  EXPECT_EQ(columnContents(column), (QStringList{"empty", "stretch"}));
  // A new set takes the empty line's place.
  rows.clear();
  rows.add(namedRow("d"), "d");
  EXPECT_EQ(columnContents(column), (QStringList{"d", "stretch"}));
  // Adding a row after clear() leaves no trace of the empty line, and a single row has no divider,
  // as n rows have n - 1.
  EXPECT_EQ(rows.emptyLine(), nullptr);
  EXPECT_EQ(rows.dividerCount(), 0);
}

TEST(ListTableRowsTest, ARowsOwnTapMayReplaceTheSetItStandsIn) {
  QWidget host;
  auto* column = new QVBoxLayout(&host);
  ListTableRows rows(column);
  // Declared before it is assigned, because the lambda calls itself through this variable by
  // reference.
  std::function<void()> refill;
  refill = [&] {
    rows.clear();
    rows.add(namedRow("again", [&] { refill(); }), "again");
  };
  // The QPointer turns null when the row is destroyed, which lets the test see when that happens
  // without touching freed memory.
  QPointer<ListTableRow> first = rows.add(namedRow("first", [&] { refill(); }), "first");
  // The tap reaches clear() from inside the row's own onTap. Deleting the row there would destroy
  // the function that is running, so clear() may only hide it and leave the deletion to the event
  // loop.
  first->params().onTap();  // the row is still running its own tap here
  ASSERT_FALSE(first.isNull());
  EXPECT_TRUE(first->isHidden());
  EXPECT_EQ(columnContents(column), QStringList{"again"});
  drainEvents();
  EXPECT_TRUE(first.isNull());
  // The replacement row replaces itself in the same way, and one row must remain, not two.
  rows.rows().first()->params().onTap();
  drainEvents();
  ASSERT_EQ(rows.rows().size(), 1);
  EXPECT_EQ(rows.rows().first()->objectName(), QStringLiteral("again"));
}

}  // namespace
