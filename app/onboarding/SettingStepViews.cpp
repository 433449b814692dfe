/*
 * Builds the view of one wizard step from the view model's state: option cells, chips or text
 * fields in a column, wrapped in a section card. buildSettingStepView picks the builder,
 * hasSettingStepView tells which steps have one, and settingStepViewKey condenses the state a step
 * draws into a text to compare. Taps call into the view model and don't repaint the option cells,
 * which keep the selection they were built with until the step is built anew. Typed text lives in
 * the view model's controllers; the street suggestions, the sender chips and the PIN message
 * follow it by signal.
 */
#include "onboarding/SettingStepViews.h"

#include "onboarding/OnboardingViewModel.h"
#include "onboarding/OnboardingRules.h"
#include "onboarding/OnboardingWidgets.h"
#include "onboarding/StepActions.h"
#include "shell/ViewLog.h"
#include "ui/address/AddressService.h"
#include "ui/components/Components.h"
#include "ui/components/DnsRecordTable.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PersonalDataRules.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpressionValidator>
#include <QTimer>

namespace tolvane::onboarding {

namespace {

using S = OnboardingStep;
using F = OnboardingViewModel::Field;

constexpr ui::IconGlyph kSettingStoreIcon{0xE8D1};
constexpr ui::IconGlyph kChatIcon{0xE0B7};
constexpr ui::IconGlyph kEuroIcon{0xE926};
constexpr ui::IconGlyph kPrintIcon{0xE8AD};
constexpr ui::IconGlyph kMailIcon{0xE158};
constexpr ui::IconGlyph kBankIcon{0xE84F};
constexpr ui::IconGlyph kSettingCalendarIcon{0xEBCC};
constexpr ui::IconGlyph kTimerIcon{0xE425};
constexpr ui::IconGlyph kGridIcon{0xE3EC};
constexpr ui::IconGlyph kHomeIcon{0xE88A};
constexpr ui::IconGlyph kEventBusyIcon{0xE615};
constexpr ui::IconGlyph kPublicIcon{0xE80B};
constexpr ui::IconGlyph kLockIcon{0xE897};
constexpr ui::IconGlyph kFlagIcon{0xE153};
constexpr ui::IconGlyph kSettingInfoIcon{0xE88E};
constexpr ui::IconGlyph kCheckIcon{0xE86C};
constexpr ui::IconGlyph kSettingPersonIcon{0xE7FD};
constexpr ui::IconGlyph kSettingGroupIcon{0xE7EF};

const char* kSamplePracticeName = "Physiotherapie am Stadtpark";

// One row of a single-choice list. selected is a snapshot from the time of building; onTap changes
// the view model and leaves the row as it is.
struct Option {
  QString title;
  QString subtitle;
  bool selected;
  std::function<void()> onTap;
  std::optional<ui::IconGlyph> icon = std::nullopt;  // none: the step's icon
};

// The compact form of Option, without subtitle and icon. As there, selected is fixed at building
// time.
struct Chip {
  QString label;
  bool selected;
  std::function<void()> onTap;
};

QColor textColor(const QWidget* context) { return ui::themeOf(context).colors.onSurface; }

QWidget* section(ui::IconGlyph icon, const QString& category, const QString& question, const QString& description,
                 QWidget* content, QWidget* parent) {
  return new ui::SectionCard(icon, category, question, description, content, parent);
}

// Hands back two things: the box as the return value and its layout through the pointer. The step
// needs both, the box as the parent of its rows and the layout to place them, and passes the box
// on as the section's content at the end. The layout pointer must not be null.
QWidget* column(QWidget* parent, QVBoxLayout** layout, int spacing = 12) {
  auto* box = new QWidget(parent);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(spacing);
  *layout = l;
  return box;
}

// Window tests click the choices at their logged places.
void noteChoice(QWidget* view, const char* kind, int index) {
  // Gives names such as onboarding_option_0 or onboarding_chip_2. The index has to be unique per
  // kind within a step, or two widgets would answer to the same name.
  view->setObjectName(QStringLiteral("onboarding_%1_%2").arg(QLatin1String(kind)).arg(index));
  shell::noteRootView(view);
}

// Numbers the cells from 0 on each call, so a step should put all its options into one call; a
// second one would repeat the names. An option without an icon of its own shows the step's.
void addOptions(QVBoxLayout* layout, const QList<Option>& options, QWidget* parent, ui::IconGlyph stepIcon) {
  int index = 0;
  for (const Option& o : options) {
    auto* cell = new ui::OptionCell(o.icon.value_or(stepIcon), o.title, o.subtitle, o.selected, o.onTap, parent);
    noteChoice(cell, "option", index++);
    layout->addWidget(cell);
  }
}

// With a counter the chip numbers run on from row to row: three rows of two chips get 0 to 5.
// Steps with more than one row need it, since each row otherwise starts at 0 again and the object
// names repeat. The counter is used only during this call, so a local variable of the caller will
// do.
QWidget* settingChipRow(const QList<Chip>& chips, QWidget* parent, int* counter = nullptr) {
  auto* row = new QWidget(parent);
  auto* flow = new ui::FlowLayout(8, 8, row);
  flow->setContentsMargins(0, 0, 0, 0);
  int own = 0;
  int& index = counter ? *counter : own;
  for (const Chip& c : chips) {
    auto* chip = new ui::ChoiceChip(ui::ChoiceChip::Kind::pill, c.label, c.selected, c.onTap, row);
    noteChoice(chip, "chip", index++);
    flow->addWidget(chip);
  }
  return row;
}

QLabel* boldLine(const QString& text, QWidget* parent) {
  return textLabel(text, ui::themeOf(parent).text.titleSmall.withColor(textColor(parent)), parent);
}

QLabel* plainLine(const QString& text, QWidget* parent) {
  return textLabel(text, ui::themeOf(parent).text.bodyMedium.withColor(textColor(parent)), parent);
}

QLabel* settingErrorLine(const QString& text, QWidget* parent) {
  QLabel* label = textLabel(text, ui::themeOf(parent).text.bodyMedium.withColor(ui::errorColor(parent)), parent);
  // A default name for the error line; a step that needs another one sets it afterwards, as
  // pinStep does.
  label->setObjectName(QStringLiteral("onboarding_step_error"));
  return label;
}

// The colour given applies to the icon alone; the text keeps the normal text colour. The icon is
// aligned to the top so that it stays beside the first line when the text wraps, and the text's
// stretch of 1 gives it the rest of the width.
QWidget* iconRow(ui::IconGlyph icon, const QString& text, QWidget* parent, std::optional<QColor> color = std::nullopt) {
  auto* row = new QWidget(parent);
  auto* l = new QHBoxLayout(row);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  const QColor c = color.value_or(textColor(parent));
  auto* glyph = new QLabel(ui::iconText(icon), row);
  glyph->setFont(ui::iconFont(icon.style, 18));
  glyph->setStyleSheet(QStringLiteral("color:%1;").arg(c.name()));
  l->addWidget(glyph, 0, Qt::AlignTop);
  l->addWidget(textLabel(text, ui::themeOf(parent).text.bodySmall.withColor(textColor(parent)), row), 1);
  return row;
}

// The name carries the number of the enum value, so reordering Field renames the inputs. A field
// without an input is passed over.
void noteInput(ui::FormTextField* field, F which) {
  if (QWidget* input = field->input()) {
    input->setObjectName(QStringLiteral("onboarding_field_%1").arg(int(which)));
    shell::noteRootView(input);
  }
}

// The field works on the view model's own controller, not on a copy. What is typed is thus in the
// view model at once and is still there when the step's widgets are deleted and built again. The
// view model has to outlive the field.
ui::FormTextField* textField(OnboardingViewModel& viewModel, F which, const QString& label, QWidget* parent,
                             std::optional<QString> hint = std::nullopt, ui::ContactKind kind = ui::ContactKind::none,
                             ui::FieldValidator validator = {}) {
  ui::FormTextFieldParams p;
  p.label = label;
  p.controller = &viewModel.field(which);
  p.hint = std::move(hint);
  p.contactKind = kind;
  p.validator = std::move(validator);
  auto* field = new ui::FormTextField(std::move(p), parent);
  noteInput(field, which);
  return field;
}

// A yes/no question as two chips, the label for true first.
QWidget* yesNoChips(std::optional<bool> value, const QString& yes, const QString& no, std::function<void(bool)> set,
                    QWidget* parent, int* counter) {
  // Comparing the optional with true and false keeps three cases apart: an unanswered question
  // selects neither chip. Each handler holds its own copy of set.
  return settingChipRow({Chip{yes, value == true, [set] { set(true); }}, Chip{no, value == false, [set] { set(false); }}},
                 parent, counter);
}

// ---- practice ----

QWidget* practiceStep(OnboardingViewModel& viewModel, QWidget* parent) {
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l);
  l->addWidget(textField(viewModel, F::practiceName, QStringLiteral("Praxisname"), box,
                         QStringLiteral("z. B. ") + QString::fromUtf8(kSamplePracticeName)));
  auto* place = new QHBoxLayout;
  place->setSpacing(12);
  // Postal code and town share the row one to three. The code is the one field of this step with
  // its own validator; phone and e-mail state their contact kind instead.
  place->addWidget(textField(viewModel, F::postalCode, QStringLiteral("PLZ"), box, std::nullopt, ui::ContactKind::none,
                             [](const QString& text) { return ui::postalCodeMessage(text); }),
                   1);
  place->addWidget(textField(viewModel, F::city, QStringLiteral("Ort"), box), 3);
  l->addLayout(place);
  auto* address = new QHBoxLayout;
  address->setSpacing(12);
  // Guarded pointer for the handlers below, which can be called after the view model is gone and
  // then have to do nothing.
  QPointer<OnboardingViewModel> model(&viewModel);
  // Created before the street field because the street's suggestion handler needs a pointer to it.
  // The layout further down still puts the street first.
  ui::FormTextField* number = textField(viewModel, F::houseNumber, QStringLiteral("Nr."), box);
  // Filled in by hand, since textField() has no parameter for the suggestion handler.
  ui::FormTextFieldParams streetParams;
  streetParams.label = QStringLiteral("Straße");
  streetParams.controller = &viewModel.field(F::street);
  QPointer<ui::FormTextField> numberField(number);
  streetParams.onSuggestionSelected = [model, numberField](const QString& label) {
    if (!model) return;
    model->selectStreetSuggestion(label);
    // The house number is asked next, once the current frame is drawn.
    if (model->takeHouseNumberFocusRequest())
      QTimer::singleShot(0, numberField, [numberField] {
        if (numberField && numberField->input()) numberField->input()->setFocus(Qt::OtherFocusReason);
      });
  };
  auto* street = new ui::FormTextField(std::move(streetParams), box);
  address->addWidget(street, 3);
  address->addWidget(number, 1);
  l->addLayout(address);
  QPointer<ui::FormTextField> streetField(street);
  // Copies the names of the view model's current street suggestions into the street field. The
  // field itself stays, so typing goes on undisturbed while the list changes.
  const auto offer = [model, streetField] {
    if (!model || !streetField) return;
    QStringList labels;
    for (const ui::StreetSuggestion& s : model->streetSuggestions()) labels << s.name;
    streetField->setSuggestions(labels);
  };
  // With the street field as the context object, Qt drops the connection when the field is
  // deleted. Rebuilding the step therefore doesn't pile up handlers.
  QObject::connect(&viewModel, &OnboardingViewModel::changed, street, offer);
  // The signal reports later changes only; suggestions already there when the step is built need
  // this first call.
  offer();
  l->addWidget(textField(viewModel, F::phone, QStringLiteral("Telefonnummer"), box, std::nullopt, ui::ContactKind::phone));
  l->addWidget(textField(viewModel, F::email, QStringLiteral("E-Mail-Adresse"), box, std::nullopt, ui::ContactKind::email));
  l->addWidget(textField(viewModel, F::website, QStringLiteral("Webseite"), box));
  l->addWidget(iconRow(kSettingInfoIcon, QStringLiteral("Alle Angaben sind optional und später im Bereich \"Praxis\" änderbar."), box));
  return section(kSettingStoreIcon, QStringLiteral("Deine Praxis"), QStringLiteral("Wie heißt deine Praxis?"),
                 QStringLiteral("Der Name erscheint auf Rechnungen und in E-Mails an deine Patienten."), box, parent);
}

// ---- choices of the practice ----

QWidget* salutationStep(OnboardingViewModel& viewModel, QWidget* parent) {
  const OnboardingState& s = viewModel.state();
  // The salutation holds a value even before anyone has picked one. Without the check of
  // salutationChosen that default would look like an answer already given.
  const auto chosen = [&s](SalutationPolicy p) { return s.salutationChosen && s.salutation == p; };
  // Doesn't set anything itself: it returns the tap handler for the given policy, which calls
  // setSalutation when the option is tapped.
  const auto set = [&viewModel](SalutationPolicy p) {
    return onModel(viewModel, [p](OnboardingViewModel& c) { c.setSalutation(p); });
  };
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l);
  addOptions(l,
             {{QStringLiteral("Du"), QStringLiteral("Locker und persönlich. \"Hallo Maria, dein Termin …\""),
               chosen(SalutationPolicy::informal), set(SalutationPolicy::informal)},
              {QStringLiteral("Sie"), QStringLiteral("Formell und klassisch. \"Guten Tag Frau Weber, Ihr Termin …\""),
               chosen(SalutationPolicy::formal), set(SalutationPolicy::formal)},
              {QStringLiteral("Patienten fragen"),
               QStringLiteral("Jeder Patient wählt im Fragebogen selbst. Bis zur Antwort wird geduzt."),
               chosen(SalutationPolicy::ask), set(SalutationPolicy::ask)}},
             box, kChatIcon);
  l->addWidget(iconRow(kSettingInfoIcon,
                       QStringLiteral("Das ist die Voreinstellung der Praxis. Bei einzelnen Patienten kannst du die "
                                      "Anrede jederzeit in den Stammdaten ändern."),
                       box));
  return section(kChatIcon, QStringLiteral("Tonalität"), QStringLiteral("Wie möchtest du deine Patienten ansprechen?"),
                 QStringLiteral("Das legt fest, wie Tolvane in Erinnerungen, E-Mails und Bestätigungen mit deinen "
                                "Patienten spricht."),
                 box, parent);
}

QWidget* billingStep(OnboardingViewModel& viewModel, QWidget* parent) {
  // Empty until the user decides. An empty optional equals none of the three values, so no option
  // is selected at first.
  const std::optional<BillingChoice> b = viewModel.state().billing;
  const auto set = [&viewModel](BillingChoice v) { return onModel(viewModel, [v](OnboardingViewModel& c) { c.setBilling(v); }); };
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l);
  addOptions(l,
             {{QStringLiteral("Gesetzlich und privat"),
               QStringLiteral("Kassenrezepte und private Selbstzahler — der Normalfall."), b == BillingChoice::both,
               set(BillingChoice::both)},
              {QStringLiteral("Nur privat"), QStringLiteral("Ausschließlich Privatpatienten und Selbstzahler."),
               b == BillingChoice::privateOnly, set(BillingChoice::privateOnly)},
              {QStringLiteral("Nur gesetzlich"), QStringLiteral("Ausschließlich Kassenpatienten mit Heilmittelverordnung."),
               b == BillingChoice::statutoryOnly, set(BillingChoice::statutoryOnly)}},
             box, kEuroIcon);
  return section(kEuroIcon, QStringLiteral("Abrechnung"), QStringLiteral("Behandelst du gesetzlich, privat — oder beides?"),
                 QStringLiteral("Damit richten wir die passenden Rezept- und Rechnungsvorlagen für dich ein."), box,
                 parent);
}

QWidget* letterheadStep(OnboardingViewModel& viewModel, QWidget* parent) {
  // Three states: own stationery, white paper and not answered. Hence the comparisons with true
  // and false below; testing the optional itself would only tell whether there is an answer.
  const std::optional<bool> v = viewModel.state().ownLetterStationery;
  const auto set = [&viewModel](bool own) { return onModel(viewModel, [own](OnboardingViewModel& c) { c.setOwnLetterStationery(own); }); };
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l);
  addOptions(l,
             {{QStringLiteral("Eigenes Briefpapier"),
               QStringLiteral("Briefkopf und Fußzeile sind schon aufgedruckt — sie werden weggelassen."), v == true,
               set(true)},
              {QStringLiteral("Weißes Papier"), QStringLiteral("Briefkopf und Fußzeile werden mitgedruckt."), v == false,
               set(false)}},
             box, kPrintIcon);
  return section(kPrintIcon, QStringLiteral("Drucken"), QStringLiteral("Worauf druckst du Briefe und Rechnungen?"),
                 QStringLiteral("Danach richtet sich, ob Briefkopf und Fußzeile mitgedruckt werden."), box, parent);
}

QWidget* domainStep(OnboardingViewModel& viewModel, QWidget* parent) {
  // Has to run first, so that an address it puts in is already there when the chips compare
  // themselves with the field.
  viewModel.prefillSenderAddress();
  const OnboardingState& s = viewModel.state();
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l);
  // Without a domain to suggest there are no chips, and the step consists of the address field and
  // the messages below it.
  if (const std::optional<QString> domain = viewModel.suggestedSenderDomain()) {
    auto* holder = new QWidget(box);
    auto* holderLayout = new QVBoxLayout(holder);
    holderLayout->setContentsMargins(0, 0, 0, 0);
    QPointer<OnboardingViewModel> model(&viewModel);
    QPointer<QWidget> holderGuard(holder);
    // The chips follow the typed address; the field itself is never redrawn.
    const auto fill = [model, holderGuard, holderLayout, domain = *domain] {
      if (!model || !holderGuard) return;
      while (QLayoutItem* item = holderLayout->takeAt(0)) {
        // deleteLater and not delete: tapping a chip changes the address, which can bring us here
        // while that same chip is still handling the tap. The layout item is a separate object
        // that takeAt hands over, so it is deleted on the spot.
        if (item->widget()) item->widget()->deleteLater();
        delete item;
      }
      // Blanks around the address don't matter for the selection. Otherwise the text has to equal
      // the chip's label exactly, so changing one letter by hand deselects the chip.
      const QString typed = model->field(F::senderAddress).text().trimmed();
      QList<Chip> chips;
      for (const char* local : {"mail", "info", "praxis", "kontakt"}) {
        const QString label = QString::fromUtf8(local) + QLatin1Char('@') + domain;
        // local points to a string literal, which lasts as long as the program, so the handler can
        // keep the bare pointer.
        chips << Chip{label, typed == label, [model, local] {
                        if (model) model->useSenderLocalPart(QString::fromUtf8(local));
                      }};
      }
      holderLayout->addWidget(settingChipRow(chips, holderGuard));
    };
    fill();
    // Tied to the holder, so the connection goes when the step's widgets are deleted. The call
    // just before it draws the chips for the address present at the start.
    QObject::connect(&viewModel.field(F::senderAddress), &ui::TextController::changed, holder, fill);
    l->addWidget(holder);
  }
  l->addWidget(textField(viewModel, F::senderAddress, QStringLiteral("Absender-E-Mail-Adresse"), box,
                         QStringLiteral("z. B. ") + QString::fromUtf8(kExampleSenderAddress), ui::ContactKind::email));
  // Independent of the connected state below: the view shows whatever the state holds, the error
  // line, the connection notice or both.
  if (s.domainError) l->addWidget(settingErrorLine(*s.domainError, box));
  if (s.domainConnected) {
    l->addWidget(iconRow(kCheckIcon,
                         QStringLiteral("Domain verbunden. Trage die folgenden DNS-Einträge bei deinem Domain-Anbieter "
                                        "ein — die Prüfung läuft danach automatisch, und die Adresse wird als Absender "
                                        "verwendet, sobald die Domain bestätigt ist."),
                         box, ui::primaryColor(box)));
    // No record list is treated like an empty one: the notice stands there alone, without tables.
    for (const DnsRecord& record : s.domainDnsRecords.value_or(QList<DnsRecord>{}))
      l->addWidget(new ui::DnsRecordTable(record, true, box));
  }
  return section(kMailIcon, QStringLiteral("Eigene Absender-Adresse"), QStringLiteral("Von welcher Adresse sollen E-Mails kommen?"),
                 QStringLiteral("Erinnerungen und Rechnungen kommen dann von einer Adresse deiner eigenen Domain, z. B. ") +
                     QString::fromUtf8(kExampleSenderAddress) +
                     QStringLiteral(". Später nachholbar unter Praxis → Rechnungsdaten."),
                 box, parent);
}

QWidget* bankStep(OnboardingViewModel& viewModel, QWidget* parent) {
  const OnboardingState& s = viewModel.state();
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l);
  // The text switches as soon as the bank login has been started. This flag says nothing about
  // whether the login was completed, which is why the second text sends the user to the practice
  // area for the status.
  if (!s.bankConnectStarted) {
    l->addWidget(plainLine(QStringLiteral("„Bank verbinden\" öffnet die Anmeldung deiner Bank in einem neuen Fenster. "
                                          "Du kannst diesen Schritt auch überspringen und die Verbindung später unter "
                                          "Praxis → Rechnungsdaten herstellen."),
                           box));
  } else {
    l->addWidget(iconRow(kCheckIcon,
                         QStringLiteral("Die Bank-Anmeldung wurde im Browser geöffnet. Schließe sie dort ab — den Status "
                                        "siehst du danach unter Praxis → Rechnungsdaten."),
                         box, ui::primaryColor(box)));
  }
  // Shown below either text, so an error is visible whether or not the login counts as started.
  if (s.bankConnectError) l->addWidget(settingErrorLine(*s.bankConnectError, box));
  return section(kBankIcon, QStringLiteral("Bank-Anbindung"), QStringLiteral("Verbinde dein Praxiskonto"),
                 QStringLiteral("Tolvane gleicht Zahlungseingänge automatisch mit deinen Rechnungen ab. Die Verbindung "
                                "läuft sicher über deine Bank (BANKSapi)."),
                 box, parent);
}

// ---- calendar and booking ----

QWidget* calendarOptionsStep(OnboardingViewModel& viewModel, QWidget* parent) {
  const OnboardingState& s = viewModel.state();
  QPointer<OnboardingViewModel> model(&viewModel);
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l, 8);
  // Shared by the three rows, which gives their chips the numbers 0 to 5 from top to bottom. A new
  // question in between shifts the numbers of those after it.
  int chips = 0;
  l->addWidget(boldLine(QStringLiteral("Sollen Wochenenden im Kalender stehen?"), box));
  // The chip delivers its value only at the tap, so the handler takes a bool and checks the
  // guarded view model itself, unlike the other steps, whose handlers have their value built in.
  l->addWidget(yesNoChips(s.showWeekends, QStringLiteral("Ja"), QStringLiteral("Nein"),
                          [model](bool v) { if (model) model->setShowWeekends(v); }, box, &chips));
  l->addSpacing(8);
  l->addWidget(boldLine(QStringLiteral("Möchtest du eine Raumverwaltung nutzen?"), box));
  l->addWidget(plainLine(QStringLiteral("Jeder Termin bekommt dann einen Behandlungsraum — praktisch, wenn sich mehrere "
                                        "Therapeuten Räume teilen."),
                         box));
  l->addWidget(yesNoChips(s.roomManagement, QStringLiteral("Ja"), QStringLiteral("Nein"),
                          [model](bool v) { if (model) model->setRoomManagement(v); }, box, &chips));
  l->addSpacing(8);
  l->addWidget(boldLine(QStringLiteral("Wie sollen vergangene Termine auf „Stattgefunden\" kommen?"), box));
  l->addWidget(plainLine(QStringLiteral("Automatisch: Nach seinem Ende gilt jeder Termin als stattgefunden — Absagen und "
                                        "„Nicht erschienen\" trägst du vorher ein. Von Hand: Du bestätigst jeden Termin "
                                        "selbst."),
                         box));
  l->addWidget(yesNoChips(s.autoCompleteAppointments, QStringLiteral("Automatisch"), QStringLiteral("Von Hand"),
                          [model](bool v) { if (model) model->setAutoCompleteAppointments(v); }, box, &chips));
  return section(kSettingCalendarIcon, QStringLiteral("Kalender"), QStringLiteral("Wie soll dein Kalender aussehen?"),
                 QStringLiteral("Alles lässt sich später in den Praxis-Einstellungen ändern."), box, parent);
}

QWidget* durationStep(OnboardingViewModel& viewModel, QWidget* parent) {
  using P = AppointmentDurationPreset;
  const std::optional<P> chosen = viewModel.state().durationPreset;
  // Builds one option including its selection and its tap handler, so that each preset is named
  // once per row and its mark can't drift apart from what a tap sets.
  const auto option = [&](const char* title, const char* subtitle, P p) {
    return Option{QString::fromUtf8(title), QString::fromUtf8(subtitle), chosen == p,
                  onModel(viewModel, [p](OnboardingViewModel& c) { c.setDurationPreset(p); })};
  };
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l, 8);
  // A preset that isn't in this list would leave all rows unselected; a new preset therefore needs
  // a row here as well.
  addOptions(l,
             {option("15 Minuten", "Kurze Kassen-Termine, z. B. KG oder MT.", P::always15Minutes),
              option("20 Minuten", "Kurze Termine.", P::always20Minutes),
              option("25 Minuten", "Kurze Termine mit etwas Luft zum Nächsten.", P::always25Minutes),
              option("30 Minuten", "Die häufigste Terminlänge.", P::alwaysHalfHour),
              option("1 Stunde", "Längere Termine.", P::alwaysHour)},
             box, kTimerIcon);
  return section(kTimerIcon, QStringLiteral("Terminplanung"), QStringLiteral("Wie lang ist ein Termin?"),
                 QStringLiteral("So lang legt Tolvane jeden neuen Termin an. Einzelne Termine kannst du im Terminplaner "
                                "oder per Ziehen im Kalender anpassen."),
                 box, parent);
}

QWidget* slotStep(OnboardingViewModel& viewModel, QWidget* parent) {
  QList<Chip> chips;
  // The grid is a plain number and not an optional. One of these values is marked when the state
  // holds exactly that number; with 45, say, no chip would be selected.
  for (const int minutes : {15, 20, 30, 60})
    chips << Chip{QStringLiteral("%1 Min.").arg(minutes), viewModel.state().slotMinutes == minutes,
                  onModel(viewModel, [minutes](OnboardingViewModel& c) { c.setSlotMinutes(minutes); })};
  return section(kGridIcon, QStringLiteral("Terminplanung"), QStringLiteral("In welchem Raster planst du Termine?"),
                 QStringLiteral("Das Raster bestimmt das Zeitgitter im Kalender und die auswählbaren Startzeiten bei der "
                                "Online-Buchung — unabhängig von der Terminlänge."),
                 settingChipRow(chips, parent), parent);
}

QWidget* homeVisitsStep(OnboardingViewModel& viewModel, QWidget* parent) {
  // Empty until answered, so that neither Yes nor No is marked beforehand.
  const std::optional<bool> v = viewModel.state().homeVisits;
  const auto set = [&viewModel](bool on) { return onModel(viewModel, [on](OnboardingViewModel& c) { c.setHomeVisits(on); }); };
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l);
  addOptions(l,
             {{QStringLiteral("Ja"), QStringLiteral("Wir behandeln auch beim Patienten zu Hause."), v == true, set(true)},
              {QStringLiteral("Nein"), QStringLiteral("Alle Behandlungen finden in der Praxis statt."), v == false,
               set(false)}},
             box, kHomeIcon);
  return section(kHomeIcon, QStringLiteral("Leistungen"), QStringLiteral("Bietest du Hausbesuche an?"),
                 QStringLiteral("Dann lassen sich Termine als Hausbesuch markieren und im Kalender erkennen."), box,
                 parent);
}

QWidget* noShowFeeStep(OnboardingViewModel& viewModel, QWidget* parent) {
  const std::optional<bool> v = viewModel.state().noShowFeeEnabled;
  const auto set = [&viewModel](bool on) { return onModel(viewModel, [on](OnboardingViewModel& c) { c.setNoShowFeeEnabled(on); }); };
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l);
  addOptions(l,
             {{QStringLiteral("Ja"), QStringLiteral("Mit einem festen Betrag je ausgefallenem Termin."), v == true,
               set(true)},
              {QStringLiteral("Nein"), QStringLiteral("Ausgefallene Termine werden nicht berechnet."), v == false,
               set(false)}},
             box, kEventBusyIcon);
  // The amount is asked for only after Yes; No and a missing answer both leave the field out.
  // Since the field comes and goes with the answer, settingStepViewKey contains noShowFeeEnabled.
  if (v == true) {
    // The validator set below lets through "45", "45,5" and "1.250,50" but no third digit after
    // the comma. It limits what can be typed and doesn't turn the text into an amount; the summary
    // takes that from noShowFeeCents().
    ui::FormTextField* fee = textField(viewModel, F::noShowFee, QStringLiteral("Ausfallhonorar (€)"), box);
    // Digits with one decimal separator; no sign.
    if (QLineEdit* line = fee->lineEdit())
      line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*([,][0-9]{0,2})?")), line));
    l->addWidget(fee);
  }
  l->addWidget(iconRow(kSettingInfoIcon,
                       QStringLiteral("Statt eines festen Betrags lässt sich später in den Praxis-Einstellungen auch ein "
                                      "Prozentsatz vom Behandlungspreis wählen."),
                       box));
  return section(kEventBusyIcon, QStringLiteral("Abrechnung"), QStringLiteral("Berechnest du ein Ausfallhonorar?"),
                 QStringLiteral("Für Patienten, die nicht erscheinen oder weniger als 24 Stunden vorher absagen."), box,
                 parent);
}

QWidget* onlineBookingStep(OnboardingViewModel& viewModel, QWidget* parent) {
  using B = OnlineBookingChoice;
  const OnboardingState& s = viewModel.state();
  const auto set = [&viewModel](B v) { return onModel(viewModel, [v](OnboardingViewModel& c) { c.setOnlineBooking(v); }); };
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l);
  addOptions(l,
             {{QStringLiteral("Ja, mit Bestätigung"), QStringLiteral("Buchungen kommen als Anfrage, du bestätigst sie."),
               s.onlineBooking == B::withConfirmation, set(B::withConfirmation)},
              {QStringLiteral("Ja, ohne Bestätigung"), QStringLiteral("Gebuchte Termine stehen sofort fest im Kalender."),
               s.onlineBooking == B::instant, set(B::instant)},
              {QStringLiteral("Nein"), QStringLiteral("Termine vergibt nur die Praxis."), s.onlineBooking == B::off,
               set(B::off)}},
             box, kPublicIcon);
  // The limits make sense only when patients can book at all. The optional is tested before it is
  // dereferenced, because it is empty until the question is answered.
  if (s.onlineBooking && *s.onlineBooking != B::off) {
    // Runs on over both rows: the four weekly limits get the numbers 0 to 3, the three gaps 4 to
    // 6.
    int chips = 0;
    QList<Chip> perWeek;
    // The empty optional is a choice of its own here, "Keine Grenze". As two empty optionals
    // compare equal, that chip is selected as long as no limit is set, and tapping it removes a
    // limit again.
    for (const std::optional<int> n : {std::optional<int>(), std::optional<int>(1), std::optional<int>(2), std::optional<int>(3)})
      perWeek << Chip{n ? QString::number(*n) : QStringLiteral("Keine Grenze"), s.onlineBookingMaxPerWeek == n,
                      onModel(viewModel, [n](OnboardingViewModel& c) { c.setOnlineBookingMaxPerWeek(n); })};
    l->addWidget(boldLine(QStringLiteral("Wie viele Termine darf ein Patient pro Woche buchen?"), box));
    l->addWidget(settingChipRow(perWeek, box, &chips));
    QList<Chip> gaps;
    // Built like the row above, with the empty optional as "Kein Abstand". The label needs its own
    // case for 1 because of the German singular.
    for (const std::optional<int> n : {std::optional<int>(), std::optional<int>(1), std::optional<int>(2)})
      gaps << Chip{!n ? QStringLiteral("Kein Abstand") : *n == 1 ? QStringLiteral("1 Pausentag") : QStringLiteral("%1 Pausentage").arg(*n),
                   s.onlineBookingMinGapDays == n,
                   onModel(viewModel, [n](OnboardingViewModel& c) { c.setOnlineBookingMinGapDays(n); })};
    l->addWidget(boldLine(QStringLiteral("Wie viele freie Tage sollen zwischen zwei Terminen liegen?"), box));
    l->addWidget(settingChipRow(gaps, box, &chips));
  }
  return section(kPublicIcon, QStringLiteral("Online-Buchung"), QStringLiteral("Sollen Patienten online Termine buchen?"),
                 QStringLiteral("Über den Buchungslink deiner Praxis — auf der Website oder in der Patienten-App."), box,
                 parent);
}

// ---- PIN ----

ui::FormTextField* pinField(OnboardingViewModel& viewModel, F which, const QString& label, bool autofocus, QWidget* parent) {
  // Doesn't go through textField(), which has no parameters for hidden input and autofocus.
  // noteInput still has to be called, so that the field gets its object name like the others.
  ui::FormTextFieldParams p;
  p.label = label;
  p.controller = &viewModel.field(which);
  p.obscure = true;
  p.autofocus = autofocus;
  auto* field = new ui::FormTextField(std::move(p), parent);
  noteInput(field, which);
  if (QLineEdit* line = field->lineEdit()) {
    // Accepts zero to six digits, as a validator has to let through the unfinished text on the way
    // to a full PIN. Whether the entry is complete and allowed is left to the view model's
    // pinError().
    line->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,6}")), line));
    line->setMaxLength(6);
    line->setEchoMode(QLineEdit::Password);
    line->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    QFont font = line->font();
    // A QFont has its size either in points or in pixels, and the other getter returns -1. Scaling
    // the wrong one would set an invalid size. The pixel branch calculates in whole numbers: 15 px
    // become 22.
    if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * 1.5);
    else font.setPixelSize(font.pixelSize() * 3 / 2);
    font.setBold(true);
    font.setLetterSpacing(QFont::AbsoluteSpacing, 6);
    line->setFont(font);
    line->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
  }
  return field;
}

QWidget* pinStep(OnboardingViewModel& viewModel, QWidget* parent) {
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l);
  auto* row = new QHBoxLayout;
  row->setSpacing(12);
  // Only the first of the two fields asks for the focus, so typing starts there.
  row->addWidget(pinField(viewModel, F::pin, QStringLiteral("PIN"), true, box), 1);
  row->addWidget(pinField(viewModel, F::pinRepeat, QStringLiteral("PIN bestätigen"), false, box), 1);
  l->addLayout(row);
  QLabel* message = settingErrorLine(QString(), box);
  // Replaces the name settingErrorLine gave it, so the PIN message can be told from the error line
  // of other steps.
  message->setObjectName(QStringLiteral("onboarding_pin_message"));
  l->addWidget(message);
  QPointer<OnboardingViewModel> model(&viewModel);
  // Updates the message in place. The two fields are not rebuilt, so focus and cursor stay where
  // they are while the user types. Without an error the label is hidden and takes up no room in
  // the layout.
  const auto follow = [model, message] {
    if (!model) return;
    const std::optional<QString> error = model->pinError();
    message->setText(error.value_or(QString()));
    message->setVisible(error.has_value());
  };
  // Sets the first state, since the label was created visible and with an empty text.
  follow();
  // The handler holds message as a bare pointer. That works because message is also the context
  // object: once it is deleted, the connection is gone and the handler isn't called any more.
  QObject::connect(&viewModel, &OnboardingViewModel::changed, message, follow);
  return section(kLockIcon, QStringLiteral("Sicherheit"), QStringLiteral("Wähle deinen PIN"),
                 QStringLiteral("Mit dem 6-stelligen PIN entsperrst du Tolvane, wenn die App gesperrt ist — keine drei "
                                "gleichen Ziffern hintereinander, keine fortlaufende Folge und keine Jahreszahl. Leer "
                                "lassen und „Weiter\" überspringt — du kannst den PIN jederzeit im Profil vergeben."),
                 box, parent);
}

// ---- summary ----

ui::IconGlyph summaryIcon(const QString& label) {
  // Looked up by the German label of the summary row, so the keys have to match the row texts
  // letter for letter. A label that isn't listed, for instance after a rewording, falls back to
  // the flag. The table is built once, at the first call.
  static const QHash<QString, ui::IconGlyph> icons{
      {QStringLiteral("Praxis"), kSettingStoreIcon},          {QStringLiteral("Ansprache"), kChatIcon},
      {QStringLiteral("Abrechnung"), kEuroIcon},       {QStringLiteral("Ausfallhonorar"), kEventBusyIcon},
      {QStringLiteral("Briefpapier"), kPrintIcon},     {QStringLiteral("Terminlänge"), kTimerIcon},
      {QStringLiteral("Kalender"), kSettingCalendarIcon},     {QStringLiteral("Hausbesuche"), kHomeIcon},
      {QStringLiteral("Online-Buchung"), kPublicIcon}, {QStringLiteral("Team"), kSettingGroupIcon},
      {QStringLiteral("Patienten"), kSettingPersonIcon},      {QStringLiteral("Termine"), kSettingCalendarIcon}};
  return icons.value(label, kFlagIcon);
}

QWidget* summaryStep(OnboardingViewModel& viewModel, QWidget* parent) {
  QVBoxLayout* l = nullptr;
  QWidget* box = column(parent, &l, 8);
  // The practice name comes from its text field and the fee as an amount in cents from the view
  // model, so both are passed beside the state.
  for (const SummaryRow& row :
       summaryRows(viewModel.state(), viewModel.field(F::practiceName).text(), viewModel.noShowFeeCents())) {
    auto* panel = new LightCard(box);
    panel->setObjectName(QStringLiteral("onboarding_summary_row"));
    auto* h = new QHBoxLayout(panel);
    h->setContentsMargins(12, 10, 12, 10);
    h->setSpacing(12);
    const ui::IconGlyph icon = summaryIcon(row.label);
    auto* glyph = new QLabel(ui::iconText(icon), panel);
    glyph->setFont(ui::iconFont(icon.style, 20));
    // Colours are looked up with the panel as the context and not the box, since the light card
    // determines the colours of what lies inside it.
    glyph->setStyleSheet(QStringLiteral("color:%1;").arg(ui::primaryColor(panel).name()));
    h->addWidget(glyph, 0, Qt::AlignTop);
    const ui::TextTheme& t = ui::themeOf(panel).text;
    // Wrapping is off and the width at least 130 px, so that the values of all rows start at the
    // same place as long as their labels fit into that width.
    QLabel* label = textLabel(row.label, t.labelLarge.withColor(ui::onPrimaryContainerOf(panel)), panel, false);
    label->setMinimumWidth(130);
    h->addWidget(label, 0, Qt::AlignTop);
    QLabel* value = textLabel(row.value, t.bodyMedium.withColor(ui::onPrimaryContainerOf(panel)), panel);
    // Measured after textLabel has set the font, since the line height depends on it: with a line
    // spacing of 20 px the limit is 42 px. Longer text is cut off.
    value->setMaximumHeight(value->fontMetrics().lineSpacing() * 2 + 2);  // at most two lines
    h->addWidget(value, 1);
    l->addWidget(panel);
  }
  return section(kFlagIcon, QStringLiteral("Fertig"), QStringLiteral("Deine Praxis ist startklar!"),
                 QStringLiteral("Wir haben alles eingerichtet. Hier ist deine Zusammenfassung:"), box, parent);
}

template <class T>
QString optText(const std::optional<T>& v) {
  // "n" keeps a missing answer apart from the value 0: an empty optional gives "n", false gives
  // "0" and true "1". Enums go in by their number.
  return v ? QString::number(int(*v)) : QStringLiteral("n");
}

}  // namespace

// Lists the same steps as the switch in buildSettingStepView. The two have to be changed together:
// a step named only here would be announced as having a view and then yield nullptr.
bool hasSettingStepView(OnboardingStep step) {
  switch (step) {
    case S::practice: case S::salutation: case S::billing: case S::letterhead: case S::domainConnect:
    case S::bankConnect: case S::calendarOptions: case S::duration: case S::slotLength: case S::homeVisits:
    case S::noShowFee: case S::onlineBooking: case S::pin: case S::done:
      return true;
    default:
      return false;
  }
}

// Returns a new widget on each call, built from the state of that moment, or nullptr for a step
// without a view here. Building can change the view model too, since the domain step prefills the
// sender address.
QWidget* buildSettingStepView(OnboardingViewModel& viewModel, OnboardingStep step, QWidget* parent) {
  switch (step) {
    case S::practice: return practiceStep(viewModel, parent);
    case S::salutation: return salutationStep(viewModel, parent);
    case S::billing: return billingStep(viewModel, parent);
    case S::letterhead: return letterheadStep(viewModel, parent);
    case S::domainConnect: return domainStep(viewModel, parent);
    case S::bankConnect: return bankStep(viewModel, parent);
    case S::calendarOptions: return calendarOptionsStep(viewModel, parent);
    case S::duration: return durationStep(viewModel, parent);
    case S::slotLength: return slotStep(viewModel, parent);
    case S::homeVisits: return homeVisitsStep(viewModel, parent);
    case S::noShowFee: return noShowFeeStep(viewModel, parent);
    case S::onlineBooking: return onlineBookingStep(viewModel, parent);
    case S::pin: return pinStep(viewModel, parent);
    case S::done: return summaryStep(viewModel, parent);
    default: return nullptr;
  }
}

// Puts the state values a step draws into a short text, so two keys can be compared to see whether
// the step would look different. A builder that starts to read another state value needs it added
// here too. Typed text stays out, because the fields show it themselves.
QString settingStepViewKey(const OnboardingViewModel& viewModel, OnboardingStep step) {
  const OnboardingState& s = viewModel.state();
  switch (step) {
    // Both parts are needed: picking the policy that was already the default changes only
    // salutationChosen, yet the option has to appear selected from then on.
    case S::salutation: return QStringLiteral("|%1%2").arg(s.salutationChosen).arg(int(s.salutation));
    case S::billing: return QStringLiteral("|") + optText(s.billing);
    case S::letterhead: return QStringLiteral("|") + optText(s.ownLetterStationery);
    case S::domainConnect:
      // The number of records stands for the list, with -1 for no list at all, which differs from
      // an empty one.
      return QStringLiteral("|%1-%2-%3").arg(s.domainConnected).arg(s.domainError.value_or(QString())).arg(
          s.domainDnsRecords ? s.domainDnsRecords->size() : -1);
    case S::bankConnect: return QStringLiteral("|%1-%2").arg(s.bankConnectStarted).arg(s.bankConnectError.value_or(QString()));
    case S::calendarOptions:
      // One character per question, in the order of the view: weekends yes, rooms no and the third
      // unanswered give "|10n".
      return QStringLiteral("|") + optText(s.showWeekends) + optText(s.roomManagement) + optText(s.autoCompleteAppointments);
    case S::duration: return QStringLiteral("|") + optText(s.durationPreset);
    case S::slotLength: return QStringLiteral("|%1").arg(s.slotMinutes);
    case S::homeVisits: return QStringLiteral("|") + optText(s.homeVisits);
    case S::noShowFee: return QStringLiteral("|") + optText(s.noShowFeeEnabled);
    case S::onlineBooking:
      // The limits belong in the key because their chips are also drawn at building time. An unset
      // limit appears as "n".
      return QStringLiteral("|") + optText(s.onlineBooking) + optText(s.onlineBookingMaxPerWeek) +
             optText(s.onlineBookingMinGapDays);
    // The practice and PIN steps end up here as well. Their changing parts follow the view model's
    // signal, and the constant key doesn't call for a rebuild, which would replace the field being
    // typed in.
    default: return QString();
  }
}

}  // namespace tolvane::onboarding
