/*
 * Stacks one text label and a column of self-painted option boxes into a dialog, and turns a left
 * click on a box into the callback it was given. The boxes are built first and the dialog is
 * opened last, so the callbacks reach it through a shared holder that is filled at the end. How a
 * box paints and whether it reacts both depend on its own flag, which is fixed at construction.
 */
#include "planning/finder/SwitchPrescriptionDialog.h"

#include "planning/finder/FinderTexts.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

#include <memory>

namespace tolvane {

namespace {
constexpr int kOptionHeight = 48;
constexpr int kCheckSize = 20;
}  // namespace

PrescriptionOption::PrescriptionOption(QString label, bool own, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), own_(own), onTap_(std::move(onTap)) {
  if (!own_) setCursor(Qt::PointingHandCursor);
}

QSize PrescriptionOption::sizeHint() const { return {320, kOptionHeight}; }

void PrescriptionOption::tap() {
  // The own box is refused here too, so a direct call does as little as a click on it.
  if (!own_ && onTap_) onTap_();
}

void PrescriptionOption::mouseReleaseEvent(QMouseEvent* e) {
  // A release counts only inside the box, so dragging off it before letting go cancels the tap.
  if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) tap();
}

void PrescriptionOption::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QColor ink = ui::onPrimaryColor(this);
  QPainterPath shape;
  // The half-pixel inset centres the 1 px border on whole pixels and keeps it inside the widget.
  shape.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
  if (own_) {
    QColor fill = ink;
    fill.setAlpha(40);
    p.fillPath(shape, fill);
  }
  QColor border = ink;
  border.setAlpha(own_ ? 255 : 120);
  p.setPen(QPen(border, 1));
  p.drawPath(shape);
  // The label ends 12 px before the edge, or 8 px before the check mark: at width 320 it gets 296
  // px, or 268 px beside a mark that starts at 288.
  double right = width() - 12;
  if (own_) {
    const QRectF check(width() - 12 - kCheckSize, (height() - kCheckSize) / 2.0, kCheckSize, kCheckSize);
    ui::paintIcon(p, check, ui::icons::check, kCheckSize, ink);
    right = check.left() - 8;
  }
  QFont f = font();
  if (own_) f.setWeight(QFont::DemiBold);
  p.setFont(f);
  p.setPen(ink);
  const QRectF text(12, 0, right - 12, height());
  p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(f).elidedText(label_, Qt::ElideRight, int(text.width())));
}

ui::AppDialog* openSwitchPrescriptionDialog(QWidget* context, SharedPrescription own,
                                            const QList<SharedPrescription>& choices,
                                            std::function<void(SharedPrescription)> onSwitch) {
  if (!own) return nullptr;
  // Each callback copies this holder; its QPointer turns null once the dialog is destroyed, so a
  // late tap cannot reach a dead dialog.
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* text = new QLabel(switchPrescriptionText(*own), body);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addSpacing(8);  // 16 with the spacing
  column->addWidget(new PrescriptionOption(prescriptionChoiceLabel(*own), true, {}, body));
  for (const SharedPrescription& choice : choices) {
    if (!choice) continue;
    column->addWidget(new PrescriptionOption(prescriptionChoiceLabel(*choice), false, [dialog, choice, onSwitch] {
      // The dialog goes first, then the card plans the chosen prescription.
      if (*dialog) (*dialog)->closeWith(std::nullopt);
      if (onSwitch) onSwitch(choice);
    }, body));
  }
  ui::AppDialogParams params;
  params.kind = ui::DialogAlertKind::panel;
  params.title = switchPrescriptionTitle(*own);
  params.body = body;
  params.confirmLabel = QStringLiteral("OK");
  params.cancelLabel = QStringLiteral("Abbrechen");
  *dialog = ui::AppDialog::open(context, std::move(params));
  return *dialog;
}

}  // namespace tolvane
