/*
 * Checks how taps on column headings turn into sort directions, what panel a list header puts
 * behind its headings, and how a report field gets the focus with a delay. The sort rule is tested
 * on its state object alone and then through the header, which hands the direction to the tapped
 * column's callback. The focus tests replace the timer with a queue they run by hand, so they can
 * check each wait and act between two steps without real time passing.
 */
#include "ui/fields/ReportFieldFocus.h"
#include "ui/components/Components.h"
#include "ui/page/ListTableHeader.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

TEST(ListTableSortState, TheSameColumnFlipsAnotherStartsDescending) {
  ListTableSortState memory;
  const struct {
    int column;
    // The last tap returns to column 2, whose latest direction was descending. Flipping that would
    // give ascending; the expected false shows that an earlier column's direction is not kept once
    // another was tapped.
    bool ascending;
  } taps[] = {{2, false}, {2, true}, {2, false}, {0, false}, {0, true}, {2, false}};
  for (const auto& t : taps) EXPECT_EQ(memory.tap(t.column), t.ascending) << t.column;
}

TEST(ListTableHeader, OnlySortableColumnsHandTheDirectionOver) {
  QList<bool> handed;
  ListTableColumn sortable;
  sortable.label = QStringLiteral("Termine");
  sortable.sortable = true;
  sortable.onSort = [&](bool ascending) { handed.append(ascending); };
  ListTableColumn plain;
  plain.label = QStringLiteral("Behandlungen");
  // This column has a callback but is not sortable. Were it called, an extra true would stand at
  // the front of the list.
  plain.onSort = [&](bool) { handed.append(true); };
  ListTableHeader header({sortable, plain});
  header.tapColumn(1);
  header.tapColumn(0);
  header.tapColumn(0);
  EXPECT_EQ(handed, (QList<bool>{false, true}));
}

// A frosted header draws a tinted panel 58 high behind its headings: the
// primary colour darkened 10 %, at 230 of 255; plain or transparent-panel
// headers keep the panel's place without its colour, others have none.
TEST(ListTableHeader, AFrostedHeaderHasItsTintedPanelBehindTheHeadings) {
  ListTableColumn column;
  column.label = QStringLiteral("Name");
  struct Case {
    bool frosted, plain, transparentPanel;
    bool panel, tinted;
  };
  const Case cases[] = {
      {false, false, false, false, false},
      {true, false, false, true, true},
      {true, true, false, true, false},
      {true, false, true, true, false},
  };
  for (const Case& c : cases) {
    ListTableHeaderParams params;
    params.frosted = c.frosted;
    params.plainStyle = c.plain;
    params.transparentPanel = c.transparentPanel;
    QWidget host;
    auto* header = new ListTableHeader({column}, params, &host);
    header->resize(400, 120);
    host.resize(400, 120);
    host.show();
    QApplication::processEvents();
    // Checked before the null test below, so a panel missing where one is expected fails here
    // instead of being skipped.
    ASSERT_EQ(header->panel() != nullptr, c.panel) << c.frosted;
    if (!header->panel()) continue;
    EXPECT_EQ(header->panel()->geometry(), QRect(0, 0, 400, kListTableHeaderPanelHeight));
    const QColor fill = frostedPanelFill(listTableHeaderPanel(params), header);
    if (c.tinted) {
      QColor expected = mixWithBlack(primaryColor(header), 0.10);
      expected.setAlpha(230);
      EXPECT_EQ(fill, expected);
      // Qt stacks siblings in the order of the child list, so a lower index lies further back.
      EXPECT_LT(header->children().indexOf(header->panel()), header->children().indexOf(header->columnWidget(0)))
          << "the panel lies behind the headings";
      const QImage shot = header->grab().toImage();
      EXPECT_NE(shot.pixelColor(2, 2).alpha(), 0) << "the panel is drawn";
    } else {
      EXPECT_EQ(fill.alpha(), 0) << c.plain << c.transparentPanel;
    }
  }
}

struct ManualTimers {
  QList<std::pair<int, std::function<void()>>> pending;
  SingleShotFn fn() {
    return [this](int ms, std::function<void()> callback) { pending.append({ms, std::move(callback)}); };
  }
  // The queue must not be empty. The entry is taken out before its callback runs, because the
  // callback may add the next timer to the same list.
  void runNext() {
    auto next = pending.takeFirst();
    next.second();
  }
};

TEST(ReportFieldFocus, TakesTheFocusAfterTheFrameAndTheWait) {
  QWidget page;
  auto* other = new QLineEdit(&page);
  auto* report = new QLineEdit(&page);
  page.show();
  QApplication::setActiveWindow(&page);
  // Another field has the focus first, so the final check can only pass if the focus really moved.
  other->setFocus();
  ManualTimers timers;
  scheduleReportFieldFocus(report, timers.fn());
  ASSERT_EQ(timers.pending.size(), 1);
  EXPECT_EQ(timers.pending[0].first, 0);
  timers.runNext();
  // The wait of 300 ms is queued only when the first timer, of 0 ms, has run.
  ASSERT_EQ(timers.pending.size(), 1);
  EXPECT_EQ(timers.pending[0].first, 300);
  timers.runNext();
  EXPECT_TRUE(timers.pending.isEmpty());
  EXPECT_EQ(page.focusWidget(), report);
}

TEST(ReportFieldFocus, AFieldGoneBeforeTheWaitEndsIsLeftAlone) {
  ManualTimers timers;
  auto* field = new QLineEdit;
  scheduleReportFieldFocus(field, timers.fn());
  timers.runNext();
  // Deleted between the two timers: the second is still queued and its callback must notice that
  // the field is gone.
  delete field;
  timers.runNext();  // nothing to touch, and no error
  EXPECT_TRUE(timers.pending.isEmpty());
}

}  // namespace
}  // namespace tolvane::ui
