/*
 * Encrypts a new input as one row and inserts it through the backend client, remembering the last
 * stored entry so that an immediate repeat ends before any request; exceptions thrown on the way
 * end in the log.
 */
#include "data/services/AiInputLogService.h"

#include "core/Json.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "model/FieldCipher.h"

namespace tolvane {

AiInputLogService::AiInputLogService(QPointer<BackendClient> client, std::function<std::optional<qint64>()> officeId)
    : client_(std::move(client)), officeId_(std::move(officeId)) {}

QCoro::Task<void> AiInputLogService::log(QString source, QString input) {
  try {
    const QString trimmed = input.trimmed();
    if (trimmed.isEmpty()) co_return;
    const QString key = source + QLatin1Char('|') + trimmed;
    // Compares with the last stored entry only: A, A, B, A from one source stores A, B, A.
    if (lastKey_ == key) co_return;
    QPointer<BackendClient> client = client_;
    if (!client) throw std::runtime_error("backend client is not available");
    const std::optional<qint64> office = officeId_ ? officeId_() : std::nullopt;
    if (!office) throw std::runtime_error("no current practice");
    Json row = Json::object();
    row["office_id"] = *office;
    row["source"] = source.toStdString();
    row["input"] = trimmed.toStdString();
    const Json encrypted = FieldCipher::instance().encryptRow(QString::fromLatin1(kTable), row);
    auto insert = client->from(QString::fromLatin1(kTable)).insert(encrypted).execute();
    co_await insert;
    // Set only after the insert has finished without throwing, so an input that failed can be sent
    // again.
    lastKey_ = key;
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ AiInputLogService.log fehlgeschlagen: %1"), e.what());
  } catch (...) {
    // Qualified because the member log would hide the free function here.
    tolvane::log(QStringLiteral("⚠️ AiInputLogService.log fehlgeschlagen: unbekannter Fehler"));
  }
}

}  // namespace tolvane
