// The wizard's import steps in the controller: reading a picked list, the
// column mapping (what is sent, late answers), the import button's guards,
// and the calendar file's read with its errors.
#include "OnboardingTestSupport.h"
#include "onboarding/ImportStepViews.h"
#include "onboarding/PatientImport.h"
#include "data/client/BackendClient.h"
#include "ui/components/FilePickArea.h"

#include <QCoro/QCoroFuture>
#include <QPromise>
#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

using S = OnboardingStep;
using Answer = std::optional<QMap<QString, std::optional<PatientImportField>>>;

// A reader whose mapping answers wait until the test releases them.
class HeldMappings : public SpreadsheetReader {
 public:
  // The base class gets no backend client, which is enough because both calls that would need one
  // are overridden here.
  HeldMappings() : SpreadsheetReader(nullptr, QPointer<BackendClient>()) {}
  // Notes the headers, then suspends on a future that only answer() completes. The promise is
  // shared between the list and the waiting coroutine, so it stays alive on both sides until the
  // answer has been given.
  QCoro::Task<Answer> mapPatientImportColumns(QStringList headers) override {
    sent << headers;
    auto promise = std::make_shared<QPromise<Answer>>();
    promise->start();
    pending << promise;
    co_return co_await promise->future();
  }
  // Imports nothing: it records how many patients would have been written and reports them all as
  // imported, together with the preview's own count of skipped rows.
  QCoro::Task<PatientImportResult> importPatients(PatientImportPreview preview) override {
    imported << int(preview.patients.size());
    co_return PatientImportResult{int(preview.patients.size()), preview.skippedWithoutName};
  }
  // The index counts requests in the order they were made, so answers can be given out of order.
  // The coroutine resumes through the event loop, hence the rounds of processEvents before the
  // caller looks at the state.
  void answer(int index, Answer value) {
    pending[index]->addResult(value);
    pending[index]->finish();
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  }
  // Both lists grow by one per request, so sent[i] holds the headers that pending[i] will answer.
  QList<QStringList> sent;
  QList<std::shared_ptr<QPromise<Answer>>> pending;
  QList<int> imported;
};

class OnboardingImportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    sources = bench.sources();
    // The fixture keeps its own pointer to the reader it hands over, which lets a test inspect the
    // requests and release the answers.
    sources.spreadsheets = reader;
    viewModel = bench.make({.includeSetup = true}, sources);
    // Jumps straight to the import step and sets a practice, because an import without one is
    // refused.
    viewModel->update({.currentIndex = int(viewModel->state().steps.indexOf(S::import_)), .officeId = 7});
  }
  void TearDown() override { ui::setFilePickerForTesting({}); }
  void pick(const QString& name, const QByteArray& bytes) {
    // Name and bytes are copied into the lambda, and the override stays in force for every later
    // choice until pick is called again or TearDown clears it.
    ui::setFilePickerForTesting([=](const QStringList&) { return std::optional<ui::PickedFile>({name, bytes}); });
  }

  testing::ViewModelBench bench;
  std::shared_ptr<HeldMappings> reader = std::make_shared<HeldMappings>();
  OnboardingViewModel::Sources sources;
  // Declared last so that it is destroyed first, while the bench and the sources it was built from
  // still exist.
  std::unique_ptr<OnboardingViewModel> viewModel;
};

TEST_F(OnboardingImportsTest, ColumnNamesAreSentAndTheBackendsMappingIsUsed) {
  pick("liste.csv", "Vorname;Nachname;Mail\nBerta;Zaruzo;berta@zaruzo.invalid\n");
  // The call runs up to its first wait and returns, so the loading state can be checked before the
  // answer is released.
  auto task = viewModel->importPatientsFile();
  EXPECT_EQ(viewModel->state().importPhase, OnboardingImportPhase::mapping);
  EXPECT_TRUE(viewModel->state().mappingLoading);
  EXPECT_EQ(importButtonLabel(viewModel->state().mappingLoading ? 0 : 1), "0 Patienten importieren");
  ASSERT_EQ(reader->sent, (QList<QStringList>{{"Vorname", "Nachname", "Mail"}}));
  // The answer swaps the two names on purpose: local synonyms would map them the right way round,
  // so "Berta" as a last name proves that the backend's mapping won. "Mail" gets no entry, so
  // column 2 stays unmapped.
  reader->answer(0, QMap<QString, std::optional<PatientImportField>>{
                        {"Vorname", PatientImportField::lastName}, {"Nachname", PatientImportField::firstName}});
  EXPECT_FALSE(viewModel->state().mappingLoading);
  EXPECT_TRUE(viewModel->state().aiMappingUsed);
  EXPECT_EQ(viewModel->state().importMapping,
            (QMap<int, PatientImportField>{{0, PatientImportField::lastName}, {1, PatientImportField::firstName}}));
  ASSERT_EQ(viewModel->importPreview().patients.size(), 1);
  EXPECT_EQ(viewModel->importPreview().patients[0].lastName, "Berta");
  EXPECT_EQ(&viewModel->importPreview(), &viewModel->importPreview()) << "built once per mapping";
}

TEST_F(OnboardingImportsTest, AFirstRowOfPatientDataIsNotSentAndMapsLocally) {
  // The first row holds a name and a birth date instead of column titles. Sending it as headers
  // would pass patient data to the mapping, so no request may be made.
  pick("ohne-kopf.csv", "Berta;Zaruzo;12.03.1980\nAli;Durudev;01.02.1975\n");
  auto task = viewModel->importPatientsFile();
  // Gives a wrongly started request or a late answer the chance to show up before the checks.
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  EXPECT_TRUE(reader->sent.isEmpty());
  EXPECT_FALSE(viewModel->state().mappingLoading);
  EXPECT_FALSE(viewModel->state().aiMappingUsed);
  EXPECT_TRUE(viewModel->state().importMapping.isEmpty()) << "no header text is a known column name";
  EXPECT_TRUE(viewModel->importPreview().patients.isEmpty());
}

TEST_F(OnboardingImportsTest, AMappingForAFileNoLongerShownIsDropped) {
  pick("a.csv", "Name;Ort\nBerta Zaruzo;Ulm\n");
  auto first = viewModel->importPatientsFile();
  // Resetting does not cancel the first request; it is still waiting when the second file is read,
  // which is why two answers are pending below.
  viewModel->resetPatientImport();
  pick("b.csv", "Nachname;Stadt\nDurudev;Köln\n");
  auto second = viewModel->importPatientsFile();
  ASSERT_EQ(reader->pending.size(), 2);
  // The first file's answer arrives late: it must not land on the second table.
  reader->answer(0, QMap<QString, std::optional<PatientImportField>>{{"Name", PatientImportField::fullName}});
  EXPECT_TRUE(viewModel->state().mappingLoading);
  EXPECT_EQ(viewModel->state().importFileName, "b.csv");
  // An answer without a mapping ends the loading and falls back to the local synonyms, which know
  // "Nachname" as the last name and "Stadt" as the city.
  reader->answer(1, std::nullopt);
  EXPECT_FALSE(viewModel->state().mappingLoading);
  EXPECT_FALSE(viewModel->state().aiMappingUsed) << "no answer: the local synonyms";
  EXPECT_EQ(viewModel->state().importMapping,
            (QMap<int, PatientImportField>{{0, PatientImportField::lastName}, {1, PatientImportField::city}}));
}

TEST_F(OnboardingImportsTest, UnreadableFilesKeepTheStepIdle) {
  pick("leer.csv", "");
  { auto task = viewModel->importPatientsFile(); }
  EXPECT_TRUE(bench.toasts->contains("Datei konnte nicht gelesen werden."));
  // A header row without any data row counts as no table, so the step goes back to idle with an
  // error text instead of showing an empty mapping.
  pick("kopf.csv", "Vorname;Nachname\n");
  { auto task = viewModel->importPatientsFile(); }
  EXPECT_EQ(viewModel->state().importPhase, OnboardingImportPhase::idle);
  EXPECT_TRUE(viewModel->state().importError->startsWith("Die Datei enthält keine lesbare Tabelle."));
  pick("kaputt.xlsx", "kein zip");
  { auto task = viewModel->importPatientsFile(); }
  EXPECT_EQ(viewModel->state().importPhase, OnboardingImportPhase::idle);
  ui::setFilePickerForTesting([](const QStringList&) { return std::optional<ui::PickedFile>(); });
  // Copied before the cancelled choice, so that every field is compared, including the error left
  // by the earlier files.
  const OnboardingState before = viewModel->state();
  { auto task = viewModel->importPatientsFile(); }
  EXPECT_EQ(viewModel->state(), before) << "a cancelled choice changes nothing";
}

// Takes away one condition at a time: first the mapping is pending, then the practice is missing,
// and only the third run reaches the reader.
TEST_F(OnboardingImportsTest, TheImportNeedsAPracticeAFinishedMappingAndPatients) {
  pick("liste.csv", "Vorname;Nachname\nBerta;Zaruzo\nAli;Durudev\n");
  auto read = viewModel->importPatientsFile();
  { auto task = viewModel->runPatientImport(); }
  EXPECT_TRUE(reader->imported.isEmpty()) << "the mapping still runs";
  reader->answer(0, std::nullopt);
  // A field left out of the changes keeps its value, so clearing the practice needs this explicit
  // null.
  viewModel->update({.officeId = access::setNull<qint64>});
  { auto task = viewModel->runPatientImport(); }
  EXPECT_TRUE(reader->imported.isEmpty()) << "no practice known";
  viewModel->update({.officeId = 7});
  { auto task = viewModel->runPatientImport(); }
  // A single entry of 2 shows that the two refused runs never called the reader.
  EXPECT_EQ(reader->imported, QList<int>{2});
  EXPECT_EQ(viewModel->state().importPhase, OnboardingImportPhase::finished);
  EXPECT_EQ(viewModel->state().importResult, (PatientImportResult{2, 0}));
}

TEST_F(OnboardingImportsTest, ACalendarFileWithoutFutureEventsOrDataLayerShowsItsError) {
  // The fixture starts on the patient import, so the step is changed before a calendar file is
  // chosen.
  viewModel->update({.currentIndex = int(viewModel->state().steps.indexOf(S::calendarImport))});
  pick("kalender.ics", "BEGIN:VEVENT\nSUMMARY:Berta Zaruzo\nDTSTART:20250310T090000Z\nEND:VEVENT\n");
  { auto task = viewModel->importCalendarFile(); }
  // The loading flag has to be cleared on the error path as well, or the step would go on showing
  // a read in progress.
  EXPECT_FALSE(viewModel->state().calendarLoading);
  EXPECT_TRUE(viewModel->state().calendarError->startsWith("Die Datei konnte nicht gelesen werden.")) << "no data layer";
}

}  // namespace
}  // namespace tolvane::onboarding
