#pragma once
// Which entries a prescription still lacks. One record,
// `PrescriptionCompleteness`, is built from a stored prescription here (the
// prescription editor builds the same record from its form) and gives the
// one ordered list of (field, filled) pairs that the completeness card, the
// form marks and the calendar's "missing prescription fields" mark read.
// The labels and the required flags are those of PrescriptionRequiredField
// (model/FeatureEnums.h).

#include "data/readmodels/AppointmentFlags.h"
#include "model/FeatureEnums.h"
#include "model/Prescription.h"
#include "model/StoredEnums.h"

#include <QDate>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

struct PrescriptionCompleteness {
  bool hasScan = false;
  std::optional<DateTime> date;
  std::optional<qint64> numberOfAppointments;
  std::optional<InsuranceType> insuranceType;
  std::optional<QString> insuranceCompany;
  std::optional<QString> diagnosis;
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<DateTime> birthDate;
  std::optional<QString> street;
  std::optional<QString> houseNumber;
  std::optional<QString> zipCode;
  std::optional<QString> city;
  std::optional<QString> doctor;
  std::optional<QString> doctorPhone;
  std::optional<QString> doctorStreet;
  std::optional<QString> doctorHouseNumber;
  std::optional<QString> doctorZipCode;
  std::optional<QString> doctorCity;
  // The statutory pairs are listed: a statutory form type, or (without a
  // recognised form type) statutory insurance.
  bool statutoryChecks = false;
  bool hasCategory = false;
  bool hasCoPaymentStatus = false;
  std::optional<QString> bsnr;
  std::optional<QString> lanr;
  std::optional<QString> icd10Code;
  std::optional<QString> indicationKey;
  // Every statutory form but the dentist's needs an ICD-10 code; so does a
  // prescription without a recognised form type.
  bool icd10Required = true;

  static PrescriptionCompleteness of(const Prescription& prescription, bool withStatutoryFields = true);

  // The pairs in their fixed order: the twelve general ones (the insurer
  // only for statutory insurance), then the six statutory ones when checked
  // (ICD-10 only when required).
  QList<PrescriptionFieldState> fields() const;
};

// Whether the statutory pairs apply, and whether the ICD-10 code is needed,
// from the form type text and (without a recognised one) the insurance.
bool completenessChecksStatutory(const std::optional<QString>& formType, std::optional<InsuranceType> insuranceType,
                                 bool withStatutoryFields = true);
bool completenessNeedsIcd10(const std::optional<QString>& formType);

// Present and not blank.
bool isFilledText(const std::optional<QString>& text);

// The appointment read model's completeness check: the practice's statutory
// flag decides whether the statutory pairs are listed at all.
PrescriptionFieldCheck prescriptionFieldCheck(const Prescription& prescription, bool gkvEnabled);

}  // namespace tolvane
