/*
 * Registers one procedure that soft-deletes a prescription and settles what hangs on it. Control
 * passes a chain of refusals (caller, arguments, live prescription, role right, invoices,
 * administrator) before the first write. The appointments are then split into active and cancelled
 * ones, and this split decides between a plain answer with a count and the actual deletion. Reads
 * and writes share one transaction, so the checks and the changes belong together.
 */
#include "rest/Engine.h"

#include "rest/OfficeRules.h"
#include "rest/Policy.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"
#include "rest/RowWriter.h"

#include <QSet>

namespace tolvane::backend {

namespace {

// `delete_prescription`: a prescription of the caller's practice with
// its appointments in one transaction (rights, billing and drafts checked
// here, every appointment of it counted, not only a client's window).
HttpReply deletePrescription(Engine& engine, const Request& ctx, const Json& params) {
  RowWriter& writer = engine.rows();
  const QString name = QStringLiteral("delete_prescription");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const auto id = integerOf(params.value("p_prescription_id", Json(nullptr)));
  const Json with = params.value("p_with_appointments", Json(false));
  // Leaving out p_with_appointments means false, while an explicit null is not a boolean and is
  // answered with 400.
  if (!id || !with.is_boolean())
    throw ApiError{400, QStringLiteral("22023"),
                   QStringLiteral("delete_prescription expects p_prescription_id and p_with_appointments")};
  const bool withAppointments = with.get<bool>();
  const auto refused = [&](const QString& message) { return ApiError{403, QStringLiteral("42501"), message}; };
  const TableDesc* prescriptions = findTable(QStringLiteral("prescription"));
  const TableDesc* appointments = findTable(QStringLiteral("appointment"));
  const TableDesc* invoices = findTable(QStringLiteral("invoice"));
  // Trims and lowercases, so callers must compare with lowercase literals; a missing or non-string
  // column gives an empty string.
  const auto text = [](const Json& row, const char* column) {
    const Json v = row.value(column, Json(nullptr));
    return v.is_string() ? fromStd(v.get<std::string>()).trimmed().toLower() : QString();
  };
  const auto isDeleted = [](const Json& row) { return row.value("deleted", Json(false)) == Json(true); };

  SqlTransaction tx(engine.db());
  const Json found = writer.readRows(*prescriptions, QStringLiteral("id = ? AND office = ?"), {*id, office}, {}, 1, 0);
  if (found.empty() || isDeleted(found[0]))
    throw refused(QStringLiteral("prescription %1 is not accessible").arg(*id));
  if (!holdsRoleRight(engine.db(), ctx.caller, office, QStringLiteral("delete_prescriptions")))
    throw refused(QStringLiteral("the role may not delete prescriptions"));

  const QString byPrescription = QStringLiteral("office = ? AND data ->> '$.prescription_id' = ?");
  const std::vector<SqlValue> ofThis{office, *id};
  bool draft = false;
  for (const Json& invoice : writer.readRows(*invoices, byPrescription, ofThis, {}, -1, 0)) {
    const QString status = text(invoice, "status");
    // Deleted, storno and cancelled invoices do not count as billing, so a prescription whose only
    // invoice was cancelled can still be deleted.
    if (isDeleted(invoice) || text(invoice, "type") == QLatin1String("storno") || status == QLatin1String("cancelled"))
      continue;
    if (status == QLatin1String("issued") || status == QLatin1String("paid"))
      throw refused(QStringLiteral("prescription %1 is billed").arg(*id));
    // A draft is only noted here, because it blocks the deletion just when the appointments are to
    // go too.
    if (status == QLatin1String("draft")) draft = true;
  }
  if (withAppointments && !engine.policy().isAdmin(ctx.caller))
    throw refused(QStringLiteral("only administrators delete a prescription with its appointments"));
  if (withAppointments && draft) throw refused(QStringLiteral("prescription %1 has a draft invoice").arg(*id));

  // Spelled in lowercase because text() lowercases the stored status: "canceledByOffice" arrives
  // here as "canceledbyoffice".
  static const QSet<QString> cancelled{QStringLiteral("canceledbyoffice"), QStringLiteral("canceledbypatient"),
                                       QStringLiteral("canceledlate")};
  Json active = Json::array();
  Json detached = Json::array();
  for (const Json& a : writer.readRows(*appointments, byPrescription, ofThis, {}, -1, 0)) {
    if (isDeleted(a)) continue;
    (cancelled.contains(text(a, "status")) ? detached : active).push_back(a);
  }
  // Nothing has been written at this point. With three active appointments and no consent to
  // delete them, the answer is deleted false and remaining_appointments 3, and the caller can ask
  // again with p_with_appointments true.
  if (!active.empty() && !withAppointments) {
    tx.commit();
    return HttpReply{200, {}, jsonBytes(Json{{"deleted", false}, {"remaining_appointments", active.size()}})};
  }
  for (const Json& a : active) writer.updateRow(ctx, *appointments, a, Json{{"deleted", true}});
  // Cancelled appointments stay as rows and only lose their link, so they do not point at a
  // deleted prescription.
  for (const Json& a : detached) writer.updateRow(ctx, *appointments, a, Json{{"prescription_id", nullptr}});
  writer.updateRow(ctx, *prescriptions, found[0], Json{{"deleted", true}});
  tx.commit();
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(Json{{"deleted", true}, {"remaining_appointments", 0}})};
}

}  // namespace

void addPrescriptionProcedures(ProcedureRegistry& procedures) {
  procedures.add(QStringLiteral("delete_prescription"), deletePrescription);
}

}  // namespace tolvane::backend
