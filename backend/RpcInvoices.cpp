#include "Engine.h"
#include "InvoiceRules.h"
#include "Policy.h"
#include "Procedures.h"
#include "QueryCompiler.h"
#include "RowWriter.h"
#include "core/KillPoint.h"

namespace tolvane::backend {

namespace {

ApiError notAccessible(qint64 invoice) {
  return ApiError{403, QStringLiteral("42501"), QStringLiteral("invoice %1 is not accessible").arg(invoice)};
}

// The practice's row, locked for this transaction: the write transaction
// holds the embedded file, and on PostgreSQL the row lock makes every other
// server's numbering of the same practice wait until this one committed.
Json lockedOffice(Engine& engine, qint64 office) {
  if (!engine.db().isSqlite()) engine.db().prepare(QStringLiteral("SELECT 1 FROM r_office WHERE id = ? FOR UPDATE")).bind(1, office).run();
  const Json rows = engine.rows().readRows(*findTable(QStringLiteral("office")), QStringLiteral("id = ?"), {office}, {}, 1, 0);
  if (rows.empty()) throw ApiError{404, QStringLiteral("P0002"), QStringLiteral("practice %1 not found").arg(office)};
  return rows[0];
}

// The counter the next number takes: `invoice_number_next`, 1 when empty.
qint64 nextCounterOf(const Json& office) {
  const auto it = office.find("invoice_number_next");
  const auto value = it == office.end() ? std::nullopt : integerOf(*it);
  return value && *value >= 1 ? *value : 1;
}

bool numberTaken(SqlDb& db, qint64 office, const QString& number) {
  auto st = db.prepare(
      QStringLiteral("SELECT 1 FROM r_invoice WHERE office = ? AND trim(data ->> '$.public_invoice_number') = ?"));
  st.bindAll({office, number});
  return st.step();
}

Request serviceRequestOf(const Request& ctx) {
  return Request{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, ctx.actor, ctx.method, ctx.path, {}, {}, {}};
}

// `assign_public_invoice_number(p_invoice_id)`: the invoice's public number,
// formed from the practice's counter at the moment of issue, written on the
// invoice together with the raised counter in one transaction. An invoice
// that has a number gets it back and the counter stays. Refused: a deleted
// invoice, another practice's, a draft without live items.
HttpReply assignPublicInvoiceNumber(Engine& engine, const Request& ctx, const Json& params) {
  const QString name = QStringLiteral("assign_public_invoice_number");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const auto invoiceId = integerOf(params.value("p_invoice_id", Json(nullptr)));
  if (!invoiceId) throw ApiError{400, QStringLiteral("22023"), QStringLiteral("%1 expects p_invoice_id").arg(name)};
  RowWriter& writer = engine.rows();
  const TableDesc& invoices = *findTable(QStringLiteral("invoice"));

  SqlTransaction tx(engine.db());
  const Json officeRow = lockedOffice(engine, office);
  // Read once the practice is locked: a second call for the same invoice
  // sees the number the first one wrote.
  const Json rows = writer.readRows(invoices, QStringLiteral("id = ?"), {*invoiceId}, {}, 1, 0);
  if (rows.empty() || integerOf(rows[0].value("office_id", Json(nullptr))) != office) throw notAccessible(*invoiceId);
  const Json& invoice = rows[0];
  if (invoice.value("deleted", false) == Json(true))
    throw ApiError{409, QStringLiteral("P0001"), QStringLiteral("invoice %1 is deleted").arg(*invoiceId)};
  const Json stored = invoice.value("public_invoice_number", Json(nullptr));
  if (stored.is_string() && !fromStd(stored.get<std::string>()).trimmed().isEmpty())
    return HttpReply{200, {}, jsonBytes(Json(toStd(fromStd(stored.get<std::string>()).trimmed())))};
  if (fromStd(invoice.value("status", std::string())).trimmed().toLower() == QLatin1String("draft")) {
    auto items = engine.db().prepare(
        QStringLiteral("SELECT data ->> '$.deleted' FROM r_invoice_item WHERE %1")
            .arg(jsonCompare(engine.db().dialect(), QStringLiteral("invoice_id"), QString::number(*invoiceId),
                             QStringLiteral("="))
                     .sql));
    items.bindAll(jsonCompare(engine.db().dialect(), QStringLiteral("invoice_id"), QString::number(*invoiceId),
                              QStringLiteral("="))
                      .params);
    bool live = false;
    while (!live && items.step()) {
      const QString deleted = items.isNull(0) ? QString() : items.text(0).trimmed().toLower();
      live = deleted != QLatin1String("true") && deleted != QLatin1String("1");
    }
    if (!live)
      throw ApiError{409, QStringLiteral("P0001"), QStringLiteral("invoice %1 has no items to issue").arg(*invoiceId)};
  }

  // A number already in the practice (a series carried over, an import) is
  // passed over: a legal number names one invoice only.
  qint64 counter = nextCounterOf(officeRow);
  const QDateTime issuedAt = invoiceNumberNow();
  QString number = publicInvoiceNumberText(counter, issuedAt);
  while (numberTaken(engine.db(), office, number)) number = publicInvoiceNumberText(++counter, issuedAt);

  const Request service = serviceRequestOf(ctx);
  writer.updateRow(service, invoices, invoice, Json{{"public_invoice_number", toStd(number)}});
  killPoint("invoice-number-before-counter");
  writer.updateRow(service, *findTable(QStringLiteral("office")), officeRow, Json{{"invoice_number_next", counter + 1}});
  killPoint("invoice-number-before-commit");
  tx.commit();
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(Json(toStd(number)))};
}

// `set_next_invoice_number(p_next)`: the practice's counter for the next
// issued invoice, for a series continued from another program. It never
// goes back: a smaller value would hand out numbers a second time.
HttpReply setNextInvoiceNumber(Engine& engine, const Request& ctx, const Json& params) {
  const QString name = QStringLiteral("set_next_invoice_number");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const Json given = params.value("p_next", Json(nullptr));
  const auto next = given.is_number_integer() ? integerOf(given) : std::nullopt;
  if (!next || *next < 1)
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("Die Rechnungsnummer muss mindestens 1 sein.")};
  SqlTransaction tx(engine.db());
  const Json officeRow = lockedOffice(engine, office);
  const qint64 current = nextCounterOf(officeRow);
  if (*next < current)
    throw ApiError{409, QStringLiteral("23514"), QStringLiteral("Die Rechnungsnummer darf nicht kleiner werden.")};
  if (*next != current || !officeRow.contains("invoice_number_next"))
    engine.rows().updateRow(serviceRequestOf(ctx), *findTable(QStringLiteral("office")), officeRow,
                            Json{{"invoice_number_next", *next}});
  tx.commit();
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(Json(*next))};
}

}  // namespace

void addInvoiceProcedures(ProcedureRegistry& procedures) {
  procedures.add(QStringLiteral("assign_public_invoice_number"), assignPublicInvoiceNumber);
  procedures.add(QStringLiteral("set_next_invoice_number"), setNextInvoiceNumber);
}

}  // namespace tolvane::backend
