#pragma once
// Which treatments fit the billing context of a prescription: for a
// professional-association (accident) case the ones with a BG position
// number (all of them when none has one), otherwise all but the BG-only ones
// (a BG position number without a regular one). Treatments already chosen
// always stay. One rule for the editors' treatment choice and for reading a
// scanned prescription.

#include "model/Catalogue.h"

#include <QList>
#include <QString>
#include <QSet>

namespace tolvane {

// A BG position number and no regular position number.
bool isBgOnlyTreatment(const Treatment& treatment);

// Numbers first numerically, then the rest as text; a numbered one before
// an unnumbered one.
int compareBgPositionNumbers(const QString& a, const QString& b);
// With the accident flag BG-only treatments first, then the other ones with
// a BG number (both by that number), then the rest; without it BG-only ones
// last, by their number. Stable otherwise.
QList<Treatment> orderTreatments(const QList<Treatment>& treatments, bool accident);
// The treatments a prescription may choose from, ordered; `keep` (by id)
// stay whatever the rule says.
QList<Treatment> offeredTreatments(const QList<Treatment>& treatments, bool accident,
                                   const QList<Treatment>& keep = {});

// The same with the kept treatments given by id.
QList<Treatment> treatmentsForBillingContext(const QList<Treatment>& treatments, bool professionalAssociation,
                                             const QSet<qint64>& keptIds = {});

}  // namespace tolvane
