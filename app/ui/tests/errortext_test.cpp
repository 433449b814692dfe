/*
 * Checks two text helpers against fixed input and output pairs. The first replaces personal or
 * quoted values in an error message with placeholders, yet leaves enough of the wording to
 * recognise the error; the second shortens text to a maximum length. Both are plain functions from
 * text to text, so the tests need no setup and share no state.
 */
#include "ui/ErrorText.h"

#include <gtest/gtest.h>

using tolvane::ui::sanitizeErrorForAssistant;
using tolvane::ui::truncateWithEllipsis;

TEST(ErrorText, MasksPersonalDetails) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Digits alone are not enough to be masked: "1234" stays, while "12 3456 7890" becomes one
  // <zahl>, blanks included. In the "contains" row the mask runs on past the closing bracket and
  // stops at the line break, so "next" survives.
  const Case cases[] = {
      {"Key (email)=(anna@example.org) already exists", "Key (email)=(…) already exists"},
      {"mail to anna.b+x@praxis-nord.de failed", "mail to <email> failed"},
      {"GET /rest/v1/patient?id=eq.5 failed", "GET /rest/v1/patient?… failed"},
      {"born 12.03.1980", "born <datum>"},
      {"IBAN DE12 3456 7890", "IBAN DE<zahl>"},
      {"value 'Müller' rejected", "value '…' rejected"},
      {"payload {\"a\": 1} bad", "payload {…} bad"},
      {"filter contains (x, y) and more\nnext", "filter contains (…)\nnext"},
      {"called with args [1, 2]", "called with args […]"},
      {"1234", "1234"},
  };
  for (const auto& c : cases) {
    // fromUtf8 is needed on both sides because the literals hold multi-byte characters such as "ü"
    // and "…".
    EXPECT_EQ(sanitizeErrorForAssistant(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
  }
}

TEST(ErrorText, KeepsDatabaseObjectNamesButMasksOtherQuotedValues) {
  EXPECT_EQ(sanitizeErrorForAssistant(QStringLiteral(R"(column "first_name" does not exist)")),
            QStringLiteral(R"(column "first_name" does not exist)"));
  EXPECT_EQ(sanitizeErrorForAssistant(QStringLiteral(R"(relation "public.patient" is missing)")),
            QStringLiteral(R"(relation "public.patient" is missing)"));
  // A known word before a value that is no identifier: masked, word kept.
  EXPECT_EQ(sanitizeErrorForAssistant(QStringLiteral(R"(column "Anna Schmidt" bad)")),
            QString::fromUtf8(R"(column "…" bad)"));
  // "Anna" looks like an identifier too, but "name" is no word that announces a database object,
  // so the value is masked.
  EXPECT_EQ(sanitizeErrorForAssistant(QStringLiteral(R"(name "Anna" bad)")), QString::fromUtf8(R"(name "…" bad)"));
  EXPECT_EQ(sanitizeErrorForAssistant(QStringLiteral(R"("Anna" bad)")), QString::fromUtf8(R"("…" bad)"));
}

TEST(ErrorText, TruncatesWithEllipsis) {
  EXPECT_EQ(truncateWithEllipsis(QStringLiteral("abc"), 3), QStringLiteral("abc"));
  // The ellipsis counts towards the limit: "abcd" at 3 keeps two letters plus "…", and 301
  // characters at 300 come out exactly 300 long.
  EXPECT_EQ(truncateWithEllipsis(QStringLiteral("abcd"), 3), QString::fromUtf8("ab…"));
  EXPECT_EQ(truncateWithEllipsis(QString(300, QLatin1Char('x')) + QStringLiteral("y"), 300).size(), 300);
}
