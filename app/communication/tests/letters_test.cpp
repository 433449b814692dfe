// The letters' rules: which document a letter stands for, the co-payment
// request's amount, date and file name, the birthday text and its
// paragraphs, what counts as printed, the page count, the storage
// addresses of letter pictures, the possessive in the title and the
// offered file name; the co-payment request and the birthday letter as
// real PDFs read back with poppler's tools.

#include "communication/letters/BirthdayLetter.h"
#include "communication/letters/EmailAttachments.h"
#include "communication/letters/LetterActions.h"
#include "communication/letters/LetterDispatchDialog.h"
#include "communication/letters/LetterDocuments.h"
#include "communication/letters/LetterImages.h"
#include "communication/page/MessageLists.h"
#include "data/services/DefaultEmailTemplates.h"
#include "model/Salutations.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/ErrorReporter.h"
#include "ui/components/SmallViews.h"
#include "ui/images/CircularProgress.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"
#include "pdftools_fixture.h"
#include "ui/tests/support/RecordingToasts.h"

#include "../../data/tests/RepositoryFixture.h"

#include <QLabel>
#include <QRawFont>
#include <QRegularExpression>

#include "CommunicationTestRows.h"

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

using documents::testing::pdfTool;
using documents::testing::runPdfTool;

// The fixed values return in the expectations below: id 31 in "request 31", patient 9 in "birthday
// 9 1", and 3 February 2025 as the letter date wherever the metadata has no readable reminder
// date.
SentEmail letter(Json metadata, const QString& templateId = QStringLiteral("invoice"),
                 std::optional<qint64> patient = 9, std::optional<qint64> prescription = 4) {
  SentEmail m;
  m.id = 31;
  m.provider = QStringLiteral("letter");
  m.status = QStringLiteral("pending");
  m.templateIdentifier = templateId;
  m.metadata = std::move(metadata);
  m.patientId = patient;
  m.prescriptionId = prescription;
  m.createdAt = DateTime::local(2025, 2, 3, 9, 30);
  return m;
}

// The rows fix the order of the rules: a readable invoice id wins over the birthday template, and
// a letter that fits no rule yields the default choice.
TEST(LetterDocumentChoice, FirstMatchWins) {
  using K = LetterDocumentKind;
  struct Case {
    const char* name;
    SentEmail message;
    LetterDocumentChoice expected;
  };
  const Json request{{"type", "co_payment_request"}, {"amount_cents", 1000}};
  // Only an invoice choice carries an id; the birthday and co-payment rows expect 0, since those
  // letters are found through their own columns. The text "abc" does not end the search: the
  // letter goes on to the birthday rule.
  const std::vector<Case> cases = {
      {"an integer invoice id", letter({{"invoice_id", 42}}), {K::invoice, 42}},
      {"an invoice id as text", letter({{"invoice_id", "42"}}), {K::invoice, 42}},
      {"a text that is no id is passed over", letter({{"invoice_id", "abc"}}, QStringLiteral("birthday")), {K::birthday, 0}},
      {"a birthday letter with an invoice id is an invoice letter",
       letter({{"invoice_id", 7}}, QStringLiteral("birthday")), {K::invoice, 7}},
      {"a birthday letter needs its patient", letter({}, QStringLiteral("birthday"), std::nullopt), {}},
      {"a co-payment request", letter(request), {K::coPaymentRequest, 0}},
      {"a co-payment request without prescription", letter(request, QStringLiteral("x"), 9, std::nullopt), {}},
      {"a co-payment request without patient", letter(request, QStringLiteral("x"), std::nullopt, 4), {}},
      {"anything else", letter({{"type", "reminder"}}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(letterDocumentChoice(c.message), c.expected) << c.name;
}

TEST(LetterDocumentChoice, EachKindGoesToItsBuilderWithTheLetterheadFlag) {
  // Declared before the ports, because their lambdas write to it by reference and it has to
  // outlive them.
  QStringList calls;
  LetterDocumentPorts ports;
  // The outer lambda is no coroutine: it notes the call and hands back the task of an inner one
  // without captures. A coroutine lambda with captures would read them from the lambda object,
  // which may be gone by the time the coroutine resumes.
  ports.invoice = [&calls](qint64 id, bool letterhead) -> QCoro::Task<std::optional<LetterDocument>> {
    calls << QStringLiteral("invoice %1 %2").arg(id).arg(letterhead);
    return []() -> QCoro::Task<std::optional<LetterDocument>> { co_return LetterDocument{"%PDF-1.4", "R-7.pdf"}; }();
  };
  ports.birthday = [&calls](qint64 id, bool letterhead) -> QCoro::Task<std::optional<LetterDocument>> {
    calls << QStringLiteral("birthday %1 %2").arg(id).arg(letterhead);
    return []() -> QCoro::Task<std::optional<LetterDocument>> { co_return std::nullopt; }();
  };
  // This port gets the whole message and no letterhead flag, so its entry in the list shows only
  // the letter's id.
  ports.coPaymentRequest = [&calls](SentEmail m) -> QCoro::Task<std::optional<LetterDocument>> {
    calls << QStringLiteral("request %1").arg(*m.id);
    return []() -> QCoro::Task<std::optional<LetterDocument>> { co_return std::nullopt; }();
  };
  const auto invoice = testing::await(buildSentItemDocument(letter({{"invoice_id", 7}}), false, ports));
  ASSERT_TRUE(invoice);
  EXPECT_EQ(invoice->fileName, QStringLiteral("R-7.pdf"));
  // A builder that gives no document is passed on as no document; there is no second attempt with
  // another builder.
  EXPECT_FALSE(testing::await(buildSentItemDocument(letter({}, QStringLiteral("birthday")), true, ports)));
  EXPECT_FALSE(testing::await(buildSentItemDocument(letter({{"type", "co_payment_request"}}), true, ports)));
  EXPECT_FALSE(testing::await(buildSentItemDocument(letter({{"type", "other"}}), true, ports)));
  // Three entries for four letters: the one of type "other" reached no builder. The last digit of
  // the first two is the letterhead flag, 0 for false and 1 for true.
  EXPECT_EQ(calls, (QStringList{QStringLiteral("invoice 7 0"), QStringLiteral("birthday 9 1"), QStringLiteral("request 31")}));
}

TEST(CoPaymentRequest, TheAmountMustBeAboveZero) {
  struct Case {
    Json metadata;
    std::optional<qint64> cents;
  };
  // Cents may be stored as a number or as text, so "1250" reads as 1250. Zero, a negative number,
  // a word and a missing key all end as no amount.
  const std::vector<Case> cases = {
      {{{"amount_cents", 1000}}, 1000}, {{{"amount_cents", "1250"}}, 1250}, {{{"amount_cents", 0}}, std::nullopt},
      {{{"amount_cents", -5}}, std::nullopt}, {{{"amount_cents", "zehn"}}, std::nullopt}, {Json::object(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(coPaymentRequestAmountCents(letter(c.metadata)), c.cents) << c.metadata.dump();
}

TEST(CoPaymentRequest, TheLetterDateAndTheFileName) {
  const DateTime march = DateTime::local(2025, 3, 1, 0, 0);
  // The date is stored in UTC. In a zone ahead of UTC, local midnight of 1 March is written as 28
  // February, so the day is only right after the way back to local time.
  const SentEmail reminded = letter({{"reminder_date", march.toUtc().toIso8601String().toStdString()}});
  EXPECT_EQ(coPaymentRequestLetterDate(reminded).toLocal().dateOnly(), march.dateOnly());
  // A reminder date that cannot be read falls back to the day the letter was created, 3 February.
  const SentEmail unreadable = letter({{"reminder_date", "bald"}});
  EXPECT_EQ(coPaymentRequestLetterDate(unreadable).dateOnly(), DateTime::local(2025, 2, 3).dateOnly());
  // The day comes first in the file name, and the time of 09:30 leaves no trace.
  EXPECT_EQ(coPaymentRequestFileName(DateTime::local(2025, 2, 3, 9, 30)), QStringLiteral("Zuzahlung_Aufforderung_03-02-2025.pdf"));
}

TEST(BirthdayLetterText, TheStoredTemplateElseTheBuiltInOneInTheFormOfAddress) {
  const std::optional<DefaultEmailTemplate> fallback = defaultEmailTemplate(QStringLiteral("birthday"));
  // The template is dereferenced from here on, so the test has to stop if there is none.
  ASSERT_TRUE(fallback);
  BirthdayLetterData data;
  data.patient.firstName = QStringLiteral("Eva");
  data.patient.lastName = QStringLiteral("Roth");
  data.office.name = QStringLiteral("Praxis Sonne");
  // Expected texts go through the same placeholder filling as the letter, so the rows check which
  // body is chosen and stay valid when its wording changes. That the placeholders really are
  // replaced is checked at the end.
  const auto filled = [&](const QString& text) { return fillLetterPlaceholders(data.patient, QStringLiteral("Praxis Sonne"), text); };
  struct Case {
    std::optional<QString> salutation;
    std::optional<QString> stored;
    QString expected;
  };
  // Without a text of the practice's own, only "formal" leads to the formal body; "informal",
  // "ask" and no setting lead to the informal one. A stored text of nothing but white space counts
  // as none.
  const std::vector<Case> cases = {
      {QStringLiteral("formal"), std::nullopt, filled(fallback->formalBody)},
      {QStringLiteral("informal"), std::nullopt, filled(fallback->informalBody)},
      {QStringLiteral("ask"), std::nullopt, filled(fallback->informalBody)},
      {std::nullopt, std::nullopt, filled(fallback->informalBody)},
      {QStringLiteral("formal"), QStringLiteral("   \n "), filled(fallback->formalBody)},
      {QStringLiteral("formal"), QStringLiteral("Alles Gute, {{patient_vorname}}!"), filled(QStringLiteral("Alles Gute, {{patient_vorname}}!"))},
      // The shipped du text as the practice starts with it stored is no text of its own.
      {QStringLiteral("formal"), fallback->informalBody, filled(fallback->formalBody)},
  };
  for (const Case& c : cases) {
    data.office.patientSalutation = c.salutation;
    data.templateBody = c.stored;
    EXPECT_EQ(birthdayLetterText(data), c.expected) << c.salutation.value_or(QStringLiteral("none")).toStdString();
  }
  // The patient's own choice over the practice's.
  data.templateBody = fallback->informalBody;
  data.office.patientSalutation = QStringLiteral("informal");
  data.patient.salutation = QStringLiteral("formal");
  EXPECT_EQ(birthdayLetterText(data), filled(fallback->formalBody));
  data.office.patientSalutation = QStringLiteral("formal");
  data.patient.salutation = QStringLiteral("informal");
  EXPECT_EQ(birthdayLetterText(data), filled(fallback->informalBody));
  EXPECT_FALSE(birthdayLetterText(data).contains(QStringLiteral("{{")));
}

TEST(BirthdayLetterText, BlankLinesSplitParagraphs) {
  // Several blank lines in a row split only once, a line holding just spaces is blank too, and no
  // empty paragraph is left at the end.
  EXPECT_EQ(letterParagraphs(QStringLiteral("Liebe Eva,\n\n\n\nalles Gute!\n  \n")),
            (QStringList{QStringLiteral("Liebe Eva,"), QStringLiteral("alles Gute!")}));
  // A single line break stays inside its paragraph.
  EXPECT_EQ(letterParagraphs(QStringLiteral("eine Zeile\nund noch eine")), (QStringList{QStringLiteral("eine Zeile\nund noch eine")}));
  EXPECT_TRUE(letterParagraphs(QStringLiteral(" \n\n ")).isEmpty());
}

TEST(LetterPrinting, OnlyPagesHandedToThePrinterCount) {
  using R = documents::PrintResult;
  // Saving to a file in place of printing does not count as printed, and neither does a cancelled
  // print, so both lead to the question before the letter is marked as sent.
  const std::pair<R, bool> cases[] = {
      {R::printed, true}, {R::cancelled, false}, {R::unreadable, false}, {R::failed, false}, {R::savedInstead, false}};
  for (const auto& [result, counts] : cases) {
    EXPECT_EQ(countsAsPrinted(result), counts) << int(result);
    EXPECT_EQ(asksBeforeMarkingSent(countsAsPrinted(result)), !counts) << int(result);
  }
}

// The /Count entry says 3 whatever is asked for; only the number of /Type/Page objects follows the
// argument. A count of 1 for one page therefore shows that the objects are counted, and that the
// /Pages node is not taken for a page.
QByteArray pagesPdf(int pages) {
  QByteArray pdf = "%PDF-1.4\n1 0 obj << /Type /Pages /Count 3 >> endobj\n";
  for (int i = 0; i < pages; ++i) pdf += "<< /Type/Page /Parent 1 0 R >>\n";
  return pdf + "%%EOF";
}

// The return value tells whether the number changed, not whether the file could be read: a second
// letter with three pages also gives false.
TEST(LetterPageCount, StoredWhenAboveZeroAndChanged) {
  LetterPageCount count;
  EXPECT_TRUE(count.store(pagesPdf(3)));
  EXPECT_EQ(count.pages(), 3);
  EXPECT_FALSE(count.store(pagesPdf(3))) << "the same letter loaded again stores nothing";
  EXPECT_FALSE(count.store("%PDF-1.4 no page object here")) << "no page keeps the old count";
  EXPECT_FALSE(count.store(QByteArray()));
  EXPECT_EQ(count.pages(), 3);
  // A smaller number replaces a larger one; the count is not a maximum.
  EXPECT_TRUE(count.store(pagesPdf(1)));
  EXPECT_EQ(count.pages(), 1);
}

TEST(LetterImages, TheStorageObjectOfAnAddress) {
  // The markers are the path segments accepted after "object". They decide whether an address is
  // recognised at all: the same signed address gives nothing with the public marker alone and an
  // object with all three.
  const QStringList all = {QStringLiteral("public"), QStringLiteral("sign"), QStringLiteral("authenticated")};
  const QStringList publicOnly = {QStringLiteral("public")};
  struct Case {
    const char* url;
    QStringList markers;
    std::optional<StorageObject> expected;
  };
  // The segment after the marker is the bucket and the rest is the path, so
  // "public/branding/office-7/logo.png" becomes "branding" and "office-7/logo.png". A bucket
  // without a path is no object, and the query with the token is cut off.
  const std::vector<Case> cases = {
      {"https://x.example/storage/v1/object/public/branding/office-7/logo.png", publicOnly,
       StorageObject{QStringLiteral("branding"), QStringLiteral("office-7/logo.png")}},
      {"https://x.example/storage/v1/object/public/branding", publicOnly, std::nullopt},
      {"  ", publicOnly, std::nullopt},
      {"https://x.example/storage/v1/object/sign/images/patients/3/scan.jpg?token=abc", publicOnly, std::nullopt},
      {"https://x.example/storage/v1/object/sign/images/patients/3/scan.jpg?token=abc", all,
       StorageObject{QStringLiteral("images"), QStringLiteral("patients/3/scan.jpg")}},
      {"https://x.example/storage/v1/object/authenticated/documents/7/a.png", all,
       StorageObject{QStringLiteral("documents"), QStringLiteral("7/a.png")}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(storageObjectOfUrl(QString::fromUtf8(c.url), c.markers), c.expected) << c.url;
}

TEST(LetterTitle, ThePossessive) {
  // Names ending in s, ß, z or x take only an apostrophe, in capitals as well; others get an s.
  // Spaces around the name are dropped first, so " Hans Schulz " still ends in z, and a blank name
  // stays empty without a lone apostrophe.
  const std::pair<const char*, const char*> cases[] = {
      {"Anna Müller", "Anna Müllers"}, {" Hans Schulz ", "Hans Schulz'"}, {"Klaus", "Klaus'"}, {"Grieß", "Grieß'"},
      {"MAX", "MAX'"}, {"FRANZ", "FRANZ'"}, {"JONAS", "JONAS'"}, {"Eva", "Evas"}, {"  ", ""}};
  for (const auto& [name, genitive] : cases)
    EXPECT_EQ(germanGenitive(QString::fromUtf8(name)), QString::fromUtf8(genitive)) << name;
}

TEST(LetterSaving, TheOfferedFileName) {
  // Each of the characters / : < > | and the double quote becomes a dash of its own, while spaces
  // inside the name stay. The ending is compared without regard to case, so "RECHNUNG.PDF" gets no
  // second one.
  const std::pair<const char*, const char*> cases[] = {
      {"R-2025/7: Eva.pdf", "R-2025-7- Eva.pdf"},
      {"Brief an <Eva> | \"Roth\"", "Brief an -Eva- - -Roth-.pdf"},
      {"RECHNUNG.PDF", "RECHNUNG.PDF"},
      {" geburtstagsgruss_4 ", "geburtstagsgruss_4.pdf"}};
  for (const auto& [name, offered] : cases) EXPECT_EQ(letterSaveFileName(QString::fromUtf8(name)), QString::fromUtf8(offered)) << name;
}

TEST(LetterStatus, ChipByStatusAndAddress) {
  // The address flag matters only while the letter is pending: a sent letter keeps its
  // "Verschickt" although the flag is set.
  EXPECT_EQ(letterStatusChip(QStringLiteral("pending"), true).label, QStringLiteral("Fehlende Adresse"));
  EXPECT_EQ(letterStatusChip(QStringLiteral("pending"), false).label, QStringLiteral("Offen"));
  EXPECT_EQ(letterStatusChip(QStringLiteral("sent"), true).label, QStringLiteral("Verschickt"));
  // Withdrawn with its cancelled invoice: never shown as sent.
  EXPECT_EQ(letterStatusChip(QStringLiteral("skipped"), false),
            (LetterStatusChip{QStringLiteral("Zurückgezogen"), QColor(0x75, 0x75, 0x75),
                              QStringLiteral("Die Rechnung wurde storniert — der Brief wird nicht mehr verschickt.")}));
  EXPECT_EQ(letterStatusChip(QStringLiteral("sent"), true).color, QColor(0x31, 0x88, 0x43));
  Patient p;
  p.street = QStringLiteral("Lindenweg");
  p.city = QStringLiteral("Ulm");
  EXPECT_TRUE(isAddressIncomplete(&p)) << "no zip";
  p.zip = QStringLiteral("89073");
  EXPECT_FALSE(isAddressIncomplete(&p)) << "the house number plays no part";
  // Without a patient there is no address to complain about, so null is not incomplete.
  EXPECT_FALSE(isAddressIncomplete(nullptr));
  // The house number does not decide whether an address is complete, but it is printed on the
  // letter, so it has to change the preview's key.
  const QString before = letterPreviewKey(&p);
  p.houseNumber = QStringLiteral("4");
  EXPECT_NE(letterPreviewKey(&p), before);
}

TEST(EmailAttachments, TheAttachmentAMessageNames) {
  using K = EmailAttachmentKind;
  // Provider, id and patient stay unset: the attachment is named by the template and the metadata
  // alone.
  const auto mail = [](Json metadata, const QString& templateId = QStringLiteral("invoice")) {
    SentEmail m;
    m.templateIdentifier = templateId;
    m.metadata = std::move(metadata);
    return m;
  };
  struct Case {
    const char* name;
    SentEmail message;
    std::optional<EmailAttachment> expected;
  };
  // The last number is the paid amount in cents and is 0 except for a remainder. There 1250.7 is
  // cut to 1250, not rounded to 1251, and a missing amount means no attachment at all rather than
  // one over 0 cents.
  const std::vector<Case> cases = {
      {"an invoice", mail({{"invoice_id", 5}, {"hold_kind", "invoice"}}), EmailAttachment{K::invoice, 5, 0}},
      {"the id as text", mail({{"invoice_id", "5"}}), EmailAttachment{K::invoice, 5, 0}},
      {"no id above 0", mail({{"invoice_id", 0}}), std::nullopt},
      {"no id", mail({{"hold_kind", "dunning"}}), std::nullopt},
      {"a reminder by its kind", mail({{"invoice_id", 5}, {"hold_kind", "invoice_reminder"}}), EmailAttachment{K::paymentReminder, 5, 0}},
      {"a reminder by its template", mail({{"invoice_id", 5}}, QStringLiteral("payment_reminder")),
       EmailAttachment{K::paymentReminder, 5, 0}},
      {"dunning", mail({{"invoice_id", 5}, {"hold_kind", "invoice_dunning"}}), EmailAttachment{K::dunning, 5, 0}},
      {"a remainder with the paid amount", mail({{"invoice_id", 5}, {"hold_kind", "partial_payment_notice"}, {"attachment", {{"paidCents", 1250.7}}}}),
       EmailAttachment{K::partialPayment, 5, 1250}},
      {"a remainder with the amount as text", mail({{"invoice_id", 5}, {"hold_kind", "partial_payment_notice"}, {"attachment", {{"paidCents", "300"}}}}),
       EmailAttachment{K::partialPayment, 5, 300}},
      {"a remainder without the amount", mail({{"invoice_id", 5}, {"hold_kind", "partial_payment_notice"}}), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(heldMailAttachment(c.message), c.expected) << c.name;
}

TEST(EmailAttachments, TheLabel) {
  using K = EmailAttachmentKind;
  // The first flag gives the plain "Vorschau" whether or not the second is set. The note about
  // today's state appears when only the second is set, and with neither the label has no addition.
  EXPECT_EQ(attachmentLabel(K::dunning, false, true), QStringLiteral("Mahnung (PDF, Vorschau – heutiger Stand)"));
  EXPECT_EQ(attachmentLabel(K::invoice, true, true), QStringLiteral("Rechnung (PDF, Vorschau)"));
  EXPECT_EQ(attachmentLabel(K::invoice, false, false), QStringLiteral("Rechnung (PDF)"));
  EXPECT_EQ(attachmentLabel(K::partialPayment, true, false), QStringLiteral("Restzahlung (PDF, Vorschau)"));
}

TEST(EmailAttachments, EachPressBuildsTheDocumentAndSavesUnderASafeName) {
  testing::RecordingToasts toasts;
  int loads = 0;
  // The name holds a slash and a colon, so the check on the saved name has something to replace.
  std::optional<LetterDocument> next = LetterDocument{"%PDF-1.4", QStringLiteral("R/2025:7_zahlungserinnerung.pdf")};
  QStringList saved;
  QStringList printed;
  EmailAttachmentPorts ports;
  ports.toasts = &toasts;
  // Each load returns what "next" holds at that moment, so the test can switch from success to
  // failure between two presses on the same row.
  ports.load = [&](EmailAttachment a) -> QCoro::Task<std::optional<LetterDocument>> {
    ++loads;
    EXPECT_EQ(a.kind, EmailAttachmentKind::paymentReminder);
    // The document is handed over as a parameter and so lives in the coroutine itself; the later
    // reset cannot reach it.
    return [](std::optional<LetterDocument> d) -> QCoro::Task<std::optional<LetterDocument>> { co_return d; }(next);
  };
  ports.save = [&](QPointer<QWidget>, QByteArray, QString title, QString name) -> QCoro::Task<bool> {
    // Each save adds two entries, first the dialog's title and then the offered file name.
    saved << title << name;
    return []() -> QCoro::Task<bool> { co_return true; }();
  };
  ports.print = [&](QPointer<QWidget>, QByteArray, QString name) -> QCoro::Task<documents::PrintResult> {
    printed << name;
    return []() -> QCoro::Task<documents::PrintResult> { co_return documents::PrintResult::printed; }();
  };
  EmailAttachmentRow row({EmailAttachmentKind::paymentReminder, 5, 0}, {}, ports);
  testing::await(row.download());
  EXPECT_EQ(saved, (QStringList{QStringLiteral("Zahlungserinnerung speichern"), QStringLiteral("R-2025-7_zahlungserinnerung.pdf")}));
  testing::await(row.print());
  // The printer gets the document's name unchanged; only the save path replaces the characters a
  // file name cannot have.
  EXPECT_EQ(printed, QStringList{QStringLiteral("R/2025:7_zahlungserinnerung.pdf")});
  EXPECT_EQ(loads, 2) << "nothing is kept between presses";
  // From here loading yields nothing. Neither saving nor printing may go on, and each press shows
  // its own error text.
  next.reset();
  testing::await(row.print());
  EXPECT_EQ(toasts.last(), (testing::Shown{"error", QStringLiteral("Anhang konnte nicht gedruckt werden.")}));
  testing::await(row.download());
  EXPECT_EQ(toasts.last(), (testing::Shown{"error", QStringLiteral("Anhang konnte nicht geladen werden.")}));
  // The row has to be free again after a failure too, or its buttons would stay away.
  EXPECT_FALSE(row.busy());
}

// The attachment line of a held or sent mail: the kit's paper clip, and
// only characters the program's text font has (a symbol it lacks shows as
// an empty box).
TEST(EmailAttachments, TheLineShowsTheKitsClipAndOnlyCharactersOfTheTextFont) {
  const QString family = ui::currentAppTheme().fonts.body;
  const QRawFont body = QRawFont::fromFont(QFont(family));
  ASSERT_TRUE(body.isValid());
  // Qt quietly picks another font when a family is not installed, and the character check would
  // then pass or fail on the wrong one.
  ASSERT_EQ(body.familyName(), family);
  using K = EmailAttachmentKind;
  struct Case {
    K kind;
    EmailAttachmentRowFlags flags;
  };
  const Case cases[] = {
      {K::invoice, {true, true, false}},        {K::invoice, {false, false, false}},
      {K::paymentReminder, {true, false, true}}, {K::dunning, {true, true, true}},
      {K::partialPayment, {false, true, true}},
  };
  for (const Case& c : cases) {
    // Empty ports are enough, since the row is only built and read and no button is pressed.
    const EmailAttachmentRow row({c.kind, 5, 1000}, c.flags, EmailAttachmentPorts{});
    const auto* clip = row.findChild<ui::AppIcon*>(QStringLiteral("attachment_icon"));
    ASSERT_NE(clip, nullptr) << row.label().toStdString();
    EXPECT_EQ(clip->glyph(), ui::icons::attachFile);
    const auto* text = row.findChild<QLabel*>(QStringLiteral("attachment_label"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), row.label());
    // The text is taken apart into whole code points, because a character outside the basic plane
    // would otherwise be looked up as two surrogate halves.
    for (const char32_t ch : text->text().toUcs4())
      EXPECT_TRUE(body.supportsCharacter(uint(ch))) << std::hex << uint(ch) << " in " << text->text().toStdString();
  }
}

TEST(EmailAttachments, ASecondPressWhileBusyDoesNothing) {
  testing::RecordingToasts toasts;
  int loads = 0;
  // The gate that keeps the first load open: nothing is added to the stream until the test has
  // looked at the busy row.
  StreamController<int> release;
  EmailAttachmentPorts ports;
  ports.toasts = &toasts;
  ports.load = [&](EmailAttachment) -> QCoro::Task<std::optional<LetterDocument>> {
    ++loads;
    // The stream comes in as a parameter, so the suspended coroutine holds its own copy while it
    // waits.
    return [](Stream<int> gate) -> QCoro::Task<std::optional<LetterDocument>> {
      QCoro::Task<std::optional<int>> waiting = shell::firstValue(gate, std::chrono::seconds(5));
      co_await std::move(waiting);
      co_return std::nullopt;
    }(release.stream());
  };
  EmailAttachmentRow row({EmailAttachmentKind::invoice, 5, 0}, {}, ports);
  // The task runs up to its first suspension without being awaited, so the row is already busy on
  // the next line.
  QCoro::Task<void> first = row.print();
  EXPECT_TRUE(row.busy());
  // While busy a small 20 × 20 spinner stands in place of the two buttons.
  const auto* spinner = row.findChild<ui::CircularProgress*>();
  ASSERT_NE(spinner, nullptr);
  EXPECT_EQ(spinner->sizeHint(), QSize(20, 20));
  // This press must finish while the gate is still closed, which it can only do by returning
  // early; the load count stays at 1.
  testing::await(row.print());
  EXPECT_EQ(loads, 1);
  release.add(1);
  // The first press is awaited before the test ends, so that it does not resume on a row that is
  // already destroyed.
  testing::await(std::move(first));
  EXPECT_FALSE(row.busy());
}

TEST(ListHeaders, AClickSortsByTheColumnAndASecondTurnsTheDirection) {
  // The flag in the sort stands for ascending, so the default has it off. A new column starts in
  // its own direction: names ascending, the date with the newest first, whichever way the column
  // before it was sorted.
  const ListSort start;  // date, newest first
  EXPECT_EQ(nextListSort(start, QStringLiteral("date")), (ListSort{QStringLiteral("date"), true}));
  EXPECT_EQ(nextListSort(start, QStringLiteral("patient")), (ListSort{QStringLiteral("patient"), true}));
  EXPECT_EQ(nextListSort(ListSort{QStringLiteral("patient"), true}, QStringLiteral("patient")),
            (ListSort{QStringLiteral("patient"), false}));
  EXPECT_EQ(nextListSort(ListSort{QStringLiteral("patient"), true}, QStringLiteral("date")),
            (ListSort{QStringLiteral("date"), false}));
}

// Keeps messages only. A failure reported as an exception would leave the list empty, and the test
// below would fail on its size.
class RecordingReporter : public ui::ErrorReporter {
 public:
  void captureMessage(const QString& message, ui::ReportLevel level, const ui::ReportScope&) override {
    messages << std::pair{message, level};
  }
  void captureException(const QString&, const QString&, const ui::ReportScope&) override {}
  QList<std::pair<QString, ui::ReportLevel>> messages;
};

TEST(LetterPreview, AFailingBuildIsReportedAsAWarningAndShowsNoDocument) {
  // The test holds its own share of the reporter, so the messages can still be read after it is
  // taken out again.
  auto reporter = std::make_shared<RecordingReporter>();
  ui::installErrorReporter(reporter);
  LetterDispatchPorts ports;
  ports.documents.invoice = [](qint64, bool) -> QCoro::Task<std::optional<LetterDocument>> {
    return []() -> QCoro::Task<std::optional<LetterDocument>> {
      throw std::runtime_error("Rechnung nicht lesbar");
      // Never reached, but a lambda is a coroutine only if its body has a co_ keyword. With it the
      // exception is kept in the task and surfaces when that is awaited; without it the call
      // itself would throw.
      co_return std::nullopt;
    }();
  };
  SentEmail m = letter({{"invoice_id", 7}}, QStringLiteral("invoice"), std::nullopt);
  LetterDispatchView view(m, QStringLiteral("Eva Roth"), QString(), ports);
  // Taken out before the first ASSERT, which returns from the test at once when it fails and would
  // leave the reporter installed for the tests that follow.
  ui::installErrorReporter(nullptr);
  auto* preview = view.findChild<ui::SentItemPdfView*>();
  ASSERT_NE(preview, nullptr);
  // The outcome is awaited with the event loop running; any state other than loading ends the
  // wait, so the next line still has to tell which one it was.
  ASSERT_TRUE(testing::runUntil([&] { return preview->state() != ui::SentItemPdfView::State::loading; }));
  // A failed build ends in the same state as a letter that has no document, and the warning is
  // what tells them apart.
  EXPECT_EQ(preview->state(), ui::SentItemPdfView::State::none);
  ASSERT_EQ(reporter->messages.size(), 1);
  EXPECT_EQ(reporter->messages.first().second, ui::ReportLevel::Warning);
  EXPECT_FALSE(view.statusChip()) << "no patient, no chip";
  EXPECT_FALSE(view.showsAddressBanner());
}

// ---- the documents as PDFs

class LetterPdfs : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString missing = documents::testing::registerDocumentFonts();
    // A skip in SetUp also keeps the test's body from running, so without the fonts no PDF is
    // built.
    if (!missing.isEmpty()) GTEST_SKIP() << "fonts missing: " << missing.toStdString();
  }
  static QString text(const QByteArray& pdf) {
    // The "-" makes pdftotext write to standard output instead of to a text file.
    return runPdfTool(pdfTool(QStringLiteral("pdftotext")), {QStringLiteral("{pdf}"), QStringLiteral("-")}, pdf);
  }
  static QString info(const QByteArray& pdf) {
    return runPdfTool(pdfTool(QStringLiteral("pdfinfo")), {QStringLiteral("{pdf}")}, pdf);
  }
  static Patient eva() {
    Patient p = testrows::evaRoth();
    // The id reappears in the birthday letter's file name, "geburtstagsgruss_4.pdf".
    p.id = 4;
    return p;
  }
  static Office sonne() {
    Office o;
    o.name = QStringLiteral("Praxis Sonne");
    o.street = QStringLiteral("Am Markt 1");
    o.patientSalutation = QStringLiteral("formal");
    return o;
  }
};

TEST_F(LetterPdfs, TheCoPaymentRequestNamesTheRecipientTheAmountAndTheDueDay) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  Prescription prescription;
  prescription.id = 4;
  prescription.date = DateTime::local(2025, 1, 20);
  // The amount is given as text, and 1234 cents have to appear as "12,34". With no reminder date
  // the letter is dated 3 February 2025, and the due day expected below, 17.02.2025, lies 14 days
  // after it.
  const SentEmail message = letter({{"type", "co_payment_request"}, {"amount_cents", "1234"}});
  const std::optional<LetterDocument> document = coPaymentRequestDocument(message, {sonne(), {}, eva(), prescription});
  ASSERT_TRUE(document);
  EXPECT_EQ(document->fileName, QStringLiteral("Zuzahlung_Aufforderung_03-02-2025.pdf"));
  // 595.28 by 841.89 points is A4, 210 by 297 mm at 72 points to the inch.
  EXPECT_TRUE(info(document->bytes).contains(QRegularExpression(QStringLiteral("Page size:\\s+595.28 x 841.89 pts"))))
      << info(document->bytes).toStdString();
  const QString t = text(document->bytes);
  for (const char* expected : {"Eva Roth", "Lindenweg 4", "89073 Ulm", "12,34", "17.02.2025", "20.01.2025", "Guten Tag Eva Roth,"})
    EXPECT_TRUE(t.contains(QString::fromUtf8(expected))) << expected << "\n" << t.toStdString();
  // Without an amount above zero there is no letter at all, even though patient, practice and
  // prescription are complete.
  EXPECT_FALSE(coPaymentRequestDocument(letter({{"type", "co_payment_request"}, {"amount_cents", 0}}),
                                        {sonne(), {}, eva(), prescription}));
}

TEST_F(LetterPdfs, TheBirthdayLetterWithAndWithoutTheLetterhead) {
  PDF_TOOL_OR_SKIP(pdftotext, "pdftotext");
  PDF_TOOL_OR_SKIP(pdfinfo, "pdfinfo");
  BirthdayLetterData data;
  data.office = sonne();
  // The practice has its own stationery in both letters below, so the difference between them
  // comes from the letterhead argument alone.
  data.office.usesOwnLetterStationery = true;
  data.patient = eva();
  data.templateBody = QStringLiteral("Liebe {{patient_vorname}},\n\n\nalles Gute zum Geburtstag!\n\nIhr Team");
  const LetterDocument saved = birthdayLetterDocument(data, true);
  EXPECT_EQ(saved.fileName, QStringLiteral("geburtstagsgruss_4.pdf"));
  EXPECT_TRUE(info(saved.bytes).contains(QRegularExpression(QStringLiteral("Page size:\\s+595.28 x 841.89 pts"))));
  const QString t = text(saved.bytes);
  for (const char* expected : {"Geburtstagsgruß", "Eva Roth", "Lindenweg 4", "89073 Ulm", "alles Gute zum Geburtstag!"})
    EXPECT_TRUE(t.contains(QString::fromUtf8(expected))) << expected << "\n" << t.toStdString();
  EXPECT_FALSE(t.contains(QStringLiteral("{{")));
  // Printed on the practice's own paper the generated letterhead stays out.
  const QString printed = text(birthdayLetterDocument(data, false).bytes);
  EXPECT_TRUE(printed.contains(QStringLiteral("Geburtstagsgruß")));
  // The letterhead's and footer's practice block, not the sender line over the address.
  const QString practiceBlock = QStringLiteral("Praxis Sonne\nAm Markt 1");
  // This check gives the next one its meaning: the block is found in this exact form when the
  // letterhead is drawn, so its absence from the other letter is no matter of line breaks.
  EXPECT_TRUE(t.contains(practiceBlock)) << t.toStdString();
  EXPECT_FALSE(printed.contains(practiceBlock)) << printed.toStdString();
  // Only the practice's block goes; the recipient is still printed on the practice's own paper.
  EXPECT_TRUE(printed.contains(QStringLiteral("Eva Roth")));
}

}  // namespace
}  // namespace tolvane::communication
