/*
 * Builds the wizard's steps for team choice, team members and working hours. Each step pairs a key
 * function, which condenses the state behind the view into a string, with a body function, which
 * draws a section card from that state; followingStepView receives both. Controls report to the
 * view model through weakly held pointers and do not change the state themselves. Typed text lies
 * in the view model's field controllers and is left out of the keys. The photo circle adds dialogs
 * and coroutines that may outlive the widget that started them.
 */
#include "onboarding/TeamStepViews.h"

#include "capture/dialog/PhotoCaptureDialog.h"
#include "core/ServiceLocator.h"
#include "onboarding/FollowingView.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/OnboardingPage.h"
#include "onboarding/OnboardingWidgets.h"
#include "onboarding/StepActions.h"
#include "onboarding/TeamHoursRules.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/feedback/AvatarDesigner.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/TimeOfDayField.h"
#include "ui/fields/ValueFields.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

namespace tolvane::onboarding {

namespace {

using F = OnboardingViewModel::Field;

constexpr ui::IconGlyph kTeamIcon{0xE7EF};
constexpr ui::IconGlyph kAddPhotoIcon{0xE439};
constexpr ui::IconGlyph kTeamPersonIcon{0xE7FD};
constexpr ui::IconGlyph kScheduleIcon{0xE8B5};
constexpr ui::IconGlyph kTeamUploadIcon{0xE2C6};
constexpr ui::IconGlyph kTeamCameraIcon{0xE412};
constexpr ui::IconGlyph kAddIcon{0xE145};

QColor onCard(const QWidget* w) { return ui::onPrimaryContainerOf(w); }

QLabel* smallHeading(const QString& text, QWidget* parent) {
  return textLabel(text, ui::themeOf(parent).text.labelLarge.withColor(onCard(parent)), parent);
}

// The flow layout installs itself on the row through its parent argument. addChip relies on that,
// since it adds to row->layout() without a check.
QWidget* teamChipRow(QWidget* parent) {
  auto* row = new QWidget(parent);
  new ui::FlowLayout(8, 8, row);
  return row;
}

void addChip(QWidget* row, const QString& label, bool selected, std::function<void()> onTap) {
  row->layout()->addWidget(new ui::ChoiceChip(ui::ChoiceChip::Kind::pill, label, selected, std::move(onTap), row));
}

// Cuts a picture to a circle of the given size. Scaling by expanding makes the shorter side fit
// and lets the longer one overhang: 200 × 100 at size 84 becomes 168 × 84 and is drawn at x = -42,
// which shows its middle. Bytes that do not decode give a fully transparent pixmap, not a null
// one.
QPixmap roundPicture(const QByteArray& bytes, int size) {
  QImage image = QImage::fromData(bytes);
  QPixmap out(size, size);
  // A new pixmap has undefined content; without this, the corners outside the circle would show
  // it.
  out.fill(Qt::transparent);
  if (image.isNull()) return out;
  image = image.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
  QPainter p(&out);
  p.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  clip.addEllipse(QRectF(0, 0, size, size));
  p.setClipPath(clip);
  p.drawImage(QPoint((size - image.width()) / 2, (size - image.height()) / 2), image);
  return out;
}

// The round photo of the member form: a click opens the photo dialog.
class PhotoCircle : public QLabel {
 public:
  // Shows the form's photo, or an icon on a tinted disc while there is none. The photo is read
  // once here; membersKey contains its hash, so a new photo also gives a new key.
  PhotoCircle(OnboardingViewModel& viewModel, QWidget* parent) : QLabel(parent), viewModel_(&viewModel) {
    setObjectName(QStringLiteral("member_photo"));
    setFixedSize(84, 84);
    setAlignment(Qt::AlignCenter);
    setCursor(Qt::PointingHandCursor);
    const std::optional<QByteArray>& bytes = viewModel.state().formImageBytes;
    if (bytes) {
      setPixmap(roundPicture(*bytes, 84));
    } else {
      setText(ui::iconText(kAddPhotoIcon));
      setFont(ui::iconFont(kAddPhotoIcon.style, 28));
      QColor fill = ui::primaryColor(parent);
      fill.setAlpha(28);
      // HexArgb keeps the alpha of 28, which the plain colour name would drop, giving an opaque
      // disc. The radius of 42 is half the fixed side of 84.
      setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 42px; color: %2; }")
                        .arg(fill.name(QColor::HexArgb), ui::primaryColor(parent).name()));
    }
  }

 protected:
  // Puts the photo dialog together from what is available. With a camera, taking a photo is the
  // main action and uploading the second extra one; without a camera, uploading moves up to the
  // main action. The avatar entry appears just when a designer is registered. Buttons other than
  // the left one are ignored.
  void mouseReleaseEvent(QMouseEvent* event) override {
    QLabel::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !viewModel_) return;
    // The dialog stays open for a while, and the circle may be deleted in that time; its callbacks
    // therefore hold a weak pointer instead of this.
    QPointer<PhotoCircle> self(this);
    ui::AppDialogParams params;
    params.title = QStringLiteral("Foto hinzufügen");
    params.message = QStringLiteral("Nimm ein Foto auf oder wähle eine Bilddatei aus.");
    params.cancelLabel = QStringLiteral("Abbrechen");
    // After the photo dialog has closed, as every action of it.
    const auto later = [self](void (PhotoCircle::*step)()) {
      return [self, step] {
        // The zero timer runs the step once control is back in the event loop, when the click on
        // the dialog's button has been dealt with. The inner check drops the step if the circle
        // has gone by then.
        QTimer::singleShot(0, self, [self, step] {
          if (self) (self.data()->*step)();
        });
      };
    };
    const bool camera = capture::photoCaptureOffered(ServiceLocator::instance());
    if (camera) {
      params.confirmLabel = QStringLiteral("Fotografieren");
      params.confirmIcon = kTeamCameraIcon;
      params.onConfirm = later(&PhotoCircle::takePhoto);
      // The dialog stacks its second extra action right under the confirm one.
      params.secondExtraLabel = QStringLiteral("Hochladen");
      params.secondExtraIcon = kTeamUploadIcon;
      // Needs no detour through the circle: onModel starts the file pick as a task guarded by the
      // view model, so it does not depend on this widget.
      params.onSecondExtra = onModel(*viewModel_, &OnboardingViewModel::pickFormImageFile);
    } else {
      params.confirmLabel = QStringLiteral("Hochladen");
      params.confirmIcon = kTeamUploadIcon;
      params.onConfirm = onModel(*viewModel_, &OnboardingViewModel::pickFormImageFile);
    }
    if (ui::avatarDesigner()) {
      params.extraLabel = QStringLiteral("Avatar erstellen");
      params.onExtra = later(&PhotoCircle::designAvatar);
    }
    // Moves the parameters away, so every label and callback has to be set before this line.
    ui::launch(ui::showAppDialog(this, std::move(params)), this);
  }

 private:
  // The camera dialog; without a camera it offers the file pick instead.
  void takePhoto() {
    if (!viewModel_) return;
    QPointer<OnboardingViewModel> viewModel = viewModel_;
    ui::launch(photoIntoForm(viewModel, this), this);
  }
  // Static, with weak pointers by value: a coroutine keeps copies of its parameters in its own
  // frame, while a member coroutine would hold a bare pointer to a circle that may be deleted
  // during the wait.
  static QCoro::Task<void> photoIntoForm(QPointer<OnboardingViewModel> viewModel, QPointer<QWidget> context) {
    // Shared with the callback, which sets it when the person asks for a file instead of a photo.
    // Shared ownership keeps the flag valid whichever of the two, callback or coroutine, ends
    // last.
    auto picked = std::make_shared<bool>(false);
    QCoro::Task<std::optional<QByteArray>> taking =
        capture::takePhoto(context, capture::cameraFacilityOf(ServiceLocator::instance()),
                           QStringLiteral("Fotografieren"), [picked] { *picked = true; });
    const std::optional<QByteArray> photo = co_await std::move(taking);
    // The view model may have been deleted while the camera dialog was open, so it is checked
    // again after the wait and before any use.
    if (!viewModel) co_return;
    // The wish for a file takes precedence over a photo. The file pick starts here, after the
    // capture task has ended, and not from within its callback.
    if (*picked) {
      co_await viewModel->pickFormImageFile();
      co_return;
    }
    // Closing the dialog without a photo, or an empty result, leaves the form's present picture as
    // it is.
    if (photo && !photo->isEmpty()) viewModel->setFormImageFromCamera(*photo);
  }

  void designAvatar() {
    // Asked again because this step runs later than the click that offered it; calling an empty
    // designer function would throw.
    if (!viewModel_ || !ui::avatarDesigner()) return;
    ui::AvatarDesignRequest design;
    design.accentColor = ui::avatarAccentText(ui::primaryColor(this));
    QPointer<OnboardingViewModel> viewModel = viewModel_;
    // The lambda is not a coroutine itself. It hands copies to useAvatar, whose frame owns them,
    // so the task does not depend on the lambda's captures staying alive.
    design.onApply = [viewModel](QByteArray picture) { return useAvatar(viewModel, std::move(picture)); };
    ui::launch(ui::avatarDesigner()(this, std::move(design)), this);
  }
  // Has nothing to wait for; the co_return turns it into a coroutine and so provides the task that
  // onApply returns.
  static QCoro::Task<void> useAvatar(QPointer<OnboardingViewModel> viewModel, QByteArray picture) {
    if (viewModel) viewModel->useFormAvatar(picture);
    co_return;
  }

  QPointer<OnboardingViewModel> viewModel_;
};

// ---- team ----

QString teamKey(const OnboardingViewModel& viewModel) {
  // -1 stands for no choice yet. Without a choice and with a count of 2 the key is "-1|2";
  // selecting another count chip changes its second part.
  return QStringLiteral("%1|%2").arg(viewModel.state().team ? int(*viewModel.state().team) : -1).arg(viewModel.state().teamCount);
}

// The question about the number of therapists appears once "team" is chosen. That changes the
// card's content, which is why the choice is part of teamKey.
QWidget* teamBody(OnboardingViewModel& viewModel, QWidget* parent) {
  auto* body = new QWidget(parent);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  QPointer<OnboardingViewModel> model(&viewModel);
  const std::optional<TeamChoice> team = viewModel.state().team;
  layout->addWidget(new ui::OptionCell(kTeamPersonIcon, QStringLiteral("Ich arbeite allein"),
                                       QStringLiteral("Eine Person behandelt."), team == TeamChoice::solo,
                                       [model] {
                                         if (model) model->setTeamChoice(TeamChoice::solo);
                                       },
                                       body));
  layout->addWidget(new ui::OptionCell(kTeamIcon, QStringLiteral("Wir sind ein Team"),
                                       QStringLiteral("Mehrere Therapeuten behandeln."), team == TeamChoice::team,
                                       [model] {
                                         if (model) model->setTeamChoice(TeamChoice::team);
                                       },
                                       body));
  if (team == TeamChoice::team) {
    layout->addWidget(smallHeading(QStringLiteral("Wie viele Therapeuten seid ihr?"), body));
    QWidget* chips = teamChipRow(body);
    // Offers 2 to 5, as one person is covered by the solo option. The last chip reads "5+" but
    // stores 5, so larger teams are not told apart from a team of five.
    for (int n = 2; n <= 5; ++n)
      addChip(chips, n == 5 ? QStringLiteral("5+") : QString::number(n), viewModel.state().teamCount == n, [model, n] {
        if (model) model->setTeamCount(n);
      });
    layout->addWidget(chips);
  }
  return new ui::SectionCard(kTeamIcon, QStringLiteral("Dein Team"), QStringLiteral("Arbeitest du allein oder im Team?"),
                             QStringLiteral("So wissen wir, ob wir Arbeitszeiten für eine oder mehrere Personen anlegen."),
                             body, parent);
}

// ---- members ----

QString membersKey(const OnboardingViewModel& viewModel) {
  // Covers gender, photo, roles and the members already created. First and last name are left out:
  // they are typed into the view model's controllers, and a key that changed with each letter
  // would replace the form under the cursor.
  const OnboardingState& s = viewModel.state();
  QString key = QStringLiteral("%1|%2|%3|%4|")
                    .arg(s.team ? int(*s.team) : -1)
                    .arg(s.formGender ? int(*s.formGender) : -1)
                    .arg(s.formImageBytes ? qHash(*s.formImageBytes) : 0)
                    .arg(s.therapistIndex);
  for (TherapistRole role : s.formRoles) key += QString::number(int(role));
  // Members enter by id, so adding or removing one changes the key.
  for (const OnboardingTherapistDraft& m : s.therapists) key += QStringLiteral("|%1").arg(m.id);
  return key;
}

// A created member with picture, name, details and a remove button. The position is an index into
// the list of therapists at the time of building and is valid as long as that list is unchanged.
// After a removal the rows behind it need new positions; the ids in membersKey make that change
// visible.
QWidget* memberRow(OnboardingViewModel& viewModel, const OnboardingTherapistDraft& member, int position, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("member_row"));
  row->setAttribute(Qt::WA_StyledBackground);
  QColor tint = ui::primaryColor(parent);
  tint.setAlpha(18);
  // The selector restricts the tint to the row itself; a bare declaration would also apply to the
  // labels inside it.
  row->setStyleSheet(QStringLiteral("QWidget#member_row { background: %1; border-radius: 10px; }").arg(tint.name(QColor::HexArgb)));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(10, 8, 6, 8);
  layout->setSpacing(10);
  auto* avatar = new QLabel(row);
  avatar->setFixedSize(36, 36);
  avatar->setAlignment(Qt::AlignCenter);
  if (member.imageBytes) {
    avatar->setPixmap(roundPicture(*member.imageBytes, 36));
  } else {
    avatar->setText(ui::iconText(kTeamPersonIcon));
    avatar->setFont(ui::iconFont(kTeamPersonIcon.style, 20));
  }
  layout->addWidget(avatar);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(0);
  const ui::TextTheme& t = ui::themeOf(parent).text;
  // Trimming removes the joining space when just one of the two names is filled in.
  texts->addWidget(textLabel((member.firstName + u' ' + member.lastName).trimmed(), t.titleSmall.withColor(onCard(parent)), row));
  const QString detail = memberDetailLine(member.gender, member.roles);
  // Without gender and roles there is no second line, so the name does not stand above an empty
  // label.
  if (!detail.isEmpty()) texts->addWidget(textLabel(detail, t.bodySmall.withColor(onCard(parent)), row));
  layout->addLayout(texts, 1);
  QPointer<OnboardingViewModel> model(&viewModel);
  ui::IconButtonParams remove;
  remove.icon = ui::icons::close;
  remove.tooltip = QStringLiteral("Entfernen");
  remove.color = onCard(parent);
  remove.size = 32;
  remove.onPressed = [model, position] {
    if (model) model->removeTherapist(position);
  };
  layout->addWidget(new ui::IconActionButton(remove, row));
  return row;
}

// The form for one new member, followed by those already created. Fields and chips edit the form
// part of the state; a member enters the list through the footer's submitTherapistForm.
QWidget* membersBody(OnboardingViewModel& viewModel, QWidget* parent) {
  const OnboardingState& s = viewModel.state();
  auto* body = new QWidget(parent);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  QPointer<OnboardingViewModel> model(&viewModel);
  const ui::TextTheme& t = ui::themeOf(parent).text;

  layout->addWidget(new PhotoCircle(viewModel, body), 0, Qt::AlignHCenter);
  auto* photoLine = new QHBoxLayout;
  photoLine->addStretch(1);
  photoLine->addWidget(textLabel(s.formImageBytes ? QStringLiteral("Foto ändern") : QStringLiteral("Foto hinzufügen"),
                                 t.bodySmall.withColor(onCard(parent)), body, false));
  // The link to remove the photo exists just while there is one, in step with the "Foto ändern"
  // label before it.
  if (s.formImageBytes)
    photoLine->addWidget(ui::makeTextLinkButton(QStringLiteral("Entfernen"),
                                                onModel(viewModel, &OnboardingViewModel::clearFormImage),
                                                ui::icons::deleteIcon, ui::primaryColor(parent), body));
  photoLine->addStretch(1);
  layout->addLayout(photoLine);

  auto* names = new QHBoxLayout;
  names->setSpacing(12);
  ui::FormTextFieldParams first;
  first.label = QStringLiteral("Vorname");
  // The text belongs to the view model and not to the field widget, so what was typed is still
  // there when the form is built anew.
  first.controller = &viewModel.field(F::memberFirstName);
  if (viewModel.firstNameSuggestion()) first.suggestions = QStringList{*viewModel.firstNameSuggestion()};
  first.onSuggestionSelected = [model](const QString& name) {
    if (model) model->acceptFirstNameSuggestion(name);
  };
  auto* firstField = new ui::FormTextField(std::move(first), body);
  firstField->setObjectName(QStringLiteral("member_first_name"));
  // The completion follows the typing without building the form again.
  QPointer<ui::FormTextField> firstGuard(firstField);
  // The field is the context object of the connection, so Qt ends the connection together with the
  // field. With the view model alone as the sender, rebuilt forms would otherwise leave their old
  // connections behind.
  QObject::connect(&viewModel, &OnboardingViewModel::changed, firstField, [model, firstGuard] {
    if (!model || !firstGuard) return;
    firstGuard->setSuggestions(model->firstNameSuggestion() ? QStringList{*model->firstNameSuggestion()} : QStringList());
  });
  names->addWidget(firstField, 1);
  ui::MultilineLabeledFieldParams last;
  last.label = QStringLiteral("Nachname");
  last.controller = &viewModel.field(F::memberLastName);
  auto* lastField = new ui::MultilineLabeledField(std::move(last), body);
  lastField->setObjectName(QStringLiteral("member_last_name"));
  names->addWidget(lastField, 1);
  layout->addLayout(names);

  layout->addWidget(smallHeading(QStringLiteral("Geschlecht"), body));
  QWidget* genders = teamChipRow(body);
  // One gender at most is selected, by comparison with the optional. The init-capture copies the
  // value because C++17 does not let a lambda capture a structured binding directly.
  for (const auto& [gender, label] : {std::pair{GenderType::male, "Männlich"}, std::pair{GenderType::female, "Weiblich"},
                                      std::pair{GenderType::diverse, "Divers"}})
    addChip(genders, QString::fromUtf8(label), s.formGender == gender, [model, g = gender] {
      if (model) model->setFormGender(g);
    });
  layout->addWidget(genders);

  layout->addWidget(smallHeading(QStringLiteral("Rolle"), body));
  QWidget* roles = teamChipRow(body);
  // Roles can be combined, so a tap toggles one and leaves the others. The labels follow the
  // chosen gender: with "Weiblich" the first chip reads "Physiotherapeutin".
  for (TherapistRole role : {TherapistRole::physiotherapist, TherapistRole::heilpraktiker, TherapistRole::sportTherapist})
    addChip(roles, roleLabel(role, s.formGender == GenderType::female), s.formRoles.contains(role), [model, role] {
      if (model) model->toggleFormRole(role);
    });
  layout->addWidget(roles);

  if (!s.therapists.isEmpty()) {
    layout->addWidget(smallHeading(QStringLiteral("Bereits angelegt"), body));
    for (int i = 0; i < s.therapists.size(); ++i) layout->addWidget(memberRow(viewModel, s.therapists[i], i, body));
  }
  // Changes heading and explanation and nothing else; the form and the list of members are the
  // same for one person and for a team.
  const bool solo = s.team == TeamChoice::solo;
  return new ui::SectionCard(
      kTeamIcon, therapistsCategoryLabel(int(s.therapists.size())),
      solo ? QStringLiteral("Lege dich als Therapeut an") : QStringLiteral("Wer behandelt in deiner Praxis?"),
      solo ? QStringLiteral("Du arbeitest allein — trage dich selbst als behandelnde Person ein. Leer lassen und "
                            "„Weiter\" überspringt.")
           : QStringLiteral("Lege die Therapeuten nacheinander an — „Weiter\" speichert und zeigt den nächsten. "
                            "Arbeitszeiten und Leistungen ergänzt du später. Leer lassen und „Weiter\" überspringt."),
      body, parent);
}

// ---- working hours ----

QString hoursKey(const OnboardingViewModel& viewModel) {
  // Contains the therapist, the rhythm, the week on show and all windows, written as week.day:
  // followed by the times. Tuesday of the second week starts with "1.1:". The free text is left
  // out, so typing it does not change the key, while applying it does once windows differ.
  const OnboardingState& s = viewModel.state();
  QString key = QStringLiteral("%1|%2|%3|").arg(s.hoursTherapistId).arg(s.formRotationWeeks).arg(s.formTextTargetWeek);
  for (auto week = s.formHoursByWeek.cbegin(); week != s.formHoursByWeek.cend(); ++week) {
    for (auto day = week->cbegin(); day != week->cend(); ++day) {
      key += QStringLiteral("%1.%2:").arg(week.key()).arg(day.key());
      for (const TimeWindow& w : *day) key += w.toString() + u',';
    }
  }
  return key;
}

// Two time fields and a remove button for one window. Week, day and position address the window in
// the view model, and the window itself is captured as a copy. Both describe the state at building
// time, so they hold until the day's list changes, which hoursKey reflects.
QWidget* windowChip(OnboardingViewModel& viewModel, int week, int day, int position, const TimeWindow& window, QWidget* parent) {
  auto* chip = new QWidget(parent);
  chip->setObjectName(QStringLiteral("time_window"));
  auto* layout = new QHBoxLayout(chip);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  QPointer<OnboardingViewModel> model(&viewModel);
  const QString dayLabel = weekdayShortLabel(day);
  layout->addWidget(new ui::TimeOfDayField(window.start,
                                           [model, week, day, position, window](TimeOfDay start) {
                                             // The view model takes whole windows, so a changed
                                             // start is sent with the captured end: 10:00 entered
                                             // on 09:00–12:00 sends 10:00–12:00. The result goes
                                             // back to the field, and a deleted view model counts
                                             // as false.
                                             return model && model->updateTimeWindow(week, day, position,
                                                                                     TimeWindow{start, window.end});
                                           },
                                           dayLabel + QStringLiteral(" Beginn"), chip));
  layout->addWidget(textLabel(QStringLiteral("–"), ui::themeOf(parent).text.bodyMedium.withColor(onCard(parent)), chip, false));
  layout->addWidget(new ui::TimeOfDayField(window.end,
                                           [model, week, day, position, window](TimeOfDay end) {
                                             // The counterpart for the end, sent with the captured
                                             // start.
                                             return model && model->updateTimeWindow(week, day, position,
                                                                                     TimeWindow{window.start, end});
                                           },
                                           dayLabel + QStringLiteral(" Ende"), chip));
  ui::IconButtonParams remove;
  remove.icon = ui::icons::close;
  remove.tooltip = QStringLiteral("Entfernen");
  remove.color = onCard(parent);
  remove.size = 28;
  remove.iconSize = 16;
  remove.onPressed = [model, week, day, position] {
    if (model) model->removeTimeWindow(week, day, position);
  };
  layout->addWidget(new ui::IconActionButton(remove, chip));
  return chip;
}

// One weekday, 0 being Monday: switch, name, windows and the day's total. A day without windows is
// a free day; there is no separate flag for it.
QWidget* dayRow(OnboardingViewModel& viewModel, int week, int day, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("day_row"));
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 6, 0, 6);
  layout->setSpacing(10);
  QPointer<OnboardingViewModel> model(&viewModel);
  const QList<TimeWindow> windows = viewModel.dayWindows(week, day);
  const QString label = weekdayShortLabel(day);
  const ui::TextTheme& t = ui::themeOf(parent).text;
  // The switch position is derived from the windows, and the new position it reports is ignored:
  // toggleDay turns the day over on the basis of the view model's own data.
  auto* toggle = new ui::AppSwitch(!windows.isEmpty(),
                                   [model, week, day](bool) {
                                     if (model) model->toggleDay(week, day);
                                   },
                                   row);
  toggle->setObjectName(QStringLiteral("day_switch"));
  // The visible day name is a separate label, so the switch needs a name of its own for screen
  // readers.
  toggle->setAccessibleName(label + QStringLiteral(" an/aus"));
  layout->addWidget(toggle, 0, Qt::AlignTop);
  auto* dayName = textLabel(label, t.bodyMedium.withColor(onCard(parent)).withWeight(600), row, false);
  dayName->setFixedWidth(30);
  layout->addWidget(dayName, 0, Qt::AlignTop);
  auto* middle = new QWidget(row);
  auto* flow = new ui::FlowLayout(8, 6, middle);
  // Sums the windows one by one: 09:00–12:00 and 13:00–18:00 give 180 + 300 = 480 minutes, shown
  // as "8 Std". Overlapping windows would count twice.
  int minutes = 0;
  if (windows.isEmpty()) {
    flow->addWidget(textLabel(QStringLiteral("frei"), t.bodyMedium.withColor(onCard(parent)), middle, false));
  } else {
    for (int i = 0; i < windows.size(); ++i) {
      flow->addWidget(windowChip(viewModel, week, day, i, windows[i], middle));
      minutes += windowMinutes(windows[i]);
    }
    // Offered on days that already have a window. A free day is opened with its switch first.
    ui::ButtonParams add;
    add.label = QStringLiteral("Zeit");
    add.icon = kAddIcon;
    add.compact = true;
    add.onPressed = [model, week, day] {
      if (model) model->addTimeWindow(week, day);
    };
    flow->addWidget(ui::makeOutlineButton(add, middle));
  }
  layout->addWidget(middle, 1);
  auto* total = textLabel(windows.isEmpty() ? QStringLiteral("—") : formatHoursTotal(minutes),
                          t.bodyMedium.withColor(onCard(parent)).withWeight(windows.isEmpty() ? 400 : 600), row, false);
  total->setAlignment(Qt::AlignRight | Qt::AlignTop);
  // A common minimum width keeps the totals of the rows in one column.
  total->setMinimumWidth(80);
  layout->addWidget(total, 0, Qt::AlignTop);
  return row;
}

// Shows one week of the rotation at a time: rhythm, free text, week tabs if there are several, the
// day rows and the week's total.
QWidget* hoursBody(OnboardingViewModel& viewModel, QWidget* parent) {
  const OnboardingState& s = viewModel.state();
  auto* body = new QWidget(parent);
  auto* layout = new QVBoxLayout(body);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(14);
  QPointer<OnboardingViewModel> model(&viewModel);
  const ui::TextTheme& t = ui::themeOf(parent).text;
  // The stored week may lie beyond a rhythm that was shortened: week 2 with one remaining week
  // becomes 0. The rhythm must be at least 1, because std::clamp is undefined when the upper bound
  // is below the lower one.
  const int shownWeek = std::clamp(s.formTextTargetWeek, 0, s.formRotationWeeks - 1);

  layout->addWidget(smallHeading(QStringLiteral("RHYTHMUS"), body));
  QWidget* rhythm = teamChipRow(body);
  for (const auto& [n, label] : {std::pair{1, "Jede Woche gleich"}, std::pair{2, "2 Wochen"}, std::pair{3, "3 Wochen"}})
    addChip(rhythm, QString::fromUtf8(label), s.formRotationWeeks == n, [model, n = n] {
      if (model) model->setRotationWeeks(n);
    });
  layout->addWidget(rhythm);

  layout->addWidget(smallHeading(QStringLiteral("PER FREITEXT"), body));
  auto* textRow = new QHBoxLayout;
  textRow->setSpacing(8);
  ui::FormTextFieldParams text;
  text.label = QStringLiteral("Arbeitszeiten");
  text.controller = &viewModel.field(F::hoursText);
  text.hint = QStringLiteral("z. B. Mo–Do 9–12 und 13–18, Fr 9–12");
  // Enter does the same as the button beside the field. The submitted string is not needed, since
  // the text is in the view model's own controller.
  text.onSubmitted = [model](const QString&) {
    if (model) model->applyHoursText();
  };
  auto* textField = new ui::FormTextField(std::move(text), body);
  textField->setObjectName(QStringLiteral("hours_text"));
  textField->setMaximumWidth(520);
  textRow->addWidget(textField, 1);
  ui::ButtonParams apply;
  apply.label = QStringLiteral("Übernehmen");
  apply.onPressed = onModel(viewModel, &OnboardingViewModel::applyHoursText);
  textRow->addWidget(ui::makeOutlineButton(apply, body), 0, Qt::AlignBottom);
  layout->addLayout(textRow);

  // With the same hours every week there is nothing to choose between, so tabs and the repeat note
  // are left out. Tab indices start at 0, which is "Woche A".
  if (s.formRotationWeeks > 1) {
    QWidget* tabs = teamChipRow(body);
    for (int w = 0; w < s.formRotationWeeks; ++w)
      addChip(tabs, rotationWeekLabel(w), w == shownWeek, [model, w] {
        if (model) model->selectHoursWeek(w);
      });
    tabs->layout()->addWidget(textLabel(QStringLiteral("Wiederholt sich alle %1 Wochen").arg(s.formRotationWeeks),
                                        t.bodySmall.withColor(onCard(parent)), tabs, false));
    layout->addWidget(tabs);
  }

  auto* weekCard = new QWidget(body);
  weekCard->setObjectName(QStringLiteral("hours_week"));
  auto* rows = new QVBoxLayout(weekCard);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(0);
  // Monday to Friday, or all seven days when the view model asks for the weekend rows.
  const int days = viewModel.showsWeekendRows() ? 7 : 5;
  for (int day = 0; day < days; ++day) {
    if (day > 0) {
      auto* line = new QFrame(weekCard);
      line->setFrameShape(QFrame::HLine);
      line->setStyleSheet(QStringLiteral("color: %1;").arg(ui::themeOf(parent).colors.outlineVariant.name()));
      rows->addWidget(line);
    }
    rows->addWidget(dayRow(viewModel, shownWeek, day, weekCard));
  }
  auto* totalLine = new QHBoxLayout;
  totalLine->addWidget(textLabel(s.formRotationWeeks < 2 ? QStringLiteral("Pro Woche")
                                                         : rotationWeekLabel(shownWeek) + QStringLiteral(" gesamt"),
                                 t.bodyMedium.withColor(onCard(parent)), weekCard, false));
  totalLine->addStretch(1);
  // The total of the week on show, not of the whole rotation. It comes from the view model,
  // whereas the day totals are summed in dayRow.
  auto* total = textLabel(formatHoursTotal(viewModel.weekTotalMinutes(shownWeek)),
                          t.titleSmall.withColor(onCard(parent)).withWeight(700), weekCard, false);
  total->setObjectName(QStringLiteral("hours_week_total"));
  totalLine->addWidget(total);
  rows->addSpacing(8);
  rows->addLayout(totalLine);
  layout->addWidget(weekCard);

  if (!viewModel.formHasAnyTimes())
    layout->addWidget(textLabel(QStringLiteral("Noch keine Zeiten eingetragen — ohne Zeiten werden für diesen "
                                               "Therapeuten keine Arbeitszeiten angelegt."),
                                t.bodySmall.withColor(onCard(parent)), body));

  const int members = int(s.therapists.size());
  const std::optional<OnboardingTherapistDraft> member = hoursTherapist(s);
  // The question falls back to "dein Team" when there is no therapist to whom the hours belong.
  const QString name = member ? (member->firstName + u' ' + member->lastName).trimmed() : QStringLiteral("dein Team");
  return new ui::SectionCard(kScheduleIcon, hoursCategoryLabel(hoursTherapistPosition(s), members),
                             QStringLiteral("Wann arbeitet %1?").arg(name),
                             QStringLiteral("Beschreibe die Arbeitszeiten als Text oder trage sie pro Tag ein. „Später "
                                            "einstellen\" überspringt — die Arbeitszeiten lassen sich jederzeit im "
                                            "Therapeuten-Detail pflegen."),
                             body, parent);
}

}  // namespace

QString therapistsCategoryLabel(int members) {
  return members == 0 ? QStringLiteral("Dein Team") : QStringLiteral("%1 angelegt").arg(members);
}

// The position counts from 0 and is shown from 1: position 0 of 3 gives "Therapeut 1 von 3". With
// fewer than two members, counting would say nothing.
QString hoursCategoryLabel(int position, int members) {
  if (members < 2) return QStringLiteral("Arbeitszeiten");
  return QStringLiteral("Therapeut %1 von %2").arg(position + 1).arg(members);
}

QWidget* buildTeamStepView(OnboardingViewModel& viewModel, QWidget* parent) {
  // Key and body have to belong to the same step. The key functions share one signature and so do
  // the bodies, so a mixed pair would compile without complaint.
  return followingStepView(viewModel, &teamKey, &teamBody, QStringLiteral("TeamStep"), parent);
}

QWidget* buildTherapistsStepView(OnboardingViewModel& viewModel, QWidget* parent) {
  return followingStepView(viewModel, &membersKey, &membersBody, QStringLiteral("TherapistsStep"), parent);
}

QWidget* buildWorkingHoursStepView(OnboardingViewModel& viewModel, QWidget* parent) {
  return followingStepView(viewModel, &hoursKey, &hoursBody, QStringLiteral("WorkingHoursStep"), parent);
}

QList<FooterButton> therapistsFooterButtons(OnboardingViewModel& viewModel) {
  // There is no button for skipping, as the card's text gives that meaning to "Weiter" with an
  // empty form. submitTherapistForm thus has to handle both cases.
  return {FooterButton{QStringLiteral("Weiter"), true, true, onModel(viewModel, &OnboardingViewModel::submitTherapistForm)}};
}

QList<FooterButton> workingHoursFooterButtons(OnboardingViewModel& viewModel) {
  // Two ways out of the step: skipWorkingHours goes on without the entered hours being saved by
  // this button, saveHoursAndContinue is the one that stores them.
  return {FooterButton{QStringLiteral("Später einstellen"), false, true,
                       onModel(viewModel, &OnboardingViewModel::skipWorkingHours)},
          FooterButton{QStringLiteral("Weiter"), true, true, onModel(viewModel, &OnboardingViewModel::saveHoursAndContinue)}};
}

}  // namespace tolvane::onboarding
