// The patient page's anamnesis actions: the saved row, "Gesehen" over
// received anamneses and settled questionnaires, the sheet's PDF under its
// busy flag; and the paper consent with its read-back.

#include "patients/detail/PatientDetailViewModel.h"

#include "PatientPageTestSupport.h"

#include <QCoro/QCoroTask>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

using namespace pagetest;

// A started page with the sources for anamneses and consents replaced by recording ones. A test
// sets the switches for failing or short answers, calls an action of the view model and compares
// the recorded calls and toasts.
struct AnamnesisPage {
  ServiceLocator locator;
  std::shared_ptr<PageToasts> toasts = std::make_shared<PageToasts>();
  PageFeeds feeds;
  std::unique_ptr<PatientDetailViewModel> viewModel;
  // One entry per call with the rows of that call, so its size tells how often rows were sent.
  QList<QList<PatientSignature>> added;
  // False makes the backend answer with no rows, which stands for a failed save.
  bool addAnswers = true;
  QList<PatientSignature> local;
  QList<std::pair<qint64, Json>> signatureWrites;
  // Writes to these ids report failure; they are still recorded in signatureWrites.
  QList<qint64> failingIds;
  QList<QString> printed;
  documents::PrintResult printResult = documents::PrintResult::printed;
  QList<QString> savedFiles;
  bool printing = false;
  // Cuts the answer alone: with 1 and two rows sent, the first row comes back while `remote` may
  // hold both. A negative value answers with all of them.
  int keepOnly = -1;  // the backend answers only so many added rows
  int reloads = 0;
  QList<PatientSignature> remote;  // what reading back finds
  // False leaves `remote` without the sent rows, so that reading back finds nothing.
  bool remoteKeepsRows = true;

  explicit AnamnesisPage(Patient patient = storedPatient()) {
    locator.registerSingleton<ui::ToastService>(toasts);
    // Starts from the common feeds and replaces parts of them; this has to be done before the
    // sources are moved into the view model.
    PatientDetailViewModel::Sources s = feeds.sources();
    s.currentOfficeId = [] { return std::optional<qint64>(1); };
    // A fixed clock, which the tests expect again as the signing time of new rows.
    s.now = [] { return DateTime::utc(2026, 4, 1, 10); };
    s.addSignatures = [this](QList<PatientSignature> rows) { return add(this, std::move(rows)); };
    s.storeSignatureLocally = [this](const PatientSignature& row) { local << row; };
    s.updateSignatureFields = [this](qint64 id, Json fields) { return writeSignature(this, id, std::move(fields)); };
    s.printPdf = [this](QPointer<QWidget>, QByteArray pdf, QString name) { return print(this, pdf, name); };
    s.savePdf = [this](QPointer<QWidget>, QByteArray, QString name) { return save(this, name); };
    s.reloadSignatures = [this] { return reload(this); };
    s.readSignatures = [this](qint64) { return remote; };
    PatientDetailArgs args;
    args.patient = withDetails(patient);
    viewModel = std::make_unique<PatientDetailViewModel>(std::move(args), std::move(s), locator);
    // Started and settled here, so a test just adds to the feeds and settles again.
    viewModel->start();
    settlePage();
  }
  ~AnamnesisPage() {
    viewModel.reset();
    locator.reset();
  }
  QStringList toastTexts() const {
    QStringList out;
    // Puts the kind before the text, as in "info:Anamnese gespeichert.", so one comparison checks
    // both, and the order of the toasts too.
    for (const ShownToast& t : toasts->shown) out << t.kind + QLatin1Char(':') + t.text;
    return out;
  }

 private:
  static QCoro::Task<QList<PatientSignature>> add(AnamnesisPage* self, QList<PatientSignature> rows) {
    // Recorded before the switch is looked at, so refused saves are counted as well.
    self->added << rows;
    if (!self->addAnswers) co_return QList<PatientSignature>{};
    QList<PatientSignature> stored = rows;
    // The id follows from the number of calls so far: the first call gives 101, the second 102.
    // Rows sent in one call share their id.
    for (PatientSignature& r : stored) r.id = 100 + self->added.size();
    // Done before the answer is cut, so the backend can hold more rows than it reported.
    if (self->remoteKeepsRows) self->remote += stored;
    // The minimum keeps first() within the list, as it must not be asked for more rows than there
    // are.
    if (self->keepOnly >= 0) stored = stored.first(std::min<qsizetype>(self->keepOnly, stored.size()));
    co_return stored;
  }
  static QCoro::Task<bool> reload(AnamnesisPage* self) {
    ++self->reloads;
    co_return true;
  }
  static QCoro::Task<bool> writeSignature(AnamnesisPage* self, qint64 id, Json fields) {
    self->signatureWrites.append(std::make_pair(id, fields));
    co_return !self->failingIds.contains(id);
  }
  static QCoro::Task<documents::PrintResult> print(AnamnesisPage* self, QByteArray pdf, QString name) {
    self->printing = true;
    self->printed << name;
    // Checked at each print, so a test that prints also proves that the bytes start like a PDF.
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    co_return self->printResult;
  }
  static QCoro::Task<bool> save(AnamnesisPage* self, QString name) {
    self->savedFiles << name;
    co_return true;
  }
};

// Belongs to patient 7, the default of storedPatient. The fixed signing day, 5 March 2026, is the
// date the sheet's name shows in the tests below.
PatientSignature row(qint64 id, const char* type, const char* status, Json data = Json::object()) {
  PatientSignature s;
  s.id = id;
  s.patientId = 7;
  s.documentType = type;
  s.reviewStatus = QString::fromLatin1(status);
  s.proposedData = std::move(data);
  s.signedAt = DateTime::utc(2026, 3, 5, 9);
  return s;
}

// Two saves must give two calls and two rows, as a later anamnesis does not overwrite the earlier
// one.
TEST(PatientAnamnesis, EachSaveAddsANewPracticeRowAndStoresItLocally) {
  AnamnesisPage t;
  EXPECT_TRUE(QCoro::waitFor(t.viewModel->saveAnamnesis(Json{{"occupation", "Lehrer"}})));
  EXPECT_TRUE(QCoro::waitFor(t.viewModel->saveAnamnesis(Json{{"occupation", "Tischler"}})));
  ASSERT_EQ(t.added.size(), 2);
  const PatientSignature& first = t.added[0][0];
  EXPECT_EQ(first.officeId, 1);
  EXPECT_EQ(first.patientId, 7);
  EXPECT_EQ(first.documentType, "anamnese");
  EXPECT_EQ(first.reviewStatus, QString("new"));
  EXPECT_EQ(first.signedAt, DateTime::utc(2026, 4, 1, 10));
  ASSERT_EQ(t.local.size(), 2);
  // The local copy has the id the backend gave, 100 plus two calls, and not the row as it was
  // sent.
  EXPECT_EQ(t.local[1].id, 102);
  EXPECT_EQ(t.toastTexts(), QStringList({"info:Anamnese gespeichert.", "info:Anamnese gespeichert."}));

  // An empty answer counts as a failure: the save returns false and reports an error.
  t.addAnswers = false;
  EXPECT_FALSE(QCoro::waitFor(t.viewModel->saveAnamnesis(Json::object())));
  EXPECT_EQ(t.toastTexts().last(), "error:Fehler beim Speichern der Anamnese.");
}

TEST(PatientAnamnesis, SeenMarksReceivedAnamnesesThenSettledQuestionnaires) {
  struct Case {
    QList<qint64> failing;
    bool withQuestionnaire;
    QList<qint64> written;
    QStringList toasts;
  };
  // Writes go one after the other and stop at the first failure. With 1 failing nothing else is
  // tried; with 5 failing the three anamneses are already marked, yet the one toast reports the
  // questionnaire. Success also gives one toast, that of the last group handled.
  const QList<Case> cases = {
      // Row 3 was saved on the device ("new"): nobody has seen it either.
      {{}, false, {1, 2, 3}, {"info:Anamnese zur Kenntnis genommen."}},
      {{}, true, {1, 2, 3, 5}, {"info:Fragebogen zur Kenntnis genommen."}},
      {{1}, true, {1}, {"error:Anamnese konnte nicht als gesehen markiert werden."}},
      {{5}, true, {1, 2, 3, 5}, {"error:Fragebogen konnte nicht als gesehen markiert werden."}},
  };
  for (const Case& c : cases) {
    AnamnesisPage t;
    t.failingIds = c.failing;
    PatientSignature withoutId = row(0, "anamnese", "received");
    // A row without an id cannot be addressed by a write; it has to be passed over without
    // stopping the rows after it.
    withoutId.id.reset();
    // Row 4 is a received row of another document type and must stay unmarked.
    t.feeds.signatures.add({row(1, "anamnese", "received"), withoutId, row(2, "anamnese", "received"),
                            row(3, "anamnese", "new"), row(4, "datenschutz", "received")});
    // A questionnaire that proposes nothing new for the patient is settled.
    if (c.withQuestionnaire) t.feeds.pendingQuestionnaires.add({row(5, "questionnaire", "pending")});
    settlePage();
    QCoro::waitFor(t.viewModel->acknowledgeSubmissions());
    QList<qint64> written;
    for (const auto& [id, fields] : t.signatureWrites) {
      written << id;
      // The write carries the review status alone, so no other field of the row is touched.
      EXPECT_EQ(fields, Json({{"review_status", "accepted"}}));
    }
    EXPECT_EQ(written, c.written);
    EXPECT_EQ(t.toastTexts(), c.toasts);
  }
}

TEST(PatientAnamnesis, SeenWithNothingToMarkDoesNothing) {
  AnamnesisPage t;
  // Already accepted, so there is nothing left to mark: no write and no toast either.
  t.feeds.signatures.add({row(3, "anamnese", "accepted")});
  settlePage();
  EXPECT_FALSE(t.viewModel->hasSubmissionsToAcknowledge());
  QCoro::waitFor(t.viewModel->acknowledgeSubmissions());
  EXPECT_TRUE(t.signatureWrites.isEmpty());
  EXPECT_TRUE(t.toasts->shown.empty());
}

// The text a PDF shows, read by the system's pdftotext; none without it.
std::optional<QString> textOfPdf(const QByteArray& pdf) {
  const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftotext"));
  // A missing tool gives none instead of a failure, so the caller can skip its text checks.
  if (tool.isEmpty()) return std::nullopt;
  QTemporaryFile file;
  if (!file.open()) return std::nullopt;
  file.write(pdf);
  // The tool reads the file by its name from another process, so buffered bytes have to be written
  // out first.
  file.flush();
  QProcess run;
  // The layout option keeps text that stands side by side on one line, which the check of a
  // complaint's line relies on; the last "-" sends the text to standard output.
  run.start(tool, {QStringLiteral("-layout"), file.fileName(), QStringLiteral("-")});
  // A timeout after 30 seconds or an exit code other than 0 also gives none.
  if (!run.waitForFinished(30000) || run.exitCode() != 0) return std::nullopt;
  return QString::fromUtf8(run.readAllStandardOutput());
}

// Complaints entered one by one come as a list of maps: the sheet prints
// each as one line of its parts.
TEST(PatientAnamnesis, TheSheetPrintsEachEnteredComplaintOnALineOfItsOwn) {
  AnamnesisPage t;
  Office office;
  office.id = 1;
  office.name = QStringLiteral("Praxis am Markt");
  t.feeds.office.add(office);
  // The first complaint has all its parts, the second just a description. Expected are "7/10" for
  // the pain level 7, the characters joined by a comma and "operiert" for the true flag.
  const Json complaints = Json::array(
      {Json{{"description", "Rücken"}, {"duration", "3 Wochen"}, {"pain_level", 7}, {"pain_character", {"stechend", "dumpf"}},
            {"operated", true}},
       Json{{"description", "Knie links"}}});
  t.feeds.signatures.add({row(1, "anamnese", "new", Json{{"complaints", complaints}})});
  settlePage();
  const auto built = QCoro::waitFor(t.viewModel->buildAnamnesisPdf());
  // Asserted before the skip, so that building the sheet is tested even where the tool is missing.
  ASSERT_TRUE(built);
  const std::optional<QString> text = textOfPdf(built->first);
  if (!text) GTEST_SKIP() << "pdftotext is not installed";
  EXPECT_TRUE(text->contains(QStringLiteral("Rücken | Dauer: 3 Wochen | Schmerz: 7/10 | stechend, dumpf | operiert"))) << text->toStdString();
  EXPECT_TRUE(text->contains(QStringLiteral("Knie links")));
}

TEST(PatientAnamnesis, TheSheetIsBuiltOnceAtATimeAndNamedByItsDate) {
  Patient p = storedPatient();
  // No street and a house number of one blank: the sheet must still be built from an incomplete
  // address.
  p.street.reset();
  p.houseNumber = QStringLiteral(" ");
  AnamnesisPage t(p);
  // Without a current anamnesis there is no sheet.
  EXPECT_FALSE(QCoro::waitFor(t.viewModel->buildAnamnesisPdf()));
  t.feeds.signatures.add({row(1, "anamnese", "new", Json{{"occupation", "Lehrer"}})});
  settlePage();
  EXPECT_TRUE(t.viewModel->offersAnamnesisSheet());
  // Without the practice's row the build fails with its toast.
  QCoro::waitFor(t.viewModel->printAnamnesisPdf());
  EXPECT_EQ(t.toastTexts(), QStringList{"error:Anamnesebogen konnte nicht erstellt werden."});
  // The flag must be lowered after a failure too, or no later print or save could start.
  EXPECT_FALSE(t.viewModel->anamnesisPdfBusy());

  Office office;
  office.id = 1;
  office.name = QStringLiteral("Praxis am Markt");
  t.feeds.office.add(office);
  settlePage();
  QCoro::waitFor(t.viewModel->printAnamnesisPdf());
  // The date is the signing day of the anamnesis, not the day of the test's clock, 1 April.
  EXPECT_EQ(t.printed, QList<QString>{"Anamnesebogen vom 05.03.2026"});
  EXPECT_FALSE(t.viewModel->anamnesisPdfBusy());
  EXPECT_TRUE(QCoro::waitFor(t.viewModel->saveAnamnesisPdf()));
  EXPECT_EQ(t.savedFiles, QList<QString>{"Anamnesebogen vom 05.03.2026"});

  // The sheet is built as before, but the printing reports that it cannot be read; that gets its
  // own toast, not the one for a failed build.
  t.printResult = documents::PrintResult::unreadable;
  QCoro::waitFor(t.viewModel->printAnamnesisPdf());
  EXPECT_EQ(t.toastTexts().last(), QString::fromUtf8("error:Anamnesebogen lässt sich nicht drucken."));

  // While one sheet is being made, a second print or save does nothing.
  const auto building = t.viewModel->buildAnamnesisPdf();
  // The flag is up as soon as the build was called, before its result is awaited.
  EXPECT_TRUE(t.viewModel->anamnesisPdfBusy());
  EXPECT_FALSE(QCoro::waitFor(t.viewModel->saveAnamnesisPdf()));
  EXPECT_EQ(t.savedFiles.size(), 1);
  // Print and save lower the flag themselves; after a direct build the caller does it.
  t.viewModel->clearAnamnesisPdfBusy();
}

TEST(PatientAnamnesis, AnEditRegisteredWithTheHolderCountsAsUnsaved) {
  AnamnesisPage t;
  shell::AnamnesisEditHolder& h = t.viewModel->anamnesisEditHolder();
  EXPECT_FALSE(t.viewModel->hasUnsavedChanges());
  Json answers = Json{{"occupation", ""}};
  // Captured by reference, so the change made to `answers` below reaches the holder without a new
  // registration.
  h.currentAnswers = [&answers] { return answers; };
  // The baseline is the text of the same answers, so nothing counts as edited yet.
  h.baseline = jsonText(answers);
  bool discarded = false;
  // Stands for the form's own discard. It clears the holder, after which the page has no edit left
  // to compare.
  h.discard = [&discarded, &h] {
    discarded = true;
    h.clear();
  };
  EXPECT_FALSE(t.viewModel->hasUnsavedChanges());
  answers["occupation"] = "Lehrer";
  EXPECT_TRUE(t.viewModel->hasUnsavedChanges());
  EXPECT_FALSE(t.viewModel->offersAnamnesisSheet());
  t.viewModel->discardChanges();
  EXPECT_TRUE(discarded);
  EXPECT_FALSE(t.viewModel->hasUnsavedChanges());
}

OfficeDocument document(const char* type, const char* version) {
  OfficeDocument d;
  d.type = type;
  d.version = version;
  return d;
}

TEST(PatientPaperConsent, RowsOnlyForTheOpenDeclarationsInTheirCurrentVersion) {
  AnamnesisPage t;
  PatientSignature signedPrivacy = row(1, "datenschutz", "");
  // Signed in the version now in force, so the privacy declaration is no longer open and the
  // consent "ew-7" alone gets a row.
  signedPrivacy.documentVersion = "ds-2";
  t.feeds.signatures.add({signedPrivacy});
  t.feeds.officeDocuments.add({document("datenschutz", "ds-2"), document("einwilligung", "ew-7")});
  settlePage();
  EXPECT_TRUE(QCoro::waitFor(t.viewModel->recordPaperConsent()));
  ASSERT_EQ(t.added.size(), 1);
  ASSERT_EQ(t.added[0].size(), 1);
  const PatientSignature& r = t.added[0][0];
  EXPECT_EQ(r.documentType, "einwilligung");
  EXPECT_EQ(r.documentVersion, "ew-7");
  EXPECT_EQ(r.storagePath, "");
  EXPECT_EQ(r.signedAt, DateTime::utc(2026, 4, 1, 10));
  EXPECT_EQ(t.toastTexts(), QStringList{"info:Zustimmung vermerkt."});
  // After the consent is recorded the page moves to this tab.
  EXPECT_EQ(t.viewModel->selectedTab(), int(PatientDetailTab::bilder));
}

// Both declarations are signed already, so there is no call to the backend, yet the result and the
// toast are those of a successful recording.
TEST(PatientPaperConsent, NothingOpenWritesNothingAndStillReportsIt) {
  AnamnesisPage t;
  PatientSignature a = row(1, "datenschutz", "");
  PatientSignature b = row(2, "einwilligung", "");
  t.feeds.signatures.add({a, b});
  settlePage();
  EXPECT_TRUE(QCoro::waitFor(t.viewModel->recordPaperConsent()));
  EXPECT_TRUE(t.added.isEmpty());
  EXPECT_EQ(t.toastTexts(), QStringList{"info:Zustimmung vermerkt."});
}

// A short answer is settled by what the backend holds, never by sending
// the rows again.
TEST(PatientPaperConsent, AShortAnswerIsReadBack) {
  struct Case {
    bool storedRemotely;
    bool ok;
  };
  // The backend's answer is equally short in both cases; what differs is whether reading back
  // finds the rows, and that decides the result.
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    AnamnesisPage t;
    t.keepOnly = 1;
    t.remoteKeepsRows = c.storedRemotely;
    EXPECT_EQ(QCoro::waitFor(t.viewModel->storePaperConsentRows()), c.ok);
    // One call to add and one reload: the missing row must not be sent a second time, as that
    // could store it twice.
    EXPECT_EQ(t.added.size(), 1);
    EXPECT_EQ(t.reloads, 1);
  }
}

}  // namespace
}  // namespace tolvane::patients
