#include "calendar/CalendarState.h"

#include "model/EnumInfo.h"

#include <QStringList>

namespace tolvane {

namespace {

QString boolText(bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); }

QString therapistsText(const QList<Therapist>& therapists) {
  QStringList names;
  for (const Therapist& t : therapists)
    names.append(QStringLiteral("Therapist(id: ") + (t.id ? QString::number(*t.id) : QStringLiteral("null")) +
                 QStringLiteral(")"));
  return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

QString mapText(const QMap<QString, QString>& map) {
  QStringList entries;
  for (auto it = map.cbegin(); it != map.cend(); ++it) entries.append(it.key() + QStringLiteral(": ") + it.value());
  return QLatin1Char('{') + entries.join(QStringLiteral(", ")) + QLatin1Char('}');
}

}  // namespace

QString CalendarState::toString() const {
  const QStringList fields = {
      QStringLiteral("selectedViewMode: ") + enumName(selectedViewMode),
      QStringLiteral("showAllAppointments: ") + boolText(showAllAppointments),
      QStringLiteral("selectedDate: ") + selectedDate.toString(),
      QStringLiteral("selectedDateInPicker: ") +
          (selectedDateInPicker ? selectedDateInPicker->toString() : QStringLiteral("null")),
      QStringLiteral("therapists: ") + therapistsText(therapists),
      QStringLiteral("selectedTherapists: ") + therapistsText(selectedTherapists),
      QStringLiteral("dayNotesByDate: ") + mapText(dayNotesByDate),
      QStringLiteral("openingHour: ") + QString::number(openingHour),
      QStringLiteral("closingHour: ") + QString::number(closingHour),
      QStringLiteral("slotLength: ") + QString::number(slotLength),
      QStringLiteral("appointmentDurationMinutes: ") + QString::number(appointmentDurationMinutes),
      QStringLiteral("showBreaksAsAbsence: ") + boolText(showBreaksAsAbsence),
      QStringLiteral("filterText: ") + filterText,
      QStringLiteral("topBarExpanded: ") + boolText(topBarExpanded),
  };
  return QStringLiteral("CalendarState(") + fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace tolvane
