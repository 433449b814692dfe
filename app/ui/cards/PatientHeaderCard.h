#pragma once
// The identity strip of a patient (photo or initials, name, therapist chips
// and the insurance chip) and the large photo dialog it opens when photo
// actions are given. Every action is a callback of the screen that shows
// the card. UI thread only.

#include "model/Patient.h"
#include "model/Staff.h"

#include <QByteArray>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

class AppDialog;

// "Privat", "Gesetzlich", "Berufsgenossenschaft", "Selbstzahler",
// "Sonstige"; none for a text that names no insurance type.
std::optional<QString> patientInsuranceLabel(const std::optional<QString>& insuranceTypeText);

struct PatientHeaderCardParams {
  PatientWithDetails patient;
  QByteArray image;  // a picture just uploaded, shown instead of the stored photo
  std::function<void()> onTakePhoto, onUploadPhoto, onDeletePhoto;
  std::function<void()> onTherapist;
  std::function<void()> onPhotoTap;  // replaces the photo's own tap
  std::optional<QString> name;
  std::shared_ptr<const Therapist> therapist;  // replaces the assigned one
  QList<Therapist> therapists;                 // several chips instead of one
  std::function<void(const Therapist&)> onTherapistChip;
  QWidget* trailing = nullptr;  // replaces the insurance chip; taken over
  std::optional<QColor> avatarColor;
  bool hideTherapists = false;
};

class PatientHeaderCard : public QWidget {
  Q_OBJECT
 public:
  explicit PatientHeaderCard(PatientHeaderCardParams params, QWidget* parent = nullptr);
  // Whether a tap on the photo does something.
  bool photoTappable() const;
  // Runs the photo's tap (the dialog, or the replacing action).
  void tapPhoto();
  QString shownName() const;
  // The chip texts in order (therapists, then insurance).
  QStringList chipTexts() const;
  // The initials shown, empty while a picture shows.
  QString shownInitials() const;
  bool showsPicture() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  PatientHeaderCardParams params_;
  QWidget* photo_ = nullptr;
  QStringList chips_;
};

struct PatientPhotoDialogParams {
  Patient patient;
  QByteArray image;
  std::function<void()> onTakePhoto, onUploadPhoto, onDeletePhoto;
};
// The dialog's buttons: "Löschen" with a photo and a delete action,
// "Fotografieren", "Hochladen" with their actions.
QStringList patientPhotoDialogButtons(const PatientPhotoDialogParams& params);
// Opens the dialog over the context; each button first closes it.
AppDialog* showPatientPhotoDialog(QWidget* context, PatientPhotoDialogParams params);

}  // namespace tolvane::ui
