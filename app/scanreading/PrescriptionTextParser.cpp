/*
 * Reads the recognised lines of one scanned form into JSON values, found keywords, a score and a
 * plausibility flag. parsePrescriptionOcr drives it: buildScanText prepares raw and normalised
 * text once, then separate readers search that ScanText without changing it. A reader searches the
 * text with patterns or lets findLabelValues gather candidates around a printed label, and checks
 * each candidate before accepting it. Values that aren't found stay out of the JSON. The name must
 * be read before the addresses, because its line tells which address is the patient's. The readers
 * share one locked cache of compiled patterns.
 */
#include "scanreading/PrescriptionTextParser.h"

#include "scanreading/ScanTextRules.h"

#include <QHash>
#include <QMutex>
#include <QRegularExpression>

#include <algorithm>
#include <unordered_map>
#include <cmath>

namespace tolvane::scanreading {

namespace {

// Every pattern once: compiled at its first use, then only read. The map's
// nodes never move, so a reference stays good while others are added.
const QRegularExpression& re(const QString& pattern, bool ci) {
  static QMutex mutex;
  static std::unordered_map<QString, QRegularExpression> cache;
  // The prefix keeps the two compilations of one pattern apart; without it, whichever case setting
  // came first would serve both.
  const QString key = (ci ? QStringLiteral("i:") : QStringLiteral("s:")) + pattern;
  QMutexLocker lock(&mutex);
  auto it = cache.find(key);
  // The key is the pattern as written, so the translation by ecmaPattern runs only when a pattern
  // is first compiled.
  if (it == cache.end())
    it = cache
             .emplace(key, QRegularExpression(ecmaPattern(pattern), ci ? QRegularExpression::CaseInsensitiveOption
                                                                      : QRegularExpression::NoPatternOption))
             .first;
  return it->second;
}
const QRegularExpression& ci(const QString& p) { return re(p, true); }
const QRegularExpression& cs(const QString& p) { return re(p, false); }
// Both macros need a string literal. Patterns put together at run time go through ci() or cs()
// directly.
#define CI(p) ci(QStringLiteral(p))
#define CS(p) cs(QStringLiteral(p))

// Finds a match anywhere in the text, so a pattern that must cover the whole text has to carry its
// own anchors.
bool test(const QRegularExpression& r, const QString& text) { return r.match(text).hasMatch(); }

QString collapse(const QString& text) { return QString(text).replace(CS(R"(\s+)"), QStringLiteral(" ")).trimmed(); }

// Removes every match of the pattern, so callers pass one alternative anchored at the start and
// one at the end.
QString stripEdges(QString text, const QRegularExpression& edges) { return text.remove(edges).trimmed(); }

QString dateText(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

double overlap(const OcrLine& a, const OcrLine& b) { return std::min(a.right(), b.right()) - std::max(a.left, b.left); }

// Picks the line below with the widest horizontal overlap; on a tie the earlier one stays.
std::optional<QString> lineBelow(const ScanText& t, int i) {
  const OcrLine& line = t.lines[i];
  int best = -1;
  double bestOverlap = 0;
  for (int j = 0; j < t.lines.size(); ++j) {
    if (j == i) continue;
    const double gap = t.lines[j].top - line.bottom();
    // The window scales with the label's height, and the negative part lets slightly overlapping
    // boxes count as below. A label with top 0.10 and height 0.02 ends at 0.12 and accepts tops
    // from 0.116 to 0.16.
    if (gap < -0.2 * line.height || gap > 2 * line.height) continue;
    const double o = overlap(line, t.lines[j]);
    if (o > 0 && o > bestOverlap) best = j, bestOverlap = o;
  }
  if (best < 0) return std::nullopt;
  return cleanValue(t.lines[best].text);
}

// Returns the first fitting line in list order, without comparing distances. If that line has no
// usable value the answer is empty; later lines aren't tried.
std::optional<QString> lineRightOf(const ScanText& t, int i) {
  const OcrLine& line = t.lines[i];
  for (int j = 0; j < t.lines.size(); ++j) {
    if (j == i) continue;
    const OcrLine& o = t.lines[j];
    // Same row means centres less than 0.6 label heights apart. The boxes may overlap by 0.01 of
    // the image width, and the gap must stay under 0.2, which keeps distant columns out.
    if (std::abs(o.centre() - line.centre()) < 0.6 * line.height && o.left >= line.right() - 0.01 &&
        o.left - line.right() < 0.2)
      return cleanValue(o.text);
  }
  return std::nullopt;
}

// Indices of lines in the same column above or below line i, nearest first in both directions.
// Distances run from top edge to top edge, and maxGap is a fraction of the image height.
QList<int> nearbyLines(const ScanText& t, int i, bool below, double maxGap) {
  const OcrLine& line = t.lines[i];
  QList<int> out;
  for (int j = 0; j < t.lines.size(); ++j) {
    if (j == i) continue;
    const double d = below ? t.lines[j].top - line.top : line.top - t.lines[j].top;
    // Tops within 0.4 line heights of each other count as the same row, so a neighbour at the side
    // is not taken for a line above or below.
    if (d > 0.4 * line.height && d <= maxGap && sameColumn(line, t.lines[j])) out << j;
  }
  std::stable_sort(out.begin(), out.end(), [&t, below](int a, int b) {
    return below ? t.lines[a].top < t.lines[b].top : t.lines[a].top > t.lines[b].top;
  });
  return out;
}

// Repairs number-like words one by one. Splitting and joining at single spaces keeps runs of
// blanks as they were.
QString fixLine(const QString& text) {
  QStringList pieces = text.split(u' ');
  for (QString& p : pieces) p = digitToken(p);
  return pieces.join(u' ');
}

// ---- F, T, I: form type, insurance type, insurer ----

std::optional<QString> formType(const QString& n) {
  // n must be normalised text, since the words are compared as plain lower-case substrings with
  // umlauts written out.
  const auto has = [&n](std::initializer_list<const char*> words) {
    for (const char* w : words)
      if (n.contains(QLatin1String(w))) return true;
    return false;
  };
  // The first hit wins, so the order is a ranking. Special forms come before the statutory one: a
  // text with both "entlassmanagement" and "diagnosegruppe" gives discharge_management. Moving the
  // statutory test up would hide them.
  if (has({"blankoverordnung", "blanko-vo"})) return QStringLiteral("statutory_blanko");
  if (has({"entlassmanagement", "entlassverordnung"})) return QStringLiteral("discharge_management");
  if (has({"zahnaerztlich", "zahnarzt", "kieferorthopaed"})) return QStringLiteral("dentist");
  if (has({"berufsgenossenschaft", "unfallversicherungstraeger", "durchgangsarzt", "arbeitsunfall", "unfalltag"}) ||
      test(CS(R"(\bf\s?2400\b)"), n))
    return QStringLiteral("professional_association");
  // The lookahead skips "bundeswehrkrankenhaus" and "bundeswehrzentralkrankenhaus", so naming such
  // a hospital does not by itself select this form.
  if (has({"truppenaerztlich", "sanversz", "sanitaetsversorgungszentrum", "freie heilfuersorge"}) ||
      test(CS(R"(bundeswehr(?![\s\-]*(?:zentral)?krankenhaus))"), n))
    return QStringLiteral("bundeswehr");
  if (has({"heilmittelverordnung", "heilmittel-verordnung", "muster 13", "krankenkasse bzw", "diagnosegruppe"}) ||
      test(CS(R"(versicherten[\s.\-]*(?:nr|nummer))"), n))
    return QStringLiteral("statutory");
  // The broad word "privat" is tried last, after every more specific form has been ruled out. The
  // lookbehind keeps "rp." from matching at the end of a longer word.
  if (has({"privatrezept", "privatverordnung", "privat", "beihilfe"}) || test(CS(R"((?<![a-z])rp\.)"), n))
    return QStringLiteral("private");
  return std::nullopt;
}

// A recognised form settles the type, and the text is searched only without one. The bundeswehr
// form deliberately yields no type; every other form that isn't private counts as "Gesetzlich".
std::optional<QString> insuranceType(const std::optional<QString>& form, const QString& n) {
  if (form) {
    if (*form == u"private") return QStringLiteral("Privat");
    if (*form == u"bundeswehr") return std::nullopt;
    return QStringLiteral("Gesetzlich");
  }
  if (n.contains(QLatin1String("privat"))) return QStringLiteral("Privat");
  if (n.contains(QLatin1String("gesetzlich"))) return QStringLiteral("Gesetzlich");
  return std::nullopt;
}

const QStringList& knownInsurers() {
  // insurer() returns the first entry found, in list order and not in text order. A longer name
  // must therefore stand before a shorter one it contains, as "Techniker Krankenkasse" does before
  // "Techniker".
  static const QStringList names = {
      "Debeka", "DKV", "SDK", "Hallesche", "Barmenia", "ARAG", "Gothaer", "Signal Iduna", "Allianz", "Continentale",
      "AXA", "Concordia", "Universa", "Nürnberger", "Münchener Verein", "Mecklenburgische", "Alte Oldenburger",
      "Landeskrankenhilfe", "Württembergische", "Generali", "Ergo", "Envivas", "Provinzial", "Süddeutsche", "Central",
      "R+V", "HUK", "PBeaKK", "Postbeamtenkrankenkasse", "Bayerische Beamtenkrankenkasse", "Inter",
      "Deutsche Beamtenversicherung", "Barmer", "Techniker Krankenkasse", "Techniker", "AOK", "DAK", "IKK", "BKK",
      "KKH", "Knappschaft"};
  return names;
}

std::optional<QString> checkInsurerName(const QString& text) {
  static const QStringList notInsurers = {"privat",     "privatpatient", "privat versichert", "selbstzahler",
                                          "beihilfe",   "unbekannt",     "gesetzlich"};
  const QString s = stripEdges(collapse(text), CS(R"(^[ .,:;|_\-]+|[ .,:;|_\-]+$)"));
  // The exclusion compares the whole normalised value, so "privat" alone is refused while a longer
  // name that contains the word can still pass.
  if (s.isEmpty() || notInsurers.contains(normalizeScanText(s)) || s.size() > 40) return std::nullopt;
  if (std::any_of(s.cbegin(), s.cend(), [](QChar c) { return c.isDigit(); })) return std::nullopt;
  // Together with the size check this demands 3 to 40 characters starting with a letter, which
  // keeps fragments and table debris out.
  if (!test(CS(R"(^[A-Za-zÄÖÜäöüß][A-Za-zÄÖÜäöüß .\-+&]{2,39}$)"), s)) return std::nullopt;
  return s;
}

// Goes from the strongest evidence to the weakest: a known name anywhere in the text, then text
// after a label on the same line, then the neighbours of a label. A known name comes back in the
// list's spelling, whatever its case on the scan.
std::optional<QString> insurer(const ScanText& t) {
  for (const QString& name : knownInsurers()) {
    // Escaping is needed for names such as "R+V", where the plus would otherwise act as a
    // quantifier. The letter checks on both sides stop "Inter" from matching inside "Internist".
    const QString p = QStringLiteral("(?<![A-Za-zÄÖÜäöüß])") + QRegularExpression::escape(name) +
                      QStringLiteral("(?![A-Za-zÄÖÜäöüß])");
    if (test(ci(p), t.full)) return name;
  }
  for (const OcrLine& line : t.lines) {
    const auto m = CI(R"((?:krankenkasse|kostentr[äa]ger|versicherung)\s*(?:bzw\.?\s*kostentr[äa]ger)?\s*[:\-]?\s*(.{2,40}))")
                       .match(line.text);
    if (m.hasMatch())
      if (auto name = checkInsurerName(m.captured(1))) return name;
  }
  for (const QString& c : findLabelValues(t, QStringLiteral("krankenkasse|kostentr[äa]ger")))
    if (auto name = checkInsurerName(c)) return name;
  return std::nullopt;
}

// ---- D: dates ----

struct Dates {
  std::optional<QDate> prescription, birth, accident;
};

// Sorts each date by the words around it: those before it on its line, plus the lines to its left
// and directly above. The first labelled date of each kind wins, and unlabelled ones are used only
// as a fallback afterwards.
Dates readDates(const ScanText& t, const QDateTime& now) {
  const QDate today = now.date();
  const QDate tomorrow = today.addDays(1);
  Dates out;
  QList<QDate> others;
  for (int i = 0; i < t.lines.size(); ++i) {
    const OcrLine& line = t.lines[i];
    for (const DateCandidate& d : findDatesInText(line.text, today.year())) {
      QString context = normalizeScanText(line.text.left(d.start));
      for (int j = 0; j < t.lines.size(); ++j) {
        if (j == i) continue;
        const OcrLine& o = t.lines[j];
        // A label on the same row may stand any distance to the left, but it may reach at most
        // 0.02 of the image width into the date's line.
        const bool leftLabel = std::abs(o.centre() - line.centre()) <= 0.6 * line.height && o.right() <= line.left + 0.02;
        const double above = line.top - o.bottom();
        const bool labelAbove = above >= -0.2 * o.height && above <= 1.5 * o.height && overlap(line, o) > 0;
        if (leftLabel || labelAbove) context += u' ' + t.normalised[j];
      }
      // The birth test must come before the date test, because "geburtsdatum" also contains
      // "datum" and would otherwise become the prescription date. The accident test precedes it
      // for the same reason.
      if (test(CS(R"(geb(?:\.|urt|oren|\b))"), context)) {
        // A birth date must be from 1915 or later and at least a year back. One that fails is
        // dropped and does not join the unlabelled dates, so it can't turn into the prescription
        // date.
        if (!out.birth && d.date.year() >= 1915 && d.date <= today.addYears(-1)) out.birth = d.date;
      } else if (context.contains(QLatin1String("unfall"))) {
        if (!out.accident) out.accident = d.date;
      } else if (test(CS(R"(datum|ausgestellt|ausstellung|verordnet am|vom\b)"), context)) {
        if (!out.prescription) out.prescription = d.date;
      } else {
        others << d.date;
      }
    }
  }
  // One day ahead is tolerated for unlabelled dates. Labelled dates don't pass through this limit.
  others.removeIf([&tomorrow](const QDate& d) { return d > tomorrow; });
  if (!out.prescription && !others.isEmpty()) {
    std::sort(others.begin(), others.end());
    // Without a labelled prescription date, the newest unlabelled one is taken.
    out.prescription = others.last();
    // The oldest unlabelled date becomes the birth date only when the two ends fit their roles:
    // the newest after 1 January five years ago, the oldest at least 15 years before today. Two
    // recent dates therefore never produce a birth date here.
    if (!out.birth && others.size() >= 2 && others.last() > QDate(today.year() - 5, 1, 1) &&
        others.first().year() >= 1915 && others.first() <= today.addYears(-15))
      out.birth = others.first();
  }
  return out;
}

// ---- N: the patient's name ----

const QStringList& notNameWords() {
  // Sought as substrings of normalised text, so entries need lower case and written-out umlauts. A
  // short entry also rejects longer words that contain it.
  static const QStringList words = {"kasse",   "kostentraeger", "versicherten", "geb",     "geboren", "strasse",
                                    "diagnose", "heilmittel",   "verordnung",   "arzt",    "praxis",  "unterschrift",
                                    "stempel", "name",          "vorname",      "status",  "gebuehr"};
  return words;
}

QString cleanPersonName(const QString& text) {
  QString s = collapse(text);
  // Cuts off running text that recognition has joined to the name, from the first of these phrases
  // to the end: "Erika Muster geb. 1.2." becomes "Erika Muster".
  const auto cut =
      CI(R"(\s*(?:\bIch erlaube\b|\bHiermit\b|\bBeschreibung\b|\bVereinbarung\b|\bgeb\.\s|\bgeboren\b).*$)").match(s);
  if (cut.hasMatch()) s = s.left(cut.capturedStart(0));
  // Closes a double name broken after its hyphen: "Anna- Lena" becomes "Anna-Lena".
  s.replace(CS(R"(-\s+(?=[A-ZÄÖÜ]))"), QStringLiteral("-"));
  // Restores a lost blank where a capital follows a small letter, so "MusterErika" becomes "Muster
  // Erika" and can be split into two names.
  s.replace(CS(R"((?<=[a-zäöüß])(?=[A-ZÄÖÜ]))"), QStringLiteral(" "));
  return stripEdges(s, CS(R"(^[ ,.\-]+|[ ,.\-]+$)"));
}

// A filter for lines near a name label: 2 to 40 characters, no digits, only letters and name
// punctuation, and no word that belongs to the form itself.
bool looksLikePersonName(const QString& text) {
  const QString t = text.trimmed();
  if (t.size() < 2 || t.size() > 40) return false;
  if (std::any_of(t.cbegin(), t.cend(), [](QChar c) { return c.isDigit(); })) return false;
  if (!test(CS(R"(^[A-Za-zÄÖÜäöüßÀ-ÿ ,.\-']+$)"), t)) return false;
  const QString n = normalizeScanText(t);
  return std::none_of(notNameWords().cbegin(), notNameWords().cend(), [&n](const QString& w) { return n.contains(w); });
}

struct Name {
  QString first, last;
  // Index into ScanText::lines. splitPersonName leaves it at -1, so readName has to set it before
  // returning; readAddresses uses it as an index without checking.
  int line = -1;
};

// A comma decides the order whatever lastFirst says. A single word becomes the last name.
// Otherwise one word is the last name and the others the first names: "Muster Erika Maria" with
// lastFirst and "Erika Maria Muster" without it both give "Muster" and "Erika Maria".
std::optional<Name> splitPersonName(const QString& text, bool lastFirst) {
  const QString s = cleanPersonName(text);
  if (s.isEmpty() || !test(CS(R"(^[A-Za-zÄÖÜäöüßÀ-ÿ ,.\-']+$)"), s)) return std::nullopt;
  Name n;
  if (s.contains(u',')) {
    const QStringList parts = s.split(u',');
    n.last = parts.first().trimmed();
    n.first = parts.mid(1).join(u' ').trimmed();
    if (n.last.isEmpty()) return std::nullopt;
    return n;
  }
  const QStringList words = s.split(u' ', Qt::SkipEmptyParts);
  if (words.size() == 1) {
    n.last = words.first();
  } else if (lastFirst) {
    n.last = words.first();
    n.first = words.mid(1).join(u' ');
  } else {
    n.last = words.last();
    n.first = words.mid(0, words.size() - 1).join(u' ');
  }
  return n;
}

// Searches all lines for a name followed by a birth word before it looks at any label, because
// that wording marks a person more surely. Such names are in spoken order, while names at a label
// are taken as last name first.
std::optional<Name> readName(const ScanText& t) {
  for (int i = 0; i < t.lines.size(); ++i) {
    // The lazy quantifier ends the name at the first birth word. The second pattern, without
    // "für", asks for the start of the line and a comma in exchange.
    auto m = CI(R"(\bf[üu]r\s+([A-ZÄÖÜ][A-Za-zÄÖÜäöüß.\- ]{2,50}?)\s*,?\s*(?:geb|geboren))").match(t.lines[i].text);
    if (!m.hasMatch()) m = CI(R"(^([A-ZÄÖÜ][A-Za-zÄÖÜäöüß.\- ]{2,50}?)\s*,\s*(?:geb|geboren))").match(t.lines[i].text);
    if (m.hasMatch()) {
      if (auto n = splitPersonName(m.captured(1), false)) {
        n->line = i;
        return n;
      }
    }
  }
  const QRegularExpression& label =
      CI(R"(name,?\s*vorname|name\s*des\s*versicherten|vorname\s*des\s*versicherten|^patient(?:in)?\s*[:.])");
  for (int i = 0; i < t.lines.size(); ++i) {
    const auto m = label.match(t.lines[i].text);
    if (!m.hasMatch()) continue;
    // Text behind the label on its own line is preferred; only when it doesn't look like a name
    // are the lines below read.
    if (const auto rest = cleanValue(t.lines[i].text.mid(m.capturedEnd(0))); rest && looksLikePersonName(*rest)) {
      if (auto n = splitPersonName(*rest, true)) {
        n->line = i;
        return n;
      }
    }
    QStringList taken;
    int last = -1;
    for (int j : nearbyLines(t, i, true, 0.16)) {
      const QString text = t.lines[j].text.trimmed();
      // Stops at the first line that can't be a name instead of skipping it, so text beyond an
      // address or another field isn't picked up.
      if (!looksLikePersonName(text)) break;
      taken << text;
      last = j;
      // A comma means the line already holds both names. Without one, a second line may supply the
      // first name.
      if (text.contains(u',') || taken.size() == 2) break;
    }
    std::optional<Name> n;
    if (taken.size() == 2) {
      // Of two lines the upper is the last name and the lower the first name. The lower line's
      // index is kept, so the address search starts beneath the complete name.
      n = Name{cleanPersonName(taken[1]), cleanPersonName(taken[0]), last};
    } else if (taken.size() == 1) {
      n = splitPersonName(taken[0], true);
      if (n) n->line = last;
    }
    // A label that leads to no name doesn't end the search; the next label gets its turn.
    if (n) return n;
  }
  return std::nullopt;
}

// ---- A: addresses ----

struct AddressBlock {
  QString street, houseNumber, zip, city;
  // Indices into ScanText::lines, equal when street and postcode share a line. The first ties the
  // block to its surroundings, the second is where the search for the practice name starts.
  int zipLine = -1, streetLine = -1;
};

bool looksLikeStreet(const QString& text) {
  if (text.size() < 4 || text.size() > 60 || !test(CS("^[A-ZÄÖÜ]"), text)) return false;
  const QString n = normalizeScanText(text);
  // Phone, fax and number lines also end in digits and would otherwise pass as a street with a
  // house number.
  if (test(CS(R"(\b(?:tel|fax|nr)\b)"), n)) return false;
  // Either a street word or a number at the end is enough, so "Am Markt 12a" passes without any
  // street word.
  return test(CS(R"((?:strasse|str\.|weg|allee|platz|gasse|ring|damm|ufer))"), n) || test(CS(R"(\d{1,4}\s*[a-z]?$)"), text);
}

std::pair<QString, QString> splitStreetAndNumber(const QString& text) {
  const QString s = collapse(text);
  if (s.isEmpty()) return {};
  // "Lindenweg 12 a" gives "Lindenweg" and "12a". A number of another shape, such as "12-14",
  // doesn't match, and the whole text stays in the street.
  const auto m = CS(R"(^(.*?[A-Za-zÄÖÜäöüß.])\s+(\d{1,4}\s*[a-zA-Z]?)$)").match(s);
  if (m.hasMatch()) return {m.captured(1).trimmed(), QString(m.captured(2)).remove(u' ')};
  return {s, QString()};
}

// True when another line of the same column, up to 0.12 of the image height above or below, has a
// phone or medical word. The line itself isn't tested.
bool inPracticeContext(const ScanText& t, int i) {
  for (int j = 0; j < t.lines.size(); ++j) {
    if (j == i || std::abs(t.lines[j].top - t.lines[i].top) > 0.12 || !sameColumn(t.lines[i], t.lines[j])) continue;
    if (test(CS(R"((?:tel\b|telefon|fax|praxis|klinik|mvz|zentrum|facharzt|fachaerztin|aerztin|arzt|dr\.))"),
             t.normalised[j]))
      return true;
  }
  return false;
}

// The postcode is written unconditionally, since a block exists only where one was found. The
// prefix completes the key, as in "patient_zip_code".
void writeBlock(Json& values, const char* prefix, const AddressBlock& b) {
  const std::string p(prefix);
  values[p + "zip_code"] = toStd(b.zip);
  if (!b.street.isEmpty()) values[p + "street"] = toStd(b.street);
  if (!b.houseNumber.isEmpty()) values[p + "house_number"] = toStd(b.houseNumber);
  if (!b.city.isEmpty()) values[p + "city"] = toStd(b.city);
}

// Collects a block for each line that ends in a postcode and place, then gives at most one to the
// patient and another to the practice. Further blocks are ignored.
void readAddresses(const ScanText& t, std::optional<int> nameLine, Json& values) {
  QList<AddressBlock> blocks;
  for (int i = 0; i < t.lines.size(); ++i) {
    // Number-like words are repaired first, so that a postcode with a misread digit can still
    // match.
    const QString fixed = fixLine(t.lines[i].text);
    // The lookbehind refuses the last five digits of a longer number, and the end anchor requires
    // the place to close the line.
    const auto m = CS(R"((?<![0-9])([0-9]{5})\s+([A-ZÄÖÜ][A-Za-zÄÖÜäöüß.\- ]{1,40})$)").match(fixed);
    if (!m.hasMatch()) continue;
    AddressBlock b;
    b.zip = m.captured(1);
    QString city = m.captured(2);
    city.remove(CS(R"(\s+(?:GmbH|AG|KG)$)"));
    city.remove(CS(R"([ ,.\-]+$)"));
    b.city = city.trimmed();
    // What precedes the postcode on the line is the street: "Lindenweg 12, 12345 Berlin" leaves
    // "Lindenweg 12" once the comma is gone.
    QString street = fixed.left(m.capturedStart(0)).trimmed();
    street.remove(CS(R"([,;]\s*$)"));
    street = street.trimmed();
    b.zipLine = i;
    b.streetLine = i;
    // Only the line just before this one in the list is considered, so this relies on reading
    // order. It must also overlap, lie close above and look like a street; otherwise the block
    // stays without one.
    if (street.isEmpty() && i > 0) {
      const OcrLine& prev = t.lines[i - 1];
      if (overlap(prev, t.lines[i]) > 0 && t.lines[i].top - prev.bottom() < 1.5 * prev.height &&
          looksLikeStreet(prev.text.trimmed())) {
        street = prev.text.trimmed();
        b.streetLine = i - 1;
      }
    }
    std::tie(b.street, b.houseNumber) = splitStreetAndNumber(street);
    blocks << b;
  }
  if (blocks.isEmpty()) return;
  int patient = -1;
  // Without a name no block is given to the patient, since nothing else would tell the patient's
  // address from the practice's.
  if (nameLine) {
    const OcrLine& n = t.lines[*nameLine];
    for (int k = 0; k < blocks.size(); ++k) {
      const OcrLine& z = t.lines[blocks[k].zipLine];
      const double below = z.top - n.top;
      // The block must lie under the name, in its column and within 0.16 of the image height. The
      // practice check keeps a nearby stamp from being taken for the home address.
      if (below > 0.4 * n.height && below <= 0.16 && sameColumn(n, z) && !inPracticeContext(t, blocks[k].zipLine)) {
        patient = k;
        break;
      }
    }
  }
  int practice = -1;
  // The first loop prefers a block with practice words nearby, and the second settles for the
  // first one left over. Both skip the patient's block, so one address never serves as both.
  for (int k = 0; k < blocks.size() && practice < 0; ++k)
    if (k != patient && inPracticeContext(t, blocks[k].zipLine)) practice = k;
  for (int k = 0; k < blocks.size() && practice < 0; ++k)
    if (k != patient) practice = k;
  if (patient >= 0) writeBlock(values, "patient_", blocks[patient]);
  if (practice >= 0) {
    writeBlock(values, "office_", blocks[practice]);
    // Looks upward from the street line, nearest first, because the name is expected above the
    // address.
    for (int j : nearbyLines(t, blocks[practice].streetLine, false, 0.12)) {
      const QString text = t.lines[j].text.trimmed();
      if (text.size() < 3 || text.size() > 60 ||
          std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.isDigit(); }))
        continue;
      const QString n = t.normalised[j];
      // Lines with a title or specialty name a doctor. They are skipped even if they also contain
      // a practice word.
      if (test(CS(R"((?:^|\s)(?:dr|prof)\.)"), n) ||
          test(CS("facharzt|fachaerztin|aerztin|arzt fuer|unterschrift|stempel"), n))
        continue;
      if (test(CS("praxis|zentrum|klinik|mvz|physio|therapie|gemeinschaft"), n)) {
        values["office_name"] = toStd(text);
        break;
      }
    }
  }
}

// ---- R, C: treatments and their count ----

std::optional<QString> treatmentShortName(const QString& name) {
  QString s = collapse(name);
  // Drops a long number and everything after it, which belongs to a neighbouring field.
  s.remove(CS(R"(\s+\d{6,}\b.*$)"));
  // Likewise cuts text that recognition has run on from a diagnosis or doctor field beside the
  // treatment.
  s.remove(CS(R"(\s+(?:Dg\b|Diagnose\b|F[AÄ](?![a-z])|Facharzt\w*|Hausarzt\w*|Intern\w*).*$)"));
  s = stripEdges(s, CS(R"(^[ .,;:\-]+|[ .,;:\-]+$)"));
  if (s.isEmpty()) return std::nullopt;
  const QString n = normalizeScanText(s);
  if (std::count_if(n.cbegin(), n.cend(), [](QChar c) { return c >= u'a' && c <= u'z'; }) < 2) return std::nullopt;
  // An address also pairs words with a number, so a street with a house number or a postcode is
  // refused here.
  if (test(CS(R"((?:str(?:asse|\.)\s*\d|\b\d{5}\b))"), n)) return std::nullopt;
  const QStringList words = s.split(u' ', Qt::SkipEmptyParts);
  // Tries the longest beginning first and drops one word at a time from the end. Trailing words
  // don't hide a known treatment, and a longer name wins over a shorter one it starts with.
  for (qsizetype k = words.size(); k >= 1; --k)
    if (auto shortName = treatmentShortNameFor(words.mid(0, k).join(u' '))) return shortName;
  return std::nullopt;
}

// The hash has no order of its own, so order keeps the names as first seen. add() updates both,
// and each name in order has a count.
struct Treatments {
  QStringList order;
  QHash<QString, int> counts;
  void add(const QString& name, const QString& countText) {
    bool ok = false;
    const int count = countText.toInt(&ok);
    if (!ok || count < 1 || count > 100) return;
    const std::optional<QString> shortName = treatmentShortName(name);
    if (!shortName) return;
    if (!counts.contains(*shortName)) order << *shortName;
    // Takes the larger count instead of adding, because one treatment may be read by both patterns
    // or printed twice: 6 and 6 stay 6.
    counts[*shortName] = std::max(counts.value(*shortName), count);
  }
};

// Handles two layouts: the count first, as in "6 x Manuelle Therapie", and the count last, as in
// "Krankengymnastik: 6 Einheiten". Treatments::add drops whatever isn't a known treatment, so the
// patterns can stay loose.
Treatments readTreatments(const ScanText& t) {
  Treatments out;
  for (const OcrLine& line : t.lines) {
    for (auto it = CI(R"((\d{1,2})\s*(?:x|×|mal)\s*([A-Za-zÄÖÜäöüß][A-Za-zÄÖÜäöüß\-/ .]{1,40}))").globalMatch(line.text);
         it.hasNext();) {
      const auto m = it.next();
      out.add(m.captured(2), m.captured(1));
    }
    // The second pattern must cover a whole piece, so a line listing several treatments has to be
    // split first.
    for (QString piece : line.text.split(CS("[;,]"))) {
      // The label goes first, since its colon and words would otherwise become part of the
      // treatment's name.
      piece.remove(CI(R"(^\s*(?:heilmittel|verordnete leistung|leistung)\s*:\s*)"));
      const auto m =
          CI(R"(^\s*([A-Za-zÄÖÜäöüß][A-Za-zÄÖÜäöüß\-/ .]{0,40}?)\s*[: ]\s*(\d{1,3})\s*(?:x|mal|einheiten|eh|behandlungen)?\.?\s*$)")
              .match(piece);
      if (m.hasMatch()) out.add(m.captured(1), m.captured(2));
    }
  }
  return out;
}

// Used only when no treatment with a count was read. A candidate outside 1 to 100 is passed over
// and the next one tried.
std::optional<int> readCount(const ScanText& t) {
  for (const QString& c : findLabelValues(
           t, QStringLiteral(R"(behandlungseinheiten|anzahl\s*(?:der)?\s*(?:behandlungen|einheiten)|verordnungsmenge)"))) {
    const auto m = CS(R"(\d{1,3})").match(fixLine(c));
    if (!m.hasMatch()) continue;
    const int n = m.captured(0).toInt();
    if (n >= 1 && n <= 100) return n;
  }
  return std::nullopt;
}

// ---- G, M: diagnosis and doctors ----

std::optional<QString> validDiagnosis(const QString& text) {
  QString s = collapse(text);
  // Labels can be nested, so a leftover "D:" at the start of the value is removed as well.
  s.remove(CI(R"(^d\s*:\s*)"));
  s = stripEdges(s, CS(R"(^[ .,:;\-]+|[ .,:;\-]+$)"));
  if (s.size() < 3 || s.size() > 200 || test(CS(R"(^[^A-Za-zÄÖÜäöüß]*$)"), s)) return std::nullopt;
  return s;
}

std::optional<QString> readDiagnosis(const ScanText& t) {
  for (const OcrLine& line : t.lines) {
    // The colon is required because these abbreviations are so short; without it, any line
    // starting with a "D" and a dot or blank could pass as a diagnosis.
    const auto m = CI(R"(^\s*(?:DG|Diag(?:nose)?n?|D)\s*\.?\s*:\s*(\S.*)$)").match(line.text);
    if (m.hasMatch())
      if (auto d = validDiagnosis(m.captured(1))) return d;
  }
  for (const QString& c : findLabelValues(t, QStringLiteral(R"(^\s*diagnose[n]?\b)")))
    if (auto d = validDiagnosis(c)) return d;
  return std::nullopt;
}

// Returns at most two names in line order; the caller takes the first as the doctor and the second
// as an additional one.
QStringList readDoctors(const ScanText& t) {
  const auto specialty = [](const QString& x) {
    return test(CS("facharzt|fachaerztin|arzt fuer|aerztin fuer|orthopaed|allgemeinmedizin|chirurg|durchgangsarzt|"
                   "hausarzt|praktischer arzt|zahnarzt|zahnaerztin"),
                x);
  };
  QStringList out;
  for (int i = 0; i < t.lines.size() && out.size() < 2; ++i) {
    const QString text = t.lines[i].text.trimmed();
    const QString& n = t.normalised[i];
    const bool titled = test(CS(R"((?:^|\s)(?:dr|prof)\.)"), n);
    const bool nextSpecialty = i + 1 < t.lines.size() && specialty(t.normalised[i + 1]);
    // A line counts if it has a title or if the next line names a specialty, as in a stamp with
    // the name above the discipline. The following check drops a specialty line without a title,
    // because it describes a field and not a person.
    if (!titled && !specialty(n) && !nextSpecialty) continue;
    if (specialty(n) && !titled) continue;
    QRegularExpressionMatch m;
    if (titled)
      m = CS(R"(((?:Prof\.\s*)?Dr\.\s*(?:med\.\s*(?:dent\.\s*)?)?[A-ZÄÖÜ][A-Za-zÄÖÜäöüß\-]+(?:\s+[A-ZÄÖÜ][A-Za-zÄÖÜäöüß\-]+)*))")
              .match(text);
    // Fallback for lines without a usable title pattern: at least two capitalised words in a row,
    // so a single word is not enough.
    if (!m.hasMatch()) m = CS(R"(([A-ZÄÖÜ][A-Za-zÄÖÜäöüß\-]+(?:\s+[A-ZÄÖÜ][A-Za-zÄÖÜäöüß\-]+)+))").match(text);
    if (!m.hasMatch()) continue;
    const QString name = cleanPersonName(m.captured(1));
    // Skipping repeats keeps a doctor who appears in both header and stamp from filling the second
    // place too.
    if (name.size() >= 5 && name.size() <= 60 && !out.contains(name)) out << name;
  }
  return out;
}

// ---- P, K, X, V, U, Q, Z, Y, B ----

std::optional<QString> phoneFrom(const ScanText& t, const QString& label) {
  for (const QString& c : findLabelValues(t, label)) {
    const auto m = CS(R"([+0-9][0-9 /()\-]{5,25})").match(c);
    if (!m.hasMatch()) continue;
    const QString number = collapse(m.captured(0));
    // The pattern also accepts blanks, slashes and brackets, so its length proves little; at least
    // six real digits are required.
    if (std::count_if(number.cbegin(), number.cend(), [](QChar ch) { return ch.isDigit(); }) >= 6) return number;
  }
  return std::nullopt;
}

std::optional<QString> readIcd(const ScanText& t) {
  for (const QString& c : findLabelValues(t, QStringLiteral(R"(icd[\s.\-]*10[\s.\-]*(?:code)?\s*:?)"))) {
    QStringList codes;
    // The optional letter after the code is matched but left out of the result. It must stay in
    // the pattern: in "M54.5G" the closing word boundary would otherwise fail after the 5, and the
    // match would shrink to "M54".
    for (auto it = CS(R"(\b([A-TV-Z][0-9]{2}(?:\.[0-9]{1,2})?)\s?([GVZA])?\b)").globalMatch(c.toUpper()); it.hasNext();) {
      const QString code = it.next().captured(1);
      if (!codes.contains(code)) codes << code;
    }
    // All codes of the first candidate that has any are joined in text order; codes from other
    // candidates aren't added.
    if (!codes.isEmpty()) return codes.join(QStringLiteral(", "));
  }
  return std::nullopt;
}

const QStringList& indicationKeys() {
  // The accepted keys. The patterns in readIndicationKey fit any two letters, so this list is what
  // tells a key from ordinary text.
  static const QStringList keys = {"WS1", "WS2", "WS3", "EX1", "EX2", "EX3", "EX4", "ZN1", "ZN2", "ZN3",
                                   "AT1", "AT2", "AT3", "LY1", "LY2", "LY3", "SO1", "SO2", "SO3", "SO4",
                                   "SB1", "SB2", "SB3", "CS",  "PN",  "CD",  "GE",  "SP1", "SP2"};
  return keys;
}

std::optional<QString> readIndicationKey(const ScanText& t) {
  for (const QString& c :
       findLabelValues(t, QStringLiteral(R"(diagnosegruppe|indikationsschl[üu]ssel|indikation\s*:)"))) {
    // Close to a label, small letters and pairs inside longer words are accepted too, as the label
    // already makes a key likely.
    for (auto it = CS("[A-Za-z]{2}[0-9]?").globalMatch(c); it.hasNext();) {
      const QString key = it.next().captured(0).toUpper();
      if (indicationKeys().contains(key)) return key;
    }
  }
  // Over the whole text the key must be in capitals and stand alone, because pairs such as "cs" or
  // "ge" turn up inside ordinary words.
  for (auto it = CS(R"((?<![A-Za-z0-9])([A-Z]{2}[0-9]?)(?![A-Za-z0-9]))").globalMatch(t.full); it.hasNext();) {
    const QString key = it.next().captured(1);
    if (indicationKeys().contains(key)) return key;
  }
  return std::nullopt;
}

std::optional<QString> firstDigitRun(const ScanText& t, const QString& label, int digits) {
  for (const QString& c : findLabelValues(t, label))
    if (auto run = findDigitRun(c, digits)) return run;
  return std::nullopt;
}

std::optional<QString> readInsuranceNumber(const ScanText& t) {
  for (const QString& raw : findLabelValues(t, QStringLiteral(R"(versicherten[\s.\-]*(?:nr\.?|nummer)|versichertennummer)"))) {
    const QString c = collapse(raw);
    // Letters that recognition confuses with digits, and blanks, are allowed in the number part.
    // That is why it may span 9 to 13 characters, and why the digits are counted again after the
    // repair.
    const auto m = CS(R"((?<![A-Za-z0-9])([A-Za-z])\s?([0-9OoIlSB ]{9,13}))").match(c);
    if (m.hasMatch()) {
      QString digits;
      for (const QChar ch : fixOcrDigits(m.captured(2)))
        if (ch.isDigit()) digits += ch;
      if (digits.size() == 9) return m.captured(1).toUpper() + digits;
    }
    // Without a letter and nine digits, a plain run of ten digits is accepted instead.
    if (auto run = findDigitRun(c, 10)) return run;
  }
  return std::nullopt;
}

std::optional<QString> readInsuredStatus(const ScanText& t) {
  for (const QString& c : findLabelValues(t, QStringLiteral(R"((?<![a-zäöü])status\b)"))) {
    // Keeps only what stands before a wide gap or a bar, where the next table cell begins.
    const QString first = fixOcrDigits(c.trimmed().split(CS(R"(\s{2,}|[|])")).value(0));
    if (!test(CS("^[0-9]+$"), first)) continue;
    const std::optional<GkvInsuredStatus> status = insuredStatusFromText(first);
    if (!status) continue;
    if (*status == GkvInsuredStatus::member) return QStringLiteral("1");
    if (*status == GkvInsuredStatus::family) return QStringLiteral("3");
    // Every status other than member and family is reported as "5".
    return QStringLiteral("5");
  }
  return std::nullopt;
}

std::optional<std::pair<int, int>> readFrequency(const QString& n) {
  // The range must be tried before the single value: in "2-3 x pro woche" the single pattern would
  // find "3 x pro woche" and lose the lower limit. A range that runs backwards or leaves 1 to 7
  // falls through to that pattern.
  const auto range = CS(R"((\d)\s*(?:-|–|bis)\s*(\d)\s*(?:x|mal)?\s*(?:pro\s*woche|/\s*woche|je\s*woche|woechentlich|wo\b))").match(n);
  if (range.hasMatch()) {
    const int a = range.captured(1).toInt(), b = range.captured(2).toInt();
    if (a >= 1 && a <= b && b <= 7) return std::pair{a, b};
  }
  const auto single = CS(R"((\d)\s*(?:x|mal)\s*(?:pro\s*woche|/\s*woche|je\s*woche|woechentlich))").match(n);
  if (single.hasMatch()) {
    const int a = single.captured(1).toInt();
    if (a >= 1 && a <= 7) return std::pair{a, a};
  }
  return std::nullopt;
}

bool readUrgent(const ScanText& t) {
  for (int i = 0; i < t.lines.size(); ++i) {
    if (!t.normalised[i].contains(QLatin1String("dringlich"))) continue;
    // A cross on the word's own line counts on either side of it, but a letter x must not touch
    // another letter.
    if (test(CS(R"(☒|✗|✓|\[\s*[xX]\s*\]|\(\s*[xX]\s*\)|(?<![A-Za-z])[xX](?![A-Za-z]))"), t.lines[i].text)) return true;
    for (int j = 0; j < t.lines.size(); ++j) {
      if (j == i) continue;
      const OcrLine& o = t.lines[j];
      // Recognition may return the cross as a line of its own. It then has to be the only
      // character, on the same row, and end left of the word.
      if (std::abs(o.centre() - t.lines[i].centre()) < t.lines[i].height && o.right() <= t.lines[i].left + 0.01 &&
          test(CS("^[xX☒✗✓]$"), o.text.trimmed()))
        return true;
    }
  }
  return false;
}

// The mark must stand directly before the keyword, with only a closing bracket and blanks between.
// In a line with two options, only the one with the cross at its left counts.
bool ticked(const ScanText& t, const QRegularExpression& keyword) {
  for (const OcrLine& line : t.lines)
    for (auto it = keyword.globalMatch(line.text); it.hasNext();)
      if (test(CS(R"((?:^|[\s|\[(])[xX✕✗×☒]\s*[\])]?\s*$)"), line.text.left(it.next().capturedStart(0)))) return true;
  return false;
}

std::optional<QString> readCoPayment(const ScanText& t) {
  const bool exempt = ticked(t, CI(R"((zuzahlungs?\s*-?\s*frei|geb[üu]hr(?:en)?\s*-?\s*frei))"));
  const bool liable = ticked(t, CI(R"((zuzahlungs?\s*-?\s*pflicht|geb[üu]hr(?:en)?\s*-?\s*pfl))"));
  // Both ticked is a contradiction and neither is no information, so no value is given in either
  // case.
  if (exempt == liable) return std::nullopt;
  return liable ? QStringLiteral("liable") : QStringLiteral("exempt");
}

std::optional<QString> readCaseNumber(const ScanText& t) {
  for (const QString& c : findLabelValues(t, QStringLiteral(R"(aktenzeichen|\baz\.?\s*:)"))) {
    const QString s = stripEdges(collapse(c), CS(R"(^[ .:,\-]+|[ .:,\-]+$)"));
    // At least one digit is required, which keeps out neighbouring words that were picked up as
    // candidates.
    if (s.size() >= 3 && s.size() <= 40 && std::any_of(s.cbegin(), s.cend(), [](QChar ch) { return ch.isDigit(); }))
      return s;
  }
  return std::nullopt;
}

const QStringList& formKeywords() {
  static const QStringList words = {
      "heilmittel", "verordnung", "rezept",  "diagnose",  "krankenkasse",   "kostentraeger",        "versicherten",
      "vorname",    "geb",        "geboren", "arzt",      "praxis",         "physiotherapie",       "krankengymnastik",
      "manuelle",   "therapie",   "behandlung", "einheiten", "hausbesuch",  "privat",               "berufsgenossenschaft",
      "unfall",     "icd",        "diagnosegruppe", "leitsymptomatik", "therapiefrequenz", "betriebsstaetten",
      "patient",    "zuzahlung",  "unterschrift", "stempel", "kasse"};
  return words;
}

QStringList findKeywords(const QString& n) {
  QStringList out;
  for (const QString& k : formKeywords()) {
    // Longer words are also found inside compounds, as "verordnung" is in "heilmittelverordnung".
    // Words of up to four characters, such as "geb", must stand alone, since they occur by chance
    // in other words. Each keyword counts once however often it appears.
    if (k.size() > 4) {
      if (n.contains(k)) out << k;
    } else if (test(cs(QStringLiteral("(?<![a-z0-9])") + k + QStringLiteral("(?![a-z0-9])")), n)) {
      out << k;
    }
  }
  return out;
}

long roundAway(double v) { return std::lround(v); }

}  // namespace

// Adapts a pattern before compilation in two ways: \s also covers the no-break space, the line and
// paragraph separators and the byte order mark, and $ means the very end of the text. Plain $
// would also match before a final line break.
QString ecmaPattern(const QString& pattern) {
  static const QString blanks = QStringLiteral(R"(\s\x{00A0}\x{2028}\x{2029}\x{FEFF})");
  QString out;
  bool inClass = false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QChar c = pattern[i];
    if (c == u'\\' && i + 1 < pattern.size()) {
      const QChar next = pattern[i + 1];
      // Inside a character class the blanks are inserted bare, because a nested pair of brackets
      // would end the class too early.
      if (next == u's') out += inClass ? blanks : u'[' + blanks + u']';
      else out += c, out += next;
      // The escaped character is skipped as well, so an escaped bracket doesn't open or close a
      // class and an escaped dollar sign stays literal.
      ++i;
      continue;
    }
    if (c == u'[' && !inClass) inClass = true;
    else if (c == u']' && inClass) inClass = false;
    if (c == u'$' && !inClass) {
      out += QStringLiteral(R"(\z)");
      continue;
    }
    out += c;
  }
  return out;
}

// Removes the separators left over behind a label. Fewer than two remaining characters count as no
// value.
std::optional<QString> cleanValue(const QString& text) {
  QString s = text;
  s.remove(CS(R"(^[\s:.\-|]+)"));
  s = s.trimmed();
  if (s.size() < 2) return std::nullopt;
  return s;
}

// Left edges within 0.08 of the image width are enough; otherwise half of the narrower line must
// be covered. For 0.10–0.50 and 0.30–0.60 the overlap is 0.20 against a needed 0.15, so they share
// a column.
bool sameColumn(const OcrLine& a, const OcrLine& b) {
  if (std::abs(a.left - b.left) <= 0.08) return true;
  const double o = overlap(a, b);
  // The test for more than zero matters for boxes without width: half of zero is zero, and merely
  // touching would then be enough.
  return o > 0 && o >= 0.5 * std::min(a.width, b.width);
}

// Gathers up to three candidates per label line in a fixed order: the rest of the line, the line
// below, the line to the right. They are guesses, so each caller checks them and takes the first
// that fits. The label is matched against raw text, not normalised text, which is why label
// patterns allow both "ä" and "a".
QStringList findLabelValues(const ScanText& t, const QString& labelPattern) {
  const QRegularExpression& label = ci(labelPattern);
  QStringList out;
  for (int i = 0; i < t.lines.size(); ++i) {
    const auto m = label.match(t.lines[i].text);
    if (!m.hasMatch()) continue;
    for (const std::optional<QString>& c : {cleanValue(t.lines[i].text.mid(m.capturedEnd(0))), lineBelow(t, i), lineRightOf(t, i)})
      if (c) out << *c;
  }
  return out;
}

// Joins up to four neighbouring pieces, so "123 456 789" is found as a run of 9. The run must fit
// exactly: a longer number isn't shortened, and a joined text with any other character is refused.
std::optional<QString> findDigitRun(const QString& text, int digits) {
  const QStringList pieces = text.split(CS(R"(\s+)"), Qt::SkipEmptyParts);
  for (qsizetype start = 0; start < pieces.size(); ++start) {
    QString joined;
    for (qsizetype k = start; k < pieces.size() && k < start + 4; ++k) {
      joined += fixOcrDigits(pieces[k]);
      const auto count = std::count_if(joined.cbegin(), joined.cend(), [](QChar c) { return c.isDigit(); });
      // The digit count can only grow with further pieces, so this start is given up and the next
      // one tried.
      if (count > digits) break;
      if (joined.size() == digits && count == digits) return joined;
    }
  }
  return std::nullopt;
}

QString digitToken(const QString& token) {
  const auto digits = std::count_if(token.cbegin(), token.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
  const auto alnum = std::count_if(token.cbegin(), token.cend(), [](QChar c) { return c.isLetterOrNumber(); });
  // Repairs only words that are mainly digits: two or more, with at most two other letters. "1O3"
  // has 2 digits among 3 characters and is repaired; "Str12" has 2 among 5 and stays as it is.
  if (digits >= 2 && digits >= alnum - 2) return fixOcrDigits(token);
  return token;
}

// lines and normalised must stay the same length and order, since the readers use one index for
// both. Blank lines are therefore left out of both.
ScanText buildScanText(const OcrResult& result) {
  ScanText t;
  QStringList texts;
  for (OcrLine line : result.lines) {
    if (line.text.trimmed().isEmpty()) continue;
    // Shortened before anything is derived from it, so the raw, normalised and joined texts agree
    // and the patterns get lines of limited length.
    line.text = line.text.left(kMaxLineLength);
    t.normalised << normalizeScanText(line.text);
    texts << line.text;
    t.lines << std::move(line);
  }
  t.full = texts.join(u'\n');
  t.normalisedFull = normalizeScanText(t.full);
  return t;
}

int scorePrescriptionOcr(const ScanText& t, bool dateFound, bool nameOrBirthFound, bool treatmentFound,
                         int keywordCount) {
  QString compact = t.full;
  compact.remove(CS(R"(\s)"));
  const auto letters = std::count_if(compact.cbegin(), compact.cend(), [](QChar c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || QStringLiteral("ÄÖÜäöüß").contains(c);
  });
  const double l = compact.isEmpty() ? 0 : double(letters) / double(compact.size());
  const QStringList tokens = t.full.split(CS(R"(\s+)"), Qt::SkipEmptyParts);
  // Many one-character words are a sign of noise, so their share lowers the score.
  const auto singles = std::count_if(tokens.cbegin(), tokens.cend(), [](const QString& s) { return s.size() == 1; });
  const double o = tokens.isEmpty() ? 0 : double(singles) / double(tokens.size());
  // With 5 keywords, 80 % letters, 10 % single characters and two of the three findings, the score
  // is 10 + 8 - 2 + 6 = 22. Empty text makes both shares 0 and avoids a division by zero.
  long score = 2 * keywordCount + roundAway(10 * l) - roundAway(20 * o);
  score += 3 * (int(dateFound) + int(nameOrBirthFound) + int(treatmentFound));
  return int(std::max(0L, score));
}

PrescriptionOcrResult parsePrescriptionOcr(const OcrResult& result, std::optional<QDateTime> now) {
  PrescriptionOcrResult out;
  const ScanText t = buildScanText(result);
  if (t.lines.isEmpty()) return out;
  // A caller can pass a fixed time to make the date rules repeatable; otherwise the current time
  // is used.
  const QDateTime at = now.value_or(QDateTime::currentDateTime());
  Json& v = out.values;
  const auto put = [&v](const char* key, const std::optional<QString>& value) {
    if (value) v[key] = toStd(*value);
  };

  out.keywords = findKeywords(t.normalisedFull);
  const std::optional<QString> form = formType(t.normalisedFull);
  put("prescription_form_type", form);
  // An empty form is unequal to any text, so no separate check is needed. The number pattern is
  // tried on this form only.
  if (form == QStringLiteral("bundeswehr")) {
    const auto m = CS(R"((?<![0-9A-Za-z])([0-9]{6})\s?([A-Za-z])\s?([0-9]{5})(?![0-9]))").match(t.full);
    if (m.hasMatch()) v["personnel_number"] = toStd(m.captured(1) + m.captured(2).toUpper() + m.captured(3));
  }
  put("insurance_type", insuranceType(form, t.normalisedFull));
  put("insurance_company", insurer(t));

  const Dates dates = readDates(t, at);
  if (dates.prescription) v["date"] = toStd(dateText(*dates.prescription));
  if (dates.birth) v["birth_date"] = toStd(dateText(*dates.birth));
  if (dates.accident) v["accident_date"] = toStd(dateText(*dates.accident));

  const std::optional<Name> name = readName(t);
  if (name) {
    if (!name->first.isEmpty()) v["first_name"] = toStd(name->first);
    if (!name->last.isEmpty()) v["last_name"] = toStd(name->last);
  }
  // Depends on readName having run: the name's line is the anchor for the patient's address.
  readAddresses(t, name ? std::optional<int>(name->line) : std::nullopt, v);

  const Treatments treatments = readTreatments(t);
  if (treatments.order.isEmpty()) {
    if (const auto count = readCount(t)) v["number_of_appointments"] = *count;
  } else {
    Json list = Json::array();
    int largest = 0;
    for (const QString& s : treatments.order) {
      list.push_back(Json{{"short_name", toStd(s)}, {"count", treatments.counts.value(s)}});
      largest = std::max(largest, treatments.counts.value(s));
    }
    v["treatments"] = list;
    // The largest single count, not the sum: treatments of 6 and 12 give 12.
    v["number_of_appointments"] = largest;
  }
  put("diagnosis", readDiagnosis(t));
  const QStringList doctors = readDoctors(t);
  if (!doctors.isEmpty()) v["doctor"] = toStd(doctors[0]);
  if (doctors.size() > 1) v["additional_doctor"] = toStd(doctors[1]);
  // The word boundary keeps "Telefax" from matching as a phone label, while the fax pattern below
  // does find it.
  put("office_phone", phoneFrom(t, QStringLiteral(R"((?:tel(?:efon)?|fon)\b\.?\s*:?)")));
  put("office_fax", phoneFrom(t, QStringLiteral(R"(fax\b\.?\s*:?)")));
  put("icd10_code", readIcd(t));
  put("indication_key", readIndicationKey(t));
  put("doctor_bsnr", firstDigitRun(t, QStringLiteral(R"(betriebsst[äa]tten[\s.\-]*(?:nr\.?|nummer)|\bbsnr\b)"), 9));
  put("doctor_lanr", firstDigitRun(t, QStringLiteral(R"(arzt[\s.\-]*(?:nr\.?|nummer)|\blanr\b)"), 9));
  put("insurance_number", readInsuranceNumber(t));
  put("insured_status", readInsuredStatus(t));
  if (const auto f = readFrequency(t.normalisedFull)) {
    v["frequency_per_week_min"] = f->first;
    v["frequency_per_week_max"] = f->second;
  }
  if (readUrgent(t)) v["urgent"] = true;
  put("co_payment", readCoPayment(t));
  put("case_number", readCaseNumber(t));
  // Must follow all the readers, because it is added only when at least one value was found. The
  // signature itself isn't examined.
  if (!v.empty()) v["doctor_signature_present"] = "unknown";

  out.score = scorePrescriptionOcr(t, dates.prescription.has_value(), v.contains("last_name") || dates.birth.has_value(),
                                   !treatments.order.isEmpty(), int(out.keywords.size()));
  // The flag doesn't remove anything; a result below the threshold still carries its values.
  out.plausible = out.score >= kPlausibleScore;
  return out;
}

}  // namespace tolvane::scanreading
