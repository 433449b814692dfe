#pragma once
// The salted hash of an unlock PIN, shared by the application and the local
// backend (which checks a PIN against a row's hash before keeping its copy):
// 12000 × SHA-256, starting from the UTF-8 of "salt:PIN" (the salt text as
// stored), in URL-safe Base64 with padding (44 characters).

#include <QString>

namespace tolvane {

QString hashUnlockPin(const QString& pin, const QString& salt);
// Equal texts, compared in a time that does not depend on where they differ.
bool constantTimeTextEquals(const QString& a, const QString& b);

}  // namespace tolvane
