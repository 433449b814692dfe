/*
 * Draws the cards of a patient's master data, each as a read view of values or as a form, and
 * holds the small rules that decide which rows, marks and chips appear. The view model owns the
 * state and the texts; a card reads them, passes taps and choices back to it, and redraws when it
 * reports a change. The common base compares a shape key on each change and rebuilds the card if
 * the key, the edit mode or the highlighting differs, or if the read view is showing. What a form
 * shows from the state, and not through a text controller, therefore has to be part of its card's
 * key. Each card's constructor has to call refresh() itself, as the base cannot build the content
 * of a class that is not constructed yet.
 */
#include "patients/detail/PatientMasterDataSections.h"
#include "hooks/QuestionnaireStart.h"

#include "appointments/TherapistPredicates.h"
#include "model/DomainRules.h"
#include "patients/detail/PatientPageRules.h"
#include "model/PatientRecords.h"
#include "patients/PatientFieldVocabulary.h"
#include "patients/detail/FocusTarget.h"
#include "patients/detail/PatientDetailViewModel.h"
#include "patients/detail/PatientSettingsSheet.h"
#include "patients/wizard/WizardStepRules.h"
#include "shell/routing/RouteObject.h"
#include "shell/ViewLog.h"
#include "shell/scaffold/ChangeHistoryHooks.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/TherapistChip.h"
#include "ui/fields/ValueFields.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::patients {

namespace {

constexpr ui::IconGlyph kContactIcon{0xE0BE};     // contact mail
constexpr ui::IconGlyph kPreferenceIcon{0xE8B5};  // schedule
constexpr ui::IconGlyph kInsuranceIcon{0xE1D5};   // health and safety
constexpr ui::IconGlyph kConsentIcon{0xE32A};     // verified user
constexpr ui::IconGlyph kAdminIcon{0xE8B8};       // settings

const QColor kGreen(49, 136, 67), kRed(195, 74, 54), kBlue(0x00, 0x8E, 0xA8);

QString hinzufuegen() { return QStringLiteral("Hinzufügen"); }

std::optional<QDate> qdateOf(const std::optional<DateTime>& d) {
  if (!d) return std::nullopt;
  return QDate(d->year(), d->month(), d->day());
}

// Margins are zero because the card around the content brings its own padding.
QVBoxLayout* column(QWidget* box) {
  auto* col = new QVBoxLayout(box);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(8);
  return col;
}

// The equal stretch gives both widgets half of the width, whatever their contents ask for.
void pair(QVBoxLayout* col, QWidget* a, QWidget* b) {
  auto* line = new QHBoxLayout;
  line->setSpacing(16);
  line->addWidget(a, 1);
  line->addWidget(b, 1);
  col->addLayout(line);
}

ui::DisplayValueRow* valueRow(const QString& label, std::optional<QString> value, std::function<void()> onEdit,
                              QString prompt = hinzufuegen()) {
  ui::DisplayValueRowParams p;
  p.label = label;
  p.value = std::move(value);
  p.onEdit = std::move(onEdit);
  p.prompt = std::move(prompt);
  auto* row = new ui::DisplayValueRow(p);
  // The name is built from the visible label, for example "row_Adresse", so changing a label
  // changes the name that a search for the row needs.
  row->setObjectName(QStringLiteral("row_") + label);
  return row;
}

// A text input of the form with its place in the keyboard order; with
// `maxLines` above 1 it takes line breaks and grows up to that many lines.
ui::FormTextField* input(PatientDetailViewModel& viewModel, const QString& label, PatientTextField field, double order,
                         bool marked, std::optional<PatientFocus> focus = std::nullopt,
                         ui::FieldValidator validator = {}, ui::ContactKind kind = ui::ContactKind::none,
                         int maxLines = 1) {
  ui::FormTextFieldParams p;
  p.label = label;
  p.multiLine = maxLines > 1;
  p.maxLines = maxLines;
  p.contactKind = kind;
  // The text lives in the view model's controller and the field just points to it. A rebuilt card
  // thus shows what was typed before, and the view model has to outlive the field.
  p.controller = &viewModel.controller(field);
  p.hint = hinzufuegen();
  p.required = marked;
  p.markEmptyLive = marked;
  p.validator = std::move(validator);
  // The cards lie on the page's dark surface: light text, as the read view.
  p.textColor = ui::onPrimaryColor(nullptr);
  p.cursorColor = p.textColor;
  auto* f = new ui::FormTextField(p);
  f->setObjectName(QStringLiteral("field_") + label);
  // The inner input carries the keyboard order and the focus target, not the field around it,
  // since it is the widget that takes the focus.
  if (QWidget* in = f->input()) {
    in->setProperty("focusOrder", order);
    if (focus) bindFocusTarget(in, viewModel.focusTarget(*focus));
  }
  return f;
}

// A line of offers under an input; a tap hands over the offer's index.
QWidget* offerRow(const QStringList& labels, std::function<void(int)> onPick) {
  auto* offers = new QWidget;
  auto* line = new QHBoxLayout(offers);
  line->setContentsMargins(0, 0, 0, 0);
  for (int i = 0; i < labels.size(); ++i) {
    auto* b = new QPushButton(labels[i]);
    b->setFlat(true);
    // The button is also the connection's context, so the handler goes when the button does. The
    // index is copied for each button; a reference to the loop variable would be dangling by the
    // time of a tap.
    QObject::connect(b, &QPushButton::clicked, b, [onPick, i] { onPick(i); });
    line->addWidget(b);
  }
  line->addStretch(1);
  return offers;
}

QString yesNo(bool v) { return v ? QStringLiteral("Ja") : QStringLiteral("Nein"); }

ui::SelectField<bool>* yesNoChoice(const QString& label, bool value, double order, std::function<void(bool)> onChanged) {
  ui::SelectField<bool>::Params p;
  p.options.label = label;
  p.options.onDarkSurface = true;
  p.items = {false, true};
  p.value = value;
  p.itemLabel = [](const bool& b) { return yesNo(b); };
  // A choice that comes back empty counts as "Nein", so the callers deal with a plain bool.
  p.onChanged = [onChanged](std::optional<bool> v) { onChanged(v.value_or(false)); };
  auto* f = new ui::SelectField<bool>(p);
  f->setObjectName(QStringLiteral("choice_") + label);
  f->setProperty("focusOrder", order);
  return f;
}

}  // namespace

// ---- rules

bool contactFieldsMarked(bool highlight, const QString& phone, const QString& email) {
  // Phone and e-mail stand in for each other: with highlighting on, both are marked while both are
  // blank, and one filled field clears both marks. Spaces do not count as filled, so a phone of
  // two blanks and no e-mail is still marked.
  return highlight && phone.trimmed().isEmpty() && email.trimmed().isEmpty();
}

// The same either-or rule as for the marks, but independent of the highlighting and given as a
// validator's message; no value means the input is accepted.
std::optional<QString> phoneOrEmailMessage(const QString& phone, const QString& email) {
  if (!phone.trimmed().isEmpty() || !email.trimmed().isEmpty()) return std::nullopt;
  return QStringLiteral("Telefon oder E-Mail erforderlich");
}

// The read view and the form both take their rows from here, so that they agree. With statutory
// billing on, a type of law and an exemption, the number, the exemption and its end date show, but
// not Beihilfe. A private patient gets Beihilfe and none of the others. A type not chosen yet
// counts as not private and shows the number alone.
InsuranceRows insuranceRowsFor(std::optional<InsuranceType> type, bool statutoryBilling, bool coPaymentExempt) {
  InsuranceRows rows;
  const bool isPrivate = type == InsuranceType::private_;
  rows.insuranceNumber = !isPrivate;
  rows.beihilfe = isPrivate;
  rows.coPaymentExempt = statutoryBilling && type == InsuranceType::law;
  rows.exemptUntil = rows.coPaymentExempt && coPaymentExempt;
  return rows;
}

// The limit is the end of the third year after today's: any day in year Y gives 31 December of Y +
// 3, so January and December of one year share the same limit.
QDate latestExemptionDate(const QDate& today) { return QDate(today.year() + 3, 12, 31); }

QString insuranceTypeLabel(InsuranceType type) { return insuranceTypeText(type); }

// Offers the active therapists whom the patient's wish admits, plus the one already assigned even
// if inactive or not admitted; otherwise the form could not show the present assignment. Without a
// patient, each active therapist is offered.
QList<Therapist> selectableTherapists(const QList<Therapist>& therapists, const Patient* patient) {
  QList<Therapist> out;
  for (const Therapist& t : therapists) {
    // The test that therapistId is set matters: two unset optionals compare equal, so a therapist
    // without an id would otherwise pass as the current one.
    const bool current = patient && patient->therapistId && t.id == patient->therapistId;
    const bool admitted = !patient || acceptsTherapistGender(*patient, t.gender);
    if (current || (admitted && t.active)) out << t;
  }
  return out;
}

QString consentDocumentLabel(const QString& kind) {
  if (kind == QLatin1String("datenschutz")) return QStringLiteral("Datenschutzerklärung");
  if (kind == QLatin1String("einwilligung")) return QStringLiteral("Einwilligungserklärung");
  if (kind == QLatin1String("honorarvereinbarung")) return QStringLiteral("Honorarvereinbarung");
  // An unknown kind is shown under its own raw name rather than as an empty label.
  return kind;
}

// The warnings flag affects just the colour of the two open states, red with it and blue without;
// label and tooltip stay the same. The paper flag matters for a signed document alone and changes
// nothing but its tooltip.
ConsentChip consentChipFor(ConsentStatus status, bool warnings, bool confirmedOnPaper) {
  switch (status) {
    case ConsentStatus::signed_:
      return {QStringLiteral("Zugestimmt"),
              confirmedOnPaper ? QStringLiteral("Von der Praxis manuell bestätigt: Der Patient hat der aktuellen "
                                                "Version auf Papier zugestimmt.")
                               : QStringLiteral("Der Patient hat der aktuellen Version zugestimmt."),
              kGreen};
    case ConsentStatus::outdated:
      return {QStringLiteral("Neue Version offen"),
              QStringLiteral("Der Patient hat einer älteren Version zugestimmt — eine neue Zustimmung ist erforderlich."),
              warnings ? kRed : kBlue};
    case ConsentStatus::unsigned_:
      return {QStringLiteral("Nicht zugestimmt"), QStringLiteral("Der Patient hat noch nicht zugestimmt."),
              warnings ? kRed : kBlue};
  }
  return {};
}

// The newest signature of this kind that is not deleted decides, and an empty storage path marks
// it as confirmed on paper. A paper entry at 10:00 followed by one with a path at 11:00 gives
// false. No matching signature gives false as well.
bool consentConfirmedOnPaper(const QString& kind, const QList<PatientSignature>& signatures) {
  const PatientSignature* newest = nullptr;
  for (const PatientSignature& s : signatures) {
    if (s.deleted || s.documentType != kind) continue;
    // The pointer refers into the caller's list, which outlives this loop. With equal times the
    // earlier entry in the list stays, as isAfter() has to hold for a change.
    if (!newest || s.signedAt.isAfter(newest->signedAt)) newest = &s;
  }
  return newest && newest->storagePath.isEmpty();
}

// An outdated consent counts as open, just like a missing one. One signed and one outdated give an
// open count of 1, with attention and a badge of 1; someone acting as therapist gets the same
// count, but no attention and a badge of 0.
ConsentSummary consentSummary(const QList<ConsentStatus>& statuses, bool actsAsTherapist) {
  ConsentSummary s;
  s.openCount = int(std::count_if(statuses.begin(), statuses.end(),
                                  [](ConsentStatus c) { return c != ConsentStatus::signed_; }));
  s.needsAttention = !actsAsTherapist && s.openCount > 0;
  s.badge = actsAsTherapist ? 0 : s.openCount;
  return s;
}

// ---- the common frame

MasterDataSection::MasterDataSection(PatientDetailViewModel& viewModel, QString objectName, QString title, QString subtitle,
                                     QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), title_(std::move(title)), subtitle_(std::move(subtitle)) {
  setObjectName(objectName);
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  // Connected here once for all cards, with the section as context, so that the connection ends
  // with it. The first drawing is left to the derived constructors, because a virtual call made
  // here would not reach their shapeKey() and buildContent().
  connect(&viewModel_, &ui::ViewModelBase::changed, this, [this] { refresh(); });
}

// Keeps the card while a form is being filled in and nothing that shapes it has changed; replacing
// it at each keystroke would disturb the typing. The read view is rebuilt on each change, because
// its rows hold copies of the values and the key does not cover all of them.
void MasterDataSection::refresh() {
  const auto& s = viewModel_.state();
  const QString shape = shapeKey();
  if (built_ && s.patientEditMode && builtEditMode_ && s.highlightMissingFields == builtHighlight_ &&
      shape == builtShape_) {
    // Runs on this path too: a request to open the therapist choice, or a change in what is to be
    // visible, can arrive without a new shape.
    afterRefresh();
    return;
  }
  built_ = true;
  builtEditMode_ = s.patientEditMode;
  builtHighlight_ = s.highlightMissingFields;
  builtShape_ = shape;
  // The input being typed in gets the focus back in the new card, with its
  // cursor where it was (the texts live in the view model's controllers):
  // offers that come and go under the street are drawn with the card.
  QString focusedField;
  int focusedCursor = -1;
  if (QWidget* focused = QApplication::focusWidget(); card_ && focused && card_->isAncestorOf(focused)) {
    // Climbs from the focused widget to the form field that owns it and remembers the field by
    // name, since the object itself is about to be replaced. The names within one card have to
    // differ for this to find the right field again. A focused choice or button is not a form
    // field and does not get the focus back.
    for (QWidget* w = focused; w && w != card_; w = w->parentWidget())
      if (auto* field = qobject_cast<ui::FormTextField*>(w); field && field->input() == focused) {
        focusedField = field->objectName();
        if (auto* line = qobject_cast<QLineEdit*>(focused)) focusedCursor = line->cursorPosition();
        if (auto* area = qobject_cast<QPlainTextEdit*>(focused)) focusedCursor = area->textCursor().position();
        break;
      }
  }
  if (card_) {
    // Out of the tree at once; deleted later, as the tap that led here may
    // still be running inside it.
    card_->hide();
    card_->setParent(nullptr);
    card_->deleteLater();
  }
  content_ = buildContent();
  ui::AppCardParams p;
  p.title = title_;
  if (!subtitle_.isEmpty()) p.subtitle = subtitle_;
  p.padding = QMargins(16, 12, 16, 16);
  // A count of 0 is treated like no count, so a card with nothing open carries no badge.
  if (const std::optional<int> b = badge(); b && *b > 0) p.badgeCount = *b;
  if (highlighted()) p.outlineColor = kRed;
  auto* card = new ui::AppCard(p, content_);
  card_ = card;
  outer_->addWidget(card);
  // The new card may lack the field, for instance when a row has gone with the insurance type; the
  // focus is then left alone.
  if (!focusedField.isEmpty())
    if (auto* field = card->findChild<ui::FormTextField*>(focusedField); field && field->input()) {
      QWidget* input = field->input();
      input->setFocus(Qt::OtherFocusReason);
      if (auto* line = qobject_cast<QLineEdit*>(input)) line->setCursorPosition(focusedCursor);
      if (auto* area = qobject_cast<QPlainTextEdit*>(input)) {
        QTextCursor cursor = area->textCursor();
        // characterCount() includes the closing paragraph mark, so the last valid position is one
        // less: the text "abc" counts 4 and allows 0 to 3. Clamping keeps a remembered position of
        // 5 at 3, where an out-of-range one would be refused.
        cursor.setPosition(std::clamp(focusedCursor, 0, int(area->document()->characterCount()) - 1));
        area->setTextCursor(cursor);
      }
    }
  afterRefresh();
}

// ---- Kontakt & Adresse

PatientContactSection::PatientContactSection(PatientDetailViewModel& viewModel, QWidget* parent)
    : MasterDataSection(viewModel, QStringLiteral("contactSection"), QStringLiteral("Kontakt & Adresse"),
                        QStringLiteral("Erreichbarkeit"), parent) {
  refresh();
}

// The marks depend on what is typed, so the rule's result is part of the key. With highlighting
// on, both contact fields blank, several therapists and no offers the key is "100"; one character
// in either field makes it "000", and the next refresh draws the card without those marks.
QString PatientContactSection::shapeKey() const {
  const QString phone = viewModel_.text(PatientTextField::phoneNumber), email = viewModel_.text(PatientTextField::email);
  return QStringLiteral("%1%2%3")
      .arg(contactFieldsMarked(viewModel_.state().highlightMissingFields, phone, email))
      .arg(viewModel_.hasSingleTherapist())
      .arg(viewModel_.state().streetSuggestions.size());
}

// One method draws two quite different contents: copies of the values in the read view, inputs
// bound to the controllers in the form. A field added to one branch usually needs its counterpart
// in the other.
QWidget* PatientContactSection::buildContent() {
  PatientDetailViewModel& c = viewModel_;
  const auto& s = c.state();
  auto* box = new QWidget;
  QVBoxLayout* col = column(box);
  const bool single = c.hasSingleTherapist();
  if (!s.patientEditMode) {
    // Editing has to start before the focus is requested, because the inputs that the focus
    // targets are bound to exist in the form and not in the read view.
    const auto editFocus = [&c](PatientFocus f) {
      return [&c, f] {
        c.startEditing();
        c.focusTarget(f).request();
      };
    };
    // A value shows as a read-only contact field (its menu of calling or
    // writing); a tap on it starts editing. Without a value, a prompt row.
    const auto contact = [&](const QString& label, PatientTextField field, PatientFocus focus, ui::ContactKind kind,
                             const char* hint, QWidget* box) {
      const QString value = c.text(field).trimmed();
      // Both returns are cast to QWidget* because the lambda's return type is deduced and has to
      // be the same in each.
      if (value.isEmpty()) return static_cast<QWidget*>(valueRow(label, std::nullopt, editFocus(focus)));
      ui::FormTextFieldParams p;
      p.label = label;
      // A copy of the text is enough here, as the read view is drawn anew on each change.
      p.initialText = value;
      p.displayMode = true;
      p.contactKind = kind;
      p.autofillHints = QStringList{QString::fromLatin1(hint)};
      p.onTap = [&c] { c.startEditing(); };
      auto* f = new ui::FormTextField(p, box);
      f->setObjectName(QStringLiteral("display_") + label);
      return static_cast<QWidget*>(f);
    };
    col->addWidget(contact(QStringLiteral("E-Mail"), PatientTextField::email, PatientFocus::email,
                           ui::ContactKind::email, "email", box));
    col->addWidget(contact(QStringLiteral("Telefonnummer"), PatientTextField::phoneNumber, PatientFocus::phoneNumber,
                           ui::ContactKind::phone, "telephoneNumber", box));
    QStringList address;
    // The outer trim removes the blank that is left when street or house number is missing. A
    // street "Ring" without a number and a city "Ulm" without a postcode end up as "Ring, Ulm"; if
    // both lines are empty, the prompt row takes their place.
    const QString line1 =
        (c.text(PatientTextField::street).trimmed() + QLatin1Char(' ') + c.text(PatientTextField::houseNumber).trimmed())
            .trimmed();
    const QString line2 =
        (c.text(PatientTextField::zip).trimmed() + QLatin1Char(' ') + c.text(PatientTextField::city).trimmed()).trimmed();
    if (!line1.isEmpty()) address << line1;
    if (!line2.isEmpty()) address << line2;
    if (address.isEmpty()) {
      col->addWidget(valueRow(QStringLiteral("Adresse"), std::nullopt, editFocus(PatientFocus::street)));
    } else {
      ui::FormTextFieldParams p;
      p.label = QStringLiteral("Adresse");
      p.initialText = address.join(QStringLiteral(", "));
      p.displayMode = true;
      p.contactKind = ui::ContactKind::address;
      auto* f = new ui::FormTextField(p, box);
      f->setObjectName(QStringLiteral("display_Adresse"));
      col->addWidget(f);
    }
    // With a single therapist the doctor's row is left out, here and in the form below.
    if (!single)
      col->addWidget(valueRow(QStringLiteral("Hausarzt"), c.text(PatientTextField::doctor), [&c] { c.startEditing(); }));
    return box;
  }
  auto* note = new QLabel(QStringLiteral("E-Mail oder Telefonnummer — mindestens eines von beiden"));
  note->setWordWrap(true);
  col->addWidget(note);
  // Worked out once and used for both inputs, so that they are marked and unmarked together.
  const bool contactMarked = contactFieldsMarked(s.highlightMissingFields, c.text(PatientTextField::phoneNumber),
                                                 c.text(PatientTextField::email));
  col->addWidget(input(c, QStringLiteral("E-Mail"), PatientTextField::email, focusorder::email, contactMarked,
                       PatientFocus::email, {}, ui::ContactKind::email));
  // Handlers that may run later hold the view model through a QPointer, which turns null when it
  // is destroyed, and they do nothing in that case.
  QPointer<PatientDetailViewModel> model(&c);
  col->addWidget(input(c, QStringLiteral("Telefonnummer"), PatientTextField::phoneNumber, focusorder::phone,
                       contactMarked, PatientFocus::phoneNumber, [model](const QString& phone) -> std::optional<QString> {
                         if (!model) return std::nullopt;
                         // The phone number comes from the field being checked, the e-mail from
                         // its controller at that moment. The e-mail input has no validator here,
                         // so the message stands under the phone number alone.
                         return phoneOrEmailMessage(phone, model->text(PatientTextField::email));
                       }, ui::ContactKind::phone));
  const bool marked = s.highlightMissingFields;
  pair(col, input(c, QStringLiteral("Postleitzahl"), PatientTextField::zip, focusorder::zip, marked, PatientFocus::zip),
       input(c, QStringLiteral("Stadt"), PatientTextField::city, focusorder::city, marked));
  ui::FormTextField* street =
      input(c, QStringLiteral("Straße"), PatientTextField::street, focusorder::street, marked, PatientFocus::street);
  pair(col, street,
       input(c, QStringLiteral("Hausnummer"), PatientTextField::houseNumber, focusorder::houseNumber, marked,
             PatientFocus::houseNumber));
  if (!s.streetSuggestions.isEmpty()) {
    QStringList names;
    for (const ui::StreetSuggestion& offer : s.streetSuggestions) names << offer.name;
    // The handler keeps its own copy of the offers, so the index of a tapped button fits the list
    // the buttons were made from even if the state has moved on. value(i) yields a default offer
    // for an index out of range.
    const QList<ui::StreetSuggestion> offers = s.streetSuggestions;
    col->addWidget(offerRow(names, [model, offers](int i) {
      if (model) model->selectStreet(offers.value(i));
    }));
  }
  if (!single)
    col->addWidget(input(c, QStringLiteral("Hausarzt"), PatientTextField::doctor, focusorder::doctor, false,
                         PatientFocus::doctor));
  return box;
}

// ---- Terminpräferenz

PatientPreferenceSection::PatientPreferenceSection(PatientDetailViewModel& viewModel, QWidget* parent)
    : MasterDataSection(viewModel, QStringLiteral("preferenceSection"), QStringLiteral("Terminpräferenz"),
                        QStringLiteral("Wunsch des Patienten"), parent) {
  refresh();
}

// Holds what the therapist choice is drawn from: the selection, the number of therapists and the
// gender wish that filters them. With nobody selected, three therapists and no wish it reads
// "-1/3/0/". The availability text is left out, since its controller carries it. The wish is
// filled in last because a "%" in it cannot then be taken for a later placeholder.
QString PatientPreferenceSection::shapeKey() const {
  const auto& s = viewModel_.state();
  return QStringLiteral("%1/%2/%3/%4")
      .arg(s.selectedTherapist && s.selectedTherapist->id ? *s.selectedTherapist->id : -1)
      .arg(s.therapists.size())
      .arg(viewModel_.hasSingleTherapist())
      .arg(s.patient ? s.patient->patient.preferredTherapistGender.value_or(QString()) : QString());
}

// Turns the view model's request into one opened menu. The flag openScheduled_ holds back further
// refreshes that arrive before the timer has fired and would each schedule another opening.
void PatientPreferenceSection::afterRefresh() {
  if (!viewModel_.state().therapistPickerRequested || openScheduled_) return;
  // The choice exists in the form, and just with more than one therapist. If it is not there yet,
  // nothing is scheduled and the next refresh tries again.
  auto* choice = content_ ? content_->findChild<ui::SelectFieldBase*>(QStringLiteral("choice_Therapeut")) : nullptr;
  if (!choice) return;
  // After the frame that shows the request: clear it, then open the choice
  // where it stands; one request, one opening.
  openScheduled_ = true;
  QPointer<PatientPreferenceSection> self(this);
  QPointer<ui::SelectFieldBase> field(choice);
  QTimer::singleShot(0, this, [self, field] {
    if (!self) return;
    self->openScheduled_ = false;
    self->viewModel_.republishState();
    // Checked after the state was published again, as that can set off a refresh. While edit mode,
    // highlighting and shape stay the same the card is kept, and the pointer still means the
    // choice on screen.
    if (field) {
      field->openMenu();
      ++self->openings_;
    }
  });
}

QWidget* PatientPreferenceSection::buildContent() {
  PatientDetailViewModel& c = viewModel_;
  const auto& s = c.state();
  auto* box = new QWidget;
  QVBoxLayout* col = column(box);
  const bool single = c.hasSingleTherapist();
  if (!s.patientEditMode) {
    col->addWidget(valueRow(QStringLiteral("Verfügbarkeit"), c.text(PatientTextField::availability),
                            [&c] { c.startEditing(); }));
    // A tap here asks for editing and for the picker in one go; afterRefresh() opens the menu once
    // the form is drawn.
    if (!single)
      col->addWidget(valueRow(QStringLiteral("Therapeut"),
                              s.selectedTherapist ? std::optional(ui::therapistFullName(*s.selectedTherapist))
                                                  : std::nullopt,
                              [&c] { c.startEditWithTherapistPicker(); }));
    return box;
  }
  // Several wishes are often written one per line.
  col->addWidget(input(c, QStringLiteral("Verfügbarkeit (z. B. Jeden Mittwoch und Freitag ab 17 Uhr)"),
                       PatientTextField::availability, focusorder::availability, false, PatientFocus::availability, {},
                       ui::ContactKind::none, 4));
  if (!single) {
    // Filtered against the stored patient and not the edits in the form, so the therapist assigned
    // in the record remains on offer after another one is picked.
    const QList<Therapist> choices = selectableTherapists(s.therapists, c.storedPatient());
    ui::SelectField<Therapist>::Params p;
    p.options.label = QStringLiteral("Therapeut");
    p.options.onDarkSurface = true;
    p.items = choices;
    // The selection is looked up by id among the items offered. If it is not one of them, the
    // choice shows no value, while the state keeps its therapist.
    if (s.selectedTherapist) {
      for (const Therapist& t : choices)
        if (t.id == s.selectedTherapist->id) p.value = t;
    }
    p.itemLabel = [](const Therapist& t) { return ui::therapistFullName(t); };
    QPointer<PatientDetailViewModel> model(&c);
    p.onChanged = [model](std::optional<Therapist> t) {
      // The state gets its own shared copy, so it does not depend on this card's list; clearing
      // the choice hands over null.
      if (model) model->setSelectedTherapist(t ? std::make_shared<const Therapist>(*t) : nullptr);
    };
    auto* choice = new ui::SelectField<Therapist>(p);
    choice->setObjectName(QStringLiteral("choice_Therapeut"));
    choice->setProperty("focusOrder", focusorder::therapist);
    col->addWidget(choice);
  }
  return box;
}

// ---- Versicherung

PatientInsuranceSection::PatientInsuranceSection(PatientDetailViewModel& viewModel, QWidget* parent)
    : MasterDataSection(viewModel, QStringLiteral("insuranceSection"), QStringLiteral("Versicherung"),
                        QStringLiteral("Abrechnungsrelevant"), parent) {
  refresh();
}

// Type, Beihilfe, exemption and date are part of the key because their fields take the value from
// the state when drawn. With nothing chosen, statutory billing on and no offers it reads
// "-1/0/0/-1/1/". The insurers' names come last, so that a "%" in one of them is not taken for a
// placeholder still to be filled.
QString PatientInsuranceSection::shapeKey() const {
  const auto& s = viewModel_.state();
  return QStringLiteral("%1/%2/%3/%4/%5/%6")
      .arg(s.insuranceType ? int(*s.insuranceType) : -1)
      .arg(s.beihilfe)
      .arg(s.coPaymentExempt)
      .arg(s.coPaymentExemptUntil ? s.coPaymentExemptUntil->microsecondsSinceEpoch() : -1)
      .arg(viewModel_.gkvEnabled())
      .arg(s.insuranceSuggestions.join(QLatin1Char('|')));
}

QWidget* PatientInsuranceSection::buildContent() {
  PatientDetailViewModel& c = viewModel_;
  const auto& s = c.state();
  auto* box = new QWidget;
  QVBoxLayout* col = column(box);
  // Worked out before the branches, so the read view and the form show the same rows for the same
  // state.
  const InsuranceRows rows = insuranceRowsFor(s.insuranceType, c.gkvEnabled(), s.coPaymentExempt);
  const auto edit = [&c] { c.startEditing(); };
  if (!s.patientEditMode) {
    pair(col,
         valueRow(QStringLiteral("Versichert"),
                  s.insuranceType ? std::optional(insuranceTypeLabel(*s.insuranceType)) : std::nullopt, edit),
         valueRow(QStringLiteral("Versicherung"), c.text(PatientTextField::insuranceCompany), edit));
    if (rows.insuranceNumber)
      col->addWidget(valueRow(QStringLiteral("Versichertennummer"), c.text(PatientTextField::insuranceNumber), edit));
    if (rows.beihilfe) col->addWidget(valueRow(QStringLiteral("Beihilfe"), yesNo(s.beihilfe), edit));
    if (rows.coPaymentExempt)
      col->addWidget(valueRow(QStringLiteral("Zuzahlungsbefreit"), yesNo(s.coPaymentExempt), edit));
    if (rows.exemptUntil) {
      const std::optional<QDate> until = qdateOf(s.coPaymentExemptUntil);
      col->addWidget(valueRow(QStringLiteral("Befreiung gültig bis"),
                              until ? std::optional(until->toString(QStringLiteral("dd.MM.yyyy"))) : std::nullopt, edit,
                              QStringLiteral("Hinzufügen (optional)")));
    }
    const QString insured = c.text(PatientTextField::insuredPerson);
    // The differing insured person takes up a row in the read view just when there is one; the
    // form has the input in any case, so that one can be entered.
    if (!insured.isEmpty()) col->addWidget(valueRow(QStringLiteral("Versicherter (falls abweichend)"), insured, edit));
    return box;
  }
  QPointer<PatientDetailViewModel> model(&c);
  ui::SelectField<InsuranceType>::Params type;
  type.options.label = QStringLiteral("Versichert");
  type.options.onDarkSurface = true;
  type.items = insuranceTypesFor(c.gkvEnabled(), c.privateInsuranceOffered(), s.insuranceType);
  type.value = s.insuranceType;
  type.itemLabel = [](const InsuranceType& t) { return insuranceTypeLabel(t); };
  type.onChanged = [model](std::optional<InsuranceType> t) {
    // A new type changes the shape key, so the next refresh replaces this card with one that has
    // the rows of that type. The old card is deleted later, which lets this handler finish inside
    // it.
    if (model) model->setInsuranceType(t);
  };
  auto* typeField = new ui::SelectField<InsuranceType>(type);
  typeField->setObjectName(QStringLiteral("choice_Versichert"));
  typeField->setProperty("focusOrder", focusorder::insuranceType);
  const bool marked = s.highlightMissingFields;
  ui::FormTextField* insurer = input(c, QStringLiteral("Versicherung"), PatientTextField::insuranceCompany,
                                     focusorder::insuranceCompany, marked, PatientFocus::insuranceCompany);
  pair(col, typeField, insurer);
  if (!s.insuranceSuggestions.isEmpty()) {
    // The offers under "Versicherung"; a choice moves on to the number.
    const QStringList names = s.insuranceSuggestions.mid(0, 4);
    col->addWidget(offerRow(names, [model, names](int i) {
      if (!model) return;
      // The text is set in the controller rather than in the field, so that the view model and the
      // input both have it before the focus moves on.
      model->controller(PatientTextField::insuranceCompany).setText(names.value(i));
      model->focusInsuranceNumber();
    }));
  }
  if (rows.insuranceNumber)
    col->addWidget(input(c, QStringLiteral("Versichertennummer"), PatientTextField::insuranceNumber,
                         focusorder::insuranceNumber, marked, PatientFocus::insuranceNumber));
  if (rows.beihilfe)
    col->addWidget(yesNoChoice(QStringLiteral("Beihilfe"), s.beihilfe, focusorder::beihilfe, [model](bool v) {
      if (model) model->setBeihilfe(v);
    }));
  if (rows.coPaymentExempt)
    col->addWidget(yesNoChoice(QStringLiteral("Zuzahlungsbefreit"), s.coPaymentExempt, focusorder::coPaymentExempt,
                               [model](bool v) {
                                 if (model) model->setCoPaymentExempt(v);
                               }));
  if (rows.exemptUntil) {
    ui::DateFieldParams p;
    p.label = QStringLiteral("Befreiung gültig bis");
    p.onDarkSurface = true;
    p.value = qdateOf(s.coPaymentExemptUntil);
    p.lastDate = latestExemptionDate(QDate::currentDate());
    p.onChanged = [model](QDate d) {
      // The picked day is stored as a local date and time, and qdateOf() takes the same day back
      // out of it when the card is drawn again.
      if (model) model->setCoPaymentExemptUntil(DateTime::local(d.year(), d.month(), d.day()));
    };
    auto* date = new ui::DateField(p);
    date->setObjectName(QStringLiteral("date_Befreiung"));
    date->setProperty("focusOrder", focusorder::exemptUntil);
    col->addWidget(date);
  }
  col->addWidget(input(c, QStringLiteral("Versicherter (falls abweichend)"), PatientTextField::insuredPerson,
                       focusorder::insuredPerson, false));
  return box;
}

// ---- Empfehlungen

PatientReferralSection::PatientReferralSection(PatientDetailViewModel& viewModel, QWidget* parent)
    : MasterDataSection(viewModel, QStringLiteral("referralSection"), QStringLiteral("Empfehlungen"),
                        QStringLiteral("Aus dem Fragebogen"), parent) {
  refresh();
}

// Counts the referrals not contacted yet; badge and outline both rest on it, so they come and go
// together.
int PatientReferralSection::openCount() const {
  int open = 0;
  for (const PatientReferral& r : viewModel_.state().referrals) open += r.contacted ? 0 : 1;
  return open;
}

// Lists each referral's id, state and texts, closed by the control character 0x1F, which is not
// expected in a name. An open referral 5 called "Ada" without phone or e-mail gives "5-Ada" and
// that character; once contacted it gives "5+Ada", which redraws the chip also while the form is
// in edit mode.
QString PatientReferralSection::shapeKey() const {
  QString key;
  for (const PatientReferral& r : viewModel_.state().referrals)
    key += QString::number(r.id.value_or(0)) + (r.contacted ? u'+' : u'-') + r.name + r.phone.value_or(QString()) +
           r.email.value_or(QString()) + QChar(0x1F);
  return key;
}

std::optional<int> PatientReferralSection::badge() const { return openCount(); }
bool PatientReferralSection::highlighted() const { return openCount() > 0; }

// Hides the whole section when there are no referrals, and brings it back when some arrive, as
// refresh() calls this whether or not it rebuilds the card.
void PatientReferralSection::afterRefresh() { setVisible(!viewModel_.state().referrals.isEmpty()); }

QWidget* PatientReferralSection::buildContent() {
  auto* box = new QWidget;
  QVBoxLayout* col = column(box);
  QPointer<PatientDetailViewModel> model(&viewModel_);
  for (const PatientReferral& r : viewModel_.state().referrals) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("referral_%1").arg(r.id.value_or(0)));
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new QLabel(r.name));
    QStringList ways;
    // Blank entries are left out, so the separating dot stands just between two real ways of
    // contact.
    for (const std::optional<QString>& way : {r.phone, r.email})
      if (way && !way->trimmed().isEmpty()) ways << way->trimmed();
    if (!ways.isEmpty()) {
      auto* contact = new QLabel(ways.join(QStringLiteral(" · ")));
      contact->setObjectName(QStringLiteral("referral-contact"));
      texts->addWidget(contact);
    }
    line->addLayout(texts, 1);
    ui::PillParams chip;
    chip.isButton = true;
    chip.label = r.contacted ? QStringLiteral("Kontaktiert") : QStringLiteral("Offen");
    chip.buttonColor = r.contacted ? kGreen : kRed;
    // The referral is copied into the handler, as the loop's reference points into the state,
    // which may have been replaced by the time of the tap.
    chip.onPressed = [model, r] {
      if (model) ui::launch(model->toggleReferralContacted(r), model);
    };
    auto* pill = new ui::Pill(std::move(chip));
    pill->setObjectName(QStringLiteral("referral-chip"));
    line->addWidget(pill, 0, Qt::AlignVCenter);
    col->addWidget(row);
  }
  return box;
}

// ---- Datenschutz & Einwilligungen

PatientConsentSection::PatientConsentSection(PatientDetailViewModel& viewModel, QWidget* parent)
    : MasterDataSection(viewModel, QStringLiteral("consentSection"), QStringLiteral("Datenschutz & Einwilligungen"),
                        QStringLiteral("Unterschriften & Dokumente"), parent) {
  refresh();
}

// The order matters: buildContent() reads the results by index next to its own list of kinds,
// first "datenschutz", then "einwilligung". A further document has to be added at the same place
// in both.
QList<ConsentStatus> PatientConsentSection::statuses() const {
  const auto& s = viewModel_.state();
  // The consent as the patient would sign it today: with the blocks of the booked treatments.
  const QSet<qint64> treatments = activeTreatmentIdsOf(s.allAppointments, DateTime::now());
  return {consentStatusOf(QStringLiteral("datenschutz"), s.signatures, s.officeDocuments, viewModel_.office(), treatments),
          consentStatusOf(QStringLiteral("einwilligung"), s.signatures, s.officeDocuments, viewModel_.office(), treatments)};
}

ConsentSummary PatientConsentSection::summary() const {
  return consentSummary(statuses(), viewModel_.isTherapistAccess());
}

// For someone acting as therapist this is 0, which refresh() shows as no badge.
std::optional<int> PatientConsentSection::badge() const { return summary().badge; }
bool PatientConsentSection::highlighted() const { return summary().needsAttention; }

QString PatientConsentSection::shapeKey() const {
  QString key;
  for (ConsentStatus st : statuses()) key += QString::number(int(st));
  const auto& s = viewModel_.state();
  key += QLatin1Char('/') + QString::number(viewModel_.isTherapistAccess());
  // Whether a consent was confirmed on paper changes just the chip's tooltip and not its status,
  // so it needs its own place in the key.
  key += QLatin1Char('/') + QString::number(consentConfirmedOnPaper(QStringLiteral("datenschutz"), s.signatures)) +
         QString::number(consentConfirmedOnPaper(QStringLiteral("einwilligung"), s.signatures));
  return key;
}

QWidget* PatientConsentSection::buildContent() {
  const auto& s = viewModel_.state();
  auto* box = new QWidget;
  QVBoxLayout* col = column(box);
  const QList<ConsentStatus> st = statuses();
  const ConsentSummary sum = consentSummary(st, viewModel_.isTherapistAccess());
  const QStringList kinds{QStringLiteral("datenschutz"), QStringLiteral("einwilligung")};
  for (int i = 0; i < kinds.size(); ++i) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("consent_") + kinds[i]);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(consentDocumentLabel(kinds[i])), 1);
    // The attention flag serves as the chips' warning colour: an open consent is red for the
    // practice and blue for someone acting as therapist, who gets neither badge nor outline
    // either.
    const ConsentChip chip = consentChipFor(st[i], sum.needsAttention, consentConfirmedOnPaper(kinds[i], s.signatures));
    line->addWidget(ui::makeStatusChip(chip.label, chip.colour, std::nullopt, false, false, chip.tooltip));
    col->addWidget(row);
  }
  // The card's buttons share one row, so that the card is as tall with the
  // questionnaire's button as without it.
  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  // Needs a patient that already has an id and at least one declaration still open; otherwise
  // there is nothing to confirm.
  if (viewModel_.patientId() && !viewModel_.openDeclarations().isEmpty()) {
    QPointer<PatientDetailViewModel> model(&viewModel_);
    // The content box serves as the dialog's owner. Once a rebuild has deleted it, the pointer is
    // null and a late tap opens nothing.
    QPointer<QWidget> owner(box);
    ui::ButtonParams paper;
    paper.label = QStringLiteral("Zugestimmt markieren");
    paper.onPressed = [model, owner] {
      if (!model || !owner) return;
      ui::AppDialogParams confirm;
      confirm.title = QStringLiteral("Zugestimmt markieren?");
      confirm.message = QStringLiteral(
          "Der Patient hat die offenen Erklärungen auf Papier unterschrieben. Die Zustimmung wird mit heutigem "
          "Datum vermerkt.\n\nBitte das unterschriebene Dokument danach im Tab „Bilder / Videos / Dokumente\" "
          "des Patienten hochladen (er öffnet sich gleich) — vollständig, einschließlich der "
          "Datenschutzerklärung und der Einwilligungserklärung, die für Tolvane gelten.");
      confirm.confirmLabel = QStringLiteral("Bestätigen");
      confirm.cancelLabel = QStringLiteral("Abbrechen");
      // The consent is recorded on confirmation and not on the first tap. The view model is
      // checked again, because it may have gone while the dialog was open.
      confirm.onConfirm = [model] {
        if (model) ui::launch(model->recordPaperConsent(), model);
      };
      ui::AppDialog::open(owner, std::move(confirm));
    };
    auto* button = new ui::AppButton(ui::ButtonKind::outline, paper);
    button->setObjectName(QStringLiteral("consent-paper"));
    buttons->addWidget(button);
  }
  if (viewModel_.patientId() && hasQuestionnaireStarter()) {
    // The patient fills in the questionnaire (and signs) on this device or
    // by the practice's code on their own phone.
    QPointer<PatientDetailViewModel> model(&viewModel_);
    QPointer<QWidget> owner(box);
    ui::ButtonParams link;
    link.label = QStringLiteral("Fragebogen");
    link.onPressed = [model, owner] {
      if (model && owner) model->createQuestionnaireLink(owner);
    };
    auto* button = new ui::AppButton(ui::ButtonKind::outline, link);
    button->setObjectName(QStringLiteral("consent-questionnaire"));
    buttons->addWidget(button);
  }
  // The count is taken before the stretch is added, as a stretch counts as an item too.
  if (buttons->count() > 0) {
    buttons->addStretch(1);
    col->addLayout(buttons);
  } else {
    // The layout has no parent yet, so nothing else would delete it. Adding it empty would also
    // cost the column one more gap of spacing.
    delete buttons;
  }
  return box;
}

// ---- Verwaltung

PatientAdminSection::PatientAdminSection(PatientDetailViewModel& viewModel, std::function<void()> onDelete, QWidget* parent)
    : MasterDataSection(viewModel, QStringLiteral("adminSection"), QStringLiteral("Verwaltung"), QString(), parent),
      onDelete_(std::move(onDelete)) {
  // Called after onDelete_ has been set in the initialiser list; buildContent() looks at it to
  // decide on the delete button, and the key does not cover it.
  refresh();
}

// The permission and the patient's id decide which buttons there are: "1/42" for patient 42 with
// the right to delete, "0/0" without the right and without a stored patient.
QString PatientAdminSection::shapeKey() const {
  const Patient* patient = viewModel_.storedPatient();
  return QString::number(viewModel_.canDeleteRecords()) + QLatin1Char('/') +
         QString::number(patient ? patient->id.value_or(0) : 0);
}

QWidget* PatientAdminSection::buildContent() {
  auto* box = new QWidget;
  // The buttons wrap onto a second line in a narrow column.
  auto* line = new ui::FlowLayout(12, 12, box);
  line->setContentsMargins(0, 0, 0, 0);
  QPointer<PatientDetailViewModel> model(&viewModel_);
  QPointer<PatientAdminSection> self(this);
  ui::ButtonParams settings;
  settings.label = QStringLiteral("Einstellungen");
  settings.icon = kAdminIcon;
  // Both pointers are checked, since the sheet needs the section as its owner and the view model
  // for its data.
  settings.onPressed = [self, model] {
    if (self && model) openPatientSettings(self, *model);
  };
  auto* settingsButton = new ui::AppButton(ui::ButtonKind::outline, settings);
  settingsButton->setObjectName(QStringLiteral("adminSettings"));
  line->addWidget(settingsButton);
  // The record's history stands with the other record-keeping actions; the
  // history area still decides whether this role may read it.
  const Patient* patient = viewModel_.storedPatient();
  if (viewModel_.canDeleteRecords() && patient && patient->id)
    if (QWidget* history = shell::changeHistoryButton(QStringLiteral("patient"), patient->id)) {
      line->addWidget(history);
      shell::followViewPlace(history);
    }
  // The button needs both the permission and a handler; a page that passes no handler gets none. A
  // stored patient is not asked for here, unlike for the history.
  if (viewModel_.canDeleteRecords() && onDelete_) {
    ui::ButtonParams remove;
    remove.label = QStringLiteral("Löschen");
    remove.icon = ui::icons::deleteIcon;
    remove.onPressed = onDelete_;
    auto* removeButton = new ui::AppButton(ui::ButtonKind::outline, remove);
    removeButton->setObjectName(QStringLiteral("adminDelete"));
    line->addWidget(removeButton);
    // The window tests find the buttons where the scrolled page has put them.
    shell::followViewPlace(removeButton);
  }
  return box;
}

}  // namespace tolvane::patients
