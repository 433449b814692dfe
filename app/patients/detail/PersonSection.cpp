/*
 * Draws a patient's personal data from the view model's state and hands edits straight back to it.
 * A changed signal leads to refresh, which either swaps the whole content widget through rebuild
 * or, while editing goes on, sets the choices, the date and the name suggestion in place. Value
 * rows and inputs are two builds of the same content slot. The object names given in buildInputs
 * are the keys by which refresh finds its widgets, so both have to change together.
 */
#include "patients/detail/PersonSection.h"
#include "patients/detail/ScanPrefill.h"

#include "patients/detail/FocusTarget.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/SectionCard.h"
#include "patients/detail/PatientDetailRules.h"
#include "patients/detail/PatientSectionTexts.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/DateRules.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/ValueFields.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane::patients {

namespace {

// Takes the calendar parts as they stand, without a time zone conversion; a missing date stays
// missing.
std::optional<QDate> qdateOf(const std::optional<DateTime>& d) {
  if (!d) return std::nullopt;
  return QDate(d->year(), d->month(), d->day());
}

// Counterpart of qdateOf for picked dates: 5 March 1980 becomes that day in local time, so qdateOf
// gives the same day back.
DateTime dateTimeOf(const QDate& d) { return DateTime::local(d.year(), d.month(), d.day()); }

}  // namespace

PersonSection::PersonSection(PatientDetailViewModel& viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
  setObjectName(QStringLiteral("personSection"));
  body_ = addSectionCard(this, QStringLiteral("Person"), QStringLiteral("Persönliche Angaben"), ui::icons::person);
  // Needs body_, so it has to follow addSectionCard. The card itself is made once; later rebuilds
  // replace what lies inside it.
  rebuild();
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
}

void PersonSection::refresh() {
  const auto& s = viewModel_.state();
  // Outside edit mode any notification rebuilds, because the value rows have no way to be updated
  // in place. In edit mode the inputs are replaced just when the missing-field marks changed or
  // the mode was entered.
  if (!built_ || s.patientEditMode != builtEditMode_ || s.highlightMissingFields != builtHighlight_ || !s.patientEditMode) {
    rebuild();
    return;
  }
  // Edit mode: the inputs follow their controllers; the choices and the
  // suggestion are set in place.
  if (auto* title = content_->findChild<ui::SelectField<TitleType>*>(QStringLiteral("personTitle"))) title->setValue(s.title);
  if (auto* gender = content_->findChild<ui::SelectField<GenderType>*>(QStringLiteral("personGender")))
    gender->setValue(s.gender);
  if (auto* date = content_->findChild<ui::DateField*>(QStringLiteral("personBirthDate"))) date->setValue(qdateOf(s.birthDate));
  if (auto* suggestion = content_->findChild<QPushButton*>(QStringLiteral("personFirstNameSuggestion"))) {
    // The button exists throughout edit mode and is merely hidden without a suggestion, so one
    // that turns up during typing needs no rebuild.
    suggestion->setVisible(s.firstNameSuggestion.has_value());
    suggestion->setText(s.firstNameSuggestion ? QStringLiteral("Vorschlag: ") + *s.firstNameSuggestion : QString());
  }
}

void PersonSection::rebuild() {
  const auto& s = viewModel_.state();
  // refresh compares these two with the state; left stale, they would make each later notification
  // in edit mode replace the inputs.
  builtEditMode_ = s.patientEditMode;
  builtHighlight_ = s.highlightMissingFields;
  built_ = true;
  if (content_) {
    // Out of the tree at once; deleted later, as the tap that led here may
    // still be running inside it.
    content_->hide();
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  content_ = s.patientEditMode ? buildInputs() : buildValueRows();
  body_->addWidget(content_);
}

QWidget* PersonSection::buildValueRows() {
  const auto& s = viewModel_.state();
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("personValues"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  const auto edit = [this] { viewModel_.startEditing(); };
  // Read from the stored patient and not from the form, so unsaved typing does not alter the
  // tooltip.
  const std::optional<QString> earlier = earlierNamesLine(viewModel_.storedPatient());
  const auto row = [&](const QString& label, std::optional<QString> value, std::function<void()> onEdit) {
    ui::DisplayValueRowParams p;
    p.label = label;
    p.value = std::move(value);
    p.onEdit = std::move(onEdit);
    auto* r = new ui::DisplayValueRow(p);
    return r;
  };
  const auto pair = [&](QWidget* a, QWidget* b) {
    auto* line = new QHBoxLayout;
    line->setSpacing(16);
    line->addWidget(a, 1);
    line->addWidget(b, 1);
    col->addLayout(line);
  };
  // An unset title or gender reaches the row as nullopt, not as an empty text, which leaves the
  // display of a missing value to the row.
  pair(row(QStringLiteral("Titel"), s.title ? std::optional(titleLabel(*s.title)) : std::nullopt, edit),
       row(QStringLiteral("Geschlecht"), s.gender ? std::optional(genderLabel(*s.gender)) : std::nullopt, edit));
  auto* first = row(QStringLiteral("Vorname"), viewModel_.text(PatientTextField::firstName), edit);
  auto* last = row(QStringLiteral("Nachname"), viewModel_.text(PatientTextField::lastName), edit);
  if (earlier) {
    first->setToolTip(*earlier);
    last->setToolTip(*earlier);
  }
  first->setObjectName(QStringLiteral("personFirstNameRow"));
  pair(first, last);
  auto* divider = new QFrame;
  divider->setFrameShape(QFrame::HLine);
  divider->setStyleSheet(QStringLiteral("color: rgba(255,255,255,60);"));
  col->addWidget(divider);
  std::optional<QString> birth;
  // The age is worked out against today's date while the row is built; without a birth date the
  // row gets nullopt.
  if (const auto d = qdateOf(s.birthDate)) birth = ui::formatDate(*d) + ui::ageLabel(*d, ui::todayDate());
  // Unlike the other rows, a tap here goes on to the picker, which starts edit mode itself.
  auto* birthRow = row(QStringLiteral("Geburtsdatum"), birth, [this] { pickBirthDate(); });
  birthRow->setObjectName(QStringLiteral("personBirthDateRow"));
  col->addWidget(birthRow);
  return box;
}

// Sets the inputs to the current state once; afterwards the name fields follow their controllers
// and refresh updates the rest. The callbacks stored in the fields capture this and no locals, as
// they run after the method has returned.
QWidget* PersonSection::buildInputs() {
  const auto& s = viewModel_.state();
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("personInputs"));
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  const std::optional<QString> earlier = earlierNamesLine(viewModel_.storedPatient());

  auto* line1 = new QHBoxLayout;
  line1->setSpacing(16);
  ui::SelectField<TitleType>::Params title;
  title.options.label = QStringLiteral("Titel");
  title.options.onDarkSurface = true;
  title.items = allTitles();
  title.value = s.title;
  title.itemLabel = [](const TitleType& t) { return titleLabel(t); };
  title.onChanged = [this](std::optional<TitleType> t) { viewModel_.setTitle(t); };
  auto* titleField = new ui::SelectField<TitleType>(title);
  titleField->setObjectName(QStringLiteral("personTitle"));
  ui::SelectField<GenderType>::Params gender;
  gender.options.label = QStringLiteral("Geschlecht");
  gender.options.onDarkSurface = true;
  gender.items = editableGenders();
  gender.value = s.gender;
  gender.itemLabel = [](const GenderType& g) { return genderLabel(g); };
  gender.onChanged = [this](std::optional<GenderType> g) { viewModel_.setGender(g); };
  auto* genderField = new ui::SelectField<GenderType>(gender);
  genderField->setObjectName(QStringLiteral("personGender"));
  line1->addWidget(titleField, 1);
  // Stretch 1 against 2 gives the gender field about twice the width of the title, as far as the
  // size hints allow.
  line1->addWidget(genderField, 2);
  col->addLayout(line1);

  auto* line2 = new QHBoxLayout;
  line2->setSpacing(16);
  const auto nameField = [&](const QString& label, PatientTextField field, const char* hint) {
    ui::FormTextFieldParams p;
    p.label = label;
    // The typed text lives in the view model's controller and not in the field, so it survives the
    // replacement of the inputs when the marks change.
    p.controller = &viewModel_.controller(field);
    p.autofillHints = QStringList{QString::fromLatin1(hint)};
    // The marks are fixed when the field is built, which is why a change of highlightMissingFields
    // has to go through rebuild.
    p.required = s.highlightMissingFields;
    p.markEmptyLive = s.highlightMissingFields;
    p.textColor = ui::onPrimaryColor(this);
    p.cursorColor = p.textColor;
    return new ui::FormTextField(p);
  };
  auto* firstCol = new QVBoxLayout;
  auto* first = nameField(QStringLiteral("Vorname"), PatientTextField::firstName, "givenName");
  first->setObjectName(QStringLiteral("personFirstName"));
  firstCol->addWidget(first);
  auto* suggestion = new QPushButton;
  suggestion->setObjectName(QStringLiteral("personFirstNameSuggestion"));
  suggestion->setFlat(true);
  suggestion->setCursor(Qt::PointingHandCursor);
  suggestion->setStyleSheet(QStringLiteral("text-align: left; color: white;"));
  suggestion->setVisible(s.firstNameSuggestion.has_value());
  if (s.firstNameSuggestion) suggestion->setText(QStringLiteral("Vorschlag: ") + *s.firstNameSuggestion);
  connect(suggestion, &QPushButton::clicked, this, [this] { viewModel_.acceptFirstNameSuggestion(); });
  firstCol->addWidget(suggestion);
  auto* last = nameField(QStringLiteral("Nachname"), PatientTextField::lastName, "familyName");
  last->setObjectName(QStringLiteral("personLastName"));
  if (earlier) {
    first->setToolTip(*earlier);
    last->setToolTip(*earlier);
  }
  line2->addLayout(firstCol, 1);
  line2->addWidget(last, 1);
  col->addLayout(line2);

  ui::DateFieldParams birth;
  birth.label = QStringLiteral("Geburtsdatum");
  birth.value = qdateOf(s.birthDate);
  birth.birthDateMode = true;
  birth.onDarkSurface = true;
  birth.onChanged = [this](QDate d) { viewModel_.setBirthDate(dateTimeOf(d)); };
  auto* date = new ui::DateField(birth);
  date->setObjectName(QStringLiteral("personBirthDate"));
  col->addWidget(date);

  // Keyboard order 1 to 5: title, gender, first name, last name, birth date.
  QWidget* order[] = {titleField, genderField, first->input(), last->input(), date};
  // Runs after the lines were added to the box's layout, because setTabOrder needs both widgets in
  // the same window. Five widgets give four links: title to gender at i = 0, last name to birth
  // date at i = 3, none at i = 4.
  for (int i = 0; i < 5; ++i) {
    if (order[i]) order[i]->setProperty("focusOrder", i + 1);
    if (i + 1 < 5 && order[i] && order[i + 1]) QWidget::setTabOrder(order[i], order[i + 1]);
  }
  // Bound again in each build, as the targets would otherwise still refer to the inputs that
  // rebuild has just discarded.
  bindFocusTarget(first->input(), viewModel_.focusTarget(PatientFocus::firstName));
  bindFocusTarget(last->input(), viewModel_.focusTarget(PatientFocus::lastName));
  bindFocusTarget(date, viewModel_.focusTarget(PatientFocus::birthDate));
  // Enter in the first name leaves the move to the last name to the view model.
  if (auto* edit = first->lineEdit())
    connect(edit, &QLineEdit::returnPressed, this, [this] { viewModel_.focusLastNameAfterFirstName(); });
  return box;
}

// Editing starts before the picker opens, so the chosen date goes into a form already in edit
// mode. The picker gets the section as its context and not the tapped row, which a rebuild may
// have replaced by then.
ui::AppDialog* PersonSection::pickBirthDate() {
  viewModel_.startEditing();
  ui::DatePickerParams p;
  const BirthDatePickerBounds bounds = birthDatePickerBounds(ui::todayDate(), qdateOf(viewModel_.state().birthDate));
  p.first = bounds.first;
  p.last = bounds.last;
  p.initial = bounds.initial;
  QPointer<PersonSection> self(this);
  // Closing without a date leaves the birth date as it was, though edit mode has already begun.
  // The section may be gone when the answer comes, hence the test of self.
  return ui::openAppDatePicker(this, p, [self](std::optional<QDate> picked) {
    if (self && picked) self->viewModel_.setBirthDate(dateTimeOf(*picked));
  });
}

}  // namespace tolvane::patients
