// The treatment confirmation's outputs as every page runs them: a printed
// letter is filed with the note why, only after it reached paper; a mailed
// one is filed first and taken back out when the mail did not go; a
// failure says what failed instead of claiming success. And the overview's
// paper: the print dialog starts on the paper it was laid out for, with the
// practice's logo loaded for its letterhead.

#include "printouts/AppointmentOverviewOutput.h"
#include "printouts/TreatmentConfirmationOutput.h"

#include "ui/feedback/FileSaving.h"

#include <QWidget>
#include <gtest/gtest.h>

#include <QCoro/QCoroTask>

#include <stdexcept>

namespace tolvane {
namespace {

// Every value is fixed, createdAt included, so no run depends on the clock. One row is enough,
// since these tests look at what happens around the letter and not at its layout.
documents::TreatmentConfirmationData someConfirmation() {
  documents::TreatmentConfirmationData d;
  d.office.name = QStringLiteral("Praxis am Markt");
  d.patientName = QStringLiteral("Anna Müller");
  d.createdAt = QDateTime(QDate(2025, 3, 10), QTime(8, 0));
  d.rows = {{QDateTime(QDate(2025, 3, 3), QTime(9, 0)), QDateTime(QDate(2025, 3, 3), QTime(9, 30)),
             QStringLiteral("KG"), false}};
  return d;
}

// What the fakes saw, in the order of the calls. The toasts share one list with their kind in
// front, so a single comparison checks kind, text, order and number together.
struct OutputRun {
  QStringList toasts;       // "info: …", "warning: …", "error: …"
  QStringList filedNotes;   // one per filing
  QList<qint64> mailed;
  QList<qint64> withdrawn;
  // Counts the calls that were handed PDF bytes, whatever result the fake printer then answers; a
  // throwing printer is not counted.
  int printed = 0;
};

// The defaults describe a run in which everything works, so a case names just what goes wrong. The
// order of the members matters: the print cases fill them by position, so {R::printed, false,
// false} is a print that does not throw but whose filing fails, and the designated initializers of
// the mail cases must follow the same order.
struct Answers {
  documents::PrintResult print = documents::PrintResult::printed;
  bool printThrows = false;
  bool filingWorks = true;
  MediaEmailOutcome mail = MediaEmailOutcome::sent;
  bool withdrawalWorks = true;
};

// Runs one output against the fakes and returns what they recorded. The fakes hold `run` by
// reference and their answers by copy. loadLogo stays unset here, and the print and mail cases
// still expect their letter to be made and filed.
OutputRun runOutput(TreatmentConfirmationOutput output, Answers a, bool withData = true, bool hasEmail = true) {
  OutputRun run;
  TreatmentConfirmationOutputs o;
  o.printPdf = [&run, a](QPointer<QWidget>, QByteArray pdf, QString) -> QCoro::Task<documents::PrintResult> {
    // Thrown inside a coroutine, the exception is kept in the task and comes out where the output
    // awaits it, as a real printer's failure would.
    if (a.printThrows) throw std::runtime_error("printer gone");
    if (pdf.startsWith("%PDF")) ++run.printed;
    co_return a.print;
  };
  o.savePdf = [](QPointer<QWidget>, QByteArray, QString) -> QCoro::Task<bool> { co_return true; };
  o.fileDocument = [&run, a](QByteArray, QString note) -> QCoro::Task<std::optional<qint64>> {
    // Noted before the answer is given, so a failed filing still shows that it was tried. The 41
    // is the id that the mail and the withdrawal are expected to receive.
    run.filedNotes << note;
    co_return a.filingWorks ? std::optional<qint64>(41) : std::nullopt;
  };
  o.sendDocumentMail = [&run, a](qint64 id) -> QCoro::Task<MediaEmailResult> {
    run.mailed << id;
    co_return MediaEmailResult{a.mail, std::nullopt};
  };
  o.withdrawDocument = [&run, a](qint64 id) -> QCoro::Task<bool> {
    run.withdrawn << id;
    co_return a.withdrawalWorks;
  };
  o.showError = [&run](const QString& t, std::exception_ptr) { run.toasts << QStringLiteral("error: ") + t; };
  o.showInfo = [&run](const QString& t) { run.toasts << QStringLiteral("info: ") + t; };
  o.showWarning = [&run](const QString& t) { run.toasts << QStringLiteral("warning: ") + t; };
  o.showMailOutcome = [&run](const MediaEmailResult& r) {
    // The outcome is written as its number under a prefix of its own, so it cannot be mistaken for
    // one of the warnings the tests look for.
    run.toasts << QStringLiteral("mail: ") + QString::number(int(r.outcome));
  };
  std::optional<documents::TreatmentConfirmationData> data;
  if (withData) data = someConfirmation();
  // No page widget is given, so the output has to get through with a null page. waitFor returns
  // once the task is done, which keeps the fakes' references to `run` valid for the whole run.
  QCoro::waitFor(outputTreatmentConfirmation(nullptr, o, output, data, QStringLiteral("B.pdf"), hasEmail));
  return run;
}

const QString kFiled = QStringLiteral("info: Behandlungsbestätigung abgelegt unter den Dokumenten des Patienten.");
const QString kNotMade = QStringLiteral("error: Behandlungsbestätigung konnte nicht erstellt werden.");
// The notes are spelled out again instead of using the constants from the header, so a changed
// wording there fails here.
const QString kPrintedNote = QStringLiteral("Automatisch abgelegt beim Drucken.");
const QString kMailedNote = QStringLiteral("Automatisch abgelegt beim Senden per E-Mail.");

// An empty list of notes means that filing was not even tried. A cancelled dialog leaves neither
// note nor toast, while a failed, unreadable or throwing printer ends in the same error.
TEST(TreatmentConfirmationOutput, APrintIsFiledWithItsNoteOnlyAfterItReachedPaper) {
  using R = documents::PrintResult;
  struct Case {
    const char* name;
    Answers answers;
    QStringList notes;
    QStringList toasts;
  };
  // A PDF saved instead of printed counts like a print and is filed with the same note. When
  // filing fails, the note is still there because the fake records the attempt, and the toast is a
  // warning because the paper already exists.
  const QList<Case> cases = {
      {"printed", {R::printed}, {kPrintedNote}, {kFiled}},
      {"saved instead", {R::savedInstead}, {kPrintedNote}, {kFiled}},
      {"cancelled", {R::cancelled}, {}, {}},
      {"printer failed", {R::failed}, {}, {kNotMade}},
      {"unreadable", {R::unreadable}, {}, {kNotMade}},
      {"printer throws", {R::printed, true}, {}, {kNotMade}},
      {"filing fails",
       {R::printed, false, false},
       {kPrintedNote},
       {QStringLiteral("warning: Gedruckt, aber nicht unter den Dokumenten abgelegt.")}},
  };
  for (const Case& c : cases) {
    const OutputRun run = runOutput(TreatmentConfirmationOutput::print, c.answers);
    EXPECT_EQ(run.filedNotes, c.notes) << c.name;
    EXPECT_EQ(run.toasts, c.toasts) << c.name;
  }
}

// Sent and held mails leave the document filed. A mail that was too large or failed must lead to
// exactly one withdrawal, with the id that filing returned.
TEST(TreatmentConfirmationOutput, AMailedLetterIsFiledFirstAndWithdrawnWhenTheMailDidNotGo) {
  using O = MediaEmailOutcome;
  struct Case {
    const char* name;
    Answers answers;
    QList<qint64> withdrawn;
    // True just where the withdrawal itself answers false, so that the user learns the document is
    // still there.
    bool staysWarning;
  };
  const QList<Case> cases = {
      {"sent", {.mail = O::sent}, {}, false},
      {"held", {.mail = O::held}, {}, false},
      {"too large", {.mail = O::tooLarge}, {41}, false},
      {"failed", {.mail = O::failed}, {41}, false},
      {"failed, withdrawal fails", {.mail = O::failed, .withdrawalWorks = false}, {41}, true},
  };
  for (const Case& c : cases) {
    const OutputRun run = runOutput(TreatmentConfirmationOutput::email, c.answers);
    // The same in all five cases, because filing comes before the mail and cannot depend on its
    // outcome.
    EXPECT_EQ(run.filedNotes, QStringList{kMailedNote}) << c.name;
    EXPECT_EQ(run.mailed, QList<qint64>{41}) << c.name;
    EXPECT_EQ(run.withdrawn, c.withdrawn) << c.name;
    // Looks for this one warning and does not compare the whole list, so the toast with the mail's
    // outcome may stand beside it.
    EXPECT_EQ(run.toasts.contains(QStringLiteral(
                  "warning: Die E-Mail ging nicht hinaus; das Dokument bleibt unter den Dokumenten des Patienten "
                  "abgelegt.")),
              c.staysWarning)
        << c.name;
  }
}

TEST(TreatmentConfirmationOutput, NothingIsFiledOrMailedThatCannotGoAnywhere) {
  // No address: neither made nor filed.
  const OutputRun noAddress = runOutput(TreatmentConfirmationOutput::email, {}, true, false);
  EXPECT_TRUE(noAddress.filedNotes.isEmpty());
  EXPECT_TRUE(noAddress.mailed.isEmpty());
  // Has to stop the test on a mismatch, because the next line reads the first toast.
  ASSERT_EQ(noAddress.toasts.size(), 1);
  EXPECT_TRUE(noAddress.toasts[0].startsWith(QStringLiteral("warning: ")));
  // Filing fails: no mail without its attachment.
  const OutputRun notFiled = runOutput(TreatmentConfirmationOutput::email, {.filingWorks = false});
  EXPECT_TRUE(notFiled.mailed.isEmpty());
  EXPECT_EQ(notFiled.toasts, QStringList{kNotMade});
  // Without the practice's row no letter is made for any output.
  EXPECT_EQ(runOutput(TreatmentConfirmationOutput::print, {}, false).toasts, QStringList{kNotMade});
  // The download has an error text of its own; the print above and the mail whose filing failed
  // share the other one.
  EXPECT_EQ(runOutput(TreatmentConfirmationOutput::download, {}, false).toasts,
            QStringList{QStringLiteral("error: PDF konnte nicht erstellt werden.")});
}

// Of the seven items, 3 is planned, 4 deleted, 5 blocked time and 6 canceled, and 2 comes twice.
// That leaves 1 on the 9th and 2 on the 3rd, so by start the result is 2, 1.
TEST(TreatmentConfirmationOutput, TheCandidatesAreTheCompletedAppointmentsOnceByStart) {
  // All items start at nine, so the day alone decides the order. Each call makes a new object,
  // which means the second item 2 can be recognised as a duplicate by its id but not by its
  // pointer.
  const auto item = [](qint64 id, int day, const char* status, bool deleted = false, bool blocker = false) {
    AppointmentWithDetails a;
    a.appointment.edit().id = id;
    a.appointment.edit().start = DateTime::local(2025, 3, day, 9, 0);
    a.appointment.edit().status = QString::fromLatin1(status);
    a.appointment.edit().deleted = deleted;
    a.appointment.edit().blocker = blocker;
    return std::make_shared<const AppointmentWithDetails>(a);
  };
  const AppointmentItems items(QList<Shared<AppointmentWithDetails>>{
      item(1, 9, "completed"), item(2, 3, "completed"), item(3, 5, "planned"), item(4, 4, "completed", true),
      item(5, 6, "completed", false, true), item(2, 3, "completed"), item(6, 7, "canceled")});
  QList<qint64> ids;
  for (const auto& a : completedAppointmentsForConfirmation(items)) ids << a->appointment->id.value_or(0);
  EXPECT_EQ(ids, (QList<qint64>{2, 1}));
}

TEST(AppointmentOverviewPaperPrint, TheDialogStartsOnThePaperWithTheLogoLoaded) {
  struct Case {
    documents::PaperFormat format;
    QPageSize::PageSizeId size;
    double marginMm;
  };
  // A6 is expected with margins of 10 mm, the two larger papers with 20 mm.
  for (const Case& c : {Case{documents::PaperFormat::a4, QPageSize::A4, 20},
                        Case{documents::PaperFormat::a5, QPageSize::A5, 20},
                        Case{documents::PaperFormat::a6, QPageSize::A6, 10}}) {
    AppointmentOverviewOutputs o;
    std::optional<QPageLayout> startedOn;
    QStringList logosFor;
    // Keeps the layout the dialog would start on and answers cancelled, so nothing needs a
    // printer.
    o.printPdfOnPaper = [&startedOn](QPointer<QWidget>, QByteArray, QString,
                                     QPageLayout paper) -> QCoro::Task<documents::PrintResult> {
      startedOn = paper;
      co_return documents::PrintResult::cancelled;
    };
    o.loadLogo = [&logosFor](Office office) -> QCoro::Task<QByteArray> {
      // The practice's name shows for whom the logo was asked; the empty bytes then stand for a
      // practice without one.
      logosFor << office.name.value_or(QString());
      co_return QByteArray();
    };
    documents::AppointmentOverviewData data;
    data.office.name = QStringLiteral("Praxis am Markt");
    data.createdAt = QDateTime(QDate(2025, 3, 10), QTime(8, 0));
    QCoro::waitFor(outputAppointmentOverview(nullptr, o, c.format, data, QStringLiteral("Termine.pdf"), false));
    // Empty when the print dialog was never reached, and the lines below read through it, so the
    // test must stop here.
    ASSERT_TRUE(startedOn) << int(c.format);
    EXPECT_EQ(startedOn->pageSize().id(), c.size);
    EXPECT_EQ(startedOn->orientation(), QPageLayout::Portrait);
    EXPECT_EQ(startedOn->margins(QPageLayout::Millimeter), QMarginsF(c.marginMm, c.marginMm, c.marginMm, c.marginMm));
    // One entry also means that the logo was loaded once per print, not repeatedly.
    EXPECT_EQ(logosFor, QStringList{QStringLiteral("Praxis am Markt")});
  }
}

// Each paper asks for its place under its own name.
TEST(PaperSaveDialogs, TheOverviewAndTheConfirmationAreSavedUnderTheirOwnTitles) {
  QStringList titles;
  // Replaces the save dialog behind both savers below; each call leaves its title and then counts
  // as cancelled, which is why both savers must return false.
  ui::setSaveFileDialog([&titles](QPointer<QWidget>, QString title, QString, QStringList)
                            -> QCoro::Task<std::optional<QString>> {
    titles << title;
    co_return std::nullopt;  // cancelled: nothing written
  });
  QWidget page;
  EXPECT_FALSE(QCoro::waitFor(AppointmentOverviewOutputs::standard().savePdf(&page, QByteArray("%PDF-"),
                                                                             QStringLiteral("Termine.pdf"))));
  EXPECT_FALSE(QCoro::waitFor(AppointmentOverviewOutputs::pdfSaver(QStringLiteral("Behandlungsbestätigung speichern"))(
      &page, QByteArray("%PDF-"), QStringLiteral("Behandlungsbestaetigung.pdf"))));
  // The fake refers to the local `titles`, so it has to be taken out before the test ends. The
  // EXPECT checks above do not leave the test when they fail, so this line is still reached.
  ui::setSaveFileDialog({});
  EXPECT_EQ(titles, (QStringList{QStringLiteral("Terminübersicht speichern"),
                                 QStringLiteral("Behandlungsbestätigung speichern")}));
}

}  // namespace
}  // namespace tolvane
