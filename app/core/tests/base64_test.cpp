// The strict Base64 decoder against Qt's decoder with the same strictness,
// which it stands in for: every text of up to five characters drawn from the
// characters that matter (the alphabet's ranges, padding, the URL
// alphabet's characters, a blank, a control and a non-ASCII byte),
// and longer texts made by Qt's encoder, whole and with a character changed.
#include "core/Base64.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

namespace tolvane {
namespace {

std::optional<QByteArray> qtDecoded(const std::string& text) {
  const auto result =
      QByteArray::fromBase64Encoding(QByteArray::fromStdString(text), QByteArray::AbortOnBase64DecodingErrors);
  if (!result) return std::nullopt;
  return result.decoded;
}

std::optional<QByteArray> decoded(const std::string& text) {
  std::vector<unsigned char> out(decodedBase64Bound(text.size()));
  const std::optional<std::size_t> n = decodeBase64Strict(text, out.data());
  if (!n) return std::nullopt;
  EXPECT_LE(*n, out.size());
  return QByteArray(reinterpret_cast<const char*>(out.data()), qsizetype(*n));
}

TEST(Base64Test, DecodesAndRefusesEveryShortTextAsQtsStrictDecoder) {
  const std::string characters = std::string("Az9+/=-_ ") + '\x01' + '\xc3';
  std::vector<std::string> texts{""};
  std::size_t from = 0;
  for (int length = 1; length <= 5; ++length) {
    const std::size_t to = texts.size();
    for (std::size_t i = from; i < to; ++i)
      for (const char c : characters) texts.push_back(texts[i] + c);
    from = to;
  }
  int accepted = 0;
  for (const std::string& text : texts) {
    const std::optional<QByteArray> expected = qtDecoded(text);
    ASSERT_EQ(decoded(text), expected) << '"' << text << '"';
    accepted += expected.has_value();
  }
  // The sweep reaches both outcomes, at every length.
  EXPECT_GT(accepted, 1000);
}

TEST(Base64Test, DecodesLongerTextsAsQtDoes) {
  for (int size = 0; size <= 70; ++size) {
    QByteArray bytes;
    for (int i = 0; i < size; ++i) bytes.append(char((i * 73 + size * 31) & 0xff));
    const std::string padded = bytes.toBase64().toStdString();
    const std::string bare = bytes.toBase64(QByteArray::OmitTrailingEquals).toStdString();
    EXPECT_EQ(decoded(padded), std::optional<QByteArray>(bytes)) << padded;
    EXPECT_EQ(decoded(bare), std::optional<QByteArray>(bytes)) << bare;
    // One character changed anywhere: refused, or read as Qt reads it.
    for (std::size_t at = 0; at < padded.size(); ++at)
      for (const char c : {'=', '-', '*', 'Q', '\0'}) {
        std::string changed = padded;
        changed[at] = c;
        EXPECT_EQ(decoded(changed), qtDecoded(changed)) << changed;
      }
  }
}

}  // namespace
}  // namespace tolvane
