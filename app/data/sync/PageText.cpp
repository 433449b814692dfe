#include "data/sync/PageText.h"

#include <simdjson.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

namespace {

// A recursive reader of the JSON grammar that builds nothing. Each reader
// starts at its first byte and ends after its last; false: not taken.
class StrictScan {
 public:
  StrictScan(const char* begin, const char* end, int maxDepth) : p_(begin), end_(end), maxDepth_(maxDepth) {}

  std::optional<std::vector<RowSpan>> page() {
    const char* const begin = p_;
    space();
    if (!take('[')) return std::nullopt;
    depth_ = 1;
    std::vector<RowSpan> rows;
    space();
    if (!take(']')) {
      for (;;) {
        space();
        // Rows are objects; a page of anything else goes to the parser.
        if (p_ == end_ || *p_ != '{') return std::nullopt;
        const char* const start = p_;
        if (!object()) return std::nullopt;
        rows.push_back({size_t(start - begin), size_t(p_ - start)});
        space();
        if (take(',')) continue;
        if (take(']')) break;
        return std::nullopt;
      }
    }
    space();
    if (p_ != end_) return std::nullopt;
    return rows;
  }

 private:
  static bool isSpace(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }
  void space() {
    while (p_ < end_ && isSpace(*p_)) ++p_;
  }
  bool take(char c) {
    if (p_ == end_ || *p_ != c) return false;
    ++p_;
    return true;
  }

  bool value() {
    if (p_ == end_) return false;
    switch (*p_) {
      case '{': return object();
      case '[': return array();
      case '"': return string();
      case 't': return literal("true", 4);
      case 'f': return literal("false", 5);
      case 'n': return literal("null", 4);
      default: return number();
    }
  }

  bool literal(const char* word, size_t length) {
    if (size_t(end_ - p_) < length) return false;
    for (size_t i = 0; i < length; ++i)
      if (p_[i] != word[i]) return false;
    p_ += length;
    return true;
  }

  bool object() {
    if (++depth_ > maxDepth_) return false;
    ++p_;  // '{'
    space();
    if (!take('}')) {
      for (;;) {
        if (p_ == end_ || *p_ != '"' || !string()) return false;
        space();
        if (!take(':')) return false;
        space();
        if (!value()) return false;
        space();
        if (take(',')) {
          space();
          continue;
        }
        if (take('}')) break;
        return false;
      }
    }
    --depth_;
    return true;
  }

  bool array() {
    if (++depth_ > maxDepth_) return false;
    ++p_;  // '['
    space();
    if (!take(']')) {
      for (;;) {
        space();
        if (!value()) return false;
        space();
        if (take(',')) continue;
        if (take(']')) break;
        return false;
      }
    }
    --depth_;
    return true;
  }

  static int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  bool escape() {
    ++p_;  // '\'
    if (p_ == end_) return false;
    switch (*p_) {
      case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't': ++p_; return true;
      case 'u': break;
      default: return false;
    }
    ++p_;
    if (end_ - p_ < 4) return false;
    int code = 0;
    for (int i = 0; i < 4; ++i) {
      const int digit = hexValue(p_[i]);
      if (digit < 0) return false;
      code = code * 16 + digit;
    }
    p_ += 4;
    // Surrogate pairs have rules of their own: the parser reads those.
    return code < 0xD800 || code > 0xDFFF;
  }

  // One UTF-8 sequence of two to four bytes, well formed as Unicode has it
  // (no overlong forms, no surrogates, nothing above U+10FFFF).
  bool multibyte() {
    const auto byte = [this](ptrdiff_t i) { return uint8_t(p_[i]); };
    const uint8_t lead = byte(0);
    int length = 0;
    uint8_t low = 0x80, high = 0xBF;  // the second byte's range
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (end_ - p_ < length) return false;
    if (byte(1) < low || byte(1) > high) return false;
    for (int i = 2; i < length; ++i)
      if (byte(i) < 0x80 || byte(i) > 0xBF) return false;
    p_ += length;
    return true;
  }

  bool string() {
    ++p_;  // '"'
    for (;;) {
      // Most of a page is plain text inside strings.
      while (p_ < end_ && uint8_t(*p_) >= 0x20 && uint8_t(*p_) < 0x80 && *p_ != '"' && *p_ != '\\') ++p_;
      if (p_ == end_) return false;
      const uint8_t c = uint8_t(*p_);
      if (c == '"') {
        ++p_;
        return true;
      }
      if (c == '\\') {
        if (!escape()) return false;
      } else if (c < 0x20) {
        return false;
      } else if (!multibyte()) {
        return false;
      }
    }
  }

  static bool isDigit(char c) { return c >= '0' && c <= '9'; }

  bool number() {
    const char* const start = p_;
    take('-');
    if (p_ == end_) return false;
    if (*p_ == '0') {
      ++p_;
    } else if (*p_ >= '1' && *p_ <= '9') {
      while (p_ < end_ && isDigit(*p_)) ++p_;
    } else {
      return false;
    }
    if (take('.')) {
      if (p_ == end_ || !isDigit(*p_)) return false;
      while (p_ < end_ && isDigit(*p_)) ++p_;
    }
    // Exponents may leave the range of a double (the parser refuses those);
    // such numbers and very long ones go the long way.
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) return false;
    return p_ - start <= 300;
  }

  const char* p_;
  const char* const end_;
  const int maxDepth_;
  int depth_ = 0;
};

}  // namespace

std::optional<std::vector<RowSpan>> splitPageRows(const char* text, size_t size, int maxDepth) {
  if (maxDepth < 2) return std::nullopt;
  return StrictScan(text, text + size, maxDepth).page();
}

PaddedText::PaddedText(const QByteArray& text)
    : bytes_(text.size() + qsizetype(simdjson::SIMDJSON_PADDING), Qt::Uninitialized), size_(size_t(text.size())) {
  // The text's bytes are copied over once; only the padding is cleared
  // (clearing the whole buffer first wrote every byte of a page twice).
  if (size_ > 0) std::memcpy(bytes_.data(), text.constData(), size_);
  std::memset(bytes_.data() + size_, 0, simdjson::SIMDJSON_PADDING);
}

namespace {

namespace od = simdjson::ondemand;

bool isSpaceByte(char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

// Whether a number's text is a JSON number, and whether it has a fraction
// or an exponent.
bool numberShape(std::string_view t, bool& decimal) {
  size_t i = 0;
  const auto digit = [&t](size_t at) { return at < t.size() && t[at] >= '0' && t[at] <= '9'; };
  if (i < t.size() && t[i] == '-') ++i;
  if (!digit(i)) return false;
  if (t[i] == '0') {
    ++i;
  } else {
    while (digit(i)) ++i;
  }
  decimal = false;
  if (i < t.size() && t[i] == '.') {
    decimal = true;
    ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    decimal = true;
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    if (!digit(i)) return false;
    while (digit(i)) ++i;
  }
  return i == t.size();
}

// The parser's own reading of a number's text: for the rare numbers whose
// kind or value the fast reading might not give as it does (integers beyond
// 64 bits, decimals at the ends of a double's range or of many digits).
bool parserNumber(std::string_view t, Json* out) {
  Json j = Json::parse(t.begin(), t.end(), nullptr, /*allow_exceptions=*/false);
  if (j.is_discarded() || !j.is_number()) return false;
  if (out) *out = std::move(j);
  return true;
}

// A number as the parser reads it: integers without a sign as unsigned,
// with one as signed, both as decimals when 64 bits do not hold them;
// decimals correctly rounded (the parser refuses what a double cannot hold).
bool readNumber(od::value& v, Json* out) {
  std::string_view t = v.raw_json_token();
  while (!t.empty() && isSpaceByte(t.back())) t.remove_suffix(1);
  bool decimal = false;
  if (!numberShape(t, decimal)) return false;
  const char* const end = t.data() + t.size();
  if (!decimal) {
    if (t.front() == '-') {
      int64_t n = 0;
      const auto r = std::from_chars(t.data(), end, n);
      if (r.ec != std::errc() || r.ptr != end) return parserNumber(t, out);
      if (out) *out = n;
    } else {
      uint64_t n = 0;
      const auto r = std::from_chars(t.data(), end, n);
      if (r.ec != std::errc() || r.ptr != end) return parserNumber(t, out);
      if (out) *out = n;
    }
    return true;
  }
  // A decimal of more than 19 digits is read by the parser: the bulk
  // parser's own reading of those gave other values (0.07766279631452241
  // for 0.99999999999999999999).
  if (std::count_if(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }) > 19) return parserNumber(t, out);
  double d = 0;
  if (v.get_double().get(d) != simdjson::SUCCESS || !std::isnormal(d)) return parserNumber(t, out);
  if (out) *out = d;
  return true;
}

// Whether two members of an object have the same key: the keys' hashes in
// a small open table, compared only where two hashes meet.
bool hasRepeatedKey(const Json::object_t& members) {
  const size_t count = members.size();
  if (count < 2) return false;
  size_t slots = 16;
  while (slots < 2 * count) slots *= 2;
  constexpr size_t kKeptSlots = 256;
  std::array<uint32_t, kKeptSlots> kept;
  std::vector<uint32_t> own;
  uint32_t* table = kept.data();
  if (slots > kKeptSlots) {
    own.resize(slots);
    table = own.data();
  }
  std::fill(table, table + slots, 0);  // 0: empty; else the member's index + 1
  const size_t mask = slots - 1;
  // The object's own [] looks a key up: the members by their place.
  const auto* const member = members.data();
  for (size_t i = 0; i < count; ++i) {
    const std::string_view key = member[i].first;
    for (size_t at = std::hash<std::string_view>{}(key) & mask;; at = (at + 1) & mask) {
      if (table[at] == 0) {
        table[at] = uint32_t(i + 1);
        break;
      }
      if (member[table[at] - 1].first == key) return true;
    }
  }
  return false;
}

// The members of an object read with repeated keys, as the parser keeps
// them: each key once, at its first place, with its last value.
void mergeRepeatedKeys(Json& object) {
  Json::object_t& members = object.get_ref<Json::object_t&>();
  Json::object_t merged;
  merged.reserve(members.size());
  for (auto& member : members) merged[member.first] = std::move(member.second);
  members = std::move(merged);
}

// One value as the parser builds it (into `out`, unless that is null: then
// it is only checked). Objects take a repeated key's last value at its
// first place, as the parser does.
bool readValue(od::value& v, int depth, int maxDepth, Json* out) {
  od::json_type type;
  if (v.type().get(type) != simdjson::SUCCESS) return false;
  switch (type) {
    case od::json_type::object: {
      if (++depth > maxDepth) return false;
      od::object object;
      if (v.get_object().get(object) != simdjson::SUCCESS) return false;
      Json::object_t* members = nullptr;
      if (out) {
        // A value read before into `out` (the rows of a page, one after
        // another into the same value) lends its room: a member whose key
        // is the one at its place keeps its key and its value's blocks, and
        // the rows of a table mostly come with the same keys in the same
        // order. Building every row's members afresh and freeing them again
        // was a good part of reading a page's rows.
        if (!out->is_object()) {
          // The members counted first: the object takes its members into
          // room made once (grown member by member they were moved again
          // and again, each key copied).
          size_t count = 0;
          if (object.count_fields().get(count) != simdjson::SUCCESS) return false;
          *out = Json::object();
          out->get_ref<Json::object_t&>().reserve(count);
        }
        members = &out->get_ref<Json::object_t&>();
      }
      size_t at = 0;
      // Only a key added here can repeat one: the keys kept are the earlier
      // value's, which has each key once (every object does, as the parser
      // and the merge below leave it).
      bool added = false;
      for (auto result : object) {
        od::field field;
        if (std::move(result).get(field) != simdjson::SUCCESS) return false;
        std::string_view key;
        if (field.unescaped_key().get(key) != simdjson::SUCCESS) return false;
        // Appended as they come: looking each key up among the members
        // before it (what the object's own insert does) compared every pair
        // of a row's keys. Repeated keys are merged once the object is read.
        Json* slot = nullptr;
        if (members) {
          if (at < members->size() && members->data()[at].first == key) {
            slot = &members->data()[at].second;
          } else {
            // The keys part here: what the earlier value held from this
            // place on is let go (the keys are constant, so kept only alike).
            while (members->size() > at) members->pop_back();
            slot = &members->emplace_back(std::string(key), Json()).second;
            added = true;
          }
          ++at;
        }
        if (!readValue(field.value(), depth, maxDepth, slot)) return false;
      }
      if (members) {
        while (members->size() > at) members->pop_back();
        if (added && hasRepeatedKey(*members)) mergeRepeatedKeys(*out);
      }
      return true;
    }
    case od::json_type::array: {
      if (++depth > maxDepth) return false;
      od::array array;
      if (v.get_array().get(array) != simdjson::SUCCESS) return false;
      Json::array_t* elements = nullptr;
      if (out) {
        if (!out->is_array()) *out = Json::array();
        elements = &out->get_ref<Json::array_t&>();
      }
      size_t at = 0;
      for (auto result : array) {
        od::value element;
        if (std::move(result).get(element) != simdjson::SUCCESS) return false;
        Json* slot = nullptr;
        if (elements) {
          slot = at < elements->size() ? &(*elements)[at] : &elements->emplace_back();
          ++at;
        }
        if (!readValue(element, depth, maxDepth, slot)) return false;
      }
      if (elements) elements->resize(at);
      return true;
    }
    case od::json_type::string: {
      // UTF-8, control characters, escapes and surrogate pairs are checked
      // by the parser's own rules (the text is refused otherwise).
      std::string_view text;
      if (v.get_string().get(text) != simdjson::SUCCESS) return false;
      if (out) {
        if (out->is_string())
          out->get_ref<std::string&>().assign(text);
        else
          *out = std::string(text);
      }
      return true;
    }
    case od::json_type::number: return readNumber(v, out);
    case od::json_type::boolean: {
      bool b = false;
      if (v.get_bool().get(b) != simdjson::SUCCESS) return false;
      if (out) *out = b;
      return true;
    }
    case od::json_type::null: {
      bool isNull = false;
      if (v.is_null().get(isNull) != simdjson::SUCCESS || !isNull) return false;
      if (out) *out = nullptr;
      return true;
    }
  }
  return false;
}

// Nothing may follow the document's value but white space.
bool atEnd(od::document& doc) {
  const char* location = nullptr;
  return doc.current_location().get(location) != simdjson::SUCCESS;
}

// One parser per thread for the rows: its buffers (several times the text's
// size) grow to the largest row and are kept. A page's pass has a parser of
// its own, let go with the pass: kept per thread, the buffers of a page
// would stay with every thread of the pool.
od::parser& rowParser() {
  thread_local od::parser parser;
  return parser;
}

}  // namespace

std::optional<std::vector<RowSpan>> findPageRows(const PaddedText& text, int maxDepth) {
  if (maxDepth < 2 || text.size() == 0) return std::nullopt;
  od::parser parser;
  od::document doc;
  if (parser.iterate(text.data(), text.size(), text.capacity()).get(doc) != simdjson::SUCCESS) return std::nullopt;
  od::array page;
  if (doc.get_array().get(page) != simdjson::SUCCESS) return std::nullopt;
  std::vector<RowSpan> rows;
  for (auto result : page) {
    od::value row;
    if (std::move(result).get(row) != simdjson::SUCCESS) return std::nullopt;
    od::json_type type;
    if (row.type().get(type) != simdjson::SUCCESS || type != od::json_type::object) return std::nullopt;
    const char* const start = row.raw_json_token().data();
    if (!readValue(row, 1, maxDepth, nullptr)) return std::nullopt;
    // The row ends at its closing brace, before the ',' or ']' that the
    // reading stopped at.
    const char* end = nullptr;
    if (doc.current_location().get(end) != simdjson::SUCCESS) return std::nullopt;
    while (end > start && end[-1] != '}') --end;
    if (end == start) return std::nullopt;
    rows.push_back({size_t(start - text.data()), size_t(end - start)});
  }
  if (!atEnd(doc)) return std::nullopt;
  return rows;
}

bool readPageRowInto(const PaddedText& text, const RowSpan& span, int maxDepth, Json& out) {
  if (span.offset + span.length > text.size()) return false;
  od::document doc;
  if (rowParser()
          .iterate(text.data() + span.offset, span.length, text.capacity() - span.offset)
          .get(doc) != simdjson::SUCCESS)
    return false;
  od::value row;
  if (doc.get_value().get(row) != simdjson::SUCCESS) return false;
  od::json_type type;
  if (row.type().get(type) != simdjson::SUCCESS || type != od::json_type::object) return false;
  // The row sits inside the page's array: one level down.
  return readValue(row, 1, maxDepth, &out) && atEnd(doc);
}

}  // namespace tolvane
