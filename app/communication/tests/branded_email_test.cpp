// Reading the backend's branded e-mail back into the preview model: the
// sample the backend's renderer writes (kept in data/ and checked against
// the renderer by the backend's tests), and the edge cases of the reading.

#include "communication/preview/BrandedEmail.h"

#include <QFile>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

// Reads the stored sample as UTF-8 text. The tests pair this input with the expected preview,
// while document() builds small inputs by hand for the cases the sample lacks. The file check is
// an EXPECT, because gtest's ASSERT macros return without a value and so cannot stand in a
// function that returns a string.
QString sharedSample() {
  QFile f(QStringLiteral(TOLVANE_TEST_DATA "/branded_email.html"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
  return QString::fromUtf8(f.readAll());
}

// A minimal document around a body cell and a footer cell.
QString document(const QString& body, const QString& footer = {}, const QString& firstRow = {}) {
  // firstRow is placed before the coloured header row. Left empty, it makes the header the first
  // row, which reads as a mail without a practice name. The bgcolor and the h1 belong to the fixed
  // part, so a test that uses this helper has a header colour.
  return QStringLiteral("<!doctype html><html><body><table class=\"wrap\">") + firstRow +
         QStringLiteral("<tr><td bgcolor=\"#112233\"><h1>Titel</h1></td></tr><tr><td>") + body +
         QStringLiteral("</td></tr><tr><td>") + footer + QStringLiteral("</td></tr></table></body></html>");
}

TEST(BrandedEmail, TheBackendsSampleReadsIntoThePreview) {
  const QString html = sharedSample();
  // The two ASSERTs keep the checks below from reading an empty optional.
  ASSERT_TRUE(isBrandedEmailHtml(html));
  const std::optional<BrandedEmailPreview> preview = parseBrandedEmail(html);
  ASSERT_TRUE(preview.has_value());
  EXPECT_EQ(preview->practiceName, QStringLiteral("Praxis Sonne"));
  EXPECT_EQ(preview->brandColor, QStringLiteral("#235b53"));
  EXPECT_EQ(preview->kicker, QStringLiteral("Terminänderung"));
  EXPECT_EQ(preview->heading, QStringLiteral("Ihre Termine haben sich geändert"));
  EXPECT_FALSE(preview->kind.has_value());
  // The size is asserted before the list is indexed. std::get throws when a block holds another
  // type, so the lines below also check the order: text, table, text, callout.
  ASSERT_EQ(preview->blocks.size(), 4);
  EXPECT_EQ(std::get<PreviewTextBlock>(preview->blocks[0]).text,
            QStringLiteral("Guten Tag,\n\nIhre Termine haben sich geändert:"));
  const auto& table = std::get<PreviewAppointmentTable>(preview->blocks[1]);
  ASSERT_EQ(table.rows.size(), 3);
  EXPECT_EQ(table.rows[0].status, EmailAppointmentStatus::newAppointment);
  EXPECT_EQ(table.rows[1].status, EmailAppointmentStatus::moved);
  EXPECT_EQ(table.rows[1].previous, QStringLiteral("25.03.2026, 10:00 Uhr"));
  EXPECT_EQ(table.rows[2].status, EmailAppointmentStatus::canceled);
  // The table's text is its rows joined by line breaks. A moved row carries both times, the new
  // one first and the old one after "vorher".
  EXPECT_EQ(table.text, QStringLiteral("Di, 24.03.2026, 14:30 Uhr (bei Tina) – Neu\n"
                                       "Do, 26.03.2026, 09:00 Uhr (bei Tina) – Verschoben, vorher 25.03.2026, 10:00 Uhr\n"
                                       "Fr, 27.03.2026, 11:15 Uhr (bei Jonas) – Abgesagt"));
  // Angle brackets and the ampersand are expected as plain characters, since a text block holds
  // text and not markup.
  EXPECT_EQ(std::get<PreviewTextBlock>(preview->blocks[2]).text,
            QStringLiteral("Bei Fragen melden Sie sich gern bei uns.\nIhr Team <Sonne> & Co."));
  EXPECT_EQ(std::get<PreviewCalloutBlock>(preview->blocks[3]).callout,
            (PreviewCallout{QStringLiteral("Bitte vorab"), QStringLiteral("Füllen Sie den Anamnesebogen aus."),
                            QStringLiteral("Zum Bogen"), QStringLiteral("https://praxis-sonne.example/bogen")}));
  EXPECT_EQ(preview->logoUrl, QStringLiteral("https://praxis-sonne.example/logo.png"));
  EXPECT_EQ(preview->phone, QStringLiteral("0731 123 45 67"));
  EXPECT_EQ(preview->website, QStringLiteral("www.praxis-sonne.example"));
  // A note without a link leaves its two link fields empty instead of filling them with empty
  // strings.
  EXPECT_EQ(preview->footerNote,
            (PreviewFooterNote{QStringLiteral("Diese E-Mail wurde automatisch versandt."), std::nullopt, std::nullopt}));
  EXPECT_TRUE(preview->showCredit);
  EXPECT_EQ(preview->creditText, QStringLiteral("Termine verwaltet mit Tolvane"));
}

TEST(BrandedEmail, WhatCountsAsABrandedDocument) {
  // The marker is matched exactly: single quotes around the class name or a doctype in capitals
  // are enough to fail. A change to how the mail is written out must therefore keep both
  // spellings.
  EXPECT_FALSE(isBrandedEmailHtml(QStringLiteral("<p>Hallo</p>")));
  EXPECT_FALSE(isBrandedEmailHtml(QStringLiteral("<!doctype html><table class='wrap'>")));
  EXPECT_FALSE(isBrandedEmailHtml(QStringLiteral("<!DOCTYPE html><table class=\"wrap\">")));
  EXPECT_TRUE(isBrandedEmailHtml(QStringLiteral("<!doctype html><table class=\"wrap\">")));
  // No header colour: no preview.
  EXPECT_FALSE(parseBrandedEmail(QStringLiteral("<!doctype html><table class=\"wrap\"><tr><td><h1>x</h1></td></tr>"))
                   .has_value());
  // Neither wrapper nor heading is there, and the result is an empty optional rather than a
  // preview with empty fields.
  EXPECT_FALSE(parseBrandedEmail(QStringLiteral("<p>kein Titel</p>")).has_value());
}

TEST(BrandedEmail, EdgeCasesOfTheReading) {
  // The header row first: no practice name. Paragraphs around a table
  // become two text blocks; an empty paragraph stays in the joined text.
  const QString body = QStringLiteral(
      "<p>Eins<br>zwei</p><p></p><p>drei</p>"
      "<table><tr><td>Mo</td><td class=\"dt\"><span>02.03.2026</span><span>vorher</span></td><td>9:00 Uhr</td>"
      "<td>Abgesagt</td></tr><tr><td>a</td><td class=\"dt\">b</td><td>c</td></tr></table>"
      "<p>vier</p><div class=\"x\">frei <b>fett</b></div>"
      "<table><tr><td><p>Nur Text</p><table><tr><td><a href=\"https://x.example\">Los</a></td></tr></table></td></tr>"
      "</table>");
  // Two links compete for the website. The one inside the note's paragraph comes first, so taking
  // the first web link of the footer would give the wrong address.
  const QString footer = QStringLiteral(
      "<img src=\"https://x.example/l.png\"><a href=\"tel:+49731\">0731</a>"
      "<p style=\"font-size:13px;color:#777\">Abmelden <a href=\"https://x.example/ab\">hier</a></p>"
      "<a href=\"https://praxis.example\">praxis.example</a>");
  const auto p = parseBrandedEmail(document(body, footer));
  ASSERT_TRUE(p.has_value());
  EXPECT_EQ(p->practiceName, QString());
  EXPECT_FALSE(p->kicker.has_value());
  EXPECT_EQ(emailKindTitle(p->kind), QStringLiteral("Nachricht"));
  // Five blocks come from six top-level elements and more: the first three paragraphs join into
  // one, then follow the appointment table, "vier", the free div and the callout table.
  ASSERT_EQ(p->blocks.size(), 5);
  // Paragraphs are joined by a blank line and a br gives a single break. The empty paragraph adds
  // nothing but its own separator, so two separators meet: four line breaks between "zwei" and
  // "drei".
  EXPECT_EQ(std::get<PreviewTextBlock>(p->blocks[0]).text, QStringLiteral("Eins\nzwei\n\n\n\ndrei"));
  const auto& table = std::get<PreviewAppointmentTable>(p->blocks[1]);
  ASSERT_EQ(table.rows.size(), 1);  // the row of three cells is left out
  EXPECT_EQ(table.rows[0].status, EmailAppointmentStatus::none);  // only upper case counts
  // The second span is the bare word "vorher" with no date behind it, so it stays a detail and is
  // shown in brackets. The named document further down has a date there and fills previous
  // instead.
  EXPECT_EQ(table.rows[0].detail, QStringLiteral("vorher"));
  EXPECT_FALSE(table.rows[0].previous.has_value());
  EXPECT_EQ(table.text, QStringLiteral("Mo, 02.03.2026, 9:00 Uhr (vorher)"));
  EXPECT_EQ(std::get<PreviewTextBlock>(p->blocks[2]).text, QStringLiteral("vier"));
  const auto& free = std::get<PreviewHtmlBlock>(p->blocks[3]);
  EXPECT_EQ(free.html, QStringLiteral("<div class=\"x\">frei <b>fett</b></div>"));
  EXPECT_EQ(free.text, QStringLiteral("frei fett"));
  // The last table has no appointment row but a paragraph and a nested table with a link, which
  // reads as a callout. With no title in it, the title stays empty and the paragraph becomes the
  // description.
  const auto& callout = std::get<PreviewCalloutBlock>(p->blocks[4]).callout;
  EXPECT_FALSE(callout.title.has_value());
  EXPECT_EQ(callout.description, QStringLiteral("Nur Text"));
  EXPECT_EQ(p->phone, QStringLiteral("0731"));
  EXPECT_EQ(p->website, QStringLiteral("praxis.example"));  // not the note's link
  // The note keeps its whole sentence including the link's words, and beside it the link's text
  // and target, so that the view can find "hier" within "Abmelden hier".
  EXPECT_EQ(p->footerNote, (PreviewFooterNote{QStringLiteral("Abmelden hier"), QStringLiteral("hier"),
                                              QStringLiteral("https://x.example/ab")}));
  EXPECT_FALSE(p->showCredit);
  // The credit text has its default even when no credit is shown; showCredit alone tells whether
  // the mail carried one.
  EXPECT_EQ(p->creditText, QStringLiteral("Termine verwaltet mit Tolvane"));

  // A first row with the name; a span "vorher " with date and time.
  const auto named = parseBrandedEmail(document(
      QStringLiteral("<table><tr><td>Di</td><td class=\"dt\"><span>24.03.2026</span><span> vorher 23.03.2026, 8:00 Uhr"
                     "</span></td><td>8:00 Uhr</td><td>VERSCHOBEN</td></tr></table>"),
      {}, QStringLiteral("<tr><td>Praxis Mond</td></tr>")));
  ASSERT_TRUE(named.has_value());
  EXPECT_EQ(named->practiceName, QStringLiteral("Praxis Mond"));
  const auto& moved = std::get<PreviewAppointmentTable>(named->blocks[0]).rows[0];
  // The word "vorher" and the spaces around it are cut off, leaving date and time. Here the status
  // is in capitals, so the row counts as moved and its text ends with the old time.
  EXPECT_EQ(moved.previous, QStringLiteral("23.03.2026, 8:00 Uhr"));
  EXPECT_EQ(moved.toText(), QStringLiteral("Di, 24.03.2026, 8:00 Uhr – Verschoben, vorher 23.03.2026, 8:00 Uhr"));
}

TEST(BrandedEmail, KindTitles) {
  struct Case {
    std::optional<QString> kind;
    const char* title;
  };
  // The spaces around invoice_dunning check that the kind is trimmed before it is looked up. An
  // unknown kind and a missing one both fall back to "Nachricht".
  const std::vector<Case> cases = {
      {QStringLiteral("new_appointments"), "Terminbestätigung"}, {QStringLiteral(" invoice_dunning "), "Mahnung"},
      {QStringLiteral("booking_decision"), "Terminanfrage"},    {QStringLiteral("birthday"), "Glückwunsch"},
      {QStringLiteral("newsletter"), "Nachricht"},              {std::nullopt, "Nachricht"},
  };
  for (const Case& c : cases) EXPECT_EQ(emailKindTitle(c.kind), QString::fromUtf8(c.title)) << c.title;
}

}  // namespace
}  // namespace tolvane::communication
