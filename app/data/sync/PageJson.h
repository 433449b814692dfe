#pragma once
// The parser of the backend's pages: a page is a megabyte of rows, which
// nlohmann's parser reads one character at a time. simdjson finds the
// document's structure with vector instructions (its kernel chosen for the
// processor at run time) into a compact tape, which is then turned into the
// rows' JSON values in one walk.
//
// The result is the value parseJsonBytes gives for the same text, key order,
// duplicate keys (the last value at the first key's place) and number kinds
// included; text simdjson refuses or reads otherwise (numbers beyond 64 bits,
// nesting beyond kMaxJsonDepth, a top level that is no list or object) goes
// to parseJsonBytes, which then decides. The text is copied once into a
// padded buffer, as simdjson needs; nothing past its end is read.

#include "core/Json.h"

#include <QByteArray>

#include <optional>

namespace tolvane {

// The JSON value of the text, or nothing when it is not JSON (as
// parseJsonBytes). Safe on any thread: each thread keeps its own parser.
std::optional<Json> parsePageJson(const QByteArray& text);

}  // namespace tolvane
