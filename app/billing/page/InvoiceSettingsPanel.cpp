/*
 * Shows the invoice settings as two cards, each a stack with a read-only page and an edit page.
 * The last practice row is held in office_, the loaded form values with the current switch
 * settings in stored_, and flags tell per card whether it is being edited or saved. Handlers
 * change these or the fields and then call refresh(), which redraws both cards. Saves run through
 * the view model, whose answer comes back in a callback that clears the flag. Each card has its
 * own edit, so one can be open or saving while the other is not.
 */
#include "billing/page/InvoiceSettingsPanel.h"

#include "billing/InvoiceNumberSettings.h"
#include "billing/overview/InvoiceViewModel.h"
#include "core/ServiceLocator.h"
#include "model/BankLinkState.h"
#include "model/InvoiceTexts.h"
#include "ui/Launch.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Toast.h"
#include "ui/text/ThemedText.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolvane::billing {

namespace {

// The grey is derived from the label's own palette colour, lightened by 60 %, so it starts from
// the theme's text colour rather than a fixed one.
QLabel* help(const QString& text, QWidget* parent) {
  auto* l = new QLabel(text, parent);
  l->setWordWrap(true);
  QPalette p = l->palette();
  p.setColor(QPalette::WindowText, p.color(QPalette::WindowText).lighter(160));
  l->setPalette(p);
  return l;
}

// Starts hidden; refresh() shows it once checkReminderForm has a text for its field.
QLabel* errorLabel(QWidget* parent) {
  auto* l = new QLabel(parent);
  l->setStyleSheet(QStringLiteral("color: #C34A36;"));
  l->hide();
  return l;
}

// QFont reports -1 for the size unit it was not set in, so just the unit in use is raised: 14 px
// with a delta of 2 becomes 16 px. A delta of 0 changes the weight alone.
QLabel* headingLabel(const QString& text, int pointDelta = 1) {
  auto* l = new QLabel(text);
  QFont f = l->font();
  f.setWeight(QFont::DemiBold);
  // The theme sets its fonts in pixels.
  if (f.pixelSize() > 0)
    f.setPixelSize(f.pixelSize() + pointDelta);
  else if (f.pointSize() > 0)
    f.setPointSize(f.pointSize() + pointDelta);
  l->setFont(f);
  return l;
}

QWidget* card(const QString& title, const QString& subtitle, QWidget* body) {
  auto* inner = new QWidget;
  auto* column = new QVBoxLayout(inner);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(headingLabel(title, 2));
  if (!subtitle.isEmpty()) column->addWidget(help(subtitle, inner));
  column->addSpacing(8);
  column->addWidget(body);
  ui::AppCardParams params;
  params.padding = QMargins(16, 16, 16, 16);
  return new ui::AppCard(params, inner);
}

// The validator keeps out signs, commas and letters but lets an empty field and any number of
// digits through. Those cases are left to dayCount, which refuses the empty text and a number
// beyond qint64.
QLineEdit* dayField(QWidget* parent) {
  auto* f = new QLineEdit(parent);
  f->setFixedWidth(220);
  f->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), f));
  f->setPlaceholderText(QStringLiteral("Tage"));
  return f;
}

}  // namespace

InvoiceSettingsPanel::InvoiceSettingsPanel(InvoiceViewModel* viewModel, QWidget* parent) : QWidget(parent), viewModel_(viewModel) {
  setObjectName(QStringLiteral("invoice_settings_panel"));
  // The cards scroll as one column when the window is low.
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(16);
  // Both cards have to be built before resetFromOffice() runs below: it fills the counter field
  // too, and its refresh() touches widgets of both cards through their member pointers.
  column->addWidget(buildReminderCard());
  column->addWidget(buildCounterCard());
  column->addStretch(1);
  cards_ = column;
  scroll->setWidget(content);
  outer->addWidget(scroll);
  // The state holds the row behind a shared pointer that can be null; the panel keeps its own
  // copy. Without a row, the form shows the fallbacks of reminderFormOf and the edit buttons are
  // off.
  if (viewModel_ && viewModel_->state().office) office_ = *viewModel_->state().office;
  resetFromOffice();
}

// Replaces the card set before; null just removes it. The stretch is the last layout item, so
// inserting at count() - 1 puts the card directly before it: with two cards and the stretch,
// count() is 3 and the new card gets index 2.
void InvoiceSettingsPanel::setExtraCard(QWidget* card) {
  if (extraCard_) extraCard_->deleteLater();
  extraCard_ = card;
  if (card) cards_->insertWidget(cards_->count() - 1, card);  // above the stretch
}

QWidget* InvoiceSettingsPanel::buildReminderCard() {
  reminderStack_ = new QStackedWidget;
  // The order matters: refresh() picks index 0 for reading and index 1 for editing.
  reminderStack_->addWidget(buildReminderView());
  reminderStack_->addWidget(buildReminderForm());
  return card(QStringLiteral("Zahlungsfristen & Erinnerungen"),
              QStringLiteral("Fristen, Mahngebühr und automatischer Versand"), reminderStack_);
}

// The read-only rows.
QWidget* InvoiceSettingsPanel::buildReminderView() {
  auto* view = new QWidget;
  auto* viewColumn = new QVBoxLayout(view);
  viewColumn->setContentsMargins(0, 0, 0, 0);
  viewRows_ = new QGridLayout;
  // Both lambdas below advance this one counter, so headings and rows follow each other in the
  // order of the calls. A heading spans both columns.
  int row = 0;
  auto heading = [&](QGridLayout* grid, const QString& text) {
    grid->addWidget(headingLabel(text), row++, 0, 1, 2);
  };
  // Stores the value label in the member passed as value, for refresh() to fill. Rows that pass
  // note start with an empty help text and hand out its label as well, because that text depends
  // on the bank link and is set later.
  auto viewRow = [&](const QString& label, const QString& helpText, QLabel*& value, QLabel** note = nullptr) {
    auto* left = new QWidget;
    auto* l = new QVBoxLayout(left);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(label));
    QLabel* h = help(helpText, left);
    l->addWidget(h);
    if (note) *note = h;
    h->setVisible(!helpText.isEmpty() || note);
    value = new QLabel;
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    viewRows_->addWidget(left, row, 0);
    viewRows_->addWidget(value, row++, 1);
  };
  heading(viewRows_, QStringLiteral("Fristen"));
  viewRow(QStringLiteral("Zahlungsziel"), QStringLiteral("Tage nach Rechnungsstellung bis zur Fälligkeit."), termValue_);
  viewRow(QStringLiteral("Frist bis Mahnung"), QStringLiteral("Tage nach der Zahlungserinnerung bis zur Mahnung."),
          untilValue_);
  viewRow(QStringLiteral("Mahnfrist"),
          QStringLiteral("Tage nach der Mahnung; danach gilt die Rechnung als überfällig."), periodValue_);
  viewRow(QStringLiteral("Mahngebühr"), QStringLiteral("Wird bei der Mahnung auf die Rechnung aufgeschlagen."),
          feeValue_);
  heading(viewRows_, QStringLiteral("Automatischer Versand"));
  viewRow(QStringLiteral("Zahlungserinnerungen"), QString(), remindersValue_, &remindersNote_);
  viewRow(QStringLiteral("Mahnungen"), QString(), dunningValue_, &dunningNote_);
  viewRows_->setColumnStretch(0, 1);
  viewColumn->addLayout(viewRows_);
  auto* viewButtons = new QHBoxLayout;
  viewButtons->addStretch(1);
  editButton_ = new QPushButton(QStringLiteral("Bearbeiten"));
  editButton_->setObjectName(QStringLiteral("invoice_settings_edit"));
  connect(editButton_, &QPushButton::clicked, this, &InvoiceSettingsPanel::startEditing);
  viewButtons->addWidget(editButton_);
  viewColumn->addLayout(viewButtons);
  return view;
}

// The form.
QWidget* InvoiceSettingsPanel::buildReminderForm() {
  int row = 0;
  auto heading = [&](QGridLayout* grid, const QString& text) {
    grid->addWidget(headingLabel(text), row++, 0, 1, 2);
  };
  auto* form = new QWidget;
  auto* formColumn = new QVBoxLayout(form);
  formColumn->setContentsMargins(0, 0, 0, 0);
  auto* grid = new QGridLayout;
  // Listens to textEdited, which setText does not raise. Typing therefore checks the form again at
  // once, while resetFromOffice() can fill the fields one by one without a redraw on half-loaded
  // values.
  auto fieldRow = [&](const QString& label, const QString& helpText, QLineEdit* field, QLabel*& error) {
    auto* left = new QWidget;
    auto* l = new QVBoxLayout(left);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(label));
    l->addWidget(help(helpText, left));
    auto* right = new QWidget;
    auto* r = new QVBoxLayout(right);
    r->setContentsMargins(0, 0, 0, 0);
    r->addWidget(field, 0, Qt::AlignRight);
    error = errorLabel(right);
    r->addWidget(error, 0, Qt::AlignRight);
    grid->addWidget(left, row, 0);
    grid->addWidget(right, row++, 1);
    connect(field, &QLineEdit::textEdited, this, &InvoiceSettingsPanel::refresh);
  };
  heading(grid, QStringLiteral("Fristen"));
  termField_ = dayField(form);
  termField_->setObjectName(QStringLiteral("invoice_settings_payment_term"));
  untilField_ = dayField(form);
  periodField_ = dayField(form);
  periodField_->setObjectName(QStringLiteral("invoice_settings_dunning_period"));
  feeField_ = new QLineEdit(form);
  feeField_->setObjectName(QStringLiteral("invoice_settings_fee"));
  feeField_->setFixedWidth(220);
  feeField_->setPlaceholderText(QStringLiteral("€"));
  // Limits the characters, not the form: "1,,2" can still be typed, so whether the text is an
  // amount is decided by parseEuroToCents in checkReminderForm.
  feeField_->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,.]*")), feeField_));
  fieldRow(QStringLiteral("Zahlungsziel"), QStringLiteral("Tage nach Rechnungsstellung bis zur Fälligkeit."),
           termField_, termError_);
  fieldRow(QStringLiteral("Frist bis Mahnung"), QStringLiteral("Tage nach der Zahlungserinnerung bis zur Mahnung."),
           untilField_, untilError_);
  fieldRow(QStringLiteral("Mahnfrist"),
           QStringLiteral("Tage nach der Mahnung; danach gilt die Rechnung als überfällig."), periodField_,
           periodError_);
  fieldRow(QStringLiteral("Mahngebühr"), QStringLiteral("Wird bei der Mahnung auf die Rechnung aufgeschlagen."),
           feeField_, feeError_);
  heading(grid, QStringLiteral("Automatischer Versand"));
  // The help label stays empty here, since refresh() words it by the state of the bank link.
  auto switchRow = [&](const QString& label, QCheckBox*& box, QLabel*& helpLabel) {
    auto* left = new QWidget;
    auto* l = new QVBoxLayout(left);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(new QLabel(label));
    helpLabel = help(QString(), left);
    l->addWidget(helpLabel);
    box = new QCheckBox;
    grid->addWidget(left, row, 0);
    grid->addWidget(box, row++, 1, Qt::AlignRight);
  };
  switchRow(QStringLiteral("Zahlungserinnerungen automatisch senden"), remindersSwitch_, remindersHelp_);
  switchRow(QStringLiteral("Mahnungen automatisch senden"), dunningSwitch_, dunningHelp_);
  // A switch can change only while a bank link exists (it is locked otherwise).
  connect(remindersSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    // The choice goes into stored_ because form() reads it from there, not from the box. The
    // stored value of the practice changes only with a save.
    stored_.autoSendPaymentReminders = on;
    refresh();
  });
  connect(dunningSwitch_, &QCheckBox::toggled, this, [this](bool on) {
    stored_.autoSendDunning = on;
    refresh();
  });
  grid->setColumnStretch(0, 1);
  formColumn->addLayout(grid);
  auto* formButtons = new QHBoxLayout;
  formButtons->addStretch(1);
  cancelButton_ = new QPushButton(QStringLiteral("Abbrechen"));
  saveButton_ = new QPushButton(QStringLiteral("Speichern"));
  saveButton_->setObjectName(QStringLiteral("invoice_settings_save"));
  connect(cancelButton_, &QPushButton::clicked, this, [this] {
    // Cleared before the reset, whose refresh() then turns the stack back to the read-only page.
    // Typed values and switch changes are replaced by those of office_.
    editing_ = false;
    resetFromOffice();
  });
  connect(saveButton_, &QPushButton::clicked, this, &InvoiceSettingsPanel::saveSettings);
  formButtons->addWidget(cancelButton_);
  formButtons->addWidget(saveButton_);
  formColumn->addLayout(formButtons);
  return form;
}

QWidget* InvoiceSettingsPanel::buildCounterCard() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(help(QStringLiteral("Die Nummer entsteht aus Jahr, Monat und einem praxisweiten Zähler, der über "
                                        "den Monatswechsel weiterläuft. Vergeben wird sie erst beim Stellen der "
                                        "Rechnung."),
                         body));
  // As in the reminder card, index 0 is the read-only page and index 1 the edit, chosen by
  // counterEditing_.
  counterStack_ = new QStackedWidget;
  auto* view = new QWidget;
  auto* viewGrid = new QGridLayout(view);
  viewGrid->setContentsMargins(0, 0, 0, 0);
  viewGrid->addWidget(new QLabel(QStringLiteral("Nächste Rechnungsnummer")), 0, 0);
  counterExample_ = help(QString(), view);
  counterExample_->setObjectName(QStringLiteral("invoice_number_example"));
  viewGrid->addWidget(counterExample_, 1, 0);
  counterValue_ = new QLabel;
  QFont bold = counterValue_->font();
  bold.setWeight(QFont::DemiBold);
  counterValue_->setFont(bold);
  // Spans the rows of the title and the example, so the number stands centred beside both.
  viewGrid->addWidget(counterValue_, 0, 1, 2, 1, Qt::AlignRight | Qt::AlignVCenter);
  counterEdit_ = new QPushButton(QStringLiteral("Bearbeiten"));
  counterEdit_->setObjectName(QStringLiteral("invoice_number_edit"));
  viewGrid->addWidget(counterEdit_, 2, 1, Qt::AlignRight);
  viewGrid->setColumnStretch(0, 1);
  // Opens just this card's edit. The field needs no filling here: resetFromOffice(), setOffice()
  // and the cancel below keep it at the number of office_ while the edit is closed.
  connect(counterEdit_, &QPushButton::clicked, this, [this] {
    counterEditing_ = true;
    refresh();
  });
  counterStack_->addWidget(view);

  auto* edit = new QWidget;
  auto* editColumn = new QVBoxLayout(edit);
  editColumn->setContentsMargins(0, 0, 0, 0);
  editColumn->addWidget(headingLabel(QStringLiteral("Nächste Rechnungsnummer"), 0));
  editColumn->addWidget(help(QStringLiteral("Nur der Zähler hinter dem Bindestrich. Kleinere Werte als der aktuelle "
                                            "Stand werden nicht übernommen — die Reihe darf keine Nummer doppelt "
                                            "vergeben."),
                             edit));
  auto* editRow = new QHBoxLayout;
  counterField_ = new QLineEdit;
  counterField_->setObjectName(QStringLiteral("invoice_number_field"));
  counterField_->setPlaceholderText(QStringLiteral("Zähler"));
  counterField_->setFixedWidth(220);
  counterField_->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), counterField_));
  editRow->addWidget(counterField_);
  editRow->addStretch(1);
  counterCancel_ = new QPushButton(QStringLiteral("Abbrechen"));
  counterSave_ = new QPushButton(QStringLiteral("Speichern"));
  counterSave_->setObjectName(QStringLiteral("invoice_number_save"));
  editRow->addWidget(counterCancel_);
  editRow->addWidget(counterSave_);
  editColumn->addLayout(editRow);
  connect(counterCancel_, &QPushButton::clicked, this, [this] {
    // Takes the number from office_ as it is now, which may be newer than the one the edit was
    // opened with.
    counterField_->setText(QString::number(nextInvoiceNumberOf(office_)));
    counterEditing_ = false;
    refresh();
  });
  connect(counterSave_, &QPushButton::clicked, this, &InvoiceSettingsPanel::saveCounter);
  counterStack_->addWidget(edit);
  column->addWidget(counterStack_);
  return card(QStringLiteral("Rechnungsnummer"), QStringLiteral("Nummernreihe beim Umstieg fortsetzen"), body);
}

// Takes a newer practice row at any time, also during an edit. office_ is replaced in either case,
// but an open form keeps what was typed: with 21 typed over 14 and a row with 10 arriving, 21
// stays and "Abbrechen" then shows 10. While just the settings form is open, the counter field
// still follows the row.
void InvoiceSettingsPanel::setOffice(const std::optional<Office>& office) {
  office_ = office;
  if (!editing_)
    resetFromOffice();
  else if (!counterEditing_)
    counterField_->setText(QString::number(nextInvoiceNumberOf(office_)));
  refresh();
}

// The texts are passed on as typed, untrimmed and unchecked; both refresh() and saveSettings()
// send them through checkReminderForm, so the button and the save follow the same rules.
ReminderForm InvoiceSettingsPanel::form() const {
  ReminderForm f;
  f.paymentTermDays = termField_->text();
  f.daysUntilDunning = untilField_->text();
  f.dunningPeriodDays = periodField_->text();
  f.fee = feeField_->text();
  // The held values, also while the switches show off without a bank link.
  f.autoSendPaymentReminders = stored_.autoSendPaymentReminders;
  f.autoSendDunning = stored_.autoSendDunning;
  return f;
}

// Loads the form and stored_ from office_, dropping typed settings, so it must not run for a new
// row during an edit; setOffice() sees to that. The closing refresh() brings the read-only rows
// and errors in line with the new texts.
void InvoiceSettingsPanel::resetFromOffice() {
  stored_ = reminderFormOf(office_);
  termField_->setText(stored_.paymentTermDays);
  untilField_->setText(stored_.daysUntilDunning);
  periodField_->setText(stored_.dunningPeriodDays);
  feeField_->setText(stored_.fee);
  // The counter card has its own edit: what is typed there stays.
  if (!counterEditing_) counterField_->setText(QString::number(nextInvoiceNumberOf(office_)));
  refresh();
}

void InvoiceSettingsPanel::startEditing() {
  editing_ = true;
  refresh();
}

// Redraws both cards from the fields, office_, stored_ and the flags, so it can follow any change.
// The read-only rows take their texts from the form's fields, not from office_: once a save has
// closed the form they show the typed values without waiting for a new row.
void InvoiceSettingsPanel::refresh() {
  const bool connected = isBankConnected(office_ ? &*office_ : nullptr);
  reminderStack_->setCurrentIndex(editing_ ? 1 : 0);
  termValue_->setText(daysText(termField_->text()));
  untilValue_->setText(daysText(untilField_->text()));
  periodValue_->setText(daysText(periodField_->text()));
  feeValue_->setText(feeText(feeField_->text()));
  remindersValue_->setText(sendingText(connected, stored_.autoSendPaymentReminders));
  dunningValue_->setText(sendingText(connected, stored_.autoSendDunning));
  remindersNote_->setText(connected ? QString() : noBankNote());
  dunningNote_->setText(connected ? QString() : noBankNote());
  remindersNote_->setVisible(!connected);
  dunningNote_->setVisible(!connected);
  editButton_->setEnabled(office_.has_value());

  // A changed box emits toggled, and the handlers write that into stored_ and call refresh()
  // again. Without the blockers, a lost bank link would turn a box off here, the handler would
  // store false, and the next save would write it although nobody chose it. They hold until the
  // function ends.
  const QSignalBlocker b1(remindersSwitch_), b2(dunningSwitch_);
  remindersSwitch_->setChecked(connected && stored_.autoSendPaymentReminders);
  dunningSwitch_->setChecked(connected && stored_.autoSendDunning);
  remindersSwitch_->setEnabled(connected);
  dunningSwitch_->setEnabled(connected);
  remindersHelp_->setText(reminderSwitchHelp(connected));
  dunningHelp_->setText(dunningSwitchHelp(connected));
  // Runs on every refresh, also while the form is closed, so errors and the save button are right
  // as soon as it opens.
  const ReminderFormCheck check = checkReminderForm(form());
  auto showError = [](QLabel* label, const std::optional<QString>& text) {
    label->setText(text.value_or(QString()));
    label->setVisible(text.has_value());
  };
  showError(termError_, check.paymentTermError);
  showError(untilError_, check.daysUntilDunningError);
  showError(periodError_, check.dunningPeriodError);
  showError(feeError_, check.feeError);
  saveButton_->setText(saving_ ? QStringLiteral("Speichert…") : QStringLiteral("Speichern"));
  saveButton_->setEnabled(canSaveReminderForm(check, office_.has_value(), saving_));
  cancelButton_->setEnabled(!saving_);

  const qint64 next = nextInvoiceNumberOf(office_);
  counterStack_->setCurrentIndex(counterEditing_ ? 1 : 0);
  counterValue_->setText(QString::number(next));
  // Built with the current date, so the year and month in the example are those of the moment of
  // the redraw.
  counterExample_->setText(QStringLiteral("Beispiel: ") + invoiceNumberExample(DateTime::now(), next));
  counterEdit_->setEnabled(office_.has_value());
  counterSave_->setText(counterSaving_ ? QStringLiteral("Speichert…") : QStringLiteral("Speichern"));
  // The typed counter is not judged here: the button stays on for an empty field too, and
  // saveCounter() decides what the text means.
  counterSave_->setEnabled(office_.has_value() && !counterSaving_);
  counterCancel_->setEnabled(!counterSaving_);
}

void InvoiceSettingsPanel::saveSettings() {
  // saving_ is set before the write starts and cleared in its callback, so a second call in
  // between ends here.
  if (saving_ || !viewModel_) return;
  const ReminderFormCheck check = checkReminderForm(form());
  // Any refused field leaves settings empty. The return protects the dereference in the call
  // below.
  if (!check.settings) return;
  saving_ = true;
  refresh();
  // A failed write keeps the form open with what was typed.
  ui::launch(viewModel_->saveAutoReminderSettings(*check.settings), this, [this](bool stored) {
    saving_ = false;
    // Closes the form only on success. stored_ and the fields are left as they are, so the
    // read-only page shows what was just saved until setOffice() brings the next row.
    if (stored) editing_ = false;
    refresh();
  });
}

void InvoiceSettingsPanel::saveCounter() {
  if (counterSaving_ || !viewModel_) return;
  // The typed text is compared with the number of the row held now. No value back means nothing is
  // to be written: the field returns to the current number and the edit closes without a call to
  // the view model.
  const std::optional<qint64> next = counterToSave(counterField_->text(), nextInvoiceNumberOf(office_));
  if (!next) {
    counterField_->setText(QString::number(nextInvoiceNumberOf(office_)));
    counterEditing_ = false;
    refresh();
    return;
  }
  counterSaving_ = true;
  refresh();
  // The flag is cleared on either outcome, or the buttons would stay off after a failure. On a
  // failure counterEditing_ stays set, so the typed number can be corrected and sent again. On
  // success the read-only page shows the number of office_, which changes once setOffice()
  // delivers the new row.
  ui::launch(viewModel_->saveNextInvoiceNumber(*next), this, [this](Result<void> outcome) {
    counterSaving_ = false;
    if (viewModel_) viewModel_->showCounterOutcome(outcome);
    if (outcome) counterEditing_ = false;
    refresh();
  });
}

}  // namespace tolvane::billing
