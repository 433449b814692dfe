/*
 * Records a letter as two linked rows. The `sent_email` row is inserted first because its id goes
 * into the `letter_dispatch` row, and that same id is what the caller gets back.
 */
#include "mail/LetterTasks.h"

namespace tolvane::backend {

qint64 queueLetter(Engine& engine, const Actor& actor, const LetterTask& letter) {
  Json metadata = letter.metadata.is_object() ? letter.metadata : Json::object();
  // Set after the copy, so a `channel` in the caller's metadata is overwritten; metadata that is
  // not an object counts as empty.
  metadata["channel"] = "letter";
  Json row{{"office_id", letter.office},
           {"patient_id", letter.patientId},
           {"provider", "letter"},
           {"status", "pending"},
           {"template_identifier", letter.kind.toStdString()},
           {"template_title", "Briefversand"},
           {"recipient_email", ""},
           {"subject", letter.subject.toStdString()},
           {"body", ""},
           {"metadata", metadata},
           {"deleted", false}};
  if (letter.prescriptionId) row["prescription_id"] = *letter.prescriptionId;
  const qint64 id = engine.serviceInsert(QStringLiteral("sent_email"), row, actor)["id"].get<qint64>();
  Json dispatch{{"office_id", letter.office},
                {"patient_id", letter.patientId},
                {"sent_email_id", id},
                {"letter_type", "other"},
                {"subject", letter.subject.toStdString()},
                {"pages", 1},
                {"registered", "none"},
                {"status", "queued"},
                {"deleted", false}};
  // Taken from the metadata as it stands; a letter about no invoice leaves the field out.
  if (metadata.contains("invoice_id")) dispatch["invoice_id"] = metadata["invoice_id"];
  engine.serviceInsert(QStringLiteral("letter_dispatch"), dispatch, actor);
  return id;
}

}  // namespace tolvane::backend
