#pragma once
// Server functions that work on PDF files. Flattening a filled form needs
// a PDF library the local backend does not carry: the function answers
// "not available" (503) so a caller keeps its original file, and never
// hands back the bytes it was sent as if they were flattened.

namespace tolvane::backend {

class FunctionRegistry;

void installPdfFunctions(FunctionRegistry& functions);

}  // namespace tolvane::backend
