#include "data/sync/PageText.h"

#include <cstdint>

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

}  // namespace tolvane
