#pragma once
// The run of a statement import behind the button "Importieren": the intro
// (once per person), the file, its table, the proposal of the columns (the
// backend's function when it answers, else the headers' words), the
// mapping dialog, the batches and the closing message. The button hands in
// the dialogs and services as hooks, so the run is tested without a window.
//
// When a batch fails, the error names what the batches before it stored
// (importing the same file again only adds what is missing).

#include "core/Json.h"
#include "payments/import/BankStatementImporter.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QHash>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane::payments {

inline constexpr const char* kBankImportIntroHint = "bank_import_intro";

// The bookings' table of a statement file (XLSX by a name ending in
// ".xlsx", else CSV); none when the file holds none. Throws when the file
// cannot be read.
std::optional<StatementTable> readStatementTable(const QByteArray& bytes, const QString& fileName, const QDate& today);
// The answer of `map_bank_import_columns` for the headers: per header its
// field, looked up by the name, else by the name trimmed; values that name
// no field are left out. None when the answer or its `mapping` is no object.
std::optional<QHash<QString, BankImportField>> serverMappingFromAnswer(const Json& answer, const QStringList& headers);

struct BankImportFile {
  QString name;
  QByteArray bytes;
};

struct BankImportHooks {
  // The button is still on screen; every step after a wait checks it.
  std::function<bool()> stillShown;
  std::function<bool()> introSeen;
  std::function<void()> markIntroSeen;
  // The intro dialog: true for "Datei wählen".
  std::function<QCoro::Task<bool>()> showIntro;
  // The file picker (csv, xlsx); none when cancelled.
  std::function<std::optional<BankImportFile>()> pickFile;
  std::function<void(bool)> setImporting;
  // A backend function with a JSON body.
  BankStatementImporter::CallFunction call;
  // The mapping dialog: the confirmed bookings, none when cancelled.
  std::function<QCoro::Task<std::optional<StatementParseResult>>(StatementTable table,
                                                                 QHash<QString, BankImportField> proposal,
                                                                 bool proposedByServer)>
      showMapping;
  // After the backend stored a statement: what reads the account's fetch
  // state reads it again (the import counts as a fetch).
  std::function<void()> imported;
  std::function<void(QString)> info;
  std::function<void(QString)> warning;
  std::function<void(QString, std::exception_ptr)> error;
  std::function<QDate()> today;  // unset: the clock
};

// The backend's proposal; none (after the log line) when it fails or
// answers badly.
QCoro::Task<std::optional<QHash<QString, BankImportField>>> mapColumnsOnServer(BankStatementImporter::CallFunction call,
                                                                                QStringList headers);

QCoro::Task<void> runBankImport(BankImportHooks hooks);

}  // namespace tolvane::payments
