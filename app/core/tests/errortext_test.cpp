/*
 * Feeds errorText() exception pointers of four kinds and compares the text that comes back.
 */
#include "core/ErrorText.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane {
namespace {

TEST(ErrorText, TheMessageOfAStdExceptionElseTheGermanFallback) {
  struct Case {
    const char* name;
    std::exception_ptr error;
    QString expected;
  };
  // make_exception_ptr(42) holds an int, which no handler for std::exception catches. Rethrowing a
  // null exception_ptr is undefined, so the null case needs an answer of its own.
  const Case cases[] = {
      {"a std::exception", std::make_exception_ptr(std::runtime_error("Server antwortet nicht")),
       QStringLiteral("Server antwortet nicht")},
      {"its text read as UTF-8", std::make_exception_ptr(std::runtime_error("Zeitüberschreitung")),
       QStringLiteral("Zeitüberschreitung")},
      {"a thrown value that is no std::exception", std::make_exception_ptr(42),
       QStringLiteral("unbekannter Fehler")},
      {"no error at all", nullptr, QStringLiteral("unbekannter Fehler")},
  };
  for (const Case& c : cases) EXPECT_EQ(errorText(c.error), c.expected) << c.name;
}

}  // namespace
}  // namespace tolvane
