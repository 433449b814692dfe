// The card of stored examinations: which one is the latest, its buttons,
// the review it opens, and printing the form, where only a print that
// happened counts as printed.

#include "examinations/ExaminationSummaryCard.h"
#include "examinations/ExaminationSummaryDialog.h"
#include "examinations/ExaminationsRegistration.h"
#include "hooks/ExaminationCard.h"

#include "ReportTestSupport.h"
#include "data/client/AuthClient.h"
#include "data/client/BackendClient.h"
#include "examinations/AiTextClient.h"
#include "server/LocalBackendFixture.h"
#include "ui/feedback/Dialog.h"

#include "core/tests/TaskWait.h"
#include "examinations/form/ExaminationValues.h"

#include "shell/routing/RouteArgs.h"
#include "ui/buttons/Buttons.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

// Builds a row as it would be stored: one text field "befund" whose answer comes from texts, for
// patient 5 and appointment 40. Without texts the examination has a field but no answer.
Examination stored(qint64 id, const char* name, DateTime created, const QMap<QString, QString>& texts = {}) {
  AnamnesisField f;
  f.id = QStringLiteral("befund");
  f.label = QStringLiteral("Befund");
  f.type = AnamnesisFieldType::text;
  Examination e;
  e.id = id;
  e.patientId = 5;
  e.appointmentId = 40;
  e.formName = QString::fromUtf8(name);
  e.createdAt = created;
  e.answers = examinationAnswersText(buildExaminationAnswers({f}, texts, {}));
  return e;
}

// A coroutine that finishes without waiting, standing in for the printer's task.
QCoro::Task<documents::PrintResult> answered(documents::PrintResult result) { co_return result; }
QCoro::Task<QByteArray> somePdf() { co_return QByteArray("%PDF-1.4"); }

TEST(ExaminationCard, TheLatestIsShownAndTheOthersListedInOrder) {
  const DateTime t = DateTime::local(2024, 3, 5, 10);
  // Rows 2 and 4 share the newest time, and rows 1 and 3 an older one. Row 2 comes first in the
  // list and wins the tie; the remaining rows keep their input order 1, 3, 4 and are not sorted by
  // date.
  const QList<Examination> rows{stored(1, "A", t), stored(2, "B", DateTime::local(2024, 3, 6, 9)), stored(3, "C", t),
                                stored(4, "D", DateTime::local(2024, 3, 6, 9))};
  const auto [latest, rest] = latestExamination(rows);
  ASSERT_TRUE(latest);
  EXPECT_EQ(latest->id, 2);  // the earlier of two at the same time
  QList<qint64> ids;
  for (const Examination& e : rest) ids << *e.id;
  EXPECT_EQ(ids, (QList<qint64>{1, 3, 4}));

  std::optional<qint64> opened;
  ExaminationSummaryCardParams p;
  // The blank name checks that the subtitle falls back to "Untersuchung".
  p.examinations = {stored(7, " ", t, {{QStringLiteral("befund"), QStringLiteral("Druckschmerz")}})};
  p.onOpen = [&](const Examination& e) { opened = e.id; };
  p.onSummarize = [](const Examination&) {};
  ExaminationSummaryCard card(p);
  EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("latest-examination-subtitle"))->text(),
            QStringLiteral("Untersuchung · 05.03.2024"));
  EXPECT_TRUE(card.findChild<QWidget*>(QStringLiteral("examination-summarize")));
  EXPECT_FALSE(card.findChild<QWidget*>(QStringLiteral("examination-print")));  // no print given
  // click() runs its handler before it returns, so opened can be checked right after.
  card.findChild<ui::AppButton*>(QStringLiteral("examination-open"))->click();
  EXPECT_EQ(opened, 7);
  // With a single examination there is no list of others.
  EXPECT_FALSE(card.findChild<QWidget*>(QStringLiteral("examination-others")));

  // Nothing to say about an empty examination: no summary offered.
  p.examinations = {stored(8, "Leer", t)};
  ExaminationSummaryCard empty(p);
  EXPECT_FALSE(empty.findChild<QWidget*>(QStringLiteral("examination-summarize")));
  // Without examinations the card can still be built, and latest() is empty.
  ExaminationSummaryCard none(ExaminationSummaryCardParams{});
  EXPECT_FALSE(none.latest());
}

TEST(ExaminationCard, ThePagesGetTheCardThroughTheRegisteredMaker) {
  // Clears the maker first, so the null check below does not depend on tests that ran earlier in
  // the same process.
  registerExaminationCard({});
  QWidget page;
  EXPECT_EQ(makeExaminationCard(&page, Patient{}, {stored(1, "A", DateTime::local(2024, 3, 5, 10))}), nullptr);
  // Installing the area registers the maker; the same call that gave null before now returns a
  // card.
  shell::installArea(examinationsArea());
  // Declared after page and so destroyed before it. A Qt child that is deleted leaves its parent,
  // so page cannot delete the card a second time.
  std::unique_ptr<QWidget> card(
      makeExaminationCard(&page, Patient{}, {stored(1, "A", DateTime::local(2024, 3, 5, 10))}));
  auto* summary = qobject_cast<ExaminationSummaryCard*>(card.get());
  ASSERT_TRUE(summary);
  ASSERT_TRUE(summary->latest());
  EXPECT_EQ(summary->latest()->id, 1);
}

TEST(ExaminationCard, TheReviewOpensWithTheStoredAnswersAndTheTarget) {
  const Examination e = stored(9, "Schulter", DateTime::local(2024, 3, 5), {{QStringLiteral("befund"), QStringLiteral("x")}});
  // The route is built from the stored row alone, and its single field has to be recovered from
  // the stored answers.
  const shell::RouteObject route = examinationReviewRoute(e, examinationTargetJson(5, e));
  const auto* args = route.argsAs<shell::ExaminationReviewRouteArgs>();
  ASSERT_TRUE(args);
  EXPECT_EQ(args->formName, QStringLiteral("Schulter"));
  ASSERT_TRUE(args->existing);
  EXPECT_EQ(args->existing->id, 9);
  EXPECT_EQ(args->fields_.value.size(), 1u);
  // Only ids that are set appear: the row has no prescription or therapist, so those keys are
  // missing instead of being null.
  EXPECT_EQ(args->target.value, (Json{{"patient_id", 5}, {"appointment_id", 40}}));
  // The date in the name is the creation date, 05.03.2024, although another date is passed; the
  // next line shows the passed date used for an examination without one.
  EXPECT_EQ(examinationPdfFileName(e, QDate(2025, 1, 1)), QStringLiteral("Untersuchungsbogen vom 05.03.2024.pdf"));
  EXPECT_EQ(examinationPdfFileName(Examination{}, QDate(2025, 1, 2)), QStringLiteral("Untersuchungsbogen vom 02.01.2025.pdf"));
}

// Each case sets whether an office is known and what the printer returns, then names the expected
// outcome and toast. Cancelling is a result without a message, an unreadable file gets one, and
// without an office the outcome is empty because no form could be made.
TEST(ExaminationCard, PrintingReportsWhatThePrinterDid) {
  struct Case {
    bool office;
    documents::PrintResult printed;
    std::optional<documents::PrintResult> outcome;
    QString toast;
  };
  const Case cases[] = {
      {true, documents::PrintResult::printed, documents::PrintResult::printed, {}},
      {true, documents::PrintResult::cancelled, documents::PrintResult::cancelled, {}},
      {true, documents::PrintResult::unreadable, documents::PrintResult::unreadable,
       QStringLiteral("Untersuchungsbogen lässt sich nicht drucken.")},
      {false, documents::PrintResult::printed, std::nullopt, QStringLiteral("Untersuchungsbogen konnte nicht erstellt werden.")},
  };
  for (const Case& c : cases) {
    QStringList toasts;
    QString printedName;
    ExaminationPrintDeps deps;
    deps.office = [&]() -> std::optional<Office> { return c.office ? std::optional<Office>(Office{}) : std::nullopt; };
    deps.buildPdf = [](Examination, Office, Patient) { return somePdf(); };
    const documents::PrintResult printed = c.printed;
    deps.printPdf = [&printedName, printed](QPointer<QWidget>, QByteArray, QString name) {
      printedName = name;
      return answered(printed);
    };
    // Captures toasts by reference, which holds because await() finishes the print within this
    // round of the loop.
    deps.showError = [&](QPointer<QWidget>, QString text, std::exception_ptr) { toasts << text; };
    QWidget context;
    const std::optional<documents::PrintResult> outcome =
        tolvane::testing::await(printExaminationForm(deps, &context, stored(1, "S", DateTime::local(2024, 3, 5)), Patient{}));
    EXPECT_EQ(outcome, c.outcome);
    EXPECT_EQ(toasts, c.toast.isEmpty() ? QStringList{} : QStringList{c.toast});
    // Checked only with an office, as printing is not reached without one.
    if (c.office) EXPECT_EQ(printedName, QStringLiteral("Untersuchungsbogen vom 05.03.2024.pdf"));
  }
}

// The last name stands inside the free text of an answer, not just in the patient record, so the
// input has to be searched for it while the rest of the answer, here "Knie", stays.
TEST(ExaminationCard, TheSummaryInputCarriesAnswersButNoPatientName) {
  Examination e = stored(1, "", DateTime::local(2024, 3, 5), {{QStringLiteral("befund"), QStringLiteral("Frau Meier klagt über Knie")}});
  Patient p;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Meier");
  const QString input = examinationSummaryInput(e, p);
  // An empty form name becomes "Untersuchung" in the first line of the input.
  EXPECT_TRUE(input.startsWith(QStringLiteral("Bogen: Untersuchung"))) << input.toStdString();
  EXPECT_TRUE(input.contains(QStringLiteral("Knie")));
  EXPECT_FALSE(input.contains(QStringLiteral("Meier"))) << input.toStdString();
}

// Takes its arguments by value and keeps ai as a local, so both live in the coroutine's frame
// until the reply arrives, after the caller's own copies may be gone.
QCoro::Task<std::optional<QString>> askSummary(QPointer<BackendClient> client, QString input) {
  const AiTextClient ai(client);
  co_return co_await ai.examinationSummary(std::move(input));
}

// Uses the backend's own reply with no function replaced, so the dialog meets a real refusal.
TEST(ExaminationCard, TheSummaryDialogSaysWhenTheLocalBackendHasNoAssistant) {
  backend::LocalBackendFixture fx;
  BackendClient client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  tolvane::testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
  auto toasts = std::make_shared<tolvane::examinations::testing::ShownToasts>();
  QWidget context;
  context.resize(800, 600);
  context.show();
  QPointer<BackendClient> c(&client);
  ui::AppDialog* dialog = openExaminationSummaryDialog(
      &context, QStringLiteral("Bogen: Knie"), [c](QString input) { return askSummary(c, std::move(input)); }, toasts);
  ASSERT_TRUE(dialog);
  auto* body = dialog->findChild<ExaminationSummaryBody*>();
  ASSERT_TRUE(body);
  // Checked before the event loop below runs, while the request is still open.
  EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("examination-summary-busy")));
  QElapsedTimer waited;
  waited.start();
  // The reply arrives through the event loop, so events must be processed while waiting. Each
  // round waits up to 50 ms, and after 30 seconds the loop gives up and the check below fails
  // instead of hanging.
  while (!body->failed() && waited.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
  EXPECT_TRUE(body->failed());
  auto* failed = dialog->findChild<QLabel*>(QStringLiteral("examination-summary-failed"));
  ASSERT_TRUE(failed);
  // It says why, and what still works; no error is reported for it.
  EXPECT_EQ(failed->text(), QStringLiteral("Für diese Praxis ist kein KI-Anbieter eingerichtet. Darum gibt es keine "
                                           "Kurzfassung. Die Untersuchung selbst lässt sich wie gewohnt ansehen und "
                                           "drucken."));
  // There is no text to copy, so the copy button must be missing, and the explanation in the
  // dialog replaces a toast.
  EXPECT_FALSE(dialog->findChild<QWidget*>(QStringLiteral("examination-summary-copy")));
  EXPECT_TRUE(toasts->shown.isEmpty()) << toasts->shown.join(QStringLiteral(" | ")).toStdString();
  // Closed while the client, the toasts and the context it was opened with still exist.
  dialog->closeWith(std::nullopt);
}

}  // namespace
}  // namespace tolvane::examinations
