/*
 * Builds the form on which a patient checks and corrects personal data, and runs the steps behind
 * its two buttons. Edits go from the fields into the view model, whose changed signal calls
 * render, which writes back what look-ups filled in. The primary button checks the answers, opens
 * the anamnesis if pages follow, then saves the proposal and the referral and finishes; an aborted
 * anamnesis leads to the question whether to send the data anyway. The coroutines take the page as
 * a QPointer and test it after each await, because the page can close meanwhile. The ways out meet
 * in finish.
 */
#include "questionnaires/personaldata/PatientQuestionnairePage.h"
#include "questionnaires/flow/FlowSteps.h"

#include "access/AccessSessionService.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/services/UsageEvents.h"
#include "shell/info/DataCheckPrompt.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/routes/Routes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStringListModel>
#include <QVBoxLayout>

namespace tolvane::questionnaires {

namespace {

QWidget* card(const QString& title, const QString& subtitle, QWidget* body) {
  ui::AppCardParams params;
  params.title = title;
  if (!subtitle.isEmpty()) params.subtitle = subtitle;
  params.padding = QMargins(16, 16, 16, 16);
  return new ui::AppCard(params, body);
}

// Listens to textEdited, which Qt emits for typing but not for setText. That is what lets render
// write into a field without the value coming back as an edit. The field is the connection's
// context, so the callback ends with it.
QLineEdit* line(const QString& name, const QString& placeholder, const QString& value,
                std::function<void(const QString&)> onEdited) {
  auto* edit = new QLineEdit(value);
  edit->setObjectName(name);
  edit->setPlaceholderText(placeholder);
  QObject::connect(edit, &QLineEdit::textEdited, edit, [onEdited](const QString& t) { onEdited(t); });
  return edit;
}

// A field under its name: the placeholder alone goes once the field holds
// a value, and the patient no longer sees what was asked.
template <class W>
W* labelled(QVBoxLayout* layout, const QString& label, W* field) {
  auto* name = new ui::AppText(label);
  // Needs the field's object name to be set already: zip gives zip_label.
  name->setObjectName(field->objectName() + QStringLiteral("_label"));
  if (layout->count() > 0) layout->addSpacing(6);
  layout->addWidget(name);
  layout->addWidget(field);
  return field;
}

// A choice of stored names; a stored text that names none of them is kept
// as an entry of its own, so it is proposed as it stands.
QComboBox* namedChoice(const QString& name, const QList<QPair<QString, QString>>& items,
                       const std::optional<QString>& value) {
  auto* box = new QComboBox;
  box->setObjectName(name);
  // Index 0 carries an invalid QVariant; chosen reads it as no answer, and select returns to it
  // when the state holds none.
  box->addItem(QStringLiteral("Bitte auswählen"), QVariant());
  for (const auto& [stored, shown] : items) box->addItem(shown, stored);
  // The entry must be added before the index is looked up below: findData would answer -1 and the
  // box would show nothing.
  if (value && box->findData(*value) < 0) box->addItem(*value, *value);
  box->setCurrentIndex(value ? box->findData(*value) : 0);
  return box;
}

std::optional<QString> chosen(QComboBox* box) {
  const QVariant v = box->currentData();
  if (!v.isValid() || v.toString().isEmpty()) return std::nullopt;
  return v.toString();
}

void select(QComboBox* box, const std::optional<QString>& value) {
  // A value without an entry gives -1 and leaves the box as it is. Setting the index from code
  // does not emit activated, the signal the page listens to, so render causes no edit here.
  const int index = value ? box->findData(*value) : 0;
  if (index >= 0 && index != box->currentIndex()) box->setCurrentIndex(index);
}

}  // namespace

// The order of the steps is fixed: buildForm reads the view model's state, and render uses the
// boxes and the suggestion button that buildForm creates, so the signal is connected and render
// called last.
PatientQuestionnairePage::PatientQuestionnairePage(PatientQuestionnairePageArgs args,
                                                   PatientQuestionnaireViewModel::Sources sources,
                                                   std::shared_ptr<ui::ToastService> toast, Salutation salutation,
                                                   QWidget* parent)
    : QWidget(parent), args_(std::move(args)), formal_(salutation == Salutation::formal) {
  setObjectName(QStringLiteral("patient-questionnaire"));
  viewModel_ = new PatientQuestionnaireViewModel(args_.patient, std::move(sources), std::move(toast));
  viewModel_->setParent(this);
  viewModel_->setContext(this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->viewport()->setAutoFillBackground(false);
  QWidget* form = buildForm();
  scroll->setWidget(form);
  // Has to follow setWidget, which switches the widget's background filling on.
  form->setAutoFillBackground(false);

  // The frame keeps these callbacks; they reach the page through a QPointer and do nothing once it
  // is gone.
  QPointer<PatientQuestionnairePage> self(this);
  shell::PageFrameConfig config = stepPageFrame(
      QStringLiteral("patient-questionnaire"), title(), primaryLabel(),
      [self] {
        if (self) self->pressPrimary();
      },
      [self] {
        if (self) self->pressAbort();
      });
  config.primaryIcon = args_.pagesAfter == 0 ? ui::icons::check : ui::icons::arrowForward;
  config.pageBody = scroll;
  outer->addWidget(new shell::PageFrame(std::move(config), nullptr, this));
  connect(viewModel_, &ui::ViewModelBase::changed, this, [this] { render(); });
  render();
}

// The view model is a child and is deleted later, by the base class's destructor; it is disposed
// while the page's members still exist.
PatientQuestionnairePage::~PatientQuestionnairePage() { viewModel_->dispose(); }

// Counts from one: pageOffset 0 with pagesAfter 2 gives 1/3, and the next page, with 1 and 1,
// gives 2/3. The two names go in with one arg call, which fills both places at once, so a percent
// sign with a digit in the first name is not taken for a place.
QString PatientQuestionnairePage::title() const {
  const Patient* p = args_.patient ? &args_.patient->patient : nullptr;
  return QStringLiteral("%1/%2  %3 %4")
      .arg(args_.pageOffset + 1)
      .arg(args_.pageOffset + args_.pagesAfter + 1)
      .arg(p ? p->firstName : QString(), p ? p->lastName : QString());
}

QString PatientQuestionnairePage::primaryLabel() const {
  return args_.pagesAfter == 0 ? QStringLiteral("Fertig") : QStringLiteral("Weiter");
}

ui::AppDialog* PatientQuestionnairePage::openDialog() const { return dialog_.data(); }

// Finds the field by its object name, so those names are a contract between the cards, eventFilter
// and render; a name that does not exist gives null.
QLineEdit* PatientQuestionnairePage::field(const QString& name) const { return findChild<QLineEdit*>(name); }

// The person: title, gender, names and birth date.
QWidget* PatientQuestionnairePage::personCard() {
  PatientQuestionnaireViewModel* m = viewModel_;
  const MasterDataAnswers& a = m->state().answers;
  auto* person = new QWidget;
  auto* pl = new QVBoxLayout(person);
  pl->setContentsMargins(0, 0, 0, 0);
  // The first text of each pair is stored, the second shown. The entry "empty" is a stored answer
  // of its own, unlike the placeholder, which stores none.
  title_ = namedChoice(QStringLiteral("title"),
                       {{"herr", "Herr"}, {"frau", "Frau"}, {"dr", "Dr."}, {"profDr", "Prof. Dr."},
                        {"drMed", "Dr. med."}, {"prof", "Prof."}, {"empty", "Keine Angaben"}},
                       a.title);
  connect(title_, &QComboBox::activated, this, [this, m] {
    const std::optional<QString> v = chosen(title_);
    m->edit([&v](MasterDataAnswers& x) { x.title = v; });
  });
  gender_ = namedChoice(QStringLiteral("gender"),
                        {{"male", "männlich"}, {"female", "weiblich"}, {"diverse", "divers"},
                         {"notSpecified", "Keine Angabe"}},
                        a.gender);
  connect(gender_, &QComboBox::activated, this, [this, m] {
    const std::optional<QString> v = chosen(gender_);
    m->edit([&v](MasterDataAnswers& x) { x.gender = v; });
  });
  labelled(pl, QStringLiteral("Titel"), title_);
  labelled(pl, QStringLiteral("Geschlecht"), gender_);
  QLineEdit* first = line(QStringLiteral("first_name"), QStringLiteral("Vorname"), a.firstName,
                          [m](const QString& t) { m->setFirstName(t); });
  // eventFilter waits for this field to lose the focus and then has the title guessed from the
  // name.
  first->installEventFilter(this);
  labelled(pl, QStringLiteral("Vorname"), first);
  suggestion_ = new QPushButton;
  suggestion_->setObjectName(QStringLiteral("first-name-suggestion"));
  suggestion_->hide();
  connect(suggestion_, &QPushButton::clicked, this, [m] { m->acceptFirstNameSuggestion(); });
  pl->addWidget(suggestion_);
  labelled(pl, QStringLiteral("Nachname"), line(QStringLiteral("last_name"), QStringLiteral("Nachname"), a.lastName,
                     [m](const QString& t) { m->edit([&t](MasterDataAnswers& x) { x.lastName = t; }); }));
  // The view model gets the raw text, half-typed dates included. render does not write this field
  // back, so an unfinished 12.0 stays as typed.
  labelled(pl, QStringLiteral("Geburtsdatum (TT.MM.JJJJ)"), line(QStringLiteral("birth_date"), QStringLiteral("Geburtsdatum (TT.MM.JJJJ)"),
                     a.birthDate ? a.birthDate->toString(QStringLiteral("dd.MM.yyyy")) : QString(),
                     [m](const QString& t) { m->setBirthDateText(t); }));
  return card(QStringLiteral("Person"), QString(), person);
}

// The address and the ways to reach the patient.
QWidget* PatientQuestionnairePage::contactCard() {
  PatientQuestionnaireViewModel* m = viewModel_;
  const MasterDataAnswers& a = m->state().answers;
  auto* contact = new QWidget;
  auto* cl = new QVBoxLayout(contact);
  cl->setContentsMargins(0, 0, 0, 0);
  labelled(cl, QStringLiteral("PLZ"), line(QStringLiteral("zip"), QStringLiteral("PLZ"), a.zip, [m](const QString& t) { m->setPostalCode(t); }));
  labelled(cl, QStringLiteral("Ort"), line(QStringLiteral("city"), QStringLiteral("Ort"), a.city,
                     [m](const QString& t) { m->edit([&t](MasterDataAnswers& x) { x.city = t; }); }));
  QLineEdit* street = line(QStringLiteral("street"), QStringLiteral("Straße"), a.street,
                           [m](const QString& t) { m->setStreet(t); });
  // Starts with an empty list; render fills it from the state's street suggestions. Model and
  // completer belong to the field and go with it.
  auto* streets = new QCompleter(new QStringListModel(street), street);
  street->setCompleter(streets);
  // A picked entry is put in by the completer, not typed, so textEdited stays silent and the
  // choice has to be handed over here.
  connect(streets, qOverload<const QString&>(&QCompleter::activated), this,
          [m](const QString& name) { m->selectStreet(ui::StreetSuggestion{name}); });
  labelled(cl, QStringLiteral("Straße"), street);
  labelled(cl, QStringLiteral("Hausnummer"), line(QStringLiteral("house_number"), QStringLiteral("Hausnummer"), a.houseNumber,
                     [m](const QString& t) { m->edit([&t](MasterDataAnswers& x) { x.houseNumber = t; }); }));
  labelled(cl, QStringLiteral("Telefon"), line(QStringLiteral("phone_number"), QStringLiteral("Telefon"), a.phone,
                     [m](const QString& t) { m->edit([&t](MasterDataAnswers& x) { x.phone = t; }); }));
  labelled(cl, QStringLiteral("E-Mail"), line(QStringLiteral("email"), QStringLiteral("E-Mail"), a.email,
                     [m](const QString& t) { m->edit([&t](MasterDataAnswers& x) { x.email = t; }); }));
  labelled(cl, QStringLiteral("Hausarzt"), line(QStringLiteral("doctor"), QStringLiteral("Hausarzt"), a.doctor,
                     [m](const QString& t) { m->edit([&t](MasterDataAnswers& x) { x.doctor = t; }); }));
  return card(QStringLiteral("Kontakt"), QString(), contact);
}

// The insurance.
QWidget* PatientQuestionnairePage::insuranceCard() {
  PatientQuestionnaireViewModel* m = viewModel_;
  const MasterDataAnswers& a = m->state().answers;
  auto* insurance = new QWidget;
  auto* il = new QVBoxLayout(insurance);
  il->setContentsMargins(0, 0, 0, 0);
  insuranceType_ = namedChoice(QStringLiteral("insurance_type"),
                               {{"law", "Gesetzlich"}, {"private", "Privat"},
                                {"professionalAssociation", "Berufsgenossenschaft"}, {"selfPayer", "Selbstzahler"},
                                {"other", "Sonstige"}},
                               a.insuranceType);
  connect(insuranceType_, &QComboBox::activated, this, [this, m] { m->setInsuranceType(chosen(insuranceType_)); });
  labelled(il, QStringLiteral("Versicherungsart"), insuranceType_);
  QLineEdit* insurer = line(QStringLiteral("insurance_company"), QStringLiteral("Krankenkasse"), a.insuranceCompany,
                            [m](const QString& t) {
                              // updateInsurerSuggestions is given no text, so the answers must
                              // hold the new one before it is called.
                              m->edit([&t](MasterDataAnswers& x) { x.insuranceCompany = t; });
                              m->updateInsurerSuggestions();
                            });
  auto* insurers = new QCompleter(new QStringListModel(insurer), insurer);
  insurers->setCaseSensitivity(Qt::CaseInsensitive);
  insurers->setFilterMode(Qt::MatchContains);
  insurer->setCompleter(insurers);
  connect(insurers, qOverload<const QString&>(&QCompleter::activated), this, [m](const QString& name) {
    m->edit([&name](MasterDataAnswers& x) { x.insuranceCompany = name; });
  });
  labelled(il, QStringLiteral("Krankenkasse"), insurer);
  labelled(il, QStringLiteral("Versichertennummer"), line(QStringLiteral("insurance_number"), QStringLiteral("Versichertennummer"), a.insuranceNumber,
                     [m](const QString& t) { m->edit([&t](MasterDataAnswers& x) { x.insuranceNumber = t; }); }));
  auto* beihilfe = new QCheckBox(QStringLiteral("Beihilfe"));
  beihilfe->setObjectName(QStringLiteral("beihilfe"));
  // Set before the connection: toggled also fires for changes from code, and the stored value
  // would be reported as an edit.
  beihilfe->setChecked(a.beihilfe);
  connect(beihilfe, &QCheckBox::toggled, this, [m](bool on) { m->edit([on](MasterDataAnswers& x) { x.beihilfe = on; }); });
  il->addWidget(beihilfe);
  labelled(il, QStringLiteral("Versicherter (falls abweichend)"), line(QStringLiteral("insured_person"), QStringLiteral("Versicherter (falls abweichend)"),
                     a.insuredPerson,
                     [m](const QString& t) { m->edit([&t](MasterDataAnswers& x) { x.insuredPerson = t; }); }));
  return card(QStringLiteral("Versicherung"), QString(), insurance);
}

// The recommendation of someone the practice may help.
QWidget* PatientQuestionnairePage::referralCard() {
  PatientQuestionnaireViewModel* m = viewModel_;
  auto* referral = new QWidget;
  auto* rl = new QVBoxLayout(referral);
  rl->setContentsMargins(0, 0, 0, 0);
  rl->addWidget(new ui::AppText(QStringLiteral(
      "Schmerzen im Familien- oder Freundeskreis? Wir kuemmern uns gerne darum — einfach die Kontaktdaten hinterlassen.")));
  // setReferral takes all three values at once, so each field passes its own text and the other
  // two from the state. For which 1, the phone, that is the current name, t and the current
  // e-mail.
  const auto referralEdit = [m](int which) {
    return [m, which](const QString& t) {
      const PatientQuestionnaireState& s = m->state();
      m->setReferral(which == 0 ? t : s.referralName, which == 1 ? t : s.referralPhone,
                     which == 2 ? t : s.referralEmail);
    };
  };
  labelled(rl, QStringLiteral("Name, Vorname"), line(QStringLiteral("referral_name"), QStringLiteral("Name, Vorname"), QString(), referralEdit(0)));
  labelled(rl, QStringLiteral("Telefon"), line(QStringLiteral("referral_phone"), QStringLiteral("Telefon"), QString(), referralEdit(1)));
  labelled(rl, QStringLiteral("E-Mail"), line(QStringLiteral("referral_email"), QStringLiteral("E-Mail"), QString(), referralEdit(2)));
  return card(QStringLiteral("Empfehlung"), QStringLiteral("Optional"), referral);
}

QWidget* PatientQuestionnairePage::buildForm() {
  PatientQuestionnaireViewModel* m = viewModel_;
  const MasterDataAnswers& a = m->state().answers;
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("patient-questionnaire-form"));
  // The fields as the practice's own forms draw them: light, rounded, with
  // room inside; the names above them in the card's writing.
  content->setStyleSheet(QStringLiteral(
      "#patient-questionnaire-form QLineEdit, #patient-questionnaire-form QComboBox { background: white;"
      " color: #0b3b38; border: 1px solid rgba(255,255,255,120); border-radius: 12px; padding: 8px 12px;"
      " min-height: 22px; }"
      "#patient-questionnaire-form QLineEdit:focus, #patient-questionnaire-form QComboBox:focus {"
      " border: 2px solid white; }"
      "#patient-questionnaire-form QComboBox::drop-down { border: none; width: 28px; }"
      "#patient-questionnaire-form QComboBox QAbstractItemView { background: white; color: #0b3b38; }"
      "#patient-questionnaire-form QCheckBox { color: white; }"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);

  const Patient* stored = args_.patient ? &args_.patient->patient : nullptr;
  // Blank texts count as missing, so two spaces in the street alone do not bring up the check. One
  // filled value out of street, zip and phone number is enough; city and e-mail are not looked at.
  const auto filled = [](const std::optional<QString>& v) { return v && !v->trimmed().isEmpty(); };
  if (stored && (filled(stored->street) || filled(stored->zip) || filled(stored->phoneNumber))) {
    // The shared prompt, in this run's form of address.
    contactCheck_ = new shell::DataCheckPrompt(
        std::make_shared<SalutationService>(formal_ ? Salutation::formal : Salutation::informal));
    contactCheck_->setObjectName(QStringLiteral("contact-check"));
    column->addWidget(contactCheck_);
  }

  column->addWidget(personCard());
  column->addWidget(contactCard());
  auto* availability = new QWidget;
  auto* al = new QVBoxLayout(availability);
  al->setContentsMargins(0, 0, 0, 0);
  labelled(al, QStringLiteral("Verfügbarkeit (z. B. Jeden Mittwoch und Freitag ab 17 Uhr)"),
           line(QStringLiteral("availability"), QStringLiteral("Verfügbarkeit"), a.availability,
                [m](const QString& t) { m->edit([&t](MasterDataAnswers& x) { x.availability = t; }); }));
  column->addWidget(card(QStringLiteral("Verfügbarkeit"), QString(), availability));

  column->addWidget(insuranceCard());
  column->addWidget(referralCard());
  column->addStretch(1);
  return content;
}

bool PatientQuestionnairePage::eventFilter(QObject* watched, QEvent* event) {
  // The event is passed on after the guess, so the field still gets its own focus-out handling.
  if (event->type() == QEvent::FocusOut && watched == field(QStringLiteral("first_name")))
    viewModel_->guessTitleFromFirstName();
  return QWidget::eventFilter(watched, event);
}

// Runs once from the constructor and after each change of the view model, so it must end at the
// same widgets for the same state and write nothing that already fits.
void PatientQuestionnairePage::render() {
  // The fields keep what is typed; only what the look-ups and guesses fill
  // in is written back.
  const PatientQuestionnaireState& s = viewModel_->state();
  // setText moves the cursor to the end. Leaving equal texts alone keeps the cursor in place when
  // the patient types in the middle of a word. Names without a field are passed over.
  const auto setIfOther = [this](const char* name, const QString& value) {
    if (QLineEdit* e = field(QLatin1String(name)); e && e->text() != value) e->setText(value);
  };
  setIfOther("first_name", s.answers.firstName);
  setIfOther("zip", s.answers.zip);
  setIfOther("city", s.answers.city);
  setIfOther("street", s.answers.street);
  setIfOther("insurance_company", s.answers.insuranceCompany);
  for (const char* name : {"referral_name", "referral_phone", "referral_email"}) {
    const QString& v = QLatin1String(name) == QLatin1String("referral_name")    ? s.referralName
                       : QLatin1String(name) == QLatin1String("referral_phone") ? s.referralPhone
                                                                                : s.referralEmail;
    setIfOther(name, v);
  }
  // The insurance types the practice bills, and the stored one always.
  for (const auto& [stored, available] :
       QList<QPair<QString, bool>>{{QStringLiteral("law"), s.statutoryAvailable},
                                   {QStringLiteral("private"), s.privateAvailable}}) {
    const int index = insuranceType_->findData(stored);
    // An insurance type the practice does not bill stays as long as it is the patient's own
    // answer: with privateAvailable false and private in the answers, the entry remains.
    const bool keep = available || s.answers.insuranceType == stored;
    if (index >= 0 && !keep) insuranceType_->removeItem(index);
    // law is handled first and goes right behind the placeholder at 1; private at 2 then follows
    // it. An entry that is already there is not added twice.
    if (index < 0 && keep)
      insuranceType_->insertItem(stored == QLatin1String("law") ? 1 : 2,
                                 stored == QLatin1String("law") ? QStringLiteral("Gesetzlich") : QStringLiteral("Privat"),
                                 stored);
  }
  select(title_, s.answers.title);
  select(gender_, s.answers.gender);
  // Comes after the loop, since select can only set an entry that is in the box.
  select(insuranceType_, s.answers.insuranceType);
  suggestion_->setText(s.firstNameSuggestion.value_or(QString()));
  suggestion_->setVisible(s.firstNameSuggestion.has_value());
  if (QLineEdit* street = field(QStringLiteral("street")))
    if (auto* model = qobject_cast<QStringListModel*>(street->completer()->model())) {
      QStringList names;
      for (const ui::StreetSuggestion& st : s.streetSuggestions) names << st.name;
      if (model->stringList() != names) model->setStringList(names);
    }
  if (QLineEdit* insurer = field(QStringLiteral("insurance_company")))
    if (auto* model = qobject_cast<QStringListModel*>(insurer->completer()->model()))
      if (model->stringList() != s.insuranceSuggestions) model->setStringList(s.insuranceSuggestions);
}

void PatientQuestionnairePage::pressPrimary() {
  if (busy_ || closing_) return;
  ui::launch(next(QPointer<PatientQuestionnairePage>(this)), this);
}

// Asks the view model for a reason to refuse, then opens the anamnesis if pages follow, then
// saves. The answers are saved after the anamnesis, so a run aborted there sends nothing without
// the question in askToSendAfterAbort. The page can go during each co_await, hence the tests that
// follow them.
QCoro::Task<void> PatientQuestionnairePage::next(QPointer<PatientQuestionnairePage> page) {
  if (!page || page->busy_) co_return;
  if (const std::optional<QString> refused = page->viewModel_->refusal()) {
    page->viewModel_->toasts().showWarning(page.data(), *refused);
    co_return;
  }
  page->busy_ = true;
  // anamnesisDone_ skips this on a second press: when saving failed after a completed anamnesis,
  // the patient tries the save again without filling that in once more.
  if (page->args_.pagesAfter > 0 && !page->anamnesisDone_) {
    shell::PatientAnamneseRouteArgs route;
    route.patientWithDetails = page->args_.patient;
    // One page on and one fewer behind, so the total stays: 0 and 2 become 1 and 1, both out of 3.
    route.pageOffset = page->args_.pageOffset + 1;
    route.pagesAfter = page->args_.pagesAfter - 1;
    route.appointmentType = page->args_.appointmentType;
    route.prescriptionId = page->args_.prescriptionId;
    QVariant result;
    // Whoever made the page can supply the way the anamnesis opens; without that it is pushed as a
    // route. Both deliver the result the anamnesis closed with.
    if (page->args_.openAnamnesis) {
      QCoro::Task<QVariant> opening = page->args_.openAnamnesis(page.data(), std::move(route));
      result = co_await std::move(opening);
    } else {
      QCoro::Task<QVariant> opening = shell::pushRouteFrom(page.data(), shell::PatientAnamneseRoute(std::move(route)));
      result = co_await std::move(opening);
    }
    if (!page) co_return;
    page->busy_ = false;
    // An exact true means completed. Anything else, an invalid QVariant included, counts as
    // aborted and is handed on unchanged.
    if (result != QVariant(true)) {
      page->askToSendAfterAbort(result);
      co_return;
    }
    page->anamnesisDone_ = true;
  }
  QPointer<PatientQuestionnaireViewModel> viewModel(page->viewModel_);
  QCoro::Task<std::optional<bool>> saving = viewModel->saveProposal();
  const std::optional<bool> saved = co_await std::move(saving);
  if (!page || !viewModel || !saved) co_return;
  page->busy_ = false;
  if (!*saved) {
    viewModel->toasts().showError(page.data(), QStringLiteral("Speichern fehlgeschlagen. Bitte erneut versuchen."));
    co_return;
  }
  // Sent after the proposal is stored, so a failed save does not leave a referral behind that a
  // second try would send again. It returns no result, and finish does not depend on one.
  QCoro::Task<void> referral = viewModel->saveReferral();
  co_await std::move(referral);
  if (page) page->finish(QVariant(true));
}

void PatientQuestionnairePage::askToSendAfterAbort(QVariant anamnesisResult) {
  // A referral counts by its name: a phone number or an e-mail alone does not bring up the
  // question.
  const bool anything = viewModel_->changed() || !viewModel_->state().referralName.trimmed().isEmpty();
  if (!anything) {
    finish(anamnesisResult);
    return;
  }
  // The anamnesis was aborted, but what was typed here is not dropped
  // without asking.
  QPointer<PatientQuestionnairePage> self(this);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Persönliche Daten senden?");
  params.message = formal_ ? QStringLiteral("Die Anamnese wurde abgebrochen. Sollen Ihre geänderten persönlichen "
                                            "Daten trotzdem an die Praxis gesendet werden?")
                           : QStringLiteral("Die Anamnese wurde abgebrochen. Sollen deine geänderten persönlichen "
                                            "Daten trotzdem an die Praxis gesendet werden?");
  params.confirmLabel = QStringLiteral("Senden");
  params.cancelLabel = QStringLiteral("Verwerfen");
  // The dialog answers later, so the result is captured by value and the page checked again.
  params.onConfirm = [self, anamnesisResult] {
    if (self) ui::launch(sendAndClose(self, anamnesisResult), self);
  };
  params.onCancel = [self, anamnesisResult] {
    if (self) self->finish(anamnesisResult);
  };
  dialog_ = ui::AppDialog::open(this, std::move(params));
}

// The saving half of next, closing with the abort's result. A refusal or a failed save keeps the
// page open, so the patient can correct the data; the primary button then starts at the anamnesis
// again, as anamnesisDone_ is still false.
QCoro::Task<void> PatientQuestionnairePage::sendAndClose(QPointer<PatientQuestionnairePage> page, QVariant result) {
  if (!page) co_return;
  if (const std::optional<QString> refused = page->viewModel_->refusal()) {
    page->viewModel_->toasts().showWarning(page.data(), *refused);
    co_return;
  }
  QPointer<PatientQuestionnaireViewModel> viewModel(page->viewModel_);
  QCoro::Task<std::optional<bool>> saving = viewModel->saveProposal();
  const std::optional<bool> saved = co_await std::move(saving);
  if (!page || !viewModel || !saved) co_return;
  if (!*saved) {
    viewModel->toasts().showError(page.data(), QStringLiteral("Speichern fehlgeschlagen. Bitte erneut versuchen."));
    co_return;
  }
  QCoro::Task<void> referral = viewModel->saveReferral();
  co_await std::move(referral);
  // The run still counts as aborted: the anamnesis was not completed.
  if (page) page->finish(result);
}

void PatientQuestionnairePage::pressAbort() {
  // dialog_ also holds the question from askToSendAfterAbort, so the two do not stack.
  if (dialog_) return;
  QPointer<PatientQuestionnairePage> self(this);
  dialog_ = ui::AppDialog::open(this, stepAbortDialog(formal_, [self] {
    if (!self) return;
    // Asked for before finish, so that the page does not go before the lock. lockDevice may be
    // unset, and then the page just closes.
    if (self->args_.lockDevice) self->args_.lockDevice();
    self->finish(QVariant());
  }));
}

void PatientQuestionnairePage::finish(const QVariant& result) {
  if (closing_) return;
  // Set before the signal: a receiver that leads back into finish finds the page closing, and the
  // result is given once. pressPrimary stops at the same flag.
  closing_ = true;
  Q_EMIT finished(result);
  closeStepPage(this, result);
}

// Turns a route request into a page. The patient and the page counts come from the route; the
// lock, toast, salutation and data sources from the locator. A patient that is not stored gets a
// substitute page instead, before the locator is asked for anything.
QWidget* patientQuestionnairePageFor(ServiceLocator& locator, const shell::RoutePageRequest& r) {
  auto args = stepPageArgsOf<PatientQuestionnairePageArgs>(r.route.argsAs<shell::PatientQuestionnaireRouteArgs>());
  if (!isStoredPatient(args.patient))
    return pageWithoutStoredPatient(r.parent,
                                    QStringLiteral("❌ Fragebogen ohne gespeicherten Patienten: Seite nicht geöffnet"));
  args.lockDevice = stepDeviceLockOf(locator);
  StepPageServices services = StepPageServices::from(locator);
  return new PatientQuestionnairePage(std::move(args), PatientQuestionnaireViewModel::Sources::from(locator), std::move(services.toast),
                                services.salutation, r.parent);
}

}  // namespace tolvane::questionnaires
