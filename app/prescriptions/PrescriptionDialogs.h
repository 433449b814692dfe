#pragma once
// The prescription page's dialogs, each a body in the kit's AppDialog:
// "Rezept scannen" (an image or PDF of the prescription; the page analyses
// what it hands back), "Rücksprache mit dem Arzt", "Behandlungsabbruch
// dokumentieren" and "Behandlungsbestätigung" (which held appointments a
// confirmation lists). Their date rows are `LabelledDateRow`. Nothing here
// writes; the actions are the caller's. UI thread only.

#include "capture/tabs/CaptureSourceTabs.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"
#include "printouts/ConfirmationPicker.h"
#include "ui/theme/Icons.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;

namespace tolvane::ui {
class AppDialog;
class BusyCaptions;
class CheckboxRow;
class FullWindowDialog;
}  // namespace tolvane::ui
namespace tolvane::capture {
class CaptureAnalysisView;
}

namespace tolvane {

// A label and a day ("dd.MM.yyyy"); a tap opens the date picker from
// `first` to `last` and a picked day replaces the shown one.
class LabelledDateRow : public QWidget {
  Q_OBJECT
 public:
  LabelledDateRow(QString label, QDate value, QDate first, QDate last, std::function<void(QDate)> onPicked,
                  QWidget* parent = nullptr);
  QDate value() const { return value_; }
  QDate first() const { return first_; }
  QDate last() const { return last_; }
  QString shownText() const;
  // Opens the picker (tests answer it through its dialog).
  ui::AppDialog* pick();
  // A picked day, as the picker hands it over.
  void setPicked(QDate day);

 protected:
  void mouseReleaseEvent(QMouseEvent*) override;

 private:
  QDate value_;
  QDate first_;
  QDate last_;
  std::function<void(QDate)> onPicked_;
  QLabel* valueLabel_ = nullptr;
  QPointer<ui::AppDialog> picker_;
};

// ---- "Rezept scannen" ----

// The capture tabs (camera, scanner, upload) with the privacy notice; a
// captured picture shows under the analysis overlay and goes to `onImage`.
QStringList prescriptionScanMessages();

class PrescriptionScanDialogBody : public QWidget {
  Q_OBJECT
 public:
  // `chooseFile`: the bytes of a picked image or PDF, none when nothing was
  // picked; unset: the tabs' own upload. `parts`: what the tabs stand on.
  PrescriptionScanDialogBody(std::function<void(QByteArray)> onImage,
                             std::function<std::optional<QByteArray>(QWidget*)> chooseFile = {},
                             capture::CaptureParts parts = {}, QWidget* parent = nullptr);
  bool hasCapture() const { return captured_.has_value(); }
  bool mirrored() const { return mirrored_; }
  QLabel* textLabel() const { return text_; }
  capture::CaptureSourceTabs* captureTabs() const { return tabs_; }
  capture::CaptureAnalysisView* analysis() const { return analysis_; }
  // Bytes from a capture source: shown at once, then handed on (once).
  void capture(QByteArray bytes);
  void toggleMirror();
  void upload();

 private:
  void showAnalysis();
  std::function<void(QByteArray)> onImage_;
  std::function<std::optional<QByteArray>(QWidget*)> chooseFile_;
  std::optional<QByteArray> captured_;
  bool mirrored_ = false;
  QLabel* text_ = nullptr;
  QWidget* stage_ = nullptr;
  capture::CaptureSourceTabs* tabs_ = nullptr;
  capture::CaptureAnalysisView* analysis_ = nullptr;
};
// Opens the scan in the full-window frame over the context's window.
ui::FullWindowDialog* openPrescriptionScanDialog(QWidget* context, std::function<void(QByteArray)> onImage,
                                                 std::function<std::optional<QByteArray>(QWidget*)> chooseFile = {},
                                                 capture::CaptureParts parts = {});

// ---- "Rücksprache mit dem Arzt" ----

struct DoctorConsultDialogParams {
  DoctorConsultKind kind = DoctorConsultKind::frequency;
  std::optional<QDate> storedDay;
  std::optional<QString> storedNote;
  QDate today;
  std::function<void(QDate day, QString note)> onSave;
  std::function<void()> onRemove;
};
// "„Abweichung von der Frequenz" wird auf der Rückseite angekreuzt. …"
QString doctorConsultExplanation(DoctorConsultKind kind);

class DoctorConsultDialogBody : public QWidget {
  Q_OBJECT
 public:
  explicit DoctorConsultDialogBody(const DoctorConsultDialogParams& params, QWidget* parent = nullptr);
  LabelledDateRow* dateRow() const { return date_; }
  QLineEdit* noteField() const { return note_; }
  QDate chosenDay() const { return day_; }

 private:
  QDate day_;
  LabelledDateRow* date_ = nullptr;
  QLineEdit* note_ = nullptr;
};
ui::AppDialog* openDoctorConsultDialog(QWidget* context, DoctorConsultDialogParams params);

// ---- "Behandlungsabbruch dokumentieren" ----

struct TreatmentAbortDialogParams {
  QDate proposedDay;
  QDate today;
  // True when saved; the dialog then closes with true.
  std::function<QCoro::Task<bool>(QDate day, QString reason)> onSave;
};

class TreatmentAbortDialogBody : public QWidget {
  Q_OBJECT
 public:
  explicit TreatmentAbortDialogBody(TreatmentAbortDialogParams params, QWidget* parent = nullptr);
  LabelledDateRow* dateRow() const { return date_; }
  QLineEdit* reasonField() const { return reason_; }
  QLabel* errorLabel() const { return error_; }
  bool saving() const { return saving_; }
  int saveRuns() const { return saveRuns_; }
  // "Speichern".
  QCoro::Task<void> save();

 private:
  TreatmentAbortDialogParams params_;
  QDate day_;
  LabelledDateRow* date_ = nullptr;
  QLineEdit* reason_ = nullptr;
  QLabel* error_ = nullptr;
  bool saving_ = false;
  int saveRuns_ = 0;
};
ui::AppDialog* openTreatmentAbortDialog(QWidget* context, TreatmentAbortDialogParams params);

// ---- "Behandlungsbestätigung": the pick dialog lives in
// scheduling/ConfirmationPicker.h (the appointment page picks too).

// "Rezept hat noch Termine": why a prescription with `count` active
// appointments stays, with "Termine anzeigen", "Schließen" and, only with
// `deleteAnyway`, "Trotzdem löschen", which asks once more before it runs.
struct PrescriptionHasAppointmentsTexts {
  static QString title() { return QStringLiteral("Rezept hat noch Termine"); }
  static QString message(int count);
  // "Rezept und Termin endgültig löschen?" / "Rezept und 3 Termine endgültig löschen?"
  static QString finalQuestion(int count);
};
ui::AppDialog* openPrescriptionHasAppointmentsDialog(QWidget* context, int count, std::function<void()> showAppointments,
                                                     std::function<void()> deleteAnyway);

}  // namespace tolvane
