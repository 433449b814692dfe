// The bank call log stores no secret of the bank: what a call sent or got
// is masked before the row is written, in JSON at any depth and in plain
// header or form text.
#include "functions/bank/BankFunctions.h"

#include <gtest/gtest.h>

using tolvane::backend::redactBankSecrets;

namespace {

TEST(BankCallLog, SecretsAreMaskedBeforeTheRowIsWritten) {
  const struct {
    const char* name;
    const char* text;
    const char* stored;
  } cases[] = {
      {"json keys at any depth and in any case",
       R"({"grant":"x","Access_Token":"eyJabc","nested":{"refresh_token":"r1","list":[{"password":"geheim"}]}})",
       R"({"grant":"x","Access_Token":"***","nested":{"refresh_token":"***","list":[{"password":"***"}]}})"},
      {"numbers and objects as secret values",
       R"({"client_secret":{"v":1},"user_token":42,"iban":"DE02"})",
       R"({"client_secret":"***","user_token":"***","iban":"DE02"})"},
      {"a header line", "POST /token\nAuthorization: Bearer eyJ.abc.def\nAccept: json",
       "POST /token\nAuthorization: ***\nAccept: json"},
      {"a form body", "grant_type=password&password=geheim&client_secret=s3&scope=konto",
       "grant_type=password&password=***&client_secret=***&scope=konto"},
      {"a bare bearer token in a message", "401 for Bearer eyJhbGci", "401 for Bearer ***"},
      {"nothing secret stays as it was", "kontoumsaetze 2026-03-01..2026-03-31", "kontoumsaetze 2026-03-01..2026-03-31"},
      {"a json list", R"([{"access_token":"a"},{"id":"b-1"}])", R"([{"access_token":"***"},{"id":"b-1"}])"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redactBankSecrets(QString::fromUtf8(c.text)).toStdString(), std::string(c.stored)) << c.name;
}

}  // namespace
