#pragma once
// The tab "Einstellungen" of the messages page: the three cards
// "Nachrichtenversand", "Automatische Patienten-Mails" and "Automatischer
// Versand ohne Freigabe", drawn over the card actions of MailSettingsCardViewModel
// (which write, toast and put a value back after a failed write). They load
// when first shown; each showing loads them again.

#include "communication/settings/MailSettingsActions.h"

#include <QWidget>

#include <memory>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {
class AppSwitch;
}

namespace tolvane::communication {

class MessageSettingsCards : public QWidget {
  Q_OBJECT
 public:
  explicit MessageSettingsCards(ServiceLocator& locator, QWidget* parent = nullptr);
  ~MessageSettingsCards() override;

  MailSettingsCardViewModel& card() const { return *card_; }
  bool isLoaded() const { return loaded_; }
  // The switch of a row by its key ("messaging", an automatic-sending kind,
  // "review_request", "recall", "open_appointments_reminder", an always-on
  // mail), or null.
  ui::AppSwitch* switchFor(const QString& key) const;
  // Reads everything again and redraws.
  QCoro::Task<void> load();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();

  ServiceLocator& locator_;
  std::unique_ptr<MailSettingsCardViewModel> card_;
  bool loaded_ = false;
  bool gkvEnabled_ = true;
  QWidget* body_ = nullptr;
};

}  // namespace tolvane::communication
