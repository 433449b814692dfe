#pragma once
// The practice's own e-mail templates as the server's mails use them: the
// text of a template key is the practice's stored, not deleted template of
// that identifier (when it is not blank), else the shipped default in the
// form of address the mail uses.
//
// The server fills only what it can read. The opening ("{{anrede_lieb}}
// {{patient_vorname}}", "{{anrede_formell}}") greets by name where the
// names are readable here; where the application stored them encrypted it
// becomes "Hallo" or "Guten Tag", which the release turns into the greeting
// by name (withNamedGreeting, MailRender.h). A placeholder without a value
// is left out, never shown in braces.

#include "rest/Engine.h"

#include <QString>
#include <QStringList>

namespace tolvane::backend {

struct TemplateFacts {
  QString appointmentDate;  // "24.03.2026"
  QString appointmentTime;  // "14:30"
  QString appointmentList;  // "- 24.03.2026, 14:30 Uhr bei Tina" lines
  QString invoiceNumber;
  QString invoiceAmount;   // "120,00 €"
  QString receivedAmount;  // "100,00 €"
  QString openAmount;      // "125,00 €"
  QString dunningFee;      // "5,00 €"
  QString dunningDays;     // "14"
  QString prescriptionDate;  // "03.05.2026"
  QString coPaymentAmount;   // "25,00 €"
  QString paymentDeadline;   // "17.05.2026"
  QString bankDetails;       // "Bankverbindung:\nIBAN: …\n", or empty
};

// The practice's bank details as the templates print them, from the
// readable fields of its office row; empty without an IBAN.
QString practiceBankDetails(const Json& office);

// "- 24.03.2026, 14:30 Uhr bei Tina": an appointment row's line in the
// practice's mails (Berlin time; the therapist's first name where it is
// readable); empty for a row without a start.
QString appointmentMailLine(Engine& engine, qint64 office, const Json& appointment);
// The lines of the live appointments an invoice's live items name, by start.
QStringList invoiceAppointmentLines(Engine& engine, qint64 office, qint64 invoiceId);

QString practiceTemplateText(Engine& engine, qint64 office, const QString& identifier, bool formal);
// The shipped default of a template key in that form (empty for an unknown key).
QString defaultTemplateText(const QString& identifier, bool formal);

QString fillPatientTemplate(const QString& text, const Json& patient, const Json& office, bool formal,
                            const TemplateFacts& facts);

}  // namespace tolvane::backend
