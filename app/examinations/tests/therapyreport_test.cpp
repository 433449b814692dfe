// The therapy report page's view model and its letter: no AI request
// without the therapist, the local backend's missing AI as a failure, the
// sections taken from a reply, printing and saving with their filing, and
// the PDF itself read back with poppler's tools.

#include "../../data/tests/RepositoryFixture.h"
#include "ReportTestSupport.h"

#include "examinations/reports/TherapyReportPage.h"
#include "examinations/reports/TherapyReportText.h"
#include "appointments/TimeFormats.h"
#include "db/TableDaos.h"
#include "model/Staff.h"
#include "ui/Launch.h"
#include "shell/WindowCaptionBar.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/HintsBox.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/Dialog.h"
#include "../../ui/tests/support/RecordingRoute.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane::examinations {
namespace {

using documents::PrintResult;
using tolvane::testing::await;
using VM = TherapyReportViewModel;

// Both clocks of the fake dependencies return this moment. It dates the letter 10.03.2025 and is
// the limit up to which appointments count as held, so the expected texts don't depend on the day
// of the run.
const DateTime kOpenedAt = DateTime::local(2025, 3, 10, 12, 0);

// The gender "w" is what the letter test relies on when it expects "der o.g. Patientin", and the
// birth date comes back there as "geb. am 01.02.1960".
Patient evaMeier() {
  Patient p;
  p.id = 7;
  p.officeId = 1;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Meier");
  p.gender = QStringLiteral("w");
  p.birthDate = DateTime::local(1960, 2, 1);
  return p;
}

// The last name differs on purpose-relevant ground from the patient's "Meier": the letter is
// expected to name "Eva Meier", so the name has to come from the patient and not from the
// prescription. The date, 3 February 2025, ends up in the PDF's file name.
Prescription lumbago() {
  Prescription rx;
  rx.id = 11;
  rx.date = DateTime::local(2025, 2, 3);
  rx.firstName = QStringLiteral("Eva");
  rx.lastName = QStringLiteral("Meier-Kurz");
  rx.doctor = QStringLiteral("Dr. Lena Kurz");
  rx.officeStreet = QStringLiteral("Hauptstr.");
  rx.officeHouseNumber = QStringLiteral("5");
  rx.officeZipCode = QStringLiteral("10115");
  rx.officeCity = QStringLiteral("Berlin");
  rx.officeFax = QStringLiteral("030 1234");
  rx.indicationKey = QStringLiteral("WS");
  rx.icd10Code = QStringLiteral("M54.5");
  rx.diagnosis = QStringLiteral("Lumbago");
  rx.therapyType = QStringLiteral("physiotherapie");
  rx.frequencyPerWeekMin = 2;
  rx.frequencyPerWeekMax = 2;
  return rx;
}

// Six completed appointments of 20 minutes, each with its day in February 2025 as its id. The
// first and the last give the letter its period, 05.02.2025 to 28.02.2025. Without reports there
// is nothing an AI text could be drawn from.
shell::TherapyReportRouteArgs routeArgs(bool withReports = true, Prescription rx = lumbago()) {
  shell::TherapyReportRouteArgs args;
  args.patient = std::make_shared<const Patient>(evaMeier());
  args.prescription = std::make_shared<const Prescription>(rx);
  for (int day : {5, 7, 12, 14, 26, 28}) {
    Appointment a;
    a.id = day;
    a.start = DateTime::local(2025, 2, day, 9, 0);
    a.end = a.start.addSeconds(20 * 60);
    a.status = QStringLiteral("completed");
    if (withReports) a.report = QStringLiteral("Frau Meier: LWS mobilisiert, Tag ") + QString::number(day);
    args.appointments << a;
  }
  return args;
}

Office practice() {
  Office o;
  o.id = 1;
  o.name = QStringLiteral("Praxis am See");
  o.street = QStringLiteral("Seeweg");
  o.houseNumber = QStringLiteral("1");
  o.zip = QStringLiteral("14467");
  o.city = QStringLiteral("Potsdam");
  o.email = QStringLiteral("info@see.example");
  return o;
}

// Holds both the answers the fakes give and the record of what they were asked. By default
// printing, saving and filing succeed, while `aiReply` is empty, so a test that wants a text has
// to set a reply first.
struct Calls {
  QStringList aiInputs;
  std::optional<QString> aiReply;
  PrintResult printResult = PrintResult::printed;
  bool saved = true;
  bool fileOk = true;
  int printed = 0;
  int filings = 0;
  QStringList filedTitles;
  QByteArray lastPdf;
};

// The lambdas keep a reference to `calls`, so it has to outlive every view model or page built on
// these dependencies. Because they read it at call time, a test can change an outcome between two
// calls on the same view model.
TherapyReportDependencies fakeDeps(std::shared_ptr<testing::ShownToasts> toasts, Calls& calls) {
  TherapyReportDependencies d;
  d.toast = std::move(toasts);
  d.now = [] { return kOpenedAt; };
  d.therapyReport = [&calls](QString input) -> QCoro::Task<std::optional<QString>> {
    calls.aiInputs << input;
    co_return calls.aiReply;
  };
  d.outputs.office = [] { return std::optional<Office>(practice()); };
  d.outputs.now = [] { return kOpenedAt; };
  // Counts the call before returning the outcome, so a cancelled or failed print also raises
  // `printed`.
  d.outputs.printPdf = [&calls](QPointer<QWidget>, QByteArray pdf, QString) -> QCoro::Task<PrintResult> {
    ++calls.printed;
    calls.lastPdf = pdf;
    co_return calls.printResult;
  };
  d.outputs.savePdf = [&calls](QPointer<QWidget>, QByteArray pdf, QString) -> QCoro::Task<bool> {
    calls.lastPdf = pdf;
    co_return calls.saved;
  };
  // A failing filing is counted and its title recorded as well; `filings` says how often filing
  // was tried, not how often it worked.
  d.outputs.fileDocument = [&calls](qint64, qint64, QByteArray, QString title, QString) -> QCoro::Task<bool> {
    ++calls.filings;
    calls.filedTitles << title;
    co_return calls.fileOk;
  };
  return d;
}

class TherapyReportModelTest : public ::testing::Test {
 protected:
  // Construction and activation belong together for a view model used without its page. The
  // returned object must go before the fixture, whose `calls` its dependencies refer to.
  std::unique_ptr<VM> open(shell::TherapyReportRouteArgs args = routeArgs()) {
    auto vm = std::make_unique<VM>(std::move(args), fakeDeps(toasts, calls));
    vm->activate();
    return vm;
  }
  // Saving is refused while both treatment status and result are empty, so tests of the output
  // steps fill one of them first. This also leaves the letter with an unsaved change.
  void fillResult(VM& vm) { vm.field(VM::treatmentResult).setText(QStringLiteral("Beschwerdefrei")); }
  std::shared_ptr<testing::ShownToasts> toasts = std::make_shared<testing::ShownToasts>();
  Calls calls;
};

TEST_F(TherapyReportModelTest, OpeningSendsNothingAndFillsTheFixedParts) {
  auto vm = open();
  EXPECT_TRUE(calls.aiInputs.isEmpty());
  EXPECT_TRUE(vm->isAiReportAvailable());
  EXPECT_FALSE(vm->state().isGenerating);
  EXPECT_EQ(vm->field(VM::salutation).text(), QStringLiteral("Sehr geehrte Damen und Herren,"));
  // The key "WS" is extended by the name of its diagnosis group, and the prescription's diagnosis
  // follows after a dash.
  EXPECT_EQ(vm->field(VM::diagnosisGroup).text(), QStringLiteral("WS, Wirbelsäulenerkrankungen – Lumbago"));
  EXPECT_EQ(vm->field(VM::icdAndFinding).text(), QStringLiteral("M54.5"));
  EXPECT_TRUE(vm->warnings().isEmpty());
  EXPECT_FALSE(vm->hasUnsavedChanges());
  vm->field(VM::salutation).setText(QStringLiteral("Liebe Frau Kollegin,"));
  EXPECT_TRUE(vm->hasUnsavedChanges());
  // Discarding has to bring the letter back to the state it was opened with, or the page would go
  // on reporting changes.
  vm->discardChanges();
  EXPECT_FALSE(vm->hasUnsavedChanges());
}

// The prescription page hands its cancelled appointments over too: the
// letter counts only those held by the day it was opened, earliest first.
TEST_F(TherapyReportModelTest, TheLetterCountsOnlyTheAppointmentsHeldByItsDay) {
  shell::TherapyReportRouteArgs args = routeArgs();
  const auto extra = [&args](qint64 id, DateTime start, const char* status, bool blocker = false, bool deleted = false) {
    Appointment a;
    a.id = id;
    a.start = start;
    a.end = start.addSeconds(20 * 60);
    a.status = QString::fromLatin1(status);
    a.blocker = blocker;
    a.deleted = deleted;
    a.report = QStringLiteral("Nicht zu zählen ") + QString::number(id);
    args.appointments.prepend(a);
  };
  // Each extra appointment but the last breaks one condition: 101 was cancelled, 102 missed, 103
  // is a blocker, 104 is deleted and 105 starts an hour after the letter was opened. Only 106 may
  // be counted.
  extra(101, DateTime::local(2025, 2, 6, 9, 0), "canceledByPatient");
  extra(102, DateTime::local(2025, 2, 8, 9, 0), "didNotShowUp");
  extra(103, DateTime::local(2025, 2, 9, 9, 0), "completed", true);
  extra(104, DateTime::local(2025, 2, 10, 9, 0), "completed", false, true);
  extra(105, kOpenedAt.addSeconds(3600), "planned");
  extra(106, DateTime::local(2025, 2, 1, 9, 0), "completed");  // handed over last-but-first, held first
  auto vm = open(std::move(args));
  QList<qint64> counted;
  for (const AppointmentWithDetails& a : vm->state().appointments) counted << a.appointment->id.value_or(0);
  // 106 took place on 1 February and so comes before the one of 5 February. The list is compared
  // as a whole, so a wrong order fails as well as a wrong selection.
  EXPECT_EQ(counted, (QList<qint64>{106, 5, 7, 12, 14, 26, 28}));
}

TEST_F(TherapyReportModelTest, WithoutReportsThereIsNothingToAskAndWarningsComeInOrder) {
  Prescription bare = lumbago();
  bare.doctor.reset();
  // A diagnosis of blanks counts as missing, just like one that isn't set.
  bare.diagnosis = QStringLiteral("  ");
  auto vm = open(routeArgs(false, bare));
  EXPECT_FALSE(vm->isAiReportAvailable());
  // Calling it anyway shows that `generateText()` itself holds back the request, and not only
  // whoever asks `isAiReportAvailable()` beforehand.
  await(vm->generateText());
  EXPECT_TRUE(calls.aiInputs.isEmpty());
  EXPECT_EQ(vm->warnings(),
            (QStringList{QStringLiteral("Am Rezept steht kein Arzt. Ohne ihn hat der Therapiebericht keine Anschrift "
                                        "und keine Faxnummer."),
                         QStringLiteral("Am Rezept fehlt der Befund. Ohne ihn steht im Therapiebericht keine Diagnose.")}));
}

TEST_F(TherapyReportModelTest, AReplyFillsTheThreeSectionsAsSavedAndTheInputCarriesNoName) {
  // The labels arrive in bold markup. The fields are expected to hold only what follows each
  // label, without asterisks.
  calls.aiReply = QStringLiteral("**Leitsymptomatik:** Lumbalgie\n**Behandlungsstand:** MT, KG\n**Ergebnis:** besser");
  auto vm = open();
  // The old text is replaced without a question: the view model overwrites, and asking first is
  // left to the page's `regenerate()`.
  vm->field(VM::leadSymptoms).setText(QStringLiteral("alt"));
  await(vm->generateText());
  ASSERT_EQ(calls.aiInputs.size(), 1);
  // Every report begins with "Frau Meier", so the name would reach the AI if the reports were
  // passed on unchanged. "Frau Meier: LWS mobilisiert, Tag 5" has to go out as "Frau Patient: LWS
  // mobilisiert, Tag 5".
  EXPECT_FALSE(calls.aiInputs[0].contains(QStringLiteral("Meier")));
  EXPECT_FALSE(calls.aiInputs[0].contains(QStringLiteral("Eva")));
  EXPECT_TRUE(calls.aiInputs[0].contains(QStringLiteral("Frau Patient: LWS mobilisiert, Tag 5")));
  EXPECT_EQ(vm->field(VM::leadSymptoms).text(), QStringLiteral("Lumbalgie"));
  EXPECT_EQ(vm->field(VM::treatmentStatus).text(), QStringLiteral("MT, KG"));
  EXPECT_EQ(vm->field(VM::treatmentResult).text(), QStringLiteral("besser"));
  // The filled sections become the new saved state, so a later regeneration has no edits to ask
  // about.
  EXPECT_FALSE(vm->hasUnsavedChanges());
  EXPECT_TRUE(toasts->shown.isEmpty());

  // A reply that names only the lead symptoms is turned down as a whole. The field keeps
  // "Lumbalgie" from the first reply and doesn't change to "nur das", and a message asks the user
  // to fill in the text.
  calls.aiReply = QStringLiteral("Leitsymptomatik: nur das");
  await(vm->generateText());
  EXPECT_EQ(vm->field(VM::leadSymptoms).text(), QStringLiteral("Lumbalgie"));
  EXPECT_EQ(toasts->shown,
            QStringList{QStringLiteral("Aus den Berichten ließ sich kein Text ableiten — bitte selbst ausfüllen.")});
}

TEST_F(TherapyReportModelTest, PrintingFilesOnlyAfterTheHandOverAndSaysWhenFilingFailed) {
  struct Case {
    PrintResult result;
    bool fileOk;
    int filings;
    QStringList toasts;
    bool snapshotTaken;
  };
  // The print result decides about filing: one filing after `printed`, none after `cancelled` or
  // `failed`. A printed letter counts as saved even if its filing failed, and cancelling stays
  // without a message because the user chose it.
  const QList<Case> cases{
      {PrintResult::printed, true, 1, {QStringLiteral("Therapiebericht abgelegt unter den Dokumenten des Patienten.")}, true},
      {PrintResult::printed, false, 1,
       {QStringLiteral("Therapiebericht gedruckt, aber nicht unter den Dokumenten des Patienten abgelegt.")}, true},
      {PrintResult::cancelled, true, 0, {}, false},
      {PrintResult::failed, true, 0, {QStringLiteral("Drucken des Therapieberichts fehlgeschlagen.")}, false},
  };
  for (const Case& c : cases) {
    // Assigning a fresh value resets the counters but keeps the object in place, so references
    // held by dependencies stay valid.
    calls = Calls{};
    calls.printResult = c.result;
    calls.fileOk = c.fileOk;
    toasts->shown.clear();
    auto vm = open();
    // This edit makes the letter unsaved, so the later check can tell whether printing took over
    // the state.
    fillResult(*vm);
    await(vm->print());
    EXPECT_EQ(calls.filings, c.filings) << int(c.result);
    EXPECT_EQ(toasts->shown, c.toasts) << int(c.result);
    EXPECT_EQ(vm->hasUnsavedChanges(), !c.snapshotTaken) << int(c.result);
    // The exporting flag has to be cleared on each way out, including a cancelled or failed print.
    EXPECT_FALSE(vm->state().isExporting);
  }
  EXPECT_EQ(calls.filedTitles, QStringList{});  // the last case filed nothing
}

TEST_F(TherapyReportModelTest, SavingFilesTheLetterAndAFailedFilingIsNoSuccess) {
  auto vm = open();
  // Nothing is filled in yet, so the download stops with a message before any PDF reaches
  // `savePdf`; `lastPdf` stays empty.
  await(vm->download());
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Bitte zuerst Behandlungsstand oder Ergebnis ausfüllen.")});
  EXPECT_TRUE(calls.lastPdf.isEmpty());

  toasts->shown.clear();
  fillResult(*vm);
  await(vm->download());
  EXPECT_EQ(calls.filedTitles, QStringList{QStringLiteral("Therapiebericht vom 10.03.2025")});
  EXPECT_EQ(toasts->shown,
            QStringList{QStringLiteral("Therapiebericht gespeichert und unter den Dokumenten des Patienten abgelegt.")});

  toasts->shown.clear();
  // The file is saved but not filed, and the message has to say both. Reporting plain success
  // would let the user look for the letter among the documents in vain.
  calls.fileOk = false;
  await(vm->download());
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("Therapiebericht gespeichert, aber nicht unter den Dokumenten "
                                                      "des Patienten abgelegt.")});

  toasts->shown.clear();
  // A save that returns false is treated as called off: no filing and no message. Two filings were
  // tried before, one of them failing, and the count must stay at two.
  calls.saved = false;
  const int filings = calls.filings;
  await(vm->download());
  EXPECT_EQ(calls.filings, filings);
  EXPECT_TRUE(toasts->shown.isEmpty());
}

TEST_F(TherapyReportModelTest, WithoutAPracticeTheLetterIsNotMadeAndThePageSaysSo) {
  TherapyReportDependencies d = fakeDeps(toasts, calls);
  // The office is looked up when a letter is made, so taking it away stops both printing and
  // saving, each with its own message. `printed` staying at 0 shows that the printer was never
  // reached.
  d.outputs.office = [] { return std::optional<Office>(); };
  auto vm = std::make_unique<VM>(routeArgs(), std::move(d));
  fillResult(*vm);
  await(vm->print());
  await(vm->download());
  EXPECT_EQ(calls.printed, 0);
  EXPECT_EQ(toasts->shown, (QStringList{QStringLiteral("Therapiebericht konnte nicht erstellt werden."),
                                        QStringLiteral("Herunterladen des Therapieberichts fehlgeschlagen.")}));
}

bool hasTool(const QString& tool) { return !QStandardPaths::findExecutable(tool).isEmpty(); }

// Waits at most 30 seconds and returns only the standard output. A tool that doesn't start gives
// an empty text, which is why callers check with `hasTool()` first.
QString run(const QString& tool, const QStringList& args) {
  QProcess p;
  p.start(tool, args);
  p.waitForFinished(30000);
  return QString::fromUtf8(p.readAllStandardOutput());
}

TEST_F(TherapyReportModelTest, TheLetterReadsBackAsAnA4PageWithItsParts) {
  if (!hasTool(QStringLiteral("pdftotext")) || !hasTool(QStringLiteral("pdfinfo")))
    GTEST_SKIP() << "poppler-utils are not installed";
  auto vm = open();
  // The two emptied fields behave differently: the salutation falls back to its standard wording
  // in the letter, while the ICD section disappears together with its heading.
  vm->field(VM::salutation).setText(QString());
  vm->field(VM::icdAndFinding).setText(QString());
  // The dash typed here is a long one, and the letter is expected to show a plain hyphen in its
  // place.
  vm->field(VM::treatmentStatus).setText(QStringLiteral("Mobilisation – gut vertragen"));
  vm->field(VM::therapistName).setText(QStringLiteral("Anna Alt"));
  const TherapyReportPdfService service(fakeDeps(toasts, calls).outputs);
  const std::optional<QByteArray> pdf = await(service.buildPdf(vm->reportData(), false));
  ASSERT_TRUE(pdf);
  QTemporaryDir dir;
  // The file name takes the prescription's date, 03-02-2025, and not the letter's date of 10
  // March.
  const QString path = dir.filePath(therapyReportFileName(lumbago()));
  EXPECT_TRUE(path.endsWith(QStringLiteral("Therapiebericht_03-02-2025.pdf")));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(*pdf);
  // Closing writes out buffered bytes; the tools run as separate processes and could otherwise
  // read an incomplete file.
  file.close();
  EXPECT_TRUE(run(QStringLiteral("pdfinfo"), {path}).contains(QStringLiteral("(A4)")));
  QString text = run(QStringLiteral("pdftotext"), {path, QStringLiteral("-")});
  // A sentence may be broken across lines in the PDF. With the breaks turned into spaces, the
  // expected parts match wherever a line ends.
  text.replace(QLatin1Char('\n'), QLatin1Char(' '));
  for (const QString& part :
       {QStringLiteral("Physiotherapeutischer Bericht über Eva Meier, geb. am 01.02.1960"),
        QStringLiteral("Sehr geehrte Damen und Herren,"), QStringLiteral("der o.g. Patientin."),
        QStringLiteral("in der Zeit vom 05.02.2025 bis 28.02.2025"), QStringLiteral("per Fax an: 030 1234"),
        QStringLiteral("Potsdam, 10.03.2025"), QStringLiteral("DIAGNOSE NACH HMR"), QStringLiteral("BEHANDLUNGSSTAND"),
        QStringLiteral("Mobilisation - gut vertragen"), QStringLiteral("Mit freundlichen Grüßen"),
        QStringLiteral("Anna Alt"), QStringLiteral("Wir arbeiten mit Tolvane Praxissoftware"),
        QStringLiteral("Dr. Lena Kurz")})
    EXPECT_TRUE(text.contains(part)) << part.toStdString() << "\n" << text.toStdString();
  EXPECT_FALSE(text.contains(QStringLiteral("ICD-10-CODE")));  // an emptied section goes with its label
  // The lead symptoms were never filled in, so their heading has to be missing as well.
  EXPECT_FALSE(text.contains(QStringLiteral("LEITSYMPTOMATIK")));
}

TEST_F(TherapyReportModelTest, APrintOnOwnStationeryLeavesOutTheLetterheadASavedFileNot) {
  if (!hasTool(QStringLiteral("pdftotext"))) GTEST_SKIP() << "poppler-utils are not installed";
  Office own = practice();
  own.usesOwnLetterStationery = true;
  auto vm = open();
  fillResult(*vm);
  // The temporary directory lives until the return, so the file still exists while `pdftotext`
  // reads it, and it is removed afterwards.
  const auto textOf = [](const QByteArray& pdf) {
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("b.pdf")));
    file.open(QIODevice::WriteOnly);
    file.write(pdf);
    file.close();
    return run(QStringLiteral("pdftotext"), {file.fileName(), QStringLiteral("-")});
  };
  // One letter serves both checks, so the only difference between the two PDFs is the flag given
  // to the writer.
  const TherapyReportLetter letter = therapyReportLetter(vm->reportData(), own, {}, kOpenedAt);
  // The contact line stands in the letterhead and the footer only.
  EXPECT_FALSE(textOf(writeTherapyReportPdf(letter, true)).contains(QStringLiteral("info@see.example")));
  // The address has to appear here although the office uses its own stationery. This check also
  // shows that text was read at all, since the one before would hold for an empty text too.
  EXPECT_TRUE(textOf(writeTherapyReportPdf(letter, false)).contains(QStringLiteral("info@see.example")));
}

class TherapyReportBackendTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    // A fatal failure inside `openOffice()` only leaves that function. The wrapper ends `SetUp()`
    // too, so no patient is inserted without an office.
    ASSERT_NO_FATAL_FAILURE(openOffice());
    patient = insertBackend("patient", Json{{"first_name", "Eva"}, {"last_name", "Meier"}});
  }
  // Replaces the made-up patient id 7 and office 1 with those of the stored rows, so that filing
  // refers to a patient the backend knows.
  shell::TherapyReportRouteArgs args() {
    shell::TherapyReportRouteArgs a = routeArgs();
    Patient p = evaMeier();
    p.id = patient;
    p.officeId = office();
    a.patient = std::make_shared<const Patient>(p);
    return a;
  }
  std::shared_ptr<testing::ShownToasts> toasts = std::make_shared<testing::ShownToasts>();
  qint64 patient = 0;
};

TEST_F(TherapyReportBackendTest, RegeneratingOnTheLocalBackendFailsAndKeepsTheTexts) {
  // These are the dependencies the application wires itself; only the toasts are replaced, so the
  // request really goes to the local backend.
  TherapyReportDependencies d = therapyReportDependencies(locator);
  d.toast = toasts;
  VM vm(args(), std::move(d));
  vm.field(VM::treatmentStatus).setText(QStringLiteral("eigener Text"));
  await(vm.generateText());
  EXPECT_EQ(toasts->shown, QStringList{QStringLiteral("KI-Bericht fehlgeschlagen.")});
  // A failed request must leave the user's own text alone, and the generating flag has to be
  // cleared so that the page doesn't stay busy.
  EXPECT_EQ(vm.field(VM::treatmentStatus).text(), QStringLiteral("eigener Text"));
  EXPECT_FALSE(vm.state().isGenerating);
}

TEST_F(TherapyReportBackendTest, ASavedReportLandsAmongThePatientsDocuments) {
  TherapyReportDependencies d = therapyReportDependencies(locator);
  d.toast = toasts;
  // Only the saving is faked, and it reports success without writing a file. The filing after it
  // runs for real, which is what this test looks at.
  d.outputs.savePdf = [](QPointer<QWidget>, QByteArray, QString) -> QCoro::Task<bool> { co_return true; };
  VM vm(args(), std::move(d));
  vm.field(VM::treatmentResult).setText(QStringLiteral("Beschwerdefrei"));
  await(vm.download());
  EXPECT_EQ(toasts->shown,
            QStringList{QStringLiteral("Therapiebericht gespeichert und unter den Dokumenten des Patienten abgelegt.")});
  // The document is checked twice: as a row of the backend, and below through the DAO on the local
  // database, where its title and note are read.
  const Json rows = backendRows(QStringLiteral("patient_images"));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].value("patient_id", Json()), Json(patient));
  EXPECT_EQ(rows[0].value("media_type", Json()), Json("document"));
  const QList<PatientImage> filed = db::patientImageDao(*database).findAll();
  ASSERT_EQ(filed.size(), 1);
  // The title carries today's date, since the real dependencies don't use the fixed clock of the
  // fakes.
  EXPECT_EQ(filed[0].title, std::optional<QString>(QStringLiteral("Therapiebericht vom ") + formatDate(DateTime::today())));
  EXPECT_EQ(filed[0].note, std::optional<QString>(QStringLiteral("Automatisch abgelegt beim Herunterladen des Therapieberichts.")));
}

}  // namespace
}  // namespace tolvane::examinations

namespace tolvane::examinations {
namespace {

// Looks through the descendants of all top-level windows and skips dialogs already closed, which
// may still exist as widgets for a while. Returns null when no question is open.
ui::AppDialog* openQuestion() {
  for (QWidget* w : QApplication::topLevelWidgets())
    for (auto* d : w->findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
  return nullptr;
}

// Handling one event can post further ones, such as a layout after a show or a resumed coroutine,
// so several passes are made. It doesn't wait for timers or slow work.
void settleEvents() {
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}


// The page's hints stand in the shared "Hinweise" box, one row per hint,
// and each row's "Zum Rezept" leads to the prescription.
TEST_F(TherapyReportModelTest, ThePageShowsItsHintsInTheHintsBoxWhoseActionOpensThePrescription) {
  Prescription bare = lumbago();
  bare.doctor.reset();
  bare.diagnosis = QStringLiteral("  ");
  QWidget window;
  window.resize(1280, 900);
  auto* layout = new QVBoxLayout(&window);
  // Adding the page to the window's layout makes it a child of the window, which deletes it at the
  // end of the test.
  auto* page = new TherapyReportPage(routeArgs(false, bare), fakeDeps(toasts, calls));
  int opened = 0;
  page->onOpenPrescription = [&opened] { ++opened; };
  layout->addWidget(page);
  window.show();
  settleEvents();
  const QList<ui::HintsBox*> boxes = page->findChildren<ui::HintsBox*>();
  ASSERT_EQ(boxes.size(), 1);
  EXPECT_TRUE(boxes.first()->isVisible());
  // The missing doctor and the blank diagnosis give one hint each, with the doctor's first, in the
  // same order as the view model's warnings.
  ASSERT_EQ(boxes.first()->hints().size(), 2);
  EXPECT_TRUE(boxes.first()->hints().first().startsWith(QStringLiteral("Am Rezept steht kein Arzt.")));
  ASSERT_EQ(boxes.first()->actions().size(), 2);
  // The last action belongs to the second hint, so the click shows that the rows after the first
  // are connected too.
  boxes.first()->actions().last()->click();
  settleEvents();
  EXPECT_EQ(opened, 1);
}

TEST_F(TherapyReportModelTest, WithoutHintsThePageShowsNoHintsBox) {
  QWidget window;
  auto* layout = new QVBoxLayout(&window);
  auto* page = new TherapyReportPage(routeArgs(), fakeDeps(toasts, calls));
  layout->addWidget(page);
  window.show();
  settleEvents();
  // Passes both when the page has no box at all and when it keeps a hidden one.
  for (const ui::HintsBox* box : page->findChildren<ui::HintsBox*>()) EXPECT_FALSE(box->isVisible());
}

TEST_F(TherapyReportModelTest, ItsBackArrowLeadsBackToThePageItCameFrom) {
  ui::testing::RecordingRoute window;
  window.resize(1000, 900);
  auto* layout = new QVBoxLayout(&window);
  auto* page = new TherapyReportPage(routeArgs(), fakeDeps(toasts, calls));
  layout->addWidget(page);
  window.show();
  settleEvents();
  const QList<ui::BackIconButton*> backs = page->findChildren<ui::BackIconButton*>();
  ASSERT_EQ(backs.size(), 1);
  EXPECT_TRUE(backs.first()->isVisible());
  backs.first()->click();
  // The arrow asks the surrounding route to go back exactly once. The route only records this, so
  // the page is still there for the checks.
  EXPECT_EQ(window.popped, 1);
  EXPECT_EQ(window.closed, 0) << "a forced close would skip the question about unsaved changes";
}

// The report fills the window, whose caption controls lie over its
// top-right corner: "Senden / Drucken" ends left of them, or a click on it
// would minimise, maximise or close the window.
TEST_F(TherapyReportModelTest, TheOutputButtonEndsLeftOfTheWindowsCaptionControls) {
  QWidget window;
  window.resize(1280, 800);
  auto* page = new TherapyReportPage(routeArgs(), fakeDeps(toasts, calls), &window);
  // The page is a plain child without a layout, so it has to be given the window's size by hand;
  // otherwise its button wouldn't stand where it does in a filled window.
  page->resize(window.size());
  window.show();
  settleEvents();
  auto* output = page->findChild<ui::ShareMenuButton*>(QStringLiteral("therapy_report_output"));
  ASSERT_NE(output, nullptr);
  // Both rectangles have to be in the window's coordinates. The button's own position is relative
  // to its parent, so it is mapped first.
  const QRect button(output->mapTo(&window, QPoint(0, 0)), output->size());
  const shell::CaptionBarStyle caption = shell::CaptionBarStyle::forWidget(page);
  // The controls are measured from the right edge: if the caption were 100 wide, the area would
  // begin at x 1180 in this window of 1280.
  const QRect controls(window.width() - caption.width(), 0, caption.width(), caption.height);
  EXPECT_FALSE(button.intersects(controls)) << "\"Senden / Drucken\" ends at x " << button.right();
}

TEST_F(TherapyReportModelTest, RegeneratingAsksFirstOnlyWhenTheLetterWasChanged) {
  // The reply has no lead symptoms but is accepted, since it gives treatment status and result.
  calls.aiReply = QStringLiteral("Behandlungsstand: MT\nErgebnis: gut");
  QWidget window;
  window.resize(1000, 900);
  auto* layout = new QVBoxLayout(&window);
  auto* page = new TherapyReportPage(routeArgs(), fakeDeps(toasts, calls));
  layout->addWidget(page);
  window.show();
  settleEvents();
  EXPECT_TRUE(calls.aiInputs.isEmpty()) << "nothing is sent when the page opens";
  EXPECT_TRUE(page->regenerateButton()->isVisible());

  // Started without waiting, because `regenerate()` may stop at a question that only the test can
  // answer; waiting for its end here would block.
  ui::launch(page->regenerate(), page);
  settleEvents();
  // Nothing was edited since opening, so the request goes out at once. Its reply then counts as
  // saved, and only the edit below makes the next call ask.
  EXPECT_EQ(openQuestion(), nullptr);
  EXPECT_EQ(calls.aiInputs.size(), 1);
  EXPECT_EQ(page->model().field(VM::treatmentStatus).text(), QStringLiteral("MT"));

  page->model().field(VM::treatmentResult).setText(QStringLiteral("selbst geschrieben"));
  ui::launch(page->regenerate(), page);
  settleEvents();
  ui::AppDialog* question = openQuestion();
  ASSERT_TRUE(question);
  EXPECT_EQ(question->params().title, QStringLiteral("Text neu erzeugen?"));
  // Cancelling has to end the call before the request: the count of inputs stays at one and the
  // user's own sentence remains.
  question->cancel();
  settleEvents();
  EXPECT_EQ(calls.aiInputs.size(), 1);
  EXPECT_EQ(page->model().field(VM::treatmentResult).text(), QStringLiteral("selbst geschrieben"));
}

}  // namespace
}  // namespace tolvane::examinations
