#pragma once
// The list of all coming appointments: which appointments it lists and in
// which order (with a memo keyed by the filter and the minute), the texts
// of its rows, the rows of the printed list, and the CSV file of the
// export. Pure functions over the read model's items.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace tolvane {

// Live, not a blocker, not cancelled, not yet ended, of one of the
// therapists (any when empty) and matching the search text; by start, then id.
QList<AppointmentWithDetails> upcomingAppointments(const QList<AppointmentWithDetails>& all,
                                                   const QSet<qint64>& therapistIds, const QString& search,
                                                   const DateTime& now);

// The last result again while the list, the filter and the minute stay.
// An appointment's search text is built once per list, when a search first
// reaches it, from the names of its patient and therapist folded once per
// person, so that a keystroke mostly compares.
class UpcomingAppointmentsMemo {
 public:
  // A new list from the read model: the next call computes again.
  void setAppointments(QList<AppointmentWithDetails> all);
  const QList<AppointmentWithDetails>& listed(const QSet<qint64>& therapistIds, const QString& search,
                                              const DateTime& now);
  int computations() const { return computations_; }
  static QString keyOf(const QSet<qint64>& therapistIds, const QString& search, const DateTime& now);

 private:
  QList<AppointmentWithDetails> all_;
  QStringList searchTexts_;  // lower case, by index of all_; a null text until needed
  QHash<const void*, QString> foldedNames_;  // patient or therapist → its name in lower case
  bool dirty_ = true;
  QString key_;
  QList<AppointmentWithDetails> listed_;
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
QList<AppointmentPrintRow> buildAppointmentPrintRows(const QList<AppointmentWithDetails>& appointments,
                                                     const DateTime& now);

// ---- CSV export

// Without its leading run of = + - @ tab CR LF and blanks; a lone "-" stays.
QString stripFormulaPrefix(const QString& text);
QString csvCell(const QString& text);
// BOM, the header and one line per appointment, each ended by CR LF.
QByteArray buildAppointmentsCsv(const QList<AppointmentWithDetails>& appointments, const DateTime& now);
// "Alle_Termine_yyyy-MM-dd.<extension>".
QString appointmentsExportFileName(const QDate& date, const QString& extension);
// "<n> Termine exportiert." (also for one).
QString appointmentsExportedText(int count);
inline constexpr const char* kAppointmentsExportFailedText = "Termine konnten nicht exportiert werden.";

}  // namespace tolvane
