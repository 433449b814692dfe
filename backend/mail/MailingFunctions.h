#pragma once
// The e-mails a practice writes itself: to one patient or to a selection of
// its patients, and the requests to sign open documents. The practice is
// always the caller's, and a member needs the messages right (Tables.h).
//
// The application keeps patients' names and addresses encrypted; this
// server cannot read them. So the caller adds, per recipient, the plain
// values a delivery needs (`recipients`: [{"patient_id", "email",
// "first_name", "last_name"}]). They serve that delivery only: the kept
// `sent_email` rows hold the address as the patient row stores it and the
// texts before they were filled for a recipient.
//
// `send_selection_email` {"patient_ids": [id…], "recipients": […],
// "subject", "body", "is_html"?, "selection_context"?: {"selection_count",
// "age_group_label", "gender_label", "time_range_label"},
// "ignore_unsubscribe"?, "calendar_appointment_ids"?: [id…]}:
// - a message to one patient that names appointments carries their calendar
//   file ("Termine.ics"): those of that patient and practice that are
//   neither deleted nor cancelled, any other id left out;
// - more than `MailingLimits::maxRecipients` ids: 400 "too_many_recipients"
//   with "limit"; more mails in the last hour than the practice may send:
//   429 "rate_limited"; a practice that sends no messages: 409
//   "messaging_disabled";
// - an id of another practice, of a deleted or unknown patient, or without
//   a usable address among the recipients counts as failed and gets no mail;
//   a patient who gets letters (`postal_dispatch`) is skipped, one who
//   unsubscribed (`newsletter_enabled` false) too, unless the request names
//   exactly one patient and sets `ignore_unsubscribe` (a direct answer a
//   person writes); for more ids it is ignored;
// - each mail has the placeholders of the direct mail filled for its
//   recipient ({{anrede_lieb}}, {{anrede_formell}}, {{patient_vorname}},
//   {{patient_nachname}}, {{patient_vollname}}, {{praxis_name}},
//   {{anzahl_auswahl}}, {{statistik_zeitraum}}, {{statistik_altersgruppe}},
//   {{statistik_geschlecht}}); `is_html` sends the body as the practice's
//   markup (the values escaped) with its text as the alternative;
// - answer {"ok", "sent", "skipped", "failed", "skipped_unsubscribed",
//   "skipped_postal"}; `ok` is true when at least one mail went out and none
//   failed.
//
// `request_patient_consents` {"mode": "preview"|"send", "templates"?:
// {"formal"|"informal": {"subject", "body_text"}}, "recipients": [{"patient_id",
// "email", "first_name", "last_name", "formal", "documents": [title…],
// "appointment"}]}: the patients the application found with open documents
// (which needs the composed texts only it has). Counts, at the top level of
// the answer: `missing` (patients of the practice with open documents),
// `no_email`, `postal`, `unsubscribed`, `recently_requested` (a request went
// out to them within `MailingLimits::requestPauseDays`), `sendable`.
// "preview" adds `samples`, one per form of address with sendable patients:
// {form, count, patient_name, recipient_email, subject, body_text,
// cta_message, cta_label, greeting, documents, appointment,
// subject_template, body_template}; templates carry {{anrede}},
// {{unterlagen}} and {{termin}}. "send" delivers to at most
// `MailingLimits::batchSize` sendable patients and answers {"ok", "sent",
// "failed", "remaining"} beside the counts; a delivered request marks its
// patient as recently requested, so the next call sends the next batch.
// 409 "messaging_disabled" when the practice sends no messages.

#include <QtGlobal>

namespace tolvane::backend {

class Engine;
class FunctionRegistry;
class MailDelivery;

struct MailingLimits {
  int maxRecipients = 500;
  int batchSize = 20;
  int requestPauseDays = 7;
};

void installMailingFunctions(FunctionRegistry& functions, Engine& engine, MailDelivery& delivery,
                             MailingLimits limits = {});

}  // namespace tolvane::backend
