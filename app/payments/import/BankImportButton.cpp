/*
 * Shows the import button and, when pressed, starts a bank statement import with everything that
 * run needs from the app. startImport gathers the services, wraps them in hooks for the
 * introduction, file choice, server call, column mapping and messages, and launches the flow. The
 * flow reports back through setImporting, which locks the button, and through the `imported`
 * signal. The hooks can be called after the widget is gone, so they reach it through a guarded
 * pointer.
 */
#include "payments/import/BankImportButton.h"

#include "access/OneTimeHints.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "payments/import/BankImportFlow.h"
#include "payments/import/BankImportMappingDialog.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/FilePickArea.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include <QHBoxLayout>

namespace tolvane::payments {

namespace {

QCoro::Task<bool> askIntro(QPointer<QWidget> context) {
  ui::AppDialogParams p;
  p.title = QStringLiteral("Kontoauszug importieren");
  p.message = QStringLiteral(
      "Du kannst die CSV- oder Excel-Datei von jedem Konto und jeder Bank importieren. Exportiere die Umsätze im "
      "Online-Banking und wähle die Datei hier aus. Tolvane erkennt die Spalten selbst, und vor dem Speichern siehst "
      "du alle erkannten Umsätze.");
  p.confirmLabel = QStringLiteral("Datei wählen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  // Tested before the dialog is opened; a parent that has gone counts as a refusal.
  if (!context) co_return false;
  QCoro::Task<std::optional<bool>> shown = ui::showAppDialog(context.data(), std::move(p));
  // The answer may be missing as well as false. Comparing the optional with true makes both a no,
  // so only the confirm button leads on to choosing a file.
  co_return (co_await std::move(shown)) == true;
}

}  // namespace

BankImportButton::BankImportButton(ServiceLocator& locator, QWidget* parent) : QWidget(parent), locator_(locator) {
  setObjectName(QStringLiteral("bank_import_button"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ui::ButtonParams p;
  p.label = QStringLiteral("Importieren");
  p.icon = ui::icons::download;
  p.compact = true;
  QPointer<BankImportButton> self(this);
  p.onPressed = [self] { if (self) self->startImport(); };
  button_ = ui::makeOutlineButton(p, this);
  layout->addWidget(button_);
}

// Sets the flag and the button together: the disabled button stops clicks, and the flag stops
// direct calls to startImport.
void BankImportButton::setImporting(bool importing) {
  importing_ = importing;
  button_->setEnabled(!importing);
}

void BankImportButton::startImport() {
  if (importing_) return;
  QPointer<BankImportButton> self(this);
  const std::shared_ptr<access::OneTimeHints> hints = access::oneTimeHintsOf(locator_);
  std::shared_ptr<ui::ToastService> toasts =
      locator_.isRegistered<ui::ToastService>() ? locator_.get<ui::ToastService>() : nullptr;
  // Only a guarded pointer, not a share in ownership. It is null when no client is registered and
  // becomes null if the client is destroyed during the import.
  QPointer<BackendClient> client =
      locator_.isRegistered<BackendClient>() ? locator_.get<BackendClient>().get() : nullptr;

  // The hooks capture by value throughout, because the local variables here end with startImport
  // while the run may still be waiting for the user or the server.
  BankImportHooks h;
  h.stillShown = [self] { return !self.isNull(); };
  // Without the hints service this answers false and markIntroSeen does nothing, so the
  // introduction is never recorded as seen.
  h.introSeen = [hints] { return hints && hints->wasSeen(QString::fromLatin1(kBankImportIntroHint)); };
  h.markIntroSeen = [hints] { if (hints) hints->markSeen(QString::fromLatin1(kBankImportIntroHint)); };
  h.showIntro = [self] { return askIntro(self.data()); };
  // Blocks until the picker returns and converts its result to the flow's own type; no file chosen
  // gives no value.
  h.pickFile = [self]() -> std::optional<BankImportFile> {
    const std::optional<ui::PickedFile> f =
        ui::pickFile(self.data(), QStringLiteral("Kontoauszug wählen"), {QStringLiteral("csv"), QStringLiteral("xlsx")});
    if (!f) return std::nullopt;
    return BankImportFile{f->name, f->bytes};
  };
  h.setImporting = [self](bool on) { if (self) self->setImporting(on); };
  // A coroutine lambda reads its captures from the closure object, not from its own frame, so
  // `client` is valid after the await only while the closure lives. That is why the lambda goes
  // through ownedCoroutine instead of being assigned directly. Name and body are parameters and
  // live in the frame.
  h.call = ownedCoroutine([client](QString name, Json body) -> QCoro::Task<Json> {
    QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(client, std::move(name), std::move(body));
    const FunctionResponse response = co_await std::move(calling);
    co_return response.data.json;
  });
  h.showMapping = [self](StatementTable table, QHash<QString, BankImportField> proposal, bool byServer) {
    return showBankImportMappingDialog(self.data(), std::move(table), std::move(proposal), byServer);
  };
  // The signal belongs to the widget, so it is emitted only while the button exists; after that
  // the call has no effect.
  h.imported = [self] {
    if (self) Q_EMIT self->imported();
  };
  h.info = [self, toasts](QString text) { if (toasts) toasts->showInfo(self.data(), text); };
  h.warning = [self, toasts](QString text) { if (toasts) toasts->showWarning(self.data(), text); };
  h.error = [self, toasts](QString text, std::exception_ptr cause) {
    if (toasts) toasts->showError(self.data(), text, cause);
  };
  ui::launch(runBankImport(std::move(h)), this);
}

}  // namespace tolvane::payments
