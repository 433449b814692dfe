/*
 * Supplies the hint service with stateless decisions: it turns days, positions, clicks, tasks and
 * appointments into keys, yes-or-no answers and German texts. What must be remembered stays with
 * the caller, which passes the click record in to be changed and stores the day texts itself. The
 * waiting-task and backlog functions are used in pairs, the first preparing the list or counts
 * that the second puts into words.
 */
#include "help/hints/HintRules.h"

#include <QLineF>

#include <algorithm>
#include <cmath>

namespace tolvane::help {

QString assistantDayKey(const DateTime& day) {
  // The day is taken in local time, so the key changes at local midnight.
  const DateTime local = day.toLocal();
  return QStringLiteral("%1-%2-%3").arg(local.year()).arg(local.month()).arg(local.day());
}

QString isoDayText(const DateTime& day) {
  const DateTime local = day.toLocal();
  return QStringLiteral("%1-%2-%3")
      .arg(local.year(), 4, 10, QLatin1Char('0'))
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.day(), 2, 10, QLatin1Char('0'));
}

DateTime mondayOfWeek(const DateTime& day) {
  const DateTime local = day.toLocal();
  // Weekday 1 is Monday, so a Thursday (4) goes back 1 - 4 = -3 days and a Monday stays where it
  // is.
  return local.dateOnly().addDays(1 - local.weekday());
}

TolHintLevel hintLevelFromName(const std::optional<QString>& stored) { return tolHintLevelFromStored(stored); }

std::optional<QPointF> parseTolPosition(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const QStringList parts = text->split(QLatin1Char(','));
  if (parts.size() != 2) return std::nullopt;
  bool okX = false;
  bool okY = false;
  const double x = parts[0].trimmed().toDouble(&okX);
  const double y = parts[1].trimmed().toDouble(&okY);
  if (!okX || !okY || !std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

QString tolPositionText(const QPointF& position) {
  // QString::number() writes a decimal point in every locale, so the comma remains a unique
  // separator for parseTolPosition().
  return QString::number(position.x(), 'f', 4) + QLatin1Char(',') + QString::number(position.y(), 'f', 4);
}

bool RageClickDetector::registerClick(QList<RageClick>& record, qint64 nowUs, const QPointF& position) {
  record.removeIf([nowUs](const RageClick& c) { return nowUs - c.atUs > kWindowUs; });
  // Only the previous click is compared, so a slow drift still counts: x = 0, 40, 80, 120 is one
  // series. A longer jump drops the series, and the new click becomes the first of the next.
  if (!record.isEmpty() && QLineF(record.last().position, position).length() > kMaxDistance) record.clear();
  record.append(RageClick{nowUs, position});
  if (record.size() < kClicks) return false;
  // Emptying the record means the next report needs four new clicks; otherwise a fifth click would
  // report again at once.
  record.clear();
  return true;
}

QString rageClickContext(const QString& screenName) {
  QString context = QStringLiteral("Der Nutzer hat ");
  if (!screenName.isEmpty()) context += QString::fromUtf8("auf dem Screen „") + screenName + QStringLiteral("\" ");
  return context + QString::fromUtf8(
                       "mehrfach schnell auf dieselbe Stelle geklickt — vermutlich reagiert dort etwas nicht wie "
                       "erwartet.");
}

// checkWhatsNew() looks for these words inside lowercased area titles, so an entry with a capital
// letter would never match. A label that is not a key here yields no keywords and therefore no
// hint.
const QMap<QString, QStringList>& whatsNewAreaKeywords() {
  static const QMap<QString, QStringList> keywords = {
      {QStringLiteral("Termine"), {QStringLiteral("kalender"), QStringLiteral("termine")}},
      {QStringLiteral("Patienten"),
       {QStringLiteral("patienten"), QStringLiteral("rezepte"), QStringLiteral("anamnese"),
        QStringLiteral("fragebogen")}},
      {QStringLiteral("Therapeuten"), {QStringLiteral("therapeuten")}},
      {QStringLiteral("Abrechnung"), {QStringLiteral("abrechnung"), QStringLiteral("rechnungen")}},
      {QStringLiteral("Nachrichten"), {QStringLiteral("nachrichten"), QStringLiteral("briefe")}},
      {QStringLiteral("Statistik"), {QStringLiteral("statistik")}},
      {QStringLiteral("Praxis"),
       {QStringLiteral("praxis"), QStringLiteral("leistungen"), QStringLiteral("dokumente"),
        QStringLiteral("einstellungen")}},
  };
  return keywords;
}

// The id is what gets muted after a tip was shown, and usedKey completes the stored key that
// markFeatureUsed() sets. Both end up in stored preferences, so renaming one detaches it from what
// is already saved.
const QList<FeatureTip>& featureTips() {
  static const QList<FeatureTip> tips = {
      {QStringLiteral("tip_terminplaner"), QStringLiteral("single_appointment"), 5, QStringLiteral("terminplaner"),
       QStringLiteral("Tipp: Alle Termine eines Rezepts auf einmal planen?"),
       QString::fromUtf8("Du legst gerade viele Termine einzeln an. Mit dem **Terminplaner** planst du alle Termine "
                         "eines Rezepts in einem Rutsch — **F2** öffnet ihn von überall, oder „Termine erstellen\" "
                         "beim Patienten bzw. Rezept.")},
      {QStringLiteral("tip_prescription_scan"), QStringLiteral("prescription_typed"), 3,
       QStringLiteral("prescription_scan"), QStringLiteral("Tipp: Rezepte scannen statt abtippen?"),
       QString::fromUtf8("Rezepte musst du nicht abtippen: Der **KI-Scanner** (**F6**) liest Patient, Rezept und "
                         "Behandlungen vom Foto oder Scan und legt alles an.")},
  };
  return tips;
}

QList<WaitingTask> sortedWaitingTasks(const QList<WaitingTask>& tasks) {
  QList<WaitingTask> kept;
  for (const WaitingTask& t : tasks) {
    if (t.count > 0) kept << t;
  }
  std::stable_sort(kept.begin(), kept.end(), [](const WaitingTask& a, const WaitingTask& b) { return a.count > b.count; });
  return kept;
}

QString waitingTasksText(const QList<WaitingTask>& sorted) {
  if (sorted.isEmpty()) return {};
  int total = 0;
  for (const WaitingTask& t : sorted) total += t.count;
  // With only positive counts in the list, a total of 1 means exactly one task, so first() is that
  // task. Its detail, when present, replaces the label.
  if (total == 1) return QStringLiteral("1 Aufgabe wartet: ") + sorted.first().detail.value_or(sorted.first().label);
  QStringList parts;
  for (const WaitingTask& t : sorted) parts << t.label + QLatin1Char(' ') + QString::number(t.count);
  return QString::number(total) + QString::fromUtf8(" Aufgaben warten — ") + parts.join(QStringLiteral(", "));
}

StatusBacklogCounts statusBacklogCounts(const QList<Appointment>& rows, const DateTime& thisMonday) {
  const DateTime lastMonday = thisMonday.addDays(-7);
  StatusBacklogCounts counts;
  for (const Appointment& a : rows) {
    if (a.deleted || a.blocker) continue;
    const AppointmentStatus status = appointmentStatusFromStored(a.status);
    if (status == AppointmentStatus::requested) continue;
    if (a.start.isBefore(lastMonday) || !a.start.isBefore(thisMonday)) continue;
    ++counts.total;
    // A status text that names no status reads as planned.
    if (status == AppointmentStatus::planned) ++counts.planned;
  }
  return counts;
}

bool statusBacklogOffered(const StatusBacklogCounts& counts) {
  // Whole-number arithmetic keeps the 80 % limit exact: of 12 appointments 10 planned suffice (100
  // >= 96), 9 do not (90 < 96).
  return counts.total >= 10 && counts.planned * 10 >= counts.total * 8;
}

QString statusBacklogText(const StatusBacklogCounts& counts) {
  // Rounded to the nearest whole percent, so 10 of 12 reads as 83; the test for 0 avoids a
  // division by zero.
  const long percent = counts.total > 0 ? std::lround(double(counts.planned) * 100.0 / double(counts.total)) : 0;
  return QStringLiteral("Letzte Woche fehlte bei ") + QString::number(percent) +
         QStringLiteral(" % der Termine der Status. Das kann Tolvane automatisch setzen.");
}

}  // namespace tolvane::help
