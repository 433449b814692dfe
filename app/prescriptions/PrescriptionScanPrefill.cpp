// The editor's scan side: putting recognised scan values into the form, the
// scanned treatments, the signature test, the insurer suggestions and the
// three replaceable scan image operations.
#include "prescriptions/PrescriptionDetailViewModel.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "data/client/StorageUrls.h"
#include "documents/PdfPrinting.h"
#include "model/DomainRules.h"
#include "model/InsurerNames.h"
#include "prescriptions/PrescriptionEditorRules.h"
#include "prescriptions/ScanDocuments.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"

#include <QRegularExpression>

namespace tolvane {

namespace {

// Returns a reference into `scan`, or to one static null value when the key is missing or the scan
// is no object. The static matters: callers keep the reference, and a temporary would be gone by
// then. `scan` itself must outlive what is returned.
const Json& scanValue(const Json& scan, const char* key) {
  static const Json absent;
  if (!scan.is_object()) return absent;
  const auto it = scan.find(key);
  return it == scan.end() ? absent : *it;
}

// The value's text, trimmed; empty for an absent value.
QString scanValueText(const Json& scan, const char* key) { return scanText(scanValue(scan, key)); }

// Day first "dd.MM.yyyy" without a "-", ISO 8601 with one.
std::optional<DateTime> parseScanDate(const QString& text) {
  // The day is kept and the time dropped: 2024-03-05T14:30 becomes 5 March 2024, local time.
  if (text.contains(QLatin1Char('-'))) {
    const auto parsed = DateTime::tryParse(text);
    if (!parsed) return std::nullopt;
    return DateTime::local(parsed->year(), parsed->month(), parsed->day());
  }
  // Day, month and year as written: a two-digit year stays as read (the
  // birth date corrects it afterwards).
  static const QRegularExpression dayFirst(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{1,4})$"));
  // The whole text has to be a date, so words around it make it unreadable. "5.3.62" gives the
  // year 62, not 1962.
  const QRegularExpressionMatch m = dayFirst.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QDate day(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
  // The pattern lets impossible days such as 31.02.2024 through; QDate turns them down here.
  if (!day.isValid()) return std::nullopt;
  return DateTime::local(day.year(), day.month(), day.day());
}

std::optional<DateTime> localDay(const std::optional<QDate>& day) {
  if (!day) return std::nullopt;
  return DateTime::local(day->year(), day->month(), day->day());
}

QString digitsOf(const QString& text) {
  QString out;
  for (const QChar c : text)
    if (c.isDigit()) out += c;
  return out;
}

// An unknown form type counts as statutory, so a tick on a scan whose form was not recognised is
// still taken.
bool isStatutoryOrNone(std::optional<PrescriptionFormType> formType) {
  return !formType || isStatutoryFormType(formType);
}

// The stored path wins, and the URL is taken apart only when there is no path. The arguments come
// by value so that they live in the coroutine through the download. Failures come back as an Error
// in the result: a URL that names no storage object is refused, and a missing client is an
// internal error.
QCoro::Task<Result<QByteArray>> loadStoredScan(std::shared_ptr<BackendClient> client, std::optional<QString> url,
                                               std::optional<QString> path) {
  const QString storedPath = path.value_or(QString()).trimmed();
  QString bucket = QStringLiteral("images");
  QString objectPath = storedPath;
  if (storedPath.isEmpty()) {
    const QString storedUrl = url.value_or(QString()).trimmed();
    const auto ref = storageObjectOf(storedUrl);
    if (!ref) co_return Error::refused(QStringLiteral("Keine Storage-URL: ") + storedUrl);
    bucket = ref->bucket;
    objectPath = ref->path;
  }
  if (!client) co_return Error::internal(QStringLiteral("Kein Zugang zum Dateispeicher."));
  // Held in a local so that the storage client lasts until the download has finished.
  const StorageClient storage = client->storage();
  co_return co_await storage.download(bucket, objectPath);
}

// The image becomes a PDF before anything reaches the printer, so an image that cannot be
// converted ends as invalid without a print dialog. The print step is passed by value: the view
// model's own member may be replaced or gone while this coroutine waits.
QCoro::Task<PdfPrintOutcome> printScan(QByteArray bytes, QString documentName,
                                       std::function<QCoro::Task<PdfPrintOutcome>(QByteArray, QString)> printStep) {
  const Result<QByteArray> pdf = scanImageToPdf(bytes);
  if (!pdf) co_return PdfPrintOutcome::invalid;
  // Without a print step nothing is handed over.
  if (!printStep) co_return PdfPrintOutcome::cancelled;
  co_return co_await printStep(pdf.value(), scanPrintFileName(documentName));
}

}  // namespace

void PrescriptionDetailViewModel::installDefaultScanOperations() {
  // Captures the client and not the view model, so a load does not need the page. The client is
  // the one set when this method ran; a later change of sources_.client does not reach it.
  loadScanImage = [client = sources_.client](std::optional<QString> url, std::optional<QString> path) {
    return loadStoredScan(client, std::move(url), std::move(path));
  };
  loadOfficeLogo = [client = sources_.client](QString logoUrl) {
    return downloadOfficeLogo(client.get(), std::move(logoUrl));
  };
  saveScanFile = [this](QByteArray bytes, QString fileName, QString extension) {
    return ui::saveBytesAsFile(QPointer<QWidget>(page()), std::move(bytes), std::move(extension), std::move(fileName),
                               QStringLiteral("Rezeptscan speichern"));
  };
  // printPdfBytes is read when a scan is printed, not now. It may therefore be assigned further
  // down, and a replacement set later is used from the next print on.
  printScanAsPdf = [this](QByteArray bytes, QString documentName) {
    return ::tolvane::printScan(std::move(bytes), std::move(documentName), printPdfBytes);
  };
  // This lambda is a coroutine itself, and its captures live in the closure, not in the coroutine
  // frame. The closure must therefore outlast the wait for the printer. The lambdas above just
  // return another coroutine's task.
  printPdfBytes = ownedCoroutine([this](QByteArray pdf, QString fileName) -> QCoro::Task<PdfPrintOutcome> {
    // A printer that fails offers the file for saving instead.
    const documents::SavePdfFunction save = [](QPointer<QWidget> context, QByteArray bytes, QString name) {
      return ui::saveBytesAsFile(std::move(context), std::move(bytes), QStringLiteral("pdf"), std::move(name),
                                 QStringLiteral("PDF speichern"));
    };
    const documents::PrintResult printed = co_await documents::printPdf(QPointer<QWidget>(page()), std::move(pdf),
                                                                        std::move(fileName), save);
    // Saving the file instead counts as handed over, since the user has the document. Cancelling
    // stays apart from failure; an unreadable PDF and a failed print both fall through to invalid.
    switch (printed) {
      case documents::PrintResult::printed:
      case documents::PrintResult::savedInstead:
        co_return PdfPrintOutcome::handedOver;
      case documents::PrintResult::cancelled:
        co_return PdfPrintOutcome::cancelled;
      case documents::PrintResult::unreadable:
      case documents::PrintResult::failed:
        break;
    }
    co_return PdfPrintOutcome::invalid;
  });
}

// The order of the steps matters. Form and insurance type come first because the treatments and
// the codes are read in their light, and the accident insurer comes after the insurance type
// because it may override it. Values the scan lacks mostly leave the form as it is, so a scan can
// be laid over a form that is partly filled.
void PrescriptionDetailViewModel::prefillFromScan(const Json& scan) {
  Batch batch(*this);
  log(QStringLiteral("Prefilling prescription form from scan data"));
  const auto textOf = [&scan](const char* key) { return scanValueText(scan, key); };
  const auto fill = [&](const char* key, RxField target) { fillFromScan(scan, key, target); };

  // 2. The image.
  if (const Json& bytes = scanValue(scan, "_scan_image_bytes"); bytes.is_binary() && !bytes.get_binary().empty()) {
    // Accepts a JSON binary value; an image given as text is passed over. The bytes are copied
    // with their length, as image data may contain zeros, and stay in the state until the save
    // uploads them.
    const auto& b = bytes.get_binary();
    set(&PrescriptionEditorState::scanImageBytes, QByteArray(reinterpret_cast<const char*>(b.data()), qsizetype(b.size())));
  }
  // 3. The issue date.
  if (const QString dateText = textOf("date"); !dateText.isEmpty()) {
    // An unreadable date warns and keeps the form's date, while an empty one is passed over
    // without a word.
    if (const auto day = firstDateInText(dateText))
      setDate(localDay(day));
    else
      toast().showWarning(page(), QStringLiteral("Ungültiges Datum gescannt."));
  }
  // 4.–5. Form and insurance type.
  const auto formType = detectBundeswehr(formTypeFromScanText(scanValue(scan, "prescription_form_type")), scan);
  if (formType) setFormType(formType);
  // A Bundeswehr form takes no insurance type from the scan's text. Otherwise "Gesetzlich
  // versichert" gives law and "Privatpatient" private; a text with both words ends as private
  // because that test comes first.
  if (formType != PrescriptionFormType::bundeswehr) {
    const QString insurance = textOf("insurance_type").toLower();
    if (insurance.contains(QLatin1String("privat")))
      setInsuranceType(InsuranceType::private_);
    else if (insurance.contains(QLatin1String("gesetzlich")))
      setInsuranceType(InsuranceType::law);
  }
  // 6. The accident day.
  if (const QString t = textOf("accident_date"); !t.isEmpty()) {
    if (const auto day = parseScanDate(t))
      setAccidentDate(day);
    else
      toast().showError(page(), QStringLiteral("Ungültiger Unfalltag gescannt."));
  }
  // 7.–9. Case number, insurer and accident insurer.
  fill("case_number", RxField::caseNumber);
  fill("insurance_company", RxField::insuranceCompany);
  {
    // The accident insurer may be printed where the health insurer normally stands, so the
    // insurer's name is tried when the field of its own is empty.
    QString insurerText = textOf("accident_insurer");
    if (insurerText.isEmpty()) insurerText = textOf("insurance_company");
    // A match overrides the insurance type from step 5: a scan saying "gesetzlich" still ends as
    // professionalAssociation. Type and insurer id change together because buildPrescription
    // stores the id for that type alone.
    if (const auto insurer = findAccidentInsurer(insurerText, state().accidentInsurers)) {
      PrescriptionDetailState::Changes c;
      c.insuranceType = InsuranceType::professionalAssociation;
      c.accidentInsurerId = insurer->id;
      emitChanges(c);
    }
  }
  // 10. Treatments, held until the practice's treatments are there.
  if (const QList<ScannedTreatment> treatments = parseScannedTreatments(scan); !treatments.isEmpty()) {
    // With no treatments loaded there is nothing to match against, so the scanned ones wait for
    // applyPendingScannedTreatments. The matching also looks at form and insurance type, which is
    // why it comes after those steps.
    if (state().allTreatments.isEmpty())
      set(&PrescriptionEditorState::pendingScannedTreatments, treatments);
    else
      applyScannedTreatments(treatments);
  }
  // 11.–13. Texts of the patient and the doctor.
  prefillPersonTexts(scan);
  // 14. The number of appointments; no default replaces it any more.
  if (const QString count = textOf("number_of_appointments"); !count.isEmpty()) {
    // The text goes in as read. A scanned "0" shows in the form and is refused at the save by
    // countAndNumberAccepted.
    setText(RxField::numberOfAppointments, count);
    numberOfAppointmentsTouched_ = true;
  }
  // 15. Codes and flags, read for the form type now on the form.
  prefillCodesAndFlags(scan);
}

// An absent or blank scan value leaves the field alone; any other replaces what the field holds,
// typed text included.
void PrescriptionDetailViewModel::fillFromScan(const Json& scan, const char* key, RxField target) {
  const QString t = scanValueText(scan, key);
  if (!t.isEmpty()) setText(target, t);
}

// Steps 11.–13. of the prefill: the texts of the patient and the doctor.
void PrescriptionDetailViewModel::prefillPersonTexts(const Json& scan) {
  const auto textOf = [&scan](const char* key) { return scanValueText(scan, key); };
  const auto fill = [&](const char* key, RxField target) { fillFromScan(scan, key, target); };
  fill("diagnosis", RxField::diagnosis);
  fill("first_name", RxField::firstName);
  fill("last_name", RxField::lastName);
  if (const QString t = textOf("birth_date"); !t.isEmpty()) {
    if (const auto day = parseScanDate(t)) {
      // parseScanDate keeps a two-digit year as written, so "03.04.62" arrives here as the year 62
      // and is corrected against the current year before it reaches the form.
      const QDate fixed = fixScannedBirthYear(QDate(day->year(), day->month(), day->day()), now().year());
      setBirthDate(localDay(fixed));
    } else {
      toast().showWarning(page(), QStringLiteral("Ungültiges Geburtsdatum gescannt."));
    }
  }
  fill("patient_zip_code", RxField::patientZipCode);
  fill("patient_city", RxField::patientCity);
  fill("patient_street", RxField::patientStreet);
  fill("patient_house_number", RxField::patientHouseNumber);
  fill("doctor", RxField::doctor);
  fill("additional_doctor", RxField::additionalDoctor);
  if (const QString phone = textOf("office_phone").remove(QLatin1Char('/')).trimmed(); !phone.isEmpty())
    setText(RxField::officePhone, phone);
  fill("office_fax", RxField::officeFax);
  fill("office_name", RxField::officeName);
  fill("office_zip_code", RxField::officeZipCode);
  fill("office_city", RxField::officeCity);
  fill("office_street", RxField::officeStreet);
  fill("office_house_number", RxField::officeHouseNumber);
}

// Step 15. of the prefill: codes and flags, read for the form type now on
// the form.
void PrescriptionDetailViewModel::prefillCodesAndFlags(const Json& scan) {
  const auto textOf = [&scan](const char* key) { return scanValueText(scan, key); };
  const auto fill = [&](const char* key, RxField target) { fillFromScan(scan, key, target); };
  // Taken from the form and not from the scan, so a type that was already chosen counts when the
  // scan names none.
  const std::optional<PrescriptionFormType> current = state().formType;
  // A Bundeswehr form carries a personnel number instead of an insurance number. Clearing the
  // scanned number keeps checkScannedInsuranceNumber from comparing one left over from an earlier
  // scan.
  if (current == PrescriptionFormType::bundeswehr) {
    set(&PrescriptionEditorState::scannedInsuranceNumber, {});
    if (const auto personnel = scannedPersonnelNumber(scan)) setText(RxField::personnelNumber, *personnel);
  } else {
    set(&PrescriptionEditorState::scannedInsuranceNumber, normalizeInsuranceNumber(scanValue(scan, "insurance_number")));
    // The scanned number fills an empty field but does not replace a number already there. If the
    // two differ, the save tells the user.
    if (state().scannedInsuranceNumber && text(RxField::insuranceNumber).trimmed().isEmpty())
      setText(RxField::insuranceNumber, *state().scannedInsuranceNumber);
  }
  if (const auto status = scannedInsuredStatus(scanValue(scan, "insured_status"), current)) set(&PrescriptionEditorState::insuredStatus, status);
  if (const auto ik = normalizeInsurerIk(scanValue(scan, "insurer_ik"))) set(&PrescriptionEditorState::insurerIk, ik);
  fill("icd10_code", RxField::icd10Code);
  if (const QString key = textOf("indication_key").toUpper(); !key.isEmpty()) setText(RxField::indicationKey, key);
  // Both doctor numbers have nine digits. "12 34 56-789" becomes 123456789 and is taken; with a
  // digit missing the field stays as it was, since a partial number would be wrong in any case.
  if (const QString lanr = digitsOf(textOf("doctor_lanr")); lanr.size() == 9) setText(RxField::doctorLanr, lanr);
  if (const QString bsnr = digitsOf(textOf("doctor_bsnr")); bsnr.size() == 9) setText(RxField::doctorBsnr, bsnr);
  // Zero, a negative number or unreadable text leaves the field as it is.
  const auto frequency = [&](const char* key, RxField target) {
    const auto n = wholeNumberOfText(textOf(key));
    if (n && *n > 0) setText(target, QString::number(*n));
  };
  frequency("frequency_per_week_min", RxField::frequencyMin);
  frequency("frequency_per_week_max", RxField::frequencyMax);
  if (const QString t = textOf("valid_until"); !t.isEmpty()) {
    if (const auto day = parseScanDate(t))
      setValidUntil(day);
    else
      toast().showWarning(page(), QStringLiteral("Ungültiges „Gültig bis\" gescannt."));
  }
  // The one flag here that a scan can also switch off: a JSON false clears it. Any other value can
  // only set it.
  if (const Json& u = scanValue(scan, "urgent"); u.is_boolean())
    set(&PrescriptionEditorState::urgent, u.get<bool>());
  else if (isScanYes(u))
    set(&PrescriptionEditorState::urgent, true);
  if (const auto letters = normalizeLeadSymptoms(jsonValueText(scanValue(scan, "lead_symptoms")))) {
    setLeadSymptoms(leadSymptomLetters(letters));
  }
  fill("lead_symptom_text", RxField::leadSymptomText);
  // From here on a tick is set when the scan says yes and left alone otherwise, so a tick the user
  // made survives a scan that did not read it.
  if (isScanYes(scanValue(scan, "therapy_report_requested"))) set(&PrescriptionEditorState::therapyReportRequested, true);
  if (isScanYes(scanValue(scan, "home_visit"))) set(&PrescriptionEditorState::homeVisit, true);
  // An accident mark already on the form wins over the scanned one.
  if (const auto mark = scannedAccidentMark(scanValue(scan, "accident"), current); mark && !state().accidentMark)
    setAccidentMark(mark);
  if (isScanYes(scanValue(scan, "bvg_ser")) && isStatutoryOrNone(current)) set(&PrescriptionEditorState::bvgSer, true);
  // buildPrescription saves this flag for a Bundeswehr form alone, so it is taken under the same
  // condition.
  if (isScanYes(scanValue(scan, "eap")) && current == PrescriptionFormType::bundeswehr) set(&PrescriptionEditorState::extendedOutpatientPhysio, true);
  if (const auto status = parseScannedCoPaymentStatus(scanValue(scan, "co_payment"), current))
    setCoPaymentStatus(storedName(*status));
  // Units per appointment belong to physiotherapy; buildPrescription drops them for other
  // therapies. Without a double treatment on the scan the units stay unchanged.
  if (isPhysiotherapy() && parseDoubleTreatment(scanValue(scan, "double_treatment"), current))
    setUnitsPerAppointment(2);
}

// Replaces the whole selection with the matched treatments when at least one matches; otherwise
// the selection stays. Names without a match are collected and shown in one warning.
void PrescriptionDetailViewModel::applyScannedTreatments(const QList<ScannedTreatment>& treatments) {
  const auto& s = state();
  const bool professionalAssociation = s.formType == PrescriptionFormType::professionalAssociation ||
                                       s.insuranceType == InsuranceType::professionalAssociation;
  QList<Treatment> matched;
  QHash<qint64, qint64> counts;
  QStringList unmatched;
  for (const auto& entry : treatments) {
    const auto treatment = matchScannedTreatment(entry.name, s.allTreatments, professionalAssociation);
    // A treatment without an id can be neither counted nor linked to the prescription, so it is
    // reported like one not found.
    if (!treatment || !treatment->id) {
      unmatched << entry.name;
      continue;
    }
    // Two scanned names may lead to the same treatment. It is listed once, and the later count
    // stands: 6 and then 10 for treatment 7 leaves one entry with 10.
    const bool seen = std::any_of(matched.cbegin(), matched.cend(), [&](const Treatment& t) { return t.id == treatment->id; });
    if (!seen) matched << *treatment;
    counts.insert(*treatment->id, entry.count);
  }
  if (!matched.isEmpty()) {
    // Selection and counts go out in one change, so no listener sees new treatments with the old
    // counts.
    PrescriptionDetailState::Changes c;
    c.selectedTreatments = matched;
    c.selectedTreatmentCounts = treatmentCountsWithInitialConsultation(matched, counts);
    emitChanges(c);
  }
  if (!unmatched.isEmpty())
    toast().showWarning(page(), QStringLiteral("Nicht gefundene Behandlungen: ") + unmatched.join(QStringLiteral(", ")));
}

// To be called once the practice's treatments have been loaded. The held list is cleared either
// way, so a call that comes while the list is still empty gives the scanned treatments up and
// names them in the error.
void PrescriptionDetailViewModel::applyPendingScannedTreatments() {
  if (!state().pendingScannedTreatments) return;
  // A copy, because clearing the state on the next line would empty the list being read.
  const QList<ScannedTreatment> pending = *state().pendingScannedTreatments;
  set(&PrescriptionEditorState::pendingScannedTreatments, {});
  if (!state().allTreatments.isEmpty()) {
    applyScannedTreatments(pending);
    return;
  }
  QStringList names;
  for (const auto& entry : pending) names << entry.name;
  toast().showError(page(), QStringLiteral("Keine Behandlungen in der Praxis hinterlegt — gescannte Werte (") +
                                names.join(QStringLiteral(", ")) + QStringLiteral(") konnten nicht zugeordnet werden."));
}

// Only asks for the dialog by signal, and only while there is a page to show it on.
void PrescriptionDetailViewModel::showMissingSignatureDialog(const Json& scan) {
  if (isSignatureMissing(scan) && page()) Q_EMIT missingSignatureDialogRequested();
}

void PrescriptionDetailViewModel::updateInsuranceSuggestions() {
  // The result depends on the typed name and on the insurance type, so it has to be worked out
  // again when either changes.
  const QStringList suggestions = insurerNameSuggestions(text(RxField::insuranceCompany).trimmed(), state().insuranceType);
  log(QStringLiteral("Insurance suggestions: [") + suggestions.join(QStringLiteral(", ")) + QLatin1Char(']'));
  PrescriptionDetailState::Changes c;
  c.insuranceSuggestions = suggestions;
  emitChanges(c);
}

}  // namespace tolvane
