#pragma once
// The dialog that edits one fee position of a Heilpraktiker appointment
// ("Position bearbeiten"): its price and whether it is billed as an
// analogue position. It answers the changed position and decides nothing
// else; the appointment page stores it. UI thread only.

#include "model/Appointment.h"

#include <QString>
#include <QWidget>

#include <functional>

namespace tolvane {

namespace ui {
class AppDialog;
}

// "Kennzeichnet die Ziffer als analoge Bewertung (z. B. 1.2a)."
QString feePositionAnalogExplanation(const QString& code);
// The price field's first text: the price without currency, empty for 0.
QString feePositionPriceText(qint64 priceCents);
// The position with only the price (the field read as euros, 0 when it
// does not read) and the analog flag replaced.
AppointmentHeilpraktikerItem feePositionDialogResult(AppointmentHeilpraktikerItem position, const QString& priceText,
                                                     bool analog);

// "Speichern" hands the changed position to `saved`; "Abbrechen" nothing.
ui::AppDialog* openAppointmentFeePositionDialog(QWidget* context, const AppointmentHeilpraktikerItem& position,
                                                std::function<void(AppointmentHeilpraktikerItem)> saved);

}  // namespace tolvane
