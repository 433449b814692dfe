#pragma once
// Which treatments fit the billing context of a prescription: for a
// professional-association case the ones with a BG position number (all of
// them when none has one), otherwise all but the BG-only ones (a BG position
// number without a regular one). Treatments already chosen always stay. The
// fitting ones come first, ties with BG numbers by that number.

#include "model/Catalogue.h"

#include <QList>
#include <QSet>

namespace tolvane {

// A BG position number and no regular position number.
bool isBgOnlyTreatment(const Treatment& treatment);

// The treatments for the context, in the order above; `keptIds` stay
// whatever the rule says.
QList<Treatment> treatmentsForBillingContext(const QList<Treatment>& treatments, bool professionalAssociation,
                                             const QSet<qint64>& keptIds = {});

}  // namespace tolvane
