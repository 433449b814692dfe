#pragma once
// What the grid widget tests share: an appointment of a therapist with its
// details, the view inputs of a week in March 2026 (three therapists working
// weekdays 08:00 to 17:00, the grid from 08:00 to 18:00 in 30-minute slots,
// an hour's default length) and pointer events sent as the window would
// deliver them, from a mouse or a touch screen.

#include "appointments/tests/TestRows.h"
#include "calendar/views/CalendarTimeGridView.h"

#include <QApplication>
#include <QDir>
#include <QMouseEvent>
#include <QPointingDevice>

#include <functional>
#include <memory>

namespace tolvane::testrows {

inline AppointmentPayload gridItem(qint64 id, const DateTime& start, int minutes, qint64 therapistId,
                                   const QString& status = QStringLiteral("planned")) {
  AppointmentWithDetails d = detailsOf(appointment(id, start, start.addSeconds(minutes * 60), status, therapistId),
                                       QStringLiteral("Lena"), QStringLiteral("Böhm"));
  auto t = std::make_shared<Therapist>(therapist(therapistId));
  t->color = int(therapistId) * 3;
  d.therapist = t;
  return std::make_shared<const AppointmentWithDetails>(d);
}

inline CalendarViewInputs gridViewInputs(AppointmentEventStore& store, CalendarNotifiers& notifiers,
                                         std::function<DateTime()> now) {
  CalendarViewInputs inputs;
  inputs.store = &store;
  inputs.selectedDate = at(2026, 3, 4);
  inputs.earliestDate = at(2025, 9, 4);
  inputs.openingHour = 8;
  inputs.closingHour = 18;
  inputs.slotLength = 30;
  inputs.appointmentDurationMinutes = 60;
  inputs.now = std::move(now);
  for (qint64 id : {1, 2, 3}) inputs.schedules.append(weekdaySchedule(id));
  inputs.notifiers = &notifiers;
  inputs.dragging = &notifiers.tileDragActive;
  return inputs;
}

inline const QPointingDevice& testTouchScreen() {
  static QPointingDevice device(QStringLiteral("grid test touch screen"), 4712, QInputDevice::DeviceType::TouchScreen,
                                QPointingDevice::PointerType::Finger, QInputDevice::Capability::Position, 1, 0);
  return device;
}

inline void sendMouse(QWidget* w, QEvent::Type type, const QPoint& at, Qt::MouseButton button, Qt::MouseButtons held,
                      bool touch = false) {
  const QPointingDevice* device = touch ? &testTouchScreen() : QPointingDevice::primaryPointingDevice();
  const QPointF global(w->mapToGlobal(at));
  QMouseEvent e(type, QPointF(at), global, global, button, held, Qt::NoModifier, device);
  QApplication::sendEvent(w, &e);
}

// The view in a shown window of 1400 × 900, laid out.
inline CalendarTimeGridView* showGridView(QWidget& window, CalendarTimeGridView::Span span,
                                          const CalendarViewInputs& inputs) {
  auto* view = new CalendarTimeGridView(span, inputs, &window);
  window.resize(1400, 900);
  view->setGeometry(window.rect());
  window.show();
  QApplication::processEvents();
  QApplication::processEvents();
  return view;
}

// With TOLVANE_TEST_RENDER_DIR set, the window is drawn into that folder
// for a person to look at.
inline void saveTestRender(QWidget& window, const QString& name) {
  if (!qEnvironmentVariableIsSet("TOLVANE_TEST_RENDER_DIR")) return;
  window.grab().save(QDir(qEnvironmentVariable("TOLVANE_TEST_RENDER_DIR")).filePath(name));
}

}  // namespace tolvane::testrows
