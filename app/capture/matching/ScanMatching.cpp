/*
 * Compares a recognised prescription with the practice's treatments and the patient's stored
 * prescriptions. Scanned treatment texts are first cleaned into names, then resolved to
 * treatments, and these are compared by id with those of a prescription. Both prescription
 * searches filter by patient, state and day and then share treatmentsAndDoctorMatch for the
 * content. Missing scan values mostly count as no contradiction, so the filters around that check
 * carry weight.
 */
#include "capture/matching/ScanMatching.h"

#include "scanreading/ScanTextRules.h"

#include <QRegularExpression>

#include <algorithm>

namespace tolvane::capture {

namespace {

using scanreading::treatmentMatchKey;
using scanreading::treatmentShortNameFor;

QString scanTextOf(const std::optional<QString>& v) { return v.value_or(QString()).trimmed(); }
bool hasBg(const Treatment& t) { return !scanTextOf(t.bgPositionNumber).isEmpty(); }

// Strings are taken as they are, because dump would put quotes around them; a number such as 12
// becomes "12" and null becomes empty.
QString jsonText(const Json& v) {
  if (v.is_string()) return fromStd(v.get<std::string>());
  if (v.is_null()) return QString();
  return fromStd(v.dump());
}

std::optional<QString> lowerSynonym(const QString& text) {
  const auto s = treatmentShortNameFor(text);
  if (!s) return std::nullopt;
  return s->toLower();
}

// The key of a text with every whole word "bg" taken out.
QString bgKey(const QString& text) {
  // The pattern is lower case, hence the lowering below. "KG-BG" loses its "bg", while "kgbg"
  // keeps it, as no word boundary stands before it.
  static const QRegularExpression bg(QStringLiteral(R"(\bbg\b)"));
  return treatmentMatchKey(QString(text.toLower()).replace(bg, QStringLiteral(" ")));
}

QString digitsOf(const QString& text) {
  QString out;
  for (const QChar c : text)
    if (c.isDigit()) out += c;
  return out;
}

bool isOrphan(const Prescription& p) { return scanTextOf(p.type).toLower() == u"orphan"; }

// The calendar day is read in local time: an instant of 23:30 UTC already belongs to the next day
// at UTC+1.
QDate localDay(const DateTime& d) {
  const DateTime l = d.toLocal();
  return QDate(l.year(), l.month(), l.day());
}

}  // namespace

std::optional<QDate> parseScanDate(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  const auto dates = scanreading::findDatesInText(text->trimmed());
  if (dates.isEmpty()) return std::nullopt;
  return dates.first().date;
}

QStringList scanTreatmentNames(const Json& treatments) {
  QStringList entries;
  if (treatments.is_null()) return {};
  if (treatments.is_array()) {
    for (const Json& e : treatments) {
      if (e.is_object()) {
        if (e.contains("short_name")) entries << jsonText(e["short_name"]);
        else if (e.contains("shortName")) entries << jsonText(e["shortName"]);
        else entries << QString();
      } else {
        entries << jsonText(e);
      }
    }
  } else {
    entries = jsonText(treatments).split(u',');
  }
  // Takes off a labelled count at the end: "KG: 6" becomes "KG".
  static const QRegularExpression trailingLabelled(QStringLiteral(R"(\s*[:=]\s*\d+$)"));
  // Four digits with at most one letter, not followed by another letter or digit: "1234a 6x" gives
  // "1234a", while "12345" does not match.
  static const QRegularExpression position(QStringLiteral(R"(^(\d{4}[A-Za-z]?)(?![0-9A-Za-z]))"));
  static const QRegularExpression leadingCount(QStringLiteral(R"(^\d+\s*[x×]?\s*)"), QRegularExpression::CaseInsensitiveOption);
  static const QRegularExpression trailingCount(QStringLiteral(R"(\s+\d+$)"));
  QStringList out;
  for (QString entry : entries) {
    entry = entry.trimmed();
    entry.remove(trailingLabelled);
    // Tested before the counts are removed, because leadingCount would take the digits of a
    // position number for a count and leave nothing.
    if (const auto m = position.match(entry); m.hasMatch()) {
      entry = m.captured(1);
    } else {
      // "6 x KG 2" first becomes "KG 2" and then "KG".
      entry.remove(leadingCount);
      entry.remove(trailingCount);
    }
    entry = entry.trimmed().toLower();
    // Entries that were only a count, or objects without a name, are empty by now and drop out.
    // "6x KG, kg" yields a single "kg".
    if (!entry.isEmpty() && !out.contains(entry)) out << entry;
  }
  return out;
}

// Gathers candidates by exact short name, by the key of the full name, by the known short name for
// the text, and by names with "bg" taken out. These routes do not rank the hits: orderTreatments
// sees the whole list and its first entry is the answer.
std::optional<Treatment> resolveTreatment(const QString& scannedName, const QList<Treatment>& treatments,
                                          bool accident) {
  const QString n = scannedName.trimmed().toLower();
  if (n.isEmpty()) return std::nullopt;
  const QList<Treatment> candidates = offeredTreatments(treatments, accident);
  const std::optional<QString> syn = lowerSynonym(scannedName);
  const QString key = treatmentMatchKey(n);
  QList<Treatment> matches;
  const auto add = [&matches](const Treatment& t) {
    // The same treatment can be found by several routes. The id is optional, so the name is
    // compared too, which keeps treatments without an id apart.
    if (std::none_of(matches.cbegin(), matches.cend(), [&t](const Treatment& m) { return m.id == t.id && m.name == t.name; }))
      matches << t;
  };
  for (const Treatment& t : candidates)
    if (scanTextOf(t.shortName).toLower() == n) add(t);
  // An empty key would equal the key of every name that also folds to nothing.
  if (!key.isEmpty())
    for (const Treatment& t : candidates)
      if (treatmentMatchKey(t.name) == key) add(t);
  if (syn)
    for (const Treatment& t : candidates)
      if (scanTextOf(t.shortName).toLower() == *syn) add(t);
  const QString synKey = syn ? treatmentMatchKey(*syn) : QString();
  for (const Treatment& t : candidates) {
    // The comparison without "bg" is open only to treatments that carry a BG position number.
    if (!hasBg(t)) continue;
    const QString shortBg = bgKey(scanTextOf(t.shortName));
    const QString nameBg = bgKey(t.name);
    const bool byShort = !shortBg.isEmpty() && (shortBg == key || (!synKey.isEmpty() && shortBg == synKey));
    // syn is checked first, since two absent synonyms would compare equal.
    const bool byName = !nameBg.isEmpty() && (nameBg == key || (syn && lowerSynonym(nameBg) == syn));
    if (byShort || byName) add(t);
  }
  if (matches.isEmpty()) return std::nullopt;
  return orderTreatments(matches, accident).first();
}

// Looks for contradictions rather than proof. If the scan names no treatments or the prescription
// has none, the treatment part is skipped, and a missing doctor number on either side passes as
// well.
bool treatmentsAndDoctorMatch(const Json& scan, const PrescriptionWithDetails& prescription,
                              const QList<Treatment>& practiceTreatments) {
  const QStringList names = scanTreatmentNames(scan.is_object() && scan.contains("treatments") ? scan["treatments"] : Json());
  if (!names.isEmpty() && !prescription.treatments.isEmpty()) {
    QList<qint64> resolved;
    for (const QString& name : names) {
      // The catalogue is tried as for a case that is no accident, and as an accident only if that
      // finds nothing.
      std::optional<Treatment> t = resolveTreatment(name, practiceTreatments, false);
      if (!t) t = resolveTreatment(name, practiceTreatments, true);
      // One name that cannot be resolved, or resolves to a treatment without an id, is enough to
      // refuse the match.
      if (!t || !t->id) return false;
      const bool onPrescription = std::any_of(prescription.treatments.cbegin(), prescription.treatments.cend(),
                                              [&t](const Treatment& p) { return p.id == t->id; });
      if (!onPrescription) return false;
      resolved << *t->id;
    }
    // The other direction: a scan naming only "kg" does not match a prescription that holds a
    // second treatment as well. Two names for one treatment do no harm.
    for (const Treatment& p : prescription.treatments)
      if (!p.id || !resolved.contains(*p.id)) return false;
  }
  // Only digits are compared, so "12 34-5" agrees with "12345".
  const QString scanned = digitsOf(scan.is_object() && scan.contains("doctor_lanr") ? jsonText(scan["doctor_lanr"]) : QString());
  const QString stored = digitsOf(scanTextOf(prescription.prescription->doctorLanr));
  return scanned.isEmpty() || stored.isEmpty() || scanned == stored;
}

std::optional<PrescriptionWithDetails> findDuplicatePrescription(const Json& scan, qint64 patientId,
                                                                 const QList<PrescriptionWithDetails>& prescriptions,
                                                                 const std::optional<QDate>& scanDate,
                                                                 const QList<Treatment>& practiceTreatments) {
  if (!scanDate) return std::nullopt;
  const bool scanNamesTreatments =
      !scanTreatmentNames(scan.is_object() && scan.contains("treatments") ? scan["treatments"] : Json()).isEmpty();
  for (const PrescriptionWithDetails& p : prescriptions) {
    const Prescription& r = p.prescription;
    if (r.patientId != patientId || r.deleted || isOrphan(r) || !r.date) continue;
    if (localDay(*r.date) != *scanDate) continue;
    // treatmentsAndDoctorMatch would let a prescription without treatments pass; when the scan
    // names some, that is too little to call it a duplicate.
    if (scanNamesTreatments && p.treatments.isEmpty()) continue;
    if (treatmentsAndDoctorMatch(scan, p, practiceTreatments)) return p;
  }
  return std::nullopt;
}

std::optional<PrescriptionWithDetails> findPrescriptionAwaitingScan(const Json& scan, qint64 patientId,
                                                                    const QList<PrescriptionWithDetails>& prescriptions,
                                                                    const std::optional<QDate>& scanDate,
                                                                    const QList<Treatment>& practiceTreatments) {
  std::optional<PrescriptionWithDetails> best;
  // An undated prescription is ranked by its creation time, so one created on 5 May goes before
  // one dated 3 May.
  const auto when = [](const Prescription& r) { return r.date.value_or(r.createdAt); };
  for (const PrescriptionWithDetails& p : prescriptions) {
    const Prescription& r = p.prescription;
    if (r.patientId != patientId || r.deleted || isOrphan(r)) continue;
    // Either an image address or an image path means that the scan is already there.
    if (!scanTextOf(r.scanImageUrl).isEmpty() || !scanTextOf(r.scanImagePath).isEmpty()) continue;
    const bool onTheDay = r.date && scanDate && localDay(*r.date) == *scanDate;
    // Without a date the treatments are what ties a prescription to the scan; one with neither is
    // passed over. A dated one must lie on the scan's day, so a scan without a date can reach only
    // undated ones.
    const bool undatedWithTreatments = !r.date && !p.treatments.isEmpty();
    if (!onTheDay && !undatedWithTreatments) continue;
    if (!treatmentsAndDoctorMatch(scan, p, practiceTreatments)) continue;
    if (!best) {
      best = p;
      continue;
    }
    const DateTime a = when(r), b = when(best->prescription);
    // Later wins; at the same time the one created first (lowest id).
    if (a.isAfter(b) || (a == b && r.id && best->prescription->id && *r.id < *best->prescription->id)) best = p;
  }
  return best;
}

std::optional<QString> duplicateWarning(const std::optional<PrescriptionWithDetails>& duplicate) {
  if (!duplicate) return std::nullopt;
  QString text = QStringLiteral("Ein gleiches Rezept");
  // The date is named only if the stored prescription has one; the rest of the sentence reads on
  // without it.
  if (duplicate->prescription->date)
    text += QStringLiteral(" vom ") + localDay(*duplicate->prescription->date).toString(QStringLiteral("dd.MM.yyyy"));
  return text + QStringLiteral(" ist schon vorhanden — neues Rezept wird angelegt. Bitte prüfen, ob es wirklich ein zweites ist.");
}

Json patientPrefillFromPrescriptionScan(const Json& scan) {
  // Missing keys, null values and a scan that is no object all give "", so the form receives text
  // for each key. The address keys lose their "patient_" prefix below to fit the form.
  const auto take = [&scan](const char* key) {
    return scan.is_object() && scan.contains(key) ? toStd(jsonText(scan[key])) : std::string();
  };
  return Json{{"first_name", take("first_name")},
              {"last_name", take("last_name")},
              {"birth_date", take("birth_date")},
              {"street", take("patient_street")},
              {"house_number", take("patient_house_number")},
              {"zip_code", take("patient_zip_code")},
              {"city", take("patient_city")},
              {"insurance_type", take("insurance_type")},
              {"insurance_company", take("insurance_company")}};
}

}  // namespace tolvane::capture
