// The time-of-day field: what a typed text means, and the commit that asks
// the change handler and reverts what it refuses.
#include "ui/components/FilePickArea.h"
#include "ui/fields/TimeOfDayField.h"

#include "UiInput.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::ui;
using namespace tolvane::ui::testing;

TEST(TimeOfDayFieldTest, ReadsTypedTimes) {
  struct Case {
    const char* text;
    std::optional<TimeOfDay> expected;
  };
  // Up to two digits are the hour alone; with three, the last two are the minutes, so "730" is
  // 7:30. After a colon or a dot the minutes need two digits, which is why "7:3" fails. Blanks are
  // dropped at the ends but not accepted in the middle.
  const std::vector<Case> cases = {
      {"7", TimeOfDay{7, 0}},       {"730", TimeOfDay{7, 30}},  {"7:30", TimeOfDay{7, 30}},
      {"07.30", TimeOfDay{7, 30}},  {"930", TimeOfDay{9, 30}},  {" 23:59 ", TimeOfDay{23, 59}},
      {"0", TimeOfDay{0, 0}},       {"24:00", std::nullopt},    {"7:60", std::nullopt},
      {"7 30", std::nullopt},       {"", std::nullopt},         {"7:3", std::nullopt},
      {"12345", std::nullopt},      {"ab", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(parseTimeOfDayInput(QString::fromUtf8(c.text)), c.expected);
  }
}

TEST(TimeOfDayFieldTest, CommitsAcceptedTimesAndRevertsTheRest) {
  // Records what the handler was asked, so the last check can tell a text that never reached it
  // from one it refused.
  QList<TimeOfDay> offered;
  bool accept = true;
  TimeOfDayField field(TimeOfDay{8, 0}, [&](TimeOfDay t) {
    offered << t;
    return accept;
  }, QStringLiteral("Montag Beginn"));
  EXPECT_EQ(field.text(), QStringLiteral("08:00"));

  field.setText(QStringLiteral("730"));
  pressKey(&field, Qt::Key_Return);
  EXPECT_EQ(field.time(), (TimeOfDay{7, 30}));
  EXPECT_EQ(field.text(), QStringLiteral("07:30"));

  // Unreadable: the handler is not asked; the current time comes back.
  field.setText(QStringLiteral("24:00"));
  EXPECT_FALSE(field.commit());
  EXPECT_EQ(field.text(), QStringLiteral("07:30"));

  // The same time written otherwise is no change.
  field.setText(QStringLiteral("7.30"));
  // "7.30" reads as the time already held, so commit returns false without asking the handler, yet
  // the text is still rewritten to "07:30".
  EXPECT_FALSE(field.commit());
  EXPECT_EQ(field.text(), QStringLiteral("07:30"));

  accept = false;
  field.setText(QStringLiteral("9"));
  // The handler captures accept by reference and now refuses: 9:00 is offered, then dropped.
  EXPECT_FALSE(field.commit());
  EXPECT_EQ(field.time(), (TimeOfDay{7, 30}));
  EXPECT_EQ(field.text(), QStringLiteral("07:30"));
  // Neither "24:00" nor "7.30" shows up here.
  EXPECT_EQ(offered, (QList<TimeOfDay>{{7, 30}, {9, 0}}));
}

TEST(FilePickAreaTest, AClickAndTheKeyboardRunTheAction) {
  int picks = 0;
  FilePickArea area(icons::check, QStringLiteral("Datei auswählen"), QStringLiteral("Hinweis"), [&] { ++picks; });
  area.resize(300, 140);
  // The tap and the Space key must count once each.
  tap(&area);
  pressKey(&area, Qt::Key_Space);
  EXPECT_EQ(picks, 2);
  maybeSaveImage(renderWidget(area, QColor(Qt::white)), QStringLiteral("file_pick_area"));
}
