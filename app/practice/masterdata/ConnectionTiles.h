#pragma once
// The practice form's two connection tiles: "Bankkonto" in the invoice card
// and "Eigene E-Mail-Domain" in the contact card. Each shows its status as
// a chip whose tooltip explains it and, when its owner passes the actions
// (the practice page does, the editor page does not), the buttons of that
// status. The status always comes from the practice row; the tiles keep
// nothing of their own. UI thread only.
#include "core/DateTime.h"
#include "practice/masterdata/ConnectionRules.h"

#include <QColor>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
struct Office;
class ServiceLocator;
}
namespace tolvane::ui {
class AppButton;
class Pill;
}  // namespace tolvane::ui

namespace tolvane::practice {

// The tiles the backend's public configuration hides ("hide_bank_connection",
// "hide_email_domain"); neither without the configuration service.
struct HiddenConnections {
  bool bank = false;
  bool emailDomain = false;
};
HiddenConnections hiddenConnections(ServiceLocator& locator);

struct BankTileParams {
  std::shared_ptr<const Office> office;
  bool busy = false;  // an operation on the link runs
  DateTime now = DateTime::now();
  std::optional<QColor> textColor;  // none: the theme's text on dark cards
  std::function<void()> onConnect;     // none: status only
  std::function<void()> onDisconnect;
};

struct EmailDomainTileParams {
  std::shared_ptr<const Office> office;
  bool busy = false;  // an operation of the domain flow runs
  bool cloudflareUsed = false;
  bool showDnsRecordsButton = false;
  std::optional<QColor> textColor;  // none: the theme's text on dark cards
  std::function<void()> onConnectDomain;  // none: status only
  std::function<void()> onConnectDomainAutomatically;
  std::function<void()> onShowDnsRecords;
  std::function<void()> onRemoveDomain;
};

class BankConnectionTile : public QWidget {
  Q_OBJECT
 public:
  explicit BankConnectionTile(BankTileParams params, QWidget* parent = nullptr);
  // Drawn again only when what it shows changed.
  void setParams(BankTileParams params);
  ConnectionStatus status() const { return status_; }
  ui::Pill* chip() const { return chip_; }
  ui::AppButton* button() const { return button_; }  // none without actions

 private:
  void rebuild();
  BankTileParams params_;
  ConnectionStatus status_;
  QString shownKey_;
  QWidget* body_ = nullptr;
  ui::Pill* chip_ = nullptr;
  ui::AppButton* button_ = nullptr;
};

class EmailDomainTile : public QWidget {
  Q_OBJECT
 public:
  explicit EmailDomainTile(EmailDomainTileParams params, QWidget* parent = nullptr);
  void setParams(EmailDomainTileParams params);
  ConnectionStatus status() const { return status_; }
  ui::Pill* chip() const { return chip_; }
  // The button with that label, none when not shown.
  ui::AppButton* button(const QString& label) const;
  QList<ui::AppButton*> buttons() const { return buttons_; }
  // The "Absender-Domain" line, none when not shown.
  QWidget* senderLine() const { return senderLine_; }

 private:
  void rebuild();
  EmailDomainTileParams params_;
  ConnectionStatus status_;
  QString shownKey_;
  QWidget* body_ = nullptr;
  ui::Pill* chip_ = nullptr;
  QWidget* senderLine_ = nullptr;
  QList<ui::AppButton*> buttons_;
};

}  // namespace tolvane::practice
