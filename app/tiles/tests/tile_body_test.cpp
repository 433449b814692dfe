/*
 * Builds tiles from fixed appointments in January 2026 and compares the body that comes out: its
 * size kind, texts, glyphs, buttons and tooltip regions. Nothing is painted here; a case takes
 * inputs from bodyTileOf(), changes a few fields and passes them to buildAppointmentTile().
 * bodyTileOf() loads the application's fonts first, because what fits into a tile follows from
 * measured text. textsOf() and glyphsOf() flatten the body into plain lists, so that one
 * comparison covers both content and order.
 */
#include "tiles/AppointmentTileModel.h"

#include "appointments/tests/TestRows.h"
#include "tiles/tests/TileRows.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Theme.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tolvane {
namespace {

using namespace testrows;

// One entry per text, its lines joined by "|", so that line breaks are compared too: the stacked
// initials of a tiny tile read "L|B".
QStringList textsOf(const TileBody& body) {
  QStringList out;
  for (const TileBodyText& t : body.texts) out.append(t.lines.join(QLatin1Char('|')));
  return out;
}

// Code points alone, in body order; a glyph's style, box and colour stay out of the comparison.
QList<char32_t> glyphsOf(const TileBody& body) {
  QList<char32_t> out;
  for (const TileBodyGlyph& g : body.glyphs) out.append(g.glyph.codePoint);
  return out;
}

TEST(TileBody, LargeRowsByRoom) {
  Appointment a = appointment(7, at(2026, 1, 7, 9), at(2026, 1, 7, 9, 30));
  struct Case {
    const char* name;
    QSizeF size;
    bool room;
    bool position;
    QStringList texts;
    QList<char32_t> glyphs;
    int nameLines;
  };
  // The glyph numbers are those of kRoomGlyph, kPrescriptionGlyph and kClockGlyph, in the order of
  // the texts they belong to. The clock is dropped sooner than its text: the 90 px tile keeps the
  // time without it, while the 40 px high ones lose the whole row.
  const Case cases[] = {
      {"wide and high: name, room and position, clock and time", {140, 80}, true, true,
       {"Lena Böhm", "Raum 2", "3–4/10", "09:00 – 09:30"}, {60239, 61631, 61398}, 1},
      {"below 96 px no clock", {90, 80}, false, true, {"Lena Böhm", "3–4/10", "09:00 – 09:30"}, {61631}, 1},
      {"below 46 px no time row, position alone not a row", {140, 40}, false, true, {"Lena Böhm"}, {}, 1},
      {"room without time row", {140, 40}, true, false, {"Lena Böhm", "Raum 2"}, {60239}, 1},
  };
  for (const Case& c : cases) {
    AppointmentTileInputs in = bodyTileOf(a, QRectF(QPointF(0, 0), c.size));
    if (c.room) in.item.room = Room{1, QStringLiteral("Raum 2")};
    // First and last unit differ here, which gives "3–4/10"; where both are 3, as in the medium
    // tiles below, the text is "3/10".
    if (c.position) in.item.unitPosition = UnitPosition{3, 4, 10, at(2025, 2, 1)};
    const AppointmentTileModel m = buildAppointmentTile(in);
    EXPECT_EQ(m.body.kind, TileBodyKind::large) << c.name;
    EXPECT_EQ(textsOf(m.body), c.texts) << c.name;
    EXPECT_EQ(glyphsOf(m.body), c.glyphs) << c.name;
    EXPECT_EQ(m.body.texts[0].lines.size(), c.nameLines) << c.name;
  }
  // With both rows a name takes two lines only from 72 px; without rows the
  // tile's line count holds.
  AppointmentTileInputs tall = bodyTileOf(a, QRectF(0, 0, 90, 100));
  tall.item.unitPosition = UnitPosition{3, 3, 10, std::nullopt};
  // The patient hangs on a shared pointer, so a changed copy takes its place and other holders
  // keep the name they had.
  auto longName = std::make_shared<Patient>(*tall.item.patient);
  longName->firstName = QStringLiteral("Maximiliane");
  longName->lastName = QStringLiteral("Leutheusser");
  tall.item.patient = longName;
  EXPECT_EQ(buildAppointmentTile(tall).body.texts[0].lines.size(), 2);
  // 51.9 px lies just under the 52 px from which tileNameLines() grants a second line, so the same
  // long name has to stay on one.
  AppointmentTileInputs plain = bodyTileOf(a, QRectF(0, 0, 72, 51.9));
  plain.item.patient = tall.item.patient;
  EXPECT_EQ(buildAppointmentTile(plain).body.texts[0].lines.size(), 1);
}

TEST(TileBody, ATimeRangeGivesWayWholeNeverCutInsideItsDigits) {
  const Appointment a = appointment(7, at(2026, 1, 7, 9), at(2026, 1, 7, 9, 45));
  // Picks the texts that open with an hour, with or without minutes, followed by a space, a dash
  // or the end. "09:00 – 0…" is therefore picked and then fails against the whole forms, while a
  // position such as "3/10" is passed over.
  const QRegularExpression timeLike(QStringLiteral("^\\d{1,2}(:\\d\\d)?([ –]|$)"));
  const QStringList whole{"09:00 – 09:45", "09:00", "9–9:45", "9"};
  // Collects each distinct time text of the sweep. The two expectations at the end need it:
  // without them a body that never showed a time would pass.
  QStringList seen;
  for (double height : {46.0, 55.0, 80.0, 120.0}) {
    // Steps of 1 px from 20 to 160 cross the size class borders at 30, 50 and 70 px, so a range is
    // tried in boxes just too narrow for it as well as in ones that hold it.
    for (double width = 20; width <= 160; width += 1) {
      const AppointmentTileModel m = buildAppointmentTile(bodyTileOf(a, QRectF(0, 0, width, height)));
      for (const QString& text : textsOf(m.body)) {
        if (!timeLike.match(text).hasMatch()) continue;
        EXPECT_TRUE(whole.contains(text)) << width << "×" << height << ": " << text.toStdString();
        if (!seen.contains(text)) seen << text;
      }
    }
  }
  // The narrow tiles show the start alone rather than a cut range.
  EXPECT_TRUE(seen.contains(QStringLiteral("09:00"))) << seen.join(", ").toStdString();
  EXPECT_TRUE(seen.contains(QStringLiteral("09:00 – 09:45")));
}

TEST(TileBody, MediumSmallAndTiny) {
  // Completed, because such an appointment shows its circle without hasStatusTap; a planned one
  // would need the tap.
  Appointment a = appointment(7, at(2026, 1, 7, 9), at(2026, 1, 7, 9, 30), QStringLiteral("completed"));
  struct Case {
    const char* name;
    QSizeF size;
    TileBodyKind kind;
    QStringList texts;
    bool circle;
  };
  const Case cases[] = {
      {"medium, room for all", {60, 120}, TileBodyKind::medium, {"L. Böhm", "3/10", "9–9:30"}, true},
      {"medium, 80 high: the position needs 60 after the circle", {60, 80}, TileBodyKind::medium,
       {"L. Böhm", "9–9:30"}, true},
      {"medium, 55 high: no circle", {60, 55}, TileBodyKind::medium, {"L. Böhm", "9–9:30"}, false},
      {"medium, 40 high: the name only", {60, 40}, TileBodyKind::medium, {"L. Böhm"}, false},
      {"small", {40, 60}, TileBodyKind::small, {"LB"}, true},
      {"tiny", {25, 40}, TileBodyKind::tiny, {"L|B"}, false},
  };
  for (const Case& c : cases) {
    AppointmentTileInputs in = bodyTileOf(a, QRectF(QPointF(0, 0), c.size));
    // Given to all sizes alike, so that a missing "3/10" is the work of the tile's size and not of
    // its data.
    in.item.unitPosition = UnitPosition{3, 3, 10, std::nullopt};
    const AppointmentTileModel m = buildAppointmentTile(in);
    EXPECT_EQ(m.body.kind, c.kind) << c.name;
    EXPECT_EQ(textsOf(m.body), c.texts) << c.name;
    EXPECT_EQ(m.body.buttons.size(), c.circle ? 1 : 0) << c.name;
    if (c.circle) {
      // At the right end, inside the tile.
      EXPECT_NEAR(m.body.buttons[0].rect.right(), m.rect.right() - 4, 0.01) << c.name;
      // Measured against m.rect, the slot less its margins. With a right edge at 59, the button of
      // 24 px would span 31 to 55.
      EXPECT_TRUE(m.rect.contains(m.body.buttons[0].rect)) << c.name;
    }
  }
  // Times on the full hour read as the hour alone.
  AppointmentTileInputs quarter = bodyTileOf(appointment(7, at(2026, 1, 7, 9, 15), at(2026, 1, 7, 10)), QRectF(0, 0, 60, 50));
  // The time is the last text of a medium body. Only the end loses its minutes here, since 9:15 is
  // not a full hour.
  EXPECT_EQ(textsOf(buildAppointmentTile(quarter).body).last(), QStringLiteral("9:15–10"));
}

TEST(TileBody, FreeSlotLabelTimesAndTooltipWhenCut) {
  Appointment blocker = appointment(7, at(2026, 1, 7, 9), at(2026, 1, 7, 10));
  blocker.blocker = true;
  struct Case {
    const char* name;
    QSizeF size;
    QString note;
    QStringList texts;
    bool tooltip;
  };
  const Case cases[] = {
      {"20 px, no note", {140, 20}, "", {"Freier Termin"}, false},
      {"17 px: nothing shown, the tooltip tells", {140, 17}, "", {}, true},
      {"narrow: cut", {40, 30}, "", {"Fre…"}, true},
      {"note and times", {140, 60}, "  Teamrunde ", {"Teamrunde", "09:00 – 10:00"}, false},
      {"no times at 60 px width", {60, 60}, "Orga", {"Orga"}, false},
  };
  for (const Case& c : cases) {
    Appointment a = blocker;
    a.note = c.note;
    const AppointmentTileModel m = buildAppointmentTile(bodyTileOf(a, QRectF(QPointF(0, 0), c.size)));
    EXPECT_EQ(m.body.kind, TileBodyKind::freeSlot) << c.name;
    QStringList texts = textsOf(m.body);
    // How many letters survive the cut depends on the font, so only the ellipsis is checked. The
    // expected text is then written over the real one to let the comparison of the whole list
    // pass: "Frei…" would do as well as "Fre…".
    if (!texts.isEmpty() && c.texts.value(0).endsWith(QChar(0x2026))) {
      EXPECT_TRUE(texts[0].endsWith(QChar(0x2026))) << c.name << texts[0].toStdString();
      texts[0] = c.texts[0];
    }
    EXPECT_EQ(texts, c.texts) << c.name;
    EXPECT_EQ(m.body.tooltips.size(), c.tooltip ? 1 : 0) << c.name;
    EXPECT_TRUE(m.body.buttons.isEmpty()) << c.name;
    if (c.tooltip) {
      EXPECT_EQ(m.body.tooltips[0].text, c.note.trimmed().isEmpty() ? QStringLiteral("Freier Termin") : c.note.trimmed());
      // The region has to answer at the tile's centre, also in the 17 px tile that draws no label
      // at all.
      EXPECT_EQ(m.tooltipAt(m.rect.center())->text, m.body.tooltips[0].text);
    }
  }
}

TEST(TileBody, StatusCircleButtonBusyBilledAndRequests) {
  const QRectF slot(0, 0, 120, 80);
  Appointment completed = appointment(7, at(2026, 1, 7, 9), at(2026, 1, 7, 9, 30), QStringLiteral("completed"));
  completed.prescriptionId = 70;
  AppointmentTileInputs in = bodyTileOf(completed, slot);
  in.hasStatusTap = true;
  // value(0) yields a default button if the list is empty, so a missing circle shows up as a wrong
  // key instead of an access past the end.
  TileCircleButton b = buildAppointmentTile(in).body.buttons.value(0);
  EXPECT_EQ(b.key, QStringLiteral("status_circle"));
  EXPECT_EQ(b.icon, ui::IconGlyph{58984});
  EXPECT_EQ(b.tooltip, QStringLiteral("Stattgefunden · Klicken für nicht stattgefunden"));
  EXPECT_EQ(b.helpText, QStringLiteral("Status-Kreis: Stattgefunden · Klicken für nicht stattgefunden."));
  EXPECT_FALSE(b.background.has_value());  // black at alpha 30
  EXPECT_EQ(b.rect.size(), QSizeF(24, 24));
  EXPECT_TRUE(b.tappable);

  // Billing is matched by prescription, hence the 70 given to the appointment above. The inputs
  // carry over from step to step, the status tap included.
  in.billedPrescriptionIds = {70};
  b = buildAppointmentTile(in).body.buttons.value(0);
  EXPECT_EQ(b.icon, ui::IconGlyph{61294});
  // Here the appointment's own id counts. The tap is still set, so a busy tile is seen to refuse
  // it.
  in.busyIds = {7};
  b = buildAppointmentTile(in).body.buttons.value(0);
  EXPECT_TRUE(b.busy);
  EXPECT_FALSE(b.tappable);

  // A planned one on white at alpha 75; a no-show of a deleted patient on the error colour.
  AppointmentTileInputs planned = bodyTileOf(appointment(7, at(2026, 1, 7, 9), at(2026, 1, 7, 9, 30)), slot);
  // Over since 09:30 by the noon clock and still planned: the tooltip calls the status missing,
  // whereas the request at 14:00 below reads "Geplant".
  planned.hasStatusTap = true;
  b = buildAppointmentTile(planned).body.buttons.value(0);
  EXPECT_EQ(b.background, QColor(255, 255, 255, 75));
  EXPECT_FALSE(b.icon.has_value());
  EXPECT_EQ(b.tooltip, QStringLiteral("Status fehlt · Klicken für stattgefunden"));
  AppointmentTileInputs gone = bodyTileOf(appointment(7, at(2026, 1, 7, 9), at(2026, 1, 7, 9, 30), "didNotShowUp"), slot);
  auto patient = std::make_shared<Patient>(*gone.item.patient);
  patient->deleted = true;
  gone.item.patient = patient;
  b = buildAppointmentTile(gone).body.buttons.value(0);
  // The deletion takes the place of the status and of the click hint in the tooltip.
  EXPECT_EQ(b.tooltip, QStringLiteral("Patient gelöscht"));
  EXPECT_EQ(b.background, ui::errorColor(nullptr));
  EXPECT_FALSE(b.tappable);  // no toggle given

  // An online request: without a decision action no circle at all (nothing
  // to show), with the status tap the circle labelled "Geplant"; with a
  // decision action the two buttons.
  Appointment request = bodyLaterToday();
  request.status = QStringLiteral("requested");
  AppointmentTileInputs asked = bodyTileOf(request, slot);
  EXPECT_TRUE(buildAppointmentTile(asked).body.buttons.isEmpty());
  asked.hasStatusTap = true;
  b = buildAppointmentTile(asked).body.buttons.value(0);
  EXPECT_EQ(b.tooltip, QStringLiteral("Geplant · Klicken für stattgefunden"));
  // Taken back so that the pair below comes from the decision action alone.
  asked.hasStatusTap = false;
  asked.hasRequestDecision = true;
  const QList<TileCircleButton> pair = buildAppointmentTile(asked).body.buttons;
  ASSERT_EQ(pair.size(), 2);
  EXPECT_EQ(pair[0].key, QStringLiteral("appointment_request_decline"));
  EXPECT_EQ(pair[0].tooltip, QStringLiteral("Terminanfrage ablehnen"));
  EXPECT_EQ(pair[1].key, QStringLiteral("appointment_request_accept"));
  EXPECT_EQ(pair[1].tooltip, QStringLiteral("Termin bestätigen"));
  EXPECT_EQ(pair[0].iconColor, kRequestRed);
  EXPECT_EQ(pair[0].background, QColor(Qt::white));
  // Decline stands left of accept with a gap of 4 px; swapped buttons would give a negative
  // distance.
  EXPECT_NEAR(pair[1].rect.left() - pair[0].rect.right(), 4, 0.01);
}

}  // namespace
}  // namespace tolvane
