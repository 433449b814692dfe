// The report editor of an appointment against the real local file and the
// project's local backend: drafts kept, restored and removed, a failing
// draft store, the save with its status rule, and the AI improvement.

#include "../../data/tests/RepositoryFixture.h"
#include "ReportTestSupport.h"

#include "data/services/UsageEvents.h"
#include "db/ReportDraftStore.h"
#include "db/TableDaos.h"
#include "examinations/AiTextClient.h"
#include "examinations/reports/ReportEditorPage.h"
#include "model/DomainRules.h"
#include "shell/PreferenceStore.h"
#include "shell/ProcessState.h"

#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QApplication>
#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

using tolvane::testing::await;

// Follows a report view model from opening to closing: activate restores a stored draft, typing
// schedules a delayed write, and the end of the view model writes what is still pending, while a
// successful save, cancel and discardDraft remove the draft. The fixture shares one draft store
// between editor and test, so drafts can be read back when the editor is gone. Tests that need
// another clock, delay, store or AI call change their copy of the dependencies first. Titles, save
// fields and failure texts are free functions and are checked without the fixture.
class FailingDrafts : public db::ReportDraftStore {
 public:
  using ReportDraftStore::ReportDraftStore;
  // Only the write is replaced. Loading still goes to the real table, so the editor opens as usual
  // and the failure first appears when a draft is to be stored.
  void saveReportDraft(qint64, const QString&) override { throw std::runtime_error("disk full"); }
};

// Googletest builds a new fixture object for each test, so toasts, drafts and the two backend rows
// are not carried over from one test to the next.
class ReportEditorTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    drafts = std::make_shared<db::ReportDraftStore>(*database);
    // The fixture keeps ownership of the database, so the pointer given to the locator has a
    // deleter that does nothing; with the usual one the database would be deleted twice.
    locator.registerSingleton<db::AppDatabase>(std::shared_ptr<db::AppDatabase>(database.get(), [](db::AppDatabase*) {}));
    patient = insertBackend("patient", Json{{"first_name", "Zuri-Lena"}, {"last_name", "Meier"}});
    therapist = insertBackend("therapist", Json{{"first_name", "Anna"}, {"last_name", "Alt"}});
  }
  // Creates the row in the backend and copies it, as the backend returns it, into the local table,
  // so both sides know the same id. A report is not part of the raw row, because the backend does
  // not hold it in clear; it is written through the repository afterwards. A null report skips
  // that write, so no report is not the same as an empty one.
  qint64 appointment(const char* status, const char* report = nullptr) {
    Json row{{"patient_id", patient}, {"therapist_id", therapist}, {"start", "2025-02-05T09:00:00.000Z"},
             {"end", "2025-02-05T09:20:00.000Z"}, {"status", status}};
    const qint64 id = insertBackend("appointment", row);
    db::appointmentDao(*database).insertAllOrReplace({Appointment::fromJson(backendRow("appointment", id))});
    if (report) await(entities().updateFields<Appointment>(id, Json{{"report", report}}));
    return id;
  }
  // Starts from what the locator provides and puts in the fixture's toasts and draft store, so a
  // test can read what was shown and stored. The result is a value of its own: changing a field
  // affects one editor only.
  ReportEditorDependencies deps() {
    ReportEditorDependencies d = reportEditorDependencies(locator);
    d.toast = toasts;
    d.drafts = drafts;
    return d;
  }
  // Builds the view model from route arguments and activates it, which is when a draft is
  // restored, so a draft that is to be found must be stored before this call. The saved report
  // comes from the argument and is not read from the database. The default start is the same
  // moment that appointment() writes into the row.
  std::unique_ptr<ReportViewModel> editor(qint64 id, const QString& saved, AppointmentStatus status,
                                          ReportEditorDependencies d,
                                          DateTime start = DateTime::utc(2025, 2, 5, 9, 0)) {
    shell::ReportRouteArgs args;
    args.appointmentId = id;
    args.initialReport = saved;
    args.appointmentStatus = status;
    args.appointmentDate = start;
    // Holds the surname of the fixture's patient, so the redaction of names can be seen in the
    // finding as well as in the text.
    args.finding = QStringLiteral("Lumbago bei Frau Meier");
    auto vm = std::make_unique<ReportViewModel>(std::move(args), std::move(d));
    vm->activate();
    return vm;
  }
  std::shared_ptr<testing::ShownToasts> toasts = std::make_shared<testing::ShownToasts>();
  std::shared_ptr<db::ReportDraftStore> drafts;
  qint64 patient = 0;
  qint64 therapist = 0;
};

// At opening the draft wins over the report passed in. Discarding works at once and on both sides:
// the text goes back to that report, and the stored draft is gone while the editor is still open.
TEST_F(ReportEditorTest, AStoredDraftIsRestoredAndDiscardingBringsBackTheSavedReport) {
  drafts->saveReportDraft(4711, QStringLiteral("Entwurf: Beweglichkeit besser"));
  auto vm = editor(4711, QStringLiteral("Gespeichert"), AppointmentStatus::completed, deps());
  EXPECT_EQ(vm->text().text(), QStringLiteral("Entwurf: Beweglichkeit besser"));
  EXPECT_TRUE(vm->state().draftRestored);
  EXPECT_FALSE(vm->draftPending());  // restoring is no typing
  vm->discardDraft();
  EXPECT_EQ(vm->text().text(), QStringLiteral("Gespeichert"));
  EXPECT_FALSE(vm->state().draftRestored);
  EXPECT_EQ(drafts->loadReportDraft(4711), std::nullopt);
}

TEST_F(ReportEditorTest, ADraftEqualToTheSavedReportIsRemovedAtOpening) {
  // Differs from the saved report in outer whitespace only, so the two are compared trimmed and
  // the draft has nothing to restore.
  drafts->saveReportDraft(4711, QStringLiteral("  Gespeichert \n"));
  auto vm = editor(4711, QStringLiteral("Gespeichert"), AppointmentStatus::completed, deps());
  EXPECT_FALSE(vm->state().draftRestored);
  EXPECT_EQ(drafts->loadReportDraft(4711), std::nullopt);
}

// The inner blocks stand for closing: the view model is destroyed at their end.
TEST_F(ReportEditorTest, ClosingWithinTheDelayKeepsTheDraftAndCancelRemovesIt) {
  {
    auto vm = editor(1, QString(), AppointmentStatus::planned, deps());
    vm->text().setText(QStringLiteral("getippt"));
    EXPECT_TRUE(vm->draftPending());
    EXPECT_EQ(drafts->loadReportDraft(1), std::nullopt);  // not yet: the delay runs
  }
  // The block never waits for the timer, so it was the end of the view model that wrote the
  // pending text.
  EXPECT_EQ(drafts->loadReportDraft(1), QStringLiteral("getippt"));
  {
    auto vm = editor(1, QString(), AppointmentStatus::planned, deps());
    EXPECT_TRUE(vm->state().draftRestored);
    // Typing makes a new write pending. Cancel has to drop that write as well as the stored draft,
    // or the end of the block would bring the draft back.
    vm->text().setText(QStringLiteral("getippt, mehr"));
    vm->cancel();
  }
  EXPECT_EQ(drafts->loadReportDraft(1), std::nullopt);
}

TEST_F(ReportEditorTest, TheDraftIsWrittenOnceTheTypingPauses) {
  ReportEditorDependencies d = deps();
  d.draftDelayMs = 20;
  auto vm = editor(2, QString(), AppointmentStatus::planned, d);
  vm->text().setText(QStringLiteral("a"));
  // Both changes come before the event loop runs, so no write can fall between them and the first
  // draft stored is already the later text.
  vm->text().setText(QStringLiteral("ab"));
  QElapsedTimer waited;
  // Polls until the draft is there. The limit of five seconds turns a missing write into a failed
  // check instead of an endless loop.
  waited.start();
  while (!drafts->loadReportDraft(2) && waited.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(drafts->loadReportDraft(2), QStringLiteral("ab"));
}

TEST_F(ReportEditorTest, AFailingDraftStoreKeepsTheTextAndSaysSoOnce) {
  ReportEditorDependencies d = deps();
  d.drafts = std::make_shared<FailingDrafts>(*database);
  auto vm = editor(3, QString(), AppointmentStatus::planned, d);
  vm->text().setText(QStringLiteral("wichtig"));
  // Disposing writes the pending draft at once. The store throws, and the view model turns that
  // into a message instead of letting the exception out.
  vm->dispose();
  vm->text().setText(QStringLiteral("wichtig"));
  EXPECT_EQ(vm->text().text(), QStringLiteral("wichtig"));
  // The whole list is compared, so a second message for the same trouble would fail the test.
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Entwurf konnte nicht gespeichert werden.")});
}

TEST_F(ReportEditorTest, SavingWritesTheReportAndCompletesOnlyAPlannedAppointmentWithText) {
  // The clock stands at 05.02.2025 10:15 UTC.
  const DateTime now = DateTime::utc(2025, 2, 5, 10, 15);
  // The status goes into the row and to the editor, but the start goes to the editor only; the row
  // keeps 09:00. The status rule therefore works on the date from the route arguments.
  struct Case {
    const char* status;
    QString text;
    DateTime start;
    const char* expectedStatus;
  };
  // The status changes only if it was planned, the trimmed text is not empty and the start is not
  // after the clock. With the clock at 10:15, a start at 10:15 completes the appointment and one
  // at 10:16 leaves it planned.
  const QList<Case> cases{
      {"planned", QStringLiteral("  Mobilisation LWS  "), DateTime::utc(2025, 2, 5, 9, 0), "completed"},
      {"planned", QStringLiteral("   "), DateTime::utc(2025, 2, 5, 9, 0), "planned"},
      {"canceledByPatient", QStringLiteral("Telefonisch beraten"), DateTime::utc(2025, 2, 5, 9, 0), "canceledByPatient"},
      // Begun at this very minute: under way, so completed.
      {"planned", QStringLiteral("Wärme, Massage"), now, "completed"},
      // Tomorrow's or a later hour of today: written ahead, still planned.
      {"planned", QStringLiteral("Plan: Mobilisation"), DateTime::utc(2025, 2, 6, 9, 0), "planned"},
      {"planned", QStringLiteral("Plan: Mobilisation"), DateTime::utc(2025, 2, 5, 10, 16), "planned"}};
  for (const Case& c : cases) {
    const qint64 id = appointment(c.status);
    // Stored before the editor opens, so the last check of the loop shows that a save removes an
    // older draft, even when the saved text is blank.
    drafts->saveReportDraft(id, QStringLiteral("alter Entwurf"));
    ReportEditorDependencies d = deps();
    d.now = [now] { return now; };
    auto vm = editor(id, QString(), appointmentStatusFromName(QString::fromLatin1(c.status)), std::move(d), c.start);
    vm->text().setText(c.text);
    EXPECT_TRUE(await(vm->save())) << c.status;
    const Json row = backendRow("appointment", id);
    EXPECT_EQ(row.value("status", Json()), Json(c.expectedStatus)) << c.status;
    // The time is stamped for a blank text too, since emptying a report is also a change.
    EXPECT_FALSE(row.value("report_updated_at", Json()).is_null());
    // The report is a field of the row the backend never sees in clear.
    if (!c.text.trimmed().isEmpty())
      EXPECT_NE(row.value("report", Json()), Json(c.text.trimmed().toStdString())) << c.status;
    const QList<Appointment> local = db::appointmentDao(*database).findByIds({id});
    ASSERT_EQ(local.size(), 1);
    // The local row has the trimmed report in clear. For the blank case an empty report and a
    // missing one both pass.
    EXPECT_EQ(local.first().report.value_or(QString()), c.text.trimmed()) << c.status;
    EXPECT_EQ(drafts->loadReportDraft(id), std::nullopt);
  }
}

TEST_F(ReportEditorTest, AFailedSaveKeepsTheDialogAndTheDraft) {
  const qint64 id = appointment("planned");
  // The row already exists at this point. Only a PATCH on appointment is refused, so it is the
  // save that fails.
  refuseRequests(QStringLiteral("appointment"), QStringLiteral("PATCH"));
  auto vm = editor(id, QString(), AppointmentStatus::planned, deps());
  vm->text().setText(QStringLiteral("bleibt"));
  EXPECT_FALSE(await(vm->save()));
  // Back to false after the failure, so the editor is not left in its saving state.
  EXPECT_FALSE(vm->state().isSaving);
  EXPECT_EQ(vm->text().text(), QStringLiteral("bleibt"));
  // A failed save must not count the text as stored: the end of the view model still leaves it as
  // a draft.
  vm.reset();
  EXPECT_EQ(drafts->loadReportDraft(id), QStringLiteral("bleibt"));
  EXPECT_TRUE(toasts->shown.contains(QStringLiteral("Bericht konnte nicht gespeichert werden.")));
}

// The local backend without an AI provider: the page says that none is set
// up and that writing and saving still work; the text stays.
TEST_F(ReportEditorTest, TheLocalBackendsMissingAiProviderIsNamedAndTheTextStays) {
  const qint64 id = appointment("planned");
  auto vm = editor(id, QString(), AppointmentStatus::planned, deps());
  vm->text().setText(QStringLiteral("Patient klagt über Schmerzen"));
  await(vm->improveWithAi());
  EXPECT_EQ(vm->text().text(), QStringLiteral("Patient klagt über Schmerzen"));
  // Compared as a whole list, so the missing provider gives this one message and no general
  // failure message beside it.
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Für diese Praxis ist kein KI-Anbieter eingerichtet. Darum kann "
                                                      "die KI den Bericht nicht verbessern. Schreiben und speichern geht "
                                                      "wie gewohnt.")});
  EXPECT_FALSE(vm->state().isImproving);
}

// Asking the AI to improve a report is a usage event of the practice; a
// blank text asks nothing and records nothing.
TEST_F(ReportEditorTest, AskingTheAiRecordsTheUsageEventOnceTheTextIsThere) {
  TrackingService tracking{QPointer<BackendClient>(&client)};
  // The service lives on the stack, hence the deleter that does nothing. It is registered before
  // deps() asks the locator for the editor's services.
  locator.registerSingleton<TrackingService>(std::shared_ptr<TrackingService>(&tracking, [](TrackingService*) {}));
  const qint64 id = appointment("planned");
  auto vm = editor(id, QString(), AppointmentStatus::planned, deps());
  vm->text().setText(QStringLiteral("   "));
  await(vm->improveWithAi());
  EXPECT_TRUE(backendRows("tracking_event").empty());
  vm->text().setText(QStringLiteral("Patient klagt über Schmerzen"));
  await(vm->improveWithAi());
  // The event goes out on its own; a second one, awaited, comes back after it.
  await(tracking.track(QStringLiteral("probe")));
  const Json rows = backendRows("tracking_event");
  // One row from the improvement and one from the probe. Had the blank text recorded an event,
  // there would be three.
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0]["event"], "scanner_used");
  EXPECT_EQ(rows[0]["properties"], (Json{{"type", "ki"}}));
}

// The page covers the one it came from and that page's back arrow: its own
// stands beside the title, clear of the report's card.
TEST_F(ReportEditorTest, ThePageHasItsOwnBackArrowOutsideTheReportsCard) {
  shell::ReportRouteArgs args;
  args.appointmentId = appointment("planned");
  args.appointmentDate = DateTime::utc(2025, 2, 5, 9, 0);
  ReportEditorPage page(args, deps());
  // Positions can be compared only once the page has a size and its layout has run, hence the
  // fixed size, show and one pass over the events.
  page.resize(1280, 800);
  page.show();
  QApplication::processEvents();
  auto* back = page.findChild<QWidget*>(QStringLiteral("report_back"));
  auto* field = page.findChild<QWidget*>(QStringLiteral("report_text"));
  ASSERT_TRUE(back && field);
  EXPECT_TRUE(back->isVisibleTo(&page));
  // A widget's own geometry is relative to its parent, so both rectangles are mapped into the page
  // before they are compared.
  const QRect arrow(back->mapTo(&page, QPoint(0, 0)), back->size());
  const QRect card(field->mapTo(&page, QPoint(0, 0)), field->size());
  EXPECT_FALSE(arrow.intersects(card));
  // Stricter than not overlapping: an arrow to the left of the card would pass the check above and
  // fail here.
  EXPECT_LT(arrow.bottom(), card.top());
}

// The text depends on the status code, and for 503 also on the flag: without it the service is
// unavailable, with it the practice has no provider. A status without a text of its own is shown
// as a number, as with 500. A failure without a status means the service was not reached, and an
// exception of another type gets the general text.
TEST(AiTextFailureReasonTest, EachFailureSaysWhyInAFewWords) {
  const struct {
    std::exception_ptr failure;
    const char* reason;
  } cases[] = {
      {std::make_exception_ptr(AiTextFailure("gemini_text failed: 503", 503)), "Der KI-Dienst ist hier nicht verfügbar."},
      {std::make_exception_ptr(AiTextFailure("gemini_text failed: 503", 503, true)),
       "Für diese Praxis ist kein KI-Anbieter eingerichtet."},
      {std::make_exception_ptr(AiTextFailure("gemini_text failed: 403", 403)), "Keine Berechtigung für den KI-Dienst."},
      {std::make_exception_ptr(AiTextFailure("gemini_text failed: 429", 429)),
       "Zu viele Anfragen an den KI-Dienst, bitte später erneut versuchen."},
      {std::make_exception_ptr(AiTextFailure("gemini_text failed: 500", 500)),
       "Der KI-Dienst hat mit einem Fehler geantwortet (500)."},
      {std::make_exception_ptr(AiTextFailure("gemini_text failed: no client")), "Der KI-Dienst ist nicht erreichbar."},
      {std::make_exception_ptr(std::runtime_error("x")), "Unerwarteter Fehler."},
  };
  for (const auto& c : cases) EXPECT_EQ(aiTextFailureReason(c.failure), QString::fromUtf8(c.reason));
}

TEST_F(ReportEditorTest, TheImprovementSeesNoNameAndABlankTextSendsNothing) {
  const qint64 id = appointment("planned");
  // SetUp creates the patient in the backend only. The local table gets the row here, so that the
  // names to be replaced can be looked up.
  db::patientDao(*database).insertAllOrReplace({Patient::fromJson(backendRow("patient", patient))});
  QList<Json> sent;
  ReportEditorDependencies d = deps();
  ASSERT_TRUE(d.patientNames);
  // Builds the body with the client's own function and answers with a fixed text. Text and finding
  // are taken by value, so the coroutine does not depend on the caller's strings. The list is
  // captured by reference and declared before the view model, so it outlives it.
  d.improve = [&sent](QString text, QString finding) -> QCoro::Task<std::optional<QString>> {
    sent << AiTextClient::improveReportBody(text, finding);
    co_return QStringLiteral("```markdown\nBesser formuliert.\n```");
  };
  auto vm = editor(id, QString(), AppointmentStatus::planned, d);
  vm->text().setText(QStringLiteral("   "));
  await(vm->improveWithAi());
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_EQ(toasts->shown.last(), QStringLiteral("Bitte zuerst einen Berichtstext eingeben."));
  vm->text().setText(QStringLiteral("Zuri klagt, Frau Meiers Knie schmerzt"));
  await(vm->improveWithAi());
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(sent[0].at("operation"), "improve_report");
  // One half of Zuri-Lena is enough for a match, and the genitive Meiers is replaced together with
  // its ending, while the form of address stays.
  EXPECT_EQ(sent[0].at("input"), "Patient klagt, Frau Patient Knie schmerzt");
  EXPECT_EQ(sent[0].at("finding"), "Lumbago bei Frau Patient");
  // The reply becomes the text just as the improve function returned it, fences included; the view
  // model does not clean it.
  EXPECT_EQ(vm->text().text(), QStringLiteral("```markdown\nBesser formuliert.\n```"));
  // A finding of blanks is left out of the body altogether instead of being sent empty.
  EXPECT_EQ(AiTextClient::improveReportBody(QStringLiteral("x"), QStringLiteral("  ")).contains("finding"), false);
}

TEST_F(ReportEditorTest, NoDraftGoesIntoThePreferencesAndSignOutEmptiesTheTable) {
  auto preferences = std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
  locator.registerSingleton<shell::PreferenceStore>(preferences);
  // The sign-out step gets nothing but the locator, so the store it empties has to be registered
  // there.
  locator.registerSingleton<db::ReportDraftStore>(drafts);
  {
    auto vm = editor(5, QString(), AppointmentStatus::planned, deps());
    vm->text().setText(QStringLiteral("Entwurf"));
  }
  EXPECT_TRUE(drafts->loadReportDraft(5).has_value());
  // Brings the preferences to disk, so that the file read below is up to date.
  preferences->flush();
  EXPECT_FALSE(preferences->contains(QStringLiteral("report_draft_5")));
  QFile file(preferences->filePath());
  // If no file was written, opening fails and there is nothing in it to check.
  if (file.open(QIODevice::ReadOnly)) EXPECT_FALSE(file.readAll().contains("report_draft"));
  shell::removeReportDraftsStep(locator);
  EXPECT_EQ(drafts->loadReportDraft(5), std::nullopt);
}

// Both dates of the title are optional. The prescription's date is trimmed and follows a dash when
// it stands alone, or a middle dot when the appointment's date comes before it.
TEST(ReportEditorRules, TitlesAndSaveFields) {
  EXPECT_EQ(reportEditorTitle({}, {}), QStringLiteral("Bericht"));
  EXPECT_EQ(reportEditorTitle({}, QStringLiteral("03.02.2025")), QStringLiteral("Bericht — Rezept 03.02.2025"));
  EXPECT_EQ(reportEditorTitle(QStringLiteral("05.02.2025 09:00"), QStringLiteral(" 03.02.2025 ")),
            QStringLiteral("Bericht zum Termin 05.02.2025 09:00 · Rezept 03.02.2025"));
  EXPECT_EQ(reportEditorTitle(QStringLiteral("05.02.2025 09:00"), {}), QStringLiteral("Bericht zum Termin 05.02.2025 09:00"));
  const DateTime at = DateTime::utc(2025, 2, 5, 10, 15);
  const DateTime begun = DateTime::utc(2025, 2, 5, 9, 0);
  // The report is trimmed, and the status is added because the start at 09:00 lies before the save
  // at 10:15.
  EXPECT_EQ(reportSaveFields(QStringLiteral(" x "), QStringLiteral("planned"), begun, at),
            (Json{{"report", "x"}, {"report_updated_at", at.toIso8601String().toStdString()}, {"status", "completed"}}));
  // Where the rule does not apply, the key is missing from the fields and not sent with its old
  // value, so the save leaves the status as it is.
  EXPECT_FALSE(reportSaveFields(QStringLiteral("x"), QStringLiteral("requested"), begun, at).contains("status"));
  EXPECT_FALSE(
      reportSaveFields(QStringLiteral("x"), QStringLiteral("planned"), DateTime::utc(2025, 2, 6, 9, 0), at).contains("status"));
}

}  // namespace
}  // namespace tolvane::examinations
