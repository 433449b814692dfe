#pragma once
// A letter the practice prints and posts itself: the `sent_email` row with
// provider "letter", pending until the practice marks it as sent, which is
// what the practice's letter list shows; beside it the `letter_dispatch`
// record of that letter, queued (the local backend has no letter service
// of its own that would take it further).

#include "rest/Engine.h"

namespace tolvane::backend {

struct LetterTask {
  qint64 office = 0;
  qint64 patientId = 0;
  QString kind;     // the row's template identifier ("invoice", "co_payment_request", …)
  QString subject;  // the subject the letter list shows
  Json metadata = Json::object();  // what rebuilds the letter's document (invoice_id, type, …)
  std::optional<qint64> prescriptionId;
};

// Writes the letter row and its dispatch record; answers the letter row's id.
qint64 queueLetter(Engine& engine, const Actor& actor, const LetterTask& letter);

}  // namespace tolvane::backend
