#pragma once
// The page on which a signed-in person sets a new password: reached from
// the password mail's link (the shell replaces the stack with it on the
// password-recovery event) or pushed from the profile page. The route has
// no guard and the change asks for no re-authentication: the profile page
// offers it only to the account's own access, and the device lock guards an
// unattended device.
//
// "Abbrechen" goes back when there is a page to go back to, else to the
// login page. UI thread only.

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <optional>

class QProgressBar;

namespace tolvane {
class AuthClient;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::ui {
class AppButton;
class LabeledTextField;
class TextController;
class ToastService;
}  // namespace tolvane::ui

namespace tolvane::access {

// What a save of a new password came to, with the text to show.
struct NewPasswordOutcome {
  enum class Kind { saved, refused, failed };
  Kind kind = Kind::saved;
  QString text;
  std::exception_ptr cause;  // failed only
};
// The request and its outcome: saved, the service's weak-password refusal
// (refused), or any other failure (logged). Rules are checked before.
QCoro::Task<NewPasswordOutcome> saveNewPassword(AuthClient& auth, QString password);

class SetPasswordPage : public QWidget {
  Q_OBJECT
 public:
  // Takes the toast service and the backend client from `locator`.
  SetPasswordPage(ServiceLocator& locator, QWidget* parent = nullptr);
  SetPasswordPage(ui::ToastService& toasts, AuthClient& auth, QWidget* parent = nullptr);
  ~SetPasswordPage() override;

  ui::TextController& passwordController() const { return *password_; }
  bool saving() const { return saving_; }
  QCoro::Task<void> setNewPassword();
  void cancel();

  ui::LabeledTextField* passwordField() const { return field_; }
  ui::AppButton* saveButton() const { return save_; }
  ui::AppButton* cancelButton() const { return cancel_; }

 protected:
  // The whole page: a gradient from the secondary colour at the top to the
  // primary colour at the bottom, behind the card.
  void paintEvent(QPaintEvent* event) override;

 private:
  void renderSaving();

  ui::ToastService& toasts_;
  AuthClient& auth_;
  ui::TextController* password_;
  bool saving_ = false;
  ui::LabeledTextField* field_ = nullptr;
  QProgressBar* progress_ = nullptr;
  ui::AppButton* save_ = nullptr;
  ui::AppButton* cancel_ = nullptr;
};

}  // namespace tolvane::access
