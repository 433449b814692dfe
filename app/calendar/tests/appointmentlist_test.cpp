/*
 * Builds the appointment list view from hand-made parameters and reads back its headers, day
 * blocks, labels and empty texts. The parameters carry the rows, the loaded flag, the clock and
 * the callbacks, so no backend or calendar page is involved. One test shows the view and sends it
 * mouse events; the other only constructs views from changing parameters.
 */
#include "calendar/views/AppointmentListView.h"

#include "appointments/tests/TestRows.h"
#include "ui/theme/Fonts.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

// Each appointment lasts 1800 seconds, half an hour, and the id is what the tests recognise it by.
Shared<AppointmentWithDetails> planned(qint64 id, const DateTime& start) {
  return std::make_shared<const AppointmentWithDetails>(detailsOf(appointment(id, start, start.addSeconds(1800))));
}

TEST(AppointmentListView, GroupsByDayUnderWeekHeadersAndOpensRows) {
  ui::loadApplicationFonts();
  QList<qint64> opened;
  AppointmentListParams params;
  // 19 December 2026 is a Saturday, so the four appointments fall on three days in two weeks:
  // Saturday and Sunday in week 51, Monday in week 52.
  params.appointments = {planned(1, at(2026, 12, 19, 9)), planned(2, at(2026, 12, 20, 9)),
                         planned(3, at(2026, 12, 20, 10)), planned(4, at(2026, 12, 21, 8))};
  params.loaded = true;
  params.rowBuilder = [](const Shared<AppointmentWithDetails>& item) -> QWidget* {
    return new QLabel(QString::number(*item->appointment.id));
  };
  params.onOpen = [&](const AppointmentWithDetails& item) { opened.append(*item.appointment.id); };
  // The fixed clock lies before the first appointment and makes the 19th "Heute"; the relative
  // labels below depend on it.
  params.now = [] { return at(2026, 12, 19, 7); };
  AppointmentListView view(params);
  view.resize(1000, 800);
  view.show();
  QApplication::processEvents();

  ASSERT_EQ(view.weekHeaders().size(), 2);
  EXPECT_EQ(view.weekHeaders()[0]->text(), QStringLiteral("KW 51"));
  EXPECT_EQ(view.weekHeaders()[1]->text(), QStringLiteral("KW 52"));
  ASSERT_EQ(view.dayBlocks().size(), 3);
  EXPECT_FALSE(view.dayBlocks()[0]->hasSeparator());
  EXPECT_TRUE(view.dayBlocks()[1]->hasSeparator());  // Sunday shares Saturday's week
  EXPECT_FALSE(view.dayBlocks()[2]->hasSeparator());
  EXPECT_EQ(view.dayBlocks()[0]->relativeLabel(), QStringLiteral("Heute"));
  EXPECT_EQ(view.dayBlocks()[1]->relativeLabel(), QStringLiteral("Morgen"));
  EXPECT_EQ(view.dayBlocks()[1]->countText(), QStringLiteral("2 Termine"));
  EXPECT_EQ(view.dayBlocks()[2]->relativeLabel(), QStringLiteral("in 2 Tagen"));

  // The second block is Sunday the 20th and its second row the 10:00 appointment, so opening it
  // must report id 3.
  QWidget* row = view.dayBlocks()[1]->rows()[1];
  const QPointF inside(2, 2);
  QMouseEvent press(QEvent::MouseButtonPress, inside, row->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, inside, row->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(row, &press);
  QApplication::sendEvent(row, &release);
  EXPECT_EQ(opened, (QList<qint64>{3}));
}

TEST(AppointmentListView, EmptyStates) {
  AppointmentListParams params;
  AppointmentListView loading(params);
  // Nothing is loaded yet by default, so the view shows progress and no text; an empty list counts
  // as "no appointments" only once loaded is set.
  EXPECT_TRUE(loading.showsProgress());
  EXPECT_TRUE(loading.emptyText().isEmpty());
  params.loaded = true;
  AppointmentListView none(params);
  EXPECT_EQ(none.emptyText(), QStringLiteral("Keine anstehenden Termine."));
  params.filterActive = true;
  AppointmentListView filtered(params);
  EXPECT_EQ(filtered.emptyText(), QStringLiteral("Keine passenden Termine gefunden."));
}

}  // namespace
}  // namespace tolvane
