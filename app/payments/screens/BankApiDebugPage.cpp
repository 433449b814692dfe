/*
 * Shows the stored test answer of the bank link in an editor, with buttons to save it and to start
 * a fetch. The constructor builds the fixed parts and ties the editor to the view model's text,
 * while render() redraws the saved line and both buttons from the current state. Registration
 * depends on an environment variable, and the administrator check follows each time the route
 * builds its page.
 */
#include "payments/screens/BankApiDebugPage.h"

#include "access/PermissionService.h"
#include "appointments/TimeFormats.h"
#include "core/ServiceLocator.h"
#include "payments/BankApiDebugViewModel.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/text/ThemedText.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace tolvane::payments {

BankApiDebugPage::BankApiDebugPage(std::function<std::unique_ptr<BankApiDebugViewModel>()> factory,
                                   QWidget* parent)
    : ViewModelPageOf<BankApiDebugViewModel>(parent) {
  setObjectName(QStringLiteral("bank_api_debug"));
  // Has to come first, because the code below reads the text controller from the view model.
  build(factory);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* body = new QWidget;
  auto* bl = new QVBoxLayout(body);
  bl->setContentsMargins(16, 16, 16, 16);
  bl->setSpacing(12);
  bl->addWidget(new ui::AppText(QStringLiteral(
      "Temporär: Diese Antwort wird vom täglichen Abruf als Server-Antwort verwendet, bis die echte Bank-API "
      "angebunden ist. JSON-Liste im Format der Bank-Antwort."), {}, body));
  savedLine_ = new ui::SmallText(QString(), {}, body);
  savedLine_->setObjectName(QStringLiteral("bank_api_debug_saved"));
  bl->addWidget(savedLine_);
  bl->addWidget(new ui::SmallTitleText(QStringLiteral("Dummy-Response (JSON)"), {}, body));
  editor_ = new ui::PlainTextEdit(body);
  editor_->setObjectName(QStringLiteral("bank_api_debug_payload"));
  editor_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  editor_->setMinimumHeight(320);
  bl->addWidget(editor_, 1);
  // Left empty here; render() fills this row.
  buttons_ = new QWidget(body);
  new QHBoxLayout(buttons_);
  buttons_->layout()->setContentsMargins(0, 0, 0, 0);
  bl->addWidget(buttons_);

  // The editor and the view model's text controller mirror each other.
  ui::TextController& payload = model().payload();
  // The stored text is set before the signals are connected, so loading it is not written back as
  // an edit.
  editor_->setPlainText(payload.text());
  // The inequality test in both handlers ends the loop: typing sets the controller, its change
  // signal returns, the texts are now equal and nothing more happens. Without the test in the
  // other direction, each keystroke would also reset the cursor and the undo history through
  // setPlainText.
  connect(editor_, &QPlainTextEdit::textChanged, this, [this] {
    if (editor_->toPlainText() != model().payload().text()) model().payload().setText(editor_->toPlainText());
  });
  connect(&payload, &ui::TextController::changed, this, [this] {
    if (editor_->toPlainText() != model().payload().text()) editor_->setPlainText(model().payload().text());
  });

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("bank_api_debug");
  config.pageTitle = QStringLiteral("Bank-API-Debug");
  config.pageBody = body;
  QPointer<BankApiDebugPage> self(this);
  config.primaryLabel = QStringLiteral("Schließen");
  config.onPrimary = [self] {
    if (!self) return;
    // Leaves the page without a result; when no navigator is found, the button does nothing.
    if (shell::Navigator* navigator = shell::navigatorOf(self)) navigator->maybePop(QVariant());
  };
  layout->addWidget(new shell::PageFrame(std::move(config), nullptr, this));
}

void BankApiDebugPage::render() {
  const BankApiDebugState& s = state();
  // The member is declared as a plain widget, and the cast relies on the constructor having put a
  // SmallText there.
  auto* saved = static_cast<ui::SmallText*>(savedLine_);
  saved->setText(s.lastSavedAt ? QStringLiteral("Zuletzt gespeichert: ") + formatDateTime(*s.lastSavedAt) : QString());
  saved->setVisible(s.lastSavedAt.has_value());
  QLayout* bl = buttons_->layout();
  while (QLayoutItem* item = bl->takeAt(0)) {
    // The state change may come from a press on one of these buttons, so the old ones are deleted
    // only after control is back in the event loop.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  QPointer<BankApiDebugPage> self(this);
  ui::ButtonParams fetch;
  fetch.label = s.isTriggering ? QStringLiteral("Ruft ab...") : QStringLiteral("Jetzt abrufen");
  // While a fetch runs, the button has no handler and is disabled, so a second press cannot start
  // another. Saving has its own flag, and neither action blocks the other.
  if (!s.isTriggering) fetch.onPressed = [self] { if (self) ui::launch(self->model().triggerFetch(), self); };
  // Each render replaces both buttons, so a pointer obtained earlier from fetchButton() or
  // saveButton() must not be kept across a state change.
  fetch_ = ui::makeOutlineButton(fetch, buttons_);
  fetch_->setObjectName(QStringLiteral("bank_api_debug_fetch"));
  fetch_->setEnabled(!s.isTriggering);
  ui::ButtonParams save;
  save.label = s.isSaving ? QStringLiteral("Speichert...") : QStringLiteral("Speichern");
  save.icon = ui::icons::save;
  if (!s.isSaving) save.onPressed = [self] { if (self) ui::launch(self->model().saveDummyResponse(), self); };
  save_ = ui::makeFilledButton(save, buttons_);
  save_->setObjectName(QStringLiteral("bank_api_debug_save"));
  save_->setEnabled(!s.isSaving);
  static_cast<QHBoxLayout*>(bl)->addWidget(fetch_);
  // The stretch was removed together with the old buttons and has to be added again to keep the
  // two apart.
  static_cast<QHBoxLayout*>(bl)->addStretch(1);
  static_cast<QHBoxLayout*>(bl)->addWidget(save_);
}

// Exactly "1" turns the page on; an unset variable or "true" leaves it off.
bool bankTestPageEnabled() { return qEnvironmentVariable("TOLVANE_BANK_TEST_PAGE") == QStringLiteral("1"); }

void registerBankApiDebugPage(ServiceLocator& locator) {
  if (!bankTestPageEnabled()) return;
  shell::registerRoutePage(QString::fromLatin1(shell::BankApiDebugRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             // Asked at each opening, not at registration, so a change of user
                             // during the run is respected.
                             if (!access::isCurrentUserAdmin(locator)) {
                               if (locator.isRegistered<ui::ToastService>())
                                 locator.get<ui::ToastService>()->showPermissionDenied(
                                     r.parent, QStringLiteral("Nur Admins können die Bank-Testantwort bearbeiten."));
                               return new shell::NotBuiltPage(QString::fromLatin1(shell::BankApiDebugRoute::kName),
                                                              r.parent);
                             }
                             // The page builder and the view model factory both refer to the
                             // locator without owning it, so it has to outlive the registered
                             // route.
                             ServiceLocator* l = &locator;
                             return new BankApiDebugPage(
                                 [l] { return std::make_unique<BankApiDebugViewModel>(*l); }, r.parent);
                           });
}

}  // namespace tolvane::payments
