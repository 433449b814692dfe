/*
 * Builds the dialogs of the connection flows and translates their outcome into the answers the
 * flows work with. The question coroutines fill an AppDialogParams, await ui::showAppDialog and
 * treat only an answer of true as confirmed. Whatever else a dialog yields, a third button or an
 * entered text, travels through a shared value that a dialog callback writes and the coroutine
 * reads afterwards. applicationConnectionPrompts binds these functions to the fields of
 * ConnectionPrompts.
 */
#include "practice/masterdata/ConnectionDialogs.h"

#include "practice/masterdata/ConnectionRules.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/DnsRecordTable.h"
#include "ui/feedback/ContactMenus.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/FormTextField.h"
#include "ui/text/ThemedText.h"

#include <QUrl>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::practice {

namespace {

// Flattens one record to text fields. Strings are taken without JSON quotes, null becomes an empty
// text and other values their JSON form, so a priority of 10 reads "10". A record that is no
// object yields no fields.
ui::DnsRecordFields recordFields(const Json& record) {
  ui::DnsRecordFields fields;
  if (!record.is_object()) return fields;
  for (auto it = record.begin(); it != record.end(); ++it)
    fields.insert(fromStd(it.key()), it->is_string() ? fromStd(it->get<std::string>())
                                                     : (it->is_null() ? QString() : fromStd(it->dump())));
  return fields;
}

ui::TextOptions wrapping() { return {}; }  // as many lines as the text needs

// A question with a confirm, a third button and "Später"; closing it
// otherwise counts as "Später".
QCoro::Task<int> askThreeWay(QWidget* page, QString message, QString confirmLabel, QString extraLabel) {
  // Held by both the button's callback and this coroutine, so the flag stays valid whichever of
  // them is released first.
  auto extra = std::make_shared<bool>(false);
  ui::AppDialogParams p;
  p.title = QStringLiteral("DNS-Einträge setzen");
  p.message = std::move(message);
  p.kind = ui::DialogAlertKind::message;
  p.confirmLabel = std::move(confirmLabel);
  p.extraLabel = std::move(extraLabel);
  p.onExtra = [extra] { *extra = true; };
  p.cancelLabel = QStringLiteral("Später");
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(page, std::move(p));
  const std::optional<bool> answer = co_await std::move(asking);
  // Codes for the callers: 1 for confirm, 2 for the extra button, 0 for "Später" or closing.
  // Confirm is tested first, so the flag counts only without it.
  if (answer == true) co_return 1;
  co_return *extra ? 2 : 0;
}

}  // namespace

// The texts are taken by value because the coroutine goes on after a suspension, when a caller's
// temporaries may already be gone.
QCoro::Task<bool> askConfirmation(QWidget* page, QString title, QString message, QString confirmLabel,
                                  bool destructive) {
  ui::AppDialogParams p;
  p.title = std::move(title);
  p.message = std::move(message);
  p.kind = ui::DialogAlertKind::message;
  p.confirmLabel = std::move(confirmLabel);
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.destructive = destructive;
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(page, std::move(p));
  const std::optional<bool> answer = co_await std::move(asking);
  // Comparing the optional with true folds both "no" and a dialog closed without an answer into
  // false.
  co_return answer == true;
}

// Stacks the hint and then one table per record, in list order. The children get this panel as
// parent and are deleted with it.
DnsRecordsPanel::DnsRecordsPanel(const QList<Json>& records, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("dns-records-panel"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new ui::BodyText(
      QStringLiteral("Trage diese Einträge in der DNS-Verwaltung deiner Domain ein. Sobald sie aktiv sind, wird "
                     "die Domain automatisch verifiziert."),
      wrapping(), this));
  for (const Json& record : records) column->addWidget(new ui::DnsRecordTable(recordFields(record), false, this, true));
}

// Lays out the hint, the numbered steps, the link and the token field from top to bottom. The text
// controller is a child of this widget, so token() can be called only while the widget lives.
CloudflareTokenDialog::CloudflareTokenDialog(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("cloudflare-token-dialog"));
  token_ = new ui::TextController(QString(), this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new ui::BodyText(QStringLiteral("Läuft deine Domain über Cloudflare, kann Tolvane die "
                                                    "DNS-Einträge automatisch setzen. So erstellst du den API-Token:"),
                                     wrapping(), this));
  auto* steps = new QWidget(this);
  steps->setObjectName(QStringLiteral("cloudflare-token-steps"));
  auto* stepColumn = new QVBoxLayout(steps);
  stepColumn->setContentsMargins(0, 0, 0, 0);
  stepColumn->setSpacing(2);
  // The steps are narrow literals with umlauts, arrows and dashes, hence fromUtf8 below;
  // fromLatin1 would garble them.
  for (const char* step :
       {"1. Auf \"Token bei Cloudflare erstellen\" tippen und anmelden.",
        "2. Bei \"API-Token-Vorlagen\" die Vorlage \"Edit zone DNS\" wählen (enthält Zone:Read + DNS:Edit — genau diese "
        "Rechte werden gebraucht).",
        "3. Unter \"Zone Resources\" deine Domain auswählen (Include → Specific zone → deine Domain).",
        "4. Token erstellen, kopieren und hier einfügen."})
    stepColumn->addWidget(new ui::SmallText(QString::fromUtf8(step), wrapping(), steps));
  column->addWidget(steps);
  ui::ButtonParams link;
  link.label = QStringLiteral("Token bei Cloudflare erstellen");
  link.icon = ui::IconGlyph{0xE89E};  // open in new
  // Captures nothing, as kTokenPage is a static constant; the callback does not depend on this
  // widget being alive.
  link.onPressed = [] { ui::openUrl(QUrl(QString::fromLatin1(kTokenPage))); };
  column->addWidget(new ui::AppButton(ui::ButtonKind::textLink, link, this), 0, Qt::AlignLeft);
  ui::FormTextFieldParams p;
  p.label = QStringLiteral("Cloudflare API-Token");
  // The field edits the controller made above, and token() reads the same one, so no text has to
  // be copied back from the field.
  p.controller = token_;
  p.obscure = true;  // a secret: never shown in the clear
  p.autofocus = true;
  auto* field = new ui::FormTextField(std::move(p), this);
  field->setObjectName(QStringLiteral("cloudflare-token"));
  field_ = field;
  column->addWidget(field);
}

// Pasting often brings blanks or a line break along; they are cut off here. A blank field gives an
// empty string.
QString CloudflareTokenDialog::token() const { return token_->text().trimmed(); }

// Opens the records and returns without waiting for the dialog to close. An empty list opens
// nothing, so the user never sees the hint without entries below it.
void showDnsRecordsDialog(QWidget* context, const QList<Json>& records) {
  if (records.isEmpty()) return;
  ui::AppDialogParams p;
  p.title = QStringLiteral("DNS-Einträge für die eigene Domain");
  p.kind = ui::DialogAlertKind::panel;
  p.body = new DnsRecordsPanel(records);
  // There is nothing to confirm here, which leaves "Schließen" as the labelled button.
  p.showConfirm = false;
  p.cancelLabel = QStringLiteral("Schließen");
  ui::AppDialog::open(context, std::move(p));
}

// Returns the token only after "Verbinden". The confirm callback copies the text out of the form,
// and the coroutine picks it up from the shared value once the dialog has answered.
QCoro::Task<std::optional<QString>> showCloudflareTokenDialog(QWidget* context) {
  auto* body = new CloudflareTokenDialog;
  // Becomes null when the form is deleted, so the callback can test it instead of following a
  // dangling pointer.
  QPointer<CloudflareTokenDialog> form(body);
  // Outlives the form: the callback fills it, and the last line reads it when the form may no
  // longer exist.
  auto entered = std::make_shared<std::optional<QString>>();
  ui::AppDialogParams p;
  p.title = QStringLiteral("Automatisch über Cloudflare");
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  p.confirmLabel = QStringLiteral("Verbinden");
  p.cancelLabel = QStringLiteral("Abbrechen");
  // Read while the dialog still stands: the body goes with it.
  p.onConfirm = [form, entered] {
    if (form) *entered = form->token();
  };
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(context, std::move(p));
  const std::optional<bool> answer = co_await std::move(asking);
  if (answer != true) co_return std::nullopt;
  // Confirming a blank field hands on an empty string, which a caller must tell apart from the
  // none of a cancel.
  co_return *entered;
}

// Fills each field of ConnectionPrompts, so none of the functions is empty when called. The
// lambdas capture nothing. For those that are coroutines this matters: captures live in the
// closure, not in the coroutine frame, and could be gone after a suspension, whereas the
// parameters are copied into the frame.
ConnectionPrompts applicationConnectionPrompts() {
  ConnectionPrompts p;
  // The last argument marks the question as destructive, here as for the domain removal below,
  // since both delete something.
  p.confirmBankDisconnect = [](QWidget* page) {
    return askConfirmation(page, QStringLiteral("Bankverbindung trennen?"),
                              QStringLiteral("Die Bank-Anbindung wird entfernt und die Zugangsdaten gelöscht. "
                                             "Kontoumsätze werden danach nicht mehr automatisch importiert."),
                           QStringLiteral("Trennen"), true);
  };
  p.confirmDomainRemoval = [](QWidget* page) {
    return askConfirmation(page, QStringLiteral("Domain entfernen?"),
                              QStringLiteral("Die eigene Absender-Domain wird entfernt und aus Resend gelöscht. "
                                             "E-Mails gehen danach wieder über die Standard-Absenderadresse."),
                           QStringLiteral("Entfernen"), true);
  };
  p.oneClickOffer = [](QWidget* page, std::optional<QString> provider) -> QCoro::Task<OneClickChoice> {
    QCoro::Task<int> asking = askThreeWay(page, oneClickOfferText(provider), oneClickConfirmLabel(provider),
                                          QStringLiteral("Anders einrichten"));
    const int choice = co_await std::move(asking);
    // Follows the codes of askThreeWay: 1 is the provider's one-click way, 2 is "Anders
    // einrichten", and 0 postpones the set-up.
    co_return choice == 1 ? OneClickChoice::oneClick : choice == 2 ? OneClickChoice::other : OneClickChoice::later;
  };
  p.setupChoice = [](QWidget* page) -> QCoro::Task<DnsSetupChoice> {
    QCoro::Task<int> asking = askThreeWay(
        page,
        QStringLiteral("Die Domain ist vorbereitet. Wie möchtest du die nötigen DNS-Einträge setzen?\n\nLäuft deine "
                       "Domain über Cloudflare, kann Tolvane das automatisch erledigen. Andernfalls trägst du die "
                       "Einträge manuell bei deinem DNS-Anbieter ein."),
        QStringLiteral("Manuell eintragen"), QStringLiteral("Über Cloudflare"));
    const int choice = co_await std::move(asking);
    // Confirm is the manual way here and the extra button is Cloudflare, so 1 means manual and 2
    // cloudflare. Whoever swaps the two labels above must swap this mapping too.
    co_return choice == 1 ? DnsSetupChoice::manual : choice == 2 ? DnsSetupChoice::cloudflare : DnsSetupChoice::later;
  };
  p.ownDomainRequired = [](QWidget* page) -> QCoro::Task<void> {
    ui::AppDialogParams d;
    d.title = QStringLiteral("Eigene Domain nötig");
    d.message = ownDomainRequiredText();
    d.kind = ui::DialogAlertKind::message;
    d.confirmLabel = QStringLiteral("Verstanden");
    d.cancelLabel = QStringLiteral("Schließen");
    QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(page, std::move(d));
    // Awaited only so that the flow continues after the note is gone. The answer is dropped,
    // because both buttons mean the same.
    co_await std::move(showing);
  };
  p.showDnsRecords = [](QWidget* page, QList<Json> records) { showDnsRecordsDialog(page, records); };
  p.cloudflareToken = [](QWidget* page) { return showCloudflareTokenDialog(page); };
  return p;
}

}  // namespace tolvane::practice
