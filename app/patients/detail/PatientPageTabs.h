#pragma once
// Two tabs of the patient page: "Rezepte / Termine" (the sub-tabs
// "Rezepte" and "Termine" over the prescription tables) and "Nachrichten"
// (every message sent, held or skipped for the patient, with its delivery
// status). Both draw from the page's view model and follow its changes.
// UI thread only.
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Communication.h"
#include "prescriptionviews/PatientLists.h"

#include <memory>
#include <optional>

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tolvane::ui {
class AppIcon;
class SegmentedChoice;
}

namespace tolvane::patients {

class PatientDetailViewModel;

class PatientRecordsTabs : public QWidget {
  Q_OBJECT
 public:
  PatientRecordsTabs(PatientDetailViewModel& viewModel, PatientListHooks hooks, QWidget* parent = nullptr);
  PatientPrescriptionList* prescriptionList() const { return prescriptions_; }
  PatientAppointmentList* appointmentList() const { return appointments_; }
  void showSubTab(int index);
  int subTab() const;
  void refresh();

 private:
  struct Shown {
    std::shared_ptr<const PatientWithDetails> patient;
    PrescriptionItems prescriptions;
    AppointmentItems appointments;
    QList<Invoice> invoices;
    QList<Therapist> therapists;
    bool gkvEnabled = true;
  };
  PatientDetailViewModel& viewModel_;
  std::optional<Shown> shown_;
  ui::SegmentedChoice* bar_ = nullptr;
  QStackedWidget* stack_;
  PatientPrescriptionList* prescriptions_;
  PatientAppointmentList* appointments_;
};

class PatientMessagesTab : public QWidget {
  Q_OBJECT
 public:
  // `openMessage` runs for a tap on a row (undelivered or not).
  PatientMessagesTab(PatientDetailViewModel& viewModel, std::function<void(const SentEmail&)> openMessage,
                     QWidget* parent = nullptr);
  // Per row: the cells' texts (address, subject, template, time, status).
  QList<QStringList> rowTexts() const;
  bool showsEmptyNotice() const;
  void refresh();

 private:
  PatientDetailViewModel& viewModel_;
  std::function<void(const SentEmail&)> openMessage_;
  QVBoxLayout* rows_;
  QLabel* empty_;
  ui::AppIcon* emptyIcon_;
  QList<SentEmail> shown_;
  bool built_ = false;
  QList<QStringList> texts_;
};

}  // namespace tolvane::patients
