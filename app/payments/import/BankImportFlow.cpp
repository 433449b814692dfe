/*
 * Carries one statement import from the click to the closing message: a picked file becomes a
 * table, its headers get a proposed mapping, the user confirms the parsed bookings and the
 * importer sends them. runBankImport drives these steps in that order and reaches the user and the
 * backend through the hooks it holds by value. The two functions for the backend's proposal turn a
 * failed call or a malformed answer into an empty optional, so the import goes on with the
 * proposal made from the headers' words.
 */
#include "payments/import/BankImportFlow.h"

#include "core/ImportTable.h"
#include "core/Log.h"
#include "core/Stream.h"
#include "payments/import/BankStatementTable.h"

namespace tolvane::payments {

// Exceptions from reading the rows pass through to the caller; runBankImport calls this inside its
// try block and reports them through the error hook.
std::optional<StatementTable> readStatementTable(const QByteArray& bytes, const QString& fileName, const QDate& today) {
  return findStatementTable(readImportRows(bytes, fileName), fileName, today);
}

std::optional<QHash<QString, BankImportField>> serverMappingFromAnswer(const Json& answer, const QStringList& headers) {
  if (!answer.is_object() || !answer.contains("mapping") || !answer["mapping"].is_object()) return std::nullopt;
  const Json& mapping = answer["mapping"];
  QHash<QString, BankImportField> out;
  for (const QString& header : headers) {
    const std::string exact = header.toStdString();
    const std::string trimmed = header.trimmed().toStdString();
    const Json* value = nullptr;
    if (mapping.contains(exact)) value = &mapping[exact];
    // The trimmed name is tried when the exact one is absent or null: the header " Betrag " still
    // finds an answer under "Betrag". A value of another wrong type, such as a number, is not
    // replaced this way; the next check leaves the header out.
    if ((!value || value->is_null()) && mapping.contains(trimmed)) value = &mapping[trimmed];
    if (!value || !value->is_string()) continue;
    // The key stays the header as the table spells it, spaces included, so the result can be
    // matched against the table's headers later.
    if (const auto field = bankImportFieldFromKey(QString::fromStdString(value->get<std::string>())))
      out.insert(header, *field);
  }
  return out;
}

QCoro::Task<std::optional<QHash<QString, BankImportField>>> mapColumnsOnServer(BankStatementImporter::CallFunction call,
                                                                                QStringList headers) {
  Json list = Json::array();
  for (const QString& h : headers) list.push_back(h.toStdString());
  std::exception_ptr failure;
  Json answer;
  try {
    // Both the call and the wait sit in the try, so a throw while the task is created is treated
    // like one from the task itself.
    QCoro::Task<Json> asking = call(QStringLiteral("map_bank_import_columns"), Json{{"headers", std::move(list)}});
    answer = co_await std::move(asking);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log(QStringLiteral("❌ map_bank_import_columns: ") + exceptionText(failure));
    co_return std::nullopt;
  }
  co_return serverMappingFromAnswer(answer, headers);
}

QCoro::Task<void> runBankImport(BankImportHooks hooks) {
  // An unset stillShown counts as shown. The lambda refers to the hooks in this coroutine's own
  // frame, so it stays valid across the waits.
  const auto shown = [&hooks] { return !hooks.stillShown || hooks.stillShown(); };
  if (!hooks.introSeen()) {
    // Marked before it shows: a closed window or a crash never brings it back.
    hooks.markIntroSeen();
    QCoro::Task<bool> asking = hooks.showIntro();
    const bool go = co_await std::move(asking);
    if (!go || !shown()) co_return;
  }
  const std::optional<BankImportFile> file = hooks.pickFile();
  if (!file || file->bytes.isEmpty() || !shown()) co_return;
  // The exits above come before this line and so leave no state to reset. Inside the try nothing
  // returns early: a warning, a cancelled dialog and a stored import all reach the end of the
  // function.
  hooks.setImporting(true);
  const QDate today = hooks.today ? hooks.today() : QDate::currentDate();
  std::exception_ptr failure;
  BankImportSummary stored;
  try {
    const std::optional<StatementTable> table = readStatementTable(file->bytes, file->name, today);
    if (!table) {
      hooks.warning(QStringLiteral("In der Datei wurde keine Tabelle mit Umsätzen erkannt. Gelesen werden "
                                   "Kontoauszüge als CSV-Datei oder als Excel-Arbeitsmappe (.xlsx) mit einer "
                                   "Kopfzeile über den Umsätzen."));
    } else {
      QCoro::Task<std::optional<QHash<QString, BankImportField>>> mapping =
          mapColumnsOnServer(hooks.call, table->headers);
      const std::optional<QHash<QString, BankImportField>> server = co_await std::move(mapping);
      const QHash<QString, BankImportField> local = proposeBankImportMapping(table->headers);
      // An answer with an empty mapping still counts as a server proposal: it is merged with the
      // local one, and the dialog is told that the server proposed.
      const QHash<QString, BankImportField> proposal =
          server ? mergeBankImportMapping(*server, local, table->headers) : local;
      if (shown()) {
        QCoro::Task<std::optional<StatementParseResult>> dialog = hooks.showMapping(*table, proposal, server.has_value());
        const std::optional<StatementParseResult> confirmed = co_await std::move(dialog);
        if (confirmed && shown()) {
          if (confirmed->records.isEmpty()) {
            hooks.warning(QStringLiteral("Es wurden keine Umsätze erkannt."));
          } else {
            BankStatementImporter importer(hooks.call);
            QCoro::Task<BankImportSummary> sending = importer.importRows(confirmed->records);
            const BankImportSummary summary = co_await std::move(sending);
            if (shown() && hooks.imported) hooks.imported();
            // Asked again because the imported hook has run in between.
            if (shown()) hooks.info(bankImportSummaryText(summary.inserted, summary.duplicates, summary.invalid));
          }
        }
      }
    }
  } catch (const BankImportFailed& e) {
    // Other exceptions leave `stored` at its default, so the error text then names no stored
    // batches. The cause is preferred, so the hook gets the underlying exception; without one it
    // gets the BankImportFailed itself.
    stored = e.stored;
    failure = e.cause ? e.cause : std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  // Once the button is gone no further hook is called, not even the reset.
  if (!shown()) co_return;
  if (failure) hooks.error(bankImportFailureText(stored), failure);
  hooks.setImporting(false);
}

}  // namespace tolvane::payments
