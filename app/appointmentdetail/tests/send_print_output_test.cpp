// The documents behind the "Senden / Drucken" menu on the view model: what
// goes into the appointment overview and the treatment confirmation, the
// paper, one document of a kind at a time, the busy flags cleared after a
// failure, and the outcome toasts.

#include "appointmentdetail/DetailDocuments.h"

#include "../../documents/tests/PdfReading.h"
#include "DetailTestSupport.h"
#include "shell/ProcessState.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QScopeGuard>

namespace tolvane::appointmentdetail {
namespace {

using namespace testing;

// Drives the document outputs of the view model against recording feeds: a page is filled, one
// output runs to its end, and the test then reads what was printed, filed or mailed, the busy
// flags in the state and the toasts. Order matters in these outputs: a printed paper is filed
// after it was handed over, while a confirmation sent by e-mail is filed first because the mail
// refers to the filed document. This id ties the appointments to the prescription and to the feeds
// keyed by it. The mail attention flag and the opener for held mails live outside the page, so
// tests that change them put them back.
constexpr qint64 kRx = 5;

// The prescription id links the appointment to the feeds that OutputPage fills under the same id.
Appointment onRx(qint64 id, int day, const char* status) {
  Appointment a = appointmentAt(id, DateTime::local(2025, 3, day, 9, 0));
  a.prescriptionId = kRx;
  a.status = QString::fromLatin1(status);
  return a;
}

// The opened appointment of prescription 5 with its patient, prescription,
// practice and the prescription's appointments on the feeds.
struct OutputPage {
  ModelUnderTest t;
  // The list must not be empty, since its first entry becomes the opened appointment. Leaving out
  // the paper means the practice has stored none, so printing the overview has to ask.
  explicit OutputPage(QList<Appointment> appointments, std::optional<QString> paper = std::nullopt,
                      std::optional<QString> email = QStringLiteral("anna@example.org"))
      : t(withDetails(appointments.first())) {
    // The model starts first and gets its data afterwards, so everything below reaches it through
    // the feeds.
    t.start();
    PrescriptionWithDetails rx;
    rx.prescription.edit().id = kRx;
    rx.prescription.edit().patientId = 7;
    rx.prescription.edit().date = DateTime::local(2025, 2, 1);
    rx.prescription.edit().numberOfAppointments = 10;
    rx.prescription.edit().therapyType = QStringLiteral("physiotherapie");
    // The appointments go in twice: plain on the prescription here, and further down with their
    // treatments on the feed of the prescription's appointments.
    rx.appointments = appointments;
    t.feeds.prescription(kRx).add(rx);
    PatientWithDetails patient;
    patient.patient.id = 7;
    patient.patient.officeId = 1;
    patient.patient.firstName = QStringLiteral("Anna");
    patient.patient.lastName = QStringLiteral("Müller");
    patient.patient.birthDate = DateTime::local(1980, 4, 2);
    patient.patient.email = email;
    t.feeds.patient.add(patient);
    Office office;
    office.id = 1;
    office.name = QStringLiteral("Praxis am Markt");
    office.city = QStringLiteral("Musterstadt");
    office.appointmentPrintFormat = paper;
    t.feeds.office.add(office);
    QList<Shared<AppointmentWithDetails>> items;
    for (const Appointment& a : appointments) {
      // withDetails returns a shared value, so it is copied before the treatment is added and
      // shared again as a new constant one.
      auto d = *withDetails(a);
      Treatment kg;
      kg.id = 1;
      kg.name = QStringLiteral("Krankengymnastik");
      kg.shortName = QStringLiteral("KG");
      d.treatments = {kg};
      items << std::make_shared<const AppointmentWithDetails>(d);
    }
    t.feeds.prescriptionAppointmentsOf(kRx).add(AppointmentItems(items));
    // Lets the fed values arrive in the state before a test reads it.
    settle();
  }
};

// Whether the task ended with an exception (waitFor itself would never
// return from one).
QCoro::Task<bool> raises(QCoro::Task<void> task) {
  // The co_await has to stand inside the try block, because an exception from the task comes out
  // there. Only exceptions derived from std::exception are turned into an answer.
  try {
    co_await std::move(task);
  } catch (const std::exception&) {
    co_return true;
  }
  co_return false;
}

TEST(AppointmentDocuments, TheOverviewListsActiveAndCancelledAppointmentsAndTheConfirmationTheCompletedOnes) {
  // It is completed but deleted, so it must be missing from the overview, from the used units and
  // from the confirmation.
  Appointment deleted = onRx(4, 6, "completed");
  deleted.deleted = true;
  Appointment visit = onRx(3, 4, "planned");
  visit.homeVisit = true;
  visit.units = 3;
  Appointment late = onRx(6, 11, "planned");
  late.units = 9;  // counts as four
  // The days are given as 10, 4, 3, 5, 6 and 11, so the sorted rows below cannot come from the
  // input order. The first entry is the opened appointment.
  OutputPage page(
      {onRx(1, 10, "completed"), visit, onRx(2, 3, "completed"), onRx(5, 5, "canceledByPatient"), deleted, late});
  // Both documents are made from the patient and the prescription, so the test stops here if
  // either did not arrive.
  ASSERT_TRUE(page.t.state().patientWithDetails && page.t.state().prescription);
  const std::optional<documents::AppointmentOverviewData> overview = overviewData(page.t.state(), fixedNow());
  ASSERT_TRUE(overview);
  EXPECT_EQ(overview->patientName, QStringLiteral("Anna Müller"));
  EXPECT_EQ(overview->office.name, QStringLiteral("Praxis am Markt"));
  EXPECT_EQ(overview->prescriptionDate, QDate(2025, 2, 1));
  EXPECT_FALSE(overview->withoutPrescription);
  EXPECT_EQ(overview->prescribedCount, 10);
  // 1 + 3 + 1 + 4: the cancelled and the deleted ones use none.
  EXPECT_EQ(overview->usedUnits, 9);
  QStringList rows;
  // Each row becomes one line of text with its start, a mark if it is cancelled, and its
  // treatments, so one comparison covers order, content and missing rows.
  for (const auto& r : overview->rows)
    rows << r.start->toString(QStringLiteral("dd.MM. HH:mm")) + (r.cancelled ? QStringLiteral(" struck") : QString()) +
                QLatin1Char(' ') + r.treatments;
  EXPECT_EQ(rows, (QStringList{"03.03. 09:00 KG", "04.03. 09:00 KG", "05.03. 09:00 struck KG", "10.03. 09:00 KG",
                               "11.03. 09:00 KG"}));
  // The next planned row after "now" (10.03. 12:00) is the one on the 11th.
  EXPECT_EQ(documents::nextPlannedRowIndex(overview->rows, overview->createdAt), std::optional<int>(4));
  // The date in the file name is that of the prescription, 1 February 2025, and not the day the
  // paper is made.
  EXPECT_EQ(overviewFileName(page.t.state()), QStringLiteral("Termine_01-02-2025.pdf"));

  const std::optional<documents::TreatmentConfirmationData> confirmation = confirmationData(page.t.state(), fixedNow());
  ASSERT_TRUE(confirmation);
  EXPECT_EQ(confirmation->birthDate, QDate(1980, 4, 2));
  EXPECT_EQ(confirmation->office.city, QStringLiteral("Musterstadt"));
  EXPECT_EQ(confirmation->createdAt, QDateTime(QDate(2025, 3, 10), QTime(12, 0)));
  // Three appointments are completed, but the deleted one on the 6th drops out. The 3rd and the
  // 10th remain, earliest first.
  ASSERT_EQ(confirmation->rows.size(), 2);
  EXPECT_EQ(confirmation->rows[0].start, QDateTime(QDate(2025, 3, 3), QTime(9, 0)));
  EXPECT_EQ(documents::treatmentConfirmationMinutes(confirmation->rows[0].start, confirmation->rows[0].end), 30);
  // The confirmation names the treatment in full, the overview above by its short name.
  EXPECT_EQ(confirmation->rows[1].treatments, QStringLiteral("Krankengymnastik"));
  EXPECT_EQ(confirmationFileName(page.t.state()), QStringLiteral("Behandlungsbestaetigung_01-02-2025.pdf"));

  // With TOLVANE_SCREEN_IMAGE_DIR set both papers are written there to look at.
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
    for (const auto& [name, pdf] :
         {std::pair{QStringLiteral("detail_overview_a4.pdf"),
                    documents::writeAppointmentOverviewPdf(*overview, documents::PaperFormat::a4)},
          std::pair{QStringLiteral("detail_confirmation.pdf"), documents::writeTreatmentConfirmationPdf(*confirmation)}}) {
      // QFile does not create directories, so the given one must exist. A file that cannot be
      // opened is skipped without failing the test.
      QFile file(QString::fromLocal8Bit(dir) + QLatin1Char('/') + name);
      if (file.open(QIODevice::WriteOnly)) file.write(pdf);
    }
  }
}

TEST(AppointmentDocuments, ThePracticesPaperIsTakenElseAskedAndCancellingPrintsNothing) {
  // The stored format is what the practice has set, and chosen is what the fake question answers;
  // no value there stands for a cancelled question.
  struct Case {
    std::optional<QString> stored;
    std::optional<documents::PaperFormat> chosen;
    int asked;
    double widthPt;  // 0: nothing printed
  };
  // In the first case the question would answer A4, but the stored A5 wins and nobody is asked.
  // The widths are those of the sheets in points: 148 mm is about 419.5 and 105 mm about 297.6.
  const QList<Case> cases = {
      {QStringLiteral("a5"), documents::PaperFormat::a4, 0, 419.5},
      {std::nullopt, documents::PaperFormat::a6, 1, 297.6},
      {std::nullopt, std::nullopt, 1, 0},
  };
  for (const Case& c : cases) {
    OutputPage page({onRx(1, 3, "planned")}, c.stored);
    page.t.feeds.chosenPaper = c.chosen;
    page.t.run(page.t.model->printAppointmentOverview());
    EXPECT_EQ(page.t.feeds.paperAsked, c.asked);
    if (c.widthPt == 0) {
      EXPECT_TRUE(page.t.feeds.printed.empty());
    } else {
      ASSERT_EQ(page.t.feeds.printed.size(), 1u);
      EXPECT_EQ(page.t.feeds.printed[0].first, QStringLiteral("Termine_01-02-2025.pdf"));
      // The width is read back from the finished PDF, so this checks the paper really used. One
      // point of tolerance takes up rounding.
      EXPECT_NEAR(documents::testing::readPdf(page.t.feeds.printed[0].second).firstPagePoints.width(), c.widthPt, 1.0);
    }
    // This holds after a cancelled question too; a flag left set would block every later overview.
    EXPECT_FALSE(page.t.state().overviewOutputBusy);
  }
}

TEST(AppointmentDocuments, ASecondRequestWhileOneRunsDoesNothing) {
  // The stored paper keeps the format question out of this test, so the gate is the only thing an
  // output waits for.
  OutputPage page({onRx(1, 3, "completed")}, QStringLiteral("a4"));
  // Outputs wait on this promise until finish() is called, which holds them in the running state
  // long enough to try a second request.
  QPromise<void> gate;
  gate.start();
  page.t.feeds.outputGate = gate.future();
  // The flag is a pointer to a member of the state, so one loop can check a different flag for
  // each kind.
  struct Kind {
    const char* name;
    std::function<QCoro::Task<void>()> start;
    bool AppointmentDetailState::*flag;
  };
  AppointmentDetailViewModel& m = *page.t.model;
  const QList<Kind> kinds = {
      {"overview", [&] { return m.printAppointmentOverview(); }, &AppointmentDetailState::overviewOutputBusy},
      {"confirmation", [&] { return m.outputTreatmentConfirmation(TreatmentConfirmationOutput::print); },
       &AppointmentDetailState::confirmationOutputBusy},
      {"mail", [&] { return m.sendAppointmentOverviewWithCalendar(); }, &AppointmentDetailState::appointmentsMailBusy},
  };
  // The tasks are kept so that they can be awaited once the gate is open.
  std::vector<QCoro::Task<void>> running;
  // The loop does not finish one kind before it starts the next. That the confirmation and the
  // mail still start shows that each kind is blocked only by its own flag.
  for (const Kind& k : kinds) {
    running.push_back(k.start());
    settle();
    EXPECT_TRUE(page.t.state().*k.flag) << k.name;
    running.push_back(k.start());  // finds the flag set
  }
  gate.finish();
  for (auto& task : running) QCoro::waitFor(std::move(task));
  settle();
  // Six calls were made, two of each kind. The repeats did nothing, which leaves two printed
  // papers instead of four and one mail to patient 7.
  EXPECT_EQ(page.t.feeds.printed.size(), 2u) << "one overview and one confirmation";
  EXPECT_EQ(page.t.feeds.overviewMails, (std::vector<qint64>{7}));
  for (const Kind& k : kinds) EXPECT_FALSE(page.t.state().*k.flag) << k.name;
  EXPECT_TRUE(page.t.toastTexts().contains(QStringLiteral("info: Termine per E-Mail gesendet.")));
}

TEST(AppointmentDocuments, AFailedOutputClearsItsFlagAndSaysWhatFailed) {
  struct Case {
    const char* name;
    std::function<QCoro::Task<void>(AppointmentDetailViewModel&)> start;
    bool throws;                              // the output raises
    documents::PrintResult printAnswer;       // else the printer answers
    std::optional<QString> toast;             // the last toast
    bool passedOn;                            // the failure reaches the caller
  };
  // Each case builds its own page, so the calls take the model as a parameter instead of capturing
  // one.
  const auto printOverview = [](AppointmentDetailViewModel& m) { return m.printAppointmentOverview(); };
  const auto saveOverview = [](AppointmentDetailViewModel& m) { return m.downloadAppointmentOverview(); };
  const auto printConfirmation = [](AppointmentDetailViewModel& m) {
    return m.outputTreatmentConfirmation(TreatmentConfirmationOutput::print);
  };
  const auto sendOverview = [](AppointmentDetailViewModel& m) { return m.sendAppointmentOverviewWithCalendar(); };
  // A cancelled print is the user's choice and stays silent. A failed print or save is reported by
  // a toast and goes no further, while a failed mail gives no toast here and is passed on, so its
  // caller has to deal with it.
  const QList<Case> cases = {
      {"printer fails", printOverview, false, documents::PrintResult::failed,
       QStringLiteral("error: Drucken der Termine fehlgeschlagen."), false},
      {"print cancelled", printOverview, false, documents::PrintResult::cancelled, std::nullopt, false},
      {"save raises", saveOverview, true, {}, QStringLiteral("error: Terminübersicht ließ sich nicht speichern."), false},
      {"confirmation printer fails", printConfirmation, false, documents::PrintResult::unreadable,
       QStringLiteral("error: Behandlungsbestätigung konnte nicht erstellt werden."), false},
      {"confirmation print raises", printConfirmation, true, {},
       QStringLiteral("error: Behandlungsbestätigung konnte nicht erstellt werden."), false},
      {"mail raises", sendOverview, true, {}, std::nullopt, true},
  };
  for (const Case& c : cases) {
    OutputPage page({onRx(1, 3, "completed")}, QStringLiteral("a4"));
    page.t.feeds.throwOnOutput = c.throws;
    page.t.feeds.printAnswer = c.printAnswer;
    // Waiting through raises() turns an exception into a value, so cases that throw and cases that
    // do not run the same way.
    const bool raised = QCoro::waitFor(raises(c.start(*page.t.model)));
    settle();
    EXPECT_EQ(raised, c.passedOn) << c.name;
    const AppointmentDetailState& s = page.t.state();
    // All three flags are checked in each case, so an output that set the flag of another kind
    // would show up as well.
    EXPECT_FALSE(s.overviewOutputBusy || s.confirmationOutputBusy || s.appointmentsMailBusy) << c.name;
    const QStringList toasts = page.t.toastTexts();
    if (c.toast) {
      // last() must not be called on an empty list, hence the detour that makes a missing toast
      // fail as a plain comparison.
      EXPECT_EQ(toasts.isEmpty() ? QString() : toasts.last(), *c.toast) << c.name;
    } else {
      EXPECT_TRUE(toasts.isEmpty()) << c.name << ": " << toasts.join(" | ").toStdString();
    }
  }
}

TEST(AppointmentDocuments, TheEmailedConfirmationIsFiledThenMailedAndWithdrawnWhenTheMailDidNotGo) {
  using O = MediaEmailOutcome;
  // stored says whether filing succeeds, filed whether it was tried. In "not filed" it is tried
  // and fails, so no mail follows.
  struct Case {
    const char* name;
    std::optional<QString> email;
    bool stored;
    O answer;
    bool filed;
    bool mailed;
    QString toast;
    bool withdrawWorks = true;
    bool withdrawn = false;  // taken back out of the patient's documents
  };
  // The cases follow the steps in order. A missing or blank address stops everything before
  // filing, and a failed filing stops it before mailing. If the mail does not go out, the filed
  // document is taken back; if that fails too, the toast says that the document is still there
  // instead of reporting the failed mail.
  for (const Case& c : {
           Case{"held", QStringLiteral("anna@example.org"), true, O::held, true, true,
                QStringLiteral("info: Die E-Mail liegt unter Nachrichten › Freigabe bereit.")},
           Case{"not filed", QStringLiteral("anna@example.org"), false, O::held, true, false,
                QStringLiteral("error: Behandlungsbestätigung konnte nicht erstellt werden.")},
           Case{"mail failed", QStringLiteral("anna@example.org"), true, O::failed, true, true,
                QStringLiteral("error: Behandlungsbestätigung konnte nicht versendet werden."), true, true},
           Case{"too large", QStringLiteral("anna@example.org"), true, O::tooLarge, true, true,
                QStringLiteral("warning: Behandlungsbestätigung ist zu groß für eine E-Mail — bitte herunterladen."), true,
                true},
           Case{"mail failed, withdrawal fails", QStringLiteral("anna@example.org"), true, O::failed, true, true,
                QStringLiteral("warning: Die E-Mail ging nicht hinaus; das Dokument bleibt unter den Dokumenten des "
                               "Patienten abgelegt."),
                false, false},
           Case{"no address", std::nullopt, true, O::held, false, false,
                QStringLiteral("warning: Patient hat keine E-Mail-Adresse.")},
           Case{"blank address", QStringLiteral("  "), true, O::held, false, false,
                QStringLiteral("warning: Patient hat keine E-Mail-Adresse.")},
       }) {
    OutputPage page({onRx(1, 3, "completed")}, std::nullopt, c.email);
    page.t.feeds.fileSucceeds = c.stored;
    page.t.feeds.withdrawSucceeds = c.withdrawWorks;
    // The answer carries no mail id, so a held mail ends in a toast here and not in the review
    // that the later tests look at.
    page.t.feeds.documentMailAnswer = MediaEmailResult{c.answer, std::nullopt};
    // The flag outlives a case, so it is cleared first; otherwise a held mail from an earlier case
    // would hide a missing or wrong signal.
    mailApprovalAttention().emit(false);
    page.t.run(page.t.model->outputTreatmentConfirmation(TreatmentConfirmationOutput::email));
    ASSERT_EQ(page.t.feeds.filed.size(), c.filed ? 1u : 0u) << c.name;
    if (c.filed) {
      EXPECT_EQ(page.t.feeds.filed[0].first, QStringLiteral("Behandlungsbestätigung vom 10.03.2025")) << c.name;
      // A PDF begins with these bytes, so this shows that a finished document was filed and not an
      // empty one.
      EXPECT_TRUE(page.t.feeds.filed[0].second.startsWith("%PDF")) << c.name;
    }
    // The mail names the filed document by its id, which is why filing has to come first.
    EXPECT_EQ(page.t.feeds.documentMails, c.mailed ? std::vector<qint64>{Feeds::kFiledId} : std::vector<qint64>{})
        << c.name;
    // Only a held mail waits for release. A failed or too large one must not raise the flag.
    EXPECT_EQ(mailApprovalAttention().state(), c.mailed && c.answer == O::held) << c.name;
    EXPECT_EQ(page.t.toastTexts().isEmpty() ? QString() : page.t.toastTexts().last(), c.toast) << c.name;
    // The list holds only withdrawals that worked, so it stays empty where the withdrawal fails.
    EXPECT_EQ(page.t.feeds.withdrawn, c.withdrawn ? std::vector<qint64>{Feeds::kFiledId} : std::vector<qint64>{})
        << c.name;
    EXPECT_FALSE(page.t.state().confirmationOutputBusy) << c.name;
  }
  mailApprovalAttention().emit(false);
}

TEST(AppointmentDocuments, APrintedPaperIsFiledOnlyAfterAHandOverAndAFailedFilingIsNoSuccess) {
  // filed counts attempts, not successes: a filing that fails still expects 1, together with the
  // warning.
  struct Case {
    const char* name;
    bool confirmation;  // else the overview
    documents::PrintResult print;
    bool filingWorks;
    int filed;
    std::optional<QString> toast;
  };
  using P = documents::PrintResult;
  // Saving to a file instead of printing counts as handing the paper over and is filed the same
  // way. A cancelled, failed or unreadable print files nothing.
  const QList<Case> cases = {
      {"confirmation printed", true, P::printed, true, 1,
       QStringLiteral("info: Behandlungsbestätigung abgelegt unter den Dokumenten des Patienten.")},
      {"confirmation saved instead", true, P::savedInstead, true, 1,
       QStringLiteral("info: Behandlungsbestätigung abgelegt unter den Dokumenten des Patienten.")},
      {"confirmation filing fails", true, P::printed, false, 1,
       QStringLiteral("warning: Gedruckt, aber nicht unter den Dokumenten abgelegt.")},
      {"confirmation cancelled", true, P::cancelled, true, 0, std::nullopt},
      {"confirmation printer failed", true, P::failed, true, 0,
       QStringLiteral("error: Behandlungsbestätigung konnte nicht erstellt werden.")},
      {"overview printed", false, P::printed, true, 1,
       QStringLiteral("info: Terminübersicht abgelegt unter den Dokumenten des Patienten.")},
      {"overview filing fails", false, P::savedInstead, false, 1,
       QStringLiteral("warning: Gedruckt, aber nicht unter den Dokumenten abgelegt.")},
      {"overview cancelled", false, P::cancelled, true, 0, std::nullopt},
      {"overview unreadable", false, P::unreadable, true, 0,
       QStringLiteral("error: Drucken der Termine fehlgeschlagen.")},
  };
  for (const Case& c : cases) {
    OutputPage page({onRx(1, 3, "completed")}, QStringLiteral("a4"));
    page.t.feeds.printAnswer = c.print;
    page.t.feeds.fileSucceeds = c.filingWorks;
    if (c.confirmation)
      page.t.run(page.t.model->outputTreatmentConfirmation(TreatmentConfirmationOutput::print));
    else
      page.t.run(page.t.model->printAppointmentOverview());
    ASSERT_EQ(int(page.t.feeds.filed.size()), c.filed) << c.name;
    if (c.filed) {
      EXPECT_EQ(page.t.feeds.filed[0].first, c.confirmation ? QStringLiteral("Behandlungsbestätigung vom 10.03.2025")
                                                            : QStringLiteral("Terminübersicht vom 10.03.2025"))
          << c.name;
      // Comparing all the bytes shows that the patient's documents hold the very paper that was
      // handed over, not a second rendering of it.
      EXPECT_EQ(page.t.feeds.filed[0].second, page.t.feeds.printed[0].second) << c.name << ": the printed bytes";
    }
    const QStringList toasts = page.t.toastTexts();
    if (c.toast) {
      EXPECT_EQ(toasts.isEmpty() ? QString() : toasts.last(), *c.toast) << c.name;
      // The outcome is told once: the list must not hold the same toast twice.
      EXPECT_EQ(toasts.count(*c.toast), 1) << c.name;
    } else {
      EXPECT_TRUE(toasts.isEmpty()) << c.name << ": " << toasts.join(" | ").toStdString();
    }
    // "abgelegt unter" occurs only in the success texts; the warning reads "nicht unter den
    // Dokumenten abgelegt" and does not match. A failed filing must therefore leave no success
    // toast anywhere in the list, not just at its end.
    EXPECT_FALSE(toasts.filter(QStringLiteral("abgelegt unter")).size() > 0 && !c.filingWorks) << c.name;
  }
}

TEST(AppointmentDocuments, TheMediaMailAnswerReadsAsItsOutcome) {
  using O = MediaEmailOutcome;
  // A sent count above zero wins over held and may come as a number or as text, so "2" with held
  // still reads as sent, while a count of 0 with held reads as held. ok must be the boolean true;
  // the text "true" is a failure. So are an unknown skip reason, an array and an empty answer.
  const std::vector<std::pair<Json, O>> cases = {
      {Json{{"ok", true}, {"sent", 1}}, O::sent},
      {Json{{"ok", true}, {"sent", "2"}, {"held", true}}, O::sent},
      {Json{{"ok", true}, {"held", true}, {"sent_email_id", 4}}, O::held},
      {Json{{"ok", true}, {"sent", 0}, {"held", true}}, O::held},
      {Json{{"ok", true}, {"skipped", "no_email"}}, O::noEmail},
      {Json{{"ok", true}, {"skipped", "too_large"}}, O::tooLarge},
      {Json{{"ok", true}, {"skipped", "messaging_disabled"}}, O::messagingDisabled},
      {Json{{"ok", "true"}, {"held", true}}, O::failed},
      {Json{{"ok", true}, {"skipped", "something_else"}}, O::failed},
      {Json::array({1}), O::failed},
      {Json(), O::failed},
  };
  for (const auto& [data, outcome] : cases) EXPECT_EQ(parseMediaEmailOutcome(data), outcome) << data.dump();
}

TEST(AppointmentDocuments, AHeldOverviewMailMarksTheMessagesWaitingForRelease) {
  OutputPage page({onRx(1, 3, "planned")});
  // Held, but without a mail id: there is nothing to open, so the user gets the toast that points
  // to the release list.
  page.t.feeds.mailAnswer = AppointmentMailResult{AppointmentMailOutcome::held, std::nullopt};
  mailApprovalAttention().emit(false);
  page.t.run(page.t.model->sendAppointmentOverviewWithCalendar());
  EXPECT_TRUE(mailApprovalAttention().state());
  EXPECT_EQ(page.t.toastTexts().last(), QStringLiteral("info: Die E-Mail liegt unter Nachrichten › Freigabe bereit."));
  mailApprovalAttention().emit(false);
}

TEST(AppointmentDocuments, AHeldOverviewMailWithItsIdOpensForReviewInsteadOfTheToast) {
  OutputPage page({onRx(1, 3, "planned")});
  // The id is what makes the difference to the test before: with 42 known, the mail can be opened
  // directly.
  page.t.feeds.mailAnswer = AppointmentMailResult{AppointmentMailOutcome::held, 42};
  // The mode starts as approval, so finding review below proves that it came from the call.
  struct Opened {
    qint64 id = 0;
    PendingMailMode mode = PendingMailMode::approval;
  };
  std::optional<Opened> opened;
  // The opener is shared by the whole process. The old one is kept and put back by the scope
  // guard, which also runs when a failed ASSERT leaves the test early.
  const shell::HeldMailOpener before = shell::heldMailOpener();
  shell::heldMailOpener() = [&opened](QWidget*, qint64 id, PendingMailMode mode) { opened = Opened{id, mode}; };
  const auto restore = qScopeGuard([&before] { shell::heldMailOpener() = before; });
  QWidget shownPage;  // the review opens over the page that asked
  page.t.model->setContext(&shownPage);
  mailApprovalAttention().emit(false);
  // Toasts are counted before and after, so the check concerns only what this mail adds.
  const qsizetype toastsBefore = page.t.toastTexts().size();
  page.t.run(page.t.model->sendAppointmentOverviewWithCalendar());
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->id, 42);
  EXPECT_EQ(opened->mode, PendingMailMode::review);
  EXPECT_EQ(page.t.toastTexts().size(), toastsBefore) << page.t.toastTexts().join(" | ").toStdString();
  // Opening the review does not replace the signal: the mail still waits for release, so the flag
  // is set as well.
  EXPECT_TRUE(mailApprovalAttention().state());
  mailApprovalAttention().emit(false);
}

TEST(AppointmentDocuments, AHeldConfirmationMailWithItsIdOpensForReviewInsteadOfTheToast) {
  OutputPage page({onRx(1, 3, "completed")}, std::nullopt, QStringLiteral("anna@example.org"));
  // The same rule as for the overview, but through the document mail, which has its own result
  // type and runs only after the confirmation was filed.
  page.t.feeds.documentMailAnswer = MediaEmailResult{MediaEmailOutcome::held, 42};
  std::optional<std::pair<qint64, PendingMailMode>> opened;
  const shell::HeldMailOpener before = shell::heldMailOpener();
  shell::heldMailOpener() = [&opened](QWidget*, qint64 id, PendingMailMode mode) { opened = {id, mode}; };
  const auto restore = qScopeGuard([&before] { shell::heldMailOpener() = before; });
  QWidget shownPage;  // the review opens over the page that asked
  page.t.model->setContext(&shownPage);
  const qsizetype toastsBefore = page.t.toastTexts().size();
  page.t.run(page.t.model->outputTreatmentConfirmation(TreatmentConfirmationOutput::email));
  // Confirms that the mail was really requested, so a missing toast cannot just mean that nothing
  // was sent.
  ASSERT_EQ(page.t.feeds.documentMails.size(), 1u);
  ASSERT_TRUE(opened);
  EXPECT_EQ(*opened, std::make_pair(qint64(42), PendingMailMode::review));
  EXPECT_EQ(page.t.toastTexts().size(), toastsBefore) << page.t.toastTexts().join(" | ").toStdString();
  mailApprovalAttention().emit(false);
}

TEST(AppointmentDocuments, NothingIsMadeWithoutPatientAndPrescription) {
  // Nothing is added to the feeds here, so the state knows the opened appointment but neither its
  // patient record nor its prescription.
  ModelUnderTest t(withDetails(onRx(1, 3, "completed")));
  t.start();
  t.run(t.model->printAppointmentOverview());
  t.run(t.model->outputTreatmentConfirmation(TreatmentConfirmationOutput::download));
  EXPECT_TRUE(t.feeds.printed.empty());
  EXPECT_TRUE(t.feeds.saved.empty());
  // The data is checked before the paper question, so nobody is asked for a format when there is
  // nothing to print.
  EXPECT_EQ(t.feeds.paperAsked, 0);
  // The overview e-mail needs only the patient, taken from the appointment.
  t.run(t.model->sendAppointmentOverviewWithCalendar());
  EXPECT_EQ(t.feeds.overviewMails, (std::vector<qint64>{7}));
}

}  // namespace
}  // namespace tolvane::appointmentdetail
