/*
 * Builds the card for each step of the new-patient wizard, with one builder function per step. A
 * builder wraps its inputs in a StepSection, which has a fixed part built once and a dynamic part
 * drawn again when the view model signals `changed`. Control runs in a circle: a field or chip
 * calls the view model, the model's signal queues a redraw, and the redraw reads the new values
 * back. Text fields sit outside the redrawn part or are marked as kept, so typing is not
 * interrupted. The callbacks watch the model through a QPointer and do nothing once it is gone.
 */
#include "patients/wizard/WizardStepPages.h"

#include "appointments/PrescriptionStatus.h"
#include "model/InsurerNames.h"
#include "patients/PatientFieldVocabulary.h"
#include "patients/wizard/PatientWizardPage.h"
#include "patients/wizard/PatientWizardViewModel.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/Components.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/AppSearchField.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/SelectField.h"
#include "ui/routes/Routes.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QVBoxLayout>

namespace tolvane::patients {

namespace {

using S = PatientWizardStep;

inline constexpr ui::IconGlyph kPersonAdd{0xE7FE};
inline constexpr ui::IconGlyph kContact{0xE0CF};
inline constexpr ui::IconGlyph kSchedule{0xE8B5};
inline constexpr ui::IconGlyph kPrescription{0xEF6E};
inline constexpr ui::IconGlyph kTreatment{0xE3F3};
inline constexpr ui::IconGlyph kTherapist{0xF233};
inline constexpr ui::IconGlyph kExpand{0xE5CF};
inline constexpr ui::IconGlyph kCollapse{0xE5CE};
inline constexpr ui::IconGlyph kAdd{0xE145};
inline constexpr ui::IconGlyph kDelete{0xE92E};

// Texts on the light panel, in its dark text colour.
ui::TextOptions onPanel() {
  // The dark colour is set here once; StepSection also takes it from here for the card's question,
  // so both stay the same shade.
  ui::TextOptions o;
  o.color = QColor(0x0B, 0x3D, 0x3A);
  return o;
}
// Both helpers return a widget without a parent. The caller has to add it to a layout, which then
// gives it a parent and so an owner.
QWidget* panelHeading(const QString& text) { return new ui::SmallTitleText(text, onPanel()); }
QWidget* panelText(const QString& text) { return new ui::BodyText(text, onPanel()); }


// Marks a widget that lives across redraws: taken out of the layout, kept.
constexpr const char* kKeptProperty = "wizardKeptAcrossRedraws";

// Empties the layout but leaves the layout itself ready for new content. takeAt() hands over the
// item only: its widget is still a child of the box, so it is hidden at once. Otherwise the old
// widgets would stay visible among the new ones until their deletion runs.
void clearLayout(QLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      // deleteLater() waits for the event loop, so a widget whose signal is still being handled is
      // not destroyed under it. A kept widget is only hidden, and whoever puts it back into the
      // layout has to show it again.
      if (!w->property(kKeptProperty).toBool()) w->deleteLater();
    }
    // A nested layout is its own layout item, so its content is cleared first and the delete below
    // then frees the nested layout itself.
    if (QLayout* inner = item->layout()) clearLayout(inner);
    delete item;
  }
}

// A card whose lower part is drawn again on every change of the view model.
class StepSection : public QWidget {
 public:
  // `fixed` may be null and sits above the redrawn box; redraw() never touches it, so its fields
  // keep focus and cursor. `dynamic` may be empty, and the section then neither redraws nor
  // listens to the model. A given `dynamic` already runs once inside this constructor, so
  // everything it captures must be usable before the section exists.
  StepSection(PatientWizardViewModel& model, ui::IconGlyph icon, QString title, QString question, QString help,
              QWidget* fixed, std::function<void(QVBoxLayout*)> dynamic, QWidget* parent)
      : QWidget(parent), dynamic_(std::move(dynamic)) {
    new ui::SurfaceCard(this, ui::Surface::light);
    auto* content = new QWidget(this);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (fixed) column->addWidget(fixed);
    dynamicBox_ = new QWidget(content);
    dynamicLayout_ = new QVBoxLayout(dynamicBox_);
    dynamicLayout_->setContentsMargins(0, 0, 0, 0);
    dynamicLayout_->setSpacing(12);
    column->addWidget(dynamicBox_);
    column_ = column;
    auto* outer = new QVBoxLayout(this);
    // The card stands on a light panel: its texts and fields are drawn for a
    // light surface, and the wizard's page is dark.
    outer->setContentsMargins(24, 24, 24, 24);
    // Copied because `question` is moved into the card on the next line, while the loop below
    // still needs the text to find the card's label.
    const QString shownQuestion = question;
    outer->addWidget(new ui::SectionCard(icon, std::move(title), std::move(question), std::move(help), content, this));
    // The card's title takes the page's light text colour; on this panel it
    // is drawn in the dark text colour of its surface.
    for (auto* text : findChildren<ui::ThemedText*>())
      if (text->text() == shownQuestion) {
        // Starts from the label's own options so that only the colour changes and the rest stays
        // as the card set it.
        ui::TextOptions o = text->options();
        o.color = onPanel().color;
        text->setOptions(o);
        // Remembered for setQuestion(). The label is found by comparing texts, and the search runs
        // before the first redraw(), so texts drawn by `dynamic` are not part of it. If several
        // labels matched, the last one would be kept.
        question_ = text;
      }
    // The first drawing is direct, so the section is complete when the constructor returns; only
    // later ones go through the event queue.
    redraw();
    if (dynamic_)
      QObject::connect(&model, &ui::ViewModelBase::changed, this, [this] {
        // The guard covers the time between the signal and the queued call, in which the page may
        // have been replaced. Several changes in one event queue several redraws; each draws the
        // state as it is when it runs, so the extra ones only repeat the result.
        QPointer<StepSection> self(this);
        // Drawn after the event that changed it (a chip's own tap may be running).
        QMetaObject::invokeMethod(
            this, [self] { if (self) self->redraw(); }, Qt::QueuedConnection);
      });
  }
  // Paints the light panel behind the card. An alpha of 242 out of 255 is about 95 % opaque, so a
  // little of the dark page shows through, and the corners outside the rounded shape are left
  // unpainted.
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 24, 24);
    p.fillPath(shape, QColor(255, 255, 255, 242));
  }
  // The question belongs to the card and not to the redrawn box, so a step whose wording depends
  // on the state has to call this itself. Equal text is skipped, and without a found label the
  // call does nothing.
  void setQuestion(const QString& text) {
    if (question_ && question_->text() != text) question_->setText(text);
  }
  // A part below the redrawn one.
  void addBelow(QWidget* w) { column_->addWidget(w); }
  // Clears before it draws, in one go, so the box never holds two generations in its layout. The
  // old widgets still exist while `dynamic_` runs, because their deletion is only scheduled; this
  // is why a widget that is to be reused needs the kept mark.
  void redraw() {
    if (!dynamic_) return;
    clearLayout(dynamicLayout_);
    dynamic_(dynamicLayout_);
  }

 private:
  // Lives as long as the section, and so do the copies it captured. Raw pointers in it must
  // therefore point to objects that live at least as long as the section.
  std::function<void(QVBoxLayout*)> dynamic_;
  QWidget* dynamicBox_;
  QVBoxLayout* dynamicLayout_;
  // Holds the fixed part, then the redrawn box, then whatever addBelow() appends; the last of
  // these survives redraws just like the fixed part.
  QVBoxLayout* column_ = nullptr;
  // Null when no label matched the question, or once the card has deleted its label.
  QPointer<ui::ThemedText> question_;
};

// A text field bound to one of the wizard's fields.
ui::FormTextField* wizardField(PatientWizardViewModel& model, WizardField field, QString label, bool autofocus,
                               std::function<void()> onEnter, ui::ContactKind kind = ui::ContactKind::none,
                               std::function<void(const QString&)> onSuggestionSelected = {}) {
  // The field's callbacks can outlive the model, so they capture this guard and not the reference.
  QPointer<PatientWizardViewModel> vm(&model);
  ui::FormTextFieldParams p;
  p.onSuggestionSelected = std::move(onSuggestionSelected);
  p.label = std::move(label);
  // Read once when the field is built. A field whose value the model can change on its own needs a
  // connection to `changed` as well, as the postal code, city and street have in moreFields().
  p.initialText = model.text(field);
  p.autofocus = autofocus;
  p.contactKind = kind;
  // A phone number or an e-mail address that is none shows its message at
  // the field once the user leaves it or presses Enter.
  p.checkWhenLeft = kind == ui::ContactKind::phone || kind == ui::ContactKind::email;
  p.onChanged = [vm, field](const QString& text) {
    if (vm) vm->setText(field, text);
  };
  // Without an `onEnter` the handler stays unset, so Enter does not move the wizard on from this
  // field.
  if (onEnter) p.onSubmitted = [onEnter](const QString&) { onEnter(); };
  auto* w = new ui::FormTextField(p);
  // Also read only once: a field built before saving starts is not disabled by this line later.
  w->setEnabled(!model.state().saving);
  return w;
}

// The returned function keeps no hold on the model; pressing Enter after the model is gone has no
// effect.
std::function<void()> nextOf(PatientWizardViewModel& model) {
  QPointer<PatientWizardViewModel> vm(&model);
  return [vm] {
    if (vm) vm->next();
  };
}

// Each widget gets the same stretch factor of 1, so two fields share the width as equals. The box
// has no parent until the caller adds it to a layout.
QWidget* row(std::initializer_list<QWidget*> widgets) {
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);
  for (QWidget* w : widgets) layout->addWidget(w, 1);
  return box;
}

// The chips run on to a new line when the width is used up, with a gap of 8 in both directions. An
// empty list gives an empty box.
QWidget* chipWrap(QList<QWidget*> chips) {
  auto* box = new QWidget;
  auto* flow = new ui::FlowLayout(8, 8, box);
  for (QWidget* chip : chips) flow->addWidget(chip);
  return box;
}

// Joins the type's label and the suffix without a space: a type labelled "Physio" gives
// "Physio-Rezept". The steps use it only when there are several entries to tell apart.
QString entryHeading(const PatientWizardPrescription& entry) { return label(entry.therapyType) + QStringLiteral("-Rezept"); }

// ---- name

QWidget* moreFields(PatientWizardViewModel& model) {
  QPointer<PatientWizardViewModel> vm(&model);
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(panelHeading(QStringLiteral("Person")));
  ui::DateFieldParams dp;
  dp.label = QStringLiteral("Geburtsdatum");
  dp.birthDateMode = true;
  // Copies year, month and day one by one, so the field gets the plain calendar date. With no
  // birth date in the model the field's value is left unset.
  if (const auto birth = model.birthDate()) dp.value = QDate(birth->year(), birth->month(), birth->day());
  dp.onChanged = [vm](QDate date) {
    if (vm) vm->setWizardBirthDate(DateTime::local(date.year(), date.month(), date.day()));
  };
  column->addWidget(new ui::DateField(dp));
  column->addWidget(panelHeading(QStringLiteral("Adresse")));
  // Enter has no action in the fields of this part, as the empty function shows; only the contact,
  // name and count fields go to the next step with it.
  ui::FormTextField* zip = wizardField(model, WizardField::zip, QStringLiteral("Postleitzahl"), false, {});
  ui::FormTextField* city = wizardField(model, WizardField::city, QStringLiteral("Stadt"), false, {});
  zip->setObjectName(QStringLiteral("patient-wizard-zip"));
  city->setObjectName(QStringLiteral("patient-wizard-city"));
  column->addWidget(row({zip, city}));
  // What the postal-code look-up fills in shows in its fields.
  for (const std::pair<WizardField, ui::FormTextField*>& shown : {std::pair{WizardField::zip, zip}, std::pair{WizardField::city, city}}) {
    const WizardField field = shown.first;
    QPointer<ui::FormTextField> guard(shown.second);
    QObject::connect(&model, &ui::ViewModelBase::changed, shown.second, [vm, guard, field] {
      // Writes only on a difference. While the user types, onChanged has already passed the text
      // to the model, so an equal field is left alone and its cursor does not jump. If the look-up
      // fills in a city, the city field differs and takes it over.
      if (vm && guard && guard->text() != vm->text(field)) guard->controller()->setText(vm->text(field));
    });
  }
  // A taken street ends the look-up and moves on to the house number.
  ui::FormTextField* street =
      wizardField(model, WizardField::street, QStringLiteral("Straße"), false, {}, ui::ContactKind::none,
                  [vm](const QString& name) {
                    if (vm) vm->chooseStreetSuggestion(name);
                  });
  street->setObjectName(QString::fromLatin1(kWizardStreetFieldName));
  // The lambda is called on the spot. It hands over the suggestions the model already has, because
  // the connection below only brings later changes.
  street->setSuggestions([&model] {
    QStringList names;
    for (const auto& s : model.streetSuggestions()) names << s.name;
    return names;
  }());
  ui::FormTextField* house = wizardField(model, WizardField::houseNumber, QStringLiteral("Hausnummer"), false, {});
  house->setObjectName(QStringLiteral("patient-wizard-house-number"));
  QPointer<ui::FormTextField> houseGuard(house);
  // The model calls this back when the focus should go to the house number. It may still hold the
  // function after the field is gone, hence the guard. The guard is checked again inside
  // runAfterFrame(), because the field can disappear between the call and the frame.
  model.setFocusHouseNumber([houseGuard] {
    if (!houseGuard) return;
    ui::runAfterFrame(houseGuard, [houseGuard] {
      if (houseGuard && houseGuard->lineEdit()) houseGuard->lineEdit()->setFocus();
    });
  });
  QPointer<ui::FormTextField> streetGuard(street);
  // The suggestions are handed over on each change, but the text only when it differs from the
  // model's, so taking a street shows its name while ordinary typing is not overwritten.
  QObject::connect(&model, &ui::ViewModelBase::changed, street, [vm, streetGuard] {
    if (!vm || !streetGuard) return;
    QStringList names;
    for (const auto& s : vm->streetSuggestions()) names << s.name;
    streetGuard->setSuggestions(names);
    if (streetGuard->text() != vm->text(WizardField::street)) streetGuard->controller()->setText(vm->text(WizardField::street));
  });
  column->addWidget(row({street, house}));
  column->addWidget(panelHeading(QStringLiteral("Versicherung")));
  ui::FormTextField* insurer = wizardField(model, WizardField::insurer, QStringLiteral("Versicherung"), false, {});
  // One list for both kinds, with the statutory insurers ahead of the private ones.
  insurer->setSuggestions(statutoryInsurerNames() + privateInsurerNames());
  column->addWidget(insurer);
  column->addWidget(wizardField(model, WizardField::insuranceNumber, QStringLiteral("Versichertennummer"), false, {}));
  return box;
}

QWidget* nameStep(PatientWizardViewModel& model, QWidget* parent) {
  QPointer<PatientWizardViewModel> vm(&model);
  auto* fixed = new QWidget;
  auto* column = new QVBoxLayout(fixed);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  // Built before the first-name field although it is shown below it: the first name's suggestion
  // handler captures the guard to this field. The order on screen comes from the two addWidget()
  // calls further down.
  ui::FormTextField* last = wizardField(model, WizardField::lastName, QStringLiteral("Nachname"), false, nextOf(model));
  last->setObjectName(QStringLiteral("patient-wizard-last-name"));
  QPointer<ui::FormTextField> lastGuard(last);
  // Filled in by hand because wizardField() creates its field from its own parameters, and its
  // initial text, change and Enter handling are repeated here.
  ui::FormTextFieldParams fp;
  fp.label = QStringLiteral("Vorname");
  fp.initialText = model.text(WizardField::firstName);
  fp.autofocus = true;
  fp.onChanged = [vm](const QString& text) {
    if (vm) vm->setText(WizardField::firstName, text);
  };
  fp.onSubmitted = [vm](const QString&) {
    if (vm) vm->next();
  };
  // A taken suggestion moves on to the last name after the frame.
  fp.onSuggestionSelected = [lastGuard](const QString&) {
    // The field may be gone when the suggestion is taken or when the frame has passed, so the
    // guard is checked at both points, and the line edit once more before it gets the focus.
    if (!lastGuard) return;
    ui::runAfterFrame(lastGuard, [lastGuard] {
      if (lastGuard && lastGuard->lineEdit()) lastGuard->lineEdit()->setFocus();
    });
  };
  auto* first = new ui::FormTextField(fp);
  first->setObjectName(QStringLiteral("patient-wizard-first-name"));
  QPointer<ui::FormTextField> firstGuard(first);
  QObject::connect(&model, &ui::ViewModelBase::changed, first, [vm, firstGuard] {
    if (!vm || !firstGuard) return;
    const auto completion = vm->firstNameCompletion();
    // There is at most one completion. Without one the empty list is still set, so that a
    // suggestion for an earlier spelling does not stay open.
    firstGuard->setSuggestions(completion ? QStringList{*completion} : QStringList());
  });
  column->addWidget(first);
  column->addWidget(last);
  auto* moreBox = new QWidget;
  auto* moreColumn = new QVBoxLayout(moreBox);
  moreColumn->setContentsMargins(0, 0, 0, 0);
  moreBox->hide();
  const auto dynamic = [vm, moreColumn](QVBoxLayout* layout) {
    if (!vm) return;
    // Both selects are rebuilt on each redraw with the model's current values. A title or gender
    // that the model sets by itself, for example from the first name, thus appears without a
    // connection of its own.
    ui::SelectField<TitleType>::Params tp;
    tp.options.label = QStringLiteral("Titel");
    tp.items = {TitleType::herr, TitleType::frau, TitleType::dr, TitleType::profDr, TitleType::drMed, TitleType::prof,
                TitleType::empty};
    tp.value = vm->title();
    tp.itemLabel = [](const TitleType& t) { return titleText(t); };
    // The choice arrives as an optional and is passed on unchanged, so an empty selection also
    // reaches the model.
    tp.onChanged = [vm](std::optional<TitleType> t) {
      if (vm) vm->chooseTitle(t);
    };
    ui::SelectField<GenderType>::Params gp;
    gp.options.label = QStringLiteral("Geschlecht");
    gp.items = {GenderType::male, GenderType::female, GenderType::diverse};
    gp.value = vm->gender();
    gp.itemLabel = [](const GenderType& g) { return genderText(g); };
    gp.onChanged = [vm](std::optional<GenderType> g) {
      if (vm) vm->chooseGender(g);
    };
    auto* title = new ui::SelectField<TitleType>(tp);
    title->setObjectName(QStringLiteral("patient-wizard-title"));
    auto* gender = new ui::SelectField<GenderType>(gp);
    gender->setObjectName(QStringLiteral("patient-wizard-gender"));
    layout->addWidget(row({title, gender}));
    const bool more = vm->moreFields();
    auto* toggle = ui::makeTextLinkButton(
        more ? QStringLiteral("Weniger Felder anzeigen") : QStringLiteral("Mehr Felder anzeigen"),
        [vm] {
          if (vm) vm->toggleMoreFields();
        },
        more ? kCollapse : kExpand);
    layout->addWidget(toggle, 0, Qt::AlignLeft);
    // The further fields are built once and only shown or hidden, so that
    // their values and focus survive the redraws.
    if (more && moreColumn->count() == 0) moreColumn->addWidget(moreFields(*vm));
    moreColumn->parentWidget()->setVisible(more);
  };
  auto* section = new StepSection(
      model, kPersonAdd, QStringLiteral("Neuer Patient"), QStringLiteral("Wie heißt der Patient?"),
      QStringLiteral("Mehr braucht es zum Erstellen nicht. Anrede und Geschlecht schlägt der Vorname vor. Adresse, "
                     "Geburtsdatum und Versicherung trägst du über „Mehr Felder anzeigen\" gleich mit ein — oder "
                     "später im Patienten, und das Rezept bringt sie beim Scannen ohnehin mit."),
      fixed, dynamic, parent);
  section->addBelow(moreBox);
  if (model.moreFields()) {
    moreColumn->addWidget(moreFields(model));
    moreBox->show();
  }
  return section;
}

// ---- contact, preferred times, no prescription

QWidget* contactStep(PatientWizardViewModel& model, QWidget* parent) {
  auto* fixed = new QWidget;
  auto* column = new QVBoxLayout(fixed);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(
      wizardField(model, WizardField::email, QStringLiteral("E-Mail"), true, nextOf(model), ui::ContactKind::email));
  column->addWidget(
      wizardField(model, WizardField::phone, QStringLiteral("Telefon"), false, nextOf(model), ui::ContactKind::phone));
  // "Weiter" waits for one of the two: the step says so under the fields.
  QPointer<PatientWizardViewModel> vm(&model);
  // Runs again on each change while the two fields stay in the fixed part, so the message comes
  // and goes as the user types without touching the focus. A field with no entry in `texts` yields
  // an empty string here, the same as one that was cleared.
  const auto missing = [vm](QVBoxLayout* layout) {
    if (!vm) return;
    const std::optional<QString> message = contactStepMessage(vm->state().texts.value(WizardField::email),
                                                              vm->state().texts.value(WizardField::phone));
    // Nothing is added when there is no message, and the box below the fields then stays empty.
    if (!message) return;
    QWidget* text = panelText(*message);
    text->setObjectName(QStringLiteral("patient-wizard-contact-missing"));
    layout->addWidget(text);
  };
  return new StepSection(model, kContact, QStringLiteral("Erreichbarkeit"),
                         QStringLiteral("Wie erreichst du den Patienten?"),
                         QStringLiteral("Eines von beiden genügt. Mit E-Mail bekommt der Patient Terminbestätigungen "
                                        "und Erinnerungen, mit Telefonnummer erreichst du ihn bei kurzfristigen "
                                        "Änderungen."),
                         fixed, missing, parent);
}

QWidget* availabilityStep(PatientWizardViewModel& model, QWidget* parent) {
  // No Enter action is given here, because Enter on this step must finish the wizard and not call
  // next(); the connection below does that.
  auto* field = wizardField(model, WizardField::availability, QStringLiteral("Wunschzeiten"), true, {});
  field->setObjectName(QStringLiteral("patient-wizard-availability"));
  auto* section = new StepSection(
      model, kSchedule, QStringLiteral("Wunschzeiten"), QStringLiteral("Wann kann der Patient?"),
      QStringLiteral("Der Terminplaner sucht zuerst in diesen Zeiten. In Worten genügt: „mittwochs und freitags ab 17 "
                     "Uhr\" oder „mo-fr vormittags\". Was am Patienten gespeichert ist, steht schon da — änderst du es "
                     "hier, gilt es ab sofort auch dort. Wer es noch nicht weiß, lässt das Feld leer."),
      field, {}, parent);
  // Enter finishes like the wizard's last button.
  QPointer<StepSection> guard(section);
  if (field->lineEdit()) {
    field->lineEdit()->setPlaceholderText(QStringLiteral("z. B. mittwochs und freitags ab 17 Uhr"));
    // Looks for the wizard page at the moment of the key press by walking up the parents, since
    // the section may be placed into the page only after this function has returned. The first
    // PatientWizardPage found is finished; without one, Enter does nothing.
    QObject::connect(field->lineEdit(), &QLineEdit::returnPressed, section, [guard] {
      for (QWidget* w = guard; w; w = w->parentWidget())
        if (auto* wizard = qobject_cast<PatientWizardPage*>(w)) return wizard->finish();
    });
  }
  return section;
}

QWidget* noPrescriptionStep(PatientWizardViewModel& model, QWidget* parent) {
  QString name;
  // trimmed() covers missing parts: with only a last name the joined text starts with a space,
  // which is removed, and with both names empty only the space is left, so the name counts as
  // empty and the general sentence is used.
  if (const auto& p = model.existingPatient())
    name = (p->patient.firstName + QLatin1Char(' ') + p->patient.lastName).trimmed();
  const QString help =
      name.isEmpty()
          ? QStringLiteral("Für diesen Patienten läuft gerade kein Rezept. Erstelle ein neues — oder plane den Termin "
                           "ohne Rezept.")
          : QStringLiteral("Für ") + name +
                QStringLiteral(" läuft gerade kein Rezept. Erstelle ein neues — oder plane den Termin ohne Rezept.");
  // Neither a fixed nor a dynamic part: the card shows only its texts, and the name in them is the
  // one from when the page was built.
  return new StepSection(model, kPrescription, QStringLiteral("Rezept"), QStringLiteral("Kein aktives Rezept gefunden"),
                         help, nullptr, {}, parent);
}

// ---- prescription steps

QWidget* formTypeStep(PatientWizardViewModel& model, QWidget* parent) {
  QPointer<PatientWizardViewModel> vm(&model);
  const auto dynamic = [vm](QVBoxLayout* layout) {
    if (!vm) return;
    QList<QWidget*> chips;
    // An optional compared with a type is false while it is empty, so before a choice no chip is
    // marked and the Blanko note below is not shown.
    const std::optional<PrescriptionFormType> chosen = vm->chosenFormType();
    for (PrescriptionFormType type : vm->allowedFormTypes())
      chips << new ui::ChoiceChip(ui::ChoiceChip::Kind::pill, formTypeLabel(type), chosen == type, [vm, type] {
        if (vm) vm->setPrescriptionFormType(type);
      });
    layout->addWidget(chipWrap(chips));
    if (chosen == PrescriptionFormType::statutoryBlanko)
      layout->addWidget(panelText(QStringLiteral(
          "Blankoverordnung: Heilmittel, Menge und Frequenz wählt die Praxis. Gültig 16 Wochen ab Ausstellungsdatum.")));
  };
  return new StepSection(model, kPrescription, QStringLiteral("Rezeptart"), QStringLiteral("Was für ein Rezept ist das?"),
                         QStringLiteral("Daran hängt die Abrechnung — und die Regel-Terminzahl: Kasse sechs, sonst "
                                        "zehn. Kasse und Versichertennummer trägst du später nach."),
                         nullptr, dynamic, parent);
}

// The count fields live across redraws, one per entry key.
class CountFields : public QObject {
 public:
  // `parent` may be null at first; prescriptionsStep() needs the object before its section exists
  // and hands it over afterwards.
  CountFields(PatientWizardViewModel& model, QObject* parent) : QObject(parent), vm_(&model) {}
  // Returns the same field for a key on each redraw, so focus and cursor survive while a number is
  // typed. The model must still be alive, which the calling redraw has checked. An existing field
  // is rewritten only when its text differs from the model's.
  ui::FormTextField* fieldFor(int key) {
    if (auto it = fields_.find(key); it != fields_.end() && *it) {
      if ((*it)->text() != vm_->countFieldFor(key)) (*it)->controller()->setText(vm_->countFieldFor(key));
      return *it;
    }
    // The handlers take a copy of the guard and do not refer to this object, so they do not depend
    // on its lifetime.
    QPointer<PatientWizardViewModel> vm = vm_;
    ui::FormTextFieldParams p;
    p.label = QStringLiteral("Anzahl Termine");
    p.initialText = vm_->countFieldFor(key);
    p.onChanged = [vm, key](const QString& text) {
      if (!vm) return;
      // Only digits go on to the model: typing "1a2" passes "12". The field itself still shows
      // "1a2" until the next redraw compares it with the model's text in fieldFor().
      QString digits;
      for (QChar c : text)
        if (c.isDigit()) digits += c;
      vm->setCountText(key, digits);
    };
    p.onSubmitted = [vm](const QString&) {
      if (vm) vm->next();
    };
    auto* field = new ui::FormTextField(p);
    field->setObjectName(QStringLiteral("patient-wizard-count-%1").arg(key));
    // Without this mark clearLayout() would schedule the field for deletion, the same redraw would
    // put it back into the layout, and it would vanish as soon as the event loop ran.
    field->setProperty(kKeptProperty, true);
    fields_.insert(key, field);
    return field;
  }

 private:
  QPointer<PatientWizardViewModel> vm_;
  // The values turn null when a field is destroyed along with its box, and fieldFor() then builds
  // a new one in its place. Removing an entry does not remove its field here; the field only stays
  // hidden.
  QHash<int, QPointer<ui::FormTextField>> fields_;
};

QWidget* prescriptionsStep(PatientWizardViewModel& model, QWidget* parent) {
  QPointer<PatientWizardViewModel> vm(&model);
  // Has no parent yet, because the section's constructor already runs `dynamic` and needs this
  // object before there is a section to own it.
  auto* counts = new CountFields(model, nullptr);
  const auto dynamic = [vm, counts](QVBoxLayout* layout) {
    if (!vm) return;
    const auto& entries = vm->state().prescriptions;
    const bool several = entries.size() > 1;
    // Decides only whether type chips are shown at all: if the team's professions offer a single
    // type or none, there is nothing to choose and the row is left out.
    const QList<AppointmentType> offered = offeredTherapyTypes(TeamProfessions::fromTherapists(vm->state().allTherapists()));
    for (const PatientWizardPrescription& entry : entries) {
      // The handlers below capture this key and not the entry, because the list can change between
      // drawing and tapping; the key still names the same entry.
      const int key = entry.key;
      if (several) {
        auto* head = new QWidget;
        auto* headRow = new QHBoxLayout(head);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->addWidget(panelHeading(entryHeading(entry)), 1);
        headRow->addWidget(ui::makeTextLinkButton(QStringLiteral("Entfernen"), [vm, key] {
          if (vm) vm->removeWizardPrescription(key);
        }, kDelete));
        layout->addWidget(head);
      }
      if (offered.size() > 1) {
        layout->addWidget(panelHeading(QStringLiteral("Rezepttyp")));
        QList<AppointmentType> types = vm->state().therapyTypes;
        // Adds the entry's own type if the list lacks it, so that one chip is always marked. With
        // the types A and B and an entry of type C, the chips are A, B and C, with C chosen.
        if (!types.contains(entry.therapyType)) types << entry.therapyType;
        QList<QWidget*> chips;
        for (AppointmentType type : types)
          chips << new ui::ChoiceChip(ui::ChoiceChip::Kind::pill, label(type), entry.therapyType == type, [vm, key, type] {
            if (vm) vm->setWizardPrescriptionType(key, type);
          });
        layout->addWidget(chipWrap(chips));
      }
      ui::FormTextField* count = counts->fieldFor(key);
      layout->addWidget(count);
      // clearLayout() has hidden the field, and adding it to a layout again does not undo an
      // explicit hide().
      count->show();
    }
    layout->addWidget(ui::makeTextLinkButton(QStringLiteral("Weiteres Rezept hinzufügen"), [vm] {
      if (vm) vm->addPrescription();
    }, kAdd), 0, Qt::AlignLeft);
  };
  // Two or more entries give the plural wording, one or none the singular.
  const auto question = [](const PatientWizardViewModel& m) {
    return m.state().prescriptions.size() > 1 ? QStringLiteral("Wie viele Termine haben die Rezepte?")
                                              : QStringLiteral("Wie viele Termine hat das Rezept?");
  };
  auto* section = new StepSection(
      model, kPrescription, QStringLiteral("Rezept"), question(model),
      QStringLiteral("Die Zahl steuert den Terminplaner: Er sucht genau so viele freie Zeiten. Hat der Patient zwei "
                     "Rezepte — etwa Physio und Sport —, ergänze hier das zweite. Ohne Rezept planst du über „Ohne "
                     "Rezept\"."),
      nullptr, dynamic, parent);
  // From here on the section owns the count fields' keeper. The raw pointer captured in `dynamic`
  // stays valid, since the section also owns that function.
  counts->setParent(section);
  QPointer<StepSection> guard(section);
  // The redraw does not reach the card's question, so it is updated by a connection of its own.
  // This one is not queued: it only changes a text and deletes no widget.
  QObject::connect(&model, &ui::ViewModelBase::changed, section, [vm, guard, question] {
    if (vm && guard) guard->setQuestion(question(*vm));
  });
  return section;
}

QWidget* treatmentsStep(PatientWizardViewModel& model, QWidget* parent) {
  QPointer<PatientWizardViewModel> vm(&model);
  auto* search = new ui::TextController(model.text(WizardField::treatmentSearch));
  ui::AppSearchFieldParams sp;
  sp.controller = search;
  sp.hint = QStringLiteral("Suchen");
  sp.explanation = QStringLiteral(
      "Filtert die wählbaren Behandlungen der Rezepte nach Name oder Kürzel (z. B. „KG“). Schon gewählte bleiben "
      "sichtbar.");
  auto* field = new ui::AppSearchField(sp);
  // The controller had to exist before the field that uses it, so it gets its owner only now and
  // is deleted together with the field.
  search->setParent(field);
  QObject::connect(search, &ui::TextController::changed, field, [vm, search] {
    if (vm) vm->setText(WizardField::treatmentSearch, search->text());
  });
  // The search field lies in the fixed part, so each typed letter redraws the chips below it while
  // the field keeps its focus.
  const auto dynamic = [vm](QVBoxLayout* layout) {
    if (!vm) return;
    const auto& entries = vm->state().prescriptions;
    for (const PatientWizardPrescription& entry : entries) {
      if (entries.size() > 1) layout->addWidget(panelHeading(entryHeading(entry)));
      const QList<Treatment> selectable = vm->selectableTreatments(entry);
      if (selectable.isEmpty()) {
        // Tells two reasons for an empty list apart. A search of blanks only counts as no search,
        // so the message then says that the type has no treatments and does not blame the search.
        layout->addWidget(panelText(vm->state().treatmentSearch.trimmed().isEmpty()
                                               ? QStringLiteral("Für diesen Rezepttyp sind noch keine Behandlungen hinterlegt.")
                                               : QStringLiteral("Keine Behandlung passt zur Suche.")));
        // Only this entry is done; the remaining prescriptions still get their chips.
        continue;
      }
      QList<QWidget*> chips;
      const int key = entry.key;
      for (const Treatment& t : selectable) {
        const bool chosen = std::any_of(entry.treatments().begin(), entry.treatments().end(),
                                        [&t](const Treatment& c) { return c.id == t.id; });
        // The treatment is captured as a copy, because `selectable` ends with this round of the
        // loop while the chip lives on until the next redraw.
        chips << new ui::ChoiceChip(ui::ChoiceChip::Kind::pill, wizardTreatmentLabel(t), chosen, [vm, key, t] {
          if (vm) vm->toggleWizardTreatment(key, t);
        });
      }
      layout->addWidget(chipWrap(chips));
    }
  };
  return new StepSection(model, kTreatment, QStringLiteral("Behandlungen"),
                         QStringLiteral("Welche Behandlungen stehen darauf?"),
                         QStringLiteral("Jeder geplante Termin trägt diese Behandlungen — davon hängt später die "
                                        "Abrechnung ab. Mehrfachauswahl; nachtragen kannst du jederzeit im Rezept."),
                         field, dynamic, parent);
}

QWidget* therapistsStep(PatientWizardViewModel& model, QWidget* parent) {
  QPointer<PatientWizardViewModel> vm(&model);
  const auto dynamic = [vm](QVBoxLayout* layout) {
    if (!vm) return;
    const auto& entries = vm->state().prescriptions;
    for (const PatientWizardPrescription& entry : entries) {
      if (entries.size() > 1) layout->addWidget(panelHeading(entryHeading(entry)));
      const QList<Therapist> selectable = vm->selectableTherapists(entry);
      if (selectable.isEmpty()) {
        layout->addWidget(panelText(QStringLiteral("Für diesen Rezepttyp ist noch kein Therapeut hinterlegt.")));
        continue;
      }
      QList<QWidget*> chips;
      const int key = entry.key;
      for (const Therapist& t : selectable) {
        // Compared by id, so a therapist whose other data has changed since being chosen still
        // counts as chosen. The chip shows only whether someone is chosen, not the place in the
        // order.
        const bool chosen = std::any_of(entry.therapists.begin(), entry.therapists.end(),
                                        [&t](const Therapist& c) { return c.id == t.id; });
        chips << new ui::ChoiceChip(ui::ChoiceChip::Kind::pill, (t.firstName + QLatin1Char(' ') + t.lastName).trimmed(),
                                    chosen, [vm, key, t] {
                                      if (vm) vm->toggleWizardTherapist(key, t);
                                    });
      }
      layout->addWidget(chipWrap(chips));
    }
  };
  return new StepSection(model, kTherapist, QStringLiteral("Therapeuten"), QStringLiteral("Bei wem wird behandelt?"),
                         QStringLiteral("Mehrere sind möglich — die Reihenfolge der Auswahl ist der Vorrang im "
                                        "Terminplaner. Wer niemanden wählt, überlässt dem Planer die Wahl."),
                         nullptr, dynamic, parent);
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a form type is added. A value outside the enumeration gives an empty label.
QString formTypeLabel(PrescriptionFormType type) {
  switch (type) {
    case PrescriptionFormType::statutory: return QStringLiteral("Kasse");
    case PrescriptionFormType::statutoryBlanko: return QStringLiteral("Kasse Blanko");
    case PrescriptionFormType::dentist: return QStringLiteral("Zahnarzt");
    case PrescriptionFormType::dischargeManagement: return QStringLiteral("Entlassmanagement");
    case PrescriptionFormType::private_: return QStringLiteral("Privat");
    case PrescriptionFormType::professionalAssociation: return QStringLiteral("Berufsgenossenschaft");
    case PrescriptionFormType::other: return QStringLiteral("Sonstiges");
    case PrescriptionFormType::bundeswehr: return QStringLiteral("Bundeswehr");
  }
  return QString();
}

// Joins short name and name, for example "KG" and "Krankengymnastik" to "KG – Krankengymnastik". A
// missing or blank short name, or one equal to the name, gives the name alone, so nothing is shown
// twice.
QString wizardTreatmentLabel(const Treatment& treatment) {
  const QString shortName = treatment.shortName.value_or(QString()).trimmed();
  if (shortName.isEmpty() || shortName == treatment.name) return treatment.name;
  return shortName + QStringLiteral(" – ") + treatment.name;
}

// Creates a new page on each call and passes `parent` on as its owner. A step that matches no case
// gives a null pointer, which the caller has to expect.
QWidget* buildWizardStepPage(PatientWizardStep step, PatientWizardViewModel& model, QWidget* parent) {
  switch (step) {
    case S::name: return nameStep(model, parent);
    case S::contact: return contactStep(model, parent);
    case S::noActivePrescription: return noPrescriptionStep(model, parent);
    case S::prescriptionForm: return formTypeStep(model, parent);
    case S::prescriptions: return prescriptionsStep(model, parent);
    case S::treatments: return treatmentsStep(model, parent);
    case S::therapists: return therapistsStep(model, parent);
    case S::availability: return availabilityStep(model, parent);
  }
  return nullptr;
}

// Pairs each step with the same builder as the switch in buildWizardStepPage(). The two lists are
// separate, so a new step has to be added to both.
void registerPatientWizardStepPages() {
  registerPatientWizardStepPage(S::name, nameStep);
  registerPatientWizardStepPage(S::contact, contactStep);
  registerPatientWizardStepPage(S::availability, availabilityStep);
  registerPatientWizardStepPage(S::noActivePrescription, noPrescriptionStep);
  registerPatientWizardStepPage(S::prescriptionForm, formTypeStep);
  registerPatientWizardStepPage(S::prescriptions, prescriptionsStep);
  registerPatientWizardStepPage(S::treatments, treatmentsStep);
  registerPatientWizardStepPage(S::therapists, therapistsStep);
}

}  // namespace tolvane::patients
