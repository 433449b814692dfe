#pragma once
// The login page: one card of content width 320 centred in the window
// (scrolling in a low window) with the product header and the content of
// the view model's current step. Every widget of every step is built once;
// a new state only shows, hides, enables and fills them, so typing is never
// interrupted. The page never navigates. UI thread only.

#include "access/login/LoginViewModel.h"
#include "ui/ViewModelPage.h"

#include <QList>

class QLabel;
class QProgressBar;

namespace tolvane::ui {
class AppButton;
class LabeledTextField;
class ThemedText;
}  // namespace tolvane::ui

namespace tolvane::access {

class CountdownBuilder;

class LoginPage : public ui::ViewModelPageOf<LoginViewModel> {
  Q_OBJECT
 public:
  LoginPage(ServiceLocator& locator, LoginViewModelOptions options, QWidget* parent = nullptr);
  // With a view model made by the caller (tests with their own auth client).
  explicit LoginPage(std::function<std::unique_ptr<LoginViewModel>()> factory, QWidget* parent = nullptr);
  ~LoginPage() override;

  // For tests of the wiring: the visible buttons by label, the visible
  // texts of the card, the e-mail error and the two fields.
  ui::AppButton* visibleButton(const QString& label) const;
  QStringList visibleButtonLabels() const;
  QStringList visibleTexts() const;
  ui::LabeledTextField* emailField() const { return emailField_; }
  ui::LabeledTextField* passwordField() const { return passwordField_; }
  bool progressShown() const;

 protected:
  void render() override;

 private:
  void buildCard();
  void addTexts(QVBoxLayout* column);
  void addFields(QVBoxLayout* column);
  void addCooldownParts(QVBoxLayout* column);
  void onEmailSubmitted();
  void onPasswordSubmitted();
  void showNoMailAppDialog();
  ui::AppButton* addButton(bool filled, const QString& label, std::function<void()> action);
  void renderWaitHint(QLabel* hint, std::chrono::milliseconds left);

  QWidget* card_ = nullptr;
  // Step texts.
  ui::ThemedText* initialIntro_ = nullptr;
  ui::ThemedText* passwordIntro_ = nullptr;
  QWidget* sendingBox_ = nullptr;
  QWidget* doneIcon_ = nullptr;
  ui::ThemedText* doneTitle_ = nullptr;
  ui::ThemedText* doneText_ = nullptr;
  // Fields.
  ui::LabeledTextField* emailField_ = nullptr;
  QLabel* emailError_ = nullptr;
  ui::LabeledTextField* passwordField_ = nullptr;
  ui::ThemedText* passwordHint_ = nullptr;
  QProgressBar* busy_ = nullptr;
  // Buttons.
  ui::AppButton* signIn_ = nullptr;
  ui::AppButton* signUp_ = nullptr;
  CountdownBuilder* linkCooldown_ = nullptr;
  ui::AppButton* sendLink_ = nullptr;
  QLabel* linkHint_ = nullptr;
  ui::AppButton* passwordStep_ = nullptr;
  ui::AppButton* openMail_ = nullptr;
  ui::AppButton* cancelSent_ = nullptr;
  CountdownBuilder* mailCooldown_ = nullptr;
  ui::AppButton* reset_ = nullptr;
  ui::AppButton* resend_ = nullptr;
  QLabel* mailHint_ = nullptr;
  CountdownBuilder* againCooldown_ = nullptr;
  ui::AppButton* resendAgain_ = nullptr;
  QLabel* againHint_ = nullptr;
  ui::AppButton* backToLink_ = nullptr;
  ui::AppButton* backToLogin_ = nullptr;
  QList<ui::AppButton*> buttons_;
};

}  // namespace tolvane::access
