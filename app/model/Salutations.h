#pragma once
// How the practice addresses a patient in its texts: the placeholders of
// its templates with their descriptions, the filling of letters and dialog
// texts, greetings by gender, the salutation the practice and the patient
// chose, titles, and the recipient lines of a letter's address window.
// Pure rules; the backend fills the placeholders of the e-mails it sends.

#include "core/DateTime.h"
#include "model/StoredEnums.h"

#include "model/GermanGenitive.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

struct Patient;
struct Prescription;

struct PlaceholderInfo {
  QString placeholder;  // with its braces: "{{praxis_name}}"
  QString description;  // as the editors show it
  bool operator==(const PlaceholderInfo&) const = default;
};

// The placeholder with that name ("praxis_name"), with its description.
PlaceholderInfo placeholderInfo(const QString& name);
// The placeholders a template offers, by its key, in their order; another
// key offers the general list.
QList<PlaceholderInfo> templatePlaceholders(const QString& templateKey);
// templatePlaceholders of the key of a template title.
QList<PlaceholderInfo> placeholdersForTitle(const QString& title);
// The statistics direct mail's list.
QList<PlaceholderInfo> directMailPlaceholders();

// A letter's or dialog's text with the patient's greeting and names and
// the practice name filled in, the appointment and invoice placeholders
// emptied; every other placeholder stays.
QString fillLetterPlaceholders(const Patient& patient, const QString& practiceName, const QString& text);

// What a template is filled with beyond the patient: the practice, the
// appointment it is about, the invoice and the prescription, each as the
// text shows it ("24.03.2026", "14:30", "45,00 €"); empty when not known.
struct TemplateFacts {
  QString practiceName;
  QString practicePhone;
  QString bankDetails;      // "Bankverbindung: …" lines, or empty
  QString appointmentDate;  // the next appointment's day
  QString appointmentTime;  // and time, without "Uhr"
  QString appointmentList;  // one "- 24.03.2026, 14:30 Uhr bei Tina" line each
  QString therapistName;
  QString tasks;
  QString invoiceNumber;
  QString invoiceAmount;
  QString openAmount;
  QString receivedAmount;
  QString dunningFee;
  QString dunningDays;
  QString prescriptionDate;
  QString coPaymentAmount;
  QString paymentDeadline;
};

// A template's text with every placeholder a template offers (the
// selection mail's own ones aside) filled from the patient and the facts.
QString fillTemplatePlaceholders(const Patient& patient, const TemplateFacts& facts, const QString& text);

// The appointment facts of a patient's upcoming appointments (start, the
// therapist's first name), soonest first; the first one is the one a
// reminder names.
struct UpcomingAppointment {
  qint64 id = 0;
  DateTime start = DateTime::fromMicrosecondsSinceEpoch(0, false);
  QString therapistFirstName;
};
void setAppointmentFacts(TemplateFacts& facts, QList<UpcomingAppointment> appointments);

// "male", "female", "diverse" or "unknown".
QString normalizedGender(const std::optional<QString>& gender);
// "Liebe", "Lieber" or "Hallo".
QString informalGreetingWord(const std::optional<QString>& gender);
// "Sehr geehrte Frau <last>", "Sehr geehrter Herr <last>", else
// "Guten Tag <first> <last>" trimmed.
QString formalGreeting(const std::optional<QString>& gender, const QString& firstName, const QString& lastName);

SalutationPolicy parseSalutationPolicy(const std::optional<QString>& text);
std::optional<Salutation> parsePatientSalutation(const std::optional<QString>& text);
// The patient's own choice, else formal for a formal practice, else
// informal (also for "ask").
Salutation resolveSalutation(const std::optional<QString>& practicePolicy, const std::optional<QString>& patientChoice);
// Formal only for "formal" (trimmed, any case).
Salutation parseSalutation(const std::optional<QString>& text);

// A title as the letters print it: the label of a known title ("Dr. med.")
// by its name or label in any case and spacing, empty for none, any other
// text trimmed.
QString normalizeTitle(const std::optional<QString>& title);

// The four lines of a recipient's address window; patient and prescription
// may each be absent.
QString recipientTitleLine(const Patient* patient);
QString recipientNameLine(const Patient* patient, qint64 number, const Prescription* prescription);
QString recipientStreetLine(const Patient* patient, const Prescription* prescription);
QString recipientCityLine(const Patient* patient, const Prescription* prescription);

// Every en dash and em dash as "-".
QString replaceLongDashes(const QString& text);


}  // namespace tolvane
