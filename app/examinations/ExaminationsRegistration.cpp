#include "examinations/ExaminationsRegistration.h"
#include "core/ServiceLocator.h"
#include "scheduling/ExaminationCard.h"
#include "examinations/ExaminationSummaryCard.h"

#include "examinations/recording/ExaminationRecordingPage.h"
#include "examinations/reports/ReportEditorPage.h"
#include "examinations/review/ExaminationReviewPage.h"
#include "examinations/reports/TherapyReportPage.h"

namespace tolvane::examinations {

void installExaminationsRegistrations() {
  registerExaminationCard([](QWidget* context, Patient patient, QList<Examination> examinations, QWidget* parent) -> QWidget* {
    return new ExaminationSummaryCard(
        examinationCardActions(ServiceLocator::instance(), context, std::move(patient), std::move(examinations)),
        parent);
  });
  registerReportEditorPage();
  registerTherapyReportPage();
  registerExaminationRecordingPage();
  registerExaminationReviewPage();
}

}  // namespace tolvane::examinations
