#pragma once
// The general ISO-8601 reader behind DateTime::tryParse, which reads the
// backend's own form by hand and hands every other text to this one; tests
// and the fuzz target compare the two.

#include "core/DateTime.h"

namespace tolvane::detail {

std::optional<DateTime> tryParseByPattern(const QString& text);

}  // namespace tolvane::detail
