/*
 * Turns the stored practice row into plain values and those values into setting rows whose
 * controls report changes through callbacks. Data flows one way: an office becomes a values
 * struct, the values decide which rows exist and what they show, and a user's choice leaves
 * through a callback without altering the values. A changed setting therefore becomes visible once
 * the caller builds new rows from new values. The amounts being typed are the one piece of state
 * kept across such rebuilds; bring them up to date with the same values before building the
 * patient rows. Row closures keep copies of values and callbacks, but just a pointer to the typed
 * amounts.
 */
#include "practice/settings/PracticeSections.h"

#include "model/DomainRules.h"
#include "ui/cards/SettingCards.h"
#include "ui/components/AnchoredPanel.h"  // complete for the choice fields built here

namespace tolvane::practice {

namespace {

// The code points lie in Unicode's private use area, so they have a meaning only in the icon font
// that assigns them.
constexpr ui::IconGlyph kPracticeIcon{0xE7EF};
constexpr ui::IconGlyph kPlanningIcon{0xE916};
constexpr ui::IconGlyph kSalutationIcon{0xE7FD};
constexpr ui::IconGlyph kHomeIcon{0xE88A};
constexpr ui::IconGlyph kMoneyIcon{0xE227};
constexpr ui::IconGlyph kPercentIcon{0xEB58};
constexpr ui::IconGlyph kCarIcon{0xE531};
constexpr ui::IconGlyph kEventBusyIcon{0xE615};
constexpr ui::IconGlyph kOnlineIcon{0xE80B};
constexpr ui::IconGlyph kBillingIcon{0xE84F};
constexpr ui::IconGlyph kLetterIcon{0xE158};
constexpr ui::IconGlyph kSenderIcon{0xE0BE};
constexpr ui::IconGlyph kScanIcon{0xE3AF};
constexpr ui::IconGlyph kWeekendIcon{0xE16B};
constexpr ui::IconGlyph kBreakIcon{0xE541};
constexpr ui::IconGlyph kTimesheetIcon{0xE192};
constexpr ui::IconGlyph kRosterIcon{0xE8EF};
constexpr ui::IconGlyph kRoomIcon{0xEB4F};

// Adapts a callback that takes its argument by value to the const-reference form the choice fields
// receive. T is deduced from the callback's exact signature.
template <class T>
std::function<void(const T&)> passOn(const std::function<void(T)>& f) {
  // The callback is copied into the closure, because the field calls it long after the caller's
  // reference is gone.
  return [f](const T& v) {
    // A callback left unset is skipped; calling an empty std::function would throw
    // std::bad_function_call.
    if (f) f(v);
  };
}

// The switch has no default, so a compiler that checks enum switches can point out a new policy
// without a label. Until it gets a case, such a value yields an empty text.
QString salutationLabel(const SalutationPolicy& p) {
  switch (p) {
    case SalutationPolicy::informal: return QStringLiteral("Patienten duzen (du)");
    case SalutationPolicy::formal: return QStringLiteral("Patienten siezen (Sie)");
    case SalutationPolicy::ask: return QStringLiteral("Patienten fragen");
  }
  return {};
}

QString noShowOptionLabel(const NoShowFeeOption& o) {
  switch (o) {
    case NoShowFeeOption::off: return QStringLiteral("Ausfallhonorar aus");
    case NoShowFeeOption::fixed: return QStringLiteral("Fester Betrag");
    case NoShowFeeOption::percent: return QStringLiteral("Prozent vom Termin");
  }
  return {};
}

// PracticeSettingsOperations.cpp holds the same three texts for its toast. Change both places
// together, or the option and its confirmation will differ.
QString insuranceScopeOptionLabel(const InsuranceScope& s) {
  switch (s) {
    case InsuranceScope::both: return QStringLiteral("Gesetzlich und privat");
    case InsuranceScope::privateOnly: return QStringLiteral("Nur privat");
    case InsuranceScope::statutoryOnly: return QStringLiteral("Nur gesetzlich");
  }
  return {};
}

// An amount field that commits on Enter or on leaving.
QWidget* amountField(const QString& key, const QString& label, ui::IconGlyph icon, ui::TextController& controller,
                     std::function<void(const QString&)> commit) {
  ui::IconTextFieldParams p;
  p.icon = icon;
  p.hint = label;
  p.placeholder = label;
  // The field works on a controller it does not own. The controller has to outlive the field,
  // which is why the callers pass members of PracticeAmountFields and not a local one.
  p.controller = &controller;
  // Leaving the field commits like Enter does, so an amount is not lost when the user simply
  // clicks elsewhere.
  p.saveOnLeaving = true;
  p.onSubmitted = std::move(commit);
  // The field is created without a parent; whoever receives the pointer takes over its ownership.
  auto* field = new ui::IconTextField(std::move(p));
  field->setObjectName(key);
  return field;
}

}  // namespace

// A const at namespace scope has internal linkage by default. The extern declaration in the
// included header is what lets other units use this frame, so the include must stay.
const SettingsSectionFrame kPracticePatientSectionFrame{QStringLiteral("practice-patient-settings-section"),
                                                        QStringLiteral("Praxis & Patienten"), kPracticeIcon,
                                                        QStringLiteral("Anrede, Abrechnung & Buchung"),
                                                        {QStringLiteral("Praxis & Patienten")}};
const SettingsSectionFrame kPlanningSectionFrame{QStringLiteral("planning-settings-section"), QStringLiteral("Kalender & Planung"),
                                                 kPlanningIcon, QStringLiteral("Wochenenden, Pausen, Planungsart & Räume"),
                                                 {QStringLiteral("Kalender & Planung")}};

// Flattens the stored row into what the section shows. Switches that were never stored read as
// false, while the fee and the travel time stay optional, so that "nothing stored" remains
// distinguishable from 0.
PracticePatientValues practicePatientValuesOf(const Office* office) {
  PracticePatientValues v;
  // Without an office the struct's own defaults are returned, so the section can be built before a
  // practice is there.
  if (!office) return v;
  v.salutation = salutationPolicyFromStored(office->patientSalutation);
  v.homeVisitsEnabled = office->homeVisitsEnabled.value_or(false);
  v.homeVisitFeeCents = office->homeVisitFeeCents;
  v.travelMinutes = office->homeVisitTravelMinutes;
  // Positional order is cents, mode, percent. Cents and percent are both optional numbers, so
  // swapping them would compile and go unnoticed.
  v.noShowFee = NoShowFee{office->noShowFeeCents, office->noShowFeeMode, office->noShowFeePercent};
  v.noShowsAsAppointments = office->noShowsAsAppointments.value_or(false);
  v.listNamesLastFirst = office->listNamesLastFirst.value_or(false);
  // Two columns feed this one value: the scope text and the GKV switch.
  // OfficeViewModel::updateInsuranceScope fills both in its change set for the same reason.
  v.insuranceScope = insuranceScopeFromText(office->insuranceScope, office->gkvEnabled);
  v.onlineBooking = onlineBookingOptionOf(*office);
  v.ownLetterStationery = office->usesOwnLetterStationery;
  v.hideSenderLine = office->hideLetterSenderLine.value_or(false);
  v.scanEngine = prescriptionScanEngineFromStored(office->scanEngine);
  return v;
}

// Compares the incoming stored values with those of the previous call, not with the text in the
// fields. With 1500 cents stored and "20" half typed, another call with 1500 leaves "20" alone; a
// call with 2000 replaces it by the text for 2000.
void PracticeAmountFields::follow(const PracticePatientValues& values) {
  if (!filled_ || values.homeVisitFeeCents != storedFee_) fee.setText(homeVisitFeeText(values.homeVisitFeeCents));
  // The fee is compared as a whole and apart from the home-visit fee, so a new home-visit fee does
  // not disturb a no-show amount being typed.
  if (!filled_ || values.noShowFee != storedNoShow_) noShowAmount.setText(noShowAmountText(values.noShowFee));
  // The flag is needed because storedFee_ starts as none, which is also a valid stored value. The
  // comparison alone could not tell a first call from an unchanged one.
  filled_ = true;
  // The new values are remembered after both comparisons; moved further up, they would equal
  // themselves and no text would be replaced again.
  storedFee_ = values.homeVisitFeeCents;
  storedNoShow_ = values.noShowFee;
}

// Here 0 stands for "no travel time", because the choice field works on plain numbers and has no
// empty option. The travel row turns it back into none before passing it on.
QString travelMinutesLabel(qint64 minutes) {
  return minutes == 0 ? QStringLiteral("Keine Fahrzeit") : QString::number(minutes) + QStringLiteral(" Minuten");
}

// Builds the list in display order. Optional rows appear or vanish by the values alone, so a
// change that affects them needs a fresh call. No widget is made here: each row carries a closure
// that builds its control when called.
QList<SettingsRow> practicePatientSettingsRows(const PracticePatientValues& v, PracticeAmountFields& fields,
                                               const PracticePatientCallbacks& on, bool onlineBookingSectionShown) {
  // Capturing the reference by value would copy the object, and typing would land in that copy.
  // The pointer keeps the closures on the caller's fields, which must therefore outlive the rows.
  PracticeAmountFields* f = &fields;
  QList<SettingsRow> rows;
  // Values and callbacks are captured by copy, since both parameters are references that may end
  // before the control is built. An existing row thus keeps showing the values it was made from.
  rows << SettingsRow{QStringLiteral("Patienten-Anrede"),
                      [v, on] {
                        return ui::makeSettingsChoiceField<SalutationPolicy>(
                            QStringLiteral("patient-salutation"), kSalutationIcon, v.salutation,
                            QStringLiteral("Patienten-Anrede"),
                            {SalutationPolicy::informal, SalutationPolicy::formal, SalutationPolicy::ask}, salutationLabel,
                            passOn(on.salutation));
                      },
                      false, QStringLiteral("Du oder Sie in E-Mails, Fragebogen und Patienten-App."), 3};
  rows << SettingsRow{QStringLiteral("Hausbesuche"),
                      [v, on] {
                        // The stored switch is a bool, shown as two named options and turned back
                        // into a bool when one is chosen.
                        return ui::makeSettingsChoiceField<HomeVisitsOption>(
                            QStringLiteral("home-visits"), kHomeIcon,
                            v.homeVisitsEnabled ? HomeVisitsOption::enabled : HomeVisitsOption::disabled,
                            QStringLiteral("Hausbesuche"), {HomeVisitsOption::enabled, HomeVisitsOption::disabled},
                            [](const HomeVisitsOption& o) {
                              return o == HomeVisitsOption::enabled ? QStringLiteral("Hausbesuche aktiv")
                                                                    : QStringLiteral("Hausbesuche aus");
                            },
                            [on](const HomeVisitsOption& o) {
                              if (on.homeVisitsEnabled) on.homeVisitsEnabled(o == HomeVisitsOption::enabled);
                            });
                      },
                      false, QStringLiteral("Termine beim Patienten zu Hause anbieten."), 3};
  // Fee and travel time belong to home visits and disappear with them. Hiding the rows calls no
  // callback, so switching home visits off does not itself ask for the stored fee or minutes to be
  // cleared.
  if (v.homeVisitsEnabled) {
    rows << SettingsRow{QStringLiteral("Hausbesuch-Pauschale"),
                        [f, on] {
                          // Each rebuilt field attaches to the same controller, which is how
                          // half-typed text survives a rebuild.
                          return amountField(QStringLiteral("home-visit-fee"), QStringLiteral("Hausbesuch-Pauschale"), kMoneyIcon,
                                             f->fee, [on](const QString& text) {
                                               // The text is converted on commit, not while typing,
                                               // so an unfinished amount is not passed on with
                                               // every key.
                                               if (on.homeVisitFee) on.homeVisitFee(euroCentsOf(text));
                                             });
                        },
                        false,
                        QStringLiteral("Aufschlag je Hausbesuch, wandert automatisch als Position auf die Rechnung."), 3};
    rows << SettingsRow{QStringLiteral("Fahrzeit für Hausbesuche"),
                        [v, on] {
                          // The stored optional minutes are first mapped to one of the offered
                          // options, because the field selects among fixed numbers and cannot show
                          // none.
                          return ui::makeSettingsChoiceField<qint64>(
                              QStringLiteral("home-visit-travel"), kCarIcon, travelMinutesOptionOf(v.travelMinutes),
                              QStringLiteral("Fahrzeit für Hausbesuche"), kTravelMinuteOptions, travelMinutesLabel,
                              [on](const qint64& minutes) {
                                // Choosing "Keine Fahrzeit" passes none, choosing "20 Minuten"
                                // passes 20. The explicit optional gives both branches a common
                                // type; nullopt and a bare number have none.
                                if (on.travelMinutes)
                                  on.travelMinutes(minutes == 0 ? std::nullopt : std::optional<qint64>(minutes));
                              });
                        },
                        false,
                        QStringLiteral("So viel Zeit wird vor und nach jedem Hausbesuch für Anfahrt und Abfahrt eingeplant — "
                                       "im Kalender schraffiert, dort wird nichts anderes gebucht."),
                        5};
  }
  // The closures below need just this part, so they copy the fee instead of the whole value set.
  const NoShowFee stored = v.noShowFee;
  rows << SettingsRow{
      QStringLiteral("Ausfallhonorar"),
      [stored, on] {
        return ui::makeSettingsChoiceField<NoShowFeeOption>(
            QStringLiteral("no-show-fee"), kEventBusyIcon, noShowFeeOptionFromStored(stored.mode),
            QStringLiteral("Ausfallhonorar"), {NoShowFeeOption::off, NoShowFeeOption::fixed, NoShowFeeOption::percent},
            noShowOptionLabel, [stored, on](const NoShowFeeOption& o) {
              // The mode alone changes: both stored amounts stay.
              NoShowFee next = stored;
              // With 2000 cents, 50 percent and a fixed amount stored, choosing percent passes
              // 2000, 50 and percent on. Switching back later finds the 2000 again.
              next.mode = storedName(o);
              if (on.noShowFee) on.noShowFee(next);
            });
      },
      false,
      QStringLiteral("Gebühr bei „Nicht erschienen\" oder „Zu spät abgesagt\", als fester Betrag oder Anteil am "
                     "Behandlungspreis."),
      3};
  // Without a stored mode there is no unit for an amount, so the field is left out. The test is on
  // the mode and not on the amounts, which may still be there.
  if (stored.mode) {
    // Every stored mode other than "percent" is shown as an amount in euros.
    const bool percent = stored.mode == QLatin1String("percent");
    rows << SettingsRow{QStringLiteral("Ausfallhonorar in Euro oder Prozent"),
                        [f, on, stored, percent] {
                          // One controller and one object name serve both units; just label and
                          // icon differ. The matching text comes from
                          // PracticeAmountFields::follow, so calling that before the rebuild keeps
                          // an old euro amount from appearing under the percent label.
                          return amountField(QStringLiteral("no-show-amount"),
                                             percent ? QStringLiteral("Ausfallhonorar in Prozent")
                                                     : QStringLiteral("Ausfallhonorar in Euro"),
                                             percent ? kPercentIcon : kMoneyIcon, f->noShowAmount,
                                             [on, stored](const QString& text) {
                                               // The typed text replaces part of the fee captured
                                               // when the row was built. After a change of mode the
                                               // row has to be rebuilt, or a commit would still
                                               // start from the earlier mode.
                                               if (on.noShowFee) on.noShowFee(noShowFeeAfterAmount(text, stored));
                                             });
                        },
                        false, QStringLiteral("Befüllt die Ausfallrechnung aus dem Termin-Detail vor."), 3};
  }
  rows << SettingsRow{QStringLiteral("Ausfälle auf der Rechnung"),
                      [v, on] {
                        // A plain switch needs no options or labels for its two states. The lambda
                        // guards against an unset callback, as passOn does for the choices.
                        return settingsSwitch(QStringLiteral("no-shows-as-appointments"), QStringLiteral("Als Termine berechnen"),
                                              v.noShowsAsAppointments, [on](bool b) {
                                                if (on.noShowsAsAppointments) on.noShowsAsAppointments(b);
                                              });
                      },
                      true,
                      QStringLiteral("„Nicht erschienen\" und „Zu spät abgesagt\" stehen wie normale Termine auf der Rechnung, "
                                     "statt als Ausfallhonorar."),
                      4};
  rows << SettingsRow{QStringLiteral("Namen in Listen"),
                      [v, on] {
                        return settingsSwitch(QStringLiteral("list-names-last-first"), QStringLiteral("Nachname zuerst"),
                                              v.listNamesLastFirst, [on](bool b) {
                                                if (on.listNamesLastFirst) on.listNamesLastFirst(b);
                                              });
                      },
                      true, QStringLiteral("Listen zeigen und sortieren „Müller, Zuri\" statt „Zuri Müller\"."), 3};
  // While booking is on, the online booking section shows the mode; without
  // that section the row stays, or booking could not be switched off again.
  if (v.onlineBooking == OnlineBookingOption::off || !onlineBookingSectionShown)
    rows << SettingsRow{QStringLiteral("Online-Buchung"),
                        [v, on] {
                          // While booking is off, this row is the way to turn it on. Once
                          // "confirm" or "instant" is stored and the other section is shown, the
                          // next rebuild drops the row, so the mode is not offered in two places.
                          return ui::makeSettingsChoiceField<OnlineBookingOption>(
                              QStringLiteral("online-booking"), kOnlineIcon, v.onlineBooking, QStringLiteral("Online-Buchung"),
                              {OnlineBookingOption::off, OnlineBookingOption::confirm, OnlineBookingOption::instant},
                              onlineBookingOptionLabel, passOn(on.onlineBooking));
                        },
                        false,
                        QStringLiteral("Patienten buchen selbst über die Patienten-App, sofort fest oder erst nach Bestätigung."),
                        3};
  rows << SettingsRow{QStringLiteral("Abrechnung"),
                      [v, on] {
                        return ui::makeSettingsChoiceField<InsuranceScope>(
                            QStringLiteral("insurance-scope"), kBillingIcon, v.insuranceScope, QStringLiteral("Abrechnung"),
                            {InsuranceScope::both, InsuranceScope::privateOnly, InsuranceScope::statutoryOnly},
                            insuranceScopeOptionLabel, passOn(on.insuranceScope));
                      },
                      false,
                      QStringLiteral("Gesetzlich und/oder privat versicherte Patienten; steuert Versichertenarten und die "
                                     "GKV-Abrechnung."),
                      3};
  rows << SettingsRow{QStringLiteral("Briefversand"),
                      [v, on] {
                        // The bool is shown as two named options; ownStationery corresponds to
                        // true both in the selection and in the callback.
                        return ui::makeSettingsChoiceField<LetterStationeryOption>(
                            QStringLiteral("letter-stationery"), kLetterIcon,
                            v.ownLetterStationery ? LetterStationeryOption::ownStationery : LetterStationeryOption::generated,
                            QStringLiteral("Briefversand"),
                            {LetterStationeryOption::generated, LetterStationeryOption::ownStationery},
                            [](const LetterStationeryOption& o) {
                              return o == LetterStationeryOption::ownStationery ? QStringLiteral("Eigenes Briefpapier")
                                                                                : QStringLiteral("Mit Briefkopf & Fußzeile");
                            },
                            [on](const LetterStationeryOption& o) {
                              if (on.ownLetterStationery) on.ownLetterStationery(o == LetterStationeryOption::ownStationery);
                            });
                      },
                      false,
                      QStringLiteral("Briefe mit erzeugtem Briefkopf oder auf eigenes vorbedrucktes Briefpapier drucken."), 3};
  // The sender line is a question just for preprinted paper. Returning to the generated letterhead
  // hides the row but passes nothing on, so the earlier choice is still there when own stationery
  // is chosen again.
  if (v.ownLetterStationery)
    rows << SettingsRow{QStringLiteral("Absenderzeile"),
                        [v, on] {
                          return ui::makeSettingsChoiceField<LetterSenderLineOption>(
                              QStringLiteral("letter-sender-line"), kSenderIcon,
                              v.hideSenderLine ? LetterSenderLineOption::hidden : LetterSenderLineOption::shown,
                              QStringLiteral("Absenderzeile"), {LetterSenderLineOption::shown, LetterSenderLineOption::hidden},
                              [](const LetterSenderLineOption& o) {
                                return o == LetterSenderLineOption::hidden
                                           ? QStringLiteral("Ausblenden (steht auf dem Briefpapier)")
                                           : QStringLiteral("Anzeigen");
                              },
                              [on](const LetterSenderLineOption& o) {
                                // The callback speaks of hiding, not of showing: "Anzeigen" passes
                                // false and "Ausblenden" passes true.
                                if (on.hideSenderLine) on.hideSenderLine(o == LetterSenderLineOption::hidden);
                              });
                        },
                        false,
                        QStringLiteral("Die kleine Absenderzeile über der Anschrift weglassen, wenn das eigene Briefpapier sie "
                                       "schon trägt."),
                        3};
  rows << SettingsRow{QStringLiteral("Rezept-Scan"),
                      [v, on] {
                        // The function label is also used with other types, such as the form
                        // kinds. The lambda fixes the argument type, so the right one is picked
                        // without a cast.
                        return ui::makeSettingsChoiceField<PrescriptionScanEngine>(
                            QStringLiteral("scan-engine"), kScanIcon, v.scanEngine, QStringLiteral("Rezept-Scan"),
                            {PrescriptionScanEngine::ai, PrescriptionScanEngine::ocr},
                            [](const PrescriptionScanEngine& e) { return label(e); }, passOn(on.scanEngine));
                      },
                      false,
                      QStringLiteral("KI liest das Rezeptfoto aus, oder Texterkennung auf dem Gerät ohne Übertragung des "
                                     "Bildes."),
                      3};
  return rows;
}

// Works like practicePatientValuesOf: no office gives the defaults, and a switch without a stored
// value counts as off.
PlanningValues planningValuesOf(const Office* office) {
  PlanningValues v;
  if (!office) return v;
  v.showWeekends = office->showWeekends.value_or(false);
  v.showBreaksAsAbsence = office->showBreaksAsAbsence.value_or(false);
  v.workingTimeApprovalRequired = office->workingTimeApprovalRequired.value_or(false);
  // The mode is derived from the whole office instead of one column here, so the rule stays in
  // schedulingModeOf.
  v.schedulingMode = schedulingModeOf(*office);
  v.roomManagementEnabled = office->roomManagementEnabled.value_or(false);
  return v;
}

namespace {

// A choice between two options that passes on whether the first one was taken.
SettingsRow twoWayRow(const QString& key, ui::IconGlyph icon, const QString& title, bool firstSelected, const QString& first,
                      const QString& second, const QString& description, std::function<void(bool)> onChanged) {
  // The default capture copies the parameters used inside, including those taken by reference.
  // This matters because callers pass temporary strings that are gone before the closure runs.
  return SettingsRow{title,
                     [=] {
                       // The choice runs over bool, where true is the first option and false the
                       // second. The selection, the label and the callback all rely on that
                       // meaning.
                       return ui::makeSettingsChoiceField<bool>(
                           key, icon, firstSelected, title, {true, false},
                           [first, second](const bool& b) { return b ? first : second; },
                           [onChanged](const bool& b) { if (onChanged) onChanged(b); });
                     },
                     false, description, 3};
}

}  // namespace

// Every row is present whatever the values are; they affect just the selection. Two of the
// settings are negated, because their first option describes the state in which the stored switch
// is off.
QList<SettingsRow> planningSettingsRows(const PlanningValues& v, const PlanningCallbacks& on) {
  QList<SettingsRow> rows;
  // The first option matches the stored switch directly, so value and callback go through without
  // a negation.
  rows << twoWayRow(QStringLiteral("show-weekends"), kWeekendIcon, QStringLiteral("Wochenenden"), v.showWeekends,
                    QStringLiteral("Wochenenden anzeigen"), QStringLiteral("Wochenenden ausblenden"),
                    QStringLiteral("Samstag und Sonntag im Kalender ein- oder ausblenden."), on.showWeekends);
  // Options in the order "plain", "as absence": the first one is not hatched.
  rows << twoWayRow(QStringLiteral("show-breaks-as-absence"), kBreakIcon, QStringLiteral("Pausen"), !v.showBreaksAsAbsence,
                    QStringLiteral("Pausen nicht hervorheben"), QStringLiteral("Pausen schraffiert"),
                    QStringLiteral("Pausen zwischen den Arbeitszeiten eines Tages (z. B. Mittagspause) im Kalender schraffiert "
                                   "wie eine Abwesenheit zeigen."),
                    [on](bool plain) { if (on.showBreaksAsAbsence) on.showBreaksAsAbsence(!plain); });
  // Selection and callback are both negated and have to stay so together; with one negation alone,
  // the field would show the opposite of what was just chosen.
  rows << twoWayRow(QStringLiteral("working-time-approval"), kTimesheetIcon, QStringLiteral("Stundenzettel"),
                    !v.workingTimeApprovalRequired, QStringLiteral("Admin schließt den Monat ab"),
                    QStringLiteral("Einreichen, Admin nimmt ab"),
                    QStringLiteral("Zeiterfassung: Mitarbeiter reichen ihren Monat ein, ein Admin nimmt ihn ab oder gibt ihn "
                                   "zurück. Sonst schließt ein Admin den Monat selbst ab."),
                    [on](bool adminCloses) {
                      // Choosing "Einreichen, Admin nimmt ab" is the second option, so adminCloses
                      // is false and true is passed on as "approval required".
                      if (on.workingTimeApprovalRequired) on.workingTimeApprovalRequired(!adminCloses);
                    });
  // This setting is an enum and not a switch, so it builds its own choice field instead of using
  // twoWayRow. It passes on whatever the field reports, without comparing it with the current
  // mode.
  rows << SettingsRow{QStringLiteral("Planungsart"),
                      [v, on] {
                        return ui::makeSettingsChoiceField<SchedulingMode>(
                            QStringLiteral("scheduling-mode"), kRosterIcon, v.schedulingMode, QStringLiteral("Planungsart"),
                            {SchedulingMode::fixed, SchedulingMode::roster},
                            [](const SchedulingMode& m) {
                              // A mode other than roster is labelled as fixed working times, so a
                              // third mode would need its own label here.
                              return m == SchedulingMode::roster ? QStringLiteral("Dienstplan")
                                                                 : QStringLiteral("Feste Arbeitszeiten");
                            },
                            passOn(on.schedulingMode));
                      },
                      false, QStringLiteral("Feste Arbeitszeiten je Therapeut oder Dienstplan mit wechselnden Schichten."), 3};
  // Not negated: the first option, "aktiv", stands for true.
  rows << twoWayRow(QStringLiteral("room-management"), kRoomIcon, QStringLiteral("Raumverwaltung"), v.roomManagementEnabled,
                    QStringLiteral("Raumverwaltung aktiv"), QStringLiteral("Raumverwaltung aus"),
                    QStringLiteral("Räume anlegen und Termine einem Raum zuordnen; Geräte-Leistungen ohne Therapeut werden "
                                   "möglich."),
                    on.roomManagementEnabled);
  return rows;
}

}  // namespace tolvane::practice
