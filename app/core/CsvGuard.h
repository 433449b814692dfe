#pragma once
// The one guard of exported spreadsheet cells: a text cell that starts with
// a formula character would be run as a formula when the file is opened.

#include <QString>

namespace tolvane {

// Without its leading run of = + - @ tab CR LF and blanks; a lone "-" stays.
QString stripFormulaPrefix(const QString& text);

}  // namespace tolvane
