/*
 * Builds the editor's dialogs: each opener fills an AppDialogParams, with a body of input widgets
 * where something is entered, and returns the opened dialog, while the answer comes later through
 * the callback. Input callbacks hold their widgets as QPointers and hand over nothing once one of
 * them is gone. The position dialog alone checks its input before it closes, using the two check
 * functions that also work without any widget; the others take what was entered or simply confirm.
 */
#include "billing/editor/InvoiceEditorDialogs.h"

#include "billing/editor/InvoiceEditorValues.h"
#include "model/Money.h"
#include "ui/feedback/Dialog.h"

#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

namespace tolvane {

namespace {

// The object name lets the field be found from outside with findChild.
QLineEdit* field(const QString& name, const QString& text, QWidget* parent) {
  auto* edit = new QLineEdit(text, parent);
  edit->setObjectName(name);
  return edit;
}

// A dialog whose confirm button first asks `accept` (false keeps it open).
ui::AppDialog* openChecked(QWidget* context, ui::AppDialogParams params, std::function<bool()> accept) {
  // The callbacks need the dialog, but it exists only after open() has taken the params. They
  // therefore share a holder that is filled afterwards, and its QPointer turns null when the
  // dialog is destroyed.
  auto holder = std::make_shared<QPointer<ui::AppDialog>>();
  // With closing on action switched off, both handlers have to close the dialog themselves; cancel
  // does so without asking `accept`.
  params.closeOnAction = false;
  params.onConfirm = [holder, accept] {
    // The holder is looked at after `accept`, because that runs the caller's code, which may have
    // destroyed the dialog.
    if (accept() && *holder) (*holder)->closeWith(true);
  };
  params.onCancel = [holder] {
    if (*holder) (*holder)->closeWith(false);
  };
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(params));
  *holder = dialog;
  return dialog;
}

}  // namespace

// Judges the three fields independently, so several messages can stand at once: a blank
// description with quantity "0" and an empty price gives the first two messages and none for the
// price.
InvoiceItemFieldMessages invoiceItemFieldMessages(const QString& description, const QString& quantity,
                                                  const QString& price) {
  InvoiceItemFieldMessages out;
  if (description.trimmed().isEmpty()) out.description = QStringLiteral("Bitte eine Beschreibung eingeben.");
  bool ok = false;
  // The conversion fails on an empty text and on a number too large for qint64, so both get the
  // same message as 0.
  const qint64 count = quantity.trimmed().toLongLong(&ok);
  if (!ok || count < 1) out.quantity = QStringLiteral("Mindestens 1");
  // The dialog's validator limits only the characters and lets a lone "-" through; whether the
  // text is an amount is decided by the parser.
  if (!price.trimmed().isEmpty() && !parseEuroToCents(price.trimmed())) out.price = QStringLiteral("Ungültiger Betrag");
  return out;
}

// Repeats the field check itself, so it can be called without running invoiceItemFieldMessages
// first.
Result<InvoiceItemDialogResult> invoiceItemDialogResult(const QString& description, const QString& quantity,
                                                        const QString& price) {
  const InvoiceItemFieldMessages messages = invoiceItemFieldMessages(description, quantity, price);
  // The order of this list decides which message wins when several fields fail: description, then
  // quantity, then price.
  for (const std::optional<QString>& message : {messages.description, messages.quantity, messages.price})
    if (message) return Error::refused(*message);
  InvoiceItemDialogResult out;
  out.description = description.trimmed();
  // No ok flag is needed, since the check above has already converted the same text and found at
  // least 1.
  out.quantity = quantity.trimmed().toLongLong();
  out.unitPriceCents = parseEuroToCentsOrZero(price.trimmed());
  return out;
}

namespace {

// A field with its label above and its message below (hidden while none).
QLabel* fieldWithMessage(QVBoxLayout* column, const QString& label, QLineEdit* edit, const QString& messageName) {
  // The labels take the field's parent, not the layout's, because the two half columns are filled
  // before they belong to any widget.
  auto* parent = edit->parentWidget();
  column->addWidget(new QLabel(label, parent));
  column->addWidget(edit);
  auto* message = new QLabel(parent);
  message->setObjectName(messageName);
  message->setStyleSheet(QStringLiteral("color: #C34A36;"));
  // A hidden label takes no room in the layout, so the form grows only when there is something to
  // say.
  message->hide();
  column->addWidget(message);
  return message;
}

// Called for each field on every confirm, so a message from an earlier try disappears once its
// field passes.
void showMessage(QLabel* label, const std::optional<QString>& message) {
  // The label comes from a QPointer and is null once the dialog's widgets are gone.
  if (!label) return;
  label->setText(message.value_or(QString()));
  label->setVisible(message.has_value());
}

}  // namespace

// Without a line the dialog creates a position, starting from quantity 1 and an empty price; with
// one it starts from that line's values. The line itself is not changed: the callback gets the
// answer and has to apply it.
ui::AppDialog* openInvoiceItemDialog(QWidget* context, const std::optional<InvoiceEditorLine>& line,
                                     std::function<void(InvoiceItemDialogResult)> done) {
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  auto* description = field(QStringLiteral("item_dialog_description"), line ? line->description : QString(), body);
  auto* quantity = field(QStringLiteral("item_dialog_quantity"),
                         line ? QString::number(line->quantity) : QStringLiteral("1"), body);
  // The count takes digits only; the price digits, a sign and the decimal mark.
  quantity->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), quantity));
  quantity->setInputMethodHints(Qt::ImhDigitsOnly);
  auto* price = field(QStringLiteral("item_dialog_price"), line ? editorMoneyText(line->unitPriceCents) : QString(), body);
  price->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-+]?[0-9.,]*")), price));
  price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  QLabel* descriptionMessage =
      fieldWithMessage(column, QStringLiteral("Beschreibung"), description, QStringLiteral("item_dialog_description_error"));
  auto* pair = new QHBoxLayout();
  auto* left = new QVBoxLayout();
  auto* right = new QVBoxLayout();
  QLabel* quantityMessage = fieldWithMessage(left, QStringLiteral("Anzahl"), quantity, QStringLiteral("item_dialog_quantity_error"));
  QLabel* priceMessage =
      fieldWithMessage(right, QStringLiteral("Einzelpreis (€)"), price, QStringLiteral("item_dialog_price_error"));
  // The stretch keeps both fields at the top, so they stay level when only one of them shows a
  // message.
  left->addStretch(1);
  right->addStretch(1);
  pair->addLayout(left, 1);
  pair->addLayout(right, 1);
  column->addLayout(pair);
  ui::AppDialogParams params;
  params.title = line ? QStringLiteral("Posten bearbeiten") : QStringLiteral("Posten erstellen");
  params.kind = ui::DialogAlertKind::panel;
  params.body = body;
  params.confirmLabel = QStringLiteral("Übernehmen");
  params.confirmIcon = ui::icons::check;
  // The confirm handler is stored in the dialog's params and may outlive the fields, so it must
  // not hold plain pointers to them.
  QPointer<QLineEdit> d = description, q = quantity, p = price;
  QPointer<QLabel> dm = descriptionMessage, qm = quantityMessage, pm = priceMessage;
  ui::AppDialog* dialog = openChecked(context, std::move(params), [d, q, p, dm, qm, pm, done] {
    if (!d || !q || !p) return false;
    // Every field says what is wrong with it, under itself.
    const InvoiceItemFieldMessages messages = invoiceItemFieldMessages(d->text(), q->text(), p->text());
    showMessage(dm, messages.description);
    showMessage(qm, messages.quantity);
    showMessage(pm, messages.price);
    if (!messages.passes()) return false;
    // Builds the trimmed answer from the same texts that just passed, so a refusal at this point
    // is only a fallback.
    const Result<InvoiceItemDialogResult> result = invoiceItemDialogResult(d->text(), q->text(), p->text());
    if (!result) return false;
    // The callback runs while the dialog is still open; it closes only after true has been
    // returned.
    if (done) done(*result);
    return true;
  });
  if (!dialog) return nullptr;
  // The text has the focus as the dialog shows, so what is typed at once
  // lands there; Enter in a field takes the position as on the card.
  QPointer<ui::AppDialog> shown = dialog;
  // QLineEdit emits returnPressed only while its validator accepts the text. Both patterns match
  // an empty text as well, so Enter in an empty field still reaches the check and its message.
  for (QLineEdit* edit : {description, quantity, price})
    QObject::connect(edit, &QLineEdit::returnPressed, dialog, [shown] {
      if (shown) shown->confirm();
    });
  description->setFocus(Qt::OtherFocusReason);
  return dialog;
}

ui::AppDialog* openRecipientDialog(QWidget* context, const RecipientOverride& current, bool overrideSet,
                                   std::function<void(std::optional<RecipientOverride>)> done) {
  auto* body = new QWidget();
  auto* form = new QVBoxLayout(body);
  // Captures by reference, which is fine because the lambda is used only while this function runs.
  const auto add = [&](const QString& name, const QString& label, const QString& text) {
    form->addWidget(new QLabel(label, body));
    QLineEdit* edit = field(name, text, body);
    form->addWidget(edit);
    return edit;
  };
  QLineEdit* salutation = add(QStringLiteral("recipient_salutation"), QStringLiteral("Anrede (optional)"), current.salutation);
  salutation->setPlaceholderText(QStringLiteral("Leer lassen, z. B. bei einer Firma"));
  QLineEdit* name = add(QStringLiteral("recipient_name"), QStringLiteral("Name oder Firma"), current.name);
  QLineEdit* street = add(QStringLiteral("recipient_street"), QStringLiteral("Straße und Hausnummer"), current.street);
  QLineEdit* city = add(QStringLiteral("recipient_city"), QStringLiteral("PLZ und Ort"), current.city);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Rechnungsadresse ändern");
  params.message = QStringLiteral(
      "Die Änderung gilt nur einmalig für diese Rechnung. Name und Adresse des Patienten bleiben unverändert.");
  params.body = body;
  params.width = 420;
  params.confirmLabel = QStringLiteral("Übernehmen");
  QPointer<QLineEdit> s = salutation, n = name, st = street, c = city;
  params.onConfirm = [s, n, st, c, done] {
    // The texts are passed by position, so their order has to stay that of the struct's fields.
    if (done && s && n && st && c) done(RecipientOverride{s->text(), n->text(), st->text(), c->text()});
  };
  // The caller's flag decides, not the content of `current`: the address shown may be filled in
  // without any override being set.
  if (overrideSet) {
    params.extraLabel = QStringLiteral("Zurücksetzen");
    params.extraIcon = ui::icons::close;
    params.onExtra = [done] {
      // None tells the caller to drop the override, which differs from confirming four empty
      // fields: that hands over an override with empty texts.
      if (done) done(std::nullopt);
    };
  }
  return ui::AppDialog::open(context, std::move(params));
}

// The whole text has to be a number: " 44 " gives 44, while "12a" or a number too large for qint64
// gives 0.
qint64 treatmentCountOf(const QString& text) {
  bool ok = false;
  const qint64 n = text.trimmed().toLongLong(&ok);
  return ok ? n : 0;
}

ui::AppDialog* openTreatmentCountDialog(QWidget* context, qint64 current, std::function<void(qint64)> done) {
  auto* body = new QWidget();
  auto* form = new QVBoxLayout(body);
  form->addWidget(new QLabel(QStringLiteral("Anzahl der Behandlungen"), body));
  // A count below 1 leaves the field empty so that the placeholder shows; confirming it unchanged
  // answers 0 again.
  QLineEdit* count = field(QStringLiteral("treatment_count"), current >= 1 ? QString::number(current) : QString(), body);
  count->setPlaceholderText(QStringLiteral("z. B. 44"));
  form->addWidget(count);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Anzahl der Behandlungen");
  params.message = QStringLiteral(
      "Statt einzelner Termine steht die Anzahl auf der Rechnung — etwa bei einem alten Rezept, dessen Termine nicht "
      "in Tolvane stehen. Posten mit passender Menge ziehen mit.");
  params.body = body;
  params.confirmLabel = QStringLiteral("Übernehmen");
  QPointer<QLineEdit> c = count;
  params.onConfirm = [c, done] {
    if (done && c) done(treatmentCountOf(c->text()));
  };
  return ui::AppDialog::open(context, std::move(params));
}

ui::AppDialog* openInvoiceDatePicker(QWidget* context, const DateTime& start, std::function<void(DateTime)> done) {
  // The day is taken in local time, because it can differ from the UTC one: 23:30 UTC on 31
  // December is already 1 January in Germany, which also moves the allowed years.
  const DateTime local = start.toLocal();
  auto* edit = new QDateEdit(QDate(local.year(), local.month(), local.day()));
  edit->setObjectName(QStringLiteral("invoice_date_picker"));
  edit->setLocale(QLocale(QLocale::German, QLocale::Germany));
  edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  edit->setCalendarPopup(true);
  // A start on 15.03.2025 allows 01.01.2023 to 01.01.2027, so only the first day of the last year
  // can be chosen.
  edit->setDateRange(QDate(local.year() - 2, 1, 1), QDate(local.year() + 2, 1, 1));
  ui::AppDialogParams params;
  params.title = QStringLiteral("Datum wählen");
  params.body = edit;
  params.confirmLabel = QStringLiteral("Übernehmen");
  QPointer<QDateEdit> e = edit;
  params.onConfirm = [e, done] {
    if (!done || !e) return;
    const QDate d = e->date();
    // Only the calendar day goes back; the time of day in `start` is dropped.
    done(DateTime::local(d.year(), d.month(), d.day()));
  };
  return ui::AppDialog::open(context, std::move(params));
}

ui::AppDialog* openCreateWarningDialog(QWidget* context, const QStringList& warnings, std::function<void()> confirmed) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("Rechnung wirklich erstellen?");
  // The warnings become part of a sentence: "A" and "B" give "Achtung: A, B." followed by the
  // question. They should therefore come without a full stop of their own.
  params.message = QStringLiteral("Achtung: ") + warnings.join(QStringLiteral(", ")) +
                   QStringLiteral(". Möchtest du die Rechnung trotzdem final erstellen?");
  params.confirmLabel = QStringLiteral("Ja, erstellen");
  // No cancel handler is set, so the caller hears nothing when the question is declined.
  params.onConfirm = std::move(confirmed);
  return ui::AppDialog::open(context, std::move(params));
}

// Only asks the question. The prescription stays as it is unless the callback closes it, so the
// write and the report of its outcome belong there.
ui::AppDialog* openCloseWithoutInvoiceDialog(QWidget* context, const QString& patientName,
                                             std::function<void()> confirmed) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("Ohne Rechnung abschließen");
  params.message = QStringLiteral("Das Rezept von ") + patientName +
                   QStringLiteral(" wird abgeschlossen und erscheint nicht mehr unter \"Abrechenbar\". Es wird keine "
                                  "Rechnung erstellt.");
  params.confirmLabel = QStringLiteral("Abschließen");
  params.onConfirm = std::move(confirmed);
  return ui::AppDialog::open(context, std::move(params));
}

}  // namespace tolvane
