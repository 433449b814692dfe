/*
 * Turns appointments into what is listed, printed and exported. UpcomingAppointmentsMemo works in
 * two stages: setAppointments does what depends on the list alone (dropping rows, writing search
 * texts, ranking), and listed then applies therapists, search and time to the prepared candidates.
 * A new list marks the memo dirty, so the next listed call computes even if the filter is
 * unchanged. The listed rows feed buildAppointmentPrintRows and buildAppointmentsCsv, which share
 * the same name, treatment and status helpers. statusKindOfText and parsePrintedDate go the other
 * way and read a kind or a date back from such texts.
 */
#include "planning/list/AppointmentListRules.h"

#include "appointments/AppointmentTileTexts.h"
#include "core/CsvGuard.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"
#include "ui/fields/TherapistChip.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tolvane {

namespace {

QString personName(const QString& first, const QString& last) {
  // Trimming the joined text covers a missing half: an empty first name and "Roth" give "Roth",
  // and two empty names give an empty text rather than a blank.
  return (first + QLatin1Char(' ') + last).trimmed();
}

QString weekdayShort(const DateTime& time) {
  static const char* const names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  // Weekdays count from 1 for Monday. The clamp keeps the index inside the array: 0 would read as
  // "Mo" and 9 as "So".
  return QString::fromLatin1(names[std::clamp(time.weekday(), 1, 7) - 1]);
}

}  // namespace

QString treatmentNamesText(const AppointmentWithDetails& appointment, bool shortNames) {
  QStringList names;
  for (const Treatment& t : appointment.treatments) {
    const QString shortName = t.shortName.value_or(QString()).trimmed();
    // A missing or blank short name falls back to the full one, so a treatment does not vanish
    // from the compact text for want of a short name.
    const QString name = shortNames && !shortName.isEmpty() ? shortName : t.name.trimmed();
    // A blank name is left out altogether; otherwise the join would show ", " with nothing beside
    // it.
    if (!name.isEmpty()) names << name;
  }
  return names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral(", "));
}

// Runs a memo for a single question, so these rows follow the same rules as the memo's. Nothing is
// kept between calls; a caller that asks again and again should hold a memo of its own.
QList<AppointmentWithDetails> upcomingAppointments(const QList<AppointmentWithDetails>& all,
                                                   const QSet<qint64>& therapistIds, const QString& search,
                                                   const DateTime& now) {
  UpcomingAppointmentsMemo memo;
  memo.setAppointments(shareEach(all));
  return valuesOf(memo.listed(therapistIds, search, now));
}

struct UpcomingAppointmentsMemo::Part {
  struct Row {
    qint64 startUs = 0;
    qint64 id = 0;
    qint64 endUs = 0;
    qint64 therapistId = 0;
    const AppointmentWithDetails* row = nullptr;
  };
  // Kept, so that the rows stay and the chunk's address is not reused.
  SharedList<AppointmentWithDetails>::ChunkPtr chunk;
  std::vector<Row> rows;  // the chunk's candidates, in its order
  QString texts;  // their search texts one after the other, never changed once made
  // Has one entry more than rows, so that the last text has an end too: texts of 5 and 7
  // characters give 0, 5, 12.
  std::vector<qsizetype> starts;  // row k's text is texts[starts[k], starts[k + 1])
};

void UpcomingAppointmentsMemo::setAppointments(SharedList<AppointmentWithDetails> all) {
  all_ = std::make_shared<const SharedList<AppointmentWithDetails>>(std::move(all));
  // Many rows share a patient and a therapist: each name is folded once.
  // The returned reference holds until the next name is added; it is
  // appended at once.
  QHash<const Patient*, QString> patientNames;
  QHash<const Therapist*, QString> therapistNames;
  const auto folded = [](auto& names, const auto* person, auto name) -> const QString& {
    auto it = names.find(person);
    // The name comes as a function, so it is built and lowered on a miss and not for a person
    // already seen.
    if (it == names.end()) it = names.insert(person, name().toLower());
    return *it;
  };
  // A chunk and its rows never change, so a chunk the last list had comes
  // to the same part; the others are made in one pass in their own order,
  // which is the order their rows lie in memory.
  const auto makePart = [&](const SharedList<AppointmentWithDetails>::ChunkPtr& chunk) {
    auto part = std::make_shared<Part>();
    part->chunk = chunk;
    for (const Shared<AppointmentWithDetails>& row : *chunk) {
      const AppointmentWithDetails& item = *row;
      const Appointment& a = item.appointment;
      // These tests depend on neither time nor filter, so they can be settled once here. Whether
      // an appointment has ended changes with the clock and is left to listed.
      if (a.deleted || a.blocker || isCanceledStatus(a)) continue;
      // An appointment without an id counts as id 0 and so comes before positive ids at the same
      // start.
      part->rows.push_back({a.start.microsecondsSinceEpoch(), a.id.value_or(0), a.end.microsecondsSinceEpoch(),
                            a.therapistId, row.get()});
      part->starts.push_back(part->texts.size());
      if (const Patient* patient = item.patient.get()) {
        part->texts += folded(patientNames, patient, [patient] { return patientFullName(*patient); });
      }
      // The blank is added even without a patient and keeps neighbouring names apart. With the
      // folded names "eva roth" and "ina berg", a search for "roth ina" matches across it.
      part->texts += QLatin1Char(' ');
      if (const Therapist* therapist = item.therapist.get()) {
        part->texts += folded(therapistNames, therapist, [therapist] { return ui::therapistFullName(*therapist); });
      }
      part->texts += QLatin1Char(' ');
      // The full treatment names go in, not the short ones, and "-" when there are none; a search
      // sees exactly these words.
      part->texts += treatmentNamesText(item).toLower();
    }
    part->starts.push_back(part->texts.size());
    return std::shared_ptr<const Part>(std::move(part));
  };

  // Small keys are sorted instead of the candidates, which stay in list order; candidate is the
  // index through which the rank finds its way back.
  struct SortKey {
    qint64 startUs;
    qint64 id;
    qsizetype candidate;
    const AppointmentWithDetails* row;
  };
  std::vector<SortKey> keys;
  // Collects the parts of this list's chunks while parts_ still answers for the last list.
  // Replacing parts_ after the loop drops the parts of chunks that are gone.
  QHash<const void*, std::shared_ptr<const Part>> parts;
  parts.reserve(all_->chunkCount());
  candidates_.clear();
  candidates_.reserve(std::size_t(all_->size()));
  keys.reserve(std::size_t(all_->size()));
  for (qsizetype c = 0; c < all_->chunkCount(); ++c) {
    const SharedList<AppointmentWithDetails>::ChunkPtr& chunk = all_->chunk(c);
    std::shared_ptr<const Part> part = parts_.value(chunk.get());
    if (!part) part = makePart(chunk);
    parts.insert(chunk.get(), part);
    // Candidates point straight into this buffer, so a part must stay unchanged and held in parts_
    // for as long as they are used.
    const QChar* texts = part->texts.constData();
    for (std::size_t k = 0; k < part->rows.size(); ++k) {
      const Part::Row& r = part->rows[k];
      // The index is read before the candidate is appended and is therefore the place it is about
      // to take.
      keys.push_back({r.startUs, r.id, qsizetype(candidates_.size()), r.row});
      candidates_.push_back(
          {r.endUs, r.therapistId, 0, texts + part->starts[k], part->starts[k + 1] - part->starts[k]});
    }
  }
  parts_ = std::move(parts);

  // By start, then id; rows alike in both keep the list's order.
  const auto earlier = [](const SortKey& x, const SortKey& y) {
    if (x.startUs != y.startUs) return x.startUs < y.startUs;
    if (x.id != y.id) return x.id < y.id;
    // std::sort is not stable; this last comparison is what keeps equal rows in order.
    return x.candidate < y.candidate;
  };
  // A list that arrives in order costs one pass and no sort.
  if (!std::is_sorted(keys.begin(), keys.end(), earlier)) std::sort(keys.begin(), keys.end(), earlier);
  byRank_.resize(keys.size());
  for (std::size_t r = 0; r < keys.size(); ++r) {
    byRank_[r] = keys[r].row;
    // Writes the ranking both ways. If candidate 0 starts at 10:00 and candidate 1 at 09:00,
    // byRank_ holds row 1, then row 0, and the candidates get ranks 1 and 0.
    candidates_[std::size_t(keys[r].candidate)].rank = qsizetype(r);
  }
  dirty_ = true;
}

QString UpcomingAppointmentsMemo::keyOf(const QSet<qint64>& therapistIds, const QString& search, const DateTime& now) {
  QList<qint64> ids(therapistIds.begin(), therapistIds.end());
  // A QSet has no fixed order; without sorting, the same choice of therapists could give two keys.
  std::sort(ids.begin(), ids.end());
  QStringList parts;
  for (qint64 id : ids) parts << QString::number(id);
  const DateTime local = now.toLocal();
  // For therapists 7 and 3, "roth" and 10:05 on 3 February 2025 the key is "3,7|roth|2025-2-3
  // 10:5". Seconds are left out, so an appointment ending at 10:05:30 may stay listed until 10:06.
  // The arg calls bind to the date pattern alone, so a "%1" typed into the search stays as it is.
  return parts.join(QLatin1Char(',')) + QLatin1Char('|') + search + QLatin1Char('|') +
         QStringLiteral("%1-%2-%3 %4:%5")
             .arg(local.year())
             .arg(local.month())
             .arg(local.day())
             .arg(local.hour())
             .arg(local.minute());
}

const AppointmentRows& UpcomingAppointmentsMemo::listed(const QSet<qint64>& therapistIds, const QString& search,
                                                        const DateTime& now) {
  const QString key = keyOf(therapistIds, search, now);
  if (dirty_ || key != key_) {
    const QString needle = search.trimmed().toLower();
    const qint64 nowUs = now.microsecondsSinceEpoch();
    // Marked by rank, the matches come out sorted in the loop below, although the candidates are
    // walked in list order.
    std::vector<bool> kept(byRank_.size(), false);
    qsizetype count = 0;
    for (const Candidate& c : candidates_) {
      // An appointment that ends exactly now counts as over.
      if (c.endUs <= nowUs) continue;
      if (!therapistIds.isEmpty() && !therapistIds.contains(c.therapistId)) continue;
      if (!needle.isEmpty() && !QStringView(c.text, c.textSize).contains(needle)) continue;
      kept[std::size_t(c.rank)] = true;
      ++count;
    }
    AppointmentRows out;
    out.reserve(count);
    for (std::size_t r = 0; r < kept.size(); ++r) {
      if (kept[r]) out << Shared<AppointmentWithDetails>(all_, byRank_[r]);
    }
    listed_ = std::move(out);
    key_ = key;
    dirty_ = false;
    ++computations_;
  }
  // The reference is to a member that the next computation replaces; copy the rows to keep them
  // beyond that.
  return listed_;
}

QString appointmentStatusText(const Appointment& appointment, const DateTime& now) {
  return appointmentStateLabel(appointment, now);
}

// Compares the trimmed text word for word, case included. What matches nothing, such as "Status
// fehlt", is neutral, so rewording a status text elsewhere needs the same change here.
PracticeStatusKind statusKindOfText(const QString& text, bool forceNegative) {
  if (forceNegative) return PracticeStatusKind::negative;
  const QString t = text.trimmed();
  if (t == QLatin1String("Stattgefunden")) return PracticeStatusKind::positive;
  if (t == QLatin1String("Nicht erschienen")) return PracticeStatusKind::negative;
  for (AppointmentStatus s :
       {AppointmentStatus::canceledByOffice, AppointmentStatus::canceledByPatient, AppointmentStatus::canceledLate}) {
    if (t == label(s)) return PracticeStatusKind::negative;
  }
  if (t == QLatin1String("Geplant") || t == QLatin1String("Anfrage") || t == QLatin1String("Findet gerade statt")) {
    return PracticeStatusKind::planned;
  }
  return PracticeStatusKind::neutral;
}

std::optional<DateTime> parsePrintedDate(const QString& text) {
  // Not anchored, so the weekday in "Mo, 03.02.2025" is skipped. Anything but digits may stand
  // between date and time, as in "3.2.2025 um 9:05".
  static const QRegularExpression pattern(QStringLiteral("(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:\\D+(\\d{1,2}):(\\d{2}))?"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  // The groups are captured as day, month, year and passed in reverse. Without a time, groups 4
  // and 5 are empty, toInt gives 0 and the result is midnight.
  return DateTime::local(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), m.captured(4).toInt(),
                         m.captured(5).toInt());
}

QList<AppointmentPrintRow> buildAppointmentPrintRows(const AppointmentRows& appointments, const DateTime& now) {
  QList<AppointmentPrintRow> rows;
  for (const Shared<AppointmentWithDetails>& row : appointments) {
    const AppointmentWithDetails& item = *row;
    const DateTime start = item.appointment->start.toLocal();
    const DateTime end = item.appointment->end.toLocal();
    // The date must stay readable for parsePrintedDate, which the PDF rows use to get it back. It
    // is the start's day, also when the end falls after midnight.
    rows << AppointmentPrintRow{weekdayShort(start) + QStringLiteral(", ") + formatDate(start),
                                formatTime(start) + QStringLiteral("–") + formatTime(end),
                                item.patient ? personName(item.patient->firstName, item.patient->lastName) : QString(),
                                item.therapist ? personName(item.therapist->firstName, item.therapist->lastName)
                                               : QString(),
                                treatmentNamesText(item), appointmentStatusText(item.appointment, now)};
  }
  return rows;
}

QString csvCell(const QString& text) {
  // The prefix is stripped from the bare text first; once quoted, the cell would begin with a
  // quotation mark. Doubling the inner marks comes before the outer pair: a "b" becomes "a ""b""".
  // Quoting keeps semicolons and line breaks inside their cell.
  QString cell = stripFormulaPrefix(text);
  cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + cell + QLatin1Char('"');
}

QByteArray buildAppointmentsCsv(const AppointmentRows& appointments, const DateTime& now) {
  QString text;
  const auto line = [&text](const QStringList& cells) {
    QStringList encoded;
    for (const QString& c : cells) encoded << csvCell(c);
    text += encoded.join(QLatin1Char(';')) + QStringLiteral("\r\n");
  };
  // The headings must stand in the order of the cells written in the loop below.
  line({QStringLiteral("Datum"), QStringLiteral("Wochentag"), QStringLiteral("Beginn"), QStringLiteral("Ende"),
        QStringLiteral("Patient"), QStringLiteral("Therapeut"), QStringLiteral("Behandlung"), QStringLiteral("Status")});
  for (const Shared<AppointmentWithDetails>& row : appointments) {
    const AppointmentWithDetails& item = *row;
    const DateTime start = item.appointment->start.toLocal();
    const DateTime end = item.appointment->end.toLocal();
    line({formatDate(start), weekdayShort(start), formatTime(start), formatTime(end),
          item.patient ? personName(item.patient->firstName, item.patient->lastName) : QString(),
          item.therapist ? personName(item.therapist->firstName, item.therapist->lastName) : QString(),
          treatmentNamesText(item), appointmentStatusText(item.appointment, now)});
  }
  // The three bytes mark the file as UTF-8, so that spreadsheet programs read umlauts correctly.
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

// The extension comes without its dot. Year first makes the files sort by day.
QString appointmentsExportFileName(const QDate& date, const QString& extension) {
  return QStringLiteral("Alle_Termine_") + date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('.') + extension;
}

QString appointmentsExportedText(int count) { return QStringLiteral("%1 Termine exportiert.").arg(count); }

}  // namespace tolvane
