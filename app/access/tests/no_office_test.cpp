// The no-practice page and its logout, the built-in legal documents (their
// order, headings and the developer's names from the settings), the block
// renderer and the legal consent card.

#include "access/login/LegalDocument.h"
#include "access/login/NoOfficePage.h"

#include "core/Log.h"
#include "ui/buttons/Buttons.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Assets.h"

#include <QScrollArea>
#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

// Checks the page for people without a practice and the way of a legal text from JSON to the
// screen. A document is parsed into a flat list of blocks with the developer's names filled in,
// the renderer turns that list into a column of widgets, and the consent card puts both documents
// into one scroll area. Parsing tests compare the blocks themselves, while rendering tests read
// the texts, roles and positions back from the widgets. The texts are compared word for word, so a
// change to the legal files has to be carried over here.
QStringList headings(const QList<DocumentBlock>& blocks) {
  QStringList out;
  for (const DocumentBlock& b : blocks)
    if (b.kind == DocumentBlockKind::heading) out << b.text;
  return out;
}
// findChildren goes down through all levels and lists a widget's children in the order they hold
// in their parent. The result therefore follows the order of building, not the position on screen.
QStringList textsOf(const QWidget* w) {
  QStringList out;
  for (auto* t : w->findChildren<ui::ThemedText*>()) out << t->text();
  return out;
}

TEST(NoOfficePageTest, TheProviderSentenceNeedsAWebsite) {
  const QString sentence = QStringLiteral(
      "Wenn du eine Praxis hast und Tolvane verwenden möchtest, gehe bitte auf https://anbieter.example und nimm mit "
      "uns Kontakt auf.");
  // The address is given with blanks on both sides, and the expected sentence has none: the page
  // trims it before use.
  NoOfficePage withSite(QStringLiteral(" https://anbieter.example "));
  EXPECT_EQ(withSite.texts(),
            (QStringList{QStringLiteral("Keiner Praxis zugewiesen"),
                         QStringLiteral("Du musst von einer Praxis eingeladen werden, um den Praxisteil von Tolvane "
                                        "verwenden zu können."),
                         sentence}));
  // Without an address the whole sentence is left out instead of being shown with a gap, so only
  // the title and the invitation text remain.
  NoOfficePage without(QString{});
  EXPECT_EQ(without.texts().size(), 2);
  EXPECT_EQ(without.logoutButton()->params().label, QStringLiteral("Ausloggen"));
}

TEST(NoOfficePageTest, LogoutRunsOnlyWhileThePageIsThere) {
  int logouts = 0;
  NoOfficePage page(QString{}, [&] { ++logouts; });
  page.logoutButton()->click();
  // Checked right after the click without running the event loop, so the callback has to be called
  // directly by the click.
  EXPECT_EQ(logouts, 1);
  LogCapture logs;
  // Clearing the context stands for a page that is gone. The button still takes the click, but the
  // callback is skipped and a warning is logged.
  page.model().setContext(nullptr);
  page.logoutButton()->click();
  EXPECT_EQ(logouts, 1);
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ logout() called but context is null")));
}

TEST(LegalDocumentTest, ThePrivacyPolicyKeepsItsOrderAndNamesTheDeveloper) {
  const QString file = ui::assetPath(QStringLiteral("legal/privacy.json"));
  const QList<DocumentBlock> blocks =
      loadDocumentBlocks(file, LegalPlaceholders{QStringLiteral("Beispiel GmbH"), QStringLiteral("Hauptstr. 1, 12345 Musterstadt")});
  // Stops the test here if the document is too short, because the indexing below would read past
  // the end of the list.
  ASSERT_GE(blocks.size(), 10);
  EXPECT_EQ(blocks[0], (DocumentBlock{DocumentBlockKind::heading, QStringLiteral("Tolvane – Praxisverwaltung für Physiotherapie"), 1}));
  EXPECT_EQ(blocks[1], (DocumentBlock{DocumentBlockKind::paragraph, QStringLiteral("Stand: November 2026"), 1}));
  const QStringList h = headings(blocks);
  ASSERT_GE(h.size(), 5);
  // Index 0 is the document's title, so mid(1, 4) takes the headings at 1 to 4, the first four
  // numbered sections. That is why at least five headings are required.
  EXPECT_EQ(h.mid(1, 4), (QStringList{QStringLiteral("1. Verantwortlicher"), QStringLiteral("2. Allgemeine Hinweise"),
                                      QStringLiteral("3. Rechtsgrundlagen der Verarbeitung"),
                                      QStringLiteral("4. Welche Daten verarbeiten wir?")}));
  for (const DocumentBlock& b : blocks) {
    if (b.kind == DocumentBlockKind::heading) {
      EXPECT_EQ(b.level, 1) << b.text.toStdString();
    }
    // A brace left in a text would be a placeholder that was not replaced.
    EXPECT_FALSE(b.text.contains(QLatin1Char('{'))) << b.text.toStdString();
  }
  bool named = false;
  // Name and address have to stand together in one block, joined by a comma; finding each of them
  // somewhere in the document would not be enough.
  for (const DocumentBlock& b : blocks) named = named || b.text.contains(QStringLiteral("Beispiel GmbH, Hauptstr. 1, 12345 Musterstadt"));
  EXPECT_TRUE(named);
  // Section 4: an introduction, then the access data as the first bullet.
  const int four = int(std::find_if(blocks.begin(), blocks.end(), [](const DocumentBlock& b) {
                         return b.text == QStringLiteral("4. Welche Daten verarbeiten wir?");
                       }) - blocks.begin());
  // If the heading is missing, find_if returns the end and `four` equals the size: with 40 blocks
  // that is 42 < 40, which fails here before the two accesses below.
  ASSERT_LT(four + 2, blocks.size());
  EXPECT_EQ(blocks[four + 1].kind, DocumentBlockKind::paragraph);
  EXPECT_EQ(blocks[four + 2].kind, DocumentBlockKind::bullet);
  EXPECT_TRUE(blocks[four + 2].text.startsWith(QStringLiteral("Zugangsdaten"))) << blocks[four + 2].text.toStdString();
  // Unset names read neutral.
  for (const DocumentBlock& b : loadDocumentBlocks(file, {})) EXPECT_FALSE(b.text.contains(QLatin1Char('{')));
}

TEST(LegalDocumentTest, TheTermsHaveTheirTenSections) {
  const QList<DocumentBlock> blocks = loadDocumentBlocks(ui::assetPath(QStringLiteral("legal/terms.json")), {});
  ASSERT_GE(blocks.size(), 2);
  EXPECT_EQ(blocks[1].text, QStringLiteral("Stand: November 2026"));
  // Compares the complete list, so a missing, added or moved heading fails: the title first, then
  // the ten numbered sections.
  EXPECT_EQ(headings(blocks),
            (QStringList{QStringLiteral("Nutzungsbedingungen"), QStringLiteral("1. Geltungsbereich"),
                         QStringLiteral("2. Leistungsbeschreibung"), QStringLiteral("3. Verantwortung der Praxis"),
                         QStringLiteral("4. Abrechnung – Haftungsausschluss"),
                         QStringLiteral("5. Allgemeine Haftungsbeschränkung"), QStringLiteral("6. Verfügbarkeit"),
                         QStringLiteral("7. Pflichten der Nutzer"), QStringLiteral("8. Schutzrechte"),
                         QStringLiteral("9. Änderungen der Nutzungsbedingungen"),
                         QStringLiteral("10. Schlussbestimmungen")}));
}

TEST(LegalDocumentTest, ABrokenDocumentIsRefusedWhole) {
  // In turn: an object where a list is expected, a block without text, an unknown kind after a
  // good block, and input that is no JSON. The third case shows that the blocks read so far are
  // not handed out.
  const char* broken[] = {
      "{}",
      "[{\"kind\": \"heading\"}]",
      "[{\"kind\": \"heading\", \"text\": \"A\"}, {\"kind\": \"checkbox\", \"text\": \"B\"}]",
      "nicht json",
  };
  // Whatever the cause, the caller sees a std::runtime_error, so failures of the JSON parser have
  // to arrive as that type too.
  for (const char* json : broken) EXPECT_THROW(parseDocumentBlocks(QByteArray(json), {}), std::runtime_error) << json;
}

TEST(LegalDocumentTest, TheRendererDrawsHeadingsParagraphsAndBullets) {
  const QList<DocumentBlock> blocks{{DocumentBlockKind::heading, QStringLiteral("Titel"), 1},
                                    {DocumentBlockKind::paragraph, QStringLiteral("Absatz"), 1},
                                    {DocumentBlockKind::bullet, QStringLiteral("Punkt"), 1},
                                    {DocumentBlockKind::heading, QStringLiteral("Abschnitt"), 2}};
  // The renderer returns a widget without a parent, so the caller has to delete it.
  std::unique_ptr<QWidget> column(renderDocumentBlocks(blocks));
  // A bullet draws two texts, its sign and its words. Four blocks therefore give five texts, and
  // the second heading is found at index 4, not 3.
  EXPECT_EQ(textsOf(column.get()),
            (QStringList{QStringLiteral("Titel"), QStringLiteral("Absatz"), QStringLiteral("•"), QStringLiteral("Punkt"),
                         QStringLiteral("Abschnitt")}));
  const auto drawn = column->findChildren<ui::ThemedText*>();
  EXPECT_EQ(drawn[0]->role(), ui::TextRole::title);
  EXPECT_EQ(drawn[1]->role(), ui::TextRole::body);
  EXPECT_EQ(drawn[4]->role(), ui::TextRole::subtitle);
  // Headings of both levels are at least as large as the body text.
  ASSERT_GT(drawn[1]->effectiveStyle().pixelSize, 0);
  for (int heading : {0, 4}) EXPECT_GE(drawn[heading]->effectiveStyle().pixelSize, drawn[1]->effectiveStyle().pixelSize) << heading;
  // Pictures are written only if the environment variable names a folder; a normal run skips this
  // and checks nothing less.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    std::unique_ptr<QWidget> privacy(renderDocumentBlocks(privacyPolicyBlocks()));
    // heightForWidth gives -1 for a widget whose height does not depend on its width. A height of
    // 640 is kept, 2400 is cut to 900, and -1 becomes 900.
    privacy->resize(700, privacy->heightForWidth(700) > 0 ? std::min(privacy->heightForWidth(700), 900) : 900);
    privacy->grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/privacy_blocks.png"));
  }
}

// The legal texts are spaced as a practice's documents are: a heading
// stands 8 above its text, a paragraph 16 above what follows, a bullet 4,
// and a heading that is not the first gets 24 more above it.
TEST(LegalDocumentTest, TheBlocksAreSpacedAsADocumentsBlocks) {
  const QList<DocumentBlock> blocks = {{DocumentBlockKind::heading, QStringLiteral("Titel"), 1},
                                       {DocumentBlockKind::paragraph, QStringLiteral("Erster Absatz"), 1},
                                       {DocumentBlockKind::paragraph, QStringLiteral("Zweiter Absatz"), 1},
                                       {DocumentBlockKind::bullet, QStringLiteral("Punkt"), 1},
                                       {DocumentBlockKind::heading, QStringLiteral("Abschnitt"), 2}};
  std::unique_ptr<QWidget> column(renderDocumentBlocks(blocks));
  column->resize(600, 800);
  // The column is never shown, so the layout has to be run by hand; before that the geometries
  // read below would not be the final ones.
  column->layout()->activate();
  // Each block's box: a text, or the bullet's row around its texts.
  const auto box = [&column](const QString& text) {
    for (ui::ThemedText* t : column->findChildren<ui::ThemedText*>())
      if (t->text() == text) return t->parentWidget() == column.get() ? t->geometry() : t->parentWidget()->geometry();
    // Reports the missing text and returns an empty rectangle, so the remaining gaps are still
    // checked.
    ADD_FAILURE() << text.toStdString();
    return QRect();
  };
  const auto gap = [&box](const char* above, const char* below) {
    // QRect::bottom() is the last row inside the box, top + height - 1, hence the extra 1. A box
    // from 0 with height 20 has bottom 19; with the next one at 28 the gap is 28 - 19 - 1 = 8.
    return box(QString::fromUtf8(below)).top() - box(QString::fromUtf8(above)).bottom() - 1;
  };
  EXPECT_EQ(box(QStringLiteral("Titel")).top(), 0) << "no room above a first heading";
  EXPECT_EQ(gap("Titel", "Erster Absatz"), 8);
  EXPECT_EQ(gap("Erster Absatz", "Zweiter Absatz"), 16);
  EXPECT_EQ(gap("Zweiter Absatz", "Punkt"), 16);
  // The bullet's own 4 below it and the 24 above a later heading add up to 28; neither replaces
  // the other.
  EXPECT_EQ(gap("Punkt", "Abschnitt"), 4 + 24);
}

TEST(LegalDocumentTest, TheConsentCardShowsBothDocumentsInItsScrollView) {
  // Made by the caller and handed in. The card has to place it inside a widget of its own, which
  // the height check below relies on.
  auto* scroll = new QScrollArea;
  LegalConsentCard card(scroll);
  EXPECT_EQ(card.scrollArea(), scroll);
  EXPECT_EQ(scroll->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  ASSERT_NE(scroll->widget(), nullptr);
  const QStringList inside = textsOf(scroll->widget());
  const auto privacy = inside.indexOf(QStringLiteral("1. Verantwortlicher"));
  const auto terms = inside.indexOf(QStringLiteral("1. Geltungsbereich"));
  EXPECT_GE(privacy, 0);
  // indexOf gives -1 for a missing text. As the privacy heading is at 0 or later, a greater index
  // proves both that the terms are there and that they come second.
  EXPECT_GT(terms, privacy);
  // The limit is set on the widget around the scroll area, so the long texts scroll inside it and
  // do not stretch the card.
  EXPECT_LE(scroll->parentWidget()->maximumHeight(), 380);
  const QStringList all = textsOf(&card);
  // The overline names the subject, the title the two documents.
  EXPECT_TRUE(all.contains(QStringLiteral("Rechtliches"), Qt::CaseInsensitive));
  EXPECT_TRUE(all.contains(QStringLiteral("Datenschutz und Nutzungsbedingungen")));
  EXPECT_TRUE(all.contains(QStringLiteral("Um Tolvane zu nutzen, ist die Zustimmung zu beiden erforderlich. Der "
                                          "vollständige Text steht im Feld unten.")));
}

}  // namespace
}  // namespace tolvane::access
