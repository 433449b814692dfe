/*
 * Builds a prescription's appointment rows and routes taps on them to the callbacks in the params.
 * The list owns the params and recreates all its rows on every `setParams`; a row copies the item
 * and callbacks it needs, so it never reads the list afterwards. Row pointers taken from the list
 * are therefore valid only until the next rebuild. `viewed.appointment` must be set, because each
 * row dereferences it to find out whether it is the viewed one.
 */
#include "appointmentviews/PrescriptionAppointmentList.h"

#include "appointmentviews/AppointmentOpening.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/fields/TherapistChip.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane {

namespace {

constexpr ui::IconGlyph kViewedArrow{0xE5DF};  // arrow_right
const QColor kDoubleGreen(49, 136, 67);

QColor textColorOn(bool dark, const QWidget* context) {
  return dark ? QColor(Qt::white) : context->palette().color(QPalette::WindowText);
}

// Only the default background depends on the surface: translucent white on dark, the primary
// colour otherwise. The other two look the same on both.
QColor circleFill(StatusCircleBackground background, bool dark, const QWidget* context) {
  switch (background) {
    case StatusCircleBackground::whiteTranslucent: return QColor(255, 255, 255, 75);
    case StatusCircleBackground::error: return ui::errorColor(context);
    case StatusCircleBackground::buttonDefault: break;
  }
  return dark ? QColor(255, 255, 255, 40) : ui::primaryColor(context);
}

}  // namespace

// ---- a row ----

PrescriptionAppointmentRow::PrescriptionAppointmentRow(const Appointment& row,
                                                       const PrescriptionAppointmentListParams& params, QWidget* parent)
    : QWidget(parent),
      item_(prescriptionRowItem(row, params.viewed, params.therapists)),
      onOpen_(params.onOpen),
      beforeOpen_(params.beforeOpen),
      viewed_(row.id && row.id == params.viewed.appointment->id),
      onDark_(params.onDarkSurface) {
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(4, 4, 8, 4);
  layout->setSpacing(8);
  const QColor text = textColorOn(onDark_, this);

  // The leading column keeps its 18 px also without the arrow.
  auto* lead = new QWidget(this);
  lead->setFixedSize(18, 18);
  // A row without an id never counts as viewed, even if the viewed appointment has none either.
  if (viewed_) {
    auto* arrow = new ui::AppIcon(kViewedArrow, 18, text, lead);
    arrow->setObjectName(QStringLiteral("viewed-arrow"));
  }
  layout->addWidget(lead);

  date_ = new QLabel(formatDateTime(row.start.toLocal()), this);
  QFont font = date_->font();
  font.setPixelSize(14);
  font.setWeight(viewed_ ? QFont::ExtraBold : QFont::Normal);
  font.setStrikeOut(isCanceledStatus(row));
  date_->setFont(font);
  QPalette palette = date_->palette();
  palette.setColor(QPalette::WindowText, text);
  date_->setPalette(palette);
  layout->addWidget(date_);

  // Without a therapist for the row `chip_` stays null, so callers of `chip()` must expect that.
  if (const std::optional<Therapist> therapist = prescriptionRowTherapist(row, params.viewed, params.therapists)) {
    chip_ = new ui::TherapistChip(*therapist, false, true, false, this);
    layout->addWidget(chip_);
  }
  layout->addStretch(1);

  if (const std::optional<QString> tooltip = doubleAppointmentTooltip(row)) {
    ui::PillParams pill;
    pill.label = QStringLiteral("Doppeltermin");
    pill.chipColor = kDoubleGreen;
    pill.tooltip = *tooltip;
    pill.onDarkSurface = onDark_;
    auto* badge = new ui::Pill(pill, this);
    badge->setObjectName(QStringLiteral("quick-view-double-") + QString::number(row.id.value_or(0)));
    badge_ = badge;
    layout->addWidget(badge_);
  }

  StatusCircleFacts facts = params.circleFacts;
  // Overwrites whatever the caller put into the facts, so the look matches whether a status
  // callback exists.
  facts.clickable = bool(params.onStatus);
  const StatusCircleLook look = statusCircleLook(item_, facts);
  ui::IconButtonParams circle;
  circle.icon = ui::IconGlyph{look.icon.value_or(0xE836)};
  circle.color = look.iconColor == StatusCircleIconColor::white ? QColor(Qt::white) : ui::onPrimaryColor(this);
  circle.fillColor = circleFill(look.background, onDark_, this);
  circle.iconSize = 16;
  circle.size = 28;
  circle.tooltip = look.label;
  // A busy circle gets no handler, so a second press cannot start another change while one runs.
  if (params.onStatus && !look.busy) {
    // Captured by value: the handler does not touch the row, which a rebuild triggered by the
    // callback may discard.
    const AppointmentWithDetails item = item_;
    circle.onPressed = [onStatus = params.onStatus, item] { onStatus(item); };
  }
  circle_ = new ui::IconActionButton(circle, this);
  circle_->setObjectName(QStringLiteral("status-circle"));
  layout->addWidget(circle_);
}

void PrescriptionAppointmentRow::open() {
  // Copies first: `beforeOpen` may close the panel that owns this row.
  const auto before = beforeOpen_;
  const auto openItem = onOpen_;
  const AppointmentWithDetails item = item_;
  if (before) before();
  if (openItem) openItem(item);
}

void PrescriptionAppointmentRow::mouseReleaseEvent(QMouseEvent* event) {
  // Acts on release, and only inside the row, so dragging off before letting go cancels the tap.
  if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) return;
  open();
}

void PrescriptionAppointmentRow::paintEvent(QPaintEvent*) {
  if (!hovered_ && !viewed_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.setPen(Qt::NoPen);
  // Hover wins over the viewed mark: on a dark surface a viewed row has alpha 24 and rises to 40
  // under the pointer; on a light one it goes from 10 to 20.
  const QColor ink = onDark_ ? QColor(255, 255, 255, hovered_ ? 40 : 24) : QColor(0, 0, 0, hovered_ ? 20 : 10);
  p.setBrush(ink);
  p.drawRoundedRect(QRectF(rect()), 8, 8);
}

void PrescriptionAppointmentRow::enterEvent(QEnterEvent*) {
  hovered_ = true;
  update();
}

void PrescriptionAppointmentRow::leaveEvent(QEvent*) {
  hovered_ = false;
  update();
}

// ---- the list ----

PrescriptionAppointmentList::PrescriptionAppointmentList(PrescriptionAppointmentListParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(2);
  rebuild();
}

void PrescriptionAppointmentList::setParams(PrescriptionAppointmentListParams params) {
  params_ = std::move(params);
  rebuild();
}

// Null when the viewed appointment is not among the prescription's rows, or when the list is
// empty.
PrescriptionAppointmentRow* PrescriptionAppointmentList::viewedRow() const {
  for (PrescriptionAppointmentRow* row : rows_)
    if (row->isViewed()) return row;
  return nullptr;
}

void PrescriptionAppointmentList::rebuild() {
  // `takeAt` hands over the layout item but not its widget, so both are disposed of separately.
  // The widget goes through `deleteLater` because a rebuild can start inside a row's own mouse
  // handler; hiding it first keeps the old row from showing beside the new ones until then.
  while (QLayoutItem* item = layout_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  // Dropped at once, since the old rows are already due for deletion.
  rows_.clear();
  empty_ = nullptr;
  const QList<Appointment> rows = prescriptionListRows(params_.prescription);
  if (rows.isEmpty()) {
    empty_ = new QLabel(QStringLiteral("Keine Termine zu diesem Rezept."), this);
    QPalette palette = empty_->palette();
    palette.setColor(QPalette::WindowText, textColorOn(params_.onDarkSurface, this));
    empty_->setPalette(palette);
    layout_->addWidget(empty_);
    // Nothing to reveal here, so `revealRow` is not called for an empty list.
    return;
  }
  for (const Appointment& row : rows) {
    auto* widget = new PrescriptionAppointmentRow(row, params_, this);
    rows_.append(widget);
    layout_->addWidget(widget);
  }
  if (!params_.revealRow) return;
  // After the frame: only then is the row laid out inside its scroll area.
  QTimer::singleShot(0, this, [self = QPointer<PrescriptionAppointmentList>(this)] {
    // Looks up callback and row only now: if `setParams` ran in the meantime, the current row is
    // revealed and not a discarded one.
    if (!self || !self->params_.revealRow) return;
    if (PrescriptionAppointmentRow* viewed = self->viewedRow()) self->params_.revealRow(viewed);
  });
}

}  // namespace tolvane
