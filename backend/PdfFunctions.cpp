/*
 * Registers `flatten_pdf` as unavailable with a fixed message; no PDF is processed here.
 */
#include "PdfFunctions.h"

#include "Functions.h"

#include <QString>

namespace tolvane::backend {

void installPdfFunctions(FunctionRegistry& functions) {
  functions.addUnavailable(QStringLiteral("flatten_pdf"), QStringLiteral("PDF flattening is not available here"));
}

}  // namespace tolvane::backend
