// The client's decoder of realtime messages: a frame's text as the socket
// delivers it, and the change event inside a `postgres_changes` message
// (`RealtimeChange::fromPayload`, which converts the numeric texts of
// integer columns by the event's column types).
#include "core/Json.h"
#include "data/client/RealtimeClient.h"

#include "FuzzSupport.h"

#include <exception>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  const Json msg = parseJsonOrDiscarded(fuzz::bytes(data, size));
  if (!msg.is_object()) return 0;
  try {
    const Json payload = msg.value("payload", Json::object());
    (void)RealtimeChange::fromPayload(payload.is_object() ? payload.value("data", Json::object()) : payload);
    (void)RealtimeChange::fromPayload(msg);
  } catch (const std::exception&) {
  }
  return 0;
}
