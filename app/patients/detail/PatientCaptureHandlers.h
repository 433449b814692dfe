#pragma once
// What the patient page does with a captured card or picture: the health
// card read into the master-data form (busy while it reads, the card
// reader's failure texts), and an identity or business card picture read
// by the AI into the form. The page's "Ausweis oder Visitenkarte scannen"
// dialog calls them. UI thread only.

#include "capture/AiDocumentScan.h"
#include "capture/InsuredPersonData.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane {
class ServiceLocator;
class TrackingService;
}
namespace tolvane::ui {
class ToastService;
}

namespace tolvane::patients {

class PatientDetailViewModel;

struct PatientCaptureParts {
  std::function<QCoro::Task<capture::InsuredPersonData>()> readHealthCard;
  capture::FunctionCaller ai;
  std::shared_ptr<ui::ToastService> toasts;
  std::shared_ptr<TrackingService> tracking;
};
PatientCaptureParts patientCapturePartsFrom(ServiceLocator& locator);

// True when the card was read and put into the form.
QCoro::Task<bool> readCardIntoPatientForm(QPointer<PatientDetailViewModel> viewModel, PatientCaptureParts parts,
                                          QPointer<QWidget> context);
// Reads the picture with the AI and fills the form; closes the dialog of
// `dialogContext` either way while it is there.
QCoro::Task<void> scanPatientDocumentIntoForm(QPointer<PatientDetailViewModel> viewModel, QByteArray bytes,
                                              QPointer<QWidget> dialogContext, PatientCaptureParts parts,
                                              QPointer<QWidget> context);

}  // namespace tolvane::patients
