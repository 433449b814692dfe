// The letters' shared pieces: the co-payment attempt's stored form, the
// practice row with or without its own stationery, co-payment request
// letters, and the birthday page as a real PDF.

#include "communication/LetterPages.h"

#include "documents/PdfLayoutContext.h"
#include "model/Communication.h"
#include "pdftools_fixture.h"

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

// The three times are the first minute, the last minute and one in between of the same day. They
// must all give the same stored date, so the time of day is dropped and 23:59 does not move into
// 25 March.
TEST(CoPaymentAttempts, StoredByTheirDayAtLocalMidnight) {
  for (const DateTime at : {DateTime::local(2026, 3, 24, 0, 0), DateTime::local(2026, 3, 24, 23, 59),
                            DateTime::local(2026, 3, 24, 9, 15)}) {
    const CoPaymentAttempt attempt{at, QStringLiteral("Bar an der Theke – quittiert")};
    // The extra parentheses around the braced value keep its commas from being read as further
    // macro arguments.
    EXPECT_EQ(attempt.toJson(), (Json{{"date", "2026-03-24T00:00:00.000"}, {"note", "Bar an der Theke – quittiert"}}))
        << at.toString().toStdString();
  }
}

TEST(LetterStationery, OnlyTheSwitchChanges) {
  Office office;
  office.name = QStringLiteral("Praxis Sonne");
  office.usesOwnLetterStationery = false;
  const Office own = withOwnLetterStationery(office, true);
  EXPECT_TRUE(own.usesOwnLetterStationery);
  EXPECT_EQ(own.name, office.name);
  // Switching back starts from the changed copy, and the line after it asks for the value the
  // office already has, so the result follows the argument and is no toggle.
  EXPECT_FALSE(withOwnLetterStationery(own, false).usesOwnLetterStationery);
  EXPECT_FALSE(withOwnLetterStationery(office, false).usesOwnLetterStationery);
}

TEST(CoPaymentLetters, NeedTheTypeAPrescriptionAndAPatient) {
  // The provider is the same in each row, so the rows differ only in the metadata and the two ids.
  auto letter = [](Json metadata, std::optional<qint64> prescription, std::optional<qint64> patient) {
    SentEmail m;
    m.provider = QStringLiteral("letter");
    m.metadata = std::move(metadata);
    m.prescriptionId = prescription;
    m.patientId = patient;
    return m;
  };
  struct Case {
    const char* name;
    SentEmail message;
    bool request;
  };
  // The second row leaves the prescription column empty and carries the id as the text "4" in the
  // metadata, which is enough. The hold kind row has both ids but no "type" key and is therefore
  // no request.
  const std::vector<Case> cases = {
      {"both columns", letter({{"type", "co_payment_request"}}, 4, 9), true},
      {"the prescription in the metadata", letter({{"type", "co_payment_request"}, {"prescription_id", "4"}}, {}, 9),
       true},
      {"no prescription", letter({{"type", "co_payment_request"}}, {}, 9), false},
      {"no patient", letter({{"type", "co_payment_request"}}, 4, {}), false},
      {"only the hold kind", letter({{"hold_kind", "co_payment_request"}}, 4, 9), false},
      {"another type", letter({{"type", "invoice"}}, 4, 9), false},
  };
  for (const Case& c : cases) EXPECT_EQ(isCoPaymentRequestLetter(c.message), c.request) << c.name;
}

TEST(BirthdayLetter, TheTitleTheRecipientAndEveryParagraphWithPlainDashes) {
  const QString missing = documents::testing::registerDocumentFonts();
  // A font that is not found fails this test rather than skipping it, with the returned text as
  // the message.
  ASSERT_TRUE(missing.isEmpty()) << missing.toStdString();
  Office office;
  office.name = QStringLiteral("Praxis Sonne");
  office.street = QStringLiteral("Am Markt");
  const documents::PdfLayoutContext context = documents::PdfLayoutContext::create(office);
  documents::PdfPageRun run;
  run.theme = context.pageTheme();
  run.body = birthdayLetterPage(context, {QStringLiteral("Frau"), QStringLiteral("Eva Roth"),
                                          QStringLiteral("Lindenweg 4"), QStringLiteral("89073 Ulm")},
                                {QStringLiteral("Liebe Eva,"), QStringLiteral("alles Gute – und bleib gesund!"),
                                 QStringLiteral("Dein Team — Praxis Sonne")});
  // The lambda holds its own copy of the context, because the footer is called later, from within
  // the writing of the document, once page number and page count are known.
  run.footer = [context](int page, int count) { return birthdayLetterFooter(context, page, count); };
  const QByteArray pdf = documents::writePdfDocument({QStringLiteral("Geburtstagsgruß"), {run}});
  const QStringList pages = documents::testing::pdfPageTexts(pdf);
  // This must stop the test when there is no page, as the next line reads the first entry.
  ASSERT_EQ(pages.size(), 1);
  const QString text = pages[0];
  for (const char* expected : {"Geburtstagsgruß", "Eva Roth", "89073 Ulm", "Liebe Eva,", "alles Gute - und bleib gesund!",
                               "Dein Team - Praxis Sonne"})
    EXPECT_TRUE(text.contains(QString::fromUtf8(expected))) << expected << "\n" << text.toStdString();
  // U+2013 and U+2014 are the en and em dash. Both went in with the paragraphs and came out as "-"
  // above; here the whole page, title and footer included, must be without them.
  EXPECT_FALSE(text.contains(QChar(0x2013)));
  EXPECT_FALSE(text.contains(QChar(0x2014)));
}

}  // namespace
}  // namespace tolvane::communication
