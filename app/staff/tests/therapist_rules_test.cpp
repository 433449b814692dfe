// The decisions of the therapists page and the therapist detail page:
// who may do what and which tabs show, the colours, the column encodings,
// the save and unsaved-changes rules, the feed token, the list filter and
// the counted absence days.

#include "shell/scaffold/MainNavigation.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "staff/TherapistRules.h"
#include "core/tests/EventDrain.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <QRegularExpression>

namespace tolvane::staff {
namespace {

// Builds the smallest therapist the rules accept. Treatments get a name only, and the result is
// not const, so a test can still set roles, rotation or hours on it afterwards. The colour
// defaults to 0, which already counts as taken in the colour tests, so pass it explicitly there.
std::shared_ptr<TherapistWithDetails> ruleTherapist(qint64 id, const QString& first, const QString& last, bool active = true,
                                       QStringList treatments = {}, qint64 color = 0) {
  auto t = std::make_shared<TherapistWithDetails>();
  t->therapist.id = id;
  t->therapist.firstName = first;
  t->therapist.lastName = last;
  t->therapist.active = active;
  t->therapist.color = color;
  for (const QString& name : treatments) {
    Treatment tr;
    tr.name = name;
    t->treatments << tr;
  }
  return t;
}

// ---- access facts over the four kinds of person ----

struct AccessCase {
  // Label for the failure message only; no rule reads it.
  const char* who;
  TherapistAccessFacts facts;
  bool manage, privateSections, picture, absences, timeTracking;
  QList<TherapistTab> tabs;
};

// Derives both role flags from the one role, so they cannot contradict each other. A receptionist
// has neither flag and gets rights through the permissions alone. Leaving out the linked id means
// the signed-in person is no therapist of the practice. The account's own right stays at its
// default here; withAccount in a later test sets it.
TherapistAccessFacts factsOf(UserRole role, std::optional<qint64> linked = std::nullopt) {
  TherapistAccessFacts f;
  f.isAdmin = role == UserRole::admin;
  f.isTherapistRole = role == UserRole::therapist;
  f.linkedTherapistId = linked;
  f.permissions = RolePermissions::forRole(role, nullptr);
  return f;
}

// Checks the single access questions and the tab list against the same facts. The person is "the
// therapist" when the linked id equals the shown id 7; the id 99 makes the same role a colleague.
TEST(TherapistAccess, FactsAndTabsOfAdminReceptionistTheTherapistAndAColleague) {
  const qint64 shown = 7;
  using T = TherapistTab;
  // The five booleans are filled by position: manage, private sections, picture, absences, time
  // tracking. Reordering the members of AccessCase would silently shift the expectations. The
  // therapist may not manage the own absences, and a colleague still sees the absences tab: seeing
  // the tab and managing absences are separate decisions.
  const QList<AccessCase> cases = {
      {"admin", factsOf(UserRole::admin), true, true, true, true, true,
       {T::masterData, T::workingHours, T::timeTracking, T::absences, T::treatments}},
      {"receptionist", factsOf(UserRole::receptionist), true, true, true, true, false,
       {T::masterData, T::workingHours, T::absences, T::treatments}},
      {"the therapist", factsOf(UserRole::therapist, shown), true, true, true, false, true,
       {T::masterData, T::workingHours, T::timeTracking, T::absences, T::treatments}},
      {"a colleague", factsOf(UserRole::therapist, 99), false, false, false, false, false,
       {T::masterData, T::workingHours, T::absences, T::treatments}},
  };
  for (const AccessCase& c : cases) {
    // All rows run through the same expectations, so without this label a failure would not tell
    // which person it concerns.
    SCOPED_TRACE(c.who);
    EXPECT_EQ(canManageThisTherapist(c.facts, shown), c.manage);
    EXPECT_EQ(seesPrivateSections(c.facts, shown), c.privateSections);
    EXPECT_EQ(mayEditPicture(c.facts, shown), c.picture);
    EXPECT_EQ(canManageAbsences(c.facts), c.absences);
    EXPECT_EQ(timeTrackingShown(c.facts, shown), c.timeTracking);
    // The physiotherapist role is what brings the treatments tab into each expected list; without
    // a matching role there would be no assignments tab.
    EXPECT_EQ(therapistDetailTabs(c.facts, shown, {TherapistRole::physiotherapist}), c.tabs);
  }
}

// Two rights meet here: that of the acting role and that of the account the server knows. The
// result is no wider than the account allows, except that a therapist keeps the own row.
TEST(TherapistAccess, TheServersViewOfTheSignedInAccountBoundsWhatThePageOffers) {
  const qint64 shown = 7;
  struct Case {
    const char* who;
    TherapistAccessFacts facts;
    bool manage, ownRowOnly;
  };
  // Takes the facts by value and returns the changed copy, so each row starts from fresh facts.
  const auto withAccount = [](TherapistAccessFacts f, bool accountManages) {
    f.accountManagesTherapists = accountManages;
    return f;
  };
  const QList<Case> cases = {
      // The practice's account under a therapist's unlock: the account may all.
      {"own page, managing account", withAccount(factsOf(UserRole::therapist, shown), true), true, false},
      // An account without the right (the therapist's own, say): the own row only.
      {"own page, account without the right", withAccount(factsOf(UserRole::therapist, shown), false), true, true},
      {"a colleague's page", withAccount(factsOf(UserRole::therapist, 99), false), false, false},
      {"a therapist account, nobody unlocked", withAccount(factsOf(UserRole::therapist), false), false, false},
      // The acting role's right counts only where the account holds it too.
      {"receptionist, managing account", withAccount(factsOf(UserRole::receptionist), true), true, false},
      {"receptionist, account without the right", withAccount(factsOf(UserRole::receptionist), false), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    EXPECT_EQ(canManageThisTherapist(c.facts, shown), c.manage);
    // False has two meanings: with manage true the whole row may be written, with manage false
    // nothing may. Ask canManageThisTherapist first and use this answer only to narrow the save.
    EXPECT_EQ(managesOwnRowOnly(c.facts, shown), c.ownRowOnly);
  }
}

// Walks the whole path of an own-row save: stored row to form, edited form to row, the permitted
// changes merged into the stored row, and finally the JSON of the columns that differ.
TEST(TherapistAccess, AnOwnRowSaveWritesOnlyTheOwnColumnsThatChanged) {
  Therapist stored;
  stored.id = 7;
  stored.firstName = QStringLiteral("Tina");
  stored.lastName = QStringLiteral("Test");
  // Blanks and capitals are deliberate: the form tidies the address, and that alone must not count
  // as an edit.
  stored.email = QStringLiteral(" Tina@Praxis-A.test ");
  stored.phoneNumber = QStringLiteral("030 1");
  stored.vacationDays = 28;
  // The blank after the comma has the same purpose: writing the roles out again yields a text
  // without it, which would look like a change.
  stored.roles = QStringLiteral("physiotherapist, heilpraktiker");
  TherapistForm form = formOf(stored);
  form.lastName = QStringLiteral(" Neu ");
  form.phone = QStringLiteral("030 2");
  form.gender = GenderType::female;
  // The form's own trimming of the address and of the roles text is no
  // change of the own row: those columns stay as stored.
  const SaveOutcome edited = therapistFromForm(form, stored);
  // Stops the test here if the save was refused, since the next line dereferences the optional.
  ASSERT_TRUE(edited.row);
  const Therapist saved = withOwnRowChanges(stored, *edited.row);
  EXPECT_EQ(saved.email, stored.email);
  EXPECT_EQ(saved.roles, stored.roles);
  EXPECT_EQ(saved.vacationDays, stored.vacationDays);
  EXPECT_EQ(saved.lastName, QStringLiteral("Neu"));
  // The keys are database column names. Only the three edited columns appear, and the surname
  // arrives trimmed, " Neu " as "Neu".
  EXPECT_EQ(ownRowChangedFields(stored, saved),
            (Json{{"last_name", "Neu"}, {"phone_number", "030 2"}, {"gender", "female"}}));
  // Merging a row with itself leaves no difference, so an unchanged form gives an empty object and
  // nothing to write.
  EXPECT_TRUE(ownRowChangedFields(stored, withOwnRowChanges(stored, stored)).empty());
}

TEST(TherapistAccess, TheTabsFollowTheEditedRolesAndANewTherapistHasNone) {
  const TherapistAccessFacts admin = factsOf(UserRole::admin);
  using T = TherapistTab;
  // The heilpraktiker role alone replaces the treatments tab by its own; it does not add to it.
  const QList<T> heilpraktiker = therapistDetailTabs(admin, 1, {TherapistRole::heilpraktiker});
  EXPECT_EQ(heilpraktiker, (QList<T>{T::masterData, T::workingHours, T::timeTracking, T::absences, T::heilpraktiker}));
  // With time tracking the absences are the fourth tab, the assignments move one place on.
  const QList<T> all = therapistDetailTabs(admin, 1, {TherapistRole::sportTherapist, TherapistRole::heilpraktiker});
  // Positions count from 0: master data 0, working hours 1, time tracking 2, absences 3. With both
  // kinds of role the treatments come before the heilpraktiker tab, whatever the order of the
  // roles.
  EXPECT_EQ(all.indexOf(T::absences), 3);
  EXPECT_EQ(all.indexOf(T::treatments), 4);
  EXPECT_EQ(all.indexOf(T::heilpraktiker), 5);
  // Without roles both assignment tabs drop out, and an admin keeps the four common ones.
  EXPECT_EQ(therapistDetailTabs(admin, 1, {}).size(), 4);
  // A therapist not yet saved has no id for the tabs to refer to, so the list is empty even for an
  // admin.
  EXPECT_TRUE(therapistDetailTabs(admin, std::nullopt, {TherapistRole::physiotherapist}).isEmpty());
  // Singular and plural differ in the adjective and the noun, so the text cannot be built by
  // swapping the number alone.
  EXPECT_EQ(openRequestsBadgeText(1), QStringLiteral("1 offener Abwesenheits-Antrag"));
  EXPECT_EQ(openRequestsBadgeText(3), QStringLiteral("3 offene Abwesenheits-Anträge"));
}

// ---- colour ----

TEST(TherapistColor, ANewTherapistTakesTheFirstFreeOfTheOfferedColours) {
  // The colours 0, 3 and 4 are taken. The free ones 1 and 2 are passed over, so the answer is 5
  // and not 1.
  EXPECT_EQ(initialColorIndex({ruleTherapist(1, "A", "A", true, {}, 0), ruleTherapist(2, "B", "B", true, {}, 3),
                               ruleTherapist(3, "C", "C", true, {}, 4)}),
            5);
  QList<Shared<TherapistWithDetails>> all;
  // Occupies each colour that may be chosen on its own; c + 1 merely gives distinct ids. With
  // nothing free the choice falls back to 0, so two therapists can share a colour.
  for (int c : {0, 3, 4, 5, 6, 7, 8, 9}) all << ruleTherapist(c + 1, "X", "Y", true, {}, c);
  EXPECT_EQ(initialColorIndex(all), 0);  // 1 and 2 are never chosen on their own
  EXPECT_EQ(initialColorIndex({}), 0);
}

TEST(TherapistColor, NamesHexTextsAndTheIndexOutsideThePalette) {
  EXPECT_EQ(therapistColorName(1), QStringLiteral("Petrol"));
  EXPECT_EQ(colorHexText(staffTherapistColor(1)), QStringLiteral("#007283"));
  EXPECT_EQ(colorHexText(staffTherapistColor(6)), QStringLiteral("#E0A23C"));
  EXPECT_EQ(colorHexText(staffTherapistColor(12)), QStringLiteral("#007AA4"));  // 12 shows colour 2
  // The name keeps the raw index while the colour wraps round: 12 is shown as colour 2 but named
  // by 12 + 1.
  EXPECT_EQ(therapistColorName(12), QStringLiteral("Farbe 13"));
  // A negative index wraps to the end of the ten colours. The plain C++ remainder of -1 by 10
  // would be -1 and miss the palette.
  EXPECT_EQ(staffColorIndex(-1), 9);
  EXPECT_EQ(colorHexText(staffTherapistColor(0, true)), QStringLiteral("#40845A"));
  EXPECT_EQ(paletteIndexOf(staffTherapistColor(1)), 1);  // kept although the dialog does not offer it
  // A colour outside the palette has no index, so callers must handle the empty result.
  EXPECT_FALSE(paletteIndexOf(QColor(1, 2, 3)).has_value());
}

// ---- columns ----

TEST(TherapistColumns, RolesKeepTheirStoredOrderAndAnEmptySetIsStoredAsNull) {
  QList<TherapistRole> roles = {TherapistRole::heilpraktiker, TherapistRole::physiotherapist};
  // The changed list is the return value and has to be assigned back. A newly switched-on role
  // goes to the end; the others keep their places.
  roles = withRole(roles, TherapistRole::sportTherapist, true);
  EXPECT_EQ(therapistRolesText(roles), QStringLiteral("heilpraktiker,physiotherapist,sport_therapist"));
  roles = withRole(roles, TherapistRole::physiotherapist, false);
  EXPECT_EQ(therapistRolesText(roles), QStringLiteral("heilpraktiker,sport_therapist"));
  // No roles means null, not an empty text.
  EXPECT_EQ(therapistRolesText({}), std::nullopt);
}

TEST(TherapistColumns, ServiceBlockIdsAscendingAndTheirReading) {
  // The ids come from a QSet, which has no dependable order. Sorting them as numbers gives the
  // same text for the same set, so 3 stands before 12.
  EXPECT_EQ(serviceBlockIdsText({12, 3}), QStringLiteral("3,12"));
  EXPECT_EQ(serviceBlockIdsText({}), std::nullopt);
  // The pieces are trimmed one by one: " 4 " gives 4, " 9" gives 9, while "x" and the two empty
  // pieces are dropped without failing the whole text.
  EXPECT_EQ(parseServiceBlockIds(QStringLiteral(" 4 ,x, 9,,")), (QSet<qint64>{4, 9}));
  EXPECT_TRUE(parseServiceBlockIds(QStringLiteral("   ")).isEmpty());
  EXPECT_TRUE(parseServiceBlockIds(std::nullopt).isEmpty());
  HeilpraktikerServiceBlock kept;
  kept.id = 4;
  // The id 9 has no block in the list, so it is removed from the selection.
  EXPECT_EQ(existingBlockIds({4, 9}, {kept}), (QSet<qint64>{4}));
}

// ---- save and unsaved changes ----

TEST(TherapistSave, VacationDaysAndFirstNameRules) {
  TherapistForm form;
  form.firstName = QStringLiteral(" Zuri ");
  form.lastName = QStringLiteral("Berg ");
  form.vacationDays = QStringLiteral("12");
  form.roles = {TherapistRole::physiotherapist};
  form.serviceBlockIds = {12, 3};
  form.gender = GenderType::female;
  // An empty Therapist stands for a new one without an id; the form's values are laid over it.
  SaveOutcome out = therapistFromForm(form, Therapist{});
  ASSERT_TRUE(out.row);
  EXPECT_EQ(out.row->firstName, QStringLiteral("Zuri"));
  EXPECT_EQ(out.row->vacationDays, 12);
  EXPECT_EQ(out.row->roles, QStringLiteral("physiotherapist"));
  EXPECT_EQ(out.row->serviceBlockIds, QStringLiteral("3,12"));
  EXPECT_EQ(out.row->gender, QStringLiteral("female"));

  form.vacationDays = QString();
  // An empty field means no entry and is stored as null, which differs from 0 days.
  EXPECT_EQ(therapistFromForm(form, Therapist{}).row->vacationDays, std::nullopt);

  form.vacationDays = QStringLiteral("x");
  out = therapistFromForm(form, Therapist{});
  // On refusal there is no row, only the message and its severity; check the row before using it.
  EXPECT_FALSE(out.row);
  EXPECT_TRUE(out.refusalIsWarning);
  EXPECT_EQ(out.refusal, QStringLiteral("Bitte eine gültige Anzahl an Urlaubstagen eingeben."));

  form.firstName = QStringLiteral("   ");
  // The vacation days still hold "x", yet the missing first name is reported: the name is checked
  // before the days.
  EXPECT_EQ(therapistFromForm(form, Therapist{}).refusal, QStringLiteral("Vorname fehlt"));
}

TEST(TherapistSave, TheUnsavedTestComparesTextsGenderAndTheRolesOfANewTherapist) {
  Therapist stored;
  stored.id = 3;
  stored.firstName = QStringLiteral("Tina");
  stored.lastName = QStringLiteral("Muster");
  stored.vacationDays = 21;
  stored.gender = QStringLiteral("female");
  TherapistForm form = formOf(stored);
  EXPECT_FALSE(hasUnsavedChanges(form, stored));
  form.vacationDays = QStringLiteral(" 21 ");
  // The number is compared without surrounding blanks, so retyping 21 with spaces does not raise
  // the unsaved-changes question.
  EXPECT_FALSE(hasUnsavedChanges(form, stored));
  form.gender = GenderType::male;
  EXPECT_TRUE(hasUnsavedChanges(form, stored));
  // Starts again from the stored row, so that the phone number is the only difference and the
  // gender edit above cannot hide a failure.
  form = formOf(stored);
  form.phone = QStringLiteral("0301");
  EXPECT_TRUE(hasUnsavedChanges(form, stored));
  // An existing therapist's roles are written at each toggle: nothing to lose.
  form = formOf(stored);
  form.roles = {TherapistRole::heilpraktiker};
  EXPECT_FALSE(hasUnsavedChanges(form, stored));
  // Without an id the same stored row counts as a new therapist. Its roles have not been written
  // anywhere yet, so the same form now has something to lose.
  stored.id.reset();
  EXPECT_TRUE(hasUnsavedChanges(form, stored));
  // With no stored row there is nothing to compare with, and the answer is no.
  EXPECT_FALSE(hasUnsavedChanges(form, std::nullopt));
  // A gender stored in capitals names no value.
  stored.gender = QStringLiteral("FEMALE");
  EXPECT_EQ(formOf(stored).gender, std::nullopt);
}

TEST(TherapistHeader, PictureByGenderTextAndInitials) {
  // The gender text is trimmed and compared without regard to case, and German words count too.
  // Unrecognised or missing texts fall to the other picture, as the last two cases show.
  EXPECT_TRUE(headerBackgroundPicture(QStringLiteral(" Weiblich ")).endsWith(QStringLiteral("therapist_female.webp")));
  EXPECT_TRUE(headerBackgroundPicture(QStringLiteral("frau")).endsWith(QStringLiteral("therapist_female.webp")));
  EXPECT_TRUE(headerBackgroundPicture(QStringLiteral("diverse")).endsWith(QStringLiteral("therapist_male.webp")));
  EXPECT_TRUE(headerBackgroundPicture(std::nullopt).endsWith(QStringLiteral("therapist_male.webp")));
  EXPECT_EQ(therapistInitials(ruleTherapist(1, "zuri", "berg")->therapist), QStringLiteral("ZB"));
}

// ---- calendar feed ----

TEST(CalendarFeed, TheTokenIsTwoRandomUuidsAndTheLinkEndsWithIt) {
  const QString token = newCalendarFeedToken();
  // The first UUID keeps its dashes, the second follows directly without them: 36 + 32 = 68
  // characters. The fixed 4 and the class [89ab] are the version and variant digits of a random
  // UUID, checked in both halves.
  static const QRegularExpression shape(QStringLiteral(
      "^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}[0-9a-f]{12}4[0-9a-f]{3}[89ab][0-9a-f]{15}$"));
  EXPECT_EQ(token.size(), 68);
  EXPECT_TRUE(shape.match(token).hasMatch()) << token.toStdString();
  EXPECT_NE(newCalendarFeedToken(), token);
  // The slash at the end of the base address must not be doubled in the link; the base is given
  // with one here.
  EXPECT_EQ(calendarFeedUrl(QStringLiteral("https://praxis.example/"), token),
            QStringLiteral("https://praxis.example/functions/v1/calendar_feed/Tolvane-Termine.ics?token=") + token);
  // An empty token counts like a missing one: no link at all, rather than one ending in "token=".
  EXPECT_EQ(calendarFeedUrl(QStringLiteral("https://praxis.example"), QString()), std::nullopt);
  EXPECT_EQ(calendarFeedUrl(QStringLiteral("https://praxis.example"), std::nullopt), std::nullopt);
}

// ---- the therapists page ----

TEST(TherapistList, ActiveFirstInactiveOnlyOnRequestAndTheUntrimmedNeedle) {
  const auto anna = ruleTherapist(1, "Anna", "Ost", true, {"Krankengymnastik"});
  const auto zuri = ruleTherapist(2, "Zuri", "Berg", false, {"Manuelle Therapie"});
  const auto ben = ruleTherapist(3, "Ben", "Lang", true, {"KG Gerät"});
  const QList<Shared<TherapistWithDetails>> all{anna, zuri, ben};
  EXPECT_EQ(filterTherapists(all, QString(), false), (QList<Shared<TherapistWithDetails>>{anna, ben}));
  // Zuri is second in the input but inactive, so she moves behind Ben.
  EXPECT_EQ(filterTherapists(all, QString(), true), (QList<Shared<TherapistWithDetails>>{anna, ben, zuri}));
  EXPECT_EQ(filterTherapists(all, QStringLiteral("   "), false).size(), 2);  // blanks filter nothing
  // The needle keeps its leading blank and matches inside "Zuri Berg". For " Zuri" nothing
  // precedes the first name, so the next search finds nobody. Trimming the needle would change
  // both results.
  EXPECT_EQ(filterTherapists(all, QStringLiteral(" Berg"), true), (QList<Shared<TherapistWithDetails>>{zuri}));
  EXPECT_TRUE(filterTherapists(all, QStringLiteral(" Zuri"), true).isEmpty());
  // The search also covers the names of the treatments and ignores case.
  EXPECT_EQ(filterTherapists(all, QStringLiteral("kranken"), true), (QList<Shared<TherapistWithDetails>>{anna}));
}

TEST(TherapistList, RequestChipWeekSummaryAndGrid) {
  EXPECT_EQ(absenceRequestChipText(1), QStringLiteral("Abwesenheits-Antrag"));
  EXPECT_EQ(absenceRequestChipText(2), QStringLiteral("2 Abwesenheits-Anträge"));
  auto t = ruleTherapist(1, "Anna", "Ost");
  t->therapist.rotationWeeks = 3;
  t->therapist.rotationAnchorDate = DateTime::local(2024, 1, 1);
  // From the anchor, Monday 1 January, to the 10th are 9 days: 9 / 7 = 1 full week, and 1 modulo 3
  // gives week index 1, counted from 0.
  const QDate today(2024, 1, 10);  // the second week of the rotation
  TherapistWorkingHours h;
  h.weekday = 5;  // Saturday
  h.weekIndex = 1;
  h.startTime = {9, 0};
  h.endTime = {12, 30};
  TherapistWorkingHours other = h;
  // Monday hours in week 0 of the rotation. They must not show in week 1, which is why the summary
  // expects "Montag: frei".
  other.weekday = 0;
  other.weekIndex = 0;
  t->workingHours = {h, other};
  const WeekSummary week = weekSummaryOf(*t, today);
  EXPECT_EQ(week.heading, QStringLiteral("Arbeitszeiten (aktuelle Woche)"));
  // Monday to Saturday each get a line even without hours; Sunday has none here.
  EXPECT_EQ(week.lines, (QStringList{QStringLiteral("Montag: frei"), QStringLiteral("Dienstag: frei"),
                                      QStringLiteral("Mittwoch: frei"), QStringLiteral("Donnerstag: frei"),
                                      QStringLiteral("Freitag: frei"), QStringLiteral("Samstag: 09:00–12:30 Uhr")}));
  // The taller card begins above 1200, not at it.
  EXPECT_EQ(therapistCardHeight(1201), 680);
  EXPECT_EQ(therapistCardHeight(1200), 600);
  EXPECT_EQ(therapistTileColumns(300), 2);
  EXPECT_EQ(therapistTileColumns(1100), 4);
  EXPECT_EQ(therapistTileColumns(3000), 6);
}

TEST(TherapistList, WhatTheCardSaysATherapistOffers) {
  auto t = ruleTherapist(1, "Anna", "Ost", true, {"Krankengymnastik", "Massage"});
  t->therapist.roles = QStringLiteral("heilpraktiker");
  t->therapist.serviceBlockIds = QStringLiteral("9,4");
  const QHash<qint64, QString> names{{4, QStringLiteral("Akupunktur")}, {9, QStringLiteral("Schröpfen")}};
  // The services appear only while heilpraktiker is the sole role; the treatments on the same
  // therapist are ignored then.
  EXPECT_EQ(therapistOfferText(*t, names, false).heading, QStringLiteral("Heilpraktiker-Leistungen"));
  // Stored as "9,4" but shown with 4 first: the output does not follow the stored order.
  EXPECT_EQ(therapistOfferText(*t, names, false).text, QStringLiteral("Akupunktur, Schröpfen"));
  t->therapist.roles = QStringLiteral("heilpraktiker,physiotherapist");
  // Once a physiotherapist role is added, the treatments take over and the services are no longer
  // listed.
  EXPECT_EQ(therapistOfferText(*t, names, false).text, QStringLiteral("Krankengymnastik, Massage"));
  t->treatments.clear();
  // The service ids are still set, but the text does not fall back to them.
  EXPECT_EQ(therapistOfferText(*t, names, false).text, QStringLiteral("keine"));
}

// ---- treatments tab ----

TEST(TreatmentAssignments, PhysiotherapyFirstSportTherapyForSportTherapistsAndTheSearch) {
  const auto make = [](const char* name, const char* kind, bool initial = false) {
    Treatment t;
    t.name = QString::fromUtf8(name);
    t.therapyType = QString::fromUtf8(kind);
    t.initialConsultation = initial;
    return t;
  };
  // Listed out of order on purpose, with sport therapy first. The initial consultation is
  // physiotherapy too but is never expected below: it cannot be assigned.
  const QList<Treatment> all{make("Reha-Sport", "sporttherapie"), make("KG", "physiotherapie"),
                             make("Erstgespräch", "physiotherapie", true), make("MT", "physiotherapie")};
  const auto names = [](const QList<OfferedTreatment>& list) {
    QStringList out;
    for (const auto& o : list) out << o.treatment.name;
    return out;
  };
  // The sport role is named first, yet physiotherapy leads: the groups have a fixed order
  // independent of the roles.
  EXPECT_EQ(names(offeredTreatments(all, {TherapistRole::sportTherapist, TherapistRole::physiotherapist}, QString())),
            (QStringList{"KG", "MT", "Reha-Sport"}));
  EXPECT_EQ(names(offeredTreatments(all, {TherapistRole::sportTherapist}, QString())), QStringList{"Reha-Sport"});
  // This search trims its needle, unlike the one on the therapists page, so " kg " finds "KG".
  EXPECT_EQ(names(offeredTreatments(all, {TherapistRole::physiotherapist}, QStringLiteral(" kg "))), QStringList{"KG"});
  EXPECT_EQ(offeredTreatments(all, {TherapistRole::physiotherapist}, QStringLiteral("   ")).size(), 2);
}

// ---- absence days ----

TEST(AbsenceYearSummaries, WorkingDaysWithoutHolidaysEachOnceAndRequestsLeftOut) {
  TherapistWithDetails t;
  t.therapist.vacationDays = 28;
  const auto absence = [](QDate from, QDate to, const char* reason, std::optional<QString> status = std::nullopt) {
    TherapistAbsence a;
    a.startDate = DateTime::local(from.year(), from.month(), from.day());
    // The end lies late on the last day, so that day belongs to the absence.
    a.endDate = DateTime::local(to.year(), to.month(), to.day(), 23, 59);
    a.reason = QString::fromUtf8(reason);
    a.status = status;
    return a;
  };
  // Friday 7 March to Tuesday 11 March 2025, with Monday a holiday: Friday and Tuesday.
  t.absences << absence(QDate(2025, 3, 7), QDate(2025, 3, 11), "Urlaub");
  // Overlapping the same Tuesday: counted once.
  t.absences << absence(QDate(2025, 3, 11), QDate(2025, 3, 11), "Krankheit");
  // Four working days that are only requested. Counted by mistake, they would raise the 2025 total
  // from 2 to 6.
  t.absences << absence(QDate(2025, 4, 1), QDate(2025, 4, 4), "Urlaub", QStringLiteral("requested"));
  TherapistAbsence gone = absence(QDate(2025, 5, 5), QDate(2025, 5, 5), "Urlaub");
  // A deleted absence stays in the list and has to be skipped by the count.
  gone.deleted = true;
  t.absences << gone;
  t.absences << absence(QDate(2024, 12, 30), QDate(2024, 12, 30), "Urlaub");
  const auto holiday = [](const QDate& d) { return d == QDate(2025, 3, 10); };
  // Weekdays count from Monday as 0, so the set is Monday to Friday and drops the weekend of 8 and
  // 9 March. The last argument is the day taken as today.
  const QList<AbsenceYearSummary> out = absenceYearSummaries(t, {0, 1, 2, 3, 4}, holiday, QDate(2025, 3, 8));
  ASSERT_EQ(out.size(), 2);
  EXPECT_EQ(out[0].year, 2025);  // newest first
  EXPECT_EQ(out[0].absenceDays, 2);
  EXPECT_EQ(out[0].daysByReason.value(AbsenceReason::vacation), 2);
  // The shared Tuesday counts under both reasons, so the reasons add up to 3 while the year has 2
  // absence days. Do not derive the total from the reasons.
  EXPECT_EQ(out[0].daysByReason.value(AbsenceReason::sickness), 1);
  EXPECT_EQ(out[0].upcomingVacationDays, 1);  // only the Tuesday lies after the 8th
  EXPECT_EQ(out[0].vacationAllowance, 28);
  EXPECT_EQ(out[1].year, 2024);
  // A therapist working Tuesdays only: the Friday does not count.
  EXPECT_EQ(absenceYearSummaries(t, {1}, holiday, QDate(2025, 3, 8))[0].absenceDays, 1);
}

}  // namespace
}  // namespace tolvane::staff
