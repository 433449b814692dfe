/*
 * Builds the contents of the two day dialogs and ties their clicks to closing the dialog and
 * passing on the outcome. Each content widget is created before its dialog, so the row callbacks
 * reach the dialog through a shared holder filled after opening, while the note editor's signals
 * are connected once the dialog exists. The row and the editor know nothing of the dialog around
 * them: the row calls a function, the editor emits signals, and the open functions decide what
 * follows.
 */
#include "calendar/views/CalendarDayDialogs.h"

#include "daylist/DayGroups.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"
#include "daylist/ViewText.h"

#include <QFontMetricsF>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvane {

namespace {

}  // namespace

// ---------------------------------------------------------------- cancelled

CancelledAppointmentRow::CancelledAppointmentRow(shell::SharedAppointment item, std::function<void()> onClick,
                                                 QWidget* parent)
    : QWidget(parent), item_(std::move(item)), onClick_(std::move(onClick)) {
  // The name ends in 0 for a missing item or an appointment without an id, so it is unique only
  // among stored appointments.
  setObjectName(QStringLiteral("canceled_appointment_") +
                QString::number(item_ && item_->appointment->id ? *item_->appointment->id : 0));
  setCursor(Qt::PointingHandCursor);
  setMinimumHeight(52);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CancelledAppointmentRow::paintEvent(QPaintEvent*) {
  // A row without an item stays blank; the texts below dereference it.
  if (!item_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const CancelledRowTexts texts = cancelledRowTexts(*item_);
  const QColor ink = ui::onPrimaryContainerOf(this);
  p.setPen(ink);
  p.setFont(calendarViewFont(this, 14, 600));
  p.drawText(QRectF(0, 0, 48, height()), Qt::AlignVCenter | Qt::AlignLeft, texts.time);
  const double x = 56;
  // Leaves 56 px for the time column and 28 px for the chevron: a row 480 wide gives the texts 396
  // px. The clamp keeps a very narrow row from passing a negative width on to the eliding.
  const double w = std::max(0.0, width() - x - 28);
  const QFont name = calendarViewFont(this, 14, 500);
  const QFont detail = calendarViewFont(this, 12, 400);
  p.setFont(name);
  // The two text lines take 6 to 26 and 27 to 45 of the row's 52 px; a larger font needs these
  // boxes and the fixed height changed together.
  p.drawText(QRectF(x, 6, w, 20), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(name).elidedText(texts.patient, Qt::ElideRight, w));
  p.setFont(detail);
  p.setPen(ui::withOpacity(ink, 0.7));
  p.drawText(QRectF(x, 27, w, 18), Qt::AlignLeft | Qt::AlignVCenter,
             QFontMetricsF(detail).elidedText(texts.details, Qt::ElideRight, w));
  // The chevron at the end.
  const double cx = width() - 14;
  // Centred on the real height, with the tip 11 px from the right edge: at a width of 480 the
  // chevron runs from x 462 to 469, clear of the texts that end at 452.
  const double cy = height() / 2.0;
  p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  p.drawPolyline(QList<QPointF>{{cx - 4, cy - 7}, {cx + 3, cy}, {cx - 4, cy + 7}});
}

void CancelledAppointmentRow::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release and only inside the row, so dragging off the row before letting go cancels the
  // click. The callback closes the dialog this row sits in, so nothing of the row should be used
  // after it.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick_) onClick_();
}

ui::AppDialog* openCancelledAppointmentsDialog(QWidget* context, const QList<shell::SharedAppointment>& items,
                                               const DateTime& day) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(4);
  // The rows are built before the dialog exists, so they share this initially empty pointer, which
  // is filled after opening. As a QPointer it also turns null when the dialog is destroyed.
  auto holder = std::make_shared<QPointer<ui::AppDialog>>();
  QPointer<QWidget> origin(context);
  for (const shell::SharedAppointment& item : items) {
    if (!item) continue;
    column->addWidget(new CancelledAppointmentRow(item, [holder, origin, item] {
      // Closes first, then pushes the route from the widget the dialog was opened over, not from
      // the row, whose dialog is going away. If that widget has gone too, the click just closes
      // the dialog.
      if (*holder) (*holder)->closeWith(std::nullopt);
      if (!origin) return;
      shell::AppointmentDetailRouteArgs args;
      args.appointment = item;
      auto pushed = shell::pushRouteFrom(origin, shell::AppointmentDetailRoute(std::move(args)));
      Q_UNUSED(pushed);
    }));
  }
  ui::AppDialogParams params;
  params.title = cancelledDialogTitle(day);
  params.message = cancelledDialogMessage(int(items.size()));
  params.body = body;
  params.kind = ui::DialogAlertKind::message;
  params.width = 520;
  params.confirmLabel = QStringLiteral("Schließen");
  params.confirmIcon = ui::icons::close;
  params.cancelLabel = QString();
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(params));
  *holder = dialog;
  return dialog;
}

// ---------------------------------------------------------------- day note

DayNoteEditor::DayNoteEditor(const QString& note, const std::optional<QString>& holiday, QWidget* parent)
    : QWidget(parent), field_(new ui::PlainTextEdit(this)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (holiday) {
    auto* title = new QLabel(QStringLiteral("Feiertag"));
    title->setFont(calendarViewFont(this, 16, 600));
    column->addWidget(title);
    column->addWidget(new QLabel(*holiday));
  }
  field_->setPlaceholderText(QStringLiteral("Tagesnotiz eingeben"));
  field_->setPlainText(note);
  field_->setFrameShape(QFrame::NoFrame);
  field_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; border-radius: 24px; padding: 12px; }"));
  // Height follows the font: four to six lines plus 24 px for the style sheet's 12 px padding
  // above and below. With a line of 20 px the field is 104 to 144 px high.
  const double line = QFontMetricsF(field_->font()).lineSpacing();
  field_->setMinimumHeight(int(4 * line + 24));
  field_->setMaximumHeight(int(6 * line + 24));
  column->addWidget(field_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  ui::ButtonParams cancel;
  cancel.label = QStringLiteral("Abbrechen");
  // Both buttons only emit a signal; closing is left to whoever hosts the editor.
  cancel.onPressed = [this] { Q_EMIT cancelled(); };
  buttons->addWidget(new ui::AppButton(ui::ButtonKind::outline, cancel));
  ui::ButtonParams save;
  save.label = QStringLiteral("Speichern");
  save.onPressed = [this] { Q_EMIT saved(field_->toPlainText()); };
  // The colours of the dialogs' own confirm buttons: a primary fill
  // vanishes on the dialog's card.
  save.backgroundColor = ui::primaryContainerOf(this);
  save.foregroundColor = ui::onPrimaryContainerOf(this);
  buttons->addWidget(new ui::AppButton(ui::ButtonKind::filled, save));
  column->addLayout(buttons);
}

ui::AppDialog* openDayNoteDialog(QWidget* context, const DateTime& day, const QString& note,
                                 const std::optional<QString>& holiday,
                                 std::function<void(const std::optional<QString>&)> onResult) {
  auto* editor = new DayNoteEditor(note, holiday);
  ui::AppDialogParams params;
  params.title = dayNoteDialogTitle(day);
  params.body = editor;
  params.kind = ui::DialogAlertKind::panel;
  params.hideButtons = true;
  ui::AppDialog* dialog = ui::AppDialog::open(context, std::move(params));
  QPointer<ui::AppDialog> guard(dialog);
  // Shared by the save and finish handlers, and empty until saving. Saving a cleared field stores
  // an empty text, which stays distinct from no result at all.
  auto result = std::make_shared<std::optional<QString>>();
  QObject::connect(editor, &DayNoteEditor::cancelled, dialog, [guard] {
    if (guard) guard->closeWith(std::nullopt);
  });
  QObject::connect(editor, &DayNoteEditor::saved, dialog, [guard, result](const QString& text) {
    *result = text;
    if (guard) guard->closeWith(true);
  });
  // Reports from `finished`, so closing by any route that emits it gives a result, not just the
  // two buttons. The save handler has to store its text before calling closeWith, or this would
  // report none.
  QObject::connect(dialog, &ui::AppDialog::finished, dialog, [onResult, result](int) {
    if (onResult) onResult(*result);
  });
  return dialog;
}

}  // namespace tolvane
