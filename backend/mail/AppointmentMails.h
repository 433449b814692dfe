#pragma once
// The appointment e-mails of a practice, prepared and held for the
// practice's release (`send_pending_email`, MailDelivery.h, sends them).
// The practice is always the caller's.
//
// - `send_new_appointments_email` {"patient_id": id, "hold": true}: the
//   overview of the patient's open appointments (planned or requested, not
//   deleted, no free slot, starting after now). Another practice's or an
//   unknown patient answers 404; `hold` other than true 400. Answers
//   {"ok": true, "skipped": "messaging_disabled"} when the practice sends no
//   messages, "no_open_appointments" without open appointments; without an
//   e-mail address a queued `letter_dispatch` row when the postal address is
//   complete ({"ok": true, "channel": "letter"}), else "no_contact";
//   otherwise one held `sent_email` (status "pending", metadata `hold_kind`
//   "new_appointments" and the appointment ids): {"ok": true, "held": true,
//   "sent_email_id": id, "held_sent_email_ids": [id]}. A held overview of
//   the patient is updated, never a second one made. The e-mail carries
//   a calendar file, one event per listed appointment (the calendar feed's
//   writer), stored in the bucket `documents` under
//   "patients/<office>/<patient>/mails/<uuid>/Termine.ics" and
//   named in the metadata (`attachment_bucket`, `attachment_path`,
//   `attachment_name`, `attachment_type`), as the release attaches files.
//   Its events name the practice and the therapist's first name, as the
//   text does. The text lists one line per appointment ("- 02.03.2026,
//   10:00 Uhr bei Tina"), kept as `metadata.body_text`, and
//   `metadata.appointment_rows` the same as the branded body's table.
// - `send_appointment_change_emails` (no body): per patient with an e-mail
//   address, the future appointments that differ from what the patient was
//   last told (start, end, therapist, cancelled or deleted) go into one
//   held `sent_email` of `hold_kind` "appointment_changes" (a held one of
//   the patient is extended): {"ok": true, "held_sent_email_ids": […]}.
// - `prepare_booking_decision_email` {"patient_id": id}: the answer to the
//   patient's online requests the practice decided (a request is known by
//   the change history's step out of "requested" to "planned" or
//   "canceledByOffice"; only a decision that still stands is answered).
//   Another practice's or an unknown patient answers 404. Answers
//   {"ok": true, "skipped": "no_requests"} for a patient who never asked,
//   "nothing_decided" when every decision is answered already (an answer
//   that left the held state, released or discarded, covers its
//   appointments), "messaging_disabled", "no_email"; otherwise one held
//   `sent_email` of `hold_kind` "booking_decision" listing the confirmed
//   and the declined appointments in lines like the overview's (a held one
//   of the patient is brought up to date): {"ok": true, "held": true,
//   "sent_email_id": id, "held_sent_email_ids": [id]}.
//
// What a patient was told is kept per appointment in a table of the server
// alone (no REST path), written with every prepared e-mail. The patient
// fields the application encrypts stay encrypted here: the address is
// copied as stored, and the texts name dates, times and the therapist's
// first name, never the patient.

#include "rest/Engine.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tolvane::backend {

class FunctionRegistry;
class SqlDb;

// Stores a file the server made: (bucket, path, bytes, content type) →
// whether it was stored.
using StoreServerFile = std::function<bool(const QString&, const QString&, const QByteArray&, const QString&)>;

// `nowMs` gives the current time (milliseconds since the epoch); empty:
// the system clock.
void installAppointmentMailFunctions(FunctionRegistry& functions, SqlDb& db, Engine& engine, StoreServerFile storeFile,
                                     std::function<qint64()> nowMs = {});

}  // namespace tolvane::backend
