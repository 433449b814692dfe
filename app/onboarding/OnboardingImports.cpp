// The wizard controller's imports at first start: the patient list (read,
// columns mapped, previewed, saved at once) and the calendar file (read and
// matched; the completion run saves it).
#include "onboarding/OnboardingViewModel.h"

#include "core/ImportTable.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/AiInputLogService.h"
#include "model/Staff.h"
#include "onboarding/CalendarImport.h"
#include "onboarding/PatientImport.h"
#include "ui/components/FilePickArea.h"
#include "ui/feedback/Toast.h"

namespace tolvane::onboarding {

// Working data kept beside the emitted state: the file counter, the last preview with the inputs
// it was built from, and the therapists read with the calendar file. Writing here emits nothing,
// so const methods such as importPreview() can fill it too.
struct ImportPreviewCache {
  // Every new file counts one up; a mapping answer for an older one is dropped.
  quint64 fileGeneration = 0;
  // False until a preview is stored. The default values equal those of a state without file,
  // mapping and practice, so without this flag such a state would be answered with a preview that
  // was never built.
  bool built = false;
  QMap<int, PatientImportField> mapping;
  QStringList headers;
  // Holds its own share of the rows, so their buffer stays allocated and no other list can get the
  // same address while importPreview() compares by pointer.
  QList<QStringList> rows;
  std::optional<QString> fileName;
  qint64 officeId = 0;
  PatientImportPreview preview;
  QList<Therapist> therapists;
};

namespace {

const QString kNoTable = QStringLiteral(
    "Die Datei enthält keine lesbare Tabelle. Erwartet wird eine Kopfzeile mit Spaltennamen und mindestens eine "
    "Datenzeile (CSV oder Excel .xlsx).");
const QString kUnreadable = QStringLiteral("Datei konnte nicht gelesen werden.");
const QString kCalendarUnreadable = QStringLiteral(
    "Die Datei konnte nicht gelesen werden. Erwartet wird eine .ics-Datei (Export aus Google, Apple oder Microsoft "
    "Kalender).");
const QString kNoFutureEvents = QStringLiteral(
    "In der Datei wurden keine zukünftigen Termine gefunden. Erwartet wird eine .ics-Datei (Export aus Google, Apple "
    "oder Microsoft Kalender).");

// Creates the cache at first use. The holder comes in by reference, so the new cache is stored in
// the controller and later calls get the same one.
ImportPreviewCache& cacheOf(std::shared_ptr<ImportPreviewCache>& cache) {
  if (!cache) cache = std::make_shared<ImportPreviewCache>();
  return *cache;
}

}  // namespace

// Without an EntityRepository this leaves before entities and spreadsheets are set: columns are
// then mapped by their headers alone, runPatientImport() does nothing, and importCalendarFile()
// ends in its error text.
void OnboardingViewModel::addImportSources(Sources& sources, ServiceLocator& locator) {
  if (locator.isRegistered<AiInputLogService>()) sources.inputLog = locator.get<AiInputLogService>();
  if (!locator.isRegistered<EntityRepository>()) return;
  sources.entities = locator.get<EntityRepository>();
  QPointer<BackendClient> client;
  if (locator.isRegistered<BackendClient>()) client = locator.get<BackendClient>().get();
  if (locator.isRegistered<SpreadsheetReader>()) sources.spreadsheets = locator.get<SpreadsheetReader>();
  else sources.spreadsheets = std::make_shared<SpreadsheetReader>(sources.entities, client);
}

// ---- patient list ----

QCoro::Task<void> OnboardingViewModel::importPatientsFile() {
  if (state().importPhase != OnboardingImportPhase::idle || isDisposed()) co_return;
  QPointer<OnboardingViewModel> self(this);
  const std::optional<ui::PickedFile> picked =
      ui::pickFile(page(), QStringLiteral("Patientenliste auswählen"), {QStringLiteral("csv"), QStringLiteral("xlsx")});
  // The controller can be gone or disposed by the time the picker closes, so self is asked before
  // any member is used.
  if (!self || isDisposed() || !picked) co_return;
  if (picked->bytes.isEmpty()) {
    if (currentStep() == OnboardingStep::import_) toast().showError(page(), kUnreadable);
    co_return;
  }
  std::optional<ImportTable> table;
  try {
    table = readImportTable(picked->bytes, picked->name);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Import-Datei konnte nicht gelesen werden: ") + QString::fromUtf8(e.what()));
  }
  // A reader error, no table and a table without rows all end in the same text. The phase stays
  // idle, so another file can be picked at once.
  if (!table || table->rows.isEmpty()) {
    emit(state().copyWith({.importError = kNoTable}));
    co_return;
  }
  // Counted up before mapImportColumns() notes the number, so an answer still under way for the
  // previous file no longer matches.
  ++cacheOf(importCache_).fileGeneration;
  // Must come before the mapping call, whose answer is accepted only in the mapping phase with
  // mappingLoading set. importError and importResult need setNull, as a field left out keeps its
  // value.
  emit(state().copyWith({.importPhase = OnboardingImportPhase::mapping,
                         .importFileName = table->sourceName,
                         .importHeaders = table->headers,
                         .importRows = table->rows,
                         .importMapping = QMap<int, PatientImportField>{},
                         .mappingLoading = true,
                         .aiMappingUsed = false,
                         .importError = access::setNull<QString>,
                         .importResult = access::setNull<PatientImportResult>}));
  co_await mapImportColumns(table->headers);
}

// Asks the backend what the columns mean and falls back to mapImportColumnsByHeader() when there
// is no reader, the first row does not look like labels, or the call throws. An empty map that the
// backend returned still counts as its answer.
QCoro::Task<void> OnboardingViewModel::mapImportColumns(QStringList headers) {
  QPointer<OnboardingViewModel> self(this);
  // Noted before the await, as two files can have equal headers: the request for file 1 holds 1,
  // file 2 raises the counter to 2, and the answer for file 1 is dropped.
  const quint64 generation = cacheOf(importCache_).fileGeneration;
  std::optional<QMap<QString, std::optional<PatientImportField>>> answer;
  // A first row that holds a patient's data is never sent: the promise is
  // that only column names leave the device.
  if (sources_.spreadsheets && headerLooksLikeLabels(headers)) {
    try {
      answer = co_await sources_.spreadsheets->mapPatientImportColumns(headers);
    } catch (const std::exception& e) {
      log(QStringLiteral("❌ map_patient_import_columns error: ") + QString::fromUtf8(e.what()));
    }
  }
  if (!self || isDisposed()) co_return;
  // The answer of a file that is no longer shown is dropped.
  if (generation != cacheOf(importCache_).fileGeneration || state().importPhase != OnboardingImportPhase::mapping ||
      !state().mappingLoading || state().importHeaders != headers)
    co_return;
  const bool fromBackend = answer.has_value();
  const auto byHeader = fromBackend ? *answer : mapImportColumnsByHeader(headers);
  emit(state().copyWith(
      {.importMapping = mappingByColumn(headers, byHeader), .mappingLoading = false, .aiMappingUsed = fromBackend}));
}

// Builds the preview only when mapping, file or practice changed since the last call. The returned
// reference points into the cache and its content changes with the next rebuild, so a caller that
// waits must copy it.
const PatientImportPreview& OnboardingViewModel::importPreview() const {
  ImportPreviewCache& cache = cacheOf(importCache_);
  const OnboardingState& s = state();
  const qint64 officeId = s.officeId.value_or(0);
  // Implicitly shared rows: the same list unless a new file was read.
  const bool same = cache.built && cache.mapping == s.importMapping && cache.headers == s.importHeaders &&
                    cache.rows.constData() == s.importRows.constData() && cache.rows.size() == s.importRows.size() &&
                    cache.fileName == s.importFileName && cache.officeId == officeId;
  if (same) return cache.preview;
  const ImportTable table{s.importFileName.value_or(QString()), s.importHeaders, s.importRows};
  cache.preview = buildPatientImportPreview(s.importMapping, officeId, table);
  cache.mapping = s.importMapping;
  cache.headers = s.importHeaders;
  cache.rows = s.importRows;
  cache.fileName = s.importFileName;
  cache.officeId = officeId;
  cache.built = true;
  return cache.preview;
}

QCoro::Task<void> OnboardingViewModel::runPatientImport() {
  const OnboardingState& s = state();
  if (!s.officeId || s.mappingLoading || s.importPhase == OnboardingImportPhase::importing || !sources_.spreadsheets)
    co_return;
  // A copy, as the cached preview may be rebuilt while the import is awaited.
  const PatientImportPreview preview = importPreview();
  if (preview.patients.isEmpty()) co_return;
  QPointer<OnboardingViewModel> self(this);
  // This share keeps the reader alive through the await even if the controller, and sources_ with
  // it, is destroyed meanwhile.
  const std::shared_ptr<SpreadsheetReader> reader = sources_.spreadsheets;
  emit(state().copyWith({.importPhase = OnboardingImportPhase::importing}));
  PatientImportResult result;
  std::exception_ptr failure;
  try {
    result = co_await reader->importPatients(preview);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Patienten-Import fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    // The error is only kept here; state and toast are touched after the check that the controller
    // still exists.
    failure = std::current_exception();
  }
  if (!self || isDisposed()) co_return;
  if (failure) {
    emit(state().copyWith({.importPhase = OnboardingImportPhase::mapping,
                           .importError = QStringLiteral(
                               "Der Import ist fehlgeschlagen. Bitte Zuordnung prüfen und erneut versuchen.")}));
    if (currentStep() == OnboardingStep::import_)
      toast().showError(page(), QStringLiteral("Patienten konnten nicht importiert werden."), failure);
    co_return;
  }
  emit(state().copyWith({.importPhase = OnboardingImportPhase::finished, .importResult = result}));
}

// ---- calendar file ----

QCoro::Task<void> OnboardingViewModel::importCalendarFile() {
  if (state().calendarLoading || isDisposed()) co_return;
  QPointer<OnboardingViewModel> self(this);
  const std::optional<ui::PickedFile> picked =
      ui::pickFile(page(), QStringLiteral("Kalender-Datei auswählen"), {QStringLiteral("ics")});
  if (!self || isDisposed() || !picked) co_return;
  if (picked->bytes.isEmpty()) {
    if (currentStep() == OnboardingStep::calendarImport) toast().showError(page(), kUnreadable);
    co_return;
  }
  emit(state().copyWith({.calendarLoading = true, .calendarError = access::setNull<QString>}));
  CalendarMatchResult result;
  try {
    // Thrown into the handler below, so a missing data layer ends like an unreadable file and
    // calendarLoading is cleared again.
    if (!sources_.entities) throw std::runtime_error("no data layer");
    QList<Patient> patients;
    for (const Patient& p : sources_.entities->getAll<Patient>()) {
      if (!p.deleted) patients << p;
    }
    QList<Therapist> therapists;
    for (const Therapist& t : sources_.entities->getAll<Therapist>()) {
      if (!t.deleted) therapists << t;
    }
    // Stored before the file is read, so the list stays even if reading then fails. Ids follow the
    // order of the therapists, and one without an id is entered as 0.
    cacheOf(importCache_).therapists = therapists;
    QList<qint64> ids;
    for (const Therapist& t : therapists) ids << t.id.value_or(0);
    setExistingTherapistIds(ids);
    result = readCalendarFile(picked->bytes, patients);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Kalender-Datei konnte nicht gelesen werden: ") + QString::fromUtf8(e.what()));
    emit(state().copyWith({.calendarLoading = false, .calendarError = kCalendarUnreadable}));
    co_return;
  }
  // A readable file without future events is refused too; the match of an earlier file stays in
  // the state.
  if (result.futureEvents() == 0) {
    emit(state().copyWith({.calendarLoading = false, .calendarError = kNoFutureEvents}));
    co_return;
  }
  // The choice goes back to the first option, as the therapists were read anew and an old index
  // could name someone else.
  emit(state().copyWith({.calendarLoading = false,
                         .calendarFileName = picked->name,
                         .calendarMatched = result.matched,
                         .calendarSkipped = result.skipped,
                         .calendarError = access::setNull<QString>,
                         .calendarTherapistOptionIndex = 0}));
}

void OnboardingViewModel::setCalendarTherapistOption(int index) {
  emit(state().copyWith({.calendarTherapistOptionIndex = index}));
}

QStringList OnboardingViewModel::calendarTherapistOptions() const {
  return onboarding::calendarTherapistOptions(existingTherapists(), state().therapists);
}

const QList<Therapist>& OnboardingViewModel::existingTherapists() const { return cacheOf(importCache_).therapists; }

}  // namespace tolvane::onboarding
