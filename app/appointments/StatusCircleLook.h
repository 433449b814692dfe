#pragma once
// The look of the round status control on appointment tiles: which glyph,
// which label and which background, by the appointment's state. Pure; the
// busy ids and the billed prescriptions are passed in.

#include "core/DateTime.h"
#include "model/Appointment.h"

#include <QSet>
#include <QString>

#include <optional>

namespace tolvane {

enum class StatusCircleIconColor { white, onPrimary };
enum class StatusCircleBackground { buttonDefault, whiteTranslucent, error };

struct StatusCircleLook {
  std::optional<char32_t> icon;  // a Material Symbols code point
  StatusCircleIconColor iconColor = StatusCircleIconColor::onPrimary;
  QString label;
  StatusCircleBackground background = StatusCircleBackground::buttonDefault;
  bool busy = false;
  bool operator==(const StatusCircleLook&) const = default;
};

struct StatusCircleFacts {
  bool clickable = false;  // a toggle is given
  DateTime now;
  QSet<qint64> busyIds;
  QSet<qint64> billedPrescriptionIds;
};

// First match: deleted patient, billed prescription, completed, no-show
// or late cancellation, otherwise "Status fehlt" for a past planned
// appointment and "Geplant" for the rest.
StatusCircleLook statusCircleLook(const AppointmentWithDetails& item, const StatusCircleFacts& facts);

}  // namespace tolvane
