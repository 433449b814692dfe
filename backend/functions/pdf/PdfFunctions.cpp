/*
 * Registers flatten_pdf as an unavailable function, so the name is known and answered with a
 * German notice.
 */
#include "functions/pdf/PdfFunctions.h"

#include "rest/Functions.h"

#include <QString>

namespace tolvane::backend {

void installPdfFunctions(FunctionRegistry& functions) {
  functions.addUnavailable(QStringLiteral("flatten_pdf"), QStringLiteral("Das Glätten von PDF-Dateien ist hier nicht verfügbar."));
}

}  // namespace tolvane::backend
