/*
 * Builds the German confirmation from the prescription, the notes and the held-mail flag.
 */
#include "booking/BookingTexts.h"

#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"

#include <QStringList>

namespace tolvane {

QString appointmentCreatedMessage(const Prescription& prescription) {
  // Tested before the date, so an orphan prescription that carries a date still gets the text
  // without one.
  if (isOrphanPrescription(prescription)) return QStringLiteral("Termin wurde erstellt (Termine ohne Rezept).");
  if (!prescription.date) return QStringLiteral("Termin wurde für das Rezept erstellt.");
  return QStringLiteral("Termin wurde für das Rezept vom %1 erstellt.").arg(formatDate(*prescription.date));
}

QString appointmentCreatedToastText(bool mailHeld, const Prescription& prescription,
                                    const std::optional<QString>& notes) {
  QStringList lines{appointmentCreatedMessage(prescription)};
  // Empty notes are left out, since joining them would show a blank line.
  if (notes && !notes->isEmpty()) lines.append(*notes);
  if (mailHeld) lines.append(QString::fromUtf8(kHeldMailLine));
  return lines.join(QLatin1Char('\n'));
}

}  // namespace tolvane
