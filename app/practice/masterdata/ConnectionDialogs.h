#pragma once
// The questions and dialogs of the practice's connection flows: the two
// confirmations (bank link, sender domain), the one-click offer and the
// set-up choice of the DNS records, the note that an own domain is needed,
// the DNS records dialog and the Cloudflare token dialog. The view model
// asks them through `ConnectionPrompts`, so that its flows run in tests
// with scripted answers. UI thread only.
#include "core/Json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {
class TextController;
}

namespace tolvane::practice {

enum class OneClickChoice { oneClick, other, later };
enum class DnsSetupChoice { manual, cloudflare, later };

struct ConnectionPrompts {
  std::function<QCoro::Task<bool>(QWidget* page)> confirmBankDisconnect;
  std::function<QCoro::Task<bool>(QWidget* page)> confirmDomainRemoval;
  std::function<QCoro::Task<OneClickChoice>(QWidget* page, std::optional<QString> providerName)> oneClickOffer;
  std::function<QCoro::Task<DnsSetupChoice>(QWidget* page)> setupChoice;
  std::function<QCoro::Task<void>(QWidget* page)> ownDomainRequired;
  std::function<void(QWidget* page, QList<Json> records)> showDnsRecords;
  // The entered token, none when cancelled. The token is a secret: it is
  // handed on once and kept nowhere.
  std::function<QCoro::Task<std::optional<QString>>(QWidget* page)> cloudflareToken;
};

// A yes/no question ("Abbrechen" for no); true only for the confirm button.
QCoro::Task<bool> askConfirmation(QWidget* page, QString title, QString message, QString confirmLabel,
                                  bool destructive = false);

// The application's dialogs for every question.
ConnectionPrompts applicationConnectionPrompts();

// The hint and one block per record ("Typ", "Name", "Wert", "Priorität"
// when present), each value with its copy button.
class DnsRecordsPanel : public QWidget {
  Q_OBJECT
 public:
  explicit DnsRecordsPanel(const QList<Json>& records, QWidget* parent = nullptr);
};

// The body of "Automatisch über Cloudflare": how to create the token, the
// link to the token page and the hidden field "Cloudflare API-Token".
class CloudflareTokenDialog : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kTokenPage = "https://dash.cloudflare.com/profile/api-tokens";
  explicit CloudflareTokenDialog(QWidget* parent = nullptr);
  QString token() const;
  QWidget* tokenField() const { return field_; }

 private:
  ui::TextController* token_ = nullptr;
  QWidget* field_ = nullptr;
};

void showDnsRecordsDialog(QWidget* context, const QList<Json>& records);
QCoro::Task<std::optional<QString>> showCloudflareTokenDialog(QWidget* context);

}  // namespace tolvane::practice
