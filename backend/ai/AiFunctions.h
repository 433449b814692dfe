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

#include "ai/AiProvider.h"
#include "rest/Functions.h"

#include <memory>
#include <mutex>

namespace tolvane::backend {

// The AI service the functions go to, which an administrator may change
// while the server runs (AiServiceSettings.h): each call takes the provider
// current at its start and keeps it to its end. Safe on any thread.
class AiServiceSlot {
 public:
  explicit AiServiceSlot(std::shared_ptr<const AiProvider> provider = nullptr) : provider_(std::move(provider)) {}
  std::shared_ptr<const AiProvider> current() const {
    std::lock_guard lock(mutex_);
    return provider_;
  }
  // None, or a provider without an address: no AI service.
  void set(std::shared_ptr<const AiProvider> provider) {
    std::lock_guard lock(mutex_);
    provider_ = std::move(provider);
  }

 private:
  mutable std::mutex mutex_;
  std::shared_ptr<const AiProvider> provider_;
};

// The field of generate_chart_spec's answer that holds the chart
// description, as the program's chart card reads it.
inline constexpr const char* kChartAnswerField = "description";

// The names of the functions below, in registration order.
QStringList aiFunctionNames();

// Registers every AI function: served through the slot's provider of the
// moment where its model is configured, else "not available" (also without
// any provider).
void installAiFunctions(FunctionRegistry& functions, std::shared_ptr<const AiServiceSlot> slot);

// What a caller is told when the service gave no usable answer (the
// functions' answer to an AiError).
HttpReply aiFailureReply(const AiError& e);

// What `ai_status` answers an administrator: whether AI is on, the
// service's host and which functions it serves.
Json aiStatus(const AiProvider* provider);

}  // namespace tolvane::backend
