// A template text composed into its preview with sample values: the table
// and the tasks box placed in the text, the note under the body, the brand
// colour, and the one fault of the replies rule (a connected own domain).

#include "communication/preview/PreviewComposition.h"

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

// Turns template texts into preview blocks and checks their kind, order and text, then the footer
// notes, brand colours and format conversions around them. kindsOf flattens a block list into
// strings in which text blocks keep their content, so blank lines lost or kept at a cut show up in
// a comparison. buildTemplatePreview is checked from template to finished preview, while
// buildBodyBlocks, composeBrandedEmail and the smaller helpers are called directly for their edge
// cases. Each test builds its own practice or works without one.
QStringList kindsOf(const QList<PreviewBlock>& blocks) {
  QStringList out;
  for (const PreviewBlock& b : blocks)
    out << (std::holds_alternative<PreviewTextBlock>(b)           ? QStringLiteral("text:") + std::get<PreviewTextBlock>(b).text
            : std::holds_alternative<PreviewCalloutBlock>(b)      ? QStringLiteral("tasks")
            : std::holds_alternative<PreviewAppointmentTable>(b) ? QStringLiteral("table")
                                                                  : QStringLiteral("html"));
  return out;
}

TEST(PreviewComposition, ANewAppointmentsTemplateWithSampleValues) {
  // The name has outer blanks and the colour eight digits in capitals; the preview must show the
  // trimmed name and a lower-case colour of six digits without the leading FF.
  Office practice;
  practice.name = QStringLiteral(" Praxis Sonne ");
  practice.brandColor = QStringLiteral("#FF06675F");
  practice.onlineBookingEnabled = true;
  const QString text = QStringLiteral(
      "{{anrede_lieb}} {{patient_vorname}},\n\nhier sind deine neuen Termine:\n{{terminliste}}\n\n{{aufgaben}}\n\n"
      "Viele Grüße\n{{praxis_name}}");
  const BrandedEmailPreview p =
      buildTemplatePreview(text, false, EmailBodyFormat::plainText, practice, practiceSampleOverrides(practice),
                           QStringLiteral("Neue Termine"), QStringLiteral("new_appointments"));
  // The line break before the table stays in its text block, and so do the two after the tasks
  // box. The blank lines between table and box would be a block of their own with nothing in it,
  // and are dropped.
  EXPECT_EQ(kindsOf(p.blocks), (QStringList{QStringLiteral("text:Lieber Jonas,\n\nhier sind deine neuen Termine:\n"),
                                            QStringLiteral("table"), QStringLiteral("tasks"),
                                            QStringLiteral("text:\n\nViele Grüße\nPraxis Sonne")}));
  const auto& table = std::get<PreviewAppointmentTable>(p.blocks[1]);
  ASSERT_EQ(table.rows.size(), 2);
  EXPECT_EQ(table.rows[0].status, EmailAppointmentStatus::newAppointment);
  EXPECT_EQ(p.practiceName, QStringLiteral("Praxis Sonne"));
  EXPECT_EQ(p.brandColor, QStringLiteral("#06675f"));
  EXPECT_EQ(p.kind, QStringLiteral("new_appointments"));
  EXPECT_FALSE(p.showCredit);
  ASSERT_TRUE(p.footerNote.has_value());
  EXPECT_EQ(p.footerNote->linkText, QStringLiteral("Tolvane-App"));
}

TEST(PreviewComposition, WhereTheTasksBoxGoes) {
  const PreviewCallout tasks = patientTasksCallout(true);
  struct Case {
    const char* name;
    const char* text;
    bool withTasks;
    QStringList kinds;
  };
  // A closing is recognised without regard to case ("MFG"), and the box goes in front of it with
  // the blank line between removed. Two placeholders still give one box: the first becomes the
  // box, the second disappears. Without a box the text on both sides joins into a single block,
  // "AB".
  const std::vector<Case> cases = {
      {"where the placeholder stood", "A{{aufgaben}}B", true, {"text:A", "tasks", "text:B"}},
      {"before the closing, in any case", "Hallo\n\nText\n\nMFG\nPraxis", true,
       {"text:Hallo\n\nText", "tasks", "text:MFG\nPraxis"}},
      {"at the end without a closing", "Hallo\n\nText", true, {"text:Hallo\n\nText", "tasks"}},
      {"no empty text blocks", "{{aufgaben}}{{aufgaben}}Rest", true, {"tasks", "text:Rest"}},
      {"without a box the placeholder goes", "A{{aufgaben}}B", false, {"text:AB"}},
  };
  for (const Case& c : cases) {
    QStringList expected;
    for (const QString& k : c.kinds) expected << k;
    // The absent third argument means no appointment list is looked for, so these cases can only
    // give text and tasks blocks.
    EXPECT_EQ(kindsOf(buildBodyBlocks(QString::fromUtf8(c.text), c.withTasks ? std::optional(tasks) : std::nullopt,
                                      std::nullopt)),
              expected)
        << c.name;
  }
  // A text that starts with the list leaves no empty block in front.
  EXPECT_EQ(kindsOf(buildBodyBlocks(sampleAppointmentListText() + QStringLiteral("\n\nEnde"), std::nullopt,
                                    sampleAppointmentListText(), sampleAppointmentRows(QStringLiteral("x")))),
            (QStringList{QStringLiteral("table"), QStringLiteral("text:\n\nEnde")}));
}

TEST(PreviewComposition, NotesColoursAndFormats) {
  Office practice;
  practice.phoneNumber = QStringLiteral("0731 1");
  practice.email = QStringLiteral("info@praxis-sonne.example");
  // Blanks and capitals in the stored domain must not stop it from matching the domain of the
  // practice's address; otherwise the connected case would fall back to the phone note.
  practice.emailDomain = QStringLiteral(" Praxis-Sonne.example ");
  struct Case {
    const char* status;
    const char* note;
  };
  // The sender-domain states are pending, connected and error: a connected
  // domain is where replies go.
  const Case cases[] = {{"connected", "Fragen zur Rechnung? Antworten Sie einfach auf diese E-Mail."},
                        {"pending", "Fragen zur Rechnung? Rufen Sie uns an."},
                        {"error", "Fragen zur Rechnung? Rufen Sie uns an."}};
  // The phone number is set throughout, so the connected case also shows that replying takes
  // precedence over calling.
  for (const Case& c : cases) {
    practice.emailDomainStatus = QString::fromLatin1(c.status);
    const BrandedEmailPreview p = composeBrandedEmail(true, practice, {}, QStringLiteral("R"), QStringLiteral("invoice"));
    ASSERT_TRUE(p.footerNote.has_value()) << c.status;
    EXPECT_EQ(p.footerNote->text, QString::fromUtf8(c.note)) << c.status;
  }
  // A connected domain is not enough: the practice's own address must belong to it. An address at
  // another domain fails, and so does one without any domain part.
  EXPECT_FALSE(repliesReachPractice(QStringLiteral("info@andere.example"), QStringLiteral("praxis-sonne.example"),
                                    QStringLiteral("connected")));
  EXPECT_FALSE(repliesReachPractice(QStringLiteral("x"), QStringLiteral("praxis-sonne.example"),
                                    QStringLiteral("connected")));
  // With neither a phone number nor a connected domain there is no way to answer, so the invoice
  // gets no note at all.
  practice.phoneNumber.reset();
  practice.emailDomainStatus = QStringLiteral("pending");
  EXPECT_FALSE(composeBrandedEmail(false, practice, {}, QStringLiteral("R"), QStringLiteral("invoice")).footerNote);
  EXPECT_FALSE(composeBrandedEmail(false, practice, {}, QStringLiteral("G"), QStringLiteral("birthday")).footerNote);
  // Works without a practice too: this kind falls back to a general request to call. The first
  // argument is false here and the wording informal, while the invoice cases above pass true and
  // expect the formal one.
  EXPECT_EQ(composeBrandedEmail(false, std::nullopt, {}, QStringLiteral("O"), QStringLiteral("open_appointments_reminder"))
                .footerNote->text,
            QStringLiteral("Du kannst einen Termin nicht wahrnehmen? Ruf uns bitte rechtzeitig an."));

  // "abc" is no usable colour and falls back to the default, which equals the normalised form of
  // the other two.
  for (const char* colour : {"#FF06675F", "abc", " #06675F "}) {
    Office o;
    o.brandColor = QString::fromLatin1(colour);
    EXPECT_EQ(normalizeBrandColor(o), QStringLiteral("#06675f")) << colour;
  }
  Office own;
  // A valid colour of the practice is kept, only trimmed and put in lower case, so the default
  // does not hide it.
  own.brandColor = QStringLiteral(" #A1B2C3 ");
  EXPECT_EQ(normalizeBrandColor(own), QStringLiteral("#a1b2c3"));

  // A blank body still yields one block, an empty div, and not an empty list.
  EXPECT_EQ(buildTemplatePreview(QStringLiteral("   "), false, EmailBodyFormat::html, std::nullopt, {}, QString(),
                                 QStringLiteral("x"))
                .blocks,
            (QList<PreviewBlock>{PreviewHtmlBlock{QStringLiteral("<div></div>"), QString()}}));
  // A placeholder without a sample value stays in the text as it is, one with a value is filled,
  // and the practice's name comes from the override.
  EXPECT_EQ(applySampleValues(QStringLiteral("{{rechnungsbetrag}} {{offener_betrag}} {{praxis_name}}"),
                              {{QStringLiteral("{{praxis_name}}"), QStringLiteral("P")}}),
            QStringLiteral("{{rechnungsbetrag}} 86,00 € P"));
  // The line break becomes a br inside a wrapper that keeps white space. In the other direction
  // two paragraphs end up one line break apart, without a blank line between or after them.
  EXPECT_EQ(convertBodyFormat(QStringLiteral("a\nb"), EmailBodyFormat::plainText, EmailBodyFormat::html),
            QStringLiteral("<div style=\"white-space: pre-wrap; font-family: Arial, sans-serif;\">a<br>b</div>"));
  EXPECT_EQ(convertBodyFormat(QStringLiteral("<p>a</p><p>b</p>"), EmailBodyFormat::html, EmailBodyFormat::plainText),
            QStringLiteral("a\nb"));
}

}  // namespace
}  // namespace tolvane::communication
