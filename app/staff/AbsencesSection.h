#pragma once
// The "Abwesenheiten" tab of the therapist page: the annual overview above
// and the list of the selected year's absences below (requests first, each
// row with its reason, period, working days, duration and status chip;
// "Übernehmen" for managers, a delete button on editable rows while the
// pointer is over them). It shows what it is handed; the page keeps the
// selected year and runs the actions. UI thread only.

#include "model/Staff.h"
#include "staff/AbsenceYearOverview.h"

#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::staff {

struct AbsencesSectionParams {
  QList<TherapistAbsence> absences;
  QList<AbsenceYearSummary> summaries;
  int vacationAllowance = 0;
  QSet<int> workingWeekdays;
  bool canEdit = false;       // the person may manage this therapist
  bool requestMode = false;   // the person does not manage absences
  bool offersTakeOver = false;
  DateTime todayMidnight;
  int selectedYear = 0;
  int currentYear = 0;
  std::function<void(int)> onYearChanged;
  std::function<void(TherapistAbsence)> onEdit;
  std::function<void(TherapistAbsence)> onDelete;  // asked first by the section's row
  std::function<void(TherapistAbsence)> onTakeOver;
};

// A row may be edited by a person who may manage the therapist, and in
// request mode only while it is a request.
bool absenceRowEditable(const AbsencesSectionParams& params, const TherapistAbsence& absence);

class AbsencesSection : public QWidget {
  Q_OBJECT
 public:
  explicit AbsencesSection(AbsencesSectionParams params, QWidget* parent = nullptr);
  // The listed rows, in order.
  const QList<TherapistAbsence>& rows() const { return rows_; }
  // From this width a row is one line; below, its dates, chip and buttons go under its texts.
  static constexpr int kOneLineWidth = 560;
  bool rowsOnOneLine() const { return oneLine_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void fillRows(bool oneLine);
  AbsencesSectionParams params_;
  QList<TherapistAbsence> rows_;
  QWidget* rowsHost_ = nullptr;
  bool oneLine_ = true;
};

}  // namespace tolvane::staff
