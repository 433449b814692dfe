#pragma once
// Who should treat the patient, read out of a request text: a therapist
// (after Frau or Herr, by first or last name, with one typing error or
// without umlauts) or a profession (Physio, KG, Heilpraktiker). The rest of
// the text, with the names and professions cut out, goes on to the
// availability reading.
//
// Also the hint texts of a wish and the decisions that follow from it: the
// therapists the finder offers, its visible hours, and the therapist the
// waitlist entry page picks by itself. They return values; the callers
// emit.

#include "model/Patient.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

struct TherapistWithDetails;

struct TherapistWish {
  std::optional<Therapist> namedTherapist;
  QList<Therapist> candidates;  // in the order of the given therapists
  std::optional<QString> ambiguousMention;
  QList<TherapistRole> roles;  // in order of first mention, no repeats
  QString restText;
};

// One run of letters of the text.
struct WishToken {
  qsizetype start = 0;
  qsizetype end = 0;
  QString text;
  QString spelled;    // ä → ae …
  QString spelledPh;  // and ph → f
  QString plain;      // ä → a …, ph → f
};

struct TherapistNamePart {
  qint64 therapistId = 0;
  bool lastName = false;
  QString spelledPh;
  QString plain;
};

struct TextSpan {
  qsizetype start = 0;
  qsizetype end = 0;
};

QString foldNameForMatching(const QString& text);
QString foldNameForMatchingAlt(const QString& text);
QString foldNameForMatchingAltPh(const QString& text);

// Reads the wish against the active therapists of `therapists` (active and
// with an id). Pure.
TherapistWish parseTherapistWish(const QString& text, const QList<Therapist>& therapists);

QList<WishToken> wishTokens(const QString& text);
// The ids of the therapists the token names.
QSet<qint64> matchNameToken(const WishToken& token, const QList<TherapistNamePart>& parts, bool lastNamesOnly = false,
                            bool stopWordAllowed = false);
bool withinOneEdit(const QString& a, const QString& b);
bool isWishStopword(const WishToken& token);
bool gapIsBlank(const WishToken& a, const WishToken& b, const QString& text);
TextSpan spanWithPreposition(int first, int last, const QList<WishToken>& tokens, const QString& text,
                             const QSet<QString>& prepositions);
QList<QPair<int, int>> groupRoleTokens(const QList<int>& roleTokens, const QList<WishToken>& tokens, const QString& text);
QString cleanWishRest(const QString& text, QList<TextSpan> spans);
QList<Therapist> keepInListOrder(const QSet<qint64>& ids, const QList<Therapist>& list);

// "Wunschtherapeut: …", "„Kurz“ passt auf zwei Therapeuten — bitte wählen",
// "Mehrere Therapeuten genannt — bitte wählen", or none.
std::optional<QString> therapistWishHint(const TherapistWish& wish);
bool hasSeveralCandidates(const TherapistWish& wish);

// "Physiotherapeut", "Heilpraktiker", "Sporttherapeut".
QString roleLabel(TherapistRole role);

// ---- the finder's decisions

// The schedules' therapists whose active flag is set, in schedule order.
QList<Therapist> activeTherapists(const QList<TherapistWithDetails>& schedules);

// Therapists having one of the roles; all of them when none has one, when
// no role is given or when the choice is pinned.
QList<Therapist> filterByRoleWords(const QList<Therapist>& therapists, const QList<TherapistRole>& roles, bool pinned);

struct TherapistChoiceInput {
  QList<TherapistWithDetails> schedules;
  std::optional<AppointmentType> prescriptionType;  // of the selected prescription
  std::optional<Patient> patient;
  QList<TherapistRole> wishRoles;
  bool choicePinned = false;
  QList<Therapist> selectedTherapists;
};
struct TherapistChoice {
  QList<Therapist> therapists;  // offered
  QList<Therapist> selectedTherapists;
  std::optional<Therapist> selectedTherapist;
};
TherapistChoice restrictTherapistChoices(const TherapistChoiceInput& input);

struct VisibleHoursInput {
  QList<TherapistWithDetails> schedules;
  bool therapistsLoaded = false;
  QList<qint64> selectedIds;
  SchedulingMode mode = SchedulingMode::fixed;
};
struct VisibleHours {
  enum class Toast { none, info, permissionDenied };
  Toast toast = Toast::none;
  QString toastText;
  std::optional<int> openingHour;
  std::optional<int> closingHour;
};
VisibleHours fitHoursToTherapists(const VisibleHoursInput& input);

// ---- the waitlist entry page's automatic therapist

struct WaitlistTherapistState {
  std::optional<qint64> selectedId;
  std::optional<qint64> autoChosenId;
  TherapistWish previousWish;
};
struct WaitlistTherapistUpdate {
  WaitlistTherapistState state;
  bool selectionChanged = false;
  bool hintChanged = false;
  bool needsRebuild() const { return selectionChanged || hintChanged; }
};
// Takes a named therapist as the selection unless the therapist is fixed
// or the practice has a single therapist; never clears one the user chose.
WaitlistTherapistUpdate onWaitlistAvailabilityTextChanged(const QString& text, const QList<Therapist>& therapists,
                                                          bool therapistFixed, bool singleTherapist,
                                                          const WaitlistTherapistState& state);
// Whether the selection changed.
bool applyWishTherapist(WaitlistTherapistState& state, std::optional<qint64> id);

}  // namespace tolvane
