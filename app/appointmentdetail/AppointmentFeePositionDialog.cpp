/*
 * Builds the body of a modal form for one fee position, with a price field and a check box for the
 * analogue flag, and turns what was entered back into a position. The opening function fills the
 * widgets from the given row and returns at once with the dialog. The result arrives later through
 * the callback, when the user confirms. Reading the fields is a separate function without widgets,
 * so the conversion does not depend on the dialog.
 */
#include "appointmentdetail/AppointmentFeePositionDialog.h"

#include "model/Money.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// The analog row: a click anywhere on it toggles its box.
class ToggleRow : public QWidget {
 public:
  ToggleRow(QCheckBox* box, QWidget* parent) : QWidget(parent), box_(box) { setCursor(Qt::PointingHandCursor); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // The box handles clicks on itself, so they do not reach this row and toggle twice. Clicks on
    // the labels do pass up to it. A press that is dragged off the row and released outside
    // changes nothing.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && box_) box_->toggle();
    QWidget::mouseReleaseEvent(event);
  }

 private:
  QPointer<QCheckBox> box_;
};

}  // namespace

QString feePositionAnalogExplanation(const QString& code) {
  return QStringLiteral("Kennzeichnet die Ziffer als analoge Bewertung (z. B. ") + code + QStringLiteral("a).");
}

QString feePositionPriceText(qint64 priceCents) { return formatCentsPlain(priceCents); }

AppointmentHeilpraktikerItem feePositionDialogResult(AppointmentHeilpraktikerItem position, const QString& priceText,
                                                     bool analog) {
  // The position is a copy, so the caller's row stays as it was and every other field passes
  // through. An emptied field gets past the validator, whose pattern also matches no characters,
  // and ends here as 0.
  position.priceCents = parseEuroToCentsOrZero(priceText.trimmed());
  position.isAnalog = analog;
  return position;
}

ui::AppDialog* openAppointmentFeePositionDialog(QWidget* context, const AppointmentHeilpraktikerItem& position,
                                                std::function<void(AppointmentHeilpraktikerItem)> saved) {
  auto* body = new QWidget();
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  // Trimming drops the joining space when one part is empty: type "" with code "1.2" shows "1.2",
  // not " 1.2".
  auto* heading = new QLabel((position.type + QLatin1Char(' ') + position.code).trimmed(), body);
  heading->setObjectName(QStringLiteral("fee_position_heading"));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  column->addWidget(heading);
  auto* name = new QLabel(position.name, body);
  name->setWordWrap(true);
  column->addWidget(name);
  column->addWidget(new QLabel(QStringLiteral("Preis (€)"), body));
  auto* price = new QLineEdit(feePositionPriceText(position.priceCents), body);
  price->setObjectName(QStringLiteral("fee_position_price"));
  price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  // Digits, commas and points only: no sign, no letters.
  price->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,\\.]*")), price));
  column->addWidget(price);
  auto* analog = new QCheckBox(body);
  analog->setObjectName(QStringLiteral("fee_position_analog"));
  analog->setChecked(position.isAnalog);
  auto* row = new ToggleRow(analog, body);
  row->setObjectName(QStringLiteral("fee_position_analog_row"));
  auto* rowLayout = new QHBoxLayout(row);
  rowLayout->setContentsMargins(0, 4, 0, 0);
  // Adding the box to this layout moves it from the body to the row, which then owns it.
  rowLayout->addWidget(analog, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  texts->addWidget(new QLabel(QStringLiteral("Analog"), row));
  auto* explanation = new QLabel(feePositionAnalogExplanation(position.code), row);
  explanation->setObjectName(QStringLiteral("fee_position_analog_explanation"));
  explanation->setWordWrap(true);
  texts->addWidget(explanation);
  rowLayout->addLayout(texts, 1);
  column->addWidget(row);

  ui::AppDialogParams p;
  p.title = QStringLiteral("Position bearbeiten");
  p.width = 420;
  p.body = body;
  p.confirmLabel = QStringLiteral("Speichern");
  p.confirmIcon = ui::icons::save;
  p.cancelLabel = QStringLiteral("Abbrechen");
  QPointer<QLineEdit> priceField(price);
  QPointer<QCheckBox> analogBox(analog);
  // Position and callback are captured by value because the confirm comes after this function has
  // returned. The widgets are held weakly, and nothing is saved once either of them is gone.
  p.onConfirm = [position, priceField, analogBox, saved] {
    if (!priceField || !analogBox || !saved) return;
    saved(feePositionDialogResult(position, priceField->text(), analogBox->isChecked()));
  };
  return ui::AppDialog::open(context, std::move(p));
}

}  // namespace tolvane
