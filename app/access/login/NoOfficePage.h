#pragma once
// The page of a signed-in account that belongs to no practice yet (the
// practice guard sends it here), and the legal consent card of the first-
// start wizard. UI thread only.

#include <QPointer>
#include <QWidget>

#include <functional>

class QScrollArea;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {
class AppButton;
}

namespace tolvane::access {

// The page's view model: no state, only the page it serves (set at each
// build) and the logout.
class NoOfficeViewModel {
 public:
  // `logout` runs the account's logout (default: access/Logout.h on the
  // application's locator).
  explicit NoOfficeViewModel(std::function<void()> logout = {});
  void setContext(QWidget* page) { context_ = page; }
  QWidget* context() const { return context_.data(); }
  // Logs out while the page is there; otherwise only a warning line.
  void logout();

 private:
  std::function<void()> logout_;
  QPointer<QWidget> context_;
};

// The sentence naming the provider's website; empty when none is set.
QString providerWebsiteSentence(const QString& website);

class NoOfficePage : public QWidget {
  Q_OBJECT
 public:
  NoOfficePage(QString providerWebsite, std::function<void()> logout = {}, QWidget* parent = nullptr);
  NoOfficeViewModel& model() { return model_; }
  ui::AppButton* logoutButton() const { return logout_; }
  QStringList texts() const;

 private:
  NoOfficeViewModel model_;
  ui::AppButton* logout_ = nullptr;
};
}  // namespace tolvane::access
