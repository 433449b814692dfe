#pragma once
// The profile page's view model: the acting person (following the access
// session), the busy flag, and the page's actions: choose the own PIN,
// reload all data, sign out, delete the own account. The dialogs and the
// outside steps are hooks (the application's defaults when unset), so that
// the actions' decisions run without a window. UI thread only.

#include "access/ActiveAccess.h"
#include "access/UserAccountService.h"
#include "data/client/AuthClient.h"
#include "ui/BaseViewModel.h"

#include <QColor>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::access {

class AccessSessionService;

struct ProfileState {
  ActiveAccess access;
  quint64 accessSerial = 0;  // counts the access values received
  bool busy = false;
  bool operator==(const ProfileState& o) const { return accessSerial == o.accessSerial && busy == o.busy; }
};

class ProfileViewModel : public ui::BaseViewModel<ProfileState> {
 public:
  struct Hooks {
    std::function<QCoro::Task<std::optional<QString>>(QWidget* page, int digits, QString subtitle, QString title,
                                                      std::optional<QColor> accent, std::optional<QColor> secondary)>
        choosePin;
    // "Daten neu laden": true for "Synchronisieren".
    std::function<QCoro::Task<bool>(QWidget* page)> confirmReload;
    // "Konto endgültig löschen?": the typed address when confirmed, else none.
    std::function<QCoro::Task<std::optional<QString>>(QWidget* page, QString accountEmail)> askDeletion;
    // "Konto gelöscht" with its text, until closed.
    std::function<QCoro::Task<void>(QWidget* page, QString text)> showDeletionResult;
    std::function<QCoro::Task<void>(SignOutScope scope)> logout;
    std::function<QCoro::Task<void>()> forceFullResync;
    std::function<QCoro::Task<DeleteOwnAccountResult>()> deleteOwnAccount;
    // Pushes a route by name on the page's navigator.
    std::function<void(QWidget* page, QString routeName)> openRoute;
    // The backend session user's e-mail.
    std::function<QString()> sessionEmail;
  };

  ProfileViewModel(ServiceLocator& locator, std::shared_ptr<AccessSessionService> access, Hooks hooks = {});
  ~ProfileViewModel() override;

  QString sessionEmail() const;
  QString accountEmail() const;
  QString signedInText() const;
  QStringList buttonLabels() const;
  bool isDemoPractice() const;
  bool mayReloadData() const;

  QCoro::Task<void> chooseOwnPin();
  // The question, then the full resync.
  QCoro::Task<void> askReloadAllData();
  QCoro::Task<void> reloadAllData();
  // Busy stays set: the logout replaces the page.
  void logout();
  QCoro::Task<void> deleteOwnAccount();
  void openRoute(const QString& routeName);

 private:
  void setBusy(bool busy);

  std::shared_ptr<AccessSessionService> access_;
  Hooks hooks_;
};

}  // namespace tolvane::access
