#pragma once
// Enumerations of features: closed value sets that live only in
// memory (wizard steps, outcomes, kinds, sizes, moods). None is ever stored.
// Values are in declaration order; the order is significant (option lists,
// segment controls and code that steps through values rely on it). Names,
// text forms ("AppointmentConflictAction.cancelAll") and value lists come from
// EnumInfo (see EnumInfo.h). The few attributes they carry (labels, codes,
// numbers) follow the enumerations. Colours and durations (EmailAppointmentStatus,
// FormDrawingPen, TolMotion, TolDragStyle) belong to the screens that use them.
//
// C++ names: values that are keywords get a trailing "_" (SessionUnitsChoice::double_,
// AppointmentNameVariant::short_, ConsentStatus::signed_/unsigned_,
// OnboardingStep::import_); enumerations whose names begin with "_"
// (_SuggestionChoice, _PartialAssignChoice, _RemoteMailState) drop it in C++
// but keep it in their text form.

#include "model/EnumInfo.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace tolvane {

// --- Appointments and calendar

// treatment rhythm of a series of appointments and of a prescription's wished frequency
enum class AppointmentFrequency {
  everyTwoWeeks,
  everyThreeWeeks,
  weeklyOnce,
  weeklyTwice,
  weeklyThrice,
  weeklyFourTimes,
  weeklyFiveTimes
};
template <>
struct EnumInfo<AppointmentFrequency> {
  static constexpr const char* typeName = "AppointmentFrequency";
  static constexpr std::array<const char*, 7> names = {"everyTwoWeeks",  "everyThreeWeeks", "weeklyOnce",
                                                       "weeklyTwice",    "weeklyThrice",    "weeklyFourTimes",
                                                       "weeklyFiveTimes"};
};

// the user's answer when a new or moved appointment conflicts with existing ones
enum class AppointmentConflictAction { transfer, cancelAll, ignore, abort };
template <>
struct EnumInfo<AppointmentConflictAction> {
  static constexpr const char* typeName = "AppointmentConflictAction";
  static constexpr std::array<const char*, 4> names = {"transfer", "cancelAll", "ignore", "abort"};
};

// weight of a hint marker on an appointment tile
enum class AppointmentIndicatorPriority { critical, normal };
template <>
struct EnumInfo<AppointmentIndicatorPriority> {
  static constexpr const char* typeName = "AppointmentIndicatorPriority";
  static constexpr std::array<const char*, 2> names = {"critical", "normal"};
};

// how much of the patient's name an appointment tile shows
enum class AppointmentNameVariant { full, short_, initials, initialsStacked };
template <>
struct EnumInfo<AppointmentNameVariant> {
  static constexpr const char* typeName = "AppointmentNameVariant";
  static constexpr std::array<const char*, 4> names = {"full", "short", "initials", "initialsStacked"};
};

// size class of an appointment tile
enum class AppointmentViewSize { l, m, s, xs };
template <>
struct EnumInfo<AppointmentViewSize> {
  static constexpr const char* typeName = "AppointmentViewSize";
  static constexpr std::array<const char*, 4> names = {"l", "m", "s", "xs"};
};

// entries of an appointment tile's context menu
enum class AppointmentTileMenuAction {
  quickView,
  copy,
  cut,
  changeStatus,
  createReport,
  cancel,
  editLabel,
  move
};
template <>
struct EnumInfo<AppointmentTileMenuAction> {
  static constexpr const char* typeName = "AppointmentTileMenuAction";
  static constexpr std::array<const char*, 8> names = {"quickView",    "copy",   "cut",       "changeStatus",
                                                       "createReport", "cancel", "editLabel", "move"};
};

// kind of an entry of the appointment finder's time line (see CalendarEntry)
enum class CalendarEntryType {
  therapistBlocked,
  patientOld,
  patientAvailable,
  patientNew,
  appointmentSuggestion
};
template <>
struct EnumInfo<CalendarEntryType> {
  static constexpr const char* typeName = "CalendarEntryType";
  static constexpr std::array<const char*, 5> names = {"therapistBlocked", "patientOld", "patientAvailable",
                                                       "patientNew", "appointmentSuggestion"};
};

// kind of a line of the printed day plan
enum class DayPlanEntryKind { appointment, blocker };
template <>
struct EnumInfo<DayPlanEntryKind> {
  static constexpr const char* typeName = "DayPlanEntryKind";
  static constexpr std::array<const char*, 2> names = {"appointment", "blocker"};
};

// entries of the context menu on a free slot
enum class SlotContextMenuAction { paste, createBlocker };
template <>
struct EnumInfo<SlotContextMenuAction> {
  static constexpr const char* typeName = "SlotContextMenuAction";
  static constexpr std::array<const char*, 2> names = {"paste", "createBlocker"};
};

// what a click on a free slot creates
enum class SlotCreateAction { patientAppointment, blocker, absence };
template <>
struct EnumInfo<SlotCreateAction> {
  static constexpr const char* typeName = "SlotCreateAction";
  static constexpr std::array<const char*, 3> names = {"patientAppointment", "blocker", "absence"};
};

// one or two treatment units for a new appointment
enum class SessionUnitsChoice { single, double_ };
template <>
struct EnumInfo<SessionUnitsChoice> {
  static constexpr const char* typeName = "SessionUnitsChoice";
  static constexpr std::array<const char*, 2> names = {"single", "double"};
};

// meaning of a key press in the appointment quick view
enum class QuickViewKeyAction {
  none,
  close,
  openDetail,
  stepUp,
  stepDown,
  stepLeft,
  stepRight,
  markCompleted
};
template <>
struct EnumInfo<QuickViewKeyAction> {
  static constexpr const char* typeName = "QuickViewKeyAction";
  static constexpr std::array<const char*, 8> names = {"none",     "close",    "openDetail", "stepUp",
                                                       "stepDown", "stepLeft", "stepRight",  "markCompleted"};
};

// why a therapist's time is blocked for the finder
enum class TherapistBlockReason { past, appointment, absence, meeting, noWorkingHours, outsideWorkingHours };
template <>
struct EnumInfo<TherapistBlockReason> {
  static constexpr const char* typeName = "TherapistBlockReason";
  static constexpr std::array<const char*, 6> names = {"past",    "appointment",    "absence",
                                                       "meeting", "noWorkingHours", "outsideWorkingHours"};
};

// tone of a status line (for example an appointment's state in a day overview)
enum class PracticeStatusKind { positive, negative, planned, neutral };
template <>
struct EnumInfo<PracticeStatusKind> {
  static constexpr const char* typeName = "PracticeStatusKind";
  static constexpr std::array<const char*, 4> names = {"positive", "negative", "planned", "neutral"};
};

// state of the no-show fee of an appointment
enum class NoShowFeeState { none, open, invoiced, paid, billedWithPrescription };
template <>
struct EnumInfo<NoShowFeeState> {
  static constexpr const char* typeName = "NoShowFeeState";
  static constexpr std::array<const char*, 5> names = {"none", "open", "invoiced", "paid",
                                                       "billedWithPrescription"};
};

// the place on the appointment page from which an examination is started
enum class ExaminationStartSlot { none, complaintsTab, overview };
template <>
struct EnumInfo<ExaminationStartSlot> {
  static constexpr const char* typeName = "ExaminationStartSlot";
  static constexpr std::array<const char*, 3> names = {"none", "complaintsTab", "overview"};
};

// answer of the dialog that takes over suggested appointments
enum class SuggestionChoice { cancel, selectedOnly, takeAll };
template <>
struct EnumInfo<SuggestionChoice> {
  static constexpr const char* typeName = "_SuggestionChoice";
  static constexpr std::array<const char*, 3> names = {"cancel", "selectedOnly", "takeAll"};
};

// --- Patients and patient records

// tabs of the patient detail page
enum class PatientDetailTab { stammdaten, rezepte, anamnese, bilder, nachrichten };
template <>
struct EnumInfo<PatientDetailTab> {
  static constexpr const char* typeName = "PatientDetailTab";
  static constexpr std::array<const char*, 5> names = {"stammdaten", "rezepte", "anamnese", "bilder",
                                                       "nachrichten"};
};

// steps of the new-patient wizard
enum class PatientWizardStep {
  name,
  contact,
  noActivePrescription,
  prescriptionForm,
  prescriptions,
  treatments,
  therapists,
  availability
};
template <>
struct EnumInfo<PatientWizardStep> {
  static constexpr const char* typeName = "PatientWizardStep";
  static constexpr std::array<const char*, 8> names = {
      "name",          "contact",    "noActivePrescription", "prescriptionForm",
      "prescriptions", "treatments", "therapists",           "availability"};
};

// how the wizard hands over to the full patient form
enum class WizardExitToFullForm { replaceWizard, returnToOpenDetail };
template <>
struct EnumInfo<WizardExitToFullForm> {
  static constexpr const char* typeName = "WizardExitToFullForm";
  static constexpr std::array<const char*, 2> names = {"replaceWizard", "returnToOpenDetail"};
};

// state of a patient's consent against the practice's current consent text
enum class ConsentStatus { signed_, outdated, unsigned_ };
template <>
struct EnumInfo<ConsentStatus> {
  static constexpr const char* typeName = "ConsentStatus";
  static constexpr std::array<const char*, 3> names = {"signed", "outdated", "unsigned"};
};

// result of sending patient media by e-mail
enum class MediaEmailOutcome { sent, held, noEmail, tooLarge, messagingDisabled, failed };
template <>
struct EnumInfo<MediaEmailOutcome> {
  static constexpr const char* typeName = "MediaEmailOutcome";
  static constexpr std::array<const char*, 6> names = {
      "sent", "held", "noEmail", "tooLarge", "messagingDisabled", "failed"};
};

// target field of a column of a patient import file
enum class PatientImportField {
  title,
  gender,
  firstName,
  lastName,
  fullName,
  birthDate,
  street,
  houseNumber,
  streetAndNumber,
  zip,
  city,
  phoneNumber,
  email,
  insuranceType,
  insuranceCompany,
  insuranceNumber,
  doctor,
  notes
};
template <>
struct EnumInfo<PatientImportField> {
  static constexpr const char* typeName = "PatientImportField";
  static constexpr std::array<const char*, 18> names = {"title",
                                                        "gender",
                                                        "firstName",
                                                        "lastName",
                                                        "fullName",
                                                        "birthDate",
                                                        "street",
                                                        "houseNumber",
                                                        "streetAndNumber",
                                                        "zip",
                                                        "city",
                                                        "phoneNumber",
                                                        "email",
                                                        "insuranceType",
                                                        "insuranceCompany",
                                                        "insuranceNumber",
                                                        "doctor",
                                                        "notes"};
};

// kind of an entry of the diagnosis lists for remedies: long-term need or special prescription need
enum class GkvSpecialNeedKind { longTermNeed, specialPrescriptionNeed };
template <>
struct EnumInfo<GkvSpecialNeedKind> {
  static constexpr const char* typeName = "GkvSpecialNeedKind";
  static constexpr std::array<const char*, 2> names = {"longTermNeed", "specialPrescriptionNeed"};
};

// --- Prescriptions and prescription form

// status group of a prescription in lists and filters
enum class PrescriptionStatus {
  current,
  openAppointments,
  future,
  billable,
  awaitingPayment,
  settled,
  closed
};
template <>
struct EnumInfo<PrescriptionStatus> {
  static constexpr const char* typeName = "PrescriptionStatus";
  static constexpr std::array<const char*, 7> names = {
      "current", "openAppointments", "future", "billable", "awaitingPayment", "settled", "closed"};
};

// a field that a prescription still lacks
enum class PrescriptionRequiredField {
  scan,
  date,
  numberOfAppointments,
  insuranceType,
  insuranceCompany,
  diagnosis,
  patientName,
  birthDate,
  patientAddress,
  doctor,
  doctorPhone,
  doctorAddress,
  gkvPrescriptionCategory,
  gkvCoPayment,
  gkvBsnr,
  gkvLanr,
  gkvIcd10,
  gkvDiagnosisGroup
};
template <>
struct EnumInfo<PrescriptionRequiredField> {
  static constexpr const char* typeName = "PrescriptionRequiredField";
  static constexpr std::array<const char*, 18> names = {"scan",
                                                        "date",
                                                        "numberOfAppointments",
                                                        "insuranceType",
                                                        "insuranceCompany",
                                                        "diagnosis",
                                                        "patientName",
                                                        "birthDate",
                                                        "patientAddress",
                                                        "doctor",
                                                        "doctorPhone",
                                                        "doctorAddress",
                                                        "gkvPrescriptionCategory",
                                                        "gkvCoPayment",
                                                        "gkvBsnr",
                                                        "gkvLanr",
                                                        "gkvIcd10",
                                                        "gkvDiagnosisGroup"};
};

// the section a prescription page shows
enum class PrescriptionContentView { overview, appointments, otherPrescriptions };
template <>
struct EnumInfo<PrescriptionContentView> {
  static constexpr const char* typeName = "PrescriptionContentView";
  static constexpr std::array<const char*, 3> names = {"overview", "appointments", "otherPrescriptions"};
};

// part of the paper-like prescription form to show or edit
enum class PrescriptionDetailsPart { all, sheetHeader, sheetInsurance, sheetMain, sheetDiagnosis };
template <>
struct EnumInfo<PrescriptionDetailsPart> {
  static constexpr const char* typeName = "PrescriptionDetailsPart";
  static constexpr std::array<const char*, 5> names = {"all", "sheetHeader", "sheetInsurance", "sheetMain",
                                                       "sheetDiagnosis"};
};

// result of reading a scanned prescription
enum class PrescriptionScanStatus { recognized, ocrUnsupported, ocrImplausible, failed };
template <>
struct EnumInfo<PrescriptionScanStatus> {
  static constexpr const char* typeName = "PrescriptionScanStatus";
  static constexpr std::array<const char*, 4> names = {"recognized", "ocrUnsupported", "ocrImplausible",
                                                       "failed"};
};

// weight of a message about a scan
enum class PrescriptionScanFeedbackKind { info, warning, error };
template <>
struct EnumInfo<PrescriptionScanFeedbackKind> {
  static constexpr const char* typeName = "PrescriptionScanFeedbackKind";
  static constexpr std::array<const char*, 3> names = {"info", "warning", "error"};
};

// why the AI reading of a scan failed
enum class PrescriptionAiScanFailure { notAPrescription, serviceError };
template <>
struct EnumInfo<PrescriptionAiScanFailure> {
  static constexpr const char* typeName = "PrescriptionAiScanFailure";
  static constexpr std::array<const char*, 2> names = {"notAPrescription", "serviceError"};
};

// role of a remedy on a prescription
enum class RemedyRole { primary, supplementary };
template <>
struct EnumInfo<RemedyRole> {
  static constexpr const char* typeName = "RemedyRole";
  static constexpr std::array<const char*, 2> names = {"primary", "supplementary"};
};

// the two kinds of doctor's consultation recorded on a prescription
enum class DoctorConsultKind { frequency, groupTherapy };
template <>
struct EnumInfo<DoctorConsultKind> {
  static constexpr const char* typeName = "DoctorConsultKind";
  static constexpr std::array<const char*, 2> names = {"frequency", "groupTherapy"};
};

// state badge of a prescription's co-payment
enum class CoPaymentPillState { paid, open };
template <>
struct EnumInfo<CoPaymentPillState> {
  static constexpr const char* typeName = "CoPaymentPillState";
  static constexpr std::array<const char*, 2> names = {"paid", "open"};
};

// weight of a finding of the statutory cross-check of a prescription
enum class GkvCrossCheckSeverity { warning, info };
template <>
struct EnumInfo<GkvCrossCheckSeverity> {
  static constexpr const char* typeName = "GkvCrossCheckSeverity";
  static constexpr std::array<const char*, 2> names = {"warning", "info"};
};

// weight of a deadline finding (start or validity of a statutory prescription)
enum class GkvDeadlineSeverity { warning, expired, info };
template <>
struct EnumInfo<GkvDeadlineSeverity> {
  static constexpr const char* typeName = "GkvDeadlineSeverity";
  static constexpr std::array<const char*, 3> names = {"warning", "expired", "info"};
};

// where a treatment confirmation goes
enum class TreatmentConfirmationOutput { email, download, print };
template <>
struct EnumInfo<TreatmentConfirmationOutput> {
  static constexpr const char* typeName = "TreatmentConfirmationOutput";
  static constexpr std::array<const char*, 3> names = {"email", "download", "print"};
};

// --- Invoicing, payments and exports

// tabs of the invoicing area, in the order shown
enum class InvoiceTabKind {
  abrechenbar,
  gkv,
  buendelung,
  warten,
  abgeschlossen,
  kontoeingaenge,
  einstellungen
};
template <>
struct EnumInfo<InvoiceTabKind> {
  static constexpr const char* typeName = "InvoiceTabKind";
  static constexpr std::array<const char*, 7> names = {
      "abrechenbar", "gkv", "buendelung", "warten", "abgeschlossen", "kontoeingaenge", "einstellungen"};
};

// kind of an invoice document (invoice, reminder, dunning notice, partial-payment notice)
enum class InvoiceDocumentType { invoice, paymentReminder, dunningNotice, partialPayment };
template <>
struct EnumInfo<InvoiceDocumentType> {
  static constexpr const char* typeName = "InvoiceDocumentType";
  static constexpr std::array<const char*, 4> names = {"invoice", "paymentReminder", "dunningNotice",
                                                       "partialPayment"};
};

// why a prescription is listed as billable
enum class BillableReason { manual, manualOrphan, complete, stale, patientRequest, staleOrphan };
template <>
struct EnumInfo<BillableReason> {
  static constexpr const char* typeName = "BillableReason";
  static constexpr std::array<const char*, 6> names = {"manual", "manualOrphan",   "complete",
                                                       "stale",  "patientRequest", "staleOrphan"};
};

// answer when a payment covers only part of an invoice
enum class PartialAssignChoice { cancel, assignOnly, assignAndNotify };
template <>
struct EnumInfo<PartialAssignChoice> {
  static constexpr const char* typeName = "_PartialAssignChoice";
  static constexpr std::array<const char*, 3> names = {"cancel", "assignOnly", "assignAndNotify"};
};

// what happened to an e-mail that a send operation produced
enum class HeldMailResponse { held, sentDirectly, none };
template <>
struct EnumInfo<HeldMailResponse> {
  static constexpr const char* typeName = "HeldMailResponse";
  static constexpr std::array<const char*, 3> names = {"held", "sentDirectly", "none"};
};

// result of sending an appointment e-mail
enum class AppointmentMailOutcome {
  sent,
  held,
  letterTask,
  noOpenAppointments,
  noContact,
  messagingDisabled,
  failed
};
template <>
struct EnumInfo<AppointmentMailOutcome> {
  static constexpr const char* typeName = "AppointmentMailOutcome";
  static constexpr std::array<const char*, 7> names = {
      "sent", "held", "letterTask", "noOpenAppointments", "noContact", "messagingDisabled", "failed"};
};

// result of asking a patient for a co-payment
enum class CoPaymentRequestOutcome { held, letter, missingAddress, suppressed, failed };
template <>
struct EnumInfo<CoPaymentRequestOutcome> {
  static constexpr const char* typeName = "CoPaymentRequestOutcome";
  static constexpr std::array<const char*, 5> names = {"held", "letter", "missingAddress", "suppressed",
                                                       "failed"};
};

// kind of a co-payment document
enum class GkvCoPaymentPdfKind { receipt, reminder, failedCollection };
template <>
struct EnumInfo<GkvCoPaymentPdfKind> {
  static constexpr const char* typeName = "GkvCoPaymentPdfKind";
  static constexpr std::array<const char*, 3> names = {"receipt", "reminder", "failedCollection"};
};

// result of a card-terminal payment as the screen reports it
enum class CardCheckoutOutcome { successful, alreadyCollected, failed, cancelled, timedOut };
template <>
struct EnumInfo<CardCheckoutOutcome> {
  static constexpr const char* typeName = "CardCheckoutOutcome";
  static constexpr std::array<const char*, 5> names = {"successful", "alreadyCollected", "failed",
                                                       "cancelled", "timedOut"};
};

// target field of a column of a bank statement file
enum class BankImportField {
  bookingDate,
  amount,
  credit,
  debit,
  debitCreditMark,
  counterpartyName,
  payeeName,
  purpose,
  counterpartyIban,
  valueDate,
  bookingText,
  currency
};
template <>
struct EnumInfo<BankImportField> {
  static constexpr const char* typeName = "BankImportField";
  static constexpr std::array<const char*, 12> names = {
      "bookingDate", "amount",  "credit",           "debit",     "debitCreditMark", "counterpartyName",
      "payeeName",   "purpose", "counterpartyIban", "valueDate", "bookingText",     "currency"};
};

// filter of the service catalogue by payer
enum class TreatmentBillingFilter { all, gkv, bg, privateOnly };
template <>
struct EnumInfo<TreatmentBillingFilter> {
  static constexpr const char* typeName = "TreatmentBillingFilter";
  static constexpr std::array<const char*, 4> names = {"all", "gkv", "bg", "privateOnly"};
};

// result of saving a PDF
enum class PdfSaveOutcome { saved, cancelled, failed };
template <>
struct EnumInfo<PdfSaveOutcome> {
  static constexpr const char* typeName = "PdfSaveOutcome";
  static constexpr std::array<const char*, 3> names = {"saved", "cancelled", "failed"};
};

// result of handing a PDF to the printer
enum class PdfPrintOutcome { handedOver, cancelled, invalid };
template <>
struct EnumInfo<PdfPrintOutcome> {
  static constexpr const char* typeName = "PdfPrintOutcome";
  static constexpr std::array<const char*, 3> names = {"handedOver", "cancelled", "invalid"};
};

// --- Statutory insurance billing

// test indicator of a billing file
enum class Gkv302TestIndicator { test, trial, live };
template <>
struct EnumInfo<Gkv302TestIndicator> {
  static constexpr const char* typeName = "Gkv302TestIndicator";
  static constexpr std::array<const char*, 3> names = {"test", "trial", "live"};
};

// why no data acceptance office could be found for a payer
enum class GkvPayerRouteFailure { unknownPayer, noDecryptingPoint, stateRequired };
template <>
struct EnumInfo<GkvPayerRouteFailure> {
  static constexpr const char* typeName = "GkvPayerRouteFailure";
  static constexpr std::array<const char*, 3> names = {"unknownPayer", "noDecryptingPoint", "stateRequired"};
};

// weight of a finding of the billing-file validator
enum class GkvIssueSeverity { error, warning, info };
template <>
struct EnumInfo<GkvIssueSeverity> {
  static constexpr const char* typeName = "GkvIssueSeverity";
  static constexpr std::array<const char*, 3> names = {"error", "warning", "info"};
};

// kind of a page of the accompanying papers
enum class GkvShipmentPageKind { coverLetter, overview, paperInvoice, coverSheet, packingList };
template <>
struct EnumInfo<GkvShipmentPageKind> {
  static constexpr const char* typeName = "GkvShipmentPageKind";
  static constexpr std::array<const char*, 5> names = {"coverLetter", "overview", "paperInvoice",
                                                       "coverSheet", "packingList"};
};

// --- Communication

// format of an e-mail body: html when the trimmed body contains a match of the pattern "<[a-zA-Z][\s\S]*>",
// else plainText
enum class EmailBodyFormat { plainText, html };
template <>
struct EnumInfo<EmailBodyFormat> {
  static constexpr const char* typeName = "EmailBodyFormat";
  static constexpr std::array<const char*, 2> names = {"plainText", "html"};
};

// kind of an invoice attachment of an e-mail
enum class EmailAttachmentKind { invoice, paymentReminder, dunning, partialPayment };
template <>
struct EnumInfo<EmailAttachmentKind> {
  static constexpr const char* typeName = "EmailAttachmentKind";
  static constexpr std::array<const char*, 4> names = {"invoice", "paymentReminder", "dunning",
                                                       "partialPayment"};
};

// status of an appointment as an e-mail presents it
enum class EmailAppointmentStatus { newAppointment, moved, canceled, none };
template <>
struct EnumInfo<EmailAppointmentStatus> {
  static constexpr const char* typeName = "EmailAppointmentStatus";
  static constexpr std::array<const char*, 4> names = {"newAppointment", "moved", "canceled", "none"};
};

// why an e-mail waits in the outbox
enum class PendingMailMode { approval, review, newAppointments };
template <>
struct EnumInfo<PendingMailMode> {
  static constexpr const char* typeName = "PendingMailMode";
  static constexpr std::array<const char*, 3> names = {"approval", "review", "newAppointments"};
};

// state of a held e-mail on the backend
enum class RemoteMailState { pending, done, gone };
template <>
struct EnumInfo<RemoteMailState> {
  static constexpr const char* typeName = "_RemoteMailState";
  static constexpr std::array<const char*, 3> names = {"pending", "done", "gone"};
};

// result of preparing the e-mail about a booking-request decision
enum class RequestDecisionMailOutcome { prepared, skipped, nothingToReport, failed };
template <>
struct EnumInfo<RequestDecisionMailOutcome> {
  static constexpr const char* typeName = "RequestDecisionMailOutcome";
  static constexpr std::array<const char*, 4> names = {"prepared", "skipped", "nothingToReport", "failed"};
};

// --- Questionnaires, signatures and practice documents

// verdict of the signature check on a drawn signature
enum class SignatureVerdict { signature, scribble, empty, unknown };
template <>
struct EnumInfo<SignatureVerdict> {
  static constexpr const char* typeName = "SignatureVerdict";
  static constexpr std::array<const char*, 4> names = {"signature", "scribble", "empty", "unknown"};
};

// state of a signature field while it is checked
enum class SignatureFieldStatus { idle, checking, accepted, rejected };
template <>
struct EnumInfo<SignatureFieldStatus> {
  static constexpr const char* typeName = "SignatureFieldStatus";
  static constexpr std::array<const char*, 4> names = {"idle", "checking", "accepted", "rejected"};
};

// what still keeps a document from being signed
enum class DocumentSigningBlock { unread, answersMissing, placeMissing, unsigned_, verifying };
template <>
struct EnumInfo<DocumentSigningBlock> {
  static constexpr const char* typeName = "DocumentSigningBlock";
  static constexpr std::array<const char*, 5> names = {"unread", "answersMissing", "placeMissing", "unsigned",
                                                       "verifying"};
};

// kind of a block of a practice document (see DocumentBlock)
enum class DocumentBlockKind { heading, bullet, paragraph, checkbox, yesNo, freeText };
template <>
struct EnumInfo<DocumentBlockKind> {
  static constexpr const char* typeName = "DocumentBlockKind";
  static constexpr std::array<const char*, 6> names = {"heading",  "bullet", "paragraph",
                                                       "checkbox", "yesNo",  "freeText"};
};

// kind of fee agreement: coPayment when the prescription's form type is statutory, statutoryBlanko, dentist
// or dischargeManagement (without a form type: when the caller asks for it), else fee
enum class FeeAgreementKind { fee, coPayment };
template <>
struct EnumInfo<FeeAgreementKind> {
  static constexpr const char* typeName = "FeeAgreementKind";
  static constexpr std::array<const char*, 2> names = {"fee", "coPayment"};
};

// pen of the body drawing (normal strokes or pain marks)
enum class FormDrawingPen { normal, pain };
template <>
struct EnumInfo<FormDrawingPen> {
  static constexpr const char* typeName = "FormDrawingPen";
  static constexpr std::array<const char*, 2> names = {"normal", "pain"};
};

// --- Examinations

// why the AI filling of an examination failed
enum class ExaminationFillErrorKind { network, rateLimited, tooLarge, noSpeech, forbidden, server };
template <>
struct EnumInfo<ExaminationFillErrorKind> {
  static constexpr const char* typeName = "ExaminationFillErrorKind";
  static constexpr std::array<const char*, 6> names = {"network",  "rateLimited", "tooLarge",
                                                       "noSpeech", "forbidden",   "server"};
};

// phase of the examination recording screen
enum class ExaminationRecordingPhase { ready, recording, paused, filling, failed };
template <>
struct EnumInfo<ExaminationRecordingPhase> {
  static constexpr const char* typeName = "ExaminationRecordingPhase";
  static constexpr std::array<const char*, 5> names = {"ready", "recording", "paused", "filling", "failed"};
};

// --- Staff and working time

// where a day's working time comes from
enum class WorkingTimeSource { appointments, vacation, sickness, trainingPaid, holiday, manual, none };
template <>
struct EnumInfo<WorkingTimeSource> {
  static constexpr const char* typeName = "WorkingTimeSource";
  static constexpr std::array<const char*, 7> names = {"appointments", "vacation", "sickness", "trainingPaid",
                                                       "holiday",      "manual",   "none"};
};

// --- Practice settings (the choices of the settings page; each stands for a practice setting)

// calendar grid of 15, 20, 30 or 60 minutes
enum class SlotLength { minutes15, minutes20, minutes30, minutes60 };
template <>
struct EnumInfo<SlotLength> {
  static constexpr const char* typeName = "SlotLength";
  static constexpr std::array<const char*, 4> names = {"minutes15", "minutes20", "minutes30", "minutes60"};
};

// whether appointments default to single or double units
enum class DoubleSessionOption { single, doubleOnly };
template <>
struct EnumInfo<DoubleSessionOption> {
  static constexpr const char* typeName = "DoubleSessionOption";
  static constexpr std::array<const char*, 2> names = {"single", "doubleOnly"};
};

// print format of appointment overviews
enum class AppointmentPrintFormatOption { ask, a4, a5, a6 };
template <>
struct EnumInfo<AppointmentPrintFormatOption> {
  static constexpr const char* typeName = "AppointmentPrintFormatOption";
  static constexpr std::array<const char*, 4> names = {"ask", "a4", "a5", "a6"};
};

// whether the calendar shows weekends
enum class WeekendOption { allowed, notAllowed };
template <>
struct EnumInfo<WeekendOption> {
  static constexpr const char* typeName = "WeekendOption";
  static constexpr std::array<const char*, 2> names = {"allowed", "notAllowed"};
};

// whether breaks appear as absences in the calendar
enum class BreakDisplayOption { plain, asAbsence };
template <>
struct EnumInfo<BreakDisplayOption> {
  static constexpr const char* typeName = "BreakDisplayOption";
  static constexpr std::array<const char*, 2> names = {"plain", "asAbsence"};
};

// who closes a month of working time
enum class WorkingTimeApprovalOption { adminCloses, approvalRequired };
template <>
struct EnumInfo<WorkingTimeApprovalOption> {
  static constexpr const char* typeName = "WorkingTimeApprovalOption";
  static constexpr std::array<const char*, 2> names = {"adminCloses", "approvalRequired"};
};

// room management on or off
enum class RoomManagementOption { enabled, disabled };
template <>
struct EnumInfo<RoomManagementOption> {
  static constexpr const char* typeName = "RoomManagementOption";
  static constexpr std::array<const char*, 2> names = {"enabled", "disabled"};
};

// home visits on or off
enum class HomeVisitsOption { enabled, disabled };
template <>
struct EnumInfo<HomeVisitsOption> {
  static constexpr const char* typeName = "HomeVisitsOption";
  static constexpr std::array<const char*, 2> names = {"enabled", "disabled"};
};

// online booking off, with confirmation, or booked at once
enum class OnlineBookingOption { off, confirm, instant };
template <>
struct EnumInfo<OnlineBookingOption> {
  static constexpr const char* typeName = "OnlineBookingOption";
  static constexpr std::array<const char*, 3> names = {"off", "confirm", "instant"};
};

// generated letterhead or the practice's own stationery
enum class LetterStationeryOption { generated, ownStationery };
template <>
struct EnumInfo<LetterStationeryOption> {
  static constexpr const char* typeName = "LetterStationeryOption";
  static constexpr std::array<const char*, 2> names = {"generated", "ownStationery"};
};

// whether letters print the sender line
enum class LetterSenderLineOption { shown, hidden };
template <>
struct EnumInfo<LetterSenderLineOption> {
  static constexpr const char* typeName = "LetterSenderLineOption";
  static constexpr std::array<const char*, 2> names = {"shown", "hidden"};
};

// --- Accounts, sessions and device lock

// who acts on the device
enum class ActiveAccessType { none, authenticatedUser, localUser, therapist };
template <>
struct EnumInfo<ActiveAccessType> {
  static constexpr const char* typeName = "ActiveAccessType";
  static constexpr std::array<const char*, 4> names = {"none", "authenticatedUser", "localUser", "therapist"};
};

// result of checking a PIN
enum class PinVerificationResult { success, missingPin, invalidPin, unavailable, forbidden };
template <>
struct EnumInfo<PinVerificationResult> {
  static constexpr const char* typeName = "PinVerificationResult";
  static constexpr std::array<const char*, 5> names = {"success", "missingPin", "invalidPin", "unavailable",
                                                       "forbidden"};
};

// what the device-session heartbeat decides about a sign-out request
enum class HeartbeatSignOutDecision { signOut, clearSignOutFields, keepSignOutFields };
template <>
struct EnumInfo<HeartbeatSignOutDecision> {
  static constexpr const char* typeName = "HeartbeatSignOutDecision";
  static constexpr std::array<const char*, 3> names = {"signOut", "clearSignOutFields", "keepSignOutFields"};
};

// state of the login screen
enum class LoginScreenState { initial, sendingLink, emailSent, password, registrationSent };
template <>
struct EnumInfo<LoginScreenState> {
  static constexpr const char* typeName = "LoginScreenState";
  static constexpr std::array<const char*, 5> names = {"initial", "sendingLink", "emailSent", "password",
                                                       "registrationSent"};
};

// what happens when the device lock ends
enum class LockResumeAction { none, check, forceRestart };
template <>
struct EnumInfo<LockResumeAction> {
  static constexpr const char* typeName = "LockResumeAction";
  static constexpr std::array<const char*, 3> names = {"none", "check", "forceRestart"};
};

// --- Application shell and shared components

// entries of the side menu
enum class MainNavItemType {
  calendar,
  patients,
  therapists,
  invoice,
  communication,
  statistics,
  leistungen,
  office,
  profile
};
template <>
struct EnumInfo<MainNavItemType> {
  static constexpr const char* typeName = "MainNavItemType";
  static constexpr std::array<const char*, 9> names = {"calendar",   "patients",      "therapists",
                                                       "invoice",    "communication", "statistics",
                                                       "leistungen", "office",        "profile"};
};

// colour tone of a side-menu badge
enum class MainNavBadgeTone { error, success, warning, medium };
template <>
struct EnumInfo<MainNavBadgeTone> {
  static constexpr const char* typeName = "MainNavBadgeTone";
  static constexpr std::array<const char*, 4> names = {"error", "success", "warning", "medium"};
};

// application-wide keyboard shortcuts
enum class GlobalShortcut { back, help, terminplaner, waitlist, calendarToday, patients, aiScanner, lock };
template <>
struct EnumInfo<GlobalShortcut> {
  static constexpr const char* typeName = "GlobalShortcut";
  static constexpr std::array<const char*, 8> names = {
      "back", "help", "terminplaner", "waitlist", "calendarToday", "patients", "aiScanner", "lock"};
};

// layout of a dialog
enum class DialogAlertKind { message, panel };
template <>
struct EnumInfo<DialogAlertKind> {
  static constexpr const char* typeName = "DialogAlertKind";
  static constexpr std::array<const char*, 2> names = {"message", "panel"};
};

// weight of a divider
enum class DividerWeight { regular, light };
template <>
struct EnumInfo<DividerWeight> {
  static constexpr const char* typeName = "DividerWeight";
  static constexpr std::array<const char*, 2> names = {"regular", "light"};
};

// background a component is drawn on
enum class Surface { dark, light };
template <>
struct EnumInfo<Surface> {
  static constexpr const char* typeName = "Surface";
  static constexpr std::array<const char*, 2> names = {"dark", "light"};
};

// size class of an icon tile
enum class IconTileSize { xs, s, m, l };
template <>
struct EnumInfo<IconTileSize> {
  static constexpr const char* typeName = "IconTileSize";
  static constexpr std::array<const char*, 4> names = {"xs", "s", "m", "l"};
};

// where a hint bubble sits relative to its target
enum class HintBubbleSide { rightOfTarget, leftOfTarget, belowTarget, aboveTarget, centerOfTarget };
template <>
struct EnumInfo<HintBubbleSide> {
  static constexpr const char* typeName = "HintBubbleSide";
  static constexpr std::array<const char*, 5> names = {"rightOfTarget", "leftOfTarget", "belowTarget",
                                                       "aboveTarget", "centerOfTarget"};
};

// source of a captured document (camera photo, scanner, health card, file upload)
enum class CaptureSource { camera, scanner, card, upload };
template <>
struct EnumInfo<CaptureSource> {
  static constexpr const char* typeName = "CaptureSource";
  static constexpr std::array<const char*, 4> names = {"camera", "scanner", "card", "upload"};
};

// error of the health-card reading (see CardReaderException)
enum class CardReaderError {
  unsupportedPlatform,
  noReader,
  noCard,
  notAHealthCard,
  unreadableData,
  communicationFailed
};
template <>
struct EnumInfo<CardReaderError> {
  static constexpr const char* typeName = "CardReaderError";
  static constexpr std::array<const char*, 6> names = {
      "unsupportedPlatform", "noReader", "noCard", "notAHealthCard", "unreadableData", "communicationFailed"};
};

// --- Onboarding

// steps of the first-start wizard
enum class OnboardingStep {
  welcome,
  privacy,
  startMode,
  practice,
  salutation,
  billing,
  noShowFee,
  letterhead,
  duration,
  slotLength,
  calendarOptions,
  homeVisits,
  onlineBooking,
  team,
  therapists,
  workingHours,
  pin,
  import_,
  calendarImport,
  bankConnect,
  domainConnect,
  done
};
template <>
struct EnumInfo<OnboardingStep> {
  static constexpr const char* typeName = "OnboardingStep";
  static constexpr std::array<const char*, 22> names = {
      "welcome",         "privacy",    "startMode",     "practice",       "salutation",
      "billing",         "noShowFee",  "letterhead",    "duration",       "slotLength",
      "calendarOptions", "homeVisits", "onlineBooking", "team",           "therapists",
      "workingHours",    "pin",        "import",        "calendarImport", "bankConnect",
      "domainConnect",   "done"};
};

// start with the demo practice or with an own practice
enum class StartMode { demo, own };
template <>
struct EnumInfo<StartMode> {
  static constexpr const char* typeName = "StartMode";
  static constexpr std::array<const char*, 2> names = {"demo", "own"};
};

// which patients the practice bills
enum class BillingChoice { both, privateOnly, statutoryOnly };
template <>
struct EnumInfo<BillingChoice> {
  static constexpr const char* typeName = "BillingChoice";
  static constexpr std::array<const char*, 3> names = {"both", "privateOnly", "statutoryOnly"};
};

// online booking choice of the wizard
enum class OnlineBookingChoice { off, withConfirmation, instant };
template <>
struct EnumInfo<OnlineBookingChoice> {
  static constexpr const char* typeName = "OnlineBookingChoice";
  static constexpr std::array<const char*, 3> names = {"off", "withConfirmation", "instant"};
};

// single therapist or team
enum class TeamChoice { solo, team };
template <>
struct EnumInfo<TeamChoice> {
  static constexpr const char* typeName = "TeamChoice";
  static constexpr std::array<const char*, 2> names = {"solo", "team"};
};

// phase of the patient import in the wizard
enum class OnboardingImportPhase { idle, mapping, importing, finished };
template <>
struct EnumInfo<OnboardingImportPhase> {
  static constexpr const char* typeName = "OnboardingImportPhase";
  static constexpr std::array<const char*, 4> names = {"idle", "mapping", "importing", "finished"};
};

// --- Statistics

// age filter of the statistics
enum class StatisticsAgeGroup {
  all,
  age0to5,
  age5to15,
  age15to25,
  age25to35,
  age35to45,
  age45to55,
  age55to65,
  age65to75,
  age75to85,
  age86plus
};
template <>
struct EnumInfo<StatisticsAgeGroup> {
  static constexpr const char* typeName = "StatisticsAgeGroup";
  static constexpr std::array<const char*, 11> names = {"all",       "age0to5",   "age5to15",  "age15to25",
                                                        "age25to35", "age35to45", "age45to55", "age55to65",
                                                        "age65to75", "age75to85", "age86plus"};
};

// gender filter of the statistics
enum class StatisticsGender { all, male, female, diverse };
template <>
struct EnumInfo<StatisticsGender> {
  static constexpr const char* typeName = "StatisticsGender";
  static constexpr std::array<const char*, 4> names = {"all", "male", "female", "diverse"};
};

// time range of the statistics
enum class StatisticsTimeRange { all, last30Days, last3Months, last6Months, last12Months };
template <>
struct EnumInfo<StatisticsTimeRange> {
  static constexpr const char* typeName = "StatisticsTimeRange";
  static constexpr std::array<const char*, 5> names = {"all", "last30Days", "last3Months", "last6Months",
                                                       "last12Months"};
};

// time range of the finance charts
enum class FinanceTimeRange { months3, months6, months12, months24 };
template <>
struct EnumInfo<FinanceTimeRange> {
  static constexpr const char* typeName = "FinanceTimeRange";
  static constexpr std::array<const char*, 4> names = {"months3", "months6", "months12", "months24"};
};

// --- Guide character

// kind of the screen element the character points at
enum class TolTargetKind { button, field, toggle, tab, tile, text };
template <>
struct EnumInfo<TolTargetKind> {
  static constexpr const char* typeName = "TolTargetKind";
  static constexpr std::array<const char*, 6> names = {"button", "field", "toggle", "tab", "tile", "text"};
};

// the character's mood
enum class TolMood { idle, thinking, talking };
template <>
struct EnumInfo<TolMood> {
  static constexpr const char* typeName = "TolMood";
  static constexpr std::array<const char*, 3> names = {"idle", "thinking", "talking"};
};

// screen corner the character sits in
enum class TolCorner { topLeft, topRight, bottomLeft, bottomRight };
template <>
struct EnumInfo<TolCorner> {
  static constexpr const char* typeName = "TolCorner";
  static constexpr std::array<const char*, 4> names = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
};

// kind of screen element the character must not cover
enum class TolObstructionKind { bottomBar, dock };
template <>
struct EnumInfo<TolObstructionKind> {
  static constexpr const char* typeName = "TolObstructionKind";
  static constexpr std::array<const char*, 2> names = {"bottomBar", "dock"};
};

// animations
enum class TolMotion {
  bowNod,
  bowDoubleNod,
  bowTilt,
  bowCurtsy,
  joyJump,
  joyDoubleHop,
  joyWiggle,
  fridayDance,
  errorStartle,
  errorFlinch,
  errorScratch,
  openBulb,
  doneConfetti,
  doneCheck,
  waveHand,
  waveHop,
  wavePeek,
  yawnStretch,
  yawnSleepy,
  reconnected,
  sadTear,
  sadDroop,
  sadSigh,
  salute
};
template <>
struct EnumInfo<TolMotion> {
  static constexpr const char* typeName = "TolMotion";
  static constexpr std::array<const char*, 24> names = {
      "bowNod",       "bowDoubleNod", "bowTilt",      "bowCurtsy",   "joyJump",      "joyDoubleHop",
      "joyWiggle",    "fridayDance",  "errorStartle", "errorFlinch", "errorScratch", "openBulb",
      "doneConfetti", "doneCheck",    "waveHand",     "waveHop",     "wavePeek",     "yawnStretch",
      "yawnSleepy",   "reconnected",  "sadTear",      "sadDroop",    "sadSigh",      "salute"};
};

// badge shown beside the character
enum class TolBadgeKind { exclamation, question, bulb, check, wifi };
template <>
struct EnumInfo<TolBadgeKind> {
  static constexpr const char* typeName = "TolBadgeKind";
  static constexpr std::array<const char*, 5> names = {"exclamation", "question", "bulb", "check", "wifi"};
};

// how the character reacts when dragged
enum class TolDragStyle { dangle, kick };
template <>
struct EnumInfo<TolDragStyle> {
  static constexpr const char* typeName = "TolDragStyle";
  static constexpr std::array<const char*, 2> names = {"dangle", "kick"};
};

// massage animations
enum class TolMassageStyle { knead, thumb, stroke, tap };
template <>
struct EnumInfo<TolMassageStyle> {
  static constexpr const char* typeName = "TolMassageStyle";
  static constexpr std::array<const char*, 4> names = {"knead", "thumb", "stroke", "tap"};
};

// mood of an answer of the help assistant
enum class TolReplyMood { happy, sad };
template <>
struct EnumInfo<TolReplyMood> {
  static constexpr const char* typeName = "TolReplyMood";
  static constexpr std::array<const char*, 2> names = {"happy", "sad"};
};

// ---------------------------------------------------------------------------
// Attributes

// PatientDetailTab: the tab label ("Stammdaten", "Rezepte / Termine", ...).
QString label(PatientDetailTab value);

// PrescriptionRequiredField: the field's label ("Rezept-Scan", "Datum", ...).
QString label(PrescriptionRequiredField value);
// The flag of the field: true for date, insuranceCompany, patientName,
// birthDate, doctor and gkvIcd10.
bool isListedByLabel(PrescriptionRequiredField value);
// A prescription's missing fields by label: the labels of the missing fields
// whose flag is true, in the order given.
QStringList missingFieldLabels(const QList<PrescriptionRequiredField>& missing);

// BankImportField: a key equal to the value's name, and a label
// ("Buchungstag", "Betrag", ...).
QString bankImportKey(BankImportField value);
QString label(BankImportField value);
std::optional<BankImportField> bankImportFieldFromKey(const QString& key);

// Gkv302TestIndicator: the one-character code of the UNB segment ("0", "1",
// "2") and the one-letter prefix of the physical file name ("T", "T", "E").
QString unbCode(Gkv302TestIndicator value);
QString fileNamePrefix(Gkv302TestIndicator value);
// test -> test, trial -> trial, live -> live.
Gkv302TestIndicator gkv302TestIndicatorOf(GkvBillingPhase phase);

// EmailBodyFormat of a body: html when the trimmed body contains a match of
// "<[a-zA-Z][\s\S]*>", else plainText.
EmailBodyFormat emailBodyFormatOf(const QString& body);

// EmailAttachmentKind: the attachment's label ("Rechnung", ...).
QString label(EmailAttachmentKind value);

// FeeAgreementKind: title ("Honorarvereinbarung", "Zuzahlungsvereinbarung").
QString feeAgreementTitle(FeeAgreementKind value);
// coPayment for the form types statutory, statutoryBlanko, dentist and
// dischargeManagement, fee for the others; without a (readable) form type:
// coPayment when `coPaymentWithoutFormType` (the patient is
// statutorily insured), else fee.
FeeAgreementKind feeAgreementKindFor(std::optional<PrescriptionFormType> formType,
                                     bool coPaymentWithoutFormType);
FeeAgreementKind feeAgreementKindFor(const std::optional<QString>& formTypeText,
                                     bool coPaymentWithoutFormType);

// FormDrawingPen: a code equal to the value's name; normal by default.
QString penCode(FormDrawingPen value);
FormDrawingPen formDrawingPenFromCode(const std::optional<QString>& code);

// WorkingTimeSource: label ("Aus Terminen", "Urlaub", ..., "Bearbeitet", none the empty text).
QString label(WorkingTimeSource value);

// DividerWeight: the height of the space the divider takes and its inset at
// both ends (regular 16 and 16, light 9 and 32).
struct DividerMetrics {
  double height;
  double inset;
};
DividerMetrics dividerMetrics(DividerWeight value);

// IconTileSize: side of the square tile, icon size, corner radius and size of
// a text shown instead of an icon (drawn with font weight kIconTileTextWeight).
struct IconTileMetrics {
  double side;
  double iconSize;
  double cornerRadius;
  double textSize;
};
inline constexpr int kIconTileTextWeight = 600;
IconTileMetrics iconTileMetrics(IconTileSize value);

}  // namespace tolvane
