#pragma once
// Bringing over the addresses that unsubscribed at another newsletter
// service: the list file's column with the addresses, the patients of this
// practice with one of them (matched by the keyed hash the field
// encryption writes beside the address, never by the address itself), and
// their newsletter switched off. Nothing else of a patient changes.

#include "appointments/PatientImportColumns.h"
#include "core/ImportTable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::communication {

// The cell holds an e-mail address: "^[^@\s]+@[^@\s]+\.[^@\s]+$" on its
// trimmed text.
bool isUnsubscribeAddress(const QString& cell);
// The distinct addresses of a column, trimmed and lower-cased, in row order.
QStringList columnAddresses(const std::optional<ImportTable>& table, std::optional<int> column);

struct UnsubscribeImportResult {
  int read = 0;
  int unsubscribed = 0;
  int withoutMatch = 0;
  // Set when a later batch failed after earlier ones were switched off.
  std::optional<QString> error;
  bool operator==(const UnsubscribeImportResult&) const = default;
  QString toString() const;
};
// "2 Patienten vom Newsletter abgemeldet." and the line about the rest.
QString unsubscribeSummaryFirstLine(const UnsubscribeImportResult& result);
QString unsubscribeSummarySecondLine(const UnsubscribeImportResult& result);

struct PatientMatch {
  QList<qint64> ids;
  int withoutMatch = 0;
};

class UnsubscribeImportService {
 public:
  static constexpr int kMatchChunk = 100;
  static constexpr int kUpdateBatch = 200;

  struct Ports {
    // The backend's column proposal for the header (none: not available).
    std::function<QCoro::Task<std::optional<QMap<QString, std::optional<PatientImportField>>>>(QStringList headers)> mapColumns;
    // `id,email_hash` of the practice's live patients with one of `hashes`.
    std::function<QCoro::Task<Json>(qint64 officeId, QStringList hashes)> findPatients;
    // Writes the fields on these rows; the number changed; raises on failure.
    std::function<QCoro::Task<int>(QList<qint64> ids, Json fields)> updatePatients;
    std::function<std::optional<QString>(const QString& address)> hash;
    std::function<std::optional<qint64>()> officeId;
  };
  explicit UnsubscribeImportService(Ports ports);
  static Ports portsOf(ServiceLocator& locator);

  QCoro::Task<std::optional<int>> detectEmailColumn(ImportTable table);
  // Raises when reading the patients fails; a failing update after earlier
  // batches went through gives the partial result with the error.
  QCoro::Task<PatientMatch> matchPatients(QStringList addresses);
  QCoro::Task<UnsubscribeImportResult> unsubscribe(QStringList addresses);

 private:
  Ports ports_;
};

// The card "Abbestellungen übernehmen" on the settings tab.
class UnsubscribeImportSection : public QWidget {
  Q_OBJECT
 public:
  UnsubscribeImportSection(ServiceLocator& locator, QWidget* parent = nullptr);
  UnsubscribeImportSection(std::shared_ptr<UnsubscribeImportService> service, QWidget* parent = nullptr);

  // The steps the card's buttons run.
  QCoro::Task<void> takeFile(QString name, QByteArray bytes);
  void chooseColumn(int column);
  void cancel();
  QCoro::Task<void> unsubscribe();

  const std::optional<ImportTable>& table() const { return table_; }
  std::optional<int> column() const { return column_; }
  bool detecting() const { return detecting_; }
  bool importing() const { return importing_; }
  const std::optional<UnsubscribeImportResult>& result() const { return result_; }
  const std::optional<QString>& error() const { return error_; }
  // Asks before switching off; replaceable in tests.
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QString message)> confirm;

 private:
  void rebuild();
  QString columnLabel(int column) const;

  std::shared_ptr<UnsubscribeImportService> service_;
  ServiceLocator* locator_ = nullptr;
  std::optional<ImportTable> table_;
  std::optional<int> column_;
  bool detecting_ = false;
  bool importing_ = false;
  std::optional<UnsubscribeImportResult> result_;
  std::optional<QString> error_;
  QWidget* body_ = nullptr;
};

}  // namespace tolvane::communication
