#pragma once
// The one folding rule of the searches over names and addresses (the
// calendar's filter, the patient search): lower case, then ä → ae, ö → oe,
// ü → ue, ß → ss. Nothing else changes: no trimming, no other accents.

#include <QString>

namespace tolvane {

// "Böhm" and "Boehm" both give "boehm"; "Straße" gives "strasse".
QString foldUmlauts(const QString& text);

}  // namespace tolvane
