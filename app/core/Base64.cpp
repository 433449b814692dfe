/*
 * Turns Base64 text into bytes through a 256-entry lookup table built at compile time. The decoder
 * first cuts off closing padding, then converts whole quads, then feeds up to three leftover
 * characters through a small bit buffer. A refusal can come after bytes were already written, so
 * the buffer's content counts only when a size is returned.
 */
#include "core/Base64.h"

#include <array>
#include <cstdint>

namespace tolvane {

namespace {

constexpr std::int8_t kNotInAlphabet = -1;

constexpr std::array<std::int8_t, 256> alphabetValues() {
  std::array<std::int8_t, 256> values{};
  for (auto& v : values) v = kNotInAlphabet;
  for (int i = 0; i < 26; ++i) {
    values[std::size_t('A' + i)] = std::int8_t(i);
    values[std::size_t('a' + i)] = std::int8_t(26 + i);
  }
  for (int i = 0; i < 10; ++i) values[std::size_t('0' + i)] = std::int8_t(52 + i);
  values[std::size_t('+')] = 62;
  values[std::size_t('/')] = 63;
  return values;
}

constexpr std::array<std::int8_t, 256> kValues = alphabetValues();

}  // namespace

std::optional<std::size_t> decodeBase64Strict(std::string_view text, unsigned char* out) {
  const std::size_t size = text.size();
  std::size_t end = size;
  // Padding: one or two "=" closing a text of whole quads, nowhere else.
  if (size > 0 && text[size - 1] == '=') {
    if (size % 4 != 0) return std::nullopt;
    end = size - 1;
    // A third "=" stays inside the range and is refused later, as the table has no value for it.
    if (end > 0 && text[end - 1] == '=') --end;
  }
  std::uint32_t bits = 0;
  int count = 0;
  std::size_t written = 0;
  std::size_t i = 0;
  // Whole quads first: four characters, three bytes.
  for (; i + 4 <= end; i += 4) {
    const std::int8_t a = kValues[static_cast<unsigned char>(text[i])];
    const std::int8_t b = kValues[static_cast<unsigned char>(text[i + 1])];
    const std::int8_t c = kValues[static_cast<unsigned char>(text[i + 2])];
    const std::int8_t d = kValues[static_cast<unsigned char>(text[i + 3])];
    // Valid values are 0 to 63, so the combined value is negative exactly when one of the four is
    // -1.
    if ((a | b | c | d) < 0) return std::nullopt;
    const std::uint32_t quad =
        std::uint32_t(a) << 18 | std::uint32_t(b) << 12 | std::uint32_t(c) << 6 | std::uint32_t(d);
    out[written++] = static_cast<unsigned char>(quad >> 16);
    out[written++] = static_cast<unsigned char>(quad >> 8);
    out[written++] = static_cast<unsigned char>(quad);
  }
  for (; i < end; ++i) {
    const std::int8_t v = kValues[static_cast<unsigned char>(text[i])];
    if (v < 0) return std::nullopt;
    // For "QUI=" the values 16, 20 and 8 give 1044 >> 4 = 65, keep 4, then give 264 >> 2 = 66: two
    // bytes.
    bits = bits << 6 | std::uint32_t(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out[written++] = static_cast<unsigned char>(bits >> count);
      bits &= (1u << count) - 1;
    }
  }
  return written;
}

}  // namespace tolvane
