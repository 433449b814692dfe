#pragma once
// The server functions that need an AI model, served through the outside
// service the practice configured (AiProvider.h): dictations transcribed and
// filled into examination forms, report texts and summaries written,
// availability wishes, documents, cards, forms and prescriptions read,
// import columns mapped, chart questions turned into chart descriptions, and
// the help assistant's answers.
//
// Each function sends the service only what its request carries and needs,
// asks for exactly the reply members the application reads (a JSON schema
// where the reply is structured), checks the service's answer against that
// form before using it, and logs each call without its content. A function
// whose model is not configured answers "not available", as without any
// service. Two stay "not available" whatever is configured: the signature
// check (a language model's opinion is no evidence that a drawn image is a
// real signature; the application then treats a signature as unchecked) and
// the drawn avatar (the interface has no image generation).

#include "AiProvider.h"
#include "Functions.h"

#include <memory>

namespace tolvane::backend {

// The names of the functions below, in registration order.
QStringList aiFunctionNames();

// Registers every AI function: served through `provider` where its model is
// configured, else "not available". `provider` may be null (no service).
void installAiFunctions(FunctionRegistry& functions, std::shared_ptr<const AiProvider> provider);

// What `ai_status` answers an administrator: whether AI is on, the
// service's host and which functions it serves.
Json aiStatus(const AiProvider* provider);

}  // namespace tolvane::backend
