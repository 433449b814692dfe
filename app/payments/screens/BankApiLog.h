#pragma once
// The log of the backend's calls to the bank interface, for administrators:
// the newest 50 rows of the practice, the texts shown for one call, the
// state of the settings card that lists them, and the dialog with one call
// in full. The backend stores requests and answers with their secrets
// masked and serves the rows to administrators only.

#include "core/DateTime.h"
#include "core/Json.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class BackendClient;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::access {
struct ActiveAccess;
}

namespace tolvane::payments {

inline constexpr int kBankApiLogRows = 50;

struct BankApiLogEntry {
  DateTime createdAt;  // local time
  QString step;
  bool ok = false;
  std::optional<qint64> httpStatus;
  std::optional<qint64> durationMs;
  std::optional<QString> request;
  std::optional<QString> response;
  std::optional<QString> error;
  bool operator==(const BankApiLogEntry&) const = default;
};

// One row; throws std::runtime_error when `id` is no number or `created_at`
// cannot be read.
BankApiLogEntry bankApiLogEntryFromRow(const Json& row);
// "Anmeldung", "Bankzugang", "Umsätze", "Import", else the step.
QString bankApiStepLabel(const QString& step);
// The short answer of the card's last column.
QString bankApiLogAnswerText(const BankApiLogEntry& entry);
// The dialog's lines.
QString bankApiCallText(const BankApiLogEntry& entry);
// The signed-in account itself is an administrator (a local user chosen
// with the PIN does not count).
bool isSignedInAdmin(const std::optional<access::ActiveAccess>& access);

class BankApiLogRepository {
 public:
  using Query = std::function<QCoro::Task<Json>(qint64 officeId)>;
  explicit BankApiLogRepository(QPointer<BackendClient> client);
  // Tests hand in the rows.
  explicit BankApiLogRepository(Query query) : query_(std::move(query)) {}
  // Newest first, at most 50; failures pass on.
  QCoro::Task<QList<BankApiLogEntry>> loadForOffice(qint64 officeId);

 private:
  Query query_;
};

struct BankApiLogPanelState {
  bool loading = false;
  std::optional<QList<BankApiLogEntry>> entries;  // none while loading, failed or without practice
  QString errorText;                              // of a failed load
  bool showAll = false;
  bool operator==(const BankApiLogPanelState&) const = default;

  // The listed entries: all after "Mehr anzeigen", else the first four.
  QList<BankApiLogEntry> shown() const;
  // "Mehr anzeigen (n)" while some are hidden; empty otherwise.
  QString moreLabel() const;
};

// The card's state: a load per reload, the newest one replacing the last.
// Nothing is read until the first reload (the card's first show).
class BankApiLogViewModel : public ui::BaseViewModel<BankApiLogPanelState> {
  Q_OBJECT
 public:
  BankApiLogViewModel(std::shared_ptr<BankApiLogRepository> repository, std::optional<qint64> officeId,
                      QObject* parent = nullptr);
  void setOfficeId(std::optional<qint64> officeId);
  // Clears showAll and loads again ("Aktualisieren").
  void reload();
  void showMore();

 private:
  static QCoro::Task<void> load(QPointer<BankApiLogViewModel> self, std::shared_ptr<BankApiLogRepository> repository,
                                qint64 officeId, int generation);
  void set(BankApiLogPanelState state);
  std::shared_ptr<BankApiLogRepository> repository_;
  std::optional<qint64> officeId_;
  int generation_ = 0;
};

// The settings card ("Bank-Protokoll"), for administrators; its lines open
// the call dialog.
class BankApiLogCard : public QWidget {
  Q_OBJECT
 public:
  BankApiLogCard(std::shared_ptr<BankApiLogRepository> repository, std::optional<qint64> officeId, bool signedInAdmin,
                 QWidget* parent = nullptr);
  BankApiLogViewModel& panel() { return *panel_; }
  void openCall(const BankApiLogEntry& entry);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();
  BankApiLogViewModel* panel_;
  bool signedInAdmin_;
  bool loaded_ = false;
};

// Builds the card from the locator: the repository and the access.
QWidget* createBankApiLogCard(ServiceLocator& locator, std::optional<qint64> officeId, QWidget* parent);

}  // namespace tolvane::payments
