#pragma once
// A name in the German genitive, as titles write it ("Anna Müllers
// Termin", "Hans Schulz' Rechnung"). Pure.

#include <QString>

namespace tolvane {

// The trimmed name with "s", or an apostrophe after s, ß, x or z; empty
// stays empty.
QString germanGenitive(const QString& name);

}  // namespace tolvane
