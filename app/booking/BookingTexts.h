#pragma once
// The confirmation a booking shows once the appointment is stored. Pure.

#include "model/Prescription.h"

#include <QString>

#include <optional>

namespace tolvane {

// "Termin wurde erstellt (Termine ohne Rezept).", "Termin wurde für das
// Rezept erstellt." or "Termin wurde für das Rezept vom dd.MM.yyyy erstellt.".
QString appointmentCreatedMessage(const Prescription& prescription);

// The message, then the notes (when any), then the line about the e-mail
// waiting for release when one is held; joined by line breaks.
QString appointmentCreatedToastText(bool mailHeld, const Prescription& prescription,
                                    const std::optional<QString>& notes);
inline QString bookingToastText(bool mailHeld, const Prescription& prescription, const std::optional<QString>& notes) {
  return appointmentCreatedToastText(mailHeld, prescription, notes);
}

// Where the held e-mail waits: the release list of the messages page.
inline constexpr const char* kHeldMailLine = "E-Mail an den Patienten liegt unter Nachrichten › Freigabe bereit.";

}  // namespace tolvane
