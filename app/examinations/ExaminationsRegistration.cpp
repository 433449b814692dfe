#include "examinations/ExaminationsRegistration.h"

#include "examinations/recording/ExaminationRecordingPage.h"
#include "examinations/reports/ReportEditorPage.h"
#include "examinations/review/ExaminationReviewPage.h"
#include "examinations/reports/TherapyReportPage.h"

namespace tolvane::examinations {

void installExaminationsRegistrations() {
  registerReportEditorPage();
  registerTherapyReportPage();
  registerExaminationRecordingPage();
  registerExaminationReviewPage();
}

}  // namespace tolvane::examinations
