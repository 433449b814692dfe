#include "ui/fields/ReportFieldFocus.h"
#include "ui/page/ListTableHeader.h"

#include <QApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

TEST(ListTableSortState, TheSameColumnFlipsAnotherStartsDescending) {
  ListTableSortState memory;
  const struct {
    int column;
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
  plain.onSort = [&](bool) { handed.append(true); };
  ListTableHeader header({sortable, plain});
  header.tapColumn(1);
  header.tapColumn(0);
  header.tapColumn(0);
  EXPECT_EQ(handed, (QList<bool>{false, true}));
}

struct ManualTimers {
  QList<std::pair<int, std::function<void()>>> pending;
  SingleShotFn fn() {
    return [this](int ms, std::function<void()> callback) { pending.append({ms, std::move(callback)}); };
  }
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
  other->setFocus();
  ManualTimers timers;
  scheduleReportFieldFocus(report, timers.fn());
  ASSERT_EQ(timers.pending.size(), 1);
  EXPECT_EQ(timers.pending[0].first, 0);
  timers.runNext();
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
  delete field;
  timers.runNext();  // nothing to touch, and no error
  EXPECT_TRUE(timers.pending.isEmpty());
}

}  // namespace
}  // namespace tolvane::ui
