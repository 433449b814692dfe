/*
 * Turns an appointment, its grid slot and a given clock into a finished tile value.
 * buildAppointmentTile works in a fixed order: buildTileFrame settles the rectangle, colours,
 * badges and counter, then the badges get their places, and the body comes last because it is
 * handed the tile built so far. The hit tests read the same rectangles afterwards, so what is
 * painted and what answers the pointer agree. TileHoverZone stands apart from the tile and keeps
 * the small state of the tooltip's wait between pointer and timer events.
 */
#include "tiles/AppointmentTileModel.h"

#include "appointments/AppointmentIndicators.h"
#include "ui/text/TextLines.h"
#include "slotgrid/TherapistFilterChip.h"
#include "model/DomainRules.h"
#include "ui/theme/Theme.h"


#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// Both code points lie in Unicode's private use area, so they show the intended picture only in
// the icon font.
constexpr char32_t kHouseGlyph = 0xE9B2;
constexpr char32_t kNoteGlyph = 0xF1FC;

// Compares calendar days, not distance: 23:59 and 00:01 of the next day differ although two
// minutes apart.
bool sameDay(const DateTime& a, const DateTime& b) { return a.dateOnly() == b.dateOnly(); }

InsuranceBadge unknownBadge(const QString& label) { return {QStringLiteral("?"), label, kBadgeGrey, false}; }

}  // namespace

// Each bound belongs to the larger class: a width of exactly 30 is s, 69.9 is m and 70 is l.
TileSize tileSizeFor(double maxWidth) {
  if (maxWidth < 30) return TileSize::xs;
  if (maxWidth < 50) return TileSize::s;
  if (maxWidth < 70) return TileSize::m;
  return TileSize::l;
}

int tileNameLines(double maxHeight) { return maxHeight >= 52 ? 2 : 1; }

// The result is opaque, so grid lines beneath a pale tile do not show through. For a red channel
// of 195 at alpha 125: 195 * 125 / 255 + 130 = 225.6, rounded to 226. The alpha of `color` itself
// is not read.
QColor overWhite(const QColor& color, int alpha) {
  const double a = std::clamp(alpha, 0, 255) / 255.0;
  const auto mix = [a](int c) { return int(std::lround(c * a + 255 * (1 - a))); };
  return QColor(mix(color.red()), mix(color.green()), mix(color.blue()));
}

std::optional<InsuranceBadge> insuranceBadgeFor(const std::optional<QString>& patientInsuranceText,
                                                const std::optional<QString>& prescriptionFormTypeText,
                                                const std::optional<QString>& prescriptionInsuranceText,
                                                std::optional<InsuranceScope> scope) {
  if (scope != InsuranceScope::both) return std::nullopt;
  // The first source that is present decides, not the first that yields a type. If the
  // prescription has an insurance text that cannot be read, the patient's insurance is not asked
  // and the badge becomes a question mark.
  const std::optional<PrescriptionFormType> formType = prescriptionFormTypeFromText(prescriptionFormTypeText);
  std::optional<InsuranceType> type;
  if (formType) {
    type = insuranceTypeForFormType(*formType);
  } else if (prescriptionInsuranceText) {
    type = insuranceTypeFromText(*prescriptionInsuranceText);
  } else if (patientInsuranceText) {
    type = insuranceTypeFromText(*patientInsuranceText);
  }
  // An empty form type compares unequal to `other`, so a missing form ends in the label for
  // insurance not stated.
  if (!type) {
    return unknownBadge(formType == PrescriptionFormType::other ? QStringLiteral("Sonstige Versicherung")
                                                                 : QStringLiteral("Versicherung nicht angegeben"));
  }
  switch (*type) {
    case InsuranceType::law:
      return InsuranceBadge{QStringLiteral("G"), QStringLiteral("Gesetzlich"), kBadgeGreen, true};
    case InsuranceType::private_:
      return InsuranceBadge{QStringLiteral("P"), QStringLiteral("Privat"), kBadgeBlue, true};
    case InsuranceType::professionalAssociation:
      return unknownBadge(QStringLiteral("Berufsgenossenschaft"));
    case InsuranceType::selfPayer:
      return unknownBadge(QStringLiteral("Selbstzahler"));
    case InsuranceType::other:
      // Bundeswehr has no insurance type of its own and arrives here as `other`; the form type
      // still tells it apart for the label.
      return unknownBadge(formType == PrescriptionFormType::bundeswehr ? QStringLiteral("Bundeswehr")
                                                                        : QStringLiteral("Sonstige Versicherung"));
  }
  return std::nullopt;
}

QRectF AppointmentTileModel::hoverZone() const {
  const double w = rect.width(), h = rect.height();
  // Half the tile each way, but at least 32 by 26 as far as the tile is that large. A tile of 50
  // by 40 gets 32 by 26, one of 200 by 100 gets 100 by 50, and one 20 wide is covered over its
  // full width.
  const double zw = std::max(w / 2, std::min(w, 32.0)), zh = std::max(h / 2, std::min(h, 26.0));
  return QRectF(rect.right() - zw, rect.top(), zw, zh);
}

namespace {

// Everything but the body: frame, colours, corner badges and the counter.
AppointmentTileModel buildTileFrame(const AppointmentTileInputs& in) {
  const Appointment& a = in.item.appointment;
  // Without a therapist the tile takes the colour of index 0.
  const qint64 colorIndex = in.item.therapist ? in.item.therapist->color : 0;
  AppointmentTileModel m;
  // Size class and name lines go by the slot, before the margin is taken off: a slot of 70 counts
  // as l although its tile is 68 wide in a wide window.
  m.size = tileSizeFor(in.slot.width());
  m.nameLines = tileNameLines(in.slot.height());
  const double side = in.wideWindow ? 1 : 0.5;
  m.rect = in.slot.adjusted(side, 1, -side, -1);
  // A missing id counts as 0 and so is no placeholder; the negative ids alone mark a tile still
  // being created.
  m.placeholder = a.id.value_or(0) < 0;
  m.opacity = m.placeholder ? 0.55 : 1;
  m.key = m.placeholder ? QStringLiteral("event_appointment_pending") : QString();

  const QColor paletteTile = therapistCalendarColor(colorIndex);
  const bool requested = a.status == QStringLiteral("requested") && !a.blocker;
  // A request turns the tile red, while accent and badge colours further down keep the therapist's
  // colour.
  m.tileColor = requested ? kRequestRed : paletteTile;
  m.accent = therapistCalendarColor(colorIndex, true);
  // Strictly before: an appointment that ends exactly now has not ended yet.
  const bool ended = a.end.isBefore(in.now);
  if (a.blocker) {
    // The ground is mixed to an opaque pale colour, whereas the hatch keeps a real alpha and is
    // laid over it. A blocker looks the same before and after its end.
    m.background = overWhite(m.tileColor, 70);
    QColor hatch = m.tileColor;
    hatch.setAlpha(45);
    m.blockerHatch = hatch;
  } else {
    m.background = ended ? overWhite(m.tileColor, 125) : m.tileColor;
  }
  if (in.highlighted) m.frame = m.accent;

  const bool patientDeleted = in.item.patient && in.item.patient->deleted;
  if (!a.blocker) {
    // The right to decide on requests brings the circle only while the status is still requested;
    // the closed states and a deleted patient show it without any tap handler.
    m.statusCircle = in.hasStatusTap || (in.hasRequestDecision && a.status == QStringLiteral("requested")) ||
                     patientDeleted || a.status == QStringLiteral("completed") ||
                     a.status == QStringLiteral("didNotShowUp") || a.status == QStringLiteral("canceledLate");
  }
  // Blockers end here, without badges and without a counter.
  if (a.blocker) return m;

  // Corner badges.
  const QColor faded = overWhite(paletteTile, 125);
  const QColor border = overWhite(paletteTile, 20);
  // Worked out before the home visit is checked, because the house badge also takes its colour and
  // tooltip from it.
  const std::optional<InsuranceBadge> insurance = insuranceBadgeFor(
      in.item.patient ? in.item.patient->insuranceType : std::nullopt, in.item.prescriptionFormType(),
      in.item.prescriptionInsuredType(), in.scope);
  const bool startsToday = sameDay(a.start, in.now);
  // The house replaces the insurance badge, so a tile carries at most one of the two. Private
  // insurance then shows as the blue fill of the house.
  if (a.homeVisit) {
    const bool red = a.status == QStringLiteral("planned") && startsToday && !ended;
    TileBadge badge;
    badge.key = QStringLiteral("home_visit_badge");
    badge.glyph = kHouseGlyph;
    badge.border = border;
    // The order decides: red for today's open visit comes first, then the faded look of a past
    // one, then private blue, then the therapist's colour.
    badge.fill = red ? kRequestRed : ended ? faded : (insurance && insurance->letter == QStringLiteral("P")) ? kBadgeBlue : paletteTile;
    badge.tooltip = red ? QStringLiteral("Hausbesuch heute — Fahrt zum Patienten")
                    : insurance ? QStringLiteral("Hausbesuch ") + insurance->label
                                : QStringLiteral("Hausbesuch — findet beim Patienten statt");
    badge.helpName = QStringLiteral("Hausbesuch");
    badge.helpText = red ? QStringLiteral("Hausbesuch heute: Der Termin findet beim Patienten statt — das rote Haus "
                                          "erinnert an die Fahrt, bis der Termin vorbei ist.")
                         : QStringLiteral("Hausbesuch: Der Termin findet beim Patienten statt. Fahrzeit davor und "
                                          "danach hält der Kalender frei.");
    m.badges.append(badge);
  } else if (insurance && insurance->letter != QStringLiteral("G")) {
    // Statutory insurance gets no badge; private and the question mark do.
    TileBadge badge;
    badge.key = QStringLiteral("insurance_badge");
    badge.letter = insurance->letter;
    badge.border = border;
    badge.fill = ended ? faded : insurance->color;
    badge.tooltip = insurance->label;
    badge.helpName = insurance->label;
    badge.helpText = insurance->letter == QStringLiteral("P")
                         ? QStringLiteral("„P“ = Privat: Dieser Termin gehört zu einem Privatrezept bzw. einem privat "
                                          "Versicherten und wird privat abgerechnet. Das Zeichen steht nur in Praxen, "
                                          "die gesetzlich und privat behandeln.")
                         : QStringLiteral("„?“ = ") + insurance->label +
                               QStringLiteral(": weder gesetzlich noch privat (z. B. BG oder Selbstzahler) oder am "
                                              "Rezept nicht gepflegt. Die Art steht am Rezept unter „Versichert“.");
    m.badges.append(badge);
  }
  const QString note = a.note.value_or(QString()).trimmed();
  if (!note.isEmpty()) {
    TileBadge badge;
    badge.key = QStringLiteral("note_badge");
    badge.glyph = kNoteGlyph;
    badge.border = border;
    // The day counts here, not the hour: a note stays red until midnight even when the appointment
    // is over. Earlier days fade and later ones are blue.
    badge.fill = startsToday ? kRequestRed : a.start.isBefore(in.now.dateOnly()) ? faded : kBadgeBlue;
    badge.tooltip = note;
    badge.helpName = QStringLiteral("Notiz am Termin");
    badge.helpText = QStringLiteral("Notiz am Termin: „") + note +
                     QStringLiteral("“. Heute rot, an künftigen Tagen blau. Ändern lässt sie sich im Termin.");
    m.badges.append(badge);
  }

  // The counter of open hints, notes left out.
  QList<AppointmentIndicator> list;
  for (const AppointmentIndicator& i : visibleAppointmentIndicators(in.item, in.now)) {
    if (i.kind != AppointmentIndicatorKind::note) list.append(i);
  }
  // An appointment from an earlier day keeps its counter only while hints are open. Having been
  // created recently counts from today on.
  const bool endedBefore = endedBeforeToday(in.item, in.now);
  if (endedBefore && list.isEmpty()) return m;
  const bool recent = !endedBefore && isRecentlyCreated(a, in.now);
  if (list.isEmpty() && !recent) return m;
  TileCounter counter;
  for (const AppointmentIndicator& i : list) {
    counter.glyphs.append(i.icon().codePoint);
    counter.texts.append(i.text);
  }
  counter.recentlyCreated = recent;
  const IndicatorViewer viewer{in.now, in.viewerTherapistId};
  // The recent creation is not part of the list handed over here; it adds a row to the tooltip and
  // a label to the help text.
  counter.count = indicatorBadgeCount(list, in.item, viewer);
  counter.fill = indicatorBadgeColor(indicatorBadgeTone(list, in.item, viewer), kRequestRed);
  QStringList labels;
  for (const AppointmentIndicator& i : list) labels.append(indicatorLabels(i).shortLabel);
  if (recent) labels.append(QStringLiteral("vor kurzem erstellt"));
  counter.helpText = QStringLiteral("Die Zahl ") + QString::number(counter.count) +
                     QStringLiteral(" oben rechts zählt die offenen Hinweise an diesem Termin: ") +
                     labels.join(QStringLiteral(", ")) +
                     QStringLiteral(". Rot heißt „heute bzw. überfällig zu tun“, blau „steht an“, grün „nur zur "
                                    "Info“. Die Schnellansicht zeigt die Hinweise mit ihren Knöpfen.");
  ui::TextStyle digitStyle;
  digitStyle.family = QStringLiteral("Roboto");
  digitStyle.pixelSize = 11;
  digitStyle.weight = 700;
  const QFont digits = digitStyle.font();
  // At least 18 px, so that a short number sits in a circle. Wider digits stretch the pill: a text
  // of 14 px gives 22.
  const double width = std::max(18.0, keptTextAdvance(digits, QString::number(counter.count)) + 8);
  // Anchored at the right edge, so a wider counter grows to the left.
  counter.rect = QRectF(m.rect.right() - 2 - width, m.rect.top() + 2, width, 18);
  QStringList rows = counter.texts;
  if (recent) rows.append(QStringLiteral("Termin wurde vor kurzem erstellt"));
  counter.tooltip = rows.join(QLatin1Char('\n'));
  m.counter = counter;
  return m;
}

}  // namespace

AppointmentTileModel buildAppointmentTile(const AppointmentTileInputs& in) {
  AppointmentTileModel m = buildTileFrame(in);
  double x = m.rect.left() + 2;
  for (TileBadge& badge : m.badges) {
    badge.rect = QRectF(x, m.rect.top() + 2, 18, 18);
    // 18 px of badge and a gap of 2: the badges start 2, 22 and so on from the tile's left edge.
    x += 20;
  }
  // Must stay after the loop, since the body is given the tile with its badges already placed.
  m.body = buildTileBody(in, m);
  return m;
}

TileClockFacts tileClockFacts(const Appointment& appointment, const DateTime& now) {
  // With a clock at 15:30, an appointment from 15:00 to 16:00 gives -1 for its start and 1 for its
  // end.
  const auto against = [&now](const DateTime& t) { return t.isBefore(now) ? -1 : t.isAfter(now) ? 1 : 0; };
  TileClockFacts facts;
  facts.today = now.dateOnly();
  facts.startVsNow = against(appointment.start);
  facts.endVsNow = against(appointment.end);
  facts.recentlyCreated = isRecentlyCreated(appointment, now);
  return facts;
}

const TileCircleButton* AppointmentTileModel::buttonAt(const QPointF& position) const {
  return body.buttonAt(position);
}

std::optional<TileTooltipRegion> AppointmentTileModel::tooltipAt(const QPointF& position) const {
  // A tile still being created says so wherever the pointer is; its parts
  // take no input yet.
  if (placeholder)
    return TileTooltipRegion{key, rect, QStringLiteral("Termin wird angelegt"), accent, QString(), QString()};
  // Badges are asked before the buttons, and those before the other regions of the body; where
  // parts overlap, the first match explains itself.
  for (const TileBadge& b : badges) {
    if (b.rect.contains(position)) return TileTooltipRegion{b.key, b.rect, b.tooltip, accent, b.helpName, b.helpText};
  }
  if (const TileCircleButton* button = body.buttonAt(position)) {
    return TileTooltipRegion{button->key, button->rect, button->tooltip, accent, button->helpName, button->helpText};
  }
  for (const TileTooltipRegion& region : body.tooltips) {
    if (region.rect.contains(position)) return region;
  }
  return std::nullopt;
}

TileHoverZone::Action TileHoverZone::pointerMoved(bool insideZone, bool touch, qint64 nowMs) {
  const bool inside = insideZone && !touch;
  // Moves within the zone change nothing, so the wait runs from the entry and is not started anew
  // by each move.
  if (inside == inside_) return Action::none;
  inside_ = inside;
  if (inside) {
    startedAt_ = nowMs;
    return Action::startTimer;
  }
  startedAt_.reset();
  return Action::closeTooltips;
}

bool TileHoverZone::timerFired(qint64 nowMs, bool resizing, bool dragging) {
  // A timer left over from an earlier entry is measured against the latest one: entered at 100, a
  // call at 150 comes too early and leaves the wait running, one at 250 is due.
  if (!startedAt_ || nowMs - *startedAt_ < kDelayMs) return false;
  // The wait is used up even if a resize or drag then holds the tooltip back; the pointer has to
  // leave and enter again for another try.
  startedAt_.reset();
  return inside_ && !resizing && !dragging;
}

}  // namespace tolvane
