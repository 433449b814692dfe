/*
 * Checks the words, colours and click handling of the therapist filter chip and the sidebar link
 * button. One made-up therapist, varied in roles, gender and colour index, feeds the text
 * functions and the chip. The last two tests construct real widgets, so a QApplication must exist
 * before they run; events are sent to the chip directly and no window is shown.
 */
#include "slotgrid/TherapistFilterChip.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>

namespace tolvane {
namespace {

// Roles are passed as the stored comma-separated text and the colour as a raw index, so a case can
// hand in a value outside the palette.
Therapist chipTherapist(const QString& roles, const std::optional<QString>& gender, qint64 color = 0) {
  Therapist t;
  t.id = 5;
  t.firstName = QStringLiteral("Mara");
  t.lastName = QStringLiteral("Lindt");
  t.roles = roles;
  t.gender = gender;
  t.color = color;
  return t;
}

TEST(TherapistChips, GenderTexts) {
  struct Case {
    std::optional<QString> text;
    std::optional<GenderType> gender;
  };
  // Case and surrounding blanks must not matter. An unknown word gives notSpecified, whereas a
  // blank or missing text gives no gender at all.
  const Case cases[] = {
      {QStringLiteral(" Frau "), GenderType::female}, {QStringLiteral("W"), GenderType::female},
      {QStringLiteral("weiblich"), GenderType::female}, {QStringLiteral("Männlich"), GenderType::male},
      {QStringLiteral("maennlich"), GenderType::male}, {QStringLiteral("Herr"), GenderType::male},
      {QStringLiteral("d"), GenderType::diverse},       {QStringLiteral("x"), GenderType::notSpecified},
      {QStringLiteral(""), std::nullopt},               {QStringLiteral("  "), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parseGenderType(c.text), c.gender) << c.text.value_or(QStringLiteral("<none>")).toStdString();
}

TEST(TherapistChips, RoleLabelsAndSentences) {
  // Stored with heilpraktiker first, so the expected order can come only from the badge order. The
  // feminine text must also reach both labels in the sentence.
  const Therapist two = chipTherapist(QStringLiteral("heilpraktiker,physiotherapist"), QStringLiteral("weiblich"));
  EXPECT_EQ(badgeRolesOf(two), (QList<TherapistRole>{TherapistRole::physiotherapist, TherapistRole::heilpraktiker}));
  EXPECT_EQ(therapistRoleSentence(two),
            QStringLiteral(" Die Symbole rechts zeigen: Mara Lindt ist Physiotherapeutin und Heilpraktikerin."));

  const Therapist three = chipTherapist(QStringLiteral("heilpraktiker,sport_therapist,physiotherapist"), QStringLiteral("m"));
  EXPECT_EQ(therapistRoleSentence(three), QStringLiteral(" Die Symbole rechts zeigen: Mara Lindt ist Physiotherapeut, "
                                                         "Sporttherapeut und Heilpraktiker."));
  // Without a gender the label is masculine, and a single role uses the singular sentence.
  const Therapist one = chipTherapist(QStringLiteral("sport_therapist"), std::nullopt);
  EXPECT_EQ(therapistRoleSentence(one), QStringLiteral(" Das Symbol rechts zeigt: Mara Lindt ist Sporttherapeut."));
  EXPECT_EQ(therapistRoleSentence(chipTherapist(QString(), std::nullopt)), QString());

  // The whole text is compared here, including the one space between the help text and the role
  // sentence.
  EXPECT_EQ(therapistChipHelpText(one, false),
            QStringLiteral("Mara Lindt ist im Kalender ausgeblendet: Ein Klick blendet die Spalte und die Termine wieder "
                           "ein. Das Symbol rechts zeigt: Mara Lindt ist Sporttherapeut."));
  EXPECT_TRUE(therapistChipHelpText(one, true).startsWith(
      QStringLiteral("Mara Lindt ist im Kalender eingeblendet (Häkchen): Spalte und Termine von Mara Lindt sind zu sehen.")));
  EXPECT_EQ(therapistRoleDescription(TherapistRole::heilpraktiker), QStringLiteral("Heilpraktiker-Leistungen (GebüH/GOÄ)"));
}

TEST(TherapistChips, ColoursClampTheIndexAndLightenTheTileBackground) {
  EXPECT_EQ(calendarColorIndex(12), 9);
  EXPECT_EQ(calendarColorIndex(-1), 0);
  EXPECT_EQ(therapistCalendarColor(12), QColor(0x9B5B8F));
  EXPECT_EQ(therapistCalendarColor(0), QColor(0x4FA571));
  EXPECT_EQ(therapistCalendarColor(3), QColor(0x577DBA));

  const QColor error(0xC3, 0x4A, 0x36);
  // By hand: 195 + 60 × 0.30 = 213, 74 + 181 × 0.30 ≈ 128 and 54 + 201 × 0.30 ≈ 114.
  EXPECT_EQ(tileBackgroundColor(error), QColor(int(std::lround(0xC3 + (255 - 0xC3) * 0.30)),
                                               int(std::lround(0x4A + (255 - 0x4A) * 0.30)),
                                               int(std::lround(0x36 + (255 - 0x36) * 0.30))));
  EXPECT_EQ(tileBackgroundColor(QColor(0x4FA571)), QColor(int(std::lround(0x4F + (255 - 0x4F) * 0.35)),
                                                          int(std::lround(0xA5 + (255 - 0xA5) * 0.35)),
                                                          int(std::lround(0x71 + (255 - 0x71) * 0.35))));
  // With keep set, even the error colour comes back unmixed.
  EXPECT_EQ(tileBackgroundColor(error, true), error);
}

TEST(TherapistChips, AClickHidesAShownTherapistAndShowsAHiddenOne) {
  int shows = 0;
  int hides = 0;
  for (bool visible : {true, false}) {
    TherapistFilterChip chip({chipTherapist(QStringLiteral("physiotherapist"), std::nullopt, 12), visible, [&] { ++shows; },
                              [&] { ++hides; }, true});
    // The chip is not shown, so it gets its size by hand; the centre point then lies inside the
    // rectangle that the release handler tests.
    chip.resize(chip.sizeHint());
    const QPointF inside(chip.width() / 2.0, chip.height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, inside, chip.mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, inside, chip.mapToGlobal(inside), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    // Press and release are sent as in a real click, but the release is what triggers the
    // callback.
    QApplication::sendEvent(&chip, &press);
    QApplication::sendEvent(&chip, &release);
    // Read after the click: the fill still follows the visibility given at construction. Index 12
    // shows the last palette colour.
    EXPECT_EQ(chip.fillColor(), visible ? QColor(0x9B5B8F) : QColor(Qt::transparent));
  }
  // One round per state, so a swapped callback choice would still give 1 and 1 in total; the
  // counters show that each round runs exactly one callback.
  EXPECT_EQ(hides, 1);
  EXPECT_EQ(shows, 1);
}

TEST(TherapistChips, LinkButtonShowsABadgeFromACountOfOne) {
  // A count of 0 gives the outlined form without a badge, while the highlight key still names the
  // button.
  SidePanelLinkButton none({QStringLiteral("Warteliste"), std::nullopt, 0, [] {}, std::nullopt, QStringLiteral("waitlist")});
  EXPECT_FALSE(none.filled());
  EXPECT_EQ(none.badge(), nullptr);
  EXPECT_EQ(none.button()->objectName(), QStringLiteral("waitlist"));

  SidePanelLinkButton some({QStringLiteral("Terminanfragen"), std::nullopt, 3, [] {},
                            QStringLiteral("sidebar_appointment_requests_badge"), std::nullopt});
  EXPECT_TRUE(some.filled());
  // Stops the test here when there is no badge, as the next line dereferences it.
  ASSERT_NE(some.badge(), nullptr);
  EXPECT_EQ(some.badge()->objectName(), QStringLiteral("sidebar_appointment_requests_badge"));
}

}  // namespace
}  // namespace tolvane
