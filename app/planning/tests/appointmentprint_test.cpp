// Printing the list of all coming appointments: its rows, the print
// service over the practice and the page's "Drucken" with its shortcut.
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/CalendarViewModel.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "planning/list/AllAppointmentsPage.h"
#include "calendar/CalendarQuickView.h"
#include "planning/list/AppointmentPrintService.h"
#include "ui/feedback/Toast.h"
#include "ui/feedback/TextController.h"

#include "../../data/tests/ReadModelRows.h"
#include "core/tests/TaskWait.h"
#include "PlanningToasts.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QBuffer>
#include <QCoro/QCoroSignal>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPdfDocument>
#include <QPdfSelection>
#include <QPushButton>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

// A moment in February 2025, where the 3rd is a Monday. The fixture's clock stands at printAt(3,
// 10), so whatever ended by 10:00 that day is over.
DateTime printAt(int day, int hour, int minute = 0) { return DateTime::local(2025, 2, day, hour, minute); }

// Half an hour with therapist 1. The id ends the patient's last name, so "Roth1" and "Roth2" tell
// the rows apart in the text of a PDF.
AppointmentWithDetails printed(qint64 id, DateTime start, const QString& status = QStringLiteral("planned")) {
  AppointmentWithDetails a;
  a.appointment.edit().id = id;
  a.appointment.edit().therapistId = 1;
  a.appointment.edit().start = start;
  a.appointment.edit().end = start.addSeconds(1800);
  a.appointment.edit().status = status;
  Patient p;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth%1").arg(id);
  a.patient = std::make_shared<const Patient>(p);
  a.therapist = std::make_shared<const Therapist>(testing::therapistRow(1, QStringLiteral("Ina")));
  return a;
}

// Reads the text back out of a finished PDF, with a line break after each page. A file that does
// not load has no pages and gives an empty text, so a check that something is absent needs another
// that something is there.
QString textOf(const QByteArray& pdf) {
  QBuffer buffer;
  // The buffer is declared before the document that reads from it and so outlives it.
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  QString text;
  for (int i = 0; i < document.pageCount(); ++i) text += document.getAllText(i).text() + QLatin1Char('\n');
  return text;
}

// Three rows cover a planned appointment, a cancelled one and one whose date cannot be read.
TEST(AppointmentListPrintRows, DatesAreReadBackAndCancellationsMarked) {
  const QList<AppointmentPrintRow> rows{
      {QStringLiteral("Mo, 03.02.2025"), QString::fromUtf8("09:00–09:30"), QStringLiteral("Eva Roth"),
       QStringLiteral("Ina Berg"), QStringLiteral("KG"), QStringLiteral("Geplant")},
      {QStringLiteral("Di, 04.02.2025"), QString::fromUtf8("10:00–10:30"), QStringLiteral("Eva Roth"),
       QStringLiteral("Ina Berg"), QStringLiteral("-"), QStringLiteral(" ") + label(AppointmentStatus::canceledByPatient)},
      {QStringLiteral("irgendwann"), QString(), QString(), QString(), QString(), QStringLiteral("Stattgefunden")},
  };
  const QList<documents::AppointmentListPdfRow> out = appointmentListPdfRows(rows);
  ASSERT_EQ(out.size(), 3);
  EXPECT_EQ(out[0].date, QDate(2025, 2, 3));
  EXPECT_FALSE(out[0].cancelled);
  EXPECT_EQ(out[0].statusKind, PracticeStatusKind::planned);
  EXPECT_EQ(out[1].date, QDate(2025, 2, 4));
  // The status text has a blank in front; both the kind and the cancellation mark must be found in
  // spite of it.
  EXPECT_TRUE(out[1].cancelled);
  EXPECT_EQ(out[1].statusKind, PracticeStatusKind::negative);
  EXPECT_FALSE(out[2].date.has_value());
  // The unreadable date is still printed as it stands, though there is no date value to go with
  // it.
  EXPECT_EQ(out[2].dateText, QStringLiteral("irgendwann"));
  EXPECT_EQ(out[2].statusKind, PracticeStatusKind::positive);

  // An empty choice means no filter and not "nobody".
  EXPECT_EQ(appointmentListTherapistLabel({}), QStringLiteral("Alle Therapeuten"));
  EXPECT_EQ(appointmentListTherapistLabel({testing::therapistRow(1, QStringLiteral("Ina")),
                                           testing::therapistRow(2, QStringLiteral("Tom"))}),
            QStringLiteral("Ina Berg, Tom Berg"));
}

class ListPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    locator.registerSingleton<ui::ToastService>(toasts);
    sources.notifiers = notifiers;
    // The same moment as the print service's clock below, so the listing and the printed status
    // texts are judged at one time.
    sources.now = [] { return printAt(3, 10); };
    calendar = std::make_unique<CalendarViewModel>(sources, locator);
    AppointmentPrintService::Sources s;
    // Looks at the member on every call, so a test can take the practice away between two prints.
    s.currentOffice = [this]() -> std::optional<Office> { return office; };
    s.now = [] { return printAt(3, 10); };
    s.printPdf = ownedCoroutine([this](QPointer<QWidget>, QByteArray pdf, QString name) -> QCoro::Task<documents::PrintResult> {
      // Recorded before the wait, so a test can count the print while it is still under way.
      prints.append({pdf, name});
      // With hold set, the print stays open until the gate's text changes; setText on gate lets it
      // finish. The result is read after that.
      if (hold) co_await qCoro(&gate, &ui::TextController::changed);
      co_return result;
    });
    service = std::make_shared<AppointmentPrintService>(s);
  }
  void TearDown() override {
    // Waiting events are delivered while the view model still works, and then it is disposed.
    testing::drainPostedEvents();
    calendar->dispose();
  }

  ServiceLocator locator;
  std::shared_ptr<testing::PlanningToasts> toasts = std::make_shared<testing::PlanningToasts>();
  std::shared_ptr<CalendarNotifiers> notifiers = std::make_shared<CalendarNotifiers>();
  CalendarViewModel::Sources sources;
  std::unique_ptr<CalendarViewModel> calendar;
  std::shared_ptr<AppointmentPrintService> service;
  // A default practice is enough for a PDF; nullopt stands for having none.
  std::optional<Office> office = Office{};
  QList<std::pair<QByteArray, QString>> prints;
  documents::PrintResult result = documents::PrintResult::printed;
  bool hold = false;
  ui::TextController gate;
  StreamController<SharedList<AppointmentWithDetails>> items;
};

TEST_F(ListPrinting, TheButtonPrintsTheShownListOnceAndTheKeysOnlyWhileItCould) {
  QWidget window;
  window.resize(900, 600);
  // The window owns the page and deletes it at the end of the test.
  auto* page = new AllAppointmentsPage(*calendar, items.stream(), &window, service);
  page->resize(900, 600);
  window.show();
  // Key events go to the focus widget, which needs an active window.
  QApplication::setActiveWindow(&window);
  page->setFocus();
  ASSERT_NE(page->printButton(), nullptr);
  EXPECT_FALSE(page->printButton()->isEnabled());  // nothing listed yet
  // Sends the keys where a user's would go, to the focused widget, or to the page if nothing has
  // the focus.
  const auto ctrlP = [&] {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_P, Qt::ControlModifier);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : page, &press);
    testing::drainPostedEvents();
  };
  // With an empty list the shortcut must do as little as the disabled button.
  ctrlP();
  EXPECT_TRUE(prints.isEmpty());

  // Appointment 2 ran on the 3rd from 9:00 to 9:30 and is over at 10:00; appointment 1 is on the
  // next day and is listed.
  items.add(shareEach(QList<AppointmentWithDetails>{printed(1, printAt(4, 9)), printed(2, printAt(3, 9))}));
  testing::drainPostedEvents();
  ASSERT_TRUE(page->printButton()->isEnabled());
  // Set before the click, since an unheld print would be finished before the button's state could
  // be checked.
  hold = true;
  page->printButton()->click();
  testing::drainPostedEvents();
  ASSERT_EQ(prints.size(), 1);
  EXPECT_TRUE(page->isPrinting());
  EXPECT_EQ(page->printButton()->text(), QString::fromUtf8("Wird gedruckt …"));
  EXPECT_FALSE(page->printButton()->isEnabled());
  // Printing locks its own button and leaves the export free.
  EXPECT_TRUE(page->exportButton()->isEnabled());
  ctrlP();  // while printing: nothing
  EXPECT_EQ(prints.size(), 1);
  // Any change of the text will do; it ends the held print.
  gate.setText(QStringLiteral("weiter"));
  testing::drainPostedEvents();
  EXPECT_FALSE(page->isPrinting());
  EXPECT_EQ(page->printButton()->text(), QStringLiteral("Drucken"));
  // The day in the name comes from the service's fixed clock, not from the day the test runs.
  EXPECT_EQ(prints[0].second, QStringLiteral("Alle_Termine_2025-02-03.pdf"));
  const QString text = textOf(prints[0].first);
  EXPECT_TRUE(text.contains(QStringLiteral("Alle Termine")));
  EXPECT_TRUE(text.contains(QStringLiteral("Alle Therapeuten")));
  EXPECT_TRUE(text.contains(QStringLiteral("Roth1")));
  EXPECT_FALSE(text.contains(QStringLiteral("Roth2")));  // over: not listed
  EXPECT_TRUE(toasts->shown.isEmpty());

  hold = false;
  // With the first print finished and the list still there, the shortcut works again.
  ctrlP();
  EXPECT_EQ(prints.size(), 2);
}

// Goes through the ways a print can end. Closing the dialog and saving instead are the user's
// choice and bring no message; the others must show one.
TEST_F(ListPrinting, AFailedOrUnmadePrintSaysSoAndEndsThePrinting) {
  struct Case {
    const char* name;
    bool practice;
    documents::PrintResult result;
    bool failure;
  };
  AllAppointmentsPage page(*calendar, items.stream(), nullptr, service);
  items.add(shareEach(QList<AppointmentWithDetails>{printed(1, printAt(4, 9))}));
  testing::drainPostedEvents();
  // Without a practice no PDF is built and the printer is not reached, so the result in the first
  // case has no effect.
  for (const Case& c : {Case{"no practice", false, documents::PrintResult::printed, true},
                        Case{"not a pdf", true, documents::PrintResult::unreadable, true},
                        Case{"printer failed", true, documents::PrintResult::failed, true},
                        Case{"dialog closed", true, documents::PrintResult::cancelled, false},
                        Case{"saved instead", true, documents::PrintResult::savedInstead, false}}) {
    // Cleared for each case, or the message of an earlier one would still be found.
    toasts->shown.clear();
    office = c.practice ? std::optional<Office>(Office{}) : std::nullopt;
    result = c.result;
    testing::await(page.printList());
    EXPECT_EQ(toasts->shown.contains(QStringLiteral("Drucken der Termine fehlgeschlagen.")), c.failure) << c.name;
    // The state has to end on failure too; otherwise the button would stay locked.
    EXPECT_FALSE(page.isPrinting()) << c.name;
  }
}

// The list narrower than 880 px shows its rows compact, the treatments by
// their short names; a wider one shows them in full.
TEST_F(ListPrinting, TheRowsAreCompactOnANarrowList) {
  QWidget window;
  auto* page = new AllAppointmentsPage(*calendar, items.stream(), &window, service);
  AppointmentWithDetails kg = printed(1, printAt(4, 9));
  Treatment t;
  t.id = 7;
  t.name = QStringLiteral("Krankengymnastik");
  t.shortName = QStringLiteral("KG");
  // Long and short name differ, so the label's text tells which layout is in use.
  kg.treatments = {t};
  items.add(shareEach(QList<AppointmentWithDetails>{kg}));
  window.show();
  // One page is resized from 700 to 1200, either side of the limit, so the change of layout is
  // tested along with the two layouts.
  for (const auto& [width, shown] : {std::pair{700, "KG"}, std::pair{1200, "Krankengymnastik"}}) {
    window.resize(width, 600);
    page->resize(width, 600);
    testing::drainPostedEvents();
    // Qt holds back deferred deletions when events are merely drained; they are asked for by type
    // here, so that replaced labels do not turn up in findChildren.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList texts;
    for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("all_appointments_treatments")))
      if (label->isVisibleTo(page)) texts << label->text();
    // The whole list is compared, so a leftover label of the other layout would fail the test as
    // well.
    EXPECT_EQ(texts, QStringList{QString::fromUtf8(shown)}) << width;
    // Pictures are saved when the variable names a folder; the checks do not depend on it.
    if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
      window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/all_appointments_%1.png").arg(width));
  }
}

// A tapped row opens the appointment as the calendar opens a tapped one:
// its detail page.
TEST_F(ListPrinting, ATappedRowOpensTheAppointment) {
  QWidget window;
  window.resize(1200, 600);
  calendar->setContext(&window);
  QStringList opened;
  // Takes the place of navigation: the route's name is noted and no page is opened.
  calendar->actionHooks().pushRoute = [&opened](const shell::RouteObject& route) { opened << route.name; };
  // A plain tap: no Control or Meta held (which would open the report).
  calendar->quickView().hooks().reportModifierHeld = [] { return false; };
  auto* page = new AllAppointmentsPage(*calendar, items.stream(), &window, service);
  page->resize(1200, 600);
  items.add(shareEach(QList<AppointmentWithDetails>{printed(1, printAt(4, 9))}));
  window.show();
  testing::drainPostedEvents();
  QWidget* row = nullptr;
  // The loop keeps the last visible row, which is the right one because a single appointment is
  // listed.
  for (QWidget* w : page->findChildren<QWidget*>(QStringLiteral("all_appointments_row")))
    if (w->isVisibleTo(page)) row = w;
  ASSERT_NE(row, nullptr);
  const QPointF at = QRectF(row->rect()).center();
  // A tap is a press followed by a release at the same point. The release lists no button as held,
  // since the left one has just gone up.
  QMouseEvent press(QEvent::MouseButtonPress, at, row->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(row, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, row->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QCoreApplication::sendEvent(row, &release);
  testing::drainPostedEvents();
  EXPECT_EQ(opened, QStringList{QStringLiteral("AppointmentDetailRoute")});
}

// A practice that treats both statutory and private patients marks every
// listed patient who is not statutory with a letter before the name, the
// insurance as its tooltip; the scope comes from the practice row the
// calendar reads, and a practice of one kind shows no marks.
TEST_F(ListPrinting, RowsMarkThePatientsWhoAreNotStatutoryInAMixedPractice) {
  StreamController<std::optional<Office>> officeRows;
  // A copy of the fixture's sources with a practice stream added; the fixture's own calendar has
  // none.
  CalendarViewModel::Sources withOffice = sources;
  withOffice.office = officeRows.stream();
  CalendarViewModel host(withOffice, locator);
  QWidget window;
  window.resize(1200, 600);
  auto* page = new AllAppointmentsPage(host, items.stream(), &window, service);
  page->resize(1200, 600);
  const auto insured = [](AppointmentWithDetails a, const char* type) {
    // The patient is shared and const, so a changed copy takes its place.
    Patient p = *a.patient;
    p.insuranceType = QString::fromLatin1(type);
    a.patient = std::make_shared<const Patient>(p);
    return a;
  };
  AppointmentWithDetails bg = printed(3, printAt(4, 11));
  // This patient has no insurance type of their own; the mark has to come from the prescription's
  // values.
  bg.setPrescriptionValues(QStringLiteral("professionalAssociation"), std::nullopt);
  items.add(shareEach(QList<AppointmentWithDetails>{insured(printed(1, printAt(4, 9)), "law"),
                                                     insured(printed(2, printAt(4, 10)), "private"), bg}));
  window.show();
  const auto marks = [&] {
    testing::drainPostedEvents();
    // Each new scope may rebuild the rows, and the old ones must be gone before the marks are
    // read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList out;
    for (QWidget* row : page->findChildren<QWidget*>(QStringLiteral("all_appointments_row"))) {
      if (!row->isVisibleTo(page)) continue;
      const auto* name = row->findChild<QLabel*>(QStringLiteral("all_appointments_patient"));
      const auto* mark = row->findChild<QLabel*>(QStringLiteral("all_appointments_insurance"));
      // A marked row reads "Eva Roth2:P/Privat", name, mark and tooltip; an unmarked one ends
      // after the colon.
      out << name->text() + QStringLiteral(":") + (mark ? mark->text() + QStringLiteral("/") + mark->toolTip() : QString());
    }
    // The order of child widgets need not be the order on screen, so the texts are sorted before
    // they are compared.
    out.sort();
    return out;
  };
  const struct {
    const char* scope;
    QStringList shown;
  } cases[] = {
      {"both", {"Eva Roth1:", "Eva Roth2:P/Privat", "Eva Roth3:?/Berufsgenossenschaft"}},
      {"statutory_only", {"Eva Roth1:", "Eva Roth2:", "Eva Roth3:"}},
      {"private_only", {"Eva Roth1:", "Eva Roth2:", "Eva Roth3:"}},
  };
  // The same page takes the three scopes in turn, so marks shown for "both" also have to disappear
  // again.
  for (const auto& c : cases) {
    Office practice;
    practice.insuranceScope = QString::fromLatin1(c.scope);
    officeRows.add(practice);
    EXPECT_EQ(marks(), c.shown) << c.scope;
    if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
      window.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/all_appointments_marks_%1.png").arg(c.scope));
  }
  // Deleted by hand because the page uses host; left to the window, it would still exist when host
  // is disposed.
  delete page;
  host.dispose();
}

// The help assistant reads a row: its time block gives the day, the times
// and the length, its card the calendar's own description of the appointment.
TEST_F(ListPrinting, ARowTellsTheHelpAssistantItsTimesAndTheCalendarsDescription) {
  QWidget window;
  window.resize(1200, 600);
  auto* page = new AllAppointmentsPage(*calendar, items.stream(), &window, service);
  page->resize(1200, 600);
  // From 9:05 to 9:50 instead of the helper's half hour, so the 45 minutes must be worked out from
  // the times. The 5 shows that minutes keep their zero while hours have none.
  AppointmentWithDetails a = printed(1, DateTime::local(2025, 2, 4, 9, 5));
  a.appointment.edit().end = DateTime::local(2025, 2, 4, 9, 50);
  items.add(shareEach(QList<AppointmentWithDetails>{a}));
  window.show();
  testing::drainPostedEvents();
  QWidget* time = nullptr;
  QWidget* card = nullptr;
  for (QWidget* row : page->findChildren<QWidget*>(QStringLiteral("all_appointments_row")))
    if (row->isVisibleTo(page)) {
      time = row->findChild<QWidget*>(QStringLiteral("all_appointments_time"));
      card = row->findChild<QWidget*>(QStringLiteral("all_appointments_card"));
    }
  // Stops here if either widget is missing, as both are dereferenced below.
  ASSERT_TRUE(time && card);
  // The actions float on one panel, centred 16 above the page's bottom.
  QWidget* bar = page->actionBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isAncestorOf(page->exportButton()));
  EXPECT_TRUE(bar->isAncestorOf(page->printButton()));
  // QRect::bottom() is the last row inside the rectangle, one less than y plus height, hence the
  // 1.
  EXPECT_EQ(bar->geometry().bottom() + 1, page->height() - 16);
  // Centres are whole pixels, so odd and even widths may differ by one.
  EXPECT_LE(std::abs(bar->geometry().center().x() - page->rect().center().x()), 1);
  EXPECT_EQ(time->accessibleName(), QStringLiteral("Uhrzeit"));
  EXPECT_EQ(time->accessibleDescription(),
            QString::fromUtf8("Dienstag, der 4. Februar, 9:05 bis 9:50 — 45 Minuten Behandlungszeit."));
  EXPECT_EQ(card->accessibleName(), QStringLiteral("Termin in der Liste"));
  // Checks the beginning alone; how the description goes on is left open.
  EXPECT_TRUE(card->accessibleDescription().startsWith(QStringLiteral("Termin von Eva Roth1 bei Ina Berg, Dienstag, der 4. Februar")))
      << card->accessibleDescription().toStdString();
}

// On the wide list a long treatment text keeps to one line, cut with an
// ellipsis and whole in the tooltip: the rows are all one height, and a
// wrapped text would be cut off in the middle of a line.
TEST_F(ListPrinting, ALongTreatmentTextOnTheWideListIsCutToOneLine) {
  QWidget window;
  // Wide enough for the full layout, which starts at 880, yet too narrow for the text below.
  window.resize(1000, 600);
  auto* page = new AllAppointmentsPage(*calendar, items.stream(), &window, service);
  page->resize(1000, 600);
  AppointmentWithDetails a = printed(1, printAt(4, 9));
  Treatment t;
  t.id = 7;
  t.name = QStringLiteral("Krankengymnastik am Gerät mit Wärmetherapie und manueller Lymphdrainage");
  a.treatments = {t};
  items.add(shareEach(QList<AppointmentWithDetails>{a}));
  window.show();
  testing::drainPostedEvents();
  QLabel* treatments = nullptr;
  for (QLabel* label : page->findChildren<QLabel*>(QStringLiteral("all_appointments_treatments")))
    if (label->isVisibleTo(page)) treatments = label;
  ASSERT_NE(treatments, nullptr);
  EXPECT_FALSE(treatments->wordWrap());
  EXPECT_TRUE(treatments->text().endsWith(QString::fromUtf8("…"))) << treatments->text().toStdString();
  // The tooltip carries the uncut name, so nothing is lost by shortening.
  EXPECT_EQ(treatments->toolTip(), t.name);
  // Measured in the label's own font: an ellipsis alone would not prove that the text fits.
  EXPECT_LE(treatments->fontMetrics().horizontalAdvance(treatments->text()), treatments->width());
}

// The service is optional for the page. Without one the button is not created at all, so
// printButton() is null and callers have to check it.
TEST_F(ListPrinting, WithoutAPrintServiceThereIsNoPrintButton) {
  AllAppointmentsPage page(*calendar, items.stream());
  EXPECT_EQ(page.printButton(), nullptr);
}

}  // namespace
}  // namespace tolvane
