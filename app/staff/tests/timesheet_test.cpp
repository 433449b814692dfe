/*
 * Checks how working days turn into timesheet rows and a sum, and how the month's PDF is saved,
 * printed and offered in a menu. The row tests call plain functions; the others go through a view
 * model or a page to a service whose office, clock and printer the fixture replaces. What the
 * fakes receive lands in lists of the fixture, which the tests then read. The service is
 * registered before a view model is built, and the month must be loaded before a save or print
 * starts.
 */
#include "core/OwnedCoroutine.h"
#include "staff/worktime/OwnWorkingTimePage.h"
#include "staff/worktime/TimesheetPdfService.h"
#include "staff/worktime/WorkingTimeViewModel.h"
#include "staff/worktime/WorkingTimeView.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/ShareMenu.h"

#include "TherapistPagesFixture.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace tolvane::stafftest {
namespace {

using staff::TimesheetPdfService;
using staff::WorkingTimeViewModel;
using staff::WorkingTimeDay;

// Start and end are minutes since midnight, so 480 is 08:00 and 990 is 16:30. The worked minutes
// are passed in, not derived from the other values, so a test can build a day with hours but no
// times.
WorkingTimeDay day(int dayOfMonth, std::optional<int> start, std::optional<int> end, int breakMinutes, int worked,
                   WorkingTimeSource source = WorkingTimeSource::appointments) {
  WorkingTimeDay d;
  d.date = QDate(2025, 3, dayOfMonth);
  d.startMinute = start;
  d.endMinute = end;
  d.breakMinutes = breakMinutes;
  d.workedMinutes = worked;
  d.source = source;
  return d;
}

TEST(TimesheetRows, OnlyDaysWithTimeGiveRowsAndTheSumCountsEveryDay) {
  const QList<WorkingTimeDay> days{
      day(3, 480, 990, 30, 480),                                     // a full day
      day(4, std::nullopt, std::nullopt, 0, 0),                      // nothing: no row
      day(5, 540, std::nullopt, 0, 0),                               // started, not ended
      day(6, std::nullopt, std::nullopt, 0, 465, WorkingTimeSource::vacation),  // worked minutes alone
  };
  // Four days give three rows: 4 March has no start, no end and no worked minutes, and any one of
  // these would have been enough.
  const QList<documents::TimesheetPdfRow> rows = staff::timesheetRows(days);
  ASSERT_EQ(rows.size(), 3);
  const QString dash = QString::fromUtf8("–");
  EXPECT_EQ(rows[0], (documents::TimesheetPdfRow{QStringLiteral("Mo., 03.03.2025"), QStringLiteral("08:00"),
                                                 QStringLiteral("16:30"), QStringLiteral("0:30"), QStringLiteral("8:00"),
                                                 label(WorkingTimeSource::appointments)}));
  // Index 1 is already 5 March, because the empty 4 March took no place in the list.
  EXPECT_EQ(rows[1].date, QStringLiteral("Mi., 05.03.2025"));
  EXPECT_EQ(rows[1].end, dash);
  // A break of zero minutes shows as a dash, while zero worked minutes still read 0:00.
  EXPECT_EQ(rows[1].pause, dash);
  EXPECT_EQ(rows[1].hours, QStringLiteral("0:00"));
  EXPECT_EQ(rows[2].start, dash);
  // 465 minutes are 7 hours and 45 minutes. The missing start of this vacation day does not
  // suppress its hours.
  EXPECT_EQ(rows[2].hours, QStringLiteral("7:45"));
  EXPECT_EQ(rows[2].source, label(WorkingTimeSource::vacation));
  // 480 + 0 + 0 + 465 = 945 minutes, which is 15:45.
  EXPECT_EQ(staff::timesheetSum(days), QStringLiteral("15:45"));
  EXPECT_EQ(staff::timesheetSum({}), QStringLiteral("0:00"));
}

// Holds the fakes' switches and records. The fakes reach them through `this` at call time, so a
// test can change a switch after the service is registered.
class TimesheetTest : public TherapistPagesTest {
 protected:
  // The save dialog is set through a free function and would outlive this fixture. Its lambda
  // captures `this`, so it is emptied before the members it writes to are gone.
  void TearDown() override {
    ui::setSaveFileDialog({});
    TherapistPagesTest::TearDown();
  }

  // The registered service over the practice and backend of the fixture;
  // prints go to `printed`, the save dialog answers a path in `dir`.
  void registerService() {
    // Starts from the sources the locator yields and overrides three of them; the rest stay as the
    // fixture provides them.
    TimesheetPdfService::Sources s = TimesheetPdfService::sourcesFrom(locator);
    // The earlier function is copied into `offices` before the assignment replaces it. Calling
    // `s.currentOffice` inside the lambda would not reach the old one.
    s.currentOffice = [this, offices = s.currentOffice] {
      return withPractice && offices ? offices() : std::optional<Office>();
    };
    // The clock stands in April, while the file names expected below carry 2025-03.
    s.now = [] { return QDateTime(QDate(2025, 4, 2), QTime(9, 5)); };
    // The captured `this` lives in the lambda object, not in the coroutine frame, so the callable
    // must outlive each run. The arguments are taken by value and so belong to the frame.
    s.printPdf = ownedCoroutine([this](QPointer<QWidget>, QByteArray pdf, QString name) -> QCoro::Task<documents::PrintResult> {
      printed.append({pdf, name});
      co_return printResult;
    });
    locator.registerSingleton<TimesheetPdfService>(std::make_shared<TimesheetPdfService>(s));
    // Answers at once with a path built from the suggested name. A slash left in that name would
    // point into a subfolder that does not exist.
    ui::setSaveFileDialog(ownedCoroutine([this](QPointer<QWidget>, QString title, QString suggested,
                                                QStringList) -> QCoro::Task<std::optional<QString>> {
      dialogTitles.append(title);
      suggestedNames.append(suggested);
      co_return dir.filePath(suggested);
    }));
  }


  // Removes itself with the saved files when the fixture is destroyed.
  QTemporaryDir dir;
  bool withPractice = true;
  QList<std::pair<QByteArray, QString>> printed;
  documents::PrintResult printResult = documents::PrintResult::printed;
  QStringList dialogTitles, suggestedNames;
};

TEST_F(TimesheetTest, SavingOffersTheMonthsFileWhoseNameMakesNoPath) {
  registerService();
  // The surname holds a slash, a long dash and a euro sign; the expected file name turns them into
  // "-", "-" and "EUR".
  const Therapist t = storedTherapist(QString::fromUtf8("Tina"), QString::fromUtf8("Muster/Berg – €"));
  auto viewModel = viewModelFor(staff::therapistPersonKey(*t.id));
  // Loading runs asynchronously. March has 31 days, so that count together with a selected person
  // shows the month is there.
  ASSERT_TRUE(runUntil([&] { return viewModel->selectedPerson().has_value() && viewModel->state().days.size() == 31; }));
  ASSERT_TRUE(viewModel->offersTimesheet());
  await(viewModel->saveTimesheet());
  ASSERT_EQ(suggestedNames.size(), 1);
  EXPECT_EQ(suggestedNames[0], QStringLiteral("Arbeitszeit 2025-03 Tina Muster-Berg - EUR.pdf"));
  EXPECT_EQ(dialogTitles[0], QStringLiteral("Stundenzettel speichern"));
  QFile saved(dir.filePath(suggestedNames[0]));
  ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
  // A PDF file begins with these four characters, so real output was written rather than an empty
  // file.
  EXPECT_TRUE(saved.readAll().startsWith("%PDF"));
  EXPECT_FALSE(toasts->shown.contains(QStringLiteral("PDF konnte nicht erstellt werden.")));
}

TEST_F(TimesheetTest, PrintingHandsTheBytesOnAndAFailureSaysSo) {
  struct Case {
    const char* name;
    bool practice;
    documents::PrintResult result;
    bool failureToast;
  };
  registerService();
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  // A closed print dialog is the user's choice and raises no message. Without a practice the fake
  // printer is not even reached, so its result does not matter there and the message comes from
  // the step before it.
  for (const Case& c : {Case{"printed", true, documents::PrintResult::printed, false},
                        Case{"dialog closed", true, documents::PrintResult::cancelled, false},
                        Case{"printer failed", true, documents::PrintResult::failed, true},
                        Case{"no practice", false, documents::PrintResult::printed, true}}) {
    // The records belong to the fixture and are shared by the cases, so each case starts by
    // clearing them.
    printed.clear();
    toasts->shown.clear();
    printResult = c.result;
    withPractice = c.practice;
    auto viewModel = viewModelFor(staff::therapistPersonKey(*t.id));
    ASSERT_TRUE(runUntil([&] { return viewModel->selectedPerson().has_value() && viewModel->state().days.size() == 31; }));
    await(viewModel->printTimesheet());
    EXPECT_EQ(printed.size(), c.practice ? 1 : 0) << c.name;
    // The case without a practice leaves the list empty, and reading index 0 would then be out of
    // range.
    if (!printed.isEmpty()) {
      EXPECT_EQ(printed[0].second, QStringLiteral("Arbeitszeit 2025-03 Tina Muster.pdf")) << c.name;
      EXPECT_TRUE(printed[0].first.startsWith("%PDF")) << c.name;
    }
    EXPECT_EQ(toasts->shown.contains(QStringLiteral("PDF konnte nicht erstellt werden.")), c.failureToast) << c.name;
  }
}

TEST_F(TimesheetTest, TheMenuShowsOnlyWhileAPersonIsSelected) {
  registerService();
  const Therapist t = storedTherapist(QStringLiteral("Tina"), QStringLiteral("Muster"));
  {
    // An admin without an own person: nobody is selected.
    staff::OwnWorkingTimePage page(viewModelFor(std::nullopt), &host);
    // Events are drained inside the condition because the page's loading moves on through the
    // event loop.
    ASSERT_TRUE(runUntil([&] {
      testing::drainEvents();
      return !page.model().state().isLoading;
    }));
    EXPECT_EQ(page.findChild<QWidget*>(QStringLiteral("timesheetMenu")), nullptr);
  }
  auto viewModel = viewModelFor(staff::therapistPersonKey(*t.id));
  ASSERT_TRUE(runUntil([&] { return viewModel->selectedPerson().has_value() && !viewModel->state().isLoading; }));
  // The view gets a plain pointer to the view model. Declared later, it is destroyed first, so the
  // pointer stays valid for its whole life.
  staff::WorkingTimeView view(viewModel.get(), &host);
  testing::drainEvents();
  auto* button = view.findChild<ui::ShareMenuButton*>();
  ASSERT_NE(button, nullptr);
  ASSERT_EQ(button->menu().sections().size(), 1);
  const ui::ShareMenuSection& section = button->menu().sections()[0];
  EXPECT_EQ(section.title, QStringLiteral("Stundenzettel"));
  ASSERT_EQ(section.actions.size(), 2);
  EXPECT_EQ(section.actions[0].label, QStringLiteral("Herunterladen"));
  EXPECT_EQ(section.actions[0].subtitle, QStringLiteral("Als PDF speichern"));
  EXPECT_EQ(section.actions[1].label, QStringLiteral("Drucken"));
  EXPECT_EQ(section.actions[1].subtitle, QStringLiteral("Stundenzettel ausdrucken"));
  // The tap hands back nothing to await, so the loop below runs events until the fake printer has
  // received something.
  section.actions[1].onTap();
  ASSERT_TRUE(runUntil([&] {
    testing::drainEvents();
    return !printed.isEmpty();
  }));
  EXPECT_EQ(printed[0].second, QStringLiteral("Arbeitszeit 2025-03 Tina Muster.pdf"));
}

}  // namespace
}  // namespace tolvane::stafftest
