#pragma once
// The annual overview of a therapist's absences: a year selection and six
// figures of the selected year (vacation taken and remaining, planned
// vacation, sickness, paid and unpaid training, all absences). It shows the
// summaries it is handed and keeps no state of its own. UI thread only.

#include "model/Staff.h"
#include "model/StoredEnums.h"
#include "ui/theme/Icons.h"

#include <QMap>
#include <QWidget>

#include <functional>

namespace tolvane {

namespace ui {
class ResponsiveTileRows;
class SelectFieldBase;
}

// The counted days of one year: working days of effective absences, each
// day once (built by the therapist page).
struct AbsenceYearSummary {
  int year = 0;
  int absenceDays = 0;
  int vacationAllowance = 0;
  int upcomingVacationDays = 0;
  QMap<AbsenceReason, int> daysByReason;  // only reasons with at least one day
  bool operator==(const AbsenceYearSummary&) const = default;
};

struct AbsenceTile {
  QString label;  // as shown, in capitals
  int value = 0;
  QString unit;
  QString subtitle;
  ui::IconGlyph icon;
  bool highlighted = false;
  bool operator==(const AbsenceTile&) const = default;
};

// The six tiles of a year's summary.
QList<AbsenceTile> absenceYearTiles(const AbsenceYearSummary& summary);
// The first summary of the year, else an empty one with the allowance.
AbsenceYearSummary summaryOfYear(const QList<AbsenceYearSummary>& summaries, int year, int allowance);
// The years to choose: every summary's, the current one, and the start and
// end years of every absence that is not deleted (requests included); each
// once, latest first.
QList<int> absenceOverviewYears(const QList<AbsenceYearSummary>& summaries, int currentYear,
                                const QList<TherapistAbsence>& absences);

class AbsenceYearOverview : public QWidget {
  Q_OBJECT
 public:
  struct Params {
    QList<AbsenceYearSummary> summaries;
    QList<TherapistAbsence> absences;
    int vacationAllowance = 0;
    int selectedYear = 0;
    int currentYear = 0;
    std::function<void(int)> onYearChanged;
  };
  explicit AbsenceYearOverview(Params params, QWidget* parent = nullptr);
  const Params& params() const { return params_; }
  QList<AbsenceTile> tiles() const;
  ui::SelectFieldBase* yearField() const { return year_; }
  ui::ResponsiveTileRows* tileRows() const { return rows_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Params params_;
  ui::SelectFieldBase* year_ = nullptr;
  ui::ResponsiveTileRows* rows_ = nullptr;
};

}  // namespace tolvane
