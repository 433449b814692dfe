/*
 * Turns a practice record into the rows and the card of the billing and booking settings. The
 * ValuesOf functions copy office fields into plain structs, the row functions join these with the
 * callbacks into SettingsRow entries whose lambdas build the controls, and the section builder
 * filters the booking rows by the search text and lays out the rest. The rows keep no state that
 * follows a change: a control reports the choice through its callback, and the rows have to be
 * built again from new values. A callback may be unset; each is tested before it is called.
 */
#include "practice/settings/BillingBookingSections.h"

#include "data/sync/SyncManager.h"
#include "model/DomainRules.h"
#include "practice/settings/OnlineBookingRules.h"
#include "practice/settings/SettingsRules.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/cards/SettingCards.h"
#include "ui/components/AnchoredPanel.h"  // complete for the choice fields built here
#include "ui/feedback/Toast.h"
#include "ui/fields/Choices.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QClipboard>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QLabel>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kBillingIcon{0xE84F};
constexpr ui::IconGlyph kPhaseIcon{0xE8B5};
constexpr ui::IconGlyph kMapIcon{0xE55B};
constexpr ui::IconGlyph kOnlineIcon{0xE80B};
constexpr ui::IconGlyph kTodayIcon{0xE8DF};
constexpr ui::IconGlyph kStartIcon{0xE192};
constexpr ui::IconGlyph kEndIcon{0xE425};
constexpr ui::IconGlyph kWeekIcon{0xE916};
constexpr ui::IconGlyph kGapIcon{0xE8B4};

const QList<GkvBillingPhase> kPhases{GkvBillingPhase::test, GkvBillingPhase::trial, GkvBillingPhase::live};

// Makes the list by casting the positions 0 to size - 1 of the name table to the enum, which needs
// enum values that run from 0 without gaps, one for each name. A new state in the enum then
// appears in the menu by itself.
QList<GkvFederalState> allStates() {
  QList<GkvFederalState> states;
  for (std::size_t i = 0; i < EnumInfo<GkvFederalState>::names.size(); ++i) states << GkvFederalState(i);
  return states;
}

// Both ends are included: range(0, 5) gives the six values 0, 1, 2, 3, 4, 5. A `from` above `to`
// gives an empty list. `to` must stay below the largest value of T, because the loop ends only
// once i has gone past it.
template <class T>
QList<T> range(T from, T to) {
  QList<T> out;
  for (T i = from; i <= to; ++i) out << i;
  return out;
}

// A window end's choice: the stored "HH:mm" when it is one of the offered
// times, "Keine Einschränkung" for none.
QString windowChoiceOf(const std::optional<QString>& stored) {
  // A missing value and a blank one are treated alike, and both select the no limit entry. Other
  // text is passed on trimmed, so " 08:00 " selects "08:00".
  const QString t = stored.value_or(QString()).trimmed();
  return t.isEmpty() ? kNoWindowLimit : t;
}
// The way back from the menu to the stored value: the no limit entry becomes nullopt, so its
// display text is never handed on as a time.
std::optional<QString> windowValueOf(const QString& choice) {
  return choice == kNoWindowLimit ? std::nullopt : std::optional<QString>(choice);
}

// Builds each row as a child of the new body, which itself belongs to `parent`. The caller places
// the body in a layout and does not delete it.
QWidget* flowOf(const QList<SettingsRow>& rows, QWidget* parent) {
  auto* body = new QWidget(parent);
  auto* flow = new ui::FlowLayout(kSettingsRowSpacing, kSettingsRowSpacing, body);
  flow->setContentsMargins(0, 0, 0, 0);
  for (const SettingsRow& row : rows) flow->addWidget(buildSettingsRow(row, body));
  return body;
}

// The words a search is matched against, besides the rows themselves. This list has to stay above
// kOnlineBookingSectionFrame, which is initialised from it: globals of one source file are set up
// in the order of their definitions.
const QStringList kGeneralKeywords{QStringLiteral("Online-Buchung")};
const QStringList kLimitKeywords{QStringLiteral("Online-Buchung"), QStringLiteral("Grenzen je Patient")};
// "Webseite" and "iframe" are not captions of the link part built below; they let someone who
// searches for embedding the booking find it.
const QStringList kLinkKeywords{QStringLiteral("Online-Buchung"), QStringLiteral("Buchungslink"),
                                QStringLiteral("Link kopieren"), QStringLiteral("Webseite"), QStringLiteral("iframe")};

}  // namespace

// ---- statutory billing ----

const SettingsSectionFrame kGkvBillingSectionFrame{QStringLiteral("gkv-billing-settings-section"),
                                                   QStringLiteral("GKV-Abrechnung"), kBillingIcon,
                                                   QStringLiteral("Abrechnungsphase, Bundesland, Quittung, Bündelung"),
                                                   {QStringLiteral("GKV-Abrechnung")}};

// A null office gives the struct's defaults, with the trial phase, no state and both switches off,
// so callers can build rows before a practice is there.
GkvBillingValues gkvBillingValuesOf(const Office* office) {
  GkvBillingValues v;
  if (!office) return v;
  v.phase = gkvBillingPhaseFromStored(office->gkvBillingPhase);
  // The stored state and the one derived from the postal code are kept apart instead of being
  // merged here, because the field text has to tell which of the two it shows.
  v.storedState = gkvFederalStateFromText(office->gkvState);
  if (const std::optional<GermanFederalState> s = federalStateForZip(office->zip)) v.stateOfZip = gkvFederalStateOf(*s);
  // A setting that was never stored counts as off.
  v.receiptTwice = office->coPaymentReceiptDuplicate.value_or(false);
  v.bundlePreview = office->gkvBundlePreview.value_or(false);
  return v;
}

bool showsGkvBillingSection(const Office* office) {
  if (!office) return false;
  // Scope text and the separate flag are read together. Only a result of privateOnly hides the
  // section; any other scope shows it.
  return insuranceScopeFromText(office->insuranceScope, office->gkvEnabled) != InsuranceScope::privateOnly;
}

// The stored state wins even when the postal code points to another one. With a stored Hessen and
// a postal code in Bayern the field shows the label of Hessen without a suffix; with nothing
// stored it shows the label of Bayern followed by " (aus PLZ)".
std::optional<QString> gkvStateFieldText(const GkvBillingValues& v) {
  if (v.storedState) return label(*v.storedState);
  if (v.stateOfZip) return label(*v.stateOfZip) + QStringLiteral(" (aus PLZ)");
  return std::nullopt;
}

// The row lambdas capture `v` and `on` by value, since they can run after this function has
// returned and its reference parameters are gone.
QList<SettingsRow> gkvBillingSettingsRows(const GkvBillingValues& v, const GkvBillingCallbacks& on) {
  QList<SettingsRow> rows;
  rows << SettingsRow{QStringLiteral("Abrechnungsphase"),
                      [v, on] {
                        return ui::makeSettingsChoiceField<GkvBillingPhase>(
                            QStringLiteral("gkv_billing_phase"), kPhaseIcon, v.phase, QStringLiteral("Abrechnungsphase"),
                            kPhases, [](const GkvBillingPhase& p) { return label(p); },
                            [on](const GkvBillingPhase& p) { if (on.phase) on.phase(p); });
                      },
                      false,
                      QStringLiteral("Neue Praxen starten in der Erprobung: Die Daten gehen elektronisch, die Abrechnung "
                                     "parallel auf Papier, bis die Kasse das Ende der Erprobung meldet."),
                      4};
  rows << SettingsRow{QStringLiteral("Bundesland der Praxis"),
                      [v, on] {
                        // The menu lists the plain names; the closed field says
                        // where a state that is not stored comes from.
                        const QList<GkvFederalState> states = allStates();
                        // The parameters are filled by hand here, unlike in the phase row, because
                        // the closed field shows a text that need not be one of the options.
                        ui::SettingsChoiceFieldParams p;
                        p.key = QStringLiteral("gkv_state");
                        p.icon = kMapIcon;
                        p.valueLabel = gkvStateFieldText(v);
                        p.label = QStringLiteral("Bundesland der Praxis");
                        // Labels are added in the order of `states`, so the index the field
                        // reports later is valid for both lists. Sorting the labels alone would
                        // pass on the wrong state.
                        for (GkvFederalState s : states) p.optionLabels << label(s);
                        // The field reports a position, not a state. The lambda keeps its own copy
                        // of the list to translate it, and an index outside the list, such as -1,
                        // is dropped without a call.
                        p.onChanged = [states, on](int i) {
                          if (on.state && i >= 0 && i < states.size()) on.state(states[i]);
                        };
                        return new ui::SettingsChoiceField(std::move(p));
                      },
                      false,
                      QStringLiteral("Bestimmt, welche Datenannahmestelle der Kasse die Abrechnung bekommt. Wird aus der PLZ "
                                     "der Praxis ermittelt — nur ändern, wenn das nicht stimmt."),
                      4};
  rows << SettingsRow{QStringLiteral("Quittung zweifach drucken"),
                      [v, on] {
                        return settingsSwitch(QStringLiteral("co_payment_receipt_duplicate"),
                                              QStringLiteral("Quittung zweifach"), v.receiptTwice,
                                              [on](bool b) { if (on.receiptTwice) on.receiptTwice(b); });
                      },
                      true,
                      QStringLiteral("Beim Kassieren der Zuzahlung druckt Tolvane zwei Seiten: ein Exemplar für den "
                                     "Patienten und eines für die Praxis. Abgelegt wird die Quittung immer in der "
                                     "Patientenakte."),
                      4};
  rows << SettingsRow{QStringLiteral("Kassen-Bündelung zeigen"),
                      [v, on] {
                        return settingsSwitch(QStringLiteral("gkv_bundle_preview"),
                                              QStringLiteral("Bündelung für das Abrechnungszentrum"), v.bundlePreview,
                                              [on](bool b) { if (on.bundlePreview) on.bundlePreview(b); });
                      },
                      true,
                      QStringLiteral("Die Abrechnung zeigt die fertigen Kassenrezepte je Annahmestelle und Kasse und druckt "
                                     "eine Liste mit Preis, Zuzahlung und Forderung zum Mitschicken. Das ist keine "
                                     "Kassenabrechnung: Tolvane übermittelt nichts an die Kassen, abrechnen muss weiter das "
                                     "Abrechnungszentrum."),
                      7};
  return rows;
}

// ---- online booking ----

const SettingsSectionFrame kOnlineBookingSectionFrame{QStringLiteral("online-booking-settings-section"),
                                                      QStringLiteral("Online-Buchung"), kOnlineIcon,
                                                      QStringLiteral("Modus, Ersttermine, Grenzen & Link"), kGeneralKeywords};

// A null office gives booking switched off, no window, no limits and no public id; without that id
// the section still builds.
OnlineBookingValues onlineBookingValuesOf(const Office* office) {
  OnlineBookingValues v;
  if (!office) return v;
  // The mode is worked out from the whole office record, while the fields below are copied one to
  // one.
  v.mode = onlineBookingOptionOf(*office);
  v.sameDay = office->onlineBookingSameDay;
  v.from = office->firstAppointmentFrom;
  v.until = office->firstAppointmentUntil;
  v.maxPerWeek = office->onlineBookingMaxPerWeek;
  v.minGapDays = office->onlineBookingMinGapDays;
  v.publicId = office->publicId;
  return v;
}

QList<SettingsRow> onlineBookingGeneralRows(const OnlineBookingValues& v, const OnlineBookingCallbacks& on) {
  QList<SettingsRow> rows;
  rows << SettingsRow{QStringLiteral("Online-Buchung"),
                      [v, on] {
                        return ui::makeSettingsChoiceField<OnlineBookingOption>(
                            QStringLiteral("online_booking_mode"), kOnlineIcon, v.mode, QStringLiteral("Online-Buchung"),
                            {OnlineBookingOption::off, OnlineBookingOption::confirm, OnlineBookingOption::instant},
                            formatOnlineBookingOption, [on](const OnlineBookingOption& o) { if (on.mode) on.mode(o); });
                      },
                      false,
                      QStringLiteral("Sofort verbindlich oder erst nach Bestätigung durch die Praxis; „aus\" beendet die "
                                     "Online-Buchung."),
                      3};
  rows << SettingsRow{QStringLiteral("Buchung am selben Tag"),
                      [v, on] {
                        // A yes or no setting shown as a two-entry menu instead of a switch, so
                        // that each answer can have its own wording from formatSameDayOption.
                        return ui::makeSettingsChoiceField<bool>(
                            QStringLiteral("online_booking_same_day"), kTodayIcon, v.sameDay,
                            QStringLiteral("Buchung am selben Tag"), {false, true}, formatSameDayOption,
                            [on](const bool& b) { if (on.sameDay) on.sameDay(b); });
                      },
                      false,
                      QStringLiteral("Standard: Patienten buchen online frühestens für den nächsten Tag — so bleibt der "
                                     "heutige Tag planbar. „Auch heute erlaubt\" zeigt auch die restlichen freien Zeiten "
                                     "von heute."),
                      5};
  // One builder for both ends of the window; `start` selects title, key, icon, stored value and
  // help text. This outer lambda may capture by reference because it is called only inside this
  // function. The lambdas nested in it are kept in the row and therefore hold copies.
  const auto windowRow = [&](bool start) {
    const QString title = start ? QStringLiteral("Ersttermine online ab") : QStringLiteral("Ersttermine online bis");
    return SettingsRow{
        title,
        [v, on, start, title] {
          return ui::makeSettingsChoiceField<QString>(
              start ? QStringLiteral("first_appointment_from") : QStringLiteral("first_appointment_until"),
              start ? kStartIcon : kEndIcon, windowChoiceOf(start ? v.from : v.until), title,
              firstAppointmentTimeChoices(), formatFirstAppointmentTimeOption, [v, on, start](const QString& choice) {
                // The changed end goes together with the other end's value.
                if (!on.window) return;
                // The callback takes the whole window, so the untouched end is filled in from `v`.
                // With "08:00" to "12:00" stored, choosing "09:00" as the start passes ("09:00",
                // "12:00"), and choosing no limit passes (none, "12:00"). The untouched end is the
                // one captured when the row was built, which is why the rows must be rebuilt after
                // a change: old ones would send the former value again.
                if (start)
                  on.window(windowValueOf(choice), v.until);
                else
                  on.window(v.from, windowValueOf(choice));
              });
        },
        false,
        start ? QStringLiteral("Nur für neue Patienten: Der erste Termin muss in einer Zeit liegen, in der die Rezeption "
                               "besetzt ist — frühester Beginn.")
              : QStringLiteral("Nur für neue Patienten: spätestes Ende des ersten Termins. Bestandspatienten sehen alle "
                               "Zeiten."),
        4};
  };
  rows << windowRow(true) << windowRow(false);
  return rows;
}

QList<SettingsRow> onlineBookingLimitRows(const OnlineBookingValues& v, const OnlineBookingCallbacks& on) {
  // The menus use 0 for no limit, while the callback expects an empty optional: 0 becomes nullopt,
  // 3 stays 3.
  const auto none0 = [](qint64 n) { return n == 0 ? std::nullopt : std::optional<qint64>(n); };
  QList<SettingsRow> rows;
  rows << SettingsRow{QStringLiteral("Termine pro Woche"),
                      [v, on, none0] {
                        // No stored limit selects the entry 0. As with the window, both limits
                        // travel together: with 2 per week and a gap of 1 stored, choosing 0 here
                        // passes (none, 1), which lifts the weekly limit and keeps the gap.
                        return ui::makeSettingsChoiceField<int>(
                            QStringLiteral("online_booking_max_per_week"), kWeekIcon, int(v.maxPerWeek.value_or(0)),
                            QStringLiteral("Termine pro Woche"), range(0, 5), formatMaxPerWeekOption,
                            [v, on, none0](const int& n) { if (on.limits) on.limits(none0(n), v.minGapDays); });
                      },
                      false,
                      QStringLiteral("Höchstens so viele Termine je Patient und Kalenderwoche (Mo–So) über die "
                                     "Online-Buchung. Bestehende Termine zählen mit; „Unbegrenzt\" = keine Grenze."),
                      4};
  rows << SettingsRow{QStringLiteral("Freie Tage zwischen Terminen"),
                      [v, on, none0] {
                        // The counterpart for the second argument: with the same stored values,
                        // choosing 3 passes (2, 3) and choosing 0 passes (2, none).
                        return ui::makeSettingsChoiceField<int>(
                            QStringLiteral("online_booking_min_gap_days"), kGapIcon, int(v.minGapDays.value_or(0)),
                            QStringLiteral("Freie Tage zwischen Terminen"), range(0, 7), formatMinGapDaysOption,
                            [v, on, none0](const int& n) { if (on.limits) on.limits(v.maxPerWeek, none0(n)); });
                      },
                      false,
                      QStringLiteral("So viele Kalendertage müssen zwischen zwei Terminen eines Patienten frei bleiben — "
                                     "bei „1 freier Tag\" also frühestens übermorgen wieder. „Kein Abstand\" erlaubt auch "
                                     "zwei Termine am selben Tag."),
                      5};
  return rows;
}

void copyOnlineBookingLink(QWidget* context, const QString& link) {
  QGuiApplication::clipboard()->setText(link);
  // The toast is optional. Without a toast service the link is still on the clipboard, only
  // without a message.
  if (ui::ToastService* toasts = ui::toastServiceOrNull()) toasts->showInfo(context, QStringLiteral("Buchungslink kopiert."));
}

QWidget* buildOnlineBookingSection(const OnlineBookingValues& v, const OnlineBookingCallbacks& on, const QString& query,
                                   const QString& webApp) {
  // Each group is filtered with its own keywords, so a search can leave one of them and empty the
  // other.
  const QList<SettingsRow> general = filterSettingsBySearch(query, onlineBookingGeneralRows(v, on), kGeneralKeywords);
  const QList<SettingsRow> limits = filterSettingsBySearch(query, onlineBookingLimitRows(v, on), kLimitKeywords);
  // The link part is no SettingsRow and does not pass through the filter above, so it needs its
  // own test. A query without search words shows it; otherwise the query has to match one of its
  // keywords.
  const bool withLink = ui::settingsSearchTokens(query).isEmpty() || ui::settingsTextMatches(query, kLinkKeywords);
  // Decided before the first widget is created, so the null result leaves nothing behind to
  // delete. Callers have to expect null.
  if (general.isEmpty() && limits.isEmpty() && !withLink) return nullptr;

  // Created without a parent; it is handed to settingsSectionCard at the end.
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  if (!general.isEmpty()) column->addWidget(flowOf(general, body));
  // The heading depends on the rows below it, so a search that removes them all leaves no lone
  // title.
  if (!limits.isEmpty()) {
    auto* heading = new ui::SmallTitleText(QStringLiteral("Grenzen je Patient"), {}, body);
    heading->setObjectName(QStringLiteral("online-booking-limits-heading"));
    column->addWidget(heading);
    column->addWidget(flowOf(limits, body));
  }
  if (withLink) {
    auto* part = new QWidget(body);
    // The container has this name with or without a link; the names set inside tell the two cases
    // apart.
    part->setObjectName(QStringLiteral("online_booking_url"));
    auto* pl = new QVBoxLayout(part);
    pl->setContentsMargins(0, 0, 0, 0);
    pl->setSpacing(8);
    const std::optional<QString> link = buildOnlineBookingLink(webApp, v.publicId);
    // Without a link the part stays visible and explains why, instead of vanishing from the card.
    if (link) {
      pl->addWidget(new ui::SmallTitleText(QStringLiteral("Buchungslink"), {}, part));
      auto* text = new QLabel(*link, part);
      text->setObjectName(QStringLiteral("online-booking-link"));
      text->setTextInteractionFlags(Qt::TextSelectableByMouse);
      text->setWordWrap(true);
      QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
      text->setFont(mono);
      // Limits the label to two lines of the fixed-width font plus 2 pixels: a line spacing of 17
      // gives 17 * 2 + 2 = 36. The copy button takes the full link from the string, however much
      // of it the label shows.
      text->setMaximumHeight(QFontMetrics(mono).lineSpacing() * 2 + 2);
      // Works on a copy of the label's palette and replaces the text colour alone, so the other
      // colours stay as inherited.
      QPalette palette = text->palette();
      palette.setColor(QPalette::WindowText, ui::themeSmallBodyStyle(part).color);
      text->setPalette(palette);
      pl->addWidget(text);
      ui::ButtonParams copy;
      copy.label = QStringLiteral("Link kopieren");
      // The click comes after `link` has gone out of scope, so the lambda gets its own copy of the
      // string. `part` can be captured as a plain pointer because the button is its child and does
      // not outlive it.
      const QString url = *link;
      copy.onPressed = [part, url] { copyOnlineBookingLink(part, url); };
      auto* button = new ui::AppButton(ui::ButtonKind::outline, std::move(copy), part);
      button->setObjectName(QStringLiteral("online-booking-copy-link"));
      // The alignment keeps the button at its natural width; without it the layout would stretch
      // it across the card.
      pl->addWidget(button, 0, Qt::AlignLeft);
    } else {
      auto* note = new ui::BodyText(QStringLiteral("Die Praxis-Kennung ist noch nicht geladen — der Link erscheint nach dem "
                                                   "nächsten Abgleich."),
                                    {}, part);
      note->setObjectName(QStringLiteral("online-booking-link-missing"));
      pl->addWidget(note);
    }
    column->addWidget(part);
  }
  return settingsSectionCard(kOnlineBookingSectionFrame, body);
}

}  // namespace tolvane::practice
