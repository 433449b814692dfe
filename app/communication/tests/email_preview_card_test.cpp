// The card's and the sent-message dialog's "HTML" / "Text" switch shows
// the plain form.

#include "communication/preview/BrandedEmailView.h"
#include "communication/preview/EmailPreviewCard.h"
#include "communication/preview/SafeMailBrowser.h"
#include "communication/preview/SentEmailDetail.h"
#include "ui/feedback/Dialog.h"
#include "ui/page/SegmentedChoice.h"
#include "ui/tests/support/Screenshots.h"

#include <QLabel>

#include <QFile>
#include <QStackedWidget>

#include "CommunicationTestRows.h"

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

// Each caller gets a fresh copy, so a test may change it freely. Recipient and sending time are
// set after the row is built, which fixes them whatever the shared builder fills in.
SentEmail brandedMail() {
  SentEmail m = testrows::brandedMail(QStringLiteral(TOLVANE_TEST_DATA "/branded_email.html"));
  m.recipientEmail = QStringLiteral("eva.roth@example.org");
  m.sentAt = DateTime::local(2026, 3, 20, 9, 5);
  return m;
}

TEST(EmailPreviewCard, TheSwitchShowsThePlainForm) {
  // The assertion has to come before the card is built, because the card's arguments dereference
  // the parse result to get its plain form.
  const auto preview = parseBrandedEmail(brandedMail().body);
  ASSERT_TRUE(preview);
  // Collects the index the card reports for each change of form. The callback holds it by
  // reference, so it is declared before the card and outlives it.
  QList<int> switched;
  // The parsed document is handed over together with its plain form; the HTML body stays empty
  // because the preview is drawn from the parsed document.
  EmailPreviewCard card({QStringLiteral("Eva Roth"), QStringLiteral("eva.roth@example.org"), QStringLiteral("20.03.2026"),
                         preview, QString(), preview->toPlainText(), false,
                         [&switched](int i) { switched << i; }});
  EXPECT_FALSE(card.showsPlainText());
  EXPECT_TRUE(card.findChild<BrandedEmailPreviewView*>());
  // Segment 1 is the text form and segment 0 the HTML form. Tapping the segment itself runs the
  // whole way from the switch through the card's state to the callback.
  card.formatSwitch()->segment(1)->tap();
  EXPECT_TRUE(card.showsPlainText());
  // Compared with the very string that was passed in, so the card has to show the given text
  // unaltered.
  EXPECT_EQ(card.shownText(), preview->toPlainText());
  card.formatSwitch()->segment(0)->tap();
  EXPECT_FALSE(card.showsPlainText());
  // Two taps give two reports in tap order. The form the card starts with is not reported,
  // otherwise the list would begin with one more entry.
  EXPECT_EQ(switched, (QList<int>{1, 0}));

  // A body that is no branded document shows in the safe HTML view.
  EmailPreviewCard plain({QStringLiteral("Eva Roth"), QString(), QString(), std::nullopt, QStringLiteral("<p>Hallo</p>"),
                          QStringLiteral("Hallo"), false, {}});
  // No parsed document was given here, so the card falls back to the HTML body. Both checks are
  // needed: one shows that the fallback view is there, the other that it stands in place of the
  // branded view, not beside it.
  EXPECT_TRUE(plain.findChild<SafeMailBrowser*>());
  EXPECT_FALSE(plain.findChild<BrandedEmailPreviewView*>());
}

TEST(SentEmailDetailDialog, OpensInTheHtmlViewAndSwitchesToText) {
  QWidget window;
  window.resize(1000, 800);
  window.show();
  QWidget* dialog = SentEmailDetailDialog::open(&window, brandedMail(), QStringLiteral("Eva Roth"));
  ASSERT_TRUE(dialog);
  auto* card = dialog->findChild<EmailPreviewCard*>();
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->showsPlainText());
  // isVisibleTo looks at the hidden flags between the switch and the card, so the answer does not
  // depend on whether the dialog itself is on screen yet.
  EXPECT_TRUE(card->formatSwitch()->isVisibleTo(card)) << "a branded mail offers the switch";
  card->formatSwitch()->segment(1)->tap();
  // The dash and the practice name are looked up as one string with the line break between them,
  // which fails if the text form runs the closing block into a single line.
  EXPECT_TRUE(card->shownText().contains(QStringLiteral("—\nPraxis Sonne")));
  dialog->close();
}

TEST(SentEmailDetailDialog, LinksAreDrawnAsTheirLabelsWithoutATarget) {
  // The colour passed in comes back in the expected markup: the parts 05, 5d and 55 are written as
  // #055d55.
  const QColor link(0x05, 0x5d, 0x55);
  const struct {
    // The inputs cover a label with blanks around it, a link with a background, upper-case tags
    // with single-quoted attributes, a label holding entities, and a text without links.
    const char* html;
    // The results are compared as whole strings. "  praxis.de " loses its outer blanks. The link
    // with a background becomes a filled label in #06675f, not in the mail's own #ff0000, with a
    // hard space on each side and without its inner bold tag. A style without a background still
    // gives a plain link, &lt;b&gt; stays escaped so that it cannot turn into a tag, and text
    // without links comes back unchanged.
    const char* drawn;
  } cases[] = {
      {"<p>Siehe <a href=\"https://praxis.de\">  praxis.de </a>.</p>",
       "<p>Siehe <span style=\"color: #055d55; text-decoration: underline;\">praxis.de</span>.</p>"},
      {"<a href=\"https://x\" style=\"display: inline-block; background: #ff0000\"><b>Termin bestätigen</b></a>",
       "<span style=\"background-color: #06675f; color: #ffffff; font-weight: 700;\">&nbsp;Termin bestätigen&nbsp;</span>"},
      {"<A HREF='mailto:a@b.de' style='color: red'>a@b.de</A> und <a href=\"x\">&lt;b&gt;</a>",
       "<span style=\"color: #055d55; text-decoration: underline;\">a@b.de</span> und "
       "<span style=\"color: #055d55; text-decoration: underline;\">&lt;b&gt;</span>"},
      {"<p>Ohne Links</p>", "<p>Ohne Links</p>"},
  };
  // The strings go through fromUtf8 because of the umlauts. EXPECT lets the remaining rows run
  // after a mismatch, and the printed input tells which row it was.
  for (const auto& c : cases)
    EXPECT_EQ(drawnEmailLinks(QString::fromUtf8(c.html), link), QString::fromUtf8(c.drawn)) << c.html;
}

// A mail that is no branded document: no "HTML" / "Text" switch, its
// closing block in a box of its own, and its links without a target.
TEST(SentEmailDetailDialog, APlainMailShowsItsTrailingBlockApartAndNoSwitch) {
  QWidget window;
  window.resize(1000, 800);
  window.show();
  SentEmail mail;
  mail.subject = QStringLiteral("Ihr Befund");
  mail.recipientEmail = QStringLiteral("eva.roth@example.org");
  // The paragraph is the message and the div after it the closing block the card has to split off.
  // The link sits in the paragraph, so the main view has to keep its label while dropping its
  // target.
  mail.body = QStringLiteral("<p>Guten Tag, hier der <a href=\"https://praxis.de/befund\">Befund</a>.</p>"
                             "<div style=\"margin-top: 16px;\">Praxis Sonne<br>Tel. 030 123</div>");
  mail.sentAt = DateTime::local(2026, 3, 20, 9, 5);
  // open returns a QWidget pointer, while closeWith belongs to AppDialog. A static_cast checks
  // nothing at run time, so this relies on open creating an AppDialog.
  auto* dialog = static_cast<ui::AppDialog*>(SentEmailDetailDialog::open(&window, mail, QStringLiteral("Eva Roth")));
  auto* card = dialog->findChild<EmailPreviewCard*>();
  ASSERT_TRUE(card);
  EXPECT_FALSE(card->formatSwitch()->isVisibleTo(card));
  ASSERT_TRUE(card->trailingBox());
  // The search goes through all levels below the card, so it finds the main view and the one
  // inside the trailing box. The size check makes the two index accesses further down valid.
  QList<SafeMailBrowser*> views = card->findChildren<SafeMailBrowser*>();
  ASSERT_EQ(views.size(), 2);
  auto* trailing = card->trailingBox()->findChild<SafeMailBrowser*>();
  ASSERT_TRUE(trailing);
  // Which of the two comes first in the list is left open; the main view is simply the one that is
  // not in the box.
  SafeMailBrowser* main = views[0] == trailing ? views[1] : views[0];
  EXPECT_TRUE(trailing->toPlainText().contains(QStringLiteral("Praxis Sonne")));
  // Together with the check before it this shows that the closing block was moved and not copied.
  EXPECT_FALSE(main->toPlainText().contains(QStringLiteral("Praxis Sonne")));
  EXPECT_TRUE(main->toPlainText().contains(QStringLiteral("hier der Befund.")));
  EXPECT_FALSE(main->toHtml().contains(QStringLiteral("href"))) << "a link in the sent mail has nothing to tap";
  // Qt gives a text document a margin of 4 by default, so zero means the view has set it.
  EXPECT_EQ(main->document()->documentMargin(), 0);
  // The picture has to be taken while the dialog is still open.
  tolvane::testing::keepScreenshot(dialog, "sent_email_plain");
  dialog->closeWith(std::nullopt);

  // Without a closing block there is no box.
  mail.body = QStringLiteral("Guten Tag,\nbis bald.");
  dialog = static_cast<ui::AppDialog*>(SentEmailDetailDialog::open(&window, mail, QStringLiteral("Eva Roth")));
  card = dialog->findChild<EmailPreviewCard*>();
  ASSERT_TRUE(card);
  // Without a closing block the box is not created at all, so a caller of trailingBox has to
  // reckon with null.
  EXPECT_EQ(card->trailingBox(), nullptr);
  // In HTML a bare line feed would collapse to a blank. Finding it again shows that a body without
  // tags is treated as plain text.
  EXPECT_TRUE(card->findChild<SafeMailBrowser*>()->toPlainText().contains(QStringLiteral("Guten Tag,\nbis bald.")));
  dialog->closeWith(std::nullopt);
}

// A mail the practice discarded, which may still go out.
SentEmail discardedMail(qint64 id) {
  // Status and reason are the pair a discard leaves behind: "skipped" with "discarded_by_office".
  // Together with the hold kind they make the mail one that "Doch senden" is offered for.
  SentEmail m = brandedMail();
  m.id = id;
  m.status = QStringLiteral("skipped");
  m.errorMessage = QStringLiteral("discarded_by_office");
  m.provider = QStringLiteral("resend");
  m.templateIdentifier = QStringLiteral("invoice");
  m.metadata = Json{{"hold_kind", "invoice"}};
  return m;
}

TEST(SentEmailDetailDialog, OffersDochSendenOnlyForAMailThatCanStillGo) {
  QWidget window;
  window.resize(1000, 800);
  window.show();
  const SentEmail discarded = discardedMail(7);
  // Differs from the discarded mail in one metadata flag, so the missing button can be put down to
  // that flag alone.
  SentEmail attachmentGone = discarded;
  attachmentGone.metadata["attachment_discarded"] = true;
  struct Case {
    const char* name;
    SentEmail mail;
    bool offers;
  };
  const Case cases[] = {{"discarded", discarded, true},
                        {"its attachment discarded", attachmentGone, false},
                        {"sent", brandedMail(), false}};
  for (const Case& c : cases) {
    auto* dialog = static_cast<ui::AppDialog*>(SentEmailDetailDialog::open(&window, c.mail, QStringLiteral("Eva Roth")));
    ASSERT_TRUE(dialog) << c.name;
    EXPECT_EQ(dialog->params().title, QStringLiteral("E-Mail")) << c.name;
    // "Doch senden" sits in the dialog's extra role; when it is not offered there is no button at
    // all, not a disabled one.
    EXPECT_EQ(dialog->buttonFor(ui::DialogButtonRole::extra) != nullptr, c.offers) << c.name;
    auto* subject = dialog->findChild<QLabel*>(QStringLiteral("sent_email_subject"));
    ASSERT_TRUE(subject) << c.name;
    EXPECT_EQ(subject->text(), c.mail.subject) << c.name;
    dialog->closeWith(std::nullopt);
  }
}

// A bulk mail names how many it went to and each of them, says when its
// mails were personalised, and never offers "Doch senden" (its first mail
// alone would go).
TEST(SentEmailDetailDialog, ABulkMailShowsItsRecipientsAndItsPersonalisation) {
  QWidget window;
  window.resize(1000, 800);
  window.show();
  // The same kind of mail gets the offer when it is opened on its own, so its absence below comes
  // from the bulk view.
  const SentEmail first = discardedMail(9);
  const QList<SentEmailDetailDialog::Recipient> three = {{QStringLiteral("Eva Roth"), QStringLiteral("eva@example.org")},
                                                         {QStringLiteral("Jan Berg"), QStringLiteral("jan@example.org")},
                                                         {QStringLiteral("Ida Lind"), QStringLiteral("ida@example.org")}};
  QList<SentEmailDetailDialog::Recipient> many;
  // 120 recipients, p0 to p119, are enough to pass the two digits the avatar has room for.
  for (int i = 0; i < 120; ++i) many << SentEmailDetailDialog::Recipient{QStringLiteral("P %1").arg(i), QStringLiteral("p%1@example.org").arg(i)};
  struct Case {
    QList<SentEmailDetailDialog::Recipient> recipients;
    bool personalised;
    QString title;
    QString avatar;
  };
  // The title gives the full count while the avatar stops at 99: three recipients read "3", 120
  // read "99+".
  for (const Case& c : {Case{three, true, QStringLiteral("Sammel-E-Mail (3 Empfänger)"), QStringLiteral("3")},
                        Case{many, false, QStringLiteral("Sammel-E-Mail (120 Empfänger)"), QStringLiteral("99+")}}) {
    auto* dialog = static_cast<ui::AppDialog*>(SentEmailDetailDialog::open(
        &window, first, QStringLiteral("Sammel-E-Mail"), c.recipients, true, c.personalised));
    ASSERT_TRUE(dialog);
    QStringList texts;
    for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
    // This matches a whole label, not a part of one; on failure the texts of all labels are
    // printed.
    EXPECT_TRUE(texts.contains(c.title)) << texts.join(QLatin1Char('|')).toStdString();
    auto* avatar = dialog->findChild<QWidget*>(QStringLiteral("recipient_avatar"));
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->accessibleName(), c.avatar);
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("sent_email_personalised")) != nullptr, c.personalised);
    EXPECT_EQ(dialog->buttonFor(ui::DialogButtonRole::extra), nullptr);
    dialog->closeWith(std::nullopt);
  }
  auto* dialog = static_cast<ui::AppDialog*>(SentEmailDetailDialog::open(
      &window, first, QStringLiteral("Sammel-E-Mail"), three, true, false));
  QStringList texts;
  for (QLabel* l : dialog->findChildren<QLabel*>()) texts << l->text();
  // All recipients stand in a single label, each as name and address in angle brackets, joined by
  // a comma and a blank.
  EXPECT_TRUE(texts.contains(QStringLiteral("Eva Roth <eva@example.org>, Jan Berg <jan@example.org>, Ida Lind <ida@example.org>")));
  dialog->closeWith(std::nullopt);
}

}  // namespace
}  // namespace tolvane::communication
