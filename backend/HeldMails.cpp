/*
 * Reads a practice's messaging switch and stores a mail row as pending, or changes the one already
 * there.
 */
#include "HeldMails.h"

namespace tolvane::backend {

bool practiceSendsMessages(Engine& engine, qint64 office) {
  const Json row = engine.serviceRow(QStringLiteral("office"), office);
  // Only a stored boolean false turns messages off; an unknown practice, a missing column or a
  // null counts as sending.
  return !(row.is_object() && row.contains("messaging_enabled") && row["messaging_enabled"].is_boolean() &&
           !row["messaging_enabled"].get<bool>());
}

qint64 storeHeldMail(Engine& engine, const Actor& actor, qint64 office, qint64 patientId, const std::string& kind,
                     const std::optional<Json>& existing, const Json& fields) {
  // Here only `fields` is written; office, patient and kind are ignored.
  if (existing) {
    const qint64 id = (*existing)["id"].get<qint64>();
    engine.serviceUpdate(QStringLiteral("sent_email"), id, fields, actor);
    return id;
  }
  Json row = fields;
  // Set after the copy, so these values win over equal keys in `fields`.
  row["office_id"] = office;
  row["patient_id"] = patientId;
  row["template_identifier"] = kind;
  row["status"] = "pending";
  row["deleted"] = false;
  return engine.serviceInsert(QStringLiteral("sent_email"), row, actor)["id"].get<qint64>();
}

}  // namespace tolvane::backend
