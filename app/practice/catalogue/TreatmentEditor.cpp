/*
 * Runs the form in which one treatment is created or changed, from the route that opens it to the
 * stored row. The view model owns the nine text controllers and the state; the page lays widgets
 * over those controllers and takes title and flags from the state. Saving passes the page's field
 * validation, then save(), which builds a Treatment from texts and flags and hands it to the add
 * or update hook. Whether leaving asks depends on comparing a JSON snapshot of the inputs with the
 * saved one, so that one is taken only once the inputs are in place.
 */
#include "practice/catalogue/TreatmentEditor.h"

#include "core/Json.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/DomainRules.h"
#include "model/Money.h"
#include "model/Office.h"
#include "model/StoredEnums.h"
#include "model/TextForm.h"
#include "practice/catalogue/EditorTitle.h"
#include "practice/catalogue/LeistungenPage.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/routes/Routes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/FontScale.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

QString centsText(const std::optional<qint64>& cents) { return cents ? formatCentsPlain(*cents) : QString(); }

// Keeps "no amount" apart from an amount of zero: blank text gives nullopt, while "0" gives 0
// cents. For the co-payment the two mean different things (kCoPaymentHelp: empty is the statutory
// 10 %, 0 is exempt), so a blank must not be parsed to zero.
std::optional<qint64> optionalCents(const QString& text) {
  if (text.trimmed().isEmpty()) return std::nullopt;
  return parseEuroToCentsOrZero(text);
}

}  // namespace

// Prints only whether the two snapshots agree, not their JSON text.
QString AddTreatmentState::toString() const {
  return records::TextForm("AddTreatmentState")
      .add("treatment", treatment)
      .add("withoutTherapist", withoutTherapist)
      .add("initialConsultation", initialConsultation)
      .add("patientBookable", patientBookable)
      .add("roomManagementEnabled", roomManagementEnabled)
      .add("gkvEnabled", gkvEnabled)
      .add("therapyType", therapyType)
      .add("isValid", isValid)
      .raw("snapshot", snapshot == savedSnapshot ? QStringLiteral("saved") : QStringLiteral("changed"))
      .done();
}

// Writes the same text into both snapshot fields with a single emit, so no listener sees a state
// in which only one of them has moved.
void AddTreatmentViewModel::savedAsCurrent() {
  AddTreatmentState next = state();
  next.snapshot = currentSnapshot();
  next.savedSnapshot = next.snapshot;
  emit(std::move(next));
}

std::optional<QString> validateTreatmentName(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("Name ist ein Pflichtfeld");
  return std::nullopt;
}

std::optional<QString> validateTreatmentDuration(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("Dauer ist ein Pflichtfeld");
  return std::nullopt;
}

// The order matters: the flags go into the state, then the texts into the controllers, then the
// snapshot is taken, and only then are the controllers connected. currentSnapshot() reads both
// flags and texts, so a snapshot taken earlier would make an untouched editor count as changed.
// `therapyType` counts only when no treatment is given; with neither, the default in
// AddTreatmentState stays.
AddTreatmentViewModel::AddTreatmentViewModel(ServiceLocator& locator, std::shared_ptr<const Treatment> treatment,
                                     std::optional<QString> therapyType, Hooks hooks)
    : BaseViewModel(AddTreatmentState{}, locator.get<ui::ToastService>()), hooks_(std::move(hooks)) {
  // A hook the caller left empty gets a default that looks up its service when it is called, not
  // here. The defaults hold a plain pointer to the locator, which therefore has to outlive the
  // view model.
  ServiceLocator* l = &locator;
  if (!hooks_.currentOfficeId) hooks_.currentOfficeId = [l] { return l->get<OfficeService>()->currentOfficeId(); };
  if (!hooks_.currentOffice) hooks_.currentOffice = [l] { return l->get<OfficeService>()->currentOffice(); };
  if (!hooks_.liveTreatments) hooks_.liveTreatments = [l] { return l->get<EntityRepository>()->getAll<Treatment>(); };
  if (!hooks_.add)
    hooks_.add = [l](Treatment t) { return l->get<EntityRepository>()->add(std::move(t)); };
  if (!hooks_.update)
    hooks_.update = [l](Treatment before, Treatment after) {
      return l->get<EntityRepository>()->updateChanged(before, after);
    };

  AddTreatmentState s;
  s.treatment = treatment;
  if (treatment) {
    s.withoutTherapist = treatment->withoutTherapist.value_or(false);
    s.initialConsultation = treatment->initialConsultation;
    s.patientBookable = treatment->patientBookable;
    s.therapyType = treatment->therapyType;
  } else if (therapyType) {
    s.therapyType = *therapyType;
  }
  emit(std::move(s));
  if (treatment) {
    nameController().setText(treatment->name);
    shortNameController().setText(treatment->shortName.value_or(QString()));
    durationController().setText(QString::number(treatment->duration));
    if (treatment->durationPrivate) privateDurationController().setText(QString::number(*treatment->durationPrivate));
    priceController().setText(formatCentsPlain(treatment->priceCents));
    bgPriceController().setText(centsText(treatment->bgPriceCents));
    bgNumberController().setText(treatment->bgPositionNumber.value_or(QString()));
    selfPayPriceController().setText(centsText(treatment->selfPayPriceCents));
    // A stored 0 has to appear as text: an empty field would come back from optionalCents() as
    // nullopt and turn an exempt treatment into one without a co-payment of its own.
    if (treatment->gkvCoPaymentCents)
      coPaymentController().setText(*treatment->gkvCoPaymentCents == 0 ? QStringLiteral("0,00")
                                                                       : formatCentsPlain(*treatment->gkvCoPaymentCents));
  }
  savedAsCurrent();
  // Connected after the fill above, so the setText() calls for a stored treatment do not each emit
  // a state.
  for (ui::TextController& c : controllers_)
    QObject::connect(&c, &ui::TextController::changed, this, [this] {
      AddTreatmentState next = state();
      next.snapshot = currentSnapshot();
      emit(std::move(next));
    });
  // The office flags are not part of the snapshot, so reading them after it was taken does not
  // mark the editor as changed.
  loadOfficeFlags();
}

AddTreatmentViewModel::~AddTreatmentViewModel() = default;

// Texts go in as typed, so an added blank counts as a change, and typing the old text again makes
// the snapshots equal once more. The order is fixed: the controllers by index, then the three
// flags. Therapy type and office flags stay out because the form has no input for them.
QString AddTreatmentViewModel::currentSnapshot() const {
  Json list = Json::array();
  for (const ui::TextController& c : controllers_) list.push_back(toStd(c.text()));
  list.push_back(state().withoutTherapist);
  list.push_back(state().initialConsultation);
  list.push_back(state().patientBookable);
  return jsonText(list);
}

// The page shows the co-payment field by this test and buildTreatment() stores its text by the
// same one; the two have to agree, or a text nobody can see would be saved.
bool AddTreatmentViewModel::coPaymentApplies() const {
  return state().gkvEnabled && state().therapyType != QLatin1String("sporttherapie");
}

// The three flag setters leave `snapshot` alone: hasUnsavedChanges() computes a fresh one from the
// current state, so a ticked box counts at once.
void AddTreatmentViewModel::setWithoutTherapist(bool value) {
  AddTreatmentState s = state();
  s.withoutTherapist = value;
  emit(std::move(s));
}

void AddTreatmentViewModel::setPatientBookable(bool value) {
  AddTreatmentState s = state();
  s.patientBookable = value;
  emit(std::move(s));
}

void AddTreatmentViewModel::setInitialConsultation(bool value) {
  AddTreatmentState s = state();
  s.initialConsultation = value;
  emit(std::move(s));
}

// An exception returns before the state is touched, so the flags keep the values they had. When
// both flags are already right, nothing is emitted.
void AddTreatmentViewModel::loadOfficeFlags() {
  std::optional<Office> office;
  try {
    office = hooks_.currentOffice();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ loadOfficeFlags failed: ") + QString::fromUtf8(e.what()));
    return;
  }
  const bool rooms = office && office->roomManagementEnabled.value_or(false);
  // Any scope other than privateOnly turns the statutory insurance part on. Without an office the
  // scope is derived from two empty values.
  const bool gkv = insuranceScopeFromText(office ? office->insuranceScope : std::nullopt,
                                          office ? office->gkvEnabled : std::nullopt) != InsuranceScope::privateOnly;
  if (rooms == state().roomManagementEnabled && gkv == state().gkvEnabled) return;
  AddTreatmentState s = state();
  s.roomManagementEnabled = rooms;
  s.gkvEnabled = gkv;
  emit(std::move(s));
}

// Starts from a blank Treatment, so a value that has no input must be copied from the edited one;
// left out, it would differ from the stored row and count as a change in the update. The numbers
// passed to text() are positions in controllers_.
Treatment AddTreatmentViewModel::buildTreatment(qint64 officeId) const {
  const std::shared_ptr<const Treatment>& edited = state().treatment;
  const auto text = [this](int i) { return controllers_[std::size_t(i)].text(); };
  Treatment t;
  if (edited) t.id = edited->id;
  t.name = text(0).trimmed();
  // An empty field over a column without a value is no change.
  const QString shortName = text(1).trimmed();
  // The short name stays unset only when the edited treatment has none and the field is blank.
  // Clearing a stored "KG" gives an empty text, not nullopt, and so does a blank field on a new
  // treatment.
  if (!shortName.isEmpty() || !edited || edited->shortName) t.shortName = shortName;
  bool ok = false;
  const qint64 duration = text(2).trimmed().toLongLong(&ok);
  t.duration = ok ? duration : 0;
  // toLongLong() sets `ok` anew for this text; an empty one makes it false, and the private
  // duration stays unset.
  const qint64 privateDuration = text(3).trimmed().toLongLong(&ok);
  if (ok) t.durationPrivate = privateDuration;
  t.priceCents = parseEuroToCentsOrZero(text(4));
  t.bgPriceCents = optionalCents(text(5));
  const QString bgNumber = text(6).trimmed();
  // Unlike the short name, a blank BG number ends as nullopt, even when one was stored before.
  if (!bgNumber.isEmpty()) t.bgPositionNumber = bgNumber;
  t.selfPayPriceCents = optionalCents(text(7));
  // A hidden co-payment field never erases the stored value.
  t.gkvCoPaymentCents = coPaymentApplies() ? optionalCents(text(8))
                                           : (edited ? edited->gkvCoPaymentCents : std::nullopt);
  t.withoutTherapist = state().withoutTherapist;
  // Unset and false look the same in the form. If the stored value is unset and the box is not
  // ticked, it stays unset, so the update finds no difference in this column; ticking the box
  // stores true.
  if (edited && !edited->withoutTherapist && !state().withoutTherapist) t.withoutTherapist.reset();
  t.initialConsultation = state().initialConsultation;
  t.patientBookable = state().patientBookable;
  // The form shows neither of these two values, so they are carried over. A new treatment has no
  // position number and is not deleted.
  t.positionNumber = edited ? edited->positionNumber : std::nullopt;
  t.deleted = edited ? edited->deleted : false;
  t.officeId = officeId;
  t.therapyType = normalizeTherapyType(state().therapyType);
  return t;
}

// Works in three steps: checks that need no hook, then the duplicate check and the build inside
// one try, then the awaited write. Each exit after isSaving_ is set has to clear it while the view
// model still exists, or later saves would end as cancelled. What is needed after the await is
// kept in locals of the coroutine.
QCoro::Task<Result<void>> AddTreatmentViewModel::save() {
  if (isSaving_) co_return Error::cancelled();  // the running save goes on; this one adds nothing
  if (nameController().text().isEmpty() || durationController().text().isEmpty()) {
    log(QStringLiteral("Form not valid – name or duration missing"));
    co_return Error::refused(QStringLiteral("Bitte Name und Dauer der Behandlung eingeben."));
  }
  isSaving_ = true;
  QPointer<AddTreatmentViewModel> self(this);
  const QString name = nameController().text().trimmed();
  const QString failed = QStringLiteral("Behandlung ") + name + QStringLiteral(" konnte nicht gespeichert werden.");
  const bool creating = !state().treatment;
  std::optional<Treatment> built;
  try {
    const qint64 officeId = hooks_.currentOfficeId();
    if (creating) {
      // Only a new treatment is compared; an edited one would meet its own row in the list. Both
      // names pass through treatmentNameKey() first, and an equal name under a different therapy
      // type does not count as a duplicate.
      const QString key = treatmentNameKey(name);
      for (const Treatment& t : hooks_.liveTreatments()) {
        if (t.therapyType == state().therapyType && treatmentNameKey(t.name) == key) {
          const Error duplicate = Error::refused(QStringLiteral("Eine Behandlung mit diesem Namen existiert bereits."));
          toast().showError(page(), duplicate.text);
          isSaving_ = false;
          co_return duplicate;
        }
      }
    }
    built = buildTreatment(officeId);
  } catch (...) {
    // No practice or no local list: said, not swallowed.
    toast().showError(page(), failed, std::current_exception());
    isSaving_ = false;
    co_return Error::internal(failed);
  }
  // The add hook reports success by returning a treatment, the update hook by a bool; both end up
  // in `stored`. `failure` stays null when a hook reports failure without throwing, and the error
  // toast is shown in either case.
  bool stored = false;
  std::exception_ptr failure;
  try {
    if (creating)
      stored = (co_await hooks_.add(*built)).has_value();
    else
      stored = co_await hooks_.update(*state().treatment, *built);
  } catch (...) {
    failure = std::current_exception();
  }
  // The editor can be closed while the write runs. Members and toast are then off limits, but the
  // result below still comes from the coroutine's own locals.
  if (self) {
    isSaving_ = false;
    if (stored)
      toast().showInfo(page(), QStringLiteral("Behandlung ") + name +
                                   (creating ? QStringLiteral(" erfolgreich erstellt") : QStringLiteral(" erfolgreich aktualisiert")));
    else
      toast().showError(page(), failed, failure);
  }
  if (!stored) co_return Error::internal(failed);
  co_return Result<void>::ok();
}

// ---- the page ---------------------------------------------------------------------------

namespace {

// The kit's fields ask their validator only for a text with content; the
// name and the duration must also say so when they are empty.
class EditorField : public ui::FormTextField {
 public:
  // `whenEmpty` may be an empty function; the field then validates exactly as the base class does.
  EditorField(ui::FormTextFieldParams params, ui::FieldValidator whenEmpty, QWidget* parent)
      : FormTextField(std::move(params), parent), whenEmpty_(std::move(whenEmpty)) {}
  // Returning a message skips the base validation, so the label has to be set here. If whenEmpty_
  // accepts the empty text, the label is cleared and hidden and the base validation still runs.
  std::optional<QString> validateField() override {
    if (whenEmpty_ && text().isEmpty()) {
      const std::optional<QString> message = whenEmpty_(text());
      if (QLabel* label = messageLabel()) {
        label->setText(message.value_or(QString()));
        label->setVisible(message.has_value());
      }
      if (message) return message;
    }
    return FormTextField::validateField();
  }

 private:
  ui::FieldValidator whenEmpty_;
};

// Each value is a position in both controllers_ and fields_, and buildTreatment() uses the same
// positions as plain numbers, so a new order has to be made in all of these places.
// kPrivateDuration gets no widget: its entry in fields_ stays null, while its controller carries
// the stored value through to the next save.
enum FieldIndex { kName = 0, kShortName, kDuration, kPrivateDuration, kPrice, kBgPrice, kBgNumber, kSelfPay, kCoPayment };

const QString kCoPaymentHelp = QString::fromUtf8(
    "Betrag aus der Spalte „1 Behandlung\" der Preis-/Zuzahlungsliste (z. B. 2,96 € bei Krankengymnastik). Leer = "
    "gesetzliche 10 % des Kassenpreises, 0 = zuzahlungsfrei. Die Verordnungsgebühr je Rezept steht in den "
    "Praxis-Einstellungen.");
const QString kBookableHelp = QString::fromUtf8(
    "Diese Behandlungen stehen in der Online-Buchung sofort da (vorbelegt: KG und MT). Alle anderen wählen Patienten "
    "über „Weitere Behandlungen\"; ein gescanntes Rezept wählt die passende Behandlung automatisch. Erstgespräche "
    "erscheinen Patienten nie.");
const QString kInitialHelp = QString::fromUtf8(
    "Nur aktivieren, wenn es sich bei dieser Behandlung um das Erstgespräch bzw. die Erstbefundung handelt. Sie hängt "
    "dann automatisch einmal pro Rezept oben an der Honorarvereinbarung — unabhängig davon, wie oft sie verordnet "
    "wurde.");

}  // namespace

// build() comes first because buildForm() at the end already uses the model. form_ needs its
// layout by then too, as buildForm() casts it to QVBoxLayout without a check.
AddOrUpdateTreatmentPage::AddOrUpdateTreatmentPage(ServiceLocator& locator, std::shared_ptr<const Treatment> treatment,
                                                   std::optional<QString> therapyType, AddTreatmentViewModel::Hooks hooks,
                                                   QWidget* parent)
    : ViewModelPageOf(parent) {
  setObjectName(treatmentPageKey(treatment.get(), therapyType));
  build([&locator, treatment, therapyType, hooks] {
    return std::make_unique<AddTreatmentViewModel>(locator, treatment, therapyType, hooks);
  });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 16);
  outer->setSpacing(12);
  auto* head = new QHBoxLayout();
  head->addWidget(new ui::BackIconButton({}, this));
  title_ = editorTitleLabel(this);
  head->addWidget(title_, 1);
  ui::ButtonParams save;
  save.label = QStringLiteral("Speichern");
  save.icon = ui::icons::save;
  save.onPressed = [this] { ui::launch(saveAction(), this); };
  QWidget* saveButton = ui::makeFilledButton(save, this);
  saveButton->setObjectName(QStringLiteral("treatment_save"));
  head->addWidget(saveButton);
  outer->addLayout(head);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The fields and their help texts are drawn for a light card (as on the
  // other editor pages), not for the teal page.
  form_ = new QWidget();
  new QVBoxLayout(form_);
  ui::AppCardParams card;
  card.padding = QMargins(16, 12, 16, 16);
  card.glass = false;
  card.blur = false;
  auto* formCard = new ui::AppCard(card, form_, nullptr);
  formCard->setObjectName(QStringLiteral("treatment_form_card"));
  // QScrollArea takes ownership of the widget it is given, which is why the card is created
  // without a parent.
  scroll->setWidget(formCard);
  outer->addWidget(scroll, 1);
  // The guard gets a function, not a value, so the snapshots are compared when it asks and not
  // while the page is being built.
  guard_ = new ui::UnsavedChangesGuard(this, [this] { return model().hasUnsavedChanges(); });
  buildForm();
}

AddOrUpdateTreatmentPage::~AddOrUpdateTreatmentPage() = default;

QString AddOrUpdateTreatmentPage::title() const {
  const QString word = model().isSportTherapy() ? QStringLiteral("Sporttherapie") : QStringLiteral("Behandlung");
  return word + (state().treatment ? QStringLiteral(" bearbeiten") : QStringLiteral(" erstellen"));
}

ui::FormTextField* AddOrUpdateTreatmentPage::field(int index) const { return fields_[std::size_t(index)]; }
QWidget* AddOrUpdateTreatmentPage::coPaymentField() const { return coPaymentBox_; }

// Rebuilds only when the form's shape changes, the pair of co-payment field and room row.
// builtFor_ starts empty and equals no pair, so the first call builds; later calls from render()
// with the same pair leave the widgets alone. A rebuild loses no input, since texts live in the
// view model's controllers and flags in its state.
void AddOrUpdateTreatmentPage::buildForm() {
  AddTreatmentViewModel& m = model();
  const std::pair<bool, bool> shape{m.coPaymentApplies(), state().roomManagementEnabled};
  if (builtFor_ == shape) return;
  builtFor_ = shape;
  auto* column = static_cast<QVBoxLayout*>(form_->layout());
  // takeAt() only removes the item from the layout; its widget remains a child of form_ until the
  // deferred deletion runs. The stretch at the end has no widget, hence the test.
  while (QLayoutItem* item = column->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // Until that deletion the QPointers would still lead to the old fields, so they are cleared by
  // hand.
  fields_ = {};
  flagRows_.clear();
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  const bool sport = m.isSportTherapy();
  // The validator has to match the whole input: "12,50" can be typed, "12 €" cannot. It restricts
  // characters only; whether they form an amount is left to validateEuroAmount.
  static const QRegularExpression money(QStringLiteral("[0-9,.]*"));
  static const QRegularExpression digits(QStringLiteral("[0-9]*"));
  const auto addField = [&](int index, QString label, ui::TextController& controller, ui::FieldValidator validator,
                            const QRegularExpression* filter) {
    ui::FormTextFieldParams p;
    p.label = std::move(label);
    p.controller = &controller;
    // For name and duration the same function is passed twice, once for a text with content and
    // once for the empty text. The other fields may stay empty.
    const bool required = index == kName || index == kDuration;
    p.validator = validator;
    auto* field = new EditorField(p, required ? validator : ui::FieldValidator{}, form_);
    if (filter && field->lineEdit()) field->lineEdit()->setValidator(new QRegularExpressionValidator(*filter, field));
    fields_[std::size_t(index)] = field;
    column->addWidget(field);
    return field;
  };
  addField(kName, sport ? QStringLiteral("Name (z. B. Gerätetraining)") : QStringLiteral("Name (z. B. Krankengymnastik)"),
           m.nameController(), validateTreatmentName, nullptr);
  addField(kShortName, sport ? QStringLiteral("Kurzname (z. B. KGG)") : QStringLiteral("Kurzname (z. B. KG)"),
           m.shortNameController(), {}, nullptr);
  addField(kDuration, QStringLiteral("Dauer (in Minuten)"), m.durationController(), validateTreatmentDuration, &digits);
  addField(kPrice, QStringLiteral("Preis Privat (€)"), m.priceController(), validateEuroAmount, &money);
  addField(kBgPrice, QStringLiteral("BG-Preis (€) – optional"), m.bgPriceController(), validateEuroAmount, &money);
  // Sport therapy hides this field, but its controller keeps a number already stored, so saving
  // does not drop it.
  if (!sport) addField(kBgNumber, QStringLiteral("BG-Nummer (z. B. 8107) – optional"), m.bgNumberController(), {}, nullptr);
  addField(kSelfPay, QStringLiteral("Selbstzahler-Preis (€) – optional"), m.selfPayPriceController(), validateEuroAmount,
           &money);
  const auto help = [&](const QString& text) {
    ui::TextOptions o;
    o.color = ui::onPrimaryContainerOf(form_);
    column->addWidget(new ui::SmallText(text, o, form_));
  };
  coPaymentBox_ = nullptr;
  if (shape.first) {
    coPaymentBox_ = addField(kCoPayment, QStringLiteral("GKV-Zuzahlung je Behandlung (€) – optional"),
                             m.coPaymentController(), validateEuroAmount, &money);
    help(kCoPaymentHelp);
  }
  // The order of these calls fixes the positions in flagRows_, on which render() relies.
  const auto flag = [&](const QString& label, bool value, std::function<void(bool)> onChanged) {
    auto* row = new ui::CheckboxRow(value, std::move(onChanged), false, label, form_);
    column->addWidget(row);
    flagRows_ << row;
    return row;
  };
  roomRow_ = nullptr;
  if (shape.second) roomRow_ = flag(QStringLiteral("Nur Raum"), state().withoutTherapist, [&m](bool v) { m.setWithoutTherapist(v); });
  flag(QStringLiteral("In der Online-Buchung direkt anzeigen"), state().patientBookable,
       [&m](bool v) { m.setPatientBookable(v); });
  help(kBookableHelp);
  flag(QStringLiteral("Erstgespräch"), state().initialConsultation, [&m](bool v) { m.setInitialConsultation(v); });
  help(kInitialHelp);
  column->addStretch(1);
}

void AddOrUpdateTreatmentPage::render() {
  title_->setText(title());
  buildForm();
  if (roomRow_) static_cast<ui::CheckboxRow*>(roomRow_.data())->setValue(state().withoutTherapist);
  // With the room row the list is room, bookable, initial consultation, so bookable sits at 1;
  // without it bookable sits at 0. The initial consultation follows directly after.
  const int first = roomRow_ ? 1 : 0;
  if (flagRows_.size() > first) static_cast<ui::CheckboxRow*>(flagRows_[first])->setValue(state().patientBookable);
  if (flagRows_.size() > first + 1)
    static_cast<ui::CheckboxRow*>(flagRows_[first + 1])->setValue(state().initialConsultation);
}

// The page can be closed during the await, so `self` is tested before anything of the page is used
// again. A failed save leaves the page open with its input. savedAsCurrent() has to run before the
// page closes, because the guard compares the snapshots.
QCoro::Task<void> AddOrUpdateTreatmentPage::saveAction() {
  ui::FieldForm form(form_);
  if (!form.validate()) co_return;
  QPointer<AddOrUpdateTreatmentPage> self(this);
  const Result<void> stored = co_await model().save();
  if (!stored || !self) co_return;
  // Stored: the guard does not ask.
  model().savedAsCurrent();
  ui::closeEditorPage(this, onClose);
}

// The lambda keeps a reference to the locator, which has to outlive the registration. A route
// without arguments opens an empty editor for the default therapy type. The empty hooks make the
// view model fall back to the services.
void registerTreatmentEditorPage(ServiceLocator& locator) {
  shell::registerRoutePage(QString::fromLatin1(shell::AddOrUpdateTreatmentRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             const auto* args = r.route.argsAs<shell::AddOrUpdateTreatmentRouteArgs>();
                             std::shared_ptr<const Treatment> treatment = args ? args->treatment : nullptr;
                             std::optional<QString> therapyType = args ? args->therapyType : std::nullopt;
                             return new AddOrUpdateTreatmentPage(locator, std::move(treatment),
                                                                 std::move(therapyType), {}, r.parent);
                           });
}

}  // namespace tolvane::practice
