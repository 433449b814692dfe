// The tab "Weitere Termine" of an appointment without prescription: the
// patient's other such appointments with their state; the own row leads back
// to the overview, another opens that appointment's page.

#include "appointmentdetail/DetailParts.h"
#include "appointments/AppointmentTileTexts.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "shell/routing/RouteArgs.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

namespace tolvane::appointmentdetail {

namespace {
constexpr ui::IconGlyph kOwnRowArrow{0xE5C8};  // arrow_forward
}  // namespace

// Builds the tab once from the state at the time of the call: a hint when there are no rows, else
// a header line and one flat button per appointment. The box is returned without a parent, so the
// caller takes it over.
QWidget* orphanAppointmentsTab(AppointmentDetailPage& page) {
  const AppointmentDetailState& s = page.state();
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("orphan-appointments"));
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  // No prescription gives an empty list, so that case ends in the same hint as a prescription
  // without rows.
  const QList<Appointment> rows = s.prescription ? orphanRows(*s.prescription) : QList<Appointment>();
  if (rows.isEmpty()) {
    auto* empty = new QHBoxLayout;
    empty->setSpacing(8);
    auto* icon = new ui::AppIcon(kCalendarIcon, 20, ui::primaryColor(&page), box);
    icon->setObjectName(QStringLiteral("orphan-empty-icon"));
    empty->addWidget(icon);
    empty->addWidget(text(QStringLiteral("Keine weiteren Termine"), box, 11, false, true), 1);
    l->addLayout(empty);
    l->addStretch(1);
    return box;
  }
  auto* header = new QHBoxLayout;
  header->addWidget(text(QStringLiteral("Termin"), box, 10, true, true), 2);
  header->addWidget(text(QStringLiteral("Status"), box, 10, true, true), 1);
  header->addStretch(1);
  l->addLayout(header);
  // From here on the state must hold an appointment. One without id gives 0, which alone marks no
  // row as own, because the loop also asks for an id on the row's side.
  const qint64 ownId = s.appointment->appointment->id.value_or(0);
  const bool patientDeleted = s.appointment->patient && s.appointment->patient->deleted;
  // Read once before the loop, so that label, colour and tooltip of all rows are judged against
  // the same moment.
  const DateTime now = page.model().now();
  QPointer<AppointmentDetailPage> self(&page);
  for (const Appointment& a : rows) {
    const bool own = a.id && *a.id == ownId;
    auto* row = new QPushButton(box);
    row->setObjectName(QStringLiteral("orphan_row_%1").arg(a.id.value_or(0)));
    row->setFlat(true);
    // With a deleted patient the rows stay readable but take no clicks, the own row included.
    row->setEnabled(!patientDeleted);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(8, 6, 8, 6);
    // The date column: for this page's own appointment an arrow before the
    // date in bold; the columns stay aligned with the other rows.
    auto* whenColumn = new QHBoxLayout;
    whenColumn->setSpacing(6);
    if (own) {
      auto* arrow = new ui::AppIcon(kOwnRowArrow, 16, ui::primaryColor(&page), row);
      arrow->setObjectName(QStringLiteral("orphan-own-arrow"));
      whenColumn->addWidget(arrow);
    }
    QLabel* when = text(formatDateTime(a.start), row, 10, own);
    // The font is copied, changed and set again, which keeps the size and the bold of the own row.
    if (isCanceledStatus(a)) {
      QFont f = when->font();
      f.setStrikeOut(true);
      when->setFont(f);
    }
    whenColumn->addWidget(when, 1);
    // The stretches 2, 1 and 1 repeat those of the header; change them together or the columns
    // drift apart.
    rl->addLayout(whenColumn, 2);
    QLabel* chip = text(appointmentStateLabel(a, now), row, 9);
    chip->setStyleSheet(QStringLiteral("color: %1;").arg(AppointmentHintBadge::color(a, now).name()));
    chip->setToolTip(AppointmentHintBadge::tooltipText(a, now));
    rl->addWidget(chip, 1);
    rl->addStretch(1);
    row->setMinimumHeight(36);
    // The row's appointment is captured as a copy, since the list it comes from is local and gone
    // by the time of a click.
    QObject::connect(row, &QPushButton::clicked, &page, [self, a, own] {
      if (!self) return;
      if (own) {
        self->showTab(0);
        return;
      }
      const AppointmentDetailState& st = self->state();
      // Only the appointment comes from the row; therapist, patient and treatments are taken from
      // this page's state as it is at the click.
      AppointmentWithDetails item;
      item.appointment = a;
      item.therapist = st.appointment->therapist;
      item.patient = st.appointment->patient;
      item.treatments = st.appointment->treatments;
      shell::AppointmentDetailRouteArgs args;
      args.appointment = std::make_shared<const AppointmentWithDetails>(item);
      pushRoute(self, shell::AppointmentDetailRoute(std::move(args)));
    });
    l->addWidget(row);
  }
  return box;
}

}  // namespace tolvane::appointmentdetail
