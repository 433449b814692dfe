#pragma once
// The list of all coming appointments: which appointments it lists and in
// which order (with a memo keyed by the filter and the minute), the texts
// of its rows, the rows of the printed list, and the CSV file of the
// export. Pure functions over the read model's items.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane {

using AppointmentRows = QList<Shared<AppointmentWithDetails>>;

// Live, not a blocker, not cancelled, not yet ended, of one of the
// therapists (any when empty) and matching the search text (trimmed, any
// case; none when blank); by start, then id.
QList<AppointmentWithDetails> upcomingAppointments(const QList<AppointmentWithDetails>& all,
                                                   const QSet<qint64>& therapistIds, const QString& search,
                                                   const DateTime& now);

// The last result again while the list, the filter and the minute stay.
// It keeps the read model's shared rows, never copies of them. When a list
// arrives it takes the rows that can ever be listed, writes their search
// texts once, chunk by chunk of the list into one text per chunk (each
// person's name folded once), and ranks them by start; a chunk the last
// list had too is taken as it was. A keystroke walks the rows and their
// texts front to back, compares, and collects the pointers of the matches
// in rank order. The listed pointers share one owner, the list they come
// from, which they keep alive: listing or dropping many rows touches no
// row's own count.
class UpcomingAppointmentsMemo {
 public:
  // A new list from the read model: the next call computes again.
  void setAppointments(SharedList<AppointmentWithDetails> all);
  const AppointmentRows& listed(const QSet<qint64>& therapistIds, const QString& search, const DateTime& now);
  int computations() const { return computations_; }
  static QString keyOf(const QSet<qint64>& therapistIds, const QString& search, const DateTime& now);

 private:
  // A row that is live, no blocker and not cancelled, with what a
  // keystroke looks at, kept apart from the large row; in the list's order.
  struct Candidate {
    qint64 endUs = 0;
    qint64 therapistId = 0;
    qsizetype rank = 0;  // its place by start, then id
    const QChar* text = nullptr;  // its search text in lower case, in its chunk's part
    qsizetype textSize = 0;
  };
  struct Part;  // what one chunk of the list comes to

  std::shared_ptr<const SharedList<AppointmentWithDetails>> all_;
  QHash<const void*, std::shared_ptr<const Part>> parts_;  // by chunk of all_
  std::vector<Candidate> candidates_;
  std::vector<const AppointmentWithDetails*> byRank_;
  bool dirty_ = true;
  QString key_;
  AppointmentRows listed_;
  int computations_ = 0;
};

// The treatments' names (short ones on request), "-" without any.
QString treatmentNamesText(const AppointmentWithDetails& appointment, bool shortNames = false);
// "Status fehlt", "Findet gerade statt" or the status label.
QString appointmentStatusText(const Appointment& appointment, const DateTime& now);
PracticeStatusKind statusKindOfText(const QString& text, bool forceNegative = false);
// The first "d.M.yyyy" (with an optional "H:mm" after it) in the text.
std::optional<DateTime> parsePrintedDate(const QString& text);

struct AppointmentPrintRow {
  QString date;  // "Mo, 03.02.2025"
  QString time;  // "09:00–09:30"
  QString patient;
  QString therapist;
  QString treatments;
  QString status;
  bool operator==(const AppointmentPrintRow&) const = default;
};
QList<AppointmentPrintRow> buildAppointmentPrintRows(const AppointmentRows& appointments,
                                                     const DateTime& now);

// ---- CSV export

QString csvCell(const QString& text);
// BOM, the header and one line per appointment, each ended by CR LF.
QByteArray buildAppointmentsCsv(const AppointmentRows& appointments, const DateTime& now);
// "Alle_Termine_yyyy-MM-dd.<extension>".
QString appointmentsExportFileName(const QDate& date, const QString& extension);
// "<n> Termine exportiert." (also for one).
QString appointmentsExportedText(int count);
inline constexpr const char* kAppointmentsExportFailedText = "Termine konnten nicht exportiert werden.";

}  // namespace tolvane
