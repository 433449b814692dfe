/*
 * Checks what buildAppointmentTile() derives apart from the body's texts, such as colours,
 * margins, badges, counter and the status circle's flag, along with the small functions and the
 * hover rule beside it. Most tests run a table of cases through modelTileOf(), whose clock stands
 * at noon on 7 January 2026, so that an appointment's hours decide whether it is past or still
 * ahead. The hover test feeds one TileHoverZone in order of time, as its answers depend on the
 * calls before. The last test moves the clock instead and holds tileClockFacts() against the
 * painter's comparison of looks.
 */
#include "tiles/AppointmentTileModel.h"
#include "tiles/AppointmentTilePainter.h"

#include "appointments/tests/TestRows.h"
#include "tiles/tests/TileRows.h"
#include "slotgrid/TherapistFilterChip.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace tolvane {
namespace {

using namespace testrows;

// Noon leaves 08:00–09:00 behind and modelLaterToday() at 14:00 ahead on the same day.
const DateTime kModelNow = at(2026, 1, 7, 12, 0);

// Unlike bodyTileOf() it loads no fonts, so it suits checks that don't hang on measured text. The
// colour index stays at the 3 of tileInputsOf(), which is why the expected colours below start
// from therapistCalendarColor(3).
AppointmentTileInputs modelTileOf(const Appointment& a, QRectF slot = QRectF(0, 0, 120, 60)) {
  return tileInputsOf(a, slot, kModelNow);
}

Appointment modelLaterToday() { return appointment(1, at(2026, 1, 7, 14), at(2026, 1, 7, 14, 30)); }

TEST(TileModel, SizeClassesAndNameLinesAtTheirBorders) {
  // Each border is tried from both sides: a class begins at its lower width, so 30 is already s
  // while 29.9 is still xs.
  const std::pair<double, TileSize> widths[] = {{29.9, TileSize::xs}, {30, TileSize::s},  {49.9, TileSize::s},
                                                {50, TileSize::m},    {69.9, TileSize::m}, {70, TileSize::l}};
  for (const auto& [w, size] : widths) EXPECT_EQ(tileSizeFor(w), size) << w;
  EXPECT_EQ(tileNameLines(51.9), 1);
  EXPECT_EQ(tileNameLines(52), 2);
}

TEST(TileModel, InsuranceBadgeByScopeAndFormTypeOrder) {
  struct Case {
    const char* name;
    std::optional<InsuranceScope> scope;
    std::optional<QString> patient, formType, prescription;
    std::optional<InsuranceBadge> badge;
  };
  const InsuranceBadge g{"G", "Gesetzlich", kBadgeGreen, true};
  const InsuranceBadge p{"P", "Privat", kBadgeBlue, true};
  // Forms that are neither statutory nor private share the grey "?" and differ in their label
  // only.
  const auto unknown = [](const char* label) { return InsuranceBadge{"?", label, kBadgeGrey, false}; };
  // The form type comes first, then the prescription's insurance, then the patient's. In "form
  // type wins" both insurances say law and the private form still gives P; in "prescription
  // insurance" the patient's law yields to selfPayer. Without a scope, or in a private practice,
  // there is no badge even for a known insurance.
  const Case cases[] = {
      {"private only practice", InsuranceScope::privateOnly, "private", "private", {}, std::nullopt},
      {"no scope", std::nullopt, "private", {}, {}, std::nullopt},
      {"form type wins", InsuranceScope::both, "law", "private", "law", p},
      {"statutory blanko", InsuranceScope::both, "private", "statutory_blanko", {}, g},
      {"dentist", InsuranceScope::both, {}, "dentist", {}, g},
      {"bundeswehr", InsuranceScope::both, {}, "bundeswehr", {}, unknown("Bundeswehr")},
      {"professional association", InsuranceScope::both, {}, "professionalAssociation", {}, unknown("Berufsgenossenschaft")},
      {"other form type", InsuranceScope::both, "private", "other", {}, unknown("Sonstige Versicherung")},
      {"prescription insurance", InsuranceScope::both, "law", {}, "selfPayer", unknown("Selbstzahler")},
      {"patient insurance", InsuranceScope::both, "private", {}, {}, p},
      {"patient other", InsuranceScope::both, "other", {}, {}, unknown("Sonstige Versicherung")},
      {"nothing known", InsuranceScope::both, {}, {}, {}, unknown("Versicherung nicht angegeben")},
  };
  // The scope is the last argument here, though it leads the table's rows.
  for (const Case& c : cases) EXPECT_EQ(insuranceBadgeFor(c.patient, c.formType, c.prescription, c.scope), c.badge) << c.name;
}

TEST(TileModel, ColoursForRequestsPastTilesBlockersAndHighlight) {
  const QColor tile = therapistCalendarColor(3);
  struct Case {
    const char* name;
    Appointment appointment;
    QColor background;
    bool hatch;
  };
  Appointment request = modelLaterToday();
  request.status = QStringLiteral("requested");
  Appointment pastRequest = appointment(2, at(2026, 1, 7, 8), at(2026, 1, 7, 9), QStringLiteral("requested"));
  Appointment past = appointment(3, at(2026, 1, 7, 8), at(2026, 1, 7, 9));
  Appointment blocker = modelLaterToday();
  blocker.blocker = true;
  blocker.status = QStringLiteral("requested");  // a blocker never turns red
  // A past tile fades its own colour, red for a request, to alpha 125 over white. A blocker takes
  // 70 and the hatch.
  const Case cases[] = {
      {"planned", modelLaterToday(), tile, false},
      {"request", request, kRequestRed, false},
      {"past request", pastRequest, overWhite(kRequestRed, 125), false},
      {"past", past, overWhite(tile, 125), false},
      {"blocker", blocker, overWhite(tile, 70), true},
  };
  for (const Case& c : cases) {
    AppointmentTileInputs in = modelTileOf(c.appointment);
    // Set for all cases: the highlight shows in the frame alone, and the background still has to
    // follow status and time.
    in.highlighted = true;
    const AppointmentTileModel m = buildAppointmentTile(in);
    // rgb() leaves the alpha out and compares 8-bit channels, so two colours held in different
    // forms still count as equal.
    EXPECT_EQ(m.background.rgb(), c.background.rgb()) << c.name;
    EXPECT_EQ(m.blockerHatch.has_value(), c.hatch) << c.name;
    // The accent follows the therapist, also on a tile whose background is the red of a request.
    EXPECT_EQ(m.accent, therapistCalendarColor(3, true)) << c.name;
    EXPECT_EQ(m.frame, std::optional<QColor>(m.accent)) << c.name;
  }
  EXPECT_EQ(overWhite(QColor(0, 0, 0), 255), QColor(0, 0, 0));
  EXPECT_EQ(overWhite(QColor(0, 0, 0), 0), QColor(255, 255, 255));
}

TEST(TileModel, PlaceholderAndMargins) {
  Appointment pending = modelLaterToday();
  // A negative id is what marks an appointment still being created; key, opacity and tooltip
  // follow from it.
  pending.id = -4;
  AppointmentTileInputs in = modelTileOf(pending, QRectF(10, 20, 100, 40));
  in.wideWindow = false;
  const AppointmentTileModel m = buildAppointmentTile(in);
  EXPECT_TRUE(m.placeholder);
  EXPECT_DOUBLE_EQ(m.opacity, 0.55);
  EXPECT_EQ(m.key, QStringLiteral("event_appointment_pending"));
  // In a narrow window the side margins are half a pixel each and those above and below one pixel:
  // x 10 becomes 10.5, the width 100 becomes 99, the height 40 becomes 38.
  EXPECT_EQ(m.rect, QRectF(10.5, 21, 99, 38));
  const std::optional<TileTooltipRegion> told = m.tooltipAt(QPointF(50, 30));
  ASSERT_TRUE(told);
  EXPECT_EQ(told->text, QStringLiteral("Termin wird angelegt"));
  // With the inputs' default window the sides take a full pixel too, so the width falls to 98.
  EXPECT_EQ(buildAppointmentTile(modelTileOf(modelLaterToday(), QRectF(10, 20, 100, 40))).rect, QRectF(11, 21, 98, 38));
}

TEST(TileModel, BadgesForHomeVisitsInsuranceAndNotes) {
  struct Case {
    const char* name;
    Appointment appointment;
    std::optional<QString> insurance;
    QStringList keys;
    QList<QColor> fills;
    QStringList tooltips;
  };
  // The badges of past appointments take the faded colour of the tile itself, whatever colour they
  // had before.
  const QColor faded = overWhite(therapistCalendarColor(3), 125);
  Appointment visitToday = modelLaterToday();
  visitToday.homeVisit = true;
  Appointment visitTomorrow = appointment(1, at(2026, 1, 8, 9), at(2026, 1, 8, 10));
  visitTomorrow.homeVisit = true;
  Appointment visitPast = appointment(1, at(2026, 1, 7, 8), at(2026, 1, 7, 9));
  visitPast.homeVisit = true;
  Appointment noteTomorrow = appointment(1, at(2026, 1, 8, 9), at(2026, 1, 8, 10));
  noteTomorrow.note = QStringLiteral(" Schlüssel beim Nachbarn ");
  Appointment noteYesterday = appointment(1, at(2026, 1, 6, 9), at(2026, 1, 6, 10));
  noteYesterday.note = QStringLiteral("x");
  Appointment blankNote = modelLaterToday();
  blankNote.note = QStringLiteral("  ");
  // A home visit takes the place of the insurance badge and names the insurance in its tooltip,
  // except on the day itself, when red and the hint at the drive win. Statutory insurance gets no
  // badge of its own. A note is trimmed, and one of spaces alone gives no badge. Where both
  // appear, insurance stands before the note.
  const Case cases[] = {
      {"home visit today", visitToday, "private", {"home_visit_badge"}, {kRequestRed}, {"Hausbesuch heute — Fahrt zum Patienten"}},
      {"home visit tomorrow, private", visitTomorrow, "private", {"home_visit_badge"}, {kBadgeBlue}, {"Hausbesuch Privat"}},
      {"home visit ended", visitPast, "law", {"home_visit_badge"}, {faded}, {"Hausbesuch Gesetzlich"}},
      {"private", modelLaterToday(), "private", {"insurance_badge"}, {kBadgeBlue}, {"Privat"}},
      {"statutory shows nothing", modelLaterToday(), "law", {}, {}, {}},
      {"note tomorrow", noteTomorrow, "law", {"note_badge"}, {kBadgeBlue}, {"Schlüssel beim Nachbarn"}},
      {"note yesterday", noteYesterday, "selfPayer", {"insurance_badge", "note_badge"}, {faded, faded}, {"Selbstzahler", "x"}},
      {"blank note", blankNote, "law", {}, {}, {}},
  };
  for (const Case& c : cases) {
    AppointmentTileInputs in = modelTileOf(c.appointment);
    // Needed for the insurance cases: insuranceBadgeFor() gives nothing without a scope.
    in.scope = InsuranceScope::both;
    auto patient = std::make_shared<Patient>(*in.item.patient);
    patient->insuranceType = c.insurance;
    in.item.patient = patient;
    const AppointmentTileModel m = buildAppointmentTile(in);
    // Filled in the order of m.badges, so the three lists check the sequence as well as the
    // contents.
    QStringList keys, tooltips;
    QList<QColor> fills;
    for (const TileBadge& b : m.badges) {
      keys.append(b.key);
      fills.append(b.fill);
      tooltips.append(b.tooltip);
    }
    EXPECT_EQ(keys, c.keys) << c.name;
    EXPECT_EQ(fills, c.fills) << c.name;
    EXPECT_EQ(tooltips, c.tooltips) << c.name;
  }
  // Without both kinds of patients the home visit says where it happens.
  AppointmentTileInputs in = modelTileOf(visitTomorrow);
  in.scope = InsuranceScope::statutoryOnly;
  EXPECT_EQ(buildAppointmentTile(in).badges.value(0).tooltip, QStringLiteral("Hausbesuch — findet beim Patienten statt"));
}

TEST(TileModel, CounterForRecentlyCreatedAndNotForOldQuietTiles) {
  Appointment fresh = modelLaterToday();
  // Ten minutes old, well within the 180 minutes after creation whose end the clock test below
  // probes.
  fresh.createdAt = kModelNow.addSeconds(-600);
  const AppointmentTileModel m = buildAppointmentTile(modelTileOf(fresh));
  ASSERT_TRUE(m.counter.has_value());
  EXPECT_TRUE(m.counter->recentlyCreated);
  // Only a lower bound, since the count may hold other hints besides the recent creation.
  EXPECT_GE(m.counter->count, 1);
  EXPECT_TRUE(m.counter->helpText.contains(QStringLiteral("vor kurzem erstellt")));

  Appointment old = modelLaterToday();
  // Three days old and still ahead: with no hint left the counter is absent rather than zero.
  old.createdAt = kModelNow.addDays(-3);
  EXPECT_FALSE(buildAppointmentTile(modelTileOf(old)).counter.has_value());
}

TEST(TileModel, StatusCircleFlag) {
  struct Case {
    const char* status;
    bool statusTap;
    bool blocker;
    bool circle;
  };
  // A planned appointment needs the tap to get a circle, the three settled states show theirs
  // without it, and a blocker has none even when completed and tappable.
  const Case cases[] = {
      {"planned", false, false, false}, {"planned", true, false, true},   {"completed", false, false, true},
      {"didNotShowUp", false, false, true}, {"canceledLate", false, false, true}, {"completed", true, true, false},
  };
  for (const Case& c : cases) {
    Appointment a = modelLaterToday();
    a.status = QString::fromLatin1(c.status);
    a.blocker = c.blocker;
    AppointmentTileInputs in = modelTileOf(a);
    in.hasStatusTap = c.statusTap;
    EXPECT_EQ(buildAppointmentTile(in).statusCircle, c.circle) << c.status << c.statusTap << c.blocker;
  }
}

TEST(TileModel, HoverZoneSizeAndTimerRule) {
  AppointmentTileModel m;
  m.rect = QRectF(0, 0, 100, 80);
  // The zone is the upper right quarter, at least 32 × 26 and never larger than the tile. A tile
  // of 40 × 30 would have 20 × 15, so the minimum applies and the left edge moves to 40 − 32 = 8;
  // at 20 × 10 the whole tile is the zone.
  EXPECT_EQ(m.hoverZone(), QRectF(50, 0, 50, 40));
  m.rect = QRectF(0, 0, 40, 30);
  EXPECT_EQ(m.hoverZone(), QRectF(8, 0, 32, 26));
  m.rect = QRectF(0, 0, 20, 10);
  EXPECT_EQ(m.hoverZone(), QRectF(0, 0, 20, 10));

  using A = TileHoverZone::Action;
  // Keeps its state from call to call, so the steps below must stay in this order with rising
  // times.
  TileHoverZone zone;
  EXPECT_EQ(zone.pointerMoved(true, true, 0), A::none);  // touch counts as outside
  EXPECT_EQ(zone.pointerMoved(true, false, 0), A::startTimer);
  EXPECT_EQ(zone.pointerMoved(true, false, 100), A::none);  // moving within does nothing
  // The wait of 150 counts from the entry at 0 and not from the move at 100, otherwise the timer
  // could not succeed at 150.
  EXPECT_FALSE(zone.timerFired(149, false, false));
  EXPECT_TRUE(zone.timerFired(150, false, false));
  EXPECT_EQ(zone.pointerMoved(false, false, 200), A::closeTooltips);
  // Leaving at 200 ended the wait, so a timer that still arrives afterwards opens nothing.
  EXPECT_FALSE(zone.timerFired(400, false, false));

  EXPECT_EQ(zone.pointerMoved(true, false, 500), A::startTimer);
  // 650 is exactly 150 after the new entry at 500, which leaves the drag as the only reason to
  // refuse. The resize below is timed the same way, from 800 to 950.
  EXPECT_FALSE(zone.timerFired(650, false, true));  // a tile is being dragged
  EXPECT_EQ(zone.pointerMoved(false, false, 700), A::closeTooltips);
  EXPECT_EQ(zone.pointerMoved(true, false, 800), A::startTimer);
  EXPECT_FALSE(zone.timerFired(950, true, false));  // a resize is running
}

// Every clock at which a tile's clock facts are the same builds a tile that
// paints the same: the facts hold all that the look reads from `now`.
// Clocks every 7 minutes over three days and at each threshold, for tiles
// whose looks turn with the clock (fading, the note's and the home visit's
// colours, the counter's hints and urgency, the recent mark, the circle).
TEST(TileModel, ClockFactsHoldAllTheLookReadsFromTheClock) {
  // tileInputsOf() does not load them, and the bodies compared here contain measured texts.
  ui::loadApplicationFonts();
  const DateTime morning = at(2026, 1, 7, 9);
  Appointment noted = appointment(1, at(2026, 1, 7, 14), at(2026, 1, 7, 14, 30));
  noted.note = QStringLiteral("Schlüssel beim Nachbarn");
  noted.createdAt = at(2026, 1, 7, 10, 20);
  Appointment home = appointment(2, at(2026, 1, 7, 11), at(2026, 1, 7, 12));
  home.homeVisit = true;
  Appointment completed = appointment(3, at(2026, 1, 7, 8), at(2026, 1, 7, 8, 45), QStringLiteral("completed"));
  Appointment tomorrow = appointment(4, at(2026, 1, 8, 10), at(2026, 1, 8, 11));
  tomorrow.createdAt = at(2026, 1, 6, 23, 30);
  const Appointment requested = appointment(5, at(2026, 1, 7, 16), at(2026, 1, 7, 17), QStringLiteral("requested"));
  struct Case {
    const char* name;
    Appointment appointment;
    bool heldEmail = false;
    bool coPayment = false;
  };
  const Case cases[] = {{"noted and recent", noted},
                        {"home visit", home, false, true},
                        {"completed without report", completed},
                        {"tomorrow, its mail held", tomorrow, true},
                        {"requested", requested}};
  QList<DateTime> clocks;
  // 618 clocks from midnight on the 6th up to the 9th. Seven minutes do not divide a day, so each
  // day is met at other minutes.
  for (DateTime t = at(2026, 1, 6); t.isBefore(at(2026, 1, 9)); t = t.addSeconds(7 * 60)) clocks.append(t);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Appointment& a = c.appointment;
    QList<DateTime> all = clocks;
    // The two midnights around the 7th stand beside start and end because some looks turn with the
    // day. One second either side shows whether facts and model agree on which side the edge
    // itself belongs to.
    for (const DateTime& edge : {a.start.value(), a.end.value(), morning.dateOnly(), morning.dateOnly().addDays(1)}) {
      all.append(edge.addSeconds(-1));
      all.append(edge);
      all.append(edge.addSeconds(1));
    }
    if (a.createdAt) {
      // For the noted appointment, created at 10:20, this is 13:20.
      const DateTime recentEnd = a.createdAt->addSeconds(180 * 60);
      all << recentEnd.addSeconds(-1) << recentEnd << recentEnd.addSeconds(1);
    }
    // Holds the first painter built for each distinct set of facts; later tiles with equal facts
    // are measured against it.
    QList<std::pair<TileClockFacts, AppointmentTilePainter>> seen;
    int looks = 0;
    for (const DateTime& now : all) {
      AppointmentTileInputs in = tileInputsOf(a, QRectF(0, 0, 160, 90), now);
      in.item.heldEmailPending = c.heldEmail;
      in.item.coPaymentDue = c.coPayment;
      in.viewerTherapistId = a.therapistId;
      // This input turns with the clock as well, so the facts must also tell the time before the
      // start from the time after it.
      in.hasStatusTap = a.start.isBefore(now);
      in.hasRequestDecision = true;
      AppointmentTilePainter painter;
      painter.model = buildAppointmentTile(in);
      const TileClockFacts facts = tileClockFacts(a, now);
      const auto same = std::find_if(seen.cbegin(), seen.cend(), [&](const auto& s) { return s.first == facts; });
      if (same == seen.cend()) {
        // Asked before the painter is appended, as it would otherwise match itself. Different
        // facts may well look alike; such a tile is kept but does not count as a new look.
        if (std::none_of(seen.cbegin(), seen.cend(), [&](const auto& s) { return s.second.paintsSameAs(painter); }))
          ++looks;
        seen.append({facts, painter});
        continue;
      }
      EXPECT_TRUE(same->second.paintsSameAs(painter)) << now.toIso8601String().toStdString();
    }
    // The clock does turn these looks.
    EXPECT_GT(looks, 1);
  }
}

}  // namespace
}  // namespace tolvane
