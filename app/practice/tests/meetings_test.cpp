// The team meetings card and dialog: the order, the texts, the dates the
// toast names, and the dialog's values; drawn offscreen for a look.
#include "practice/masterdata/MeetingsCard.h"

#include "core/tests/TaskWait.h"
#include "ui/page/ListTableRow.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

namespace tolvane::practice {
namespace {

// Weekdays count from 0 for Monday to 6 for Sunday. The title is read as UTF-8, and leaving it out
// gives the untitled meeting that the fallback text is checked with.
TherapistMeeting meeting(qint64 id, int weekday, TimeOfDay start, TimeOfDay end, const char* title = "") {
  TherapistMeeting m;
  m.id = id;
  m.weekday = weekday;
  m.startTime = start;
  m.endTime = end;
  m.title = QString::fromUtf8(title);
  return m;
}

TEST(MeetingRulesTest, TheNextDateOfAWeekdayCountsTodayIn) {
  const QDate friday(2025, 12, 12);
  struct Case {
    int weekday;
    QDate expected;
  };
  // From Friday the 12th, Tuesday (1) is four days ahead, the 16th. Friday (4) is the day itself,
  // with no jump of a week. Thursday (3) has just passed, so it lands six days on, the 18th, not
  // on the 11th.
  for (const Case& c : {Case{1, QDate(2025, 12, 16)}, Case{4, friday}, Case{3, QDate(2025, 12, 18)},
                        Case{6, QDate(2025, 12, 14)}})
    EXPECT_EQ(nextDateOfWeekday(c.weekday, friday), c.expected) << c.weekday;
  EXPECT_EQ(meetingCreatedText(1, friday), QStringLiteral("Meeting erstellt — im Kalender ab Dienstag, 16.12.2025."));
  EXPECT_EQ(meetingWeekdayShort(6), QStringLiteral("So"));
}

TEST(MeetingRulesTest, TextsOrderAndContrast) {
  // The weekday outranks the time: id 3 starts latest, at 16:00, yet its Monday comes first. The
  // two Wednesday meetings then follow by start, 08:30 before 14:00.
  const QList<TherapistMeeting> sorted =
      sortedMeetings({meeting(1, 2, {14, 0}, {15, 0}), meeting(2, 2, {8, 30}, {9, 0}), meeting(3, 0, {16, 0}, {17, 0})});
  EXPECT_EQ(sorted[0].id, 3);
  EXPECT_EQ(sorted[1].id, 2);
  EXPECT_EQ(sorted[2].id, 1);
  EXPECT_EQ(meetingSlotText(sorted[1]), QStringLiteral("08:30–09:00"));
  EXPECT_EQ(meetingTitleText(sorted[1]), QStringLiteral("Meeting"));
  EXPECT_EQ(contrastingTextColor(Qt::white), QColor(Qt::black));
  EXPECT_EQ(contrastingTextColor(QColor(0x00, 0x5B, 0x4F)), QColor(Qt::white));
  EXPECT_EQ(contrastingTextColor(QColor(0xFF, 0xD5, 0x4F)), QColor(Qt::black));
}

TEST(MeetingDialogTest, ANewMeetingStartsOnMondayMorningAndAnEndBeforeItsStartCannotBeSaved) {
  QList<bool> validity;
  // Passing nullopt opens the body for a new meeting, so the draft holds its defaults. The lambda
  // replaces the time picker and answers at once, without a window.
  MeetingDialogBody body(std::nullopt, QColor(0x00, 0x5B, 0x4F),
                         [](QWidget*, QTime) -> QCoro::Task<std::optional<QTime>> { co_return QTime(8, 15); });
  body.onValidityChanged = [&](bool v) { validity << v; };
  // Blanks alone come out of the draft as an empty title. The field stays like this to the end,
  // where saving is allowed again, so a title is not required.
  body.titleController().setText(QStringLiteral("   "));
  MeetingDraft d = body.draft();
  EXPECT_EQ(d.title, QString());
  EXPECT_EQ(d.weekday, 0);
  EXPECT_EQ(d.start, (TimeOfDay{9, 0}));
  EXPECT_EQ(d.end, (TimeOfDay{10, 0}));
  EXPECT_TRUE(body.weekdayChip(0)->isChecked());
  body.weekdayChip(3)->click();
  EXPECT_EQ(body.draft().weekday, 3);
  EXPECT_FALSE(body.weekdayChip(0)->isChecked());
  // An end at the start's minute or before it cannot be saved.
  body.setEnd({9, 0});
  EXPECT_FALSE(body.canSave());
  // back() needs a non-empty list, so the test stops here if no change was reported.
  ASSERT_FALSE(validity.isEmpty());
  EXPECT_FALSE(validity.back());
  // The pick replaces the end and leaves the start at 09:00, so 08:15 lies before it.
  tolvane::testing::await(body.pick(true));  // the picker answers 08:15
  EXPECT_EQ(body.draft().end, (TimeOfDay{8, 15}));
  EXPECT_FALSE(body.canSave());
  body.setEnd({10, 0});
  EXPECT_TRUE(validity.back());
}

TEST(MeetingsCardTest, TheCardListsByWeekdayDeletesWithoutAQuestionAndEditsThroughTheDialog) {
  // The callbacks below hold references to these lists, which are declared ahead of the card and
  // so outlive it.
  QList<TherapistMeeting> deleted, updated;
  QList<MeetingDraft> created;
  MeetingsCardParams p;
  p.color = QColor(0x00, 0x5B, 0x4F);
  p.onDelete = [&](TherapistMeeting m) { deleted << m; };
  p.onUpdate = [&](TherapistMeeting m) { updated << m; };
  p.onCreate = [&](MeetingDraft d) { created << d; };
  p.ask = [](QWidget*, QColor, std::optional<TherapistMeeting> m) -> QCoro::Task<std::optional<MeetingDraft>> {
    MeetingDraft d;
    d.title = QStringLiteral("Supervision");
    // An edit keeps the weekday of the meeting handed in, while a new one gets Friday (4). The 4
    // checked at the end therefore shows that creating passes no meeting.
    d.weekday = m ? int(m->weekday) : 4;
    d.start = {13, 0};
    d.end = {14, 0};
    co_return d;
  };
  MeetingsCard card(p);
  // isVisibleTo() also answers for a card not yet shown, where isVisible() would be false.
  EXPECT_TRUE(card.emptyText()->isVisibleTo(&card));
  EXPECT_EQ(card.emptyText()->text(), QStringLiteral("Noch keine Meetings"));
  // Handed over out of order: Monday's untitled id 8 becomes row 0 and Wednesday's id 7 row 1.
  card.setMeetings({meeting(7, 2, {14, 0}, {15, 0}, "Team"), meeting(8, 0, {16, 0}, {17, 0})});
  ASSERT_EQ(card.rows().size(), 2);
  EXPECT_FALSE(card.emptyText()->isVisibleTo(&card));
  EXPECT_EQ(card.rows()[0]->params().cells[1].text, QStringLiteral("Meeting"));
  EXPECT_EQ(card.rows()[1]->params().cells[2].text, QStringLiteral("14:00–15:00"));
  card.rows()[1]->params().cells[3].onPressed();
  ASSERT_EQ(deleted.size(), 1);
  EXPECT_EQ(deleted[0].id, 7);

  tolvane::testing::await(card.editMeeting(meeting(7, 2, {14, 0}, {15, 0}, "Team")));
  ASSERT_EQ(updated.size(), 1);
  // The id comes from the edited meeting, the title and times from the dialog's draft.
  EXPECT_EQ(updated[0].id, 7);
  EXPECT_EQ(updated[0].title, QStringLiteral("Supervision"));
  EXPECT_EQ(updated[0].startTime, (TimeOfDay{13, 0}));
  tolvane::testing::await(card.createMeeting());
  ASSERT_EQ(created.size(), 1);
  EXPECT_EQ(created[0].weekday, 4);

  card.resize(460, 320);
  card.show();
  tolvane::testing::drainPostedEvents();
  const QString shots = QDir::temp().filePath(QStringLiteral("tolvane-practice"));
  // QPixmap::save() does not create folders, so the path must exist first.
  QDir().mkpath(shots);
  card.grab().save(shots + QStringLiteral("/meetings-card.png"));
}

}  // namespace
}  // namespace tolvane::practice
