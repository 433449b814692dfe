// The legal text cards: own wording or the built-in text per type (blank
// content, deleted and later rows do not count), and "Text bearbeiten"
// opening the editor for the card's type.
#include "officedocuments/lists/LegalTextList.h"
#include "WhiteWritingPalette.h"

#include "model/PracticeDocumentText.h"

#include <QLabel>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace tolvane::officedocs {
namespace {

// Checks what the legal text cards derive from stored rows and how the list widget shows and uses
// it, from plain data through painted pixels to mouse input. legalRow builds the rows, which go
// either straight into legalTextCards or into a LegalTextList through setDocuments. Its content is
// optional, so a row without content, with a null string and with blank text can be told apart.
// The widget tests find labels and buttons by object names made of a prefix and the type, so those
// names must stay as they are.
OfficeDocument legalRow(qint64 id, const char* type, std::optional<QString> content, bool deleted = false) {
  OfficeDocument d;
  d.id = id;
  d.type = QString::fromLatin1(type);
  d.content = std::move(content);
  d.deleted = deleted;
  return d;
}

// Each case compares the subtitles of all cards at once, so a row that changed the card of another
// type would fail too.
TEST(LegalTextCards, OwnTextOnlyWhereTheFirstRowOfTheTypeHasContent) {
  struct Case {
    const char* name;
    QList<OfficeDocument> documents;
    QStringList subtitles;  // privacy, consent, fee terms
  };
  const QString own = QStringLiteral("Eigener Text");
  const QString builtIn = QStringLiteral("Standardtext");
  // QString() is a null string in a filled optional, std::nullopt an empty optional; both count as
  // no own text, like " \n". In the last case id 9 has text and comes first in the list, yet id 5
  // decides: the row is picked by lowest id before its content is looked at. Skipping blank rows
  // first would wrongly give "Eigener Text".
  const QList<Case> cases = {
      {"no rows", {}, {builtIn, builtIn, builtIn}},
      {"own privacy text", {legalRow(1, kPrivacyType, QStringLiteral("Text"))}, {own, builtIn, builtIn}},
      {"a consent saved with blocks only", {legalRow(2, kConsentType, QString())}, {builtIn, builtIn, builtIn}},
      {"blank content", {legalRow(3, kFeeAgreementType, QStringLiteral(" \n"))}, {builtIn, builtIn, builtIn}},
      {"no content", {legalRow(3, kFeeAgreementType, std::nullopt)}, {builtIn, builtIn, builtIn}},
      {"a deleted row", {legalRow(4, kConsentType, QStringLiteral("Text"), true)}, {builtIn, builtIn, builtIn}},
      {"the lower id decides",
       {legalRow(9, kConsentType, QStringLiteral("Text")), legalRow(5, kConsentType, QString())},
       {builtIn, builtIn, builtIn}},
  };
  for (const Case& c : cases) {
    QStringList subtitles;
    for (const LegalTextCardFacts& f : legalTextCards(c.documents)) subtitles << f.subtitle;
    EXPECT_EQ(subtitles, c.subtitles) << c.name;
  }
  const QList<LegalTextCardFacts> cards = legalTextCards({});
  // The cards exist even without rows; the size is asserted because the indexes below depend on
  // it.
  ASSERT_EQ(cards.size(), 3);
  EXPECT_EQ(cards[0].title, QStringLiteral("Datenschutzerklärung"));
  EXPECT_EQ(cards[1].title, QStringLiteral("Einwilligungserklärung"));
  EXPECT_EQ(cards[2].title, QStringLiteral("Honorarvereinbarung"));
  EXPECT_TRUE(cards[2].description.startsWith(QStringLiteral("Bedingungen unter der Preistabelle")));
}

// On the practice page's teal band (white text) each white card shows its
// document's name and description in dark ink, not white on white.
TEST(LegalTextCards, TheNameAndDescriptionAreReadableOnTheWhiteCard) {
  // The program's palette writes white on its teal pages.
  const WhiteWritingPalette program;
  // The band's palette passes down to its child list, so the labels start from white writing
  // unless the card sets its own colour.
  QWidget band;
  QPalette look = band.palette();
  look.setColor(QPalette::Window, QColor(0x06, 0x67, 0x5F));
  look.setColor(QPalette::WindowText, Qt::white);
  band.setPalette(look);
  // Declared after the band, the list is destroyed first and leaves its parent; the other way
  // round the band would delete an object on the stack.
  LegalTextList list({}, &band);
  band.resize(700, 500);
  list.resize(700, 500);
  band.show();
  QApplication::processEvents();
  const QImage drawn = list.grab().toImage();
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty())
    drawn.save(QString::fromLocal8Bit(shots) + QStringLiteral("/legal_text_cards.png"));
  for (const char* part : {"legal-text-title-", "legal-text-description-"})
    for (const char* type : {kPrivacyType, kConsentType, kFeeAgreementType}) {
      const QString name = QString::fromLatin1(part) + QString::fromLatin1(type);
      auto* label = list.findChild<QLabel*>(name);
      ASSERT_NE(label, nullptr) << name.toStdString();
      // The image shows the list, so the label's place is mapped into list coordinates before
      // pixels are read.
      const QRect box(label->mapTo(&list, QPoint(0, 0)), label->size());
      // The card is white under the label; its text must stand out from it.
      EXPECT_GT(qGray(drawn.pixel(box.topLeft())), 230) << name.toStdString() << ": the card is not white";
      // The band's teal has a grey value of 68 and would count as dark as well, so the count
      // proves dark writing only together with the check for white above.
      int dark = 0;
      for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
          if (qGray(drawn.pixel(x, y)) < 110) ++dark;
      EXPECT_GT(dark, 20) << name.toStdString() << ": no dark text on the white card";
    }
}

TEST(LegalTextCards, EditingOpensTheEditorForTheCardsType) {
  QStringList opened;
  LegalTextList list([&opened](QWidget*, QString type) { opened << type; });
  list.setDocuments({legalRow(1, kConsentType, QStringLiteral("Eigene Einwilligung"))});
  EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("legal-text-subtitle-einwilligung"))->text(),
            QStringLiteral("Eigener Text"));
  EXPECT_EQ(list.findChild<QLabel*>(QStringLiteral("legal-text-subtitle-datenschutz"))->text(),
            QStringLiteral("Standardtext"));
  list.resize(700, 500);
  list.show();
  // Neither type has an own row here, so editing must also open from the built-in text. The order
  // differs from that of the cards, which ties each call to the clicked button.
  for (const char* type : {kFeeAgreementType, kPrivacyType}) {
    QWidget* button = list.findChild<QWidget*>(QStringLiteral("legal-text-edit-") + QString::fromLatin1(type));
    ASSERT_NE(button, nullptr) << type;
    const QPointF inside(button->width() / 2.0, button->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    // A release names the left button as its cause but no button as still held, hence
    // Qt::NoButton.
    QMouseEvent release(QEvent::MouseButtonRelease, inside, button->mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &release);
    QApplication::processEvents();
  }
  EXPECT_EQ(opened, (QStringList{QStringLiteral("honorarvereinbarung"), QStringLiteral("datenschutz")}));
}

}  // namespace
}  // namespace tolvane::officedocs
