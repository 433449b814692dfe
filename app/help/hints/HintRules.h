#pragma once
// The plain rules of the guide's hints: day texts, the hint level's stored
// name, the rage-click record, the what's-new keywords of the navigation,
// the feature tips and the texts of the waiting-task and status hints.
// No state, no timer: the hint service and the controller call them.
#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QMap>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::help {

// Year, month and day without zero padding, joined by "-" (2025-3-7): the
// once-a-day keys of the figure, compared only for equality.
QString assistantDayKey(const DateTime& day);
// "yyyy-MM-dd", zero-padded: the waiting-task day and the checked week.
QString isoDayText(const DateTime& day);
// Local midnight of the Monday of the week holding the day.
DateTime mondayOfWeek(const DateTime& day);

// The level whose value name equals the stored text; normal otherwise.
TolHintLevel hintLevelFromName(const std::optional<QString>& stored);

// The figure's stored position "x,y" (each a fraction of the window,
// four decimals); a text of two numbers reads clamped to 0..1, anything
// else as none.
std::optional<QPointF> parseTolPosition(const std::optional<QString>& text);
QString tolPositionText(const QPointF& position);

// Recent pointer-downs, oldest first. Four within 1.5 s, each at most 40 px
// from the one before, complete a rage click (the record is then emptied).
struct RageClick {
  qint64 atUs = 0;
  QPointF position;
};
class RageClickDetector {
 public:
  static constexpr qint64 kWindowUs = 1'500'000;
  static constexpr double kMaxDistance = 40.0;
  static constexpr int kClicks = 4;
  static bool registerClick(QList<RageClick>& record, qint64 nowUs, const QPointF& position);
};

// "Der Nutzer hat auf dem Screen „…" mehrfach schnell …" (screen named) or
// without the screen part.
QString rageClickContext(const QString& screenName);

// Navigation label → lowercase keywords of release-note area titles.
const QMap<QString, QStringList>& whatsNewAreaKeywords();

struct FeatureTip {
  QString id;
  QString feature;
  int threshold = 0;
  QString usedKey;
  QString title;
  QString body;
};
const QList<FeatureTip>& featureTips();

struct WaitingTask {
  QString label;
  int count = 0;
  std::optional<QString> detail;
  std::function<void()> open;
};
// The tasks with a count above 0, highest count first (equal counts keep
// their order).
QList<WaitingTask> sortedWaitingTasks(const QList<WaitingTask>& tasks);
// "1 Aufgabe wartet: <detail>" or "7 Aufgaben warten — Nachrichten 4, …"
// over sorted tasks (none for an empty list).
QString waitingTasksText(const QList<WaitingTask>& sorted);

// Last week's appointments for the status check: not deleted, no blockers,
// not requested, starting in [lastMonday, thisMonday).
struct StatusBacklogCounts {
  int total = 0;
  int planned = 0;
  bool operator==(const StatusBacklogCounts&) const = default;
};
StatusBacklogCounts statusBacklogCounts(const QList<Appointment>& rows, const DateTime& thisMonday);
// At least 10 appointments and at least 80 % planned.
bool statusBacklogOffered(const StatusBacklogCounts& counts);
// "Letzte Woche fehlte bei 80 % der Termine der Status. …"
QString statusBacklogText(const StatusBacklogCounts& counts);

}  // namespace tolvane::help
