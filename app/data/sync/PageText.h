#pragma once
// The rows of a backend page found in its text without building the page's
// JSON tree: one strict pass over the text that checks it is JSON (the same
// grammar, UTF-8 and nesting limit as the parser) and notes where each row
// of the page's array begins and ends. A row is then parsed alone from its
// bytes, where and when it is read, and freed right after; the page costs
// its text and not a tree of a megabyte's worth of nodes.
//
// The pass takes the short way only where it is sure the parser would read
// the text the same: an array of objects whose strings have no surrogate
// escapes and whose numbers have no exponent. Anything else (and any text
// it refuses) is left to the parser, which decides.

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

}  // namespace tolvane
