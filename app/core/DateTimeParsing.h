#pragma once
// The general ISO-8601 reader behind DateTime::tryParse, which reads the
// backend's own form by hand and hands every other text to this one; tests
// and the fuzz target compare the two. And the zone offsets DateTime keeps.
// And DateTime::tryParse of UTF-8 text, for the readers of rows.

#include "core/DateTime.h"

#include <string_view>

namespace tolvane {

// What DateTime::tryParse gives for the text made of these bytes, read from
// the bytes themselves (a row's string as it came): no QString is made unless
// the text is off the backend's own form.
std::optional<DateTime> tryParseUtf8DateTime(std::string_view text);

}  // namespace tolvane

namespace tolvane::detail {

std::optional<DateTime> tryParseByPattern(const QString& text);

// Drops the offsets of the local zone that DateTime keeps per thread. A
// program that sets another zone while it runs (TZ and tzset()) calls it
// after; a changed TZ is also noticed by the next offset not kept yet.
void forgetZoneOffsets();

}  // namespace tolvane::detail
