#pragma once
// The texts and colours that show one appointment's state wherever
// appointments are listed: the state chip's label, colour and tooltip, the
// patient's name in the forms that fit a tile, the appointment's place in
// its prescription, and the status circle's help text. Pure; `now` is
// passed in.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"
#include "model/Patient.h"

#include <QColor>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

inline const QColor kStateRed{0xC3, 0x4A, 0x36};
inline const QColor kStateGreen{0x31, 0x88, 0x43};
inline const QColor kStateBlue{0x00, 0x8E, 0xA8};

// Planned and ended before `now`.
bool isPastWithoutStatus(const Appointment& appointment, const DateTime& now);
// Planned, started by `now` and not yet ended.
bool isRunning(const Appointment& appointment, const DateTime& now);

// "Status fehlt", "Findet gerade statt", else the status label.
QString appointmentStateLabel(const Appointment& appointment, const DateTime& now);

// The state chip of an appointment.
struct AppointmentHintBadge {
  static QString tooltipText(const Appointment& appointment, const DateTime& now);
  static QColor color(const Appointment& appointment, const DateTime& now);
};

// The patient's name by variant: `appointmentDisplayName` of model/Patient.h.

// "3/10", or "3–4/10" for an appointment of several units.
QString prescriptionPositionText(const UnitPosition& position);
// "3.–4. von 10 Terminen des Rezepts vom 01.02.2025" (the date only when known).
QString prescriptionPositionTooltip(const UnitPosition& position);
// What the help assistant reads for the position badge.
QString prescriptionPositionHelpText(const UnitPosition& position);

// The help assistant's text for the status circle; `explanationFor` answers
// the general explanation of a label where there is one.
QString statusCircleHelpText(const QString& label,
                             const std::function<std::optional<QString>(const QString&)>& explanationFor = {});

}  // namespace tolvane
