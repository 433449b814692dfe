#include "model/RecordEquality.h"

#include <bit>
#include <cmath>
#include <cstdint>

namespace tolvane::records {

std::size_t combineHash(std::size_t seed, std::size_t value) noexcept {
  return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

std::size_t hashInteger(qint64 value) noexcept { return std::size_t(value); }

std::size_t hashReal(double value) noexcept {
  // 0.0 == -0.0, so both must hash alike; any other value (a NaN among
  // them) is equal only to a value with the same bits.
  if (value == 0.0) value = 0.0;
  return std::size_t(std::bit_cast<std::uint64_t>(value));
}

bool sameReal(double a, double b) noexcept {
  return a == b || std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

std::size_t hashDateTime(const DateTime& value) noexcept {
  return combineHash(hashInteger(value.microsecondsSinceEpoch()), value.isUtc() ? kTrueHash : kFalseHash);
}

std::size_t hashText(const QString& value) noexcept { return qHash(value, 0); }

std::size_t hashPointer(const void* value) noexcept { return std::size_t(reinterpret_cast<std::uintptr_t>(value)); }

}  // namespace tolvane::records
