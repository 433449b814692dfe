/*
 * Checks the invoice number settings through plain function calls, without a window or a backend:
 * which counter is shown, which typed text leads to a save, and which notice the result of a save
 * gives.
 */
#include "billing/InvoiceNumberSettings.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(InvoiceNumberCard, TheShownCounterAndWhatATypedOneSaves) {
  Office office;
  EXPECT_EQ(nextInvoiceNumberOf(std::nullopt), 1);
  EXPECT_EQ(nextInvoiceNumberOf(office), 1);
  office.invoiceNumberNext = 57;
  EXPECT_EQ(nextInvoiceNumberOf(office), 57);
  // A stored 0 reads like a missing counter and gives 1.
  office.invoiceNumberNext = 0;
  EXPECT_EQ(nextInvoiceNumberOf(office), 1);

  struct Case {
    const char* typed;
    std::optional<qint64> saved;
  };
  const Case cases[] = {
      {"120", 120}, {" 58 ", 58}, {"12", 12},  // smaller: the server refuses it
      {"57", std::nullopt}, {"0", std::nullopt}, {"-4", std::nullopt}, {"abc", std::nullopt},
      {"", std::nullopt},   {"1,5", std::nullopt},
  };
  // The counter shown is 57, so typing 57 changes nothing and saves nothing, while " 58 " loses
  // its blanks and saves 58.
  for (const Case& c : cases) EXPECT_EQ(counterToSave(QString::fromUtf8(c.typed), 57), c.saved) << c.typed;
}

TEST(InvoiceNumberCard, TheNoticeOfASave) {
  using K = CounterNoticeKind;
  EXPECT_EQ(counterSaveNotice(Result<void>::ok()), (CounterNotice{K::info, "Nächste Rechnungsnummer gespeichert."}));
  EXPECT_EQ(counterSaveNotice(Error::refused("Die Rechnungsnummer darf nicht kleiner werden.")),
            (CounterNotice{K::denied, "Die Rechnungsnummer darf nicht kleiner werden."}));
  EXPECT_EQ(counterSaveNotice(Error::offline("weg")),
            (CounterNotice{K::error, "Rechnungsnummer konnte nicht gespeichert werden."}));
  // A refusal without a text has nothing to show, so it becomes the general error.
  EXPECT_EQ(counterSaveNotice(Error::refused("")),
            (CounterNotice{K::error, "Rechnungsnummer konnte nicht gespeichert werden."}));
}

}  // namespace
}  // namespace tolvane
