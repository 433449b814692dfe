#pragma once
// The rows a model type's reader must refuse: each case names the table and
// the key that the reader's EntityReadError is to name.

#include "core/JsonRead.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tolvane::testing {

struct RefusedRow {
  const char* table;
  const char* key;
  Json row;
  std::function<void(const Json&)> read;
};

inline Json without(Json row, const char* key) {
  row.erase(key);
  return row;
}

inline Json with(Json row, const char* key, Json value) {
  row[key] = std::move(value);
  return row;
}

inline void expectRefused(const std::vector<RefusedRow>& cases) {
  for (const auto& c : cases) {
    try {
      c.read(c.row);
      ADD_FAILURE() << c.table << "." << c.key << " accepted";
    } catch (const EntityReadError& e) {
      EXPECT_EQ(e.table(), QLatin1String(c.table)) << c.key;
      EXPECT_EQ(e.key(), QLatin1String(c.key)) << c.table;
    }
  }
}

}  // namespace tolvane::testing
