#include "planning/list/AppointmentListRules.h"

#include "appointments/AppointmentTileTexts.h"
#include "appointments/TimeFormats.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"
#include "ui/fields/TherapistChip.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <functional>

namespace tolvane {

namespace {

QString personName(const QString& first, const QString& last) {
  return (first + QLatin1Char(' ') + last).trimmed();
}

QString weekdayShort(const DateTime& time) {
  static const char* const names[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  return QString::fromLatin1(names[std::clamp(time.weekday(), 1, 7) - 1]);
}

}  // namespace

QString treatmentNamesText(const AppointmentWithDetails& appointment, bool shortNames) {
  QStringList names;
  for (const Treatment& t : appointment.treatments) {
    const QString shortName = t.shortName.value_or(QString()).trimmed();
    const QString name = shortNames && !shortName.isEmpty() ? shortName : t.name.trimmed();
    if (!name.isEmpty()) names << name;
  }
  return names.isEmpty() ? QStringLiteral("-") : names.join(QStringLiteral(", "));
}

namespace {

// The text a search is compared with, in lower case.
QString searchTextOf(const AppointmentWithDetails& item) {
  return ((item.patient ? patientFullName(*item.patient) : QString()) + QLatin1Char(' ') +
          (item.therapist ? ui::therapistFullName(*item.therapist) : QString()) + QLatin1Char(' ') +
          treatmentNamesText(item))
      .toLower();
}

// The listing over `all`; `textOf(i)` gives item i's search text.
QList<AppointmentWithDetails> listUpcoming(const QList<AppointmentWithDetails>& all,
                                           const std::function<QString(qsizetype)>& textOf,
                                           const QSet<qint64>& therapistIds, const QString& search,
                                           const DateTime& now) {
  const QString q = search.trimmed().toLower();
  // Indexes first: the rows are large, so they are copied once, in order.
  QList<qsizetype> kept;
  for (qsizetype i = 0; i < all.size(); ++i) {
    const Appointment& a = all[i].appointment;
    if (a.deleted || a.blocker || isCanceledStatus(a) || !a.end.isAfter(now)) continue;
    if (!therapistIds.isEmpty() && !therapistIds.contains(a.therapistId)) continue;
    if (!q.isEmpty() && !textOf(i).contains(q)) continue;
    kept << i;
  }
  std::stable_sort(kept.begin(), kept.end(), [&all](qsizetype i, qsizetype j) {
    const Appointment& x = all[i].appointment;
    const Appointment& y = all[j].appointment;
    if (x.start != y.start) return x.start.isBefore(y.start);
    return x.id.value_or(0) < y.id.value_or(0);
  });
  QList<AppointmentWithDetails> out;
  out.reserve(kept.size());
  for (qsizetype i : kept) out << all[i];
  return out;
}

}  // namespace

QList<AppointmentWithDetails> upcomingAppointments(const QList<AppointmentWithDetails>& all,
                                                   const QSet<qint64>& therapistIds, const QString& search,
                                                   const DateTime& now) {
  return listUpcoming(
      all, [&all](qsizetype i) { return searchTextOf(all[i]); }, therapistIds, search, now);
}

void UpcomingAppointmentsMemo::setAppointments(QList<AppointmentWithDetails> all) {
  all_ = std::move(all);
  searchTexts_.clear();
  foldedNames_.clear();
  dirty_ = true;
}

QString UpcomingAppointmentsMemo::keyOf(const QSet<qint64>& therapistIds, const QString& search, const DateTime& now) {
  QList<qint64> ids(therapistIds.begin(), therapistIds.end());
  std::sort(ids.begin(), ids.end());
  QStringList parts;
  for (qint64 id : ids) parts << QString::number(id);
  const DateTime local = now.toLocal();
  return parts.join(QLatin1Char(',')) + QLatin1Char('|') + search + QLatin1Char('|') +
         QStringLiteral("%1-%2-%3 %4:%5")
             .arg(local.year())
             .arg(local.month())
             .arg(local.day())
             .arg(local.hour())
             .arg(local.minute());
}

const QList<AppointmentWithDetails>& UpcomingAppointmentsMemo::listed(const QSet<qint64>& therapistIds,
                                                                      const QString& search, const DateTime& now) {
  const QString key = keyOf(therapistIds, search, now);
  if (dirty_ || key != key_) {
    if (searchTexts_.size() != all_.size()) searchTexts_ = QStringList(all_.size(), QString());
    const auto folded = [this](const void* person, const std::function<QString()>& name) -> const QString& {
      auto it = foldedNames_.find(person);
      if (it == foldedNames_.end()) it = foldedNames_.insert(person, name().toLower());
      return *it;
    };
    // The same text as searchTextOf gives, its parts folded once.
    const auto textOf = [this, &folded](qsizetype i) {
      QString& text = searchTexts_[i];
      if (text.isNull()) {
        const AppointmentWithDetails& item = all_[i];
        const Patient* patient = item.patient.get();
        const Therapist* therapist = item.therapist.get();
        text = (patient ? folded(patient, [patient] { return patientFullName(*patient); }) : QString()) +
               QLatin1Char(' ') +
               (therapist ? folded(therapist, [therapist] { return ui::therapistFullName(*therapist); }) : QString()) +
               QLatin1Char(' ') + treatmentNamesText(item).toLower();
      }
      return text;
    };
    listed_ = listUpcoming(all_, textOf, therapistIds, search, now);
    key_ = key;
    dirty_ = false;
    ++computations_;
  }
  return listed_;
}

QString appointmentStatusText(const Appointment& appointment, const DateTime& now) {
  return appointmentStateLabel(appointment, now);
}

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
  static const QRegularExpression pattern(QStringLiteral("(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})(?:\\D+(\\d{1,2}):(\\d{2}))?"));
  const QRegularExpressionMatch m = pattern.match(text);
  if (!m.hasMatch()) return std::nullopt;
  return DateTime::local(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt(), m.captured(4).toInt(),
                         m.captured(5).toInt());
}

QList<AppointmentPrintRow> buildAppointmentPrintRows(const QList<AppointmentWithDetails>& appointments,
                                                     const DateTime& now) {
  QList<AppointmentPrintRow> rows;
  for (const AppointmentWithDetails& item : appointments) {
    const DateTime start = item.appointment.start.toLocal();
    const DateTime end = item.appointment.end.toLocal();
    rows << AppointmentPrintRow{weekdayShort(start) + QStringLiteral(", ") + formatDate(start),
                                formatTime(start) + QStringLiteral("–") + formatTime(end),
                                item.patient ? personName(item.patient->firstName, item.patient->lastName) : QString(),
                                item.therapist ? personName(item.therapist->firstName, item.therapist->lastName)
                                               : QString(),
                                treatmentNamesText(item), appointmentStatusText(item.appointment, now)};
  }
  return rows;
}

QString stripFormulaPrefix(const QString& text) {
  if (text == QLatin1String("-")) return text;
  static const QString guarded = QStringLiteral("=+-@\t\r\n ");
  qsizetype i = 0;
  while (i < text.size() && guarded.contains(text[i])) ++i;
  return text.mid(i);
}

QString csvCell(const QString& text) {
  QString cell = stripFormulaPrefix(text);
  cell.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  return QLatin1Char('"') + cell + QLatin1Char('"');
}

QByteArray buildAppointmentsCsv(const QList<AppointmentWithDetails>& appointments, const DateTime& now) {
  QString text;
  const auto line = [&text](const QStringList& cells) {
    QStringList encoded;
    for (const QString& c : cells) encoded << csvCell(c);
    text += encoded.join(QLatin1Char(';')) + QStringLiteral("\r\n");
  };
  line({QStringLiteral("Datum"), QStringLiteral("Wochentag"), QStringLiteral("Beginn"), QStringLiteral("Ende"),
        QStringLiteral("Patient"), QStringLiteral("Therapeut"), QStringLiteral("Behandlung"), QStringLiteral("Status")});
  for (const AppointmentWithDetails& item : appointments) {
    const DateTime start = item.appointment.start.toLocal();
    const DateTime end = item.appointment.end.toLocal();
    line({formatDate(start), weekdayShort(start), formatTime(start), formatTime(end),
          item.patient ? personName(item.patient->firstName, item.patient->lastName) : QString(),
          item.therapist ? personName(item.therapist->firstName, item.therapist->lastName) : QString(),
          treatmentNamesText(item), appointmentStatusText(item.appointment, now)});
  }
  return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

QString appointmentsExportFileName(const QDate& date, const QString& extension) {
  return QStringLiteral("Alle_Termine_") + date.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('.') + extension;
}

QString appointmentsExportedText(int count) { return QStringLiteral("%1 Termine exportiert.").arg(count); }

}  // namespace tolvane
