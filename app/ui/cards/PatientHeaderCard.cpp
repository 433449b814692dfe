/*
 * Lays out a patient's photo, name and chips in one row, and offers a dialog for changing the
 * photo. The constructor builds the whole row once from the stored parameters, so the card has no
 * path for later changes. Taps do not reach the card as signals: it installs itself as event
 * filter on the photo and on the tappable chips, and the filter turns a left button release into
 * the matching callback. A photo tap either runs the caller's own handler or opens the dialog,
 * whose buttons depend on the callbacks given and on whether there is a photo.
 */
#include "ui/cards/PatientHeaderCard.h"

#include "model/DomainRules.h"
#include "model/StoredEnums.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/Choices.h"
#include "ui/fields/TherapistChip.h"
#include "ui/images/Avatars.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane::ui {

namespace {

inline constexpr IconGlyph kInsuranceIcon{0xE1D5};

// Picture bytes drawn cover-fit into a circle.
class CircularPicture : public QWidget {
 public:
  CircularPicture(const QByteArray& bytes, int size, QWidget* parent = nullptr) : QWidget(parent) {
    setFixedSize(size, size);
    // Bytes that cannot be decoded leave the pixmap null, and paintEvent then fills the circle
    // with a plain palette colour.
    picture_.loadFromData(bytes);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addEllipse(rect());
    p.setClipPath(clip);
    if (picture_.isNull()) {
      p.fillRect(rect(), palette().mid());
      return;
    }
    // Cover-fit: the shorter side fills the circle and the longer one overhangs equally on both
    // sides. A 200 x 100 picture at size 64 scales to 128 x 64 and is drawn at x = (64 - 128) / 2
    // = -32; the clip cuts off the rest.
    const QPixmap scaled = picture_.scaled(size(), Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    p.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
  }

 private:
  QPixmap picture_;
};

// Picture bytes win over the avatar, and the colour is used only by the avatar. The widget is
// returned without a parent, so the caller must put it into a layout or give it one.
QWidget* photoOf(const Patient& patient, const QByteArray& image, int size, std::optional<QColor> colour) {
  if (!image.isEmpty()) return new CircularPicture(image, size);
  PatientAvatarParams p;
  p.patient = patient;
  p.size = size;
  p.background = colour;
  return new PatientAvatar(p);
}

QLabel* nameLabel(const QString& text, int pointSize) {
  auto* name = new QLabel(text);
  QFont f = name->font();
  f.setPointSize(pointSize);
  f.setWeight(QFont::DemiBold);
  name->setFont(f);
  name->setWordWrap(true);
  name->setObjectName(QStringLiteral("patientHeaderName"));
  return name;
}

}  // namespace

// Gives no label for a missing text as well as for one that insuranceTypeFromText does not
// recognise; the header then shows no insurance chip.
std::optional<QString> patientInsuranceLabel(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const std::optional<InsuranceType> type = insuranceTypeFromText(*text);
  if (!type) return std::nullopt;
  switch (*type) {
    case InsuranceType::private_: return QStringLiteral("Privat");
    case InsuranceType::law: return QStringLiteral("Gesetzlich");
    case InsuranceType::professionalAssociation: return QStringLiteral("Berufsgenossenschaft");
    case InsuranceType::selfPayer: return QStringLiteral("Selbstzahler");
    case InsuranceType::other: return QStringLiteral("Sonstige");
  }
  // Reached only by a value without a case above, so a new insurance type stays without a chip
  // until it gets its own label.
  return std::nullopt;
}

PatientHeaderCard::PatientHeaderCard(PatientHeaderCardParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  setObjectName(QStringLiteral("patientHeaderCard"));
  // Refers into params_, since the constructor's argument has already been moved from.
  const Patient& patient = params_.patient.patient;
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(16);
  photo_ = photoOf(patient, params_.image, 64, params_.avatarColor);
  photo_->setObjectName(QStringLiteral("patientHeaderPhoto"));
  // Installed even when the photo is not tappable; tapPhoto decides at the time of the tap whether
  // anything happens.
  photo_->installEventFilter(this);
  if (photoTappable()) photo_->setCursor(Qt::PointingHandCursor);
  row->addWidget(photo_, 0, Qt::AlignTop);

  auto* column = new QVBoxLayout;
  column->setSpacing(6);
  auto* name = new TitleText(shownName(), textOptions(std::nullopt, std::nullopt, 2));
  name->setObjectName(QStringLiteral("patientHeaderName"));
  column->addWidget(name);
  auto* chipsBox = new QWidget;
  auto* chips = new QHBoxLayout(chipsBox);
  chips->setSpacing(8);
  chips->setContentsMargins(0, 0, 0, 0);
  if (!params_.hideTherapists) {
    if (!params_.therapists.isEmpty()) {
      for (const Therapist& t : params_.therapists) {
        auto* chip = new TherapistChip(t);
        if (params_.onTherapistChip && t.id) {
          chip->setCursor(Qt::PointingHandCursor);
          chip->installEventFilter(this);
          // Every therapist adds one entry to chips_, tappable or not, and nothing is added before
          // this loop, so the size here is the therapist's position in the list. With three
          // therapists of whom the second has no id, the tappable chips carry 0 and 2. Adding
          // another chip text earlier would shift the index that eventFilter looks up.
          chip->setProperty("therapistIndex", int(chips_.size()));
        }
        chips->addWidget(chip);
        chips_ << therapistFullName(t);
      }
    } else {
      // Used only when the therapist list is empty: an explicitly given therapist goes before the
      // one stored with the patient, and with neither there is no chip.
      const std::shared_ptr<const Therapist> t = params_.therapist ? params_.therapist : params_.patient.therapist;
      if (t) {
        auto* chip = new TherapistChip(*t);
        chip->setObjectName(QStringLiteral("patientHeaderTherapist"));
        if (params_.onTherapist) {
          chip->setCursor(Qt::PointingHandCursor);
          chip->installEventFilter(this);
        }
        chips->addWidget(chip);
        chips_ << therapistFullName(*t);
      }
    }
  }
  // A trailing widget takes the place of the insurance chip, and chipTexts does not report it.
  if (params_.trailing) {
    chips->addWidget(params_.trailing);
  } else if (const std::optional<QString> label = patientInsuranceLabel(patient.insuranceType)) {
    chips->addWidget(makeStatusChip(*label, primaryColor(this), kInsuranceIcon, false, false,
                                    QStringLiteral("Versicherungsart des Patienten")));
    chips_ << *label;
  }
  chips->addStretch(1);
  column->addWidget(chipsBox);
  column->addStretch(1);
  row->addLayout(column, 1);
}

bool PatientHeaderCard::photoTappable() const {
  return bool(params_.onPhotoTap) || params_.onTakePhoto || params_.onUploadPhoto || params_.onDeletePhoto;
}

void PatientHeaderCard::tapPhoto() {
  // The caller's own handler replaces the dialog entirely, even when photo callbacks are set too.
  if (params_.onPhotoTap) {
    params_.onPhotoTap();
    return;
  }
  if (!photoTappable()) return;
  showPatientPhotoDialog(this, {params_.patient.patient, params_.image, params_.onTakePhoto, params_.onUploadPhoto,
                                params_.onDeletePhoto});
}

QString PatientHeaderCard::shownName() const {
  // The override changes only the title in the header; the photo dialog and the initials still use
  // the patient's own name.
  return params_.name ? *params_.name : patientFullName(params_.patient.patient);
}

QStringList PatientHeaderCard::chipTexts() const { return chips_; }

QString PatientHeaderCard::shownInitials() const {
  // The cast fails for a CircularPicture, so a card built with picture bytes reports no initials.
  if (auto* avatar = qobject_cast<PatientAvatar*>(photo_))
    if (avatar->shownInitials()) return patientInitials(&params_.patient.patient);
  return {};
}

bool PatientHeaderCard::showsPicture() const { return !params_.image.isEmpty(); }

// Returning true consumes the release, so the watched widget's own release handler does not run;
// every other event passes through untouched.
bool PatientHeaderCard::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::MouseButtonRelease) return false;
  if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) return false;
  if (watched == photo_) {
    tapPhoto();
    return true;
  }
  auto* w = qobject_cast<QWidget*>(watched);
  if (!w) return false;
  const QVariant index = w->property("therapistIndex");
  // Chips from the therapist list are recognised by this property, the single therapist's chip by
  // its object name below. Both must stay in step with what the constructor sets.
  if (index.isValid() && params_.onTherapistChip) {
    params_.onTherapistChip(params_.therapists.value(index.toInt()));
    return true;
  }
  if (w->objectName() == QLatin1String("patientHeaderTherapist") && params_.onTherapist) {
    params_.onTherapist();
    return true;
  }
  return false;
}

QStringList patientPhotoDialogButtons(const PatientPhotoDialogParams& p) {
  QStringList buttons;
  // A stored image address counts as a photo even when no bytes are loaded. With an address, no
  // bytes, and callbacks for deleting and uploading, the result is "Löschen", "Hochladen".
  const bool hasPhoto = !p.image.isEmpty() || (p.patient.imageUrl && !p.patient.imageUrl->isEmpty());
  if (hasPhoto && p.onDeletePhoto) buttons << QStringLiteral("Löschen");
  if (p.onTakePhoto) buttons << QStringLiteral("Fotografieren");
  if (p.onUploadPhoto) buttons << QStringLiteral("Hochladen");
  return buttons;
}

AppDialog* showPatientPhotoDialog(QWidget* context, PatientPhotoDialogParams params) {
  auto* body = new QWidget;
  auto* col = new QVBoxLayout(body);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(24);
  col->addWidget(nameLabel(patientFullName(params.patient), 16), 0, Qt::AlignHCenter);
  col->addWidget(photoOf(params.patient, params.image, 220, std::nullopt), 0, Qt::AlignHCenter);
  auto* buttonsBox = new QWidget;
  auto* buttons = new FlowLayout(8, 8, buttonsBox);
  buttons->setContentsMargins(0, 0, 0, 0);
  col->addWidget(buttonsBox);
  // The buttons are made before the dialog exists, so their handlers share this holder, which is
  // filled once the dialog is open. The QPointer turns null when the dialog is destroyed, and the
  // handler then skips closing.
  auto holder = std::make_shared<QPointer<AppDialog>>();
  for (const QString& label : patientPhotoDialogButtons(params)) {
    const std::function<void()> action = label == QLatin1String("Löschen")         ? params.onDeletePhoto
                                         : label == QLatin1String("Fotografieren") ? params.onTakePhoto
                                                                                   : params.onUploadPhoto;
    auto* button = new QPushButton(label);
    button->setObjectName(QStringLiteral("photo_") + label);
    QObject::connect(button, &QPushButton::clicked, button, [holder, action] {
      // The dialog is told to close before the action runs, so the action must not count on it
      // still being open.
      if (*holder) (*holder)->closeWith(std::nullopt);
      if (action) action();
    });
    buttons->addWidget(button);
  }
  AppDialogParams d;
  d.body = body;
  d.hideButtons = true;
  AppDialog* dialog = AppDialog::open(context, std::move(d));
  *holder = dialog;
  return dialog;
}

}  // namespace tolvane::ui
