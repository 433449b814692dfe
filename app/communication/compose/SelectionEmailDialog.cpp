/*
 * Builds a mail for a group of patients in a form with a live preview and sends it with a single
 * backend call. The ports supply the practice, the backend function and the toasts, so the dialog
 * itself never touches the service locator. Two text controllers hold the subject and message; the
 * fields, placeholder chips, format switch and preview all work on them, and refresh() redraws the
 * widgets from that state. Sending is a static coroutine that holds the dialog through a QPointer,
 * because the dialog may be destroyed while the call is pending.
 */
#include "communication/compose/SelectionEmailDialog.h"

#include "communication/preview/EmailPreviewCard.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "model/Salutations.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/Launch.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/text/ThemedText.h"
#include "ui/feedback/Toast.h"

#include <QCoro/QCoroSignal>
#include <QDateTime>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QScreen>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTextCursor>
#include <QVBoxLayout>

namespace tolvane::communication {

namespace {

// Without a toast service the message is dropped silently, so callers need no null check of their
// own.
void showComposeToast(ui::ToastService* toasts, QWidget* context, const ComposeToast& toast) {
  if (!toasts) return;
  switch (toast.kind) {
    case ComposeToast::Kind::info: toasts->showInfo(context, toast.text); break;
    case ComposeToast::Kind::error: toasts->showError(context, toast.text); break;
    case ComposeToast::Kind::denied: toasts->showPermissionDenied(context, toast.text); break;
  }
}

// A missing practice or a missing salutation counts as informal. The comparison is exact after
// trimming: " formal " passes, "Formal" does not.
bool formalPractice(const std::optional<Office>& office) {
  return office && office->patientSalutation.value_or(QString()).trimmed() == QLatin1String("formal");
}

}  // namespace

// Ports whose service is not registered stay empty, and the dialog tests each one before use.
SelectionMailPorts defaultSelectionMailPorts(ServiceLocator& locator) {
  SelectionMailPorts ports;
  if (locator.isRegistered<OfficeService>()) {
    const std::shared_ptr<OfficeService> offices = locator.get<OfficeService>();
    // The lambda holds the shared_ptr, so the office service lives at least as long as the ports
    // do.
    ports.office = [offices] { return offices->currentOffice(); };
  }
  ports.invoke = composeFunctionsOf(locator);
  // Unlike the office service this is a plain pointer that keeps nothing alive, so the toast
  // service has to outlive the dialog and any send still running.
  ports.toasts = locator.isRegistered<ui::ToastService>() ? locator.get<ui::ToastService>().get() : nullptr;
  return ports;
}

// A position beyond the text also counts as its end, and swapped positions are put in order, so no
// input can cut outside the string. With "Hallo Welt", 6, 10 and "{{x}}" the result is "Hallo
// {{x}}" with the cursor at 6 + 5 = 11; with -1 and -1 it is "Hallo Welt{{x}}" and 15.
std::pair<QString, int> insertedToken(const QString& text, int start, int end, const QString& token) {
  int a = start < 0 || start > text.size() ? int(text.size()) : start;
  int b = end < 0 || end > text.size() ? int(text.size()) : end;
  if (a > b) std::swap(a, b);
  return {text.left(a) + token + text.mid(b), a + int(token.size())};
}

QString selectionAddressLine(const QList<Patient>& patients) {
  QStringList out;
  // The set only answers whether an address was already taken; the list carries the order, which a
  // QSet does not keep.
  QSet<QString> seen;
  for (const Patient& p : patients) {
    const QString address = p.email.value_or(QString()).trimmed();
    // Patients without an address, or with only blanks, leave no empty entry between the commas.
    // If none has one, the result is empty and the constructor shows sample addresses in the
    // preview instead.
    if (address.isEmpty() || seen.contains(address)) continue;
    seen.insert(address);
    out << address;
  }
  return out.join(QStringLiteral(", "));
}

SelectionEmailDialog::SelectionEmailDialog(SelectionMailInput input, SelectionMailPorts ports, QWidget* parent)
    : ComposeDialogBody(parent),
      input_(std::move(input)),
      ports_(std::move(ports)),
      subject_(std::make_unique<ui::TextController>()),
      message_(std::make_unique<ui::TextController>()) {
  // The order matters here: the practice decides the first subject, and the widgets must all exist
  // before the fields are bound and refresh() runs, since refresh() uses them without null checks.
  setObjectName(QStringLiteral("selection_email_dialog"));
  // The one load: the practice as it is now.
  if (ports_.office) office_ = ports_.office();
  // Kept as a member because isDirty() compares against it; the prefilled subject alone must not
  // count as the user's text.
  initialSubject_ = formalPractice(office_) ? QStringLiteral("Information aus Ihrer Praxis")
                                            : QStringLiteral("Information aus deiner Praxis");
  subject_->setText(initialSubject_);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(16);

  // "E-Mail schreiben"
  auto* write = new QWidget;
  auto* writeColumn = new QVBoxLayout(write);
  writeColumn->setContentsMargins(0, 0, 0, 0);
  auto* chips = new QHBoxLayout;
  plainChip_ = new QPushButton(QStringLiteral("Einfacher Text"), write);
  htmlChip_ = new QPushButton(QStringLiteral("HTML"), write);
  // The chips take no focus, so a click on a format leaves the cursor in the field being written.
  // Nothing here makes them exclusive; refresh() sets both checked states from format_.
  for (QPushButton* chip : {plainChip_, htmlChip_}) {
    chip->setCheckable(true);
    chip->setFocusPolicy(Qt::NoFocus);
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  writeColumn->addLayout(chips);
  writeColumn->addWidget(new ui::SmallText(QStringLiteral("Betreff"), {}, write));
  subjectField_ = new QLineEdit(initialSubject_, write);
  subjectField_->setObjectName(QStringLiteral("selection_subject"));
  writeColumn->addWidget(subjectField_);
  writeColumn->addWidget(new ui::SmallText(QStringLiteral("E-Mail-Nachricht"), {}, write));
  messageField_ = new ui::PlainTextEdit(write);
  messageField_->setObjectName(QStringLiteral("selection_message"));
  messageField_->setMinimumHeight(180);
  writeColumn->addWidget(messageField_, 1);
  ui::AppCardParams writeCard;
  writeCard.title = QStringLiteral("E-Mail schreiben");
  writeCard.subtitle = QStringLiteral("Nachricht");
  writeCard.padding = QMargins(16, 12, 16, 16);

  // "Auswahl"
  auto* selection = new ui::BodyText(QString::number(input_.labels.count) + QStringLiteral(" Patienten mit E-Mail\n") +
                               QStringLiteral("Altersgruppe: ") + input_.labels.ageGroup + QLatin1Char('\n') +
                               QStringLiteral("Geschlecht: ") + input_.labels.gender + QLatin1Char('\n') +
                               QStringLiteral("Zeitraum: ") + input_.labels.period + QStringLiteral("\n\n") +
                               QStringLiteral("Der Praxis-Footer wird automatisch ergänzt."));
  selection->setObjectName(QStringLiteral("selection_summary"));
  ui::AppCardParams selectionCard;
  selectionCard.title = QStringLiteral("Auswahl");
  selectionCard.subtitle = QStringLiteral("Empfänger");
  selectionCard.padding = QMargins(16, 12, 16, 16);

  // "Platzhalter"
  auto* tokens = new QWidget;
  auto* tokenColumn = new QVBoxLayout(tokens);
  tokenColumn->setContentsMargins(0, 0, 0, 0);
  auto* tokenHint =
      new ui::BodyText(QStringLiteral("Klicke auf einen Platzhalter, um ihn in das aktive Feld einzufügen."), {}, tokens);
  tokenColumn->addWidget(tokenHint);
  for (const PlaceholderInfo& info : directMailPlaceholders()) {
    auto* row = new QHBoxLayout;
    auto* chip = new QPushButton(info.placeholder, tokens);
    chip->setObjectName(QStringLiteral("placeholder_chip"));
    chip->setFocusPolicy(Qt::NoFocus);  // the field keeps its focus and its selection
    const QString token = info.placeholder;
    // The token is captured by value because the connection outlives this loop and its reference
    // to the placeholder entry.
    connect(chip, &QPushButton::clicked, this, [this, token] { insertPlaceholder(token); });
    row->addWidget(chip);
    auto* description = new ui::SmallText(info.description, {}, tokens);
    row->addWidget(description, 1);
    tokenColumn->addLayout(row);
  }
  ui::AppCardParams tokenCard;
  tokenCard.title = QStringLiteral("Platzhalter");
  tokenCard.subtitle = QStringLiteral("Verfügbare Felder");
  tokenCard.padding = QMargins(16, 12, 16, 16);

  EmailPreviewCardParams previewParams;
  previewParams.recipientName = QString::number(input_.labels.count) + QStringLiteral(" Empfänger");
  previewParams.avatarText = selectionBadgeText(input_.labels.count);
  const QString addresses = selectionAddressLine(input_.patients);
  previewParams.recipientAddress =
      addresses.isEmpty() ? QStringLiteral("anna@beispiel.de, ben@beispiel.de, clara@beispiel.de") : addresses;
  previewParams.dateLabel = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm"));
  // Created without a parent; adding it to the grid below makes it a child of the dialog.
  preview_ = new EmailPreviewCard(previewParams);
  preview_->setObjectName(QStringLiteral("selection_preview"));

  auto* writeBox = new ui::AppCard(writeCard, write);
  auto* selectionBox = new ui::AppCard(selectionCard, selection);
  auto* tokenBox = new ui::AppCard(tokenCard, tokens);
  // Two columns (the left twice as wide) on a screen wider than 900, else one.
  const QScreen* screen = QGuiApplication::primaryScreen();
  // Exactly 900 still gives one column, and so does a missing primary screen. The width is read
  // once, so a later change of screen does not rearrange an open dialog.
  const bool wide = screen && screen->availableGeometry().width() > 900;
  // The first grid row below the cards: two rows of cards in the wide layout, four stacked cards
  // (rows 0 to 3) in the narrow one, where it becomes 4.
  int buttonRow = 2;
  if (wide) {
    grid->addWidget(writeBox, 0, 0);
    grid->addWidget(preview_, 1, 0);
    grid->addWidget(selectionBox, 0, 1);
    grid->addWidget(tokenBox, 1, 1);
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(1, 1);
  } else {
    grid->addWidget(writeBox, 0, 0);
    grid->addWidget(preview_, 1, 0);
    grid->addWidget(selectionBox, 2, 0);
    grid->addWidget(tokenBox, 3, 0);
    buttonRow = 4;
  }

  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  cancel->setObjectName(QStringLiteral("selection_cancel"));
  sendButton_ = new QPushButton(QStringLiteral("Senden"), this);
  sendButton_->setObjectName(QStringLiteral("selection_send"));
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  buttons->addWidget(sendButton_);
  grid->addLayout(buttons, buttonRow, 0, 1, wide ? 2 : 1);

  connect(plainChip_, &QPushButton::clicked, this, [this] { switchFormat(EmailBodyFormat::plainText); });
  connect(htmlChip_, &QPushButton::clicked, this, [this] { switchFormat(EmailBodyFormat::html); });
  // Bound only now, when the preview and the send button exist, because a text change may lead to
  // refresh().
  bindFields(subjectField_, messageField_, subject_.get(), message_.get());
  // The coroutine gets this guarded pointer instead of the raw one, so it can tell after its wait
  // whether the dialog still exists.
  QPointer<SelectionEmailDialog> self(this);
  connect(cancel, &QPushButton::clicked, this, [this] { requestClose(); });
  connect(sendButton_, &QPushButton::clicked, this, [self] { ui::launch(send(self), self.data()); });
  refresh();
}

// Defined here, where the included header makes TextController a complete type, which the
// unique_ptr members need in order to delete it.
SelectionEmailDialog::~SelectionEmailDialog() = default;

// Returns null if there is no window to open on or the panel was not opened; callers must check.
// The key is taken from the body because the input has already been moved into it.
SelectionEmailDialog* SelectionEmailDialog::open(QWidget* context, SelectionMailInput input, SelectionMailPorts ports) {
  if (!context || !context->window()) return nullptr;
  auto* body = new SelectionEmailDialog(std::move(input), std::move(ports));
  if (!openPanel(context, body, QStringLiteral("E-Mail an Auswahl schicken"), 1100, body->keyId())) return nullptr;
  return body;
}

// The key depends on the ids and their order: patients 4 and 9 give "selection_email_4_9", while 9
// and 4 give a different key.
QString SelectionEmailDialog::keyId() const {
  QStringList ids;
  for (const qint64 id : input_.patientIds) ids << QString::number(id);
  return QStringLiteral("selection_email_") + ids.join(QLatin1Char('_'));
}

// The subject is compared exactly, so even an added blank makes it dirty, whereas a message of
// blanks alone does not. Restoring the first subject by hand makes the dialog unchanged again.
bool SelectionEmailDialog::isDirty() const {
  if (!subject_ || !message_) return false;
  return subject_->text() != initialSubject_ || !message_->text().trimmed().isEmpty();
}

// These values serve the preview only; send() passes on the text with its placeholders untouched.
// The practice name is left out when it is blank, so no empty value is offered for it.
PlaceholderValues SelectionEmailDialog::placeholderValues() const {
  PlaceholderValues values{{QStringLiteral("{{anzahl_auswahl}}"), QString::number(input_.labels.count)},
                           {QStringLiteral("{{statistik_zeitraum}}"), input_.labels.period},
                           {QStringLiteral("{{statistik_altersgruppe}}"), input_.labels.ageGroup},
                           {QStringLiteral("{{statistik_geschlecht}}"), input_.labels.gender}};
  const QString name = office_ ? office_->name.value_or(QString()).trimmed() : QString();
  if (!name.isEmpty()) values.append({QStringLiteral("{{praxis_name}}"), name});
  return values;
}

// The target is the subject if it has the focus, otherwise the message. This works because the
// chips never take the focus away on a click.
void SelectionEmailDialog::insertPlaceholder(const QString& token) {
  if (!subject_ || !message_) return;
  if (subjectField_->hasFocus()) {
    // With a selection the token replaces it: start 3 and four selected characters give the range
    // 3 to 7. Without one, both ends are the cursor position and the token is simply inserted.
    const int start = subjectField_->hasSelectedText() ? subjectField_->selectionStart() : subjectField_->cursorPosition();
    const int end = subjectField_->hasSelectedText() ? start + int(subjectField_->selectedText().size()) : start;
    const auto [text, cursor] = insertedToken(subject_->text(), start, end, token);
    subject_->setText(text);
    // The position refers to the new text, so it can only be set after the text has been replaced.
    subjectField_->setCursorPosition(cursor);
    return;
  }
  const QTextCursor c = messageField_->textCursor();
  // An unfocused message field with its cursor at 0 and nothing selected has most likely not been
  // used yet, so the token goes to the end of the text. Otherwise the last cursor or selection
  // counts, even without focus.
  const bool placed = messageField_->hasFocus() || c.position() > 0 || c.hasSelection();
  const auto [text, cursor] = insertedToken(message_->text(), placed ? c.selectionStart() : -1,
                                            placed ? c.selectionEnd() : -1, token);
  message_->setText(text);
  // A fresh cursor is fetched after the text was replaced, as the earlier one was taken from the
  // old content.
  QTextCursor after = messageField_->textCursor();
  after.setPosition(cursor);
  messageField_->setTextCursor(after);
}

void SelectionEmailDialog::switchFormat(EmailBodyFormat format) {
  // Clicking the chip that is already active still toggles its checked state, because it is
  // checkable; refresh() puts the check back.
  if (format == format_ || !message_) {
    refresh();
    return;
  }
  // Converted while format_ still names the old format. The new format is then stored before the
  // text is set, so a refresh caused by that change previews the new text in the right format.
  const QString converted = convertBodyFormat(message_->text(), format_, format);
  format_ = format;
  message_->setText(converted);
  QTextCursor end = messageField_->textCursor();
  end.movePosition(QTextCursor::End);
  messageField_->setTextCursor(end);
  refresh();
}

QCoro::Task<bool> SelectionEmailDialog::send(QPointer<SelectionEmailDialog> dialog) {
  // busy_ stays set for the whole call, so a second click during it ends here and cannot send the
  // mail twice.
  if (!dialog || dialog->busy_ || !dialog->subject_ || !dialog->message_) co_return false;
  // Copied out of the dialog, like the invoke function below, so that both remain usable if the
  // dialog is destroyed during the wait.
  ui::ToastService* toasts = dialog->ports_.toasts;
  const QString subject = dialog->subject_->text().trimmed();
  const QString body = dialog->message_->text().trimmed();
  if (const auto refusal = selectionSendRefusal(dialog->input_.patientIds, subject, body)) {
    showComposeToast(toasts, dialog.data(), *refusal);
    co_return false;
  }
  if (!dialog->ports_.invoke) co_return false;
  dialog->busy_ = true;
  dialog->refresh();
  const Json request = selectionMailRequest(dialog->input_.patientIds, dialog->input_.patients, subject, body,
                                            dialog->format_, dialog->input_.labels);
  auto invoke = dialog->ports_.invoke;
  std::optional<ComposeToast> toast;
  // Means that the backend replied with a JSON object, not that the mail went out; the toast made
  // from the answer carries the outcome.
  bool answered = false;
  try {
    QCoro::Task<FunctionResponse> call = invoke(QStringLiteral("send_selection_email"), request);
    const FunctionResponse response = co_await std::move(call);
    // A reply that is not JSON becomes a null value, which leaves answered false and the dialog
    // open.
    const Json answer = response.data.kind == FunctionData::Kind::Json ? response.data.json : Json();
    toast = selectionAnswerToast(answer);
    answered = answer.is_object();
  } catch (const FunctionException& e) {
    log(QStringLiteral("❌ send_selection_email failed: ") + QString::fromUtf8(e.what()));
    // This exception carries the response data, so the toast can draw on the backend's JSON; the
    // general handler below has nothing to pass on.
    toast = selectionFailureToast(e.data().kind == FunctionData::Kind::Json ? e.data().json : Json());
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ send_selection_email failed: ") + QString::fromUtf8(e.what()));
    toast = selectionFailureToast(Json());
  }
  // From here on the dialog may be gone. In that case no toast is shown and only the result is
  // returned.
  if (!dialog) co_return answered;
  dialog->busy_ = false;
  if (answered) {
    // Shown on the window and not on the dialog, since the dialog closes in the next step. The
    // failure toast further down uses the dialog, which stays open with its text.
    showComposeToast(toasts, dialog->window(), *toast);
    dialog->closeNow();
    co_return true;
  }
  showComposeToast(toasts, dialog.data(), *toast);
  dialog->refresh();
  co_return false;
}

// setChecked() does not emit clicked(), so setting the chips here cannot run switchFormat() again.
void SelectionEmailDialog::refresh() {
  plainChip_->setChecked(format_ == EmailBodyFormat::plainText);
  htmlChip_->setChecked(format_ == EmailBodyFormat::html);
  messageField_->setPlaceholderText(format_ == EmailBodyFormat::html ? QStringLiteral("<div>Dein HTML-Inhalt</div>")
                                                                     : QStringLiteral("Text eingeben"));
  sendButton_->setText(busy_ ? QStringLiteral("Sendet...") : QStringLiteral("Senden"));
  sendButton_->setEnabled(!busy_);
  if (subject_ && message_) {
    // The preview is rebuilt from the controllers' current, untrimmed text on each refresh, with
    // the salutation style of the practice loaded in the constructor.
    const PlaceholderValues values = placeholderValues();
    const BrandedEmailPreview mail =
        buildTemplatePreview(message_->text(), formalPractice(office_), format_, office_, values, subject_->text(),
                             QStringLiteral("statistics_direct_send"));
    preview_->setContent(mail, mail.toPlainText());
  }
  Q_EMIT changed();
}

}  // namespace tolvane::communication
