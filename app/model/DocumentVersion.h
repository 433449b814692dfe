#pragma once
// The version id of a practice document's composed text, stored with a
// patient's signature so that a later text can be told from the signed one.

#include <QString>

namespace tolvane {

// Every backslash, "=", ",", ":" and "|" preceded by a backslash.
QString escapeVersionField(const QString& text);
// FNV-1a, 32 bits, over the UTF-16 code units.
quint32 fnv1a32(const QString& text);
// "ds" for "datenschutz", else "ew"; "-"; eight lower-case hex digits of the
// hash of the escaped text, "|" and the escaped base version. The text is
// hashed exactly as given.
QString documentVersionId(const QString& baseVersion, const QString& documentType, const QString& text);

}  // namespace tolvane
