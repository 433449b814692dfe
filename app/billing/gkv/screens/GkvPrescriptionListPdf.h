#pragma once
// The prescription list ("Rezeptliste") of one acceptance office that goes
// with the paper prescriptions to the billing centre: per insurer a table of
// the prescriptions with price, co-payment and claim, then the office's
// totals; "Seite n von m" counted over the whole document. Not an invoice
// and no statutory billing file.

#include "billing/gkv/screens/GkvBundleRules.h"
#include "model/Office.h"

#include <QByteArray>

namespace tolvane {

QByteArray buildPrescriptionListPdf(const GkvBundleOfficeGroup& group, const QByteArray& logoBytes, const Office& office,
                                    const DateTime& today = DateTime::now());

}  // namespace tolvane
