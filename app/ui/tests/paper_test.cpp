// The paper form blocks: the row packing of both grids, when a cell is
// missing and alerting, the alert outline drawn where a boxed grid puts it,
// the doctor's stamp, the read-only remedy table and the body map's card.
#include "UiTestSupport.h"
#include "ui/paper/BodyMapHoverCard.h"
#include "ui/paper/PaperBlocks.h"
#include "ui/paper/PaperRemedies.h"

#include <QApplication>
#include <QLabel>
#include <QFontMetricsF>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;

namespace {

QList<int> spansOf(const PaperRow& row) {
  QList<int> out;
  for (const PaperRowSlot& s : row) out << (s.cell < 0 ? -s.span : s.span);  // fillers negative
  return out;
}

}  // namespace

TEST(PaperRowPacking, CellsFillRowsGreedilyAndShortRowsEndWithAFiller) {
  struct Case {
    const char* name;
    QList<int> spans;
    int columns;
    QList<QList<int>> rows;  // spans per row, a filler as its negative span
  };
  const QList<Case> cases = {
      {"2, 2, 3 in 4 columns", {2, 2, 3}, 4, {{2, 2}, {3, -1}}},
      {"a span of 7 in 4 columns counts 4", {7}, 4, {{4}}},
      {"a span below 1 counts 1", {0, 1}, 2, {{1, 1}}},
      {"the muster-13 wide grid", {6, 4, 2, 6, 2, 2, 2, 2, 2, 2}, 6, {{6}, {4, 2}, {6}, {2, 2, 2}, {2, 2, 2}}},
      {"no cells, no rows", {}, 3, {}},
      {"one column for fewer than one", {1, 1}, 0, {{1}, {1}}},
  };
  for (const Case& c : cases) {
    const QList<PaperRow> rows = packPaperRows(c.spans, c.columns);
    QList<QList<int>> got;
    for (const PaperRow& r : rows) got << spansOf(r);
    EXPECT_EQ(got, c.rows) << c.name;
  }
}

TEST(PaperFieldCellRules, BlankValuesAndLinesAreMissingAndRequiredOnesAlertUntilEdited) {
  EXPECT_TRUE(paperCellMissing(QStringLiteral("   "), {}, false));
  EXPECT_TRUE(paperCellMissing(QString(), {QStringLiteral(" "), QString()}, false));
  EXPECT_FALSE(paperCellMissing(QString(), {QStringLiteral(" "), QStringLiteral("Berlin")}, false));
  EXPECT_FALSE(paperCellMissing(QString(), {}, true));  // a custom control is a value
  EXPECT_TRUE(paperCellAlerting(true, true, false));
  EXPECT_FALSE(paperCellAlerting(true, true, true));
  EXPECT_FALSE(paperCellAlerting(true, false, false));
}

TEST(PaperFieldCellWidget, AMissingRequiredCellHasTheAlertLabelFillAndAddLink) {
  const PaperFormPalette pal;
  int added = 0;
  PaperFieldCellParams p;
  p.label = QStringLiteral("Datum");
  p.value = QStringLiteral("  ");
  p.required = true;
  p.onAdd = [&added] { ++added; };
  PaperFieldCell cell(p);
  EXPECT_TRUE(cell.alerting());
  EXPECT_EQ(cell.backgroundColor(), pal.alertFill);
  EXPECT_TRUE(cell.labelWidget()->styleSheet().contains(pal.alert.name(QColor::HexArgb)));
  ASSERT_NE(cell.addLink(), nullptr);
  EXPECT_EQ(cell.addLink()->textColor(), pal.alert);
  cell.addLink()->trigger();
  EXPECT_EQ(added, 1);

  PaperFieldCellParams optional = p;
  optional.required = false;
  PaperFieldCell plain(optional);
  EXPECT_EQ(plain.backgroundColor(), pal.fill);
  EXPECT_EQ(plain.addLink()->textColor(), pal.frame);
}

// A word wider than its cell cannot wrap: the value's type gets smaller
// until it fits, and a value that fits keeps its size.
TEST(PaperFieldCellWidget, AValueWordWiderThanTheCellIsSetSmallerUntilItFits) {
  struct Row {
    const char* value;
    int width;
    bool smaller;
  };
  for (const Row& row : {Row{"Physiotherapie", 158, true}, Row{"Physiotherapie", 400, false},
                         Row{"Privat Kasse", 158, false}}) {
    PaperFieldCellParams p;
    p.label = QStringLiteral("Therapieart");
    p.value = QString::fromUtf8(row.value);
    QWidget window;
    auto* cell = new PaperFieldCell(p, &window);
    cell->setGeometry(0, 0, row.width, 90);
    window.resize(row.width, 90);
    window.show();
    QApplication::processEvents();
    QLabel* value = cell->valueLabel();
    ASSERT_NE(value, nullptr);
    const int room = row.width - 20;
    for (const QString& word : p.value.split(QLatin1Char(' ')))
      EXPECT_LE(QFontMetricsF(value->font()).horizontalAdvance(word), room) << row.value << " " << row.width;
    EXPECT_EQ(value->font().pixelSize() < 18, row.smaller) << row.value << " " << row.width;
    EXPECT_TRUE(value->toolTip().isEmpty());
  }
}

// A label's word wider than its cell is set smaller until it fits, down
// to 9 pixels; a label that fits keeps the labels' 11.
TEST(PaperFieldCellWidget, ALabelWordWiderThanTheCellIsSetSmallerUntilItFits) {
  struct Row {
    const char* label;
    int width;
    bool smaller;
  };
  for (const Row& row : {Row{"Kostenträgerkennung", 136, true}, Row{"Kostenträgerkennung", 300, false},
                         Row{"Name, Vorname des Versicherten", 136, false}}) {
    SCOPED_TRACE(std::string(row.label) + " in " + std::to_string(row.width));
    PaperFieldCellParams p;
    p.label = QString::fromUtf8(row.label);
    p.value = QStringLiteral("104212505");
    QWidget window;
    auto* cell = new PaperFieldCell(p, &window);
    cell->setGeometry(0, 0, row.width, 90);
    window.resize(row.width, 90);
    window.show();
    QApplication::processEvents();
    QLabel* label = cell->labelWidget();
    ASSERT_NE(label, nullptr);
    const int room = row.width - 20;
    for (const QString& word : p.label.split(QLatin1Char(' ')))
      EXPECT_LE(QFontMetricsF(label->font()).horizontalAdvance(word), room);
    EXPECT_EQ(label->font().pixelSize() < 11, row.smaller);
    EXPECT_GE(label->font().pixelSize(), 9);
    EXPECT_TRUE(label->toolTip().isEmpty());
  }
}

// A chip is as wide as its label drawn in the chip's font, letter spacing
// and all ("Aus Scan übernehmen" lost its last letter under the
// application's spaced font).
TEST(PaperChoiceChipWidget, TheChipHoldsItsLabelAsDrawn) {
  QWidget window;
  QFont spaced = window.font();
  spaced.setLetterSpacing(QFont::AbsoluteSpacing, 1.0);
  window.setFont(spaced);
  for (const bool icon : {true, false}) {
    SCOPED_TRACE(icon);
    PaperChoiceChipParams p;
    p.label = QStringLiteral("Aus Scan übernehmen");
    if (icon) p.icon = IconGlyph{0xE3B0};
    auto* chip = new PaperChoiceChip(p, &window);
    const QFont drawn = paperLabelFont(13, QFont::Medium).resolve(chip->font());
    ASSERT_EQ(drawn.letterSpacing(), 1.0);
    // The painted label starts after the padding (and the icon) and keeps
    // 10 free at the end.
    const int room = chip->sizeHint().width() - (icon ? 36 : 14) - 10;
    EXPECT_LE(QFontMetrics(drawn).horizontalAdvance(p.label), room);
  }
}

// A birth date in a narrow cell (Muster 13 at 1280 × 800) comes out whole:
// its type is fitted with the spacing it is drawn with (the application's
// font has a letter spacing the value's font leaves to it), at every width
// where a size down to the labels' fits; below that its tooltip holds it.
TEST(PaperFieldCellWidget, ADateInANarrowCellIsDrawnWhole) {
  ASSERT_NE(QApplication::font().letterSpacing(), 0.0);
  PaperFieldCellParams p;
  p.label = QStringLiteral("geb. am");
  p.value = QStringLiteral("01.01.1990");
  p.large = true;
  for (int width = 80; width <= 160; width += 3) {
    QWidget window;
    auto* cell = new PaperFieldCell(p, &window);
    cell->setGeometry(0, 0, width, 90);
    window.resize(width, 90);
    window.show();
    QApplication::processEvents();
    QLabel* value = cell->valueLabel();
    ASSERT_NE(value, nullptr);
    const double drawn = QFontMetricsF(value->font()).horizontalAdvance(p.value);
    if (value->toolTip().isEmpty())
      EXPECT_LE(drawn, value->contentsRect().width()) << "cut at " << width << ", " << value->font().pixelSize() << " px";
    else
      EXPECT_EQ(value->font().pixelSize(), 11) << width;
  }
}

TEST(PaperBoxedGridPainting, AnAlertingCellIsOutlinedInTheAlertColour) {
  const PaperFormPalette pal;
  PaperFieldCellParams missing;
  missing.label = QStringLiteral("Versicherten-Nr.");
  missing.required = true;
  PaperFieldCellParams filled;
  filled.label = QStringLiteral("Status");
  filled.value = QStringLiteral("1 – Mitglied");
  auto* red = new PaperFieldCell(missing);
  auto* blue = new PaperFieldCell(filled);
  PaperBoxedCellGrid grid(2, {red, blue});
  grid.resize(400, 80);
  grid.show();
  QApplication::processEvents();
  ASSERT_EQ(grid.rows().size(), 1);
  EXPECT_TRUE(red->outlineDashed());
  // The outline's top edge, 3 px in from the cell's corner (inside the
  // first dash), and the same place of the filled cell.
  const QImage shot = grid.grab().toImage();
  const QPoint redPoint = red->geometry().topLeft() + QPoint(3, 1);
  const QPoint bluePoint = blue->geometry().topLeft() + QPoint(3, 1);
  EXPECT_EQ(shot.pixelColor(redPoint), pal.alert);
  EXPECT_EQ(shot.pixelColor(bluePoint), pal.frame);
}

TEST(DoctorStampBoxWidget, BlankLinesShowTheNoticeAndAStampSetsItsFirstLineBold) {
  DoctorStampBoxParams blank;
  blank.label = QStringLiteral("Arztstempel");
  blank.lines = {QStringLiteral("  "), QString()};
  blank.required = true;
  DoctorStampBox empty(blank);
  ASSERT_NE(empty.emptyState(), nullptr);
  EXPECT_EQ(empty.emptyState()->titleLabel()->text(), QStringLiteral("Kein Arztstempel"));
  EXPECT_TRUE(empty.emptyState()->params().alerting);

  DoctorStampBoxParams one = blank;
  one.lines = {QStringLiteral("Dr. Ost"), QStringLiteral(" ")};
  DoctorStampBox stamp(one);
  EXPECT_EQ(stamp.emptyState(), nullptr);
  ASSERT_EQ(stamp.lineLabels().size(), 1);
  EXPECT_EQ(stamp.lineLabels().first()->text(), QStringLiteral("Dr. Ost"));
  EXPECT_TRUE(stamp.lineLabels().first()->font().bold());
}

TEST(RemedyTableWidget, ARemedyWithoutACountShowsOneAndSupplementaryRemediesAreTagged) {
  PaperRemediesParams p;
  p.remedies = {PaperRemedy{QStringLiteral("Krankengymnastik"), QStringLiteral("KG"), 10, QStringLiteral("vorrangig")},
                PaperRemedy{QStringLiteral("Wärmetherapie"), QStringLiteral(" "), std::nullopt, QStringLiteral("ergänzend")}};
  RemedyTable table(p);
  using Row = std::pair<QString, QString>;
  EXPECT_EQ(table.rows(), (QList<Row>{{QStringLiteral("Krankengymnastik"), QStringLiteral("10")},
                                      {QStringLiteral("Wärmetherapie"), QStringLiteral("1")}}));
  QStringList tags;
  for (RemedyTag* t : table.tags()) tags << t->text();
  EXPECT_EQ(tags, (QStringList{QStringLiteral("KG"), QStringLiteral("ergänzend")}));
}

TEST(RemedyListWidget, NoRemediesShowTheAlertingEmptyStateWithScanOnlyWhenHandedIn) {
  int manual = 0;
  PaperRemediesParams p;
  p.onManual = [&manual] { ++manual; };
  RemedyList list(p);
  ASSERT_NE(list.emptyState(), nullptr);
  EXPECT_TRUE(list.emptyState()->params().alerting);
  ASSERT_EQ(list.emptyState()->chips().size(), 1);
  EXPECT_EQ(list.emptyState()->chips().first()->params().label, QStringLiteral("Manuell"));
  list.emptyState()->chips().first()->trigger();
  EXPECT_EQ(manual, 1);
  p.onScan = [] {};
  RemedyList withScan(p);
  ASSERT_EQ(withScan.emptyState()->chips().size(), 2);
  EXPECT_TRUE(withScan.emptyState()->chips().first()->params().primary);
  EXPECT_EQ(withScan.emptyState()->chips().first()->params().label, QStringLiteral("Aus Scan übernehmen"));

  p.remedies = {PaperRemedy{QStringLiteral("Massage"), QStringLiteral("MT"), 6, std::nullopt}};
  RemedyList filled(p);
  EXPECT_EQ(filled.rowTexts(), QStringList{QStringLiteral("6× Massage [MT]")});
}

TEST(BodyMapHoverCardTest, OneLinePerComplaintBesideThePointer) {
  PainArea back;
  back.description = QStringLiteral("Rücken");
  back.complaintDuration = QStringLiteral("3 Wochen");
  PainArea unnamed;
  unnamed.complaintDuration = QStringLiteral(" ");
  EXPECT_EQ(bodyMapHoverLines({back, unnamed}),
            (QStringList{QStringLiteral("Rücken · seit 3 Wochen"), QStringLiteral("Ohne Beschreibung")}));
  QWidget host;
  host.resize(400, 400);
  auto* card = new BodyMapHoverCard(&host);
  card->show({back}, QPoint(100, 100));
  EXPECT_EQ(card->targetGeometry().topLeft(), QPoint(114, 90));
  card->show({}, QPoint(100, 100));
  EXPECT_FALSE(card->isVisible());
}

TEST(ValidUntilRemoveButtonTest, NamesWhatItRemovesAndRunsItsAction) {
  int removed = 0;
  ValidUntilRemoveButton button([&removed] { ++removed; });
  EXPECT_EQ(button.toolTip(), QStringLiteral("„Gültig bis\" entfernen"));
  button.trigger();
  EXPECT_EQ(removed, 1);
}
