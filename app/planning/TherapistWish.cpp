/*
 * Finds therapist names and role words in a German request text and derives the finder's and the
 * waitlist page's choices from them. parseTherapistWish splits the text into tokens, marks role
 * words, matches the remaining tokens against the names of active therapists and cuts the
 * recognised passages out of the text. Comparison runs on folded copies, while cutting uses
 * offsets into the original text. The later functions take the parsed wish or plain input structs
 * and return new values; applyWishTherapist alone changes state passed to it.
 */
#include "planning/TherapistWish.h"

#include "appointments/TherapistPredicates.h"
#include "appointments/TherapistSchedule.h"
#include "slotgrid/TherapistFilterChip.h"
#include "data/readmodels/PatientReadModels.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

namespace {

using Re = QRegularExpression;

// The lists are compared with folded tokens, so entries have to be lower case and without umlauts:
// "fuer", not "für".
QSet<QString> wordSet(const char* words) {
  QSet<QString> out;
  for (const QString& w : QString::fromLatin1(words).split(QLatin1Char(','), Qt::SkipEmptyParts)) out.insert(w.trimmed());
  return out;
}

// Ordinary wish words that name nobody (spelled or plain form).
const QSet<QString>& stopWords() {
  static const QSet<QString> words = wordSet(
      "mo,montag,montags,montgs,di,dienstag,dienstags,dinstag,mi,mittwoch,mittwochs,mitwoch,mitwochs,do,donnerstag,"
      "donnerstags,fr,freitag,freitags,fretag,fretags,freitg,freitgs,sa,samstag,samstags,so,sonntag,sonntags,sontag,"
      "januar,jan,februar,feb,maerz,marz,mar,april,apr,mai,juni,jun,juli,jul,august,aug,september,sep,sept,oktober,"
      "okt,november,nov,dezember,dez,uhr,ab,bis,um,gegen,ca,frueh,morgen,morgens,vormittag,vormittags,mittag,mittags,"
      "nachmittag,nachmittags,abend,abends,nacht,nachts,spaet,spaeter,spaeten,heute,uebermorgen,gestern,tag,tage,tags,"
      "ganzen,ganz,ganztags,woche,wochen,wochenende,wochentags,werktags,jeden,jede,jeder,immer,frei,zeit,zeiten,termin,"
      "termine,terminen,stunde,stunden,halb,viertel,kurzfristig,jederzeit,danach,davor,vor,nach,erst,schon,wieder,mal,"
      "pro,oft,ausser,ausgenommen,sonst,pause,nicht,kein,keine,asap,egal,wann,und,oder,sowie,bzw,bei,mit,zu,zum,zur,"
      "von,vom,am,an,im,in,auf,aus,der,die,das,den,dem,des,ein,eine,einen,einem,einer,nur,auch,noch,gern,gerne,bitte,"
      "kann,koennen,wenn,falls,mehr,hat,ist,sind,wird,moeglich,eher,besser,besten,also,ja,nein,ok,okay,sehr,gut,fuer,"
      "frau,herr,herrn,patient,patientin,therapeut,therapeutin,rezept,anrufen,telefon,schnell,wie");
  return words;
}

// Keyed by the "spelled" form of a token. A word listed here is refused by matchNameToken, so it
// can never count as a therapist's name.
const QHash<QString, TherapistRole>& roleWords() {
  static const QHash<QString, TherapistRole> words = [] {
    QHash<QString, TherapistRole> m;
    for (const QString& w : wordSet("physio,physios,physiotherapie,physiotherapeut,physiotherapeutin,kg,kgg,krankengymnastik"))
      m.insert(w, TherapistRole::physiotherapist);
    for (const QString& w : wordSet("sport,rehasport,sporttermin,sporttherapie,sporttherapeut,sporttherapeutin"))
      m.insert(w, TherapistRole::sportTherapist);
    for (const QString& w : wordSet("heilpraktiker,heilpraktikerin,hp")) m.insert(w, TherapistRole::heilpraktiker);
    return m;
  }();
  return words;
}

const QSet<QString>& salutations() {
  static const QSet<QString> words = wordSet("frau,herr,herrn,hr");
  return words;
}
const QSet<QString>& connectors() {
  static const QSet<QString> words = wordSet("und,oder,sowie,bzw");
  return words;
}
const QSet<QString>& rolePrepositions() {
  static const QSet<QString> words = wordSet("fuer,zur,zum,zu,bei,mit");
  return words;
}
const QSet<QString>& namePrepositions() {
  static const QSet<QString> words = wordSet("bei,mit,zu,von");
  return words;
}

// Handles lower-case letters only; callers lower the text first.
QString foldAccents(QString s) {
  for (QChar c : {QChar(u'é'), QChar(u'è'), QChar(u'ê')}) s.replace(c, QLatin1Char('e'));
  for (QChar c : {QChar(u'á'), QChar(u'à'), QChar(u'â')}) s.replace(c, QLatin1Char('a'));
  return s;
}

// "Whole" holds because the patterns passed in carry \A and \z themselves; match() alone would
// accept a hit anywhere.
bool matchesWhole(const Re& re, const QString& text) { return re.match(text).hasMatch(); }

}  // namespace

// Drops the umlaut dots, so "Müller" becomes "muller" and is found by someone typing "Muller";
// "Stephan" and "Stefan" both become "stefan".
QString foldNameForMatching(const QString& text) {
  QString s = text.toLower();
  s.replace(QChar(u'ä'), QLatin1Char('a')).replace(QChar(u'ö'), QLatin1Char('o')).replace(QChar(u'ü'), QLatin1Char('u'));
  s.replace(QChar(u'ß'), QStringLiteral("ss"));
  s = foldAccents(s);
  s.replace(QStringLiteral("ph"), QStringLiteral("f"));
  return s;
}

// Spells umlauts out, so "Müller" and "Mueller" both become "mueller". The "ph" stays, since the
// word lists are looked up in this form.
QString foldNameForMatchingAlt(const QString& text) {
  QString s = text.toLower();
  s.replace(QChar(u'ä'), QStringLiteral("ae")).replace(QChar(u'ö'), QStringLiteral("oe")).replace(QChar(u'ü'), QStringLiteral("ue"));
  s.replace(QChar(u'ß'), QStringLiteral("ss"));
  return foldAccents(s);
}

QString foldNameForMatchingAltPh(const QString& text) {
  return foldNameForMatchingAlt(text).replace(QStringLiteral("ph"), QStringLiteral("f"));
}

// Tokens are runs of letters, so digits, hyphens and dots separate them: "Müller-Wolf" gives two.
// Start and end refer to the original text, because folding can change a word's length ("ß"
// becomes "ss").
QList<WishToken> wishTokens(const QString& text) {
  static const Re letters(QStringLiteral("\\p{L}+"));
  QList<WishToken> out;
  auto it = letters.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    const QString t = m.captured(0);
    out << WishToken{m.capturedStart(), m.capturedEnd(), t, foldNameForMatchingAlt(t), foldNameForMatchingAltPh(t),
                     foldNameForMatching(t)};
  }
  return out;
}

// Both forms are tried because either spelling may be listed.
bool isWishStopword(const WishToken& token) {
  return stopWords().contains(token.spelled) || stopWords().contains(token.plain);
}

// True when one replaced, added or missing letter at most separates the two words: "maier" and
// "mayer" pass. Two swapped neighbours count as two replacements, so "meyer" and "myeer" fail.
bool withinOneEdit(const QString& a, const QString& b) {
  if (std::abs(a.size() - b.size()) >= 2) return false;
  qsizetype i = 0, j = 0;
  int edits = 0;
  while (i < a.size() && j < b.size()) {
    if (a[i] == b[j]) {
      ++i;
      ++j;
      continue;
    }
    if (++edits > 1) return false;
    // After a mismatch the longer word skips one letter, so the rest lines up again; with equal
    // lengths both move on.
    if (b.size() > a.size()) {
      ++j;
    } else if (a.size() == b.size()) {
      ++i;
      ++j;
    } else {
      ++i;
    }
  }
  // Letters left over at the end count as edits too: "mayer" against "mayers" ends the loop with 0
  // edits and one letter remaining, which makes 1.
  return edits + (a.size() - i) + (b.size() - j) < 2;
}

// Returns the ids of all therapists the token may mean, or an empty set. Exact matches win
// outright: if "Maier" exists, a therapist called "Mayer" is not added. Near matches are tried
// only when there is no exact one.
QSet<qint64> matchNameToken(const WishToken& token, const QList<TherapistNamePart>& parts, bool lastNamesOnly,
                            bool stopWordAllowed) {
  if (token.text.size() < 3 || roleWords().contains(token.spelled) || salutations().contains(token.spelled)) return {};
  const bool stop = isWishStopword(token);
  // A word such as "Mai" is normally the month. Where the caller allows it, after "Frau" for
  // example, it may still be a name, but then only by exact match.
  if (stop && !stopWordAllowed) return {};
  QSet<qint64> exact;
  for (const TherapistNamePart& p : parts) {
    if (lastNamesOnly && !p.lastName) continue;
    if (p.spelledPh == token.spelledPh || p.plain == token.plain) exact.insert(p.therapistId);
  }
  if (!exact.isEmpty() || stop) return exact;
  QSet<qint64> fuzzy;
  // Short words are kept out of near matching, since a single letter often separates different
  // names: "Lena" does not bring up "Lina".
  if (token.spelledPh.size() < 5) return fuzzy;
  for (const TherapistNamePart& p : parts) {
    if (lastNamesOnly && !p.lastName) continue;
    if ((p.spelledPh.size() >= 5 && withinOneEdit(token.spelledPh, p.spelledPh)) || withinOneEdit(token.plain, p.plain))
      fuzzy.insert(p.therapistId);
  }
  return fuzzy;
}

// Blank here means nothing but whitespace, dots and hyphens, or no gap at all. "Hr. Weber" belongs
// together, while the comma in "Anna, Weber" separates.
bool gapIsBlank(const WishToken& a, const WishToken& b, const QString& text) {
  static const Re blank(QStringLiteral("\\A[\\s.\\-]*\\z"));
  return matchesWhole(blank, text.mid(a.end, b.start - a.end));
}

// Extends the span over one preceding preposition, so that removing "Weber" from "bei Weber"
// leaves no lone "bei".
TextSpan spanWithPreposition(int first, int last, const QList<WishToken>& tokens, const QString& text,
                             const QSet<QString>& prepositions) {
  TextSpan span{tokens[first].start, tokens[last].end};
  if (first > 0 && prepositions.contains(tokens[first - 1].spelled) && gapIsBlank(tokens[first - 1], tokens[first], text))
    span.start = tokens[first - 1].start;
  return span;
}

// Joins role words linked by separators or connectors into runs of first and last token index.
// "Physio und Sport" gives the single run (0, 2), while "Physio Mo Sport" gives (0, 0) and (2, 2).
QList<QPair<int, int>> groupRoleTokens(const QList<int>& roleTokens, const QList<WishToken>& tokens, const QString& text) {
  static const Re connectorGap(QStringLiteral("\\A(?:[\\s,&+/]|und|oder|sowie|bzw\\.?)*\\z"), Re::CaseInsensitiveOption);
  QList<int> sorted = roleTokens;
  std::sort(sorted.begin(), sorted.end());
  QList<QPair<int, int>> runs;
  for (int index : sorted) {
    if (!runs.isEmpty()) {
      const int lastIndex = runs.last().second;
      const QString gap = text.mid(tokens[lastIndex].end, tokens[index].start - tokens[lastIndex].end);
      bool joins = matchesWhole(connectorGap, gap);
      // The pattern alone would also accept connectors written together, such as "undoder"; each
      // token in between has to be a connector by itself.
      for (int k = lastIndex + 1; joins && k < index; ++k) joins = connectors().contains(tokens[k].spelled);
      if (joins) {
        runs.last().second = index;
        continue;
      }
    }
    runs.append({index, index});
  }
  return runs;
}

// Removes the spans and repairs the punctuation around them. From "Mo, bei Weber, ab 10" the cut
// leaves "Mo, , ab 10"; dropping the blank before the mark gives "Mo,, ab 10", and merging the
// marks gives "Mo, ab 10".
QString cleanWishRest(const QString& text, QList<TextSpan> spans) {
  static const Re mergeGap(QStringLiteral("\\A[\\s,&+/]*(?:(?:und|oder|sowie|bzw\\.?)[\\s,&+/]*)?\\z"),
                           Re::CaseInsensitiveOption);
  static const Re blankRuns(QStringLiteral("[ \\t]{2,}"));
  static const Re blankBeforeMark(QStringLiteral("[ \\t]+([,;])"));
  static const Re doubleMark(QStringLiteral("[,;][ \\t]*([,;])"));
  static const Re lineEnd(QStringLiteral("[ \\t]+$"), Re::MultilineOption);
  static const Re ends(QStringLiteral("\\A[\\s,;]+|[\\s,;]+\\z"));
  // The merge compares each span with the last merged one only, so they have to be in order of
  // their start; role spans and name spans arrive one group after the other.
  std::stable_sort(spans.begin(), spans.end(), [](const TextSpan& a, const TextSpan& b) { return a.start < b.start; });
  QList<TextSpan> merged;
  for (const TextSpan& s : spans) {
    // Spans separated by just a connector become one, so the "und" in "Frau Weber und Herr Klein"
    // goes with the names.
    if (!merged.isEmpty() && (s.start <= merged.last().end ||
                              matchesWhole(mergeGap, text.mid(merged.last().end, s.start - merged.last().end)))) {
      merged.last().end = std::max(merged.last().end, s.end);
      continue;
    }
    merged << s;
  }
  QString rest;
  qsizetype at = 0;
  for (const TextSpan& s : merged) {
    if (s.start > at) rest += text.mid(at, s.start - at);
    at = std::max(at, s.end);
  }
  if (at < text.size()) rest += text.mid(at);
  // Works on blanks and tabs, not line breaks, so a text of several lines keeps its lines.
  rest.replace(blankRuns, QStringLiteral(" "));
  rest.replace(blankBeforeMark, QStringLiteral("\\1"));
  rest.replace(doubleMark, QStringLiteral("\\1"));
  rest.replace(lineEnd, QString());
  rest.replace(ends, QString());
  return rest;
}

// A QSet has no fixed order; walking the list gives a stable one. Therapists without an id are
// skipped.
QList<Therapist> keepInListOrder(const QSet<qint64>& ids, const QList<Therapist>& list) {
  QList<Therapist> out;
  for (const Therapist& t : list)
    if (t.id && ids.contains(*t.id)) out << t;
  return out;
}

// Text without any name or role word comes back unchanged in restText, without the clean-up.
// Otherwise the result holds the roles in order of mention and either one named therapist, several
// candidates, or neither.
TherapistWish parseTherapistWish(const QString& text, const QList<Therapist>& therapists) {
  TherapistWish empty;
  empty.restText = text;
  if (text.trimmed().isEmpty()) return empty;

  const QList<WishToken> tokens = wishTokens(text);
  QList<int> roleTokens;
  QSet<int> roleIndex;
  QList<TherapistRole> roles;
  for (int i = 0; i < tokens.size(); ++i) {
    const auto it = roleWords().constFind(tokens[i].spelled);
    if (it == roleWords().constEnd()) continue;
    roleTokens << i;
    roleIndex.insert(i);
    if (!roles.contains(*it)) roles << *it;
  }
  QList<TextSpan> spans;
  for (const auto& run : groupRoleTokens(roleTokens, tokens, text))
    spans << spanWithPreposition(run.first, run.second, tokens, text, rolePrepositions());

  // Inactive therapists and those without an id can be neither named nor proposed.
  QList<Therapist> active;
  for (const Therapist& t : therapists)
    if (t.active && t.id) active << t;
  static const Re nameSplit(QStringLiteral("[\\s\\-]+"));
  QList<TherapistNamePart> parts;
  for (const Therapist& t : active) {
    for (int last = 0; last < 2; ++last) {
      // Double names are split at blanks and hyphens as the tokens are, so either half of
      // "Müller-Wolf" is enough.
      for (const QString& part : (last ? t.lastName : t.firstName).split(nameSplit, Qt::SkipEmptyParts)) {
        // matchNameToken ignores tokens under three letters, so parts this short could at best
        // serve as near matches.
        if (part.trimmed().size() <= 2) continue;
        parts << TherapistNamePart{*t.id, last == 1, foldNameForMatchingAltPh(part), foldNameForMatching(part)};
      }
    }
  }

  struct Mention {
    QSet<qint64> ids;
    QString text;
  };
  QList<Mention> mentions;
  int i = 0;
  while (i < tokens.size()) {
    const bool salutation = salutations().contains(tokens[i].spelled);
    // k is the token to be matched as a name: the one after a salutation, otherwise the current
    // one.
    const int k = salutation ? i + 1 : i;
    const int next = i + 1;
    if (k >= tokens.size() || (salutation && !gapIsBlank(tokens[i], tokens[k], text))) {
      i = next;
      continue;
    }
    // After a salutation only last names count, and stop words are allowed. If nothing matches,
    // the loop moves on by one token, so the word after the salutation is tried again by itself,
    // first names included.
    QSet<qint64> ids = matchNameToken(tokens[k], parts, salutation, salutation);
    if (ids.isEmpty() || roleIndex.contains(k)) {
      i = next;
      continue;
    }
    int l = k;
    while (l + 1 < tokens.size() && gapIsBlank(tokens[l], tokens[l + 1], text) && !roleIndex.contains(l + 1)) {
      const QSet<qint64> more = matchNameToken(tokens[l + 1], parts);
      if (more.isEmpty()) break;
      // Neighbouring name words narrow the choice: with "Anna" matching {1, 2} and "Weber" {2, 3},
      // "Anna Weber" means 2. If nobody carries both names, the sets are united and all of them
      // stay possible.
      QSet<qint64> both = ids;
      both.intersect(more);
      if (both.isEmpty()) {
        ids.unite(more);
      } else {
        ids = std::move(both);
      }
      ++l;
    }
    // The mention's text starts at the name, for quoting in the hint; the span to be removed also
    // covers the salutation and a preposition before it.
    mentions << Mention{ids, text.mid(tokens[k].start, tokens[l].end - tokens[k].start)};
    spans << spanWithPreposition(i, l, tokens, text, namePrepositions());
    i = l + 1;
  }

  TherapistWish wish;
  if (!mentions.isEmpty()) {
    QSet<qint64> common = mentions.first().ids;
    QSet<qint64> all;
    for (const Mention& m : mentions) {
      common.intersect(m.ids);
      all.unite(m.ids);
    }
    // One therapist common to all mentions is the one meant: "Anna" {1} and "Weber" {1, 2} give 1.
    // With nobody in common, as in "Weber oder Klein", different people are named and all become
    // candidates.
    if (common.size() == 1) {
      wish.namedTherapist = keepInListOrder(common, active).value(0);
    } else if (common.isEmpty()) {
      wish.candidates = keepInListOrder(all, active);
    } else {
      wish.candidates = keepInListOrder(common, active);
      // More than one common id means that each mention has several, so the first mention is the
      // one quoted.
      for (const Mention& m : mentions)
        if (m.ids.size() > 1) {
          wish.ambiguousMention = m.text;
          break;
        }
    }
  }
  if (spans.isEmpty()) return empty;
  wish.roles = roles;
  wish.restText = cleanWishRest(text, spans);
  return wish;
}

bool hasSeveralCandidates(const TherapistWish& wish) { return wish.candidates.size() > 1; }

// A named therapist takes precedence. Without an ambiguous mention the candidates come from
// different names, so there is no single word to quote.
std::optional<QString> therapistWishHint(const TherapistWish& wish) {
  if (wish.namedTherapist) return QStringLiteral("Wunschtherapeut: ") + fullName(*wish.namedTherapist);
  if (!hasSeveralCandidates(wish)) return std::nullopt;
  if (!wish.ambiguousMention) return QStringLiteral("Mehrere Therapeuten genannt — bitte wählen");
  const qsizetype n = wish.candidates.size();
  const QString count = n == 2   ? QStringLiteral("zwei")
                        : n == 3 ? QStringLiteral("drei")
                        : n == 4 ? QStringLiteral("vier")
                                 : QStringLiteral("mehrere");
  return QStringLiteral("„") + *wish.ambiguousMention + QStringLiteral("“ passt auf ") + count +
         QStringLiteral(" Therapeuten — bitte wählen");
}

QString roleLabel(TherapistRole role) { return therapistRoleLabel(role, std::nullopt); }

// ---- the finder's decisions

QList<Therapist> activeTherapists(const QList<TherapistWithDetails>& schedules) {
  QList<Therapist> out;
  for (const TherapistWithDetails& s : schedules)
    if (s.therapist.active) out << s.therapist;
  return out;
}

// A pinned choice is not narrowed by role words. If nobody holds a requested role, the full list
// is returned, so a role word cannot empty the selection.
QList<Therapist> filterByRoleWords(const QList<Therapist>& therapists, const QList<TherapistRole>& roles, bool pinned) {
  if (roles.isEmpty() || pinned) return therapists;
  QList<Therapist> out;
  for (const Therapist& t : therapists) {
    const QList<TherapistRole> own = therapistRolesOf(t);
    if (std::any_of(roles.begin(), roles.end(), [&own](TherapistRole r) { return own.contains(r); })) out << t;
  }
  return out.isEmpty() ? therapists : out;
}

// Computes who can be chosen and what remains of the present selection. A prescription type takes
// the place of the role words; the two are not combined.
TherapistChoice restrictTherapistChoices(const TherapistChoiceInput& input) {
  QList<Therapist> eligible;
  for (const Therapist& t : activeTherapists(input.schedules))
    if (!input.patient || acceptsTherapistGender(*input.patient, t.gender)) eligible << t;
  eligible = input.prescriptionType ? therapistsOfType(eligible, input.prescriptionType)
                                    : filterByRoleWords(eligible, input.wishRoles, input.choicePinned);
  QList<Therapist> kept;
  // Without schedules there is nothing to check against, so the selection is kept as it is.
  if (input.schedules.isEmpty()) {
    kept = input.selectedTherapists;
  } else {
    for (const Therapist& selected : input.selectedTherapists) {
      // The entry is taken from the schedules, not from the old selection, so changed therapist
      // data comes along.
      const auto it = std::find_if(eligible.begin(), eligible.end(),
                                   [&selected](const Therapist& t) { return t.id && t.id == selected.id; });
      if (it != eligible.end()) kept << *it;
    }
    // With 3 selected and 2 and 5 eligible, the selection moves to 2. It stays empty only when
    // nobody is eligible.
    if (kept.isEmpty() && !eligible.isEmpty()) kept << eligible.first();
  }
  TherapistChoice out;
  out.therapists = eligible;
  out.selectedTherapists = kept;
  if (!kept.isEmpty()) out.selectedTherapist = kept.first();
  return out;
}

// Derives the visible hours from the working hours of the selected therapists, or of all when none
// is selected. Where no range can be formed, the hours keep their initial values.
VisibleHours fitHoursToTherapists(const VisibleHoursInput& input) {
  VisibleHours out;
  if (input.schedules.isEmpty()) {
    // Before loading has finished an empty list is no finding, so no message is set.
    if (input.therapistsLoaded) {
      out.toast = VisibleHours::Toast::info;
      out.toastText = QStringLiteral("Keine Therapeuten gefunden.");
    }
    return out;
  }
  // Holds pointers into input.schedules, valid for the duration of this call.
  QList<const TherapistWithDetails*> considered;
  for (const TherapistWithDetails& s : input.schedules)
    if (input.selectedIds.isEmpty() || (s.therapist.id && input.selectedIds.contains(*s.therapist.id)))
      considered << &s;
  if (considered.isEmpty()) {
    out.toast = VisibleHours::Toast::permissionDenied;
    out.toastText = QStringLiteral("Keinen passenden Therapeuten gefunden.");
    return out;
  }
  std::optional<TimeOfDay> earliest, latest;
  auto take = [&](const TimeOfDay& start, const TimeOfDay& end) {
    if (!earliest || start < *earliest) earliest = start;
    if (!latest || end > *latest) latest = end;
  };
  for (const TherapistWithDetails* s : considered) {
    for (const TherapistWorkingHours& h : s->workingHours) take(h.startTime, h.endTime);
    // Shifts widen the range in roster mode only; in other modes working hours alone decide.
    if (input.mode == SchedulingMode::roster)
      for (const TherapistShift& shift : s->shifts) take(shift.startTime, shift.endTime);
  }
  if (!earliest) return out;
  const int opening = earliest->hour;
  // The start is cut to the full hour and the end rounded up, so 08:30 to 17:15 shows 8 to 18,
  // while an end at 17:00 stays 17.
  const int closing = latest->hour + (latest->minute != 0 ? 1 : 0);
  if (opening < closing) {
    out.openingHour = opening;
    out.closingHour = closing;
  }
  return out;
}

// ---- the waitlist entry page

bool applyWishTherapist(WaitlistTherapistState& state, std::optional<qint64> id) {
  if (id) {
    // autoChosenId is left alone here: if the user had already picked this therapist by hand,
    // deleting the name from the text later does not clear that choice.
    if (id == state.selectedId) return false;
    state.selectedId = id;
    state.autoChosenId = id;
    return true;
  }
  // Clears only what the text itself had set. With 4 set from the text and then 9 picked by hand,
  // the ids differ and 9 stays.
  if (state.autoChosenId && state.autoChosenId == state.selectedId) {
    state.selectedId.reset();
    state.autoChosenId.reset();
    return true;
  }
  return false;
}

// Call on each text change and pass the returned state in again next time, since it carries the
// wish to compare with. With a fixed or single therapist the selection is left alone, but the hint
// is still worked out.
WaitlistTherapistUpdate onWaitlistAvailabilityTextChanged(const QString& text, const QList<Therapist>& therapists,
                                                          bool therapistFixed, bool singleTherapist,
                                                          const WaitlistTherapistState& state) {
  WaitlistTherapistUpdate out;
  out.state = state;
  const TherapistWish wish = parseTherapistWish(text, therapists);
  if (!therapistFixed && !singleTherapist)
    out.selectionChanged =
        applyWishTherapist(out.state, wish.namedTherapist ? wish.namedTherapist->id : std::optional<qint64>());
  const auto before = therapistWishHint(state.previousWish);
  const auto after = therapistWishHint(wish);
  const auto idOf = [](const TherapistWish& w) { return w.namedTherapist ? w.namedTherapist->id : std::nullopt; };
  // The ids are compared as well because the hint shows just the name: two therapists with the
  // same full name would give equal hints.
  out.hintChanged = before != after || idOf(state.previousWish) != idOf(wish);
  out.state.previousWish = wish;
  return out;
}

}  // namespace tolvane
