#pragma once
// The app's own texts that stand under a signed practice document: the
// patient privacy notice of the app under the privacy text, the terms of
// use under every other text but the fee agreement. They are the same for
// every practice, shown as they stand and never hashed into a version id.

#include "model/PracticeDocumentText.h"

#include <QList>
#include <QString>

namespace tolvane::officedocs {

// From assets/legal/patient-privacy.json and terms.json, the provider's
// firm and address from the settings.
QList<DocumentBlock> documentAppendixBlocks(const QString& type);
// "Anhang: Datenschutz für Patienten der Tolvane-App" for the privacy
// text, "Anhang: Nutzungsbedingungen der Tolvane-App" for every other.
QString appendixTitle(const QString& type);

}  // namespace tolvane::officedocs
