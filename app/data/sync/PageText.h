#pragma once
// The rows of a backend page found in its text without building the page's
// JSON tree: one strict pass over the text that checks it is JSON (the same
// grammar, UTF-8 and nesting limit as the parser) and notes where each row
// of the page's array begins and ends. A row is then parsed alone from its
// bytes, where and when it is read, and freed right after; the page costs
// its text and not a tree of a megabyte's worth of nodes.
//
// A page is first given to a parser made for bulk documents (simdjson),
// which finds the rows and later reads each into its value; where it
// refuses a text, the strict pass below finds the rows for the parser.
// The strict pass takes the short way only where it is sure the parser
// would read the text the same: an array of objects whose strings have no
// surrogate escapes and whose numbers have no exponent. Anything else (and
// any text it refuses) is left to the parser, which decides.

#include "core/Json.h"

#include <QByteArray>

#include <cstddef>
#include <optional>
#include <vector>

namespace tolvane {

// A row's bytes: offset and length inside the page text.
struct RowSpan {
  size_t offset = 0;
  size_t length = 0;
};

// The spans of the rows, in order; nothing when the text is not plainly an
// array of objects that the parser reads as it stands (see above), nesting
// at most `maxDepth` deep (the page's array counts as one).
std::optional<std::vector<RowSpan>> splitPageRows(const char* text, size_t size, int maxDepth);

// A page's text copied once into a buffer that the bulk parser below may
// read ahead into: the text's bytes, then zeros it never takes for text.
class PaddedText {
 public:
  PaddedText() = default;
  explicit PaddedText(const QByteArray& text);
  const char* data() const { return bytes_.constData(); }
  size_t size() const { return size_; }
  // The bytes that may be read from data(): the text and its padding.
  size_t capacity() const { return size_t(bytes_.size()); }

 private:
  QByteArray bytes_;
  size_t size_ = 0;
};

// The bulk parser's pass over a page: the spans of its rows where the text
// is an array of objects (nesting at most `maxDepth` deep, the array
// counting as one) and every value in it reads exactly as the parser reads
// it: each number to the same kind and value, each string to the same
// bytes. Nothing for anything else, which is left to the strict pass and
// the parser.
std::optional<std::vector<RowSpan>> findPageRows(const PaddedText& text, int maxDepth);

// One row found by findPageRows read into `out` by the bulk parser; false
// where it refuses the row (the caller asks the parser then), `out` then
// holding anything. `out` may hold a value read before (a row of the same
// page): the row comes out as it would into an empty value, built in the
// old value's room where its keys and kinds match.
bool readPageRowInto(const PaddedText& text, const RowSpan& span, int maxDepth, Json& out);

}  // namespace tolvane
