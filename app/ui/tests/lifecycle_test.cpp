// What the kit's controls do when they come, change and go: a field that
// commits its edited text when it is destroyed, the pager arithmetic of the
// time grid with its guard, and the current-time line's minute steps.

#include "UiTestSupport.h"
#include "ui/cards/SettingCards.h"
#include "ui/components/AnchoredPanel.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/timegrid/NowLineOverlay.h"
#include "ui/timegrid/TimeGridPaging.h"

#include <QApplication>
#include <QFocusEvent>
#include <gtest/gtest.h>

#include <memory>

namespace tolvane::ui {
namespace {

void sendFocus(QWidget* input, QEvent::Type type) {
  QFocusEvent e(type, Qt::TabFocusReason);
  QApplication::sendEvent(input, &e);
}

TEST(IconTextFieldLifecycle, DestroyedWhileEditingCommitsAChangedTextOnceAndAnUnchangedOneNot) {
  QWidget window;
  window.resize(500, 200);
  window.show();
  TextController text(QStringLiteral("Praxis Nord"));
  QStringList committed;
  IconTextFieldParams p;
  p.icon = IconGlyph{0xE0AF};
  p.controller = &text;
  p.saveOnLeaving = true;
  p.editingAfterSave = true;
  p.onSubmitted = [&](const QString& t) { committed << t; };

  // Focus came and went with the same text: nothing to commit on the way out.
  auto* unchanged = new IconTextField(p, &window);
  testing::drainEvents();
  sendFocus(unchanged->input()->input(), QEvent::FocusIn);
  delete unchanged;
  EXPECT_TRUE(committed.isEmpty());

  // Edited, then the dialog around it closes before the focus leaves.
  auto* edited = new IconTextField(p, &window);
  testing::drainEvents();
  sendFocus(edited->input()->input(), QEvent::FocusIn);
  text.setText(QStringLiteral("Praxis Süd"));
  delete edited;
  testing::drainEvents();
  EXPECT_EQ(committed, QStringList{QStringLiteral("Praxis Süd")});

  // Committed on focus loss already: the destruction adds nothing.
  committed.clear();
  auto* left = new IconTextField(p, &window);
  testing::drainEvents();
  sendFocus(left->input()->input(), QEvent::FocusIn);
  text.setText(QStringLiteral("Praxis West"));
  sendFocus(left->input()->input(), QEvent::FocusOut);
  delete left;
  testing::drainEvents();
  EXPECT_EQ(committed, QStringList{QStringLiteral("Praxis West")});
}

TEST(IconTextFieldLifecycle, WithoutSaveOnLeavingTheDestructionCommitsNothing) {
  QWidget window;
  TextController text(QStringLiteral("a"));
  int commits = 0;
  IconTextFieldParams p;
  p.controller = &text;
  p.editingAfterSave = true;
  p.onSubmitted = [&](const QString&) { ++commits; };
  auto* field = new IconTextField(p, &window);
  sendFocus(field->input()->input(), QEvent::FocusIn);
  text.setText(QStringLiteral("b"));
  delete field;
  EXPECT_EQ(commits, 0);
}

TEST(TimeGridPagingLifecycle, PageCountsAlignmentAndTheGuard) {
  // Seven-day pages from Wednesday 1 January 2025 without an end: five years on.
  const TimeGridRange week = timeGridRange(QDate(2025, 1, 1), std::nullopt, QDate(2025, 1, 1), 7);
  EXPECT_EQ(week.alignedStart, QDate(2024, 12, 30));
  EXPECT_EQ(week.pageCount, 262);
  // One-day pages over 2025.
  const TimeGridRange day = timeGridRange(QDate(2025, 1, 1), QDate(2025, 12, 31), QDate(2025, 6, 1), 1);
  EXPECT_EQ(day.pageCount, 365);
  // Sunday 9 March 2025 lies on the page of Monday 3 March.
  EXPECT_EQ(alignedTimeGridDate(QDate(2025, 3, 9), 7), QDate(2025, 3, 3));
  EXPECT_EQ(timeGridPageDate(week, timeGridPageOf(week, QDate(2025, 3, 9))), QDate(2025, 3, 3));
  // The summer-time day (30 March 2025) is one day like any other.
  EXPECT_EQ(timeGridPageOf(day, QDate(2025, 3, 31)) - timeGridPageOf(day, QDate(2025, 3, 30)), 1);
  EXPECT_EQ(timeGridPageDays(QDate(2025, 3, 24), 7, true).size(), 7);
  // The same range built again is equal: the pager never moves for it.
  EXPECT_EQ(timeGridRange(QDate(2025, 1, 1), std::nullopt, QDate(2025, 1, 1), 7), week);
  // No page size below one day: no division by zero, one page per day.
  for (int days : {0, -3}) {
    const TimeGridRange guarded = timeGridRange(QDate(2025, 1, 1), QDate(2025, 1, 10), QDate(2025, 1, 1), days);
    EXPECT_EQ(guarded.daysPerPage, 1) << days;
    EXPECT_EQ(guarded.pageCount, 10) << days;
    EXPECT_EQ(timeGridPageOf(guarded, QDate(2025, 1, 4)), 3) << days;
  }
}

TEST(NowLineLifecycle, TheLineMovesOncePerMinuteAtTheHalfMinuteLooks) {
  // Started at 10:15:50, the looks come every 30 s: 10:16:20 moves the line,
  // 10:16:50 finds the same minute.
  DateTime now = DateTime::local(2026, 1, 21, 10, 15, 50);
  NowLineOverlay overlay({{QDate(2026, 1, 21)}, 7, 20, 1.0, 56, QColor(0x06, 0x67, 0x5F), [&now] { return now; }});
  ASSERT_TRUE(overlay.painter());
  const double atStart = overlay.painter()->y;
  EXPECT_DOUBLE_EQ(atStart, (3 * 60 + 15) * 1.0);
  now = DateTime::local(2026, 1, 21, 10, 16, 20);
  overlay.refresh();
  EXPECT_DOUBLE_EQ(overlay.painter()->y, atStart + 1);
  now = DateTime::local(2026, 1, 21, 10, 16, 50);
  const NowLinePainter before = *overlay.painter();
  overlay.refresh();
  EXPECT_FALSE(overlay.painter()->shouldRepaint(before));
  EXPECT_EQ(overlay.refreshTimer().interval(), 30'000);
}

}  // namespace
}  // namespace tolvane::ui
