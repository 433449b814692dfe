/*
 * Lets a practice edit one e-mail template beside a live preview. The view model holds text,
 * cursor, format and practice as one state, and each change publishes a new copy of it. The page
 * answers the changed signal with rebuild(), which carries the state into the widgets, while the
 * editor's own signals carry typing back into the model. Placeholder and format buttons change the
 * model first, and the editor follows. Saving writes the text to the current practice's template
 * row with the matching identifier, and the page closes once that has succeeded.
 */
#include "communication/templates/TemplateEditor.h"

#include "communication/preview/EmailPreviewCard.h"
#include "communication/preview/MailHtml.h"
#include "communication/preview/PreviewComposition.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/Salutations.h"
#include "model/TextForm.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tolvane::communication {

namespace {

const QString kNotSaved = QStringLiteral("Vorlage konnte nicht gespeichert werden.");
const QString kEmptyRefused =
    QStringLiteral("Eine leere Vorlage wird nicht gespeichert — ohne Text ginge jede solche E-Mail leer hinaus.");

// Format and key are worked out before title and defaultText are moved into the state, since the
// parameters must not be read after that. The text starts as the default with the cursor at its
// end.
EmailTemplateEditorState initialTemplateEditorState(QString title, QString defaultText) {
  EmailTemplateEditorState state;
  state.format = mailBodyFormat(defaultText);
  state.key = templateIdentifierForTitle(title);
  state.title = std::move(title);
  state.defaultText = std::move(defaultText);
  state.text = state.defaultText;
  state.cursor = int(state.text.size());
  return state;
}

// The cursor within `text`: -1 and anything past the end stand at its end.
int cursorWithin(const QString& text, int cursor) {
  return cursor < 0 ? int(text.size()) : std::min(cursor, int(text.size()));
}

// Keeps template texts out of the state's printed form, which tells only whether there is one.
QString textShownAsSet(const QString& value) {
  return value.isEmpty() ? QStringLiteral("empty") : QStringLiteral("<set>");
}

}  // namespace

QString EmailTemplateEditorState::toString() const {
  return records::TextForm("EmailTemplateEditorState")
      .add("isSaving", isSaving)
      .add("format", format)
      .add("title", title)
      .add("key", key)
      .raw("defaultText", textShownAsSet(defaultText))
      .raw("text", textShownAsSet(text))
      .add("cursor", cursor)
      .raw("practice", practice ? QStringLiteral("<set>") : QStringLiteral("null"))
      .done();
}

EmailTemplateDetailViewModel::EmailTemplateDetailViewModel(ServiceLocator& locator, QString title, QString defaultText)
    : BaseViewModel(initialTemplateEditorState(std::move(title), std::move(defaultText)), locator.get<ui::ToastService>()),
      locator_(locator) {}

// Every edit ends up here or in a similar copy-change-emit step, so text and cursor are published
// together and the cursor always lies within the text it came with.
void EmailTemplateDetailViewModel::setText(const QString& text, int cursor) {
  auto next = state();
  next.text = text;
  next.cursor = cursorWithin(text, cursor);
  emit(std::move(next));
}

void EmailTemplateDetailViewModel::setPractice(std::optional<Office> practice) {
  auto next = state();
  // Held through a shared pointer to a const object: the state is copied on every keystroke, and
  // the copies then share one practice instead of duplicating it.
  next.practice = practice ? std::make_shared<const Office>(std::move(*practice)) : nullptr;
  emit(std::move(next));
}

// Replaces the selection, or inserts when start and end are equal. A position outside the text
// means its end, so -1 and -1 append, and a reversed selection is swapped. In "Hallo Welt" with
// start 10 and end 6, "{x}" gives "Hallo {x}" with the cursor at 6 + 3 = 9, right behind the
// placeholder.
void EmailTemplateDetailViewModel::insertPlaceholder(const QString& placeholder, int start, int end) {
  const QString& text = state().text;
  const int size = int(text.size());
  int from = start < 0 || start > size ? size : start;
  int to = end < 0 || end > size ? size : end;
  if (from > to) std::swap(from, to);
  QString next = text;
  next.replace(from, to - from, placeholder);
  setText(next, from + int(placeholder.size()));
}

void EmailTemplateDetailViewModel::switchEditorFormat(EmailBodyFormat format) {
  if (format == state().format) return;
  // The converted text and the new format are one change: the page redraws
  // the editor once, with both.
  auto next = state();
  // The conversion needs the old format, so next.format may be overwritten only after this line.
  next.text = convertBodyFormat(next.text, next.format, format);
  next.cursor = int(next.text.size());
  next.format = format;
  emit(std::move(next));
}

// Built from the text as it stands in the editor, saved or not. Without a practice the informal
// address is used.
BrandedEmailPreview EmailTemplateDetailViewModel::templatePreview() const {
  const EmailTemplateEditorState& s = state();
  const std::optional<Office> practice = s.practice ? std::optional<Office>(*s.practice) : std::nullopt;
  const bool formal = practice && parseSalutation(practice->patientSalutation) == Salutation::formal;
  return buildTemplatePreview(s.text, formal, s.format, practice, practiceSampleOverrides(practice), s.title, s.key);
}

// Updates the practice's own row for this template or adds one if there is none. The result is
// true only when the write succeeded; a refused empty text, a save already running and a failed
// write all give false.
QCoro::Task<bool> EmailTemplateDetailViewModel::save() {
  if (state().isSaving) co_return false;
  QPointer<EmailTemplateDetailViewModel> self(this);
  // Trimmed first, so a text of spaces and line breaks counts as empty. The refusal comes before
  // isSaving is set, so there is no flag to reset on that way out.
  const QString body = state().text.trimmed();
  if (body.isEmpty()) {
    if (page()) toast().showPermissionDenied(page(), kEmptyRefused);
    co_return false;
  }
  auto saving = state();
  saving.isSaving = true;
  emit(saving);
  bool saved = false;
  std::exception_ptr failure;
  try {
    const qint64 office = locator_.get<OfficeService>()->currentOfficeId();
    const std::shared_ptr<EntityRepository> entities = locator_.get<EntityRepository>();
    std::optional<EmailTemplate> row;
    // Deleted rows and those of other practices are passed over; the first remaining row with this
    // identifier is the one updated.
    for (const EmailTemplate& t : entities->getAll<EmailTemplate>())
      if (t.officeId == office && t.identifier == state().key && !t.deleted) {
        row = t;
        break;
      }
    if (!row) {
      EmailTemplate fresh;
      fresh.officeId = office;
      fresh.identifier = state().key;
      fresh.title = state().title;
      fresh.body = body;
      saved = (co_await entities->add(fresh)).has_value();
    } else {
      row->body = body;
      row->title = state().title;
      saved = co_await entities->update(*row);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  // The page, and with it this model, may have gone while the write was waiting. From here on
  // members are touched only if it still exists, but the caller still learns whether the write
  // succeeded.
  if (!self) co_return saved;
  if (page()) {
    // failure stays null when the write reported no success without throwing; the error toast is
    // shown in both cases.
    if (saved) toast().showInfo(page(), QStringLiteral("Vorlage gespeichert."));
    else toast().showError(page(), kNotSaved, failure);
  }
  // Takes the current state again instead of reusing the copy made before the write, which would
  // throw away anything typed while saving.
  auto done = state();
  done.isSaving = false;
  emit(done);
  co_return saved;
}

EmailTemplateEditorPage::EmailTemplateEditorPage(ServiceLocator& locator, QString title, QString defaultText,
                                                 QWidget* parent)
    : QWidget(parent),
      model_(std::make_unique<EmailTemplateDetailViewModel>(locator, std::move(title), std::move(defaultText))) {
  setObjectName(QStringLiteral("email_template_") + model_->title());
  model_->setContext(this);
  // The changed signal is not connected yet and body_ does not exist yet, so this step draws
  // nothing. The first rebuild() at the end of the constructor already finds the practice for the
  // preview.
  if (locator.isRegistered<OfficeService>()) model_->setPractice(locator.get<OfficeService>()->currentOffice());
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 16, 24, 16);
  auto* heading = new QLabel(model_->title(), this);
  QFont big = heading->font();
  big.setPixelSize(22);
  big.setBold(true);
  heading->setFont(big);
  column->addWidget(heading);
  body_ = new QWidget(this);
  column->addWidget(body_, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  cancel->setObjectName(QStringLiteral("template_cancel"));
  auto* save = new QPushButton(QStringLiteral("Speichern"), this);
  save->setObjectName(QStringLiteral("template_save"));
  connect(cancel, &QPushButton::clicked, this, &EmailTemplateEditorPage::requestClose);
  connect(save, &QPushButton::clicked, this, &EmailTemplateEditorPage::saveNow);
  buttons->addWidget(cancel);
  buttons->addWidget(save);
  column->addLayout(buttons);
  // Runs on every change of the state, keystrokes included. While a save is running the button is
  // disabled and shows it in its label.
  connect(model_.get(), &ui::ViewModelBase::changed, this, [this, save] {
    save->setText(model_->state().isSaving ? QStringLiteral("Speichert...") : QStringLiteral("Speichern"));
    save->setEnabled(!model_->state().isSaving);
    rebuild();
  });
  rebuild();
}

EmailTemplateEditorPage::~EmailTemplateEditorPage() { model_->dispose(); }

// The first call finds no editor and builds all widgets; later calls take the short branch and
// only update them. The placeholder buttons keep a pointer to the editor, so the editor must not
// be replaced while they exist.
void EmailTemplateEditorPage::rebuild() {
  // The editor keeps its widget while typing; only the rest is redrawn.
  auto* editor = body_->findChild<QPlainTextEdit*>(QStringLiteral("template_text"));
  auto* preview = body_->findChild<EmailPreviewCard*>();
  const BrandedEmailPreview content = model_->templatePreview();
  if (editor && preview) {
    // While the user types, the model already has the editor's text and the widget is left alone,
    // because setPlainText() would reset the cursor and the undo history. The texts differ after a
    // change that began in the model, such as a placeholder or a format switch.
    if (editor->toPlainText() != model_->text()) {
      // Without the blocker, setPlainText() would send textChanged, and its handler would store
      // the reset cursor position in the model before the lines below read the intended one.
      const QSignalBlocker block(editor);
      editor->setPlainText(model_->text());
      QTextCursor c = editor->textCursor();
      c.setPosition(std::min(model_->cursor(), int(model_->text().size())));
      editor->setTextCursor(c);
    }
    editor->setPlaceholderText(model_->state().format == EmailBodyFormat::html ? QStringLiteral("<div>Dein HTML-Inhalt</div>")
                                                                               : QStringLiteral("Text eingeben"));
    // The two buttons are not in an exclusive group, so both are set from the model's format here.
    for (QPushButton* chip : body_->findChildren<QPushButton*>(QStringLiteral("format_chip")))
      chip->setChecked(chip->property("format").toInt() == int(model_->state().format));
    preview->setContent(content, content.toPlainText());
    return;
  }
  auto* row = new QHBoxLayout(body_);
  auto* left = new QVBoxLayout;
  auto* right = new QVBoxLayout;
  row->addLayout(left, 3);
  row->addLayout(right, 2);
  left->addWidget(new QLabel(QStringLiteral("Text — Vorlageninhalt"), body_));
  auto* chips = new QHBoxLayout;
  for (const auto& [label, format] : {std::pair{QStringLiteral("Einfacher Text"), EmailBodyFormat::plainText},
                                      std::pair{QStringLiteral("HTML"), EmailBodyFormat::html}}) {
    auto* chip = new QPushButton(label, body_);
    chip->setObjectName(QStringLiteral("format_chip"));
    chip->setCheckable(true);
    chip->setProperty("format", int(format));
    chip->setChecked(format == model_->state().format);
    const EmailBodyFormat target = format;
    connect(chip, &QPushButton::clicked, this, [this, target] { model_->switchEditorFormat(target); });
    chips->addWidget(chip);
  }
  chips->addStretch(1);
  left->addLayout(chips);
  editor = new ui::PlainTextEdit(body_);
  editor->setObjectName(QStringLiteral("template_text"));
  editor->setPlainText(model_->text());
  editor->setPlaceholderText(model_->state().format == EmailBodyFormat::html ? QStringLiteral("<div>Dein HTML-Inhalt</div>")
                                                                             : QStringLiteral("Text eingeben"));
  // Connected after the first setPlainText(), so filling the editor does not count as an edit.
  connect(editor, &QPlainTextEdit::textChanged, this, [this, editor] {
    model_->setText(editor->toPlainText(), editor->textCursor().position());
  });
  // The cursor can move before the handler above has passed on a new text. Storing the position
  // only when both texts agree avoids pairing a new position with the old text.
  connect(editor, &QPlainTextEdit::cursorPositionChanged, this, [this, editor] {
    if (editor->toPlainText() == model_->text()) model_->setText(model_->text(), editor->textCursor().position());
  });
  left->addWidget(editor, 1);
  EmailPreviewCardParams card;
  card.recipientName = previewSampleRecipientName();
  card.recipientAddress = previewSampleRecipientAddress();
  // Day, month, hour and minute are padded to two digits, for example "05.03.2025 09:07". The
  // label is made once; later redraws pass only new content to the card.
  const DateTime now = DateTime::now();
  card.dateLabel = QStringLiteral("%1.%2.%3 %4:%5")
                       .arg(now.day(), 2, 10, QLatin1Char('0'))
                       .arg(now.month(), 2, 10, QLatin1Char('0'))
                       .arg(now.year())
                       .arg(now.hour(), 2, 10, QLatin1Char('0'))
                       .arg(now.minute(), 2, 10, QLatin1Char('0'));
  card.preview = content;
  card.plainText = content.toPlainText();
  left->addWidget(new EmailPreviewCard(card, body_), 2);
  right->addWidget(new QLabel(QStringLiteral("Platzhalter — Verfügbare Felder"), body_));
  right->addWidget(new QLabel(QStringLiteral("Klicke auf einen Platzhalter, um ihn einzufügen."), body_));
  for (const PlaceholderInfo& info : model_->placeholders()) {
    auto* line = new QHBoxLayout;
    auto* chip = new QPushButton(info.placeholder, body_);
    chip->setObjectName(QStringLiteral("placeholder_chip"));
    const QString placeholder = info.placeholder;
    // The selection is read at the moment of the click, so a marked passage is replaced and
    // otherwise the placeholder goes in at the cursor.
    connect(chip, &QPushButton::clicked, this, [this, editor, placeholder] {
      const QTextCursor c = editor->textCursor();
      model_->insertPlaceholder(placeholder, c.selectionStart(), c.selectionEnd());
    });
    line->addWidget(chip);
    auto* description = new QLabel(info.description, body_);
    description->setWordWrap(true);
    line->addWidget(description, 1);
    right->addLayout(line);
  }
  right->addStretch(1);
}

// Closes directly, without the question in requestClose(), because the text has just been stored.
// After a failed or refused save the page stays open with the text still in it.
void EmailTemplateEditorPage::saveNow() {
  QPointer<EmailTemplateEditorPage> self(this);
  ui::launch(model_->save(), this, [self](bool saved) {
    if (self && saved) self->closePage();
  });
}

// Closes at once when nothing was changed; otherwise the user has to agree to discard the changes
// first.
void EmailTemplateEditorPage::requestClose() {
  if (!model_->hasChanges()) {
    closePage();
    return;
  }
  QPointer<EmailTemplateEditorPage> self(this);
  ui::AppDialog::open(this, ui::discardChangesDialogParams([self] {
                        if (self) self->closePage();
                      }));
}

// Outside a navigator there is nothing to pop, and the call does nothing.
void EmailTemplateEditorPage::closePage() {
  if (shell::Navigator* nav = shell::navigatorOf(this)) nav->pop();
}

}  // namespace tolvane::communication
