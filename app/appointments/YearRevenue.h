#pragma once
// The revenue of one calendar year from appointments without prescription
// (booked on a patient's "orphan" prescription): the invoiced amount where
// an issued or paid invoice bills the appointment, else the list prices of
// its treatments for the patient's kind of insurance. It counts towards the
// small-business turnover limit. Pure.

#include "core/SharedItems.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Invoice.h"
#include "model/Prescription.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

struct YearRevenue {
  qint64 totalCents = 0;
  int year = 0;
  bool operator==(const YearRevenue&) const = default;
};

// The list price of a treatment for an insurance text: the professional
// association's price for a professional-association case and the self-pay
// price for a self payer, each where it is set; otherwise the normal price.
qint64 treatmentPriceForInsurance(const Treatment& treatment, const std::optional<QString>& insuranceText);

// Appointments that are deleted, blockers, of another (local) year or not on
// an orphan prescription never count. An invoiced one counts with its
// invoice items (also when cancelled later); an uninvoiced cancelled or
// missed one counts nothing; any other counts its treatments' list prices,
// insurance text from the orphan prescription's `insured_type`, else the
// patient's `insurance_type`.
YearRevenue yearRevenueWithoutPrescription(const SharedList<AppointmentWithDetails>& appointments,
                                           const QList<InvoiceItem>& invoiceItems, const QList<Invoice>& invoices,
                                           const QList<Prescription>& prescriptions, int year);

}  // namespace tolvane
