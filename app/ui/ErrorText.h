#pragma once
// Masking of error texts before they leave the device (error reports, the
// help assistant): quoted values, e-mail addresses, query strings, dates and
// long digit runs are replaced, names of database objects stay readable.
#include <QString>

namespace tolvane::ui {

QString sanitizeErrorForAssistant(const QString& text);

// A text of at most n characters unchanged; a longer one as its first n - 1
// characters followed by "…".
QString truncateWithEllipsis(const QString& text, int n);

}  // namespace tolvane::ui
