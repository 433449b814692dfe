// The reports list of a prescription: the missing reports with their
// entries, one card per written report, and the empty list's buttons.

#include "prescriptionviews/PrescriptionReportsList.h"
#include "model/Staff.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"

#include <QLabel>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Noon on 10 March 2025 splits the test days: an appointment on day 7 already lies in the past,
// one on day 20 is still to come.
const DateTime kNow = DateTime::local(2025, 3, 10, 12, 0);

// Builds a half-hour appointment at 09:00 on the given day of March 2025. Without a report
// argument the report field stays untouched, and reportUpdatedAt is never set here. The therapist
// is the same for each item, so card subtitles differ only by the written date.
AppointmentWithDetails item(qint64 id, int day, const char* status, const char* report = nullptr) {
  AppointmentWithDetails d;
  d.appointment.edit().id = id;
  d.appointment.edit().start = DateTime::local(2025, 3, day, 9, 0);
  d.appointment.edit().end = DateTime::local(2025, 3, day, 9, 30);
  d.appointment.edit().status = QString::fromLatin1(status);
  if (report) d.appointment.edit().report = QString::fromUtf8(report);
  auto t = std::make_shared<Therapist>();
  t->firstName = QStringLiteral("Anna");
  t->lastName = QStringLiteral("Alt");
  d.therapist = t;
  return d;
}

// Compares the whole label and returns the first match, or nullptr when there is none, so a caller
// has to check the result before clicking.
ui::AppButton* buttonLabelled(QWidget& root, const QString& label) {
  for (auto* b : root.findChildren<ui::AppButton*>())
    if (b->params().label == label) return b;
  return nullptr;
}

QStringList texts(QWidget& root) {
  QStringList out;
  for (auto* l : root.findChildren<QLabel*>()) out << l->text();
  return out;
}

TEST(PrescriptionReportsList, MissingReportsComeFirstThenOneCardPerReport) {
  AppointmentWithDetails written = item(3, 5, "completed", "LWS mobilisiert");
  written.appointment.edit().reportUpdatedAt = DateTime::local(2025, 3, 5, 10, 15);
  QList<qint64> opened;
  PrescriptionReportsListParams p;
  // The input is deliberately out of date order. Ids 1 (7 March) and 2 (4 March, still "planned"
  // but past) lack a report, id 4 lies in the future, and ids 3 and 5 have one. That gives the
  // badge count of 2 and two report cards.
  p.appointments = {written, item(1, 7, "completed"), item(2, 4, "planned"), item(4, 20, "planned"),
                    item(5, 6, "completed", "ohne Datum")};
  p.currentAppointmentId = 1;
  p.openReport = [&opened](const AppointmentWithDetails& a) { opened << *a.appointment->id; };
  p.now = kNow;
  PrescriptionReportsList list(p);

  auto* hints = list.findChild<ui::AppCard*>(QStringLiteral("missing_reports"));
  ASSERT_TRUE(hints);
  EXPECT_EQ(hints->params().title, QStringLiteral("Hinweise"));
  EXPECT_EQ(hints->params().subtitle, QStringLiteral("Fehlende Berichte"));
  EXPECT_EQ(hints->params().badgeCount, 2);
  const QStringList shown = texts(list);
  EXPECT_LT(shown.indexOf(QStringLiteral("04.03.2025 09:00")), shown.indexOf(QStringLiteral("07.03.2025 09:00 · dieser Termin")));
  EXPECT_TRUE(list.findChild<QWidget*>(QStringLiteral("missing_report_current")));

  const auto cards = list.findChildren<ui::AppCard*>(QStringLiteral("report_card"));
  ASSERT_EQ(cards.size(), 2);
  EXPECT_EQ(cards[0]->params().title, QStringLiteral("05.03.2025 09:00"));
  EXPECT_EQ(cards[0]->params().subtitle, QStringLiteral("Anna Alt · verfasst am 05.03.2025 10:15"));
  EXPECT_EQ(cards[1]->params().subtitle, QStringLiteral("Anna Alt"));  // never saved through the editor
  EXPECT_TRUE(shown.contains(QStringLiteral("LWS mobilisiert")));

  for (auto* b : list.findChildren<ui::AppButton*>())
    if (b->params().label == QStringLiteral("Erstellen")) b->click();
  // The clicks follow the order of the buttons, so the recorded ids prove both the sorting, 4
  // March before 7 March, and that each button opens its own appointment.
  EXPECT_EQ(opened, (QList<qint64>{2, 1}));
}

TEST(PrescriptionReportsList, TheEmptyListOffersTheFirstReportWhereOneCanBeWritten) {
  struct Case {
    const char* what;
    QList<AppointmentWithDetails> appointments;
    bool onAppointmentPage;
    QString button;
    std::optional<qint64> opens;
  };
  // In the first case id 3 is the earliest, on 1 March, but was cancelled by the office. Of the
  // two past no-shows, id 2 on 2 March comes before id 1 on 8 March, and id 4 is in the future, so
  // the button opens 2.
  const QList<Case> cases{
      {"prescription page: earliest held",
       {item(1, 8, "didNotShowUp"), item(2, 2, "didNotShowUp"), item(3, 1, "canceledByOffice"), item(4, 25, "planned")},
       false, QStringLiteral("Bericht erstellen"), 2},
      {"all in the future", {item(1, 20, "planned"), item(2, 25, "planned")}, false, QString(), std::nullopt},
      {"appointment page", {item(1, 20, "planned")}, true, QStringLiteral("Bericht für diesen Termin erstellen"), 1},
  };
  for (const Case& c : cases) {
    std::optional<qint64> opened;
    PrescriptionReportsListParams p;
    p.appointments = c.appointments;
    p.now = kNow;
    p.openReport = [&opened](const AppointmentWithDetails& a) { opened = a.appointment->id; };
    if (c.onAppointmentPage) {
      p.currentAppointmentId = 1;
      p.createForCurrent = [&opened] { opened = 1; };
    }
    PrescriptionReportsList list(p);
    EXPECT_TRUE(texts(list).contains(QStringLiteral("Noch keine Berichte"))) << c.what;
    const auto buttons = list.findChildren<ui::AppButton*>();
    // An empty label in the table stands for no button at all, so there is nothing to click and
    // the case ends here.
    if (c.button.isEmpty()) {
      EXPECT_TRUE(buttons.isEmpty()) << c.what;
      continue;
    }
    ui::AppButton* b = buttonLabelled(list, c.button);
    ASSERT_TRUE(b) << c.what;
    b->click();
    EXPECT_EQ(opened, c.opens) << c.what;
  }
}

}  // namespace
}  // namespace tolvane
