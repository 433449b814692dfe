#pragma once
// The practice: its master data (address, contact, invoice header, bank
// account) and every practice-wide setting of the features. One row per
// practice in the table `office`; the address, contact and invoice columns
// are encrypted in the backend.
//
// Enumerated settings are held as their stored texts; the features map them
// to their enumerations (with the defaults those readers give).

#include "core/DateTime.h"
#include "core/Json.h"

#include <QString>
#include <optional>

namespace tolvane {

struct OfficeChanges;

struct Office {
  static constexpr const char* kTable = "office";

  // Master data.
  std::optional<qint64> id;
  std::optional<qint64> slotLength;  // appointment_slot_length, minutes
  std::optional<QString> name;
  std::optional<QString> street;
  std::optional<QString> houseNumber;
  std::optional<QString> zip;
  std::optional<QString> city;
  std::optional<QString> phoneNumber;
  std::optional<QString> fax;
  std::optional<QString> email;
  std::optional<QString> website;
  std::optional<QString> imageUrl;
  std::optional<QString> emailFooterHtml;
  std::optional<QString> invoiceLogoUrl;
  std::optional<QString> invoiceOwnerName;
  std::optional<QString> invoiceTaxNumber;
  std::optional<QString> invoiceVatId;
  std::optional<QString> invoiceBankName;
  std::optional<QString> invoiceIban;
  std::optional<QString> invoiceBic;
  std::optional<QString> brandColor;

  // Calendar, invoices and fees.
  std::optional<bool> showWeekends;
  std::optional<QString> appointmentDurationPreset;  // AppointmentDurationPreset
  std::optional<bool> autoSendPaymentReminders;
  std::optional<qint64> paymentReminderAfterDays;
  std::optional<qint64> dunningAfterReminderDays;
  std::optional<qint64> invoiceDunningAfterDays;
  std::optional<bool> autoSendDunning;
  std::optional<qint64> dunningFeeCents;
  std::optional<QString> patientSalutation;  // SalutationPolicy; written "informal" when null
  std::optional<bool> roomManagementEnabled;
  std::optional<bool> homeVisitsEnabled;
  std::optional<qint64> homeVisitFeeCents;
  std::optional<qint64> homeVisitTravelMinutes;
  std::optional<QString> appointmentPrintFormat;  // "a4", "a5", "a6"; null: ask at each print
  std::optional<QString> noShowFeeMode;           // "fixed", "percent", else no fee
  std::optional<qint64> noShowFeeCents;
  std::optional<qint64> noShowFeePercent;
  std::optional<QString> scanEngine;  // "ai" or "ocr"
  std::optional<QString> questionnairePinHash;
  std::optional<QString> questionnairePinSalt;

  // Online booking, practice status and statutory billing.
  std::optional<bool> onlineBookingEnabled;
  std::optional<bool> onlineBookingAutoConfirm;
  std::optional<QString> firstAppointmentFrom;   // "HH:mm"
  std::optional<QString> firstAppointmentUntil;  // "HH:mm"
  std::optional<DateTime> createdAt;             // not written
  std::optional<QString> bankConnectionStatus;   // not written
  std::optional<DateTime> bankConnectionStartedAt;  // not written
  std::optional<QString> emailDomain;            // not written
  std::optional<QString> emailDomainStatus;      // not written
  std::optional<QString> schedulingMode;         // "fixed" or "roster"; written "fixed" when null
  std::optional<QString> ik;
  std::optional<bool> gkvEnabled;
  std::optional<QString> insuranceScope;  // InsuranceScope
  std::optional<qint64> gkvCoPaymentPercent;      // written 10 when null
  std::optional<qint64> gkvPrescriptionFeeCents;  // written 1000 when null
  std::optional<qint64> defaultUnitsPerAppointmentSetting;
  std::optional<qint64> appointmentGapMinutes;
  bool appointmentGapEnabled = false;
  bool autoCompleteAppointments = false;
  std::optional<qint64> appointmentWindowYears;  // not written
  std::optional<QString> publicId;               // not written
  std::optional<QString> bookingBackgroundColor;
  bool usesOwnLetterStationery = false;
  std::optional<QString> googleMapsUrl;
  std::optional<DateTime> dataResetAt;         // held in UTC
  std::optional<DateTime> importRunningSince;  // held in UTC; not written
  std::optional<DateTime> onboardingCompletedAt;  // not written

  // Letters, permissions, working time, booking limits, billing codes.
  bool letterServiceEnabled = false;
  QString letterServiceMode = QStringLiteral("manual");
  QString letterServiceTypes;  // comma-separated
  QString letterServiceDunningRegistered = QStringLiteral("none");
  std::optional<Json> rolePermissions;  // role name -> permission key -> bool
  std::optional<qint64> invoiceNumberNext;  // not written
  std::optional<bool> showBreaksAsAbsence;
  std::optional<bool> workingTimeApprovalRequired;  // written false when null
  std::optional<qint64> onlineBookingMaxPerWeek;
  std::optional<qint64> onlineBookingMinGapDays;
  bool onlineBookingSameDay = false;
  bool examinationsEnabled = false;
  std::optional<QString> gkvBillingCode;
  std::optional<QString> gkvTariffCode;
  std::optional<QString> gkvBillingPhase;  // GkvBillingPhase
  std::optional<QString> gkvState;         // GkvFederalState code
  std::optional<bool> coPaymentReceiptDuplicate;
  std::optional<bool> askUnitsOnSlotClick;
  std::optional<bool> noShowsAsAppointments;
  std::optional<bool> listNamesLastFirst;
  std::optional<bool> gkvBundlePreview;
  std::optional<bool> hideLetterSenderLine;  // written only when not null

  // Decrypts under "office", then reads every key; no key is required, a
  // key of the wrong JSON type raises EntityReadError.
  static Office fromJson(const Json& row);
  // The backend form in the backend's key order, encrypted under "office".
  Json toJson() const;
  // Given fields replace the held ones (an empty inner value of a nullable
  // field clears it); all other fields are copied.
  Office copyWith(const OfficeChanges& changes) const;
};

// The field list once, so that the changes and the copy cannot drift apart.
#define TOLVANE_OFFICE_FIELDS(X)                                                                       \
  X(id) X(slotLength) X(name) X(street) X(houseNumber) X(zip) X(city) X(phoneNumber) X(fax) X(email)   \
  X(website) X(imageUrl) X(emailFooterHtml) X(invoiceLogoUrl) X(invoiceOwnerName) X(invoiceTaxNumber)  \
  X(invoiceVatId) X(invoiceBankName) X(invoiceIban) X(invoiceBic) X(brandColor) X(showWeekends)        \
  X(appointmentDurationPreset) X(autoSendPaymentReminders) X(paymentReminderAfterDays)                 \
  X(dunningAfterReminderDays) X(invoiceDunningAfterDays) X(autoSendDunning) X(dunningFeeCents)         \
  X(patientSalutation) X(roomManagementEnabled) X(homeVisitsEnabled) X(homeVisitFeeCents)              \
  X(homeVisitTravelMinutes) X(appointmentPrintFormat) X(noShowFeeMode) X(noShowFeeCents)               \
  X(noShowFeePercent) X(scanEngine) X(questionnairePinHash) X(questionnairePinSalt)                    \
  X(onlineBookingEnabled) X(onlineBookingAutoConfirm) X(firstAppointmentFrom) X(firstAppointmentUntil) \
  X(createdAt) X(bankConnectionStatus) X(bankConnectionStartedAt) X(emailDomain) X(emailDomainStatus)  \
  X(schedulingMode) X(ik) X(gkvEnabled) X(insuranceScope) X(gkvCoPaymentPercent)                       \
  X(gkvPrescriptionFeeCents) X(defaultUnitsPerAppointmentSetting) X(appointmentGapMinutes)             \
  X(appointmentGapEnabled) X(autoCompleteAppointments) X(appointmentWindowYears) X(publicId)           \
  X(bookingBackgroundColor) X(usesOwnLetterStationery) X(googleMapsUrl) X(dataResetAt)                 \
  X(importRunningSince) X(onboardingCompletedAt) X(letterServiceEnabled) X(letterServiceMode)          \
  X(letterServiceTypes) X(letterServiceDunningRegistered) X(rolePermissions) X(invoiceNumberNext)      \
  X(showBreaksAsAbsence) X(workingTimeApprovalRequired) X(onlineBookingMaxPerWeek)                     \
  X(onlineBookingMinGapDays) X(onlineBookingSameDay) X(examinationsEnabled) X(gkvBillingCode)          \
  X(gkvTariffCode) X(gkvBillingPhase) X(gkvState) X(coPaymentReceiptDuplicate) X(askUnitsOnSlotClick)  \
  X(noShowsAsAppointments) X(listNamesLastFirst) X(gkvBundlePreview) X(hideLetterSenderLine)

// One optional per field of Office: empty keeps the held value. For a
// nullable field the value is itself optional, so `brandColor =
// std::optional<QString>()` clears the colour.
struct OfficeChanges {
#define TOLVANE_OFFICE_CHANGE(field) std::optional<decltype(Office::field)> field;
  TOLVANE_OFFICE_FIELDS(TOLVANE_OFFICE_CHANGE)
#undef TOLVANE_OFFICE_CHANGE
};

}  // namespace tolvane
