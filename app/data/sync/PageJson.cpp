#include "data/sync/PageJson.h"

#include <simdjson.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

namespace tolvane {

namespace {

using simdjson::dom::element;
using simdjson::dom::element_type;

// Builds `out` from the tape; false where the text must go the long way.
bool toJson(const element& value, Json& out, int depth) {
  switch (value.type()) {
    case element_type::ARRAY: {
      if (depth >= kMaxJsonDepth) return false;
      out = Json::array();
      const simdjson::dom::array list(value);
      out.get_ref<Json::array_t&>().reserve(list.size());
      for (const element item : list) {
        out.push_back(nullptr);
        if (!toJson(item, out.back(), depth + 1)) return false;
      }
      return true;
    }
    case element_type::OBJECT: {
      if (depth >= kMaxJsonDepth) return false;
      out = Json::object();
      for (const simdjson::dom::key_value_pair field : simdjson::dom::object(value))
        if (!toJson(field.value, out[std::string(field.key)], depth + 1)) return false;
      return true;
    }
    case element_type::INT64: {
      // nlohmann keeps integers without a sign as unsigned.
      const int64_t i = int64_t(value);
      if (i >= 0)
        out = uint64_t(i);
      else
        out = i;
      return true;
    }
    case element_type::UINT64: out = uint64_t(value); return true;
    case element_type::DOUBLE: {
      // "-0" is an integer to nlohmann; its parser decides such a page.
      const double d = double(value);
      if (d == 0 && std::signbit(d)) return false;
      out = d;
      return true;
    }
    case element_type::STRING: out = std::string(std::string_view(value)); return true;
    case element_type::BOOL: out = bool(value); return true;
    case element_type::NULL_VALUE: out = nullptr; return true;
  }
  return false;
}

}  // namespace

std::optional<Json> parsePageJson(const QByteArray& text) {
  // The parser keeps its buffers from page to page; one per thread of the pool.
  thread_local simdjson::dom::parser parser;
  const simdjson::padded_string padded(text.constData(), size_t(text.size()));
  element root;
  if (parser.parse(padded).get(root) == simdjson::SUCCESS &&
      (root.type() == element_type::ARRAY || root.type() == element_type::OBJECT)) {
    Json out;
    if (toJson(root, out, 0)) return out;
  }
  return parseJsonBytes(text);
}

}  // namespace tolvane
