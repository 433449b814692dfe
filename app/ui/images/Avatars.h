#pragma once
// Round pictures of people: PatientAvatar (the patient's photo, else the
// initials on a coloured tile; a broken or missing photo shows the initials
// as well) and UserAvatar (a user's picture with name and role line, as the
// users page shows them).

#include "model/Patient.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

class SupabaseImage;

// The first character of the first name and of the last name, upper-cased;
// empty without a patient.
QString patientInitials(const Patient* patient);

// The initials centred on a filled square, clipped to a circle when
// `circular` (the avatars are round).
class InitialsTile : public QWidget {
  Q_OBJECT
 public:
  InitialsTile(QString initials, QColor background, QColor foreground, qreal fontSize, int fontWeight,
               bool circular, QWidget* parent = nullptr);
  QString initials() const { return initials_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString initials_;
  QColor background_;
  QColor foreground_;
  qreal fontSize_;
  int fontWeight_;
  bool circular_;
};

struct PatientAvatarParams {
  std::optional<Patient> patient;
  int size = 40;  // in use: 28, 32, 40, 44, 64, 220
  std::optional<QColor> background;  // none: secondaryColor
};

class PatientAvatar : public QWidget {
  Q_OBJECT
 public:
  static QString initials(const Patient* patient) { return patientInitials(patient); }

  explicit PatientAvatar(PatientAvatarParams params, QWidget* parent = nullptr);
  // The photo view, none when the patient has no image_url.
  SupabaseImage* image() const { return image_; }
  // The initials tile shown now (the tile alone, or the photo's placeholder
  // or error view), else null.
  InitialsTile* shownInitials() const;

 private:
  PatientAvatarParams params_;
  SupabaseImage* image_ = nullptr;
  InitialsTile* tile_ = nullptr;
};

struct UserAvatarParams {
  QString name;
  QString subtitle;
  QString initials;
  std::optional<QString> imageUrl;
  std::function<void()> onTap;
  std::optional<QColor> ringColor;
};

class UserAvatar : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kCircle = 34;

  explicit UserAvatar(UserAvatarParams params, QWidget* parent = nullptr);
  QWidget* circle() const { return circle_; }
  SupabaseImage* image() const { return image_; }
  // 1 without a ring colour, 2 with one.
  int borderWidth() const { return params_.ringColor ? 2 : 1; }
  QColor borderColor() const;

 private:
  UserAvatarParams params_;
  QWidget* circle_ = nullptr;
  SupabaseImage* image_ = nullptr;
};

}  // namespace tolvane::ui
