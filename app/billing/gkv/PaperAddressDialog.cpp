/*
 * Asks the user for a postal address in an app dialog and hands back only a confirmed, complete
 * one. The coroutine opens the dialog with the form as its body, waits until it has finished and
 * then reads a shared slot. The confirm handler fills that slot from the form, so an empty slot
 * means the user did not confirm.
 */
#include "billing/gkv/PaperAddressDialog.h"

#include "ui/feedback/Dialog.h"
#include "ui/fields/FormTextField.h"
#include "ui/theme/Theme.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// On the dialog's primary card: text, cursor and lines in its on-colour.
ui::FormTextField* field(const QString& label, bool autofocus, QWidget* parent) {
  ui::FormTextFieldParams p;
  p.label = label;
  p.autofocus = autofocus;
  const QColor onCard = ui::onPrimaryColor(parent);
  p.textColor = onCard;
  p.cursorColor = onCard;
  p.accentColor = onCard;
  return new ui::FormTextField(std::move(p), parent);
}

}  // namespace

PaperAddressForm::PaperAddressForm(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  name_ = field(QStringLiteral("Name"), true, this);
  street_ = field(QStringLiteral("Straße oder Postfach"), false, this);
  zip_ = field(QStringLiteral("PLZ"), false, this);
  city_ = field(QStringLiteral("Ort"), false, this);
  // Digits only: no sign, no decimals.
  if (QLineEdit* line = zip_->lineEdit())
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d*")), line));
  zip_->setFixedWidth(110);
  column->addWidget(name_);
  column->addWidget(street_);
  auto* place = new QHBoxLayout();
  place->setSpacing(8);
  place->addWidget(zip_);
  place->addWidget(city_, 1);
  column->addLayout(place);
}

GkvPaperAddress PaperAddressForm::address() const {
  return {name_->text().trimmed(), street_->text().trimmed(), zip_->text().trimmed(), city_->text().trimmed()};
}

QString paperAddressQuestion(const QString& payerName) {
  return QStringLiteral("Für „") + payerName +
         QStringLiteral("\" nennt das Kassenverzeichnis keine Annahmestelle für die Originalrezepte. Die Anschrift "
                        "steht im Vertrag oder im Schreiben der Kasse; sie wird für diese Kasse gespeichert.");
}

QCoro::Task<std::optional<GkvPaperAddress>> askPaperAddress(QPointer<QWidget> context, QString payerName,
                                                            std::function<void(PaperAddressForm*)> opened) {
  if (!context) co_return std::nullopt;
  auto* form = new PaperAddressForm();
  QPointer<PaperAddressForm> guard(form);
  auto answer = std::make_shared<std::optional<GkvPaperAddress>>();
  ui::AppDialogParams p;
  p.title = QStringLiteral("Anschrift der Papierannahmestelle");
  p.message = paperAddressQuestion(payerName);
  p.width = 420;
  p.confirmLabel = QStringLiteral("Speichern");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.body = form;  // the dialog takes it over and releases it when it ends
  // The form is read at confirm time because the dialog releases it on ending; the coroutine below
  // sees only the copy in `answer`.
  p.onConfirm = [guard, answer] {
    if (guard) *answer = guard->address();
  };
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(p));
  if (!dialog) {
    // Without a dialog nobody has taken the form over, so it is deleted here.
    delete form;
    co_return std::nullopt;
  }
  if (opened && guard) opened(guard);
  // The `opened` callback may already have closed the dialog. Its finished signal would then be
  // past, and waiting for it would never resume.
  if (!dialog->isClosed()) co_await qCoro(dialog, &ui::AppDialog::finished);
  if (!answer->has_value() || !(*answer)->isComplete()) co_return std::nullopt;
  co_return *answer;
}

}  // namespace tolvane
