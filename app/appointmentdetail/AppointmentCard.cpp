// The overview's card "Termin": date and time, length, the place in the
// prescription with its steps, status and kind, room, home visit and video
// therapy, the patient's next appointment and the status reason. Taps go to
// the page's actions.

#include "appointmentdetail/DetailParts.h"
#include "appointments/AppointmentDetailRules.h"
#include "appointments/AppointmentLength.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TimeFormats.h"
#include "shell/ViewLog.h"
#include "shell/routing/RouteArgs.h"
#include "ui/Launch.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <memory>

namespace tolvane::appointmentdetail {

namespace {

// The place among the prescription's appointments with the steps to the
// one before and after; none outside a prescription's sequence.
QWidget* prescriptionStepsRow(AppointmentDetailPage& page, const AppointmentDetailState& s, const Appointment& shown) {
  QPointer<AppointmentDetailPage> self(&page);
  // The state holds shared pointers and the rule wants values, so the appointments are copied
  // first. The sequence is local to this function; whatever a click needs later has to be copied
  // out of it.
  const QList<AppointmentWithDetails> sequence = prescriptionSequence([&] {
    QList<AppointmentWithDetails> out;
    for (const auto& a : s.prescriptionAppointments) out << *a;
    return out;
  }());
  const int index = prescriptionIndex(sequence, shown.id);
  const auto position = prescriptionPositionLabel(sequence, index);
  // Returning before any widget is made leaves nothing behind to delete; the caller adds the row
  // only when it is not null.
  if (!position) return nullptr;
  auto* nav = new QWidget;
  nav->setObjectName(QStringLiteral("prescription-navigation"));
  auto* row = new QHBoxLayout(nav);
  row->setContentsMargins(0, 0, 0, 0);
  // Makes one of the two buttons. The direction decides the side of the arrow and is passed on to
  // navigate.
  const auto step = [&](std::optional<AppointmentWithDetails> target, bool forward) {
    auto* b = new QPushButton(nav);
    if (target) {
      // Converted to local time first: an appointment shortly after midnight would otherwise carry
      // the day before. Day and month are padded to two digits, so the fifth of March reads
      // "05.03.".
      const DateTime at = target->appointment->start.toLocal();
      const QString dayText = QStringLiteral("%1.%2.")
                                  .arg(at.day(), 2, 10, QLatin1Char('0'))
                                  .arg(at.month(), 2, 10, QLatin1Char('0'));
      b->setText(forward ? dayText + QStringLiteral(" ›") : QStringLiteral("‹ ") + dayText);
      // The click comes long after this function has returned, so the target goes into a shared
      // copy that the handler keeps alive.
      const auto shared = std::make_shared<const AppointmentWithDetails>(*target);
      QObject::connect(b, &QPushButton::clicked, &page, [self, shared, forward] {
        if (self) self->navigate(shared, forward);
      });
    } else {
      // At either end the button stays in its place, disabled and with the reason as tooltip, so
      // the label between the two does not jump.
      b->setText(forward ? QStringLiteral("Nächster ›") : QStringLiteral("‹ Vorheriger"));
      b->setEnabled(false);
      b->setToolTip(forward ? QStringLiteral("Letzter Termin des Rezepts") : QStringLiteral("Erster Termin des Rezepts"));
    }
    return b;
  };
  row->addWidget(step(previousInPrescription(sequence, index), false));
  QLabel* label = text(*position, nav, 10);
  label->setAlignment(Qt::AlignCenter);
  row->addWidget(label, 1);
  row->addWidget(step(nextInPrescription(sequence, index), true));
  return nav;
}

}  // namespace

QWidget* appointmentCard(AppointmentDetailPage& page) {
  const AppointmentDetailViewModel& m = page.model();
  const AppointmentDetailState& s = m.state();
  const Appointment& shown = s.shown();
  QPointer<AppointmentDetailPage> self(&page);
  // Turns a page method into a callback that does nothing once the page is gone. The pointer is
  // captured by value, as the callback outlives this function.
  const auto call = [self](void (AppointmentDetailPage::*method)()) {
    return [self, method] {
      if (self) (self.data()->*method)();
    };
  };
  QList<QWidget*> rows;
  auto* when = new QWidget;
  auto* whenRow = new QHBoxLayout(when);
  whenRow->setContentsMargins(0, 0, 0, 0);
  whenRow->addWidget(valueField(QStringLiteral("Datum und Uhrzeit"), formatDateTime(shown.start),
                                call(&AppointmentDetailPage::pickStart)),
                     1);
  // Microseconds to whole minutes, the rest cut off: 1,500,000,000 µs give 25, and 90 seconds give
  // 1.
  const qint64 minutes = (shown.end.microsecondsSinceEpoch() - shown.start.microsecondsSinceEpoch()) / 60000000;
  whenRow->addWidget(valueField(QStringLiteral("Dauer"),
                                formatAppointmentDuration(minutes, countedUnits(shown.units),
                                                          defaultAppointmentMinutes(s.office.get())),
                                {}),
                     1);
  rows << when;
  if (QWidget* nav = prescriptionStepsRow(page, s, shown)) rows << nav;
  auto* status = new QWidget;
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(0, 0, 0, 0);
  statusRow->addWidget(valueField(QStringLiteral("Status"), statusText(shown, m.now()),
                                  call(&AppointmentDetailPage::openStatusChange)),
                       1);
  const QList<AppointmentType> types = availableAppointmentTypes(s.therapists, shown);
  // The field appears only where there is something to choose; chooseType builds its options from
  // the same list.
  if (showsTypeChoice(types))
    statusRow->addWidget(valueField(QStringLiteral("Typ"), label(therapyKindFromText(shown.type)),
                                    call(&AppointmentDetailPage::chooseType)),
                         1);
  rows << status;
  if (s.roomManagementEnabled) {
    // The appointment is checked for null here, as its room is only an addition to the id and the
    // list of rooms.
    const QString room = roomLabel(s.rooms, shown.roomId, s.appointment ? s.appointment->room : std::nullopt);
    rows << valueField(QStringLiteral("Raum"), room, call(&AppointmentDetailPage::assignRoom));
  }
  const auto toggle = [&](const QString& caption, bool on, std::function<QCoro::Task<bool>(bool)> write) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QStringLiteral("switch_") + caption);
    box->setChecked(on);
    // Connected after setChecked on purpose: in the other order a box that starts switched on
    // would emit toggled while the card is built and write the value back.
    QObject::connect(box, &QCheckBox::toggled, &page, [self, write](bool value) {
      if (self) ui::launch(write(value), self.data());
    });
    return box;
  };
  // A plain pointer suffices, since toggle runs the write function only after it has found the
  // page still alive.
  AppointmentDetailViewModel* vm = &page.model();
  if (s.homeVisitsEnabled)
    rows << toggle(QStringLiteral("Hausbesuch (findet beim Patienten statt)"), shown.homeVisit,
                   [vm](bool v) { return vm->setHomeVisit(v); });
  if (videoTherapyAvailable(*s.appointment))
    rows << toggle(QStringLiteral("Videotherapie (Telemedizin)"), shown.videoTherapy,
                   [vm](bool v) { return vm->setVideoTherapy(v); });
  // The shared pointer is captured by value, so the tap opens the appointment shown here even if
  // the state has moved on to another one.
  if (const auto next = s.nextPatientAppointment) {
    rows << valueField(QStringLiteral("Nächster Termin"), formatDateTime(next->appointment->start), [self, next] {
      if (!self) return;
      shell::AppointmentDetailRouteArgs args;
      args.appointment = next;
      pushRoute(self, shell::AppointmentDetailRoute(std::move(args)));
    });
  }
  // Blanks alone count as no reason and give no row; otherwise the text is shown as stored,
  // untrimmed.
  if (!shown.statusReason.value_or(QString()).trimmed().isEmpty())
    rows << valueField(QStringLiteral("Grund"), *shown.statusReason, {}, true);
  QWidget* termin = card(QStringLiteral("Termin"), kCalendarIcon, column(rows), page.deletedAccent());
  shell::followViewPlace(termin);  // the window test finds the card by its place
  return termin;
}

}  // namespace tolvane::appointmentdetail
