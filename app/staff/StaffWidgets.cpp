/*
 * Builds the small widgets, texts and dialog settings from which the staff editors are put
 * together. The widget helpers return objects without a parent, which the caller has to place in a
 * layout or dialog that takes ownership. An editor typically keeps one content pointer and calls
 * freshBody on each change to swap the whole body.
 */
#include "staff/StaffWidgets.h"

#include "ui/fields/TimePicker.h"
#include "ui/theme/Icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane::staff {

ui::AppText* boldText(const QString& text) {
  ui::TextOptions o;
  o.fontWeight = 700;
  return new ui::AppText(text, o);
}

QLabel* styledLabel(const QString& text, const QColor& color, int px, int weight) {
  auto* l = new QLabel(text);
  // QColor::name() gives #RRGGBB, so a translucent colour loses its alpha here and is shown
  // opaque.
  l->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;").arg(color.name()).arg(px).arg(weight));
  return l;
}

void RoundedPanel::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  p.setBrush(fill_);
  p.drawRoundedRect(QRectF(rect()), radius_, radius_);
}

// The layout makes the items children of the new row, so they are deleted with it. With stretchEnd
// the spare width goes behind the last item and the items stay on the left.
QWidget* staffRow(QList<QWidget*> items, int spacing, bool stretchEnd) {
  auto* w = new QWidget;
  auto* l = new QHBoxLayout(w);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  for (QWidget* i : items) l->addWidget(i);
  if (stretchEnd) l->addStretch(1);
  return w;
}

ui::AppButton* compactButton(ui::ButtonKind kind, const QString& label, std::optional<ui::IconGlyph> icon,
                             std::function<void()> onPressed, const QString& objectName) {
  ui::ButtonParams p;
  p.label = label;
  p.icon = icon;
  p.compact = true;
  p.onPressed = std::move(onPressed);
  auto* b = new ui::AppButton(kind, p);
  if (!objectName.isEmpty()) b->setObjectName(objectName);
  return b;
}

QString clockText(int minuteOfDay) {
  // Both parts are padded to two digits: 485 gives 485 / 60 = 8 and 485 % 60 = 5, so "08:05".
  // Hours do not wrap, so 1440 reads "24:00".
  return QStringLiteral("%1:%2").arg(minuteOfDay / 60, 2, 10, QLatin1Char('0')).arg(minuteOfDay % 60, 2, 10, QLatin1Char('0'));
}

QString clockText(const TimeOfDay& time) { return clockText(time.minutesOfDay()); }

QVBoxLayout* freshBody(QWidget* host, QWidget*& content, int spacing) {
  // A rebuild may be started by a button inside the old body, so that body is hidden at once but
  // deleted only when control is back in the event loop. The host must already have a layout.
  if (content) {
    content->hide();
    content->deleteLater();
  }
  content = new QWidget;
  auto* c = new QVBoxLayout(content);
  c->setContentsMargins(0, 0, 0, 0);
  c->setSpacing(spacing);
  host->layout()->addWidget(content);
  return c;
}

QCoro::Task<std::optional<TimeOfDay>> pickTimeOfDay(QWidget* context, QTime initial, std::optional<QColor> background,
                                                     std::optional<QColor> buttons) {
  ui::TimePickerParams p;
  p.initial = initial;
  p.backgroundColor = background;
  p.buttonColor = buttons;
  const std::optional<QTime> picked = co_await ui::showAppTimePicker(context, p);
  if (!picked) co_return std::nullopt;
  // Seconds are dropped; the result is exact to the minute.
  co_return TimeOfDay{picked->hour(), picked->minute()};
}

ui::AppDialogParams editorDialogParams(const QString& title, QWidget* body, int width) {
  ui::AppDialogParams p;
  p.title = title;
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  p.width = width;
  p.confirmLabel = QStringLiteral("Speichern");
  p.confirmIcon = ui::icons::save;
  p.confirmRole = ui::DialogConfirmRole::save;
  p.cancelLabel = QStringLiteral("Schließen");
  p.cancelIcon = ui::icons::close;
  // Pressing a button, clicking beside the dialog or pressing Enter in a field does not close or
  // submit it, so an editor can refuse a save and keep the input.
  p.closeOnAction = false;
  p.barrierDismissible = false;
  p.submitOnEnter = false;
  return p;
}

}  // namespace tolvane::staff
