#pragma once
// A remedy prescription (Heilmittelverordnung) of a patient: what the paper
// form says, the practice's processing state and the co-payment collection;
// its links to the practice's treatments; and the small rules that derive a
// statutory prescription's form type, category and co-payment status.

#include "core/CommonText.h"
#include "core/CompactOptional.h"
#include "core/DateTime.h"
#include "core/PackedText.h"
#include "core/Json.h"
#include "model/StoredEnums.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace tolvane {

struct Patient;

struct Prescription {
  static constexpr const char* kTable = "prescription";

  // The texts a prescription seldom carries (the doctor's stamp, the scan,
  // the notes of an abort or a consultation, the corrections) are RareText:
  // 8 bytes each while unset, the texts its form always fills stay inline.
  // The keys of a few values each (form type, insured type, category,
  // co-payment status, therapy type, lead symptoms, indication key) are
  // CommonOptionalText: 8 bytes, the text held once for every row. The
  // texts the form always fills (the patient's copied name and address, the
  // doctor, the diagnosis) are PackedText: 8 bytes, their characters in a
  // block of their own, one byte each where they can be, a repeated one
  // shared within the result it was read with.
  CompactOptional<qint64> id;
  DateTime createdAt = DateTime::now();
  CompactOptional<DateTime> date;  // shown as "Ausstellungsdatum"
  CompactOptional<qint64> patientId;
  CompactOptional<qint64> officeId;
  CompactOptional<qint64> numberOfAppointments;  // prescribed treatment units
  CommonOptionalText insuredType;          // value name of InsuranceType
  PackedText insuranceCompany;
  PackedText firstName;
  PackedText lastName;
  CompactOptional<DateTime> birthDate;  // local midnight
  PackedText patientStreet;
  PackedText patientHouseNumber;
  PackedText patientZipCode;
  PackedText patientCity;
  PackedText diagnosis;
  PackedText doctor;
  RareText additionalDoctor;
  // The prescribing doctor's stamp as printed.
  RareText officeName;
  RareText officeStreet;
  RareText officeHouseNumber;
  RareText officeZipCode;
  RareText officeCity;
  RareText officePhone;
  RareText officeFax;
  RareText scanImagePath;
  RareText scanImageUrl;
  bool deleted = false;
  bool manuallyBillable = false;
  // Patient keys whose differences from the patient record were dismissed.
  QStringList dismissedPatientDiffKeys;
  CompactOptional<DateTime> noMoreAppointmentsConfirmedAt;
  RareText confirmNoAppointmentsToken;
  CompactOptional<DateTime> anamnesisCompletedAt;
  CompactOptional<DateTime> billingClosedAt;
  RareText type;                                  // "orphan" marks the placeholder prescription
  CommonOptionalText prescriptionCategory;  // stored key of GkvPrescriptionCategory
  CompactOptional<DateTime> issueDate;            // local midnight
  PackedText doctorBsnr;
  PackedText doctorLanr;
  CommonOptionalText indicationKey;  // "Diagnosegruppe"
  PackedText icd10Code;
  RareText approvalMark;
  CommonOptionalText coPaymentStatus;  // "liable" or "exempt"
  CompactOptional<qint64> unitsPerAppointment;
  // Stored key of PrescriptionFormType. The backend knows no "bundeswehr";
  // it is carried there as form_type "other" with form_variant "bundeswehr".
  CommonOptionalText formType;
  CommonOptionalText therapyType;  // value name of AppointmentType
  CompactOptional<DateTime> accidentDate;  // local midnight
  RareText caseNumber;
  CompactOptional<qint64> accidentInsurerId;
  bool isFollowUp = false;
  bool urgent = false;
  RareText interruptionMark;
  CompactOptional<qint64> frequencyPerWeekMin;
  CompactOptional<qint64> frequencyPerWeekMax;
  CompactOptional<DateTime> validUntil;  // local midnight of the last valid day
  CompactOptional<qint64> coPaymentCollectedCents;
  CompactOptional<DateTime> coPaymentCollectedAt;
  CompactOptional<DateTime> coPaymentClarifiedAt;
  CompactOptional<DateTime> activatedAt;
  CompactOptional<qint64> selfPayTreatmentId;
  CompactOptional<qint64> selfPayCount;
  RareText coPaymentReceiptNumber;
  CompactOptional<DateTime> coPaymentReminderSentAt;
  RareText coPaymentAttempts;  // opaque to the entity
  CompactOptional<DateTime> treatmentAbortedAt;  // "Behandlungsabbruch"
  RareText abortReason;
  bool imported = false;
  CommonOptionalText leadSymptoms;  // distinct letters of a, b, c in order ("Leitsymptomatik")
  RareText leadSymptomText;
  bool therapyReportRequested = false;
  bool homeVisit = false;
  CompactOptional<DateTime> approvalDate;
  RareText accidentMark;  // "1", "2" or "3"
  bool bvgSer = false;
  PackedText therapyGoals;
  CompactOptional<DateTime> doctorConsultFrequencyAt;
  RareText doctorConsultFrequencyNote;
  CompactOptional<DateTime> doctorConsultGroupAt;
  RareText doctorConsultGroupNote;
  RareText correctionLog;  // opaque to the entity
  bool videoTherapyExcluded = false;
  bool extendedOutpatientPhysio = false;
  RareText personnelNumber;
  CompactOptional<DateTime> gkvBundleHandedOverAt;

  // Never fails on a missing or unparsable value; only the strictly typed
  // numbers and booleans raise EntityReadError on a value of the wrong kind.
  static Prescription fromJson(const Json& row);
  // The 85 backend keys (form_variant included), encrypted.
  Json toJson() const;

  // The fields a copy may replace. The plain ones: a value replaces,
  // nothing keeps. The doubly optional ones: outer empty keeps, an inner
  // empty clears. Every other field (id and createdAt included) is kept.
  struct Changes {
    std::optional<bool> manuallyBillable;
    std::optional<QStringList> dismissedPatientDiffKeys;
    std::optional<bool> isFollowUp;
    std::optional<bool> videoTherapyExcluded;

    std::optional<std::optional<DateTime>> date;
    std::optional<std::optional<qint64>> numberOfAppointments;
    std::optional<std::optional<QString>> diagnosis;
    std::optional<std::optional<QString>> doctor;
    std::optional<std::optional<DateTime>> billingClosedAt;
    std::optional<std::optional<QString>> prescriptionCategory;
    std::optional<std::optional<QString>> coPaymentStatus;
    std::optional<std::optional<qint64>> unitsPerAppointment;
    std::optional<std::optional<QString>> formType;
    std::optional<std::optional<qint64>> frequencyPerWeekMin;
    std::optional<std::optional<qint64>> frequencyPerWeekMax;
    std::optional<std::optional<DateTime>> validUntil;
    std::optional<std::optional<qint64>> coPaymentCollectedCents;
    std::optional<std::optional<DateTime>> coPaymentCollectedAt;
    std::optional<std::optional<DateTime>> activatedAt;
    std::optional<std::optional<QString>> coPaymentReceiptNumber;
    std::optional<std::optional<DateTime>> coPaymentReminderSentAt;
    std::optional<std::optional<QString>> coPaymentAttempts;
    std::optional<std::optional<DateTime>> treatmentAbortedAt;
    std::optional<std::optional<QString>> abortReason;
    std::optional<std::optional<DateTime>> doctorConsultFrequencyAt;
    std::optional<std::optional<QString>> doctorConsultFrequencyNote;
    std::optional<std::optional<DateTime>> doctorConsultGroupAt;
    std::optional<std::optional<QString>> doctorConsultGroupNote;
    std::optional<std::optional<QString>> correctionLog;

    // The form's columns the prescription editor and its save replace.
    std::optional<bool> urgent;
    std::optional<bool> therapyReportRequested;
    std::optional<bool> homeVisit;
    std::optional<bool> bvgSer;
    std::optional<bool> extendedOutpatientPhysio;
    std::optional<std::optional<QString>> insuredType;
    std::optional<std::optional<QString>> insuranceCompany;
    std::optional<std::optional<QString>> firstName;
    std::optional<std::optional<QString>> lastName;
    std::optional<std::optional<DateTime>> birthDate;
    std::optional<std::optional<QString>> patientStreet;
    std::optional<std::optional<QString>> patientHouseNumber;
    std::optional<std::optional<QString>> patientZipCode;
    std::optional<std::optional<QString>> patientCity;
    std::optional<std::optional<QString>> additionalDoctor;
    std::optional<std::optional<QString>> officeName;
    std::optional<std::optional<QString>> officeStreet;
    std::optional<std::optional<QString>> officeHouseNumber;
    std::optional<std::optional<QString>> officeZipCode;
    std::optional<std::optional<QString>> officeCity;
    std::optional<std::optional<QString>> officePhone;
    std::optional<std::optional<QString>> officeFax;
    std::optional<std::optional<QString>> scanImagePath;
    std::optional<std::optional<QString>> scanImageUrl;
    std::optional<std::optional<DateTime>> issueDate;
    std::optional<std::optional<QString>> doctorBsnr;
    std::optional<std::optional<QString>> doctorLanr;
    std::optional<std::optional<QString>> indicationKey;
    std::optional<std::optional<QString>> icd10Code;
    std::optional<std::optional<QString>> approvalMark;
    std::optional<std::optional<QString>> therapyType;
    std::optional<std::optional<DateTime>> accidentDate;
    std::optional<std::optional<QString>> caseNumber;
    std::optional<std::optional<qint64>> accidentInsurerId;
    std::optional<std::optional<QString>> interruptionMark;
    std::optional<std::optional<qint64>> selfPayTreatmentId;
    std::optional<std::optional<qint64>> selfPayCount;
    std::optional<std::optional<QString>> leadSymptoms;
    std::optional<std::optional<QString>> leadSymptomText;
    std::optional<std::optional<DateTime>> approvalDate;
    std::optional<std::optional<QString>> accidentMark;
    std::optional<std::optional<QString>> therapyGoals;
    std::optional<std::optional<QString>> personnelNumber;
  };
  Prescription copyWith(const Changes& changes) const;

  // Whether the prescription is on a statutory form; without a recognised
  // form type the patient's insurance decides.
  bool isStatutoryForm(const Patient& patient) const;
  // Field by field: the read models tell changed rows from unchanged ones.
  bool operator==(const Prescription&) const = default;
};

// Links a prescription to one of the practice's treatments with the
// prescribed count.
struct PrescriptionTreatment {
  static constexpr const char* kTable = "prescription_treatment";

  std::optional<qint64> id;
  DateTime createdAt;  // held in the zone the text states, written back as held
  qint64 officeId = 0;
  qint64 prescriptionId = 0;
  qint64 treatmentId = 0;
  qint64 count = 1;
  std::optional<QString> remedyRole;  // stored key of RemedyRole

  static PrescriptionTreatment fromJson(const Json& row);
  Json toJson() const;
};

// Lead-symptom letters: lower case, blanks and the separators , ; + / &
// removed, then the distinct letters of a, b and c in order; nothing when
// the result is empty or holds any other character.
std::optional<QString> normalizeLeadSymptoms(const std::optional<QString>& text);
// The accident mark "1", "2" or "3" (trimmed); nothing for anything else.
std::optional<QString> normalizeAccidentMark(const std::optional<QString>& text);

// True when the text is exactly the value name "law" of InsuranceType.
bool isStatutoryInsurance(const std::optional<QString>& insuranceType);
// "liable" or "exempt", from the patient's exemption and its last day
// compared with today as calendar days.
QString coPaymentStatusOf(const Patient& patient);
// "blanko" for a blank statutory form, "initial" for every other (or none).
QString gkvPrescriptionCategoryOf(std::optional<PrescriptionFormType> formType);
// The form type a new prescription of a patient with this insurance starts with.
std::optional<PrescriptionFormType> prescriptionFormTypeForInsurance(std::optional<InsuranceType> insuranceType);

}  // namespace tolvane
