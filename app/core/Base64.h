#pragma once
// Base64 text (the standard alphabet) decoded strictly, as Qt's decoder does
// with AbortOnBase64DecodingErrors: any character outside the alphabet is
// refused; "=" is taken only as the last one or two characters of a text
// whose length is a multiple of four; a text without padding is taken at
// any length (the bits of a last incomplete byte are dropped). Written for
// the hot path of the field cipher, which opens every encrypted value of a
// first load: it decodes into the caller's buffer without a heap block of
// its own, several times faster than the general decoder.
#include <cstddef>
#include <optional>
#include <string_view>

namespace tolvane {

// At most this many bytes come out of `length` characters.
constexpr std::size_t decodedBase64Bound(std::size_t length) { return length / 4 * 3 + 3; }

// Decodes `text` into `out`, which holds at least
// decodedBase64Bound(text.size()) bytes; answers the bytes written, or nothing
// for a text that is refused.
std::optional<std::size_t> decodeBase64Strict(std::string_view text, unsigned char* out);

}  // namespace tolvane
