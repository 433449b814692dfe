/*
 * Reads sample mails from JSON, lets staff rewrite each form's text and returns the changed texts
 * as JSON overrides. Staff see bracket tokens where the backend uses double-brace placeholders;
 * texts are converted on the way in and back on the way out. In the dialog a keystroke goes from
 * the field to its controller, from there through syncEdits() into ConsentRequestEdits, and comes
 * back as preview, hint and button state. rebuild() makes the cards anew and runs only at
 * construction and when editing starts. showConsentRequestPreview() wraps this in a panel and
 * waits for the outcome.
 */
#include "communication/compose/ConsentRequestPreview.h"

#include "communication/preview/EmailPreviewCard.h"
#include "communication/preview/PreviewComposition.h"
#include "ui/fields/PlainTextEdit.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/TextController.h"
#include "ui/text/ThemedText.h"

#include <QCoro/QCoroSignal>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tolvane::communication {

namespace {

// A missing key and a value that is no string both read as empty text, so one odd field does not
// spoil the whole sample.
QString textAt(const Json& entry, const char* key) {
  return entry.contains(key) && entry[key].is_string() ? fromStd(entry[key].get<std::string>()) : QString();
}

const char* kBlankTexts = "Betreff und Text dürfen nicht leer sein.";

}  // namespace

// An unusable entry is skipped and the rest are kept; input that is no array gives an empty list.
QList<ConsentMailSample> consentSamplesOf(const Json& samples) {
  QList<ConsentMailSample> out;
  if (!samples.is_array()) return out;
  for (const Json& e : samples) {
    if (!e.is_object()) continue;
    ConsentMailSample s;
    s.form = textAt(e, "form");
    // The form is the key of the edits, the controllers and the overrides, so an entry with
    // another value has no place here.
    if (s.form != QLatin1String("formal") && s.form != QLatin1String("informal")) continue;
    s.count = e.contains("count") && e["count"].is_number() ? int(e["count"].get<double>()) : 0;
    s.patientName = textAt(e, "patient_name");
    s.recipientEmail = textAt(e, "recipient_email");
    s.subject = textAt(e, "subject");
    s.bodyText = textAt(e, "body_text");
    s.ctaMessage = textAt(e, "cta_message");
    s.ctaLabel = textAt(e, "cta_label");
    s.greeting = textAt(e, "greeting");
    s.documents = textAt(e, "documents");
    s.appointment = textAt(e, "appointment");
    s.subjectTemplate = textAt(e, "subject_template");
    s.bodyTemplate = textAt(e, "body_template");
    // Without a rendered subject and text there is nothing to preview. Missing templates do not
    // drop the sample; it is then merely not editable().
    if (s.subject.trimmed().isEmpty() || s.bodyText.trimmed().isEmpty()) continue;
    out << s;
  }
  return out;
}

const QList<MailToken>& mailTokens() {
  static const QList<MailToken> tokens{{QStringLiteral("[Anrede]"), QStringLiteral("{{anrede}}")},
                                       {QStringLiteral("[Unterlagen]"), QStringLiteral("{{unterlagen}}")},
                                       {QStringLiteral("[Termin]"), QStringLiteral("{{termin}}")}};
  return tokens;
}

// Matches the exact spelling only: "{{termin}}" becomes "[Termin]", while "{{Termin}}" stays as it
// is.
QString placeholdersAsTokens(const QString& text) {
  QString out = text;
  for (const MailToken& t : mailTokens()) out.replace(t.placeholder, t.token);
  return out;
}

// Staff type tokens by hand, so "[anrede]" and "[ANREDE]" both become "{{anrede}}". Spaces inside
// the brackets prevent a match.
QString tokensAsPlaceholders(const QString& text) {
  QString out = text;
  for (const MailToken& t : mailTokens()) out.replace(t.token, t.placeholder, Qt::CaseInsensitive);
  return out;
}

// Fills in one sample patient's values for the preview only; overrides() sends the placeholders,
// not these values.
QString renderConsentSample(const QString& edited, const ConsentMailSample& sample) {
  QString out = tokensAsPlaceholders(edited);
  // Has to run before {{termin}} is replaced, or a stray " am " would remain. Without an
  // appointment "Ihr Besuch am [Termin]." becomes "Ihr Besuch.", while a [Termin] without " am "
  // before it simply turns into nothing.
  if (sample.appointment.trimmed().isEmpty()) out.remove(QStringLiteral(" am {{termin}}"));
  out.replace(QStringLiteral("{{anrede}}"), sample.greeting);
  out.replace(QStringLiteral("{{unterlagen}}"), sample.documents);
  out.replace(QStringLiteral("{{termin}}"), sample.appointment);
  return out;
}

QString consentSampleTitle(const ConsentMailSample& sample) {
  const QString form = sample.form == QLatin1String("formal") ? QStringLiteral("Sie-Form") : QStringLiteral("du-Form");
  const QString count =
      sample.count == 1 ? QStringLiteral("1 Patient") : QString::number(sample.count) + QStringLiteral(" Patienten");
  return form + QStringLiteral(" · ") + count;
}

// Adds up the patients of all forms: 3 formal and 1 informal give "An 4 Patienten senden".
QString consentConfirmLabel(const QList<ConsentMailSample>& samples) {
  int sum = 0;
  for (const ConsentMailSample& s : samples) sum += s.count;
  return sum == 1 ? QStringLiteral("An 1 Patienten senden")
                  : QStringLiteral("An ") + QString::number(sum) + QStringLiteral(" Patienten senden");
}

ConsentRequestEdits::ConsentRequestEdits(QList<ConsentMailSample> samples) : samples_(std::move(samples)) {
  // Reads the member, since the parameter has been moved from. The edits start out as the
  // templates in token form, the same form isChanged() compares with.
  for (const ConsentMailSample& s : samples_)
    edits_.insert(s.form, ConsentEdit{placeholdersAsTokens(s.subjectTemplate), placeholdersAsTokens(s.bodyTemplate)});
}

// One editable sample is enough. Turns false once editing has begun, which hides the edit button
// and makes a second start do nothing.
bool ConsentRequestEdits::offersEditing() const {
  if (editing_) return false;
  for (const ConsentMailSample& s : samples_)
    if (s.editable()) return true;
  return false;
}

// Compares with the template in token form rather than remembering that someone typed: restoring
// the old wording makes the sample unchanged again, and spaces at either end do not count.
bool ConsentRequestEdits::isChanged(const ConsentMailSample& sample) const {
  if (!editing_) return false;
  const ConsentEdit e = edits_.value(sample.form);
  return e.subject.trimmed() != placeholdersAsTokens(sample.subjectTemplate).trimmed() ||
         e.body.trimmed() != placeholdersAsTokens(sample.bodyTemplate).trimmed();
}

bool ConsentRequestEdits::anyChanged() const {
  for (const ConsentMailSample& s : samples_)
    if (isChanged(s)) return true;
  return false;
}

// Tests each word of the patient's name by itself, so a first name or a surname alone is found.
// Only changed samples are searched, each for its own patient's name.
std::optional<ConsentMailSample> ConsentRequestEdits::nameInText() const {
  for (const ConsentMailSample& s : samples_) {
    if (!isChanged(s)) continue;
    const ConsentEdit e = edits_.value(s.form);
    const QString edited = e.subject + QLatin1Char('\n') + e.body;
    const QString original = s.subjectTemplate + QLatin1Char('\n') + s.bodyTemplate;
    for (const QString& raw : s.patientName.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts)) {
      const QString word = raw.trimmed();
      // A single character, such as an initial, would match too much ordinary text.
      if (word.size() < 2) continue;
      // No letter directly before or after: a name never matches inside a
      // longer word, umlauts and accented letters included.
      const QRegularExpression pattern(
          QStringLiteral("(?<!\\p{L})") + QRegularExpression::escape(word) + QStringLiteral("(?!\\p{L})"),
          QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
      // A word that the template already holds is not held against the staff. For the patient
      // "Anna Berg", adding "Hallo Anna" is reported and "Annahme" is not, nor is "Berg" if the
      // template mentions it already.
      if (pattern.match(edited).hasMatch() && !pattern.match(original).hasMatch()) return s;
    }
  }
  return std::nullopt;
}

// Blank texts in any form are reported before a typed name. Until editing starts there is nothing
// to object to, so the unedited mails can be confirmed at once.
std::optional<QString> ConsentRequestEdits::validationMessage() const {
  if (!editing_) return std::nullopt;
  for (const ConsentMailSample& s : samples_) {
    const ConsentEdit e = edits_.value(s.form);
    if (e.subject.trimmed().isEmpty() || e.body.trimmed().isEmpty()) return QString::fromUtf8(kBlankTexts);
  }
  if (const auto found = nameInText())
    return QStringLiteral("Der Name ") + found->patientName +
           QStringLiteral(" steht im Text und ginge an alle Empfänger. Bitte [Anrede] verwenden.");
  return std::nullopt;
}

// An empty object means that the mails go out unchanged; cancelling is told apart from it by an
// empty optional. Texts are trimmed and get their placeholders back, so "[Termin]" leaves as
// "{{termin}}".
Json ConsentRequestEdits::overrides() const {
  Json out = Json::object();
  for (const ConsentMailSample& s : samples_) {
    if (!isChanged(s)) continue;
    const ConsentEdit e = edits_.value(s.form);
    out[toStd(s.form)] = Json{{"subject", toStd(tokensAsPlaceholders(e.subject.trimmed()))},
                              {"body_text", toStd(tokensAsPlaceholders(e.body.trimmed()))}};
  }
  return out;
}

// An unchanged sample shows the backend's own rendering; only a changed one is rendered here from
// its tokens. previewBody() follows the same rule.
QString ConsentRequestEdits::previewSubject(const ConsentMailSample& sample) const {
  return isChanged(sample) ? renderConsentSample(edits_.value(sample.form).subject, sample) : sample.subject;
}

QString ConsentRequestEdits::previewBody(const ConsentMailSample& sample) const {
  return isChanged(sample) ? renderConsentSample(edits_.value(sample.form).body, sample) : sample.bodyText;
}

// ---- the dialog

ConsentRequestPreviewDialog::ConsentRequestPreviewDialog(QList<ConsentMailSample> samples, std::optional<Office> office,
                                                         QWidget* parent)
    : QWidget(parent), edits_(std::move(samples)), office_(std::move(office)) {
  setObjectName(QStringLiteral("consent_request_preview"));
  for (const ConsentMailSample& s : edits_.samples()) {
    const ConsentEdit e = edits_.edit(s.form);
    // The controllers belong to the dialog and not to the cards, so the texts do not depend on
    // input fields that rebuild() throws away. They get their text before the signals are
    // connected, because syncEdits() uses the hint and the confirm button, which do not exist yet.
    auto subject = std::make_shared<ui::TextController>(e.subject);
    auto body = std::make_shared<ui::TextController>(e.body);
    connect(subject.get(), &ui::TextController::changed, this, [this] { syncEdits(); });
    connect(body.get(), &ui::TextController::changed, this, [this] { syncEdits(); });
    subjects_.insert(s.form, subject);
    bodies_.insert(s.form, body);
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMinimumHeight(420);
  auto* inner = new QWidget;
  cards_ = new QVBoxLayout(inner);
  cards_->setContentsMargins(0, 0, 0, 0);
  cards_->setSpacing(16);
  scroll->setWidget(inner);
  // The cards lie on the dialog's own colour.
  scroll->viewport()->setAutoFillBackground(false);
  inner->setAutoFillBackground(false);
  column->addWidget(scroll, 1);
  auto* buttons = new QHBoxLayout;
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  cancel->setObjectName(QStringLiteral("consent_cancel"));
  editButton_ = new QPushButton(QStringLiteral("Bearbeiten"), this);
  editButton_->setObjectName(QStringLiteral("consent_edit"));
  confirmButton_ = new QPushButton(this);
  confirmButton_->setObjectName(QStringLiteral("consent_confirm"));
  buttons->addWidget(cancel);
  buttons->addStretch(1);
  buttons->addWidget(editButton_);
  buttons->addWidget(confirmButton_);
  column->addLayout(buttons);
  hint_ = new ui::BodyText(QString(), {}, this);
  hint_->setObjectName(QStringLiteral("consent_validation"));
  column->addWidget(hint_);
  connect(editButton_, &QPushButton::clicked, this, [this] { startEditing(); });
  connect(confirmButton_, &QPushButton::clicked, this, [this] {
    // Checks the rules again at the click instead of relying on the button's state.
    if (confirmEnabled()) Q_EMIT finishedWith(edits_.overrides());
  });
  connect(cancel, &QPushButton::clicked, this, [this] {
    // Closes without a question while nothing differs from the templates, even if editing was
    // started.
    if (!edits_.anyChanged()) {
      Q_EMIT finishedWith(std::nullopt);
      return;
    }
    // The dialog may be gone by the time the question is answered.
    QPointer<ConsentRequestPreviewDialog> self(this);
    ui::AppDialog::open(this, ui::discardChangesDialogParams([self] {
                          if (self) Q_EMIT self->finishedWith(std::nullopt);
                        }));
  });
  // Comes last because it fills the card layout and sets the hint and both buttons created above.
  rebuild();
}

ConsentRequestPreviewDialog::~ConsentRequestPreviewDialog() = default;

// Null for a form without a sample. The controller stays owned by the dialog.
ui::TextController* ConsentRequestPreviewDialog::subjectField(const QString& form) const {
  return subjects_.value(form).get();
}
ui::TextController* ConsentRequestPreviewDialog::bodyField(const QString& form) const {
  return bodies_.value(form).get();
}

void ConsentRequestPreviewDialog::startEditing() {
  if (!edits_.offersEditing()) return;
  // The flag must be set before rebuild(), which creates the input fields only while editing.
  edits_.startEditing();
  rebuild();
}

bool ConsentRequestPreviewDialog::confirmEnabled() const { return !edits_.validationMessage().has_value(); }

QString ConsentRequestPreviewDialog::shownHint() const { return hint_->text(); }

// Runs after each change of a controller. It first copies the texts of all forms into the edits,
// since the validation, the previews and the confirm button below are all worked out from there.
void ConsentRequestPreviewDialog::syncEdits() {
  for (const ConsentMailSample& s : edits_.samples())
    edits_.setEdit(s.form, ConsentEdit{subjects_.value(s.form)->text(), bodies_.value(s.form)->text()});
  // The fields keep their focus: only the previews and the buttons change.
  const auto message = edits_.validationMessage();
  hint_->setText(message.value_or(QString()));
  hint_->setVisible(message.has_value());
  confirmButton_->setEnabled(!message);
  int i = 0;
  for (const ConsentMailSample& s : edits_.samples()) {
    // Card i belongs to sample i, because rebuild() adds one card per sample in the same order.
    // itemAt(i++) tests the slot and itemAt(i - 1) then reads that same slot: for the first sample
    // both look at 0. Anything else added to this layout would shift the pairing.
    QWidget* card = cards_->itemAt(i++) ? cards_->itemAt(i - 1)->widget() : nullptr;
    if (!card) continue;
    if (auto* preview = card->findChild<EmailPreviewCard*>()) {
      const QString body = edits_.previewBody(s);
      std::optional<PreviewCallout> callout;
      const BrandedEmailPreview mail =
          composeBrandedEmail(s.form == QLatin1String("formal"), office_, buildBodyBlocks(body, callout, std::nullopt),
                              edits_.previewSubject(s), QStringLiteral("consent_request"), false);
      preview->setContent(mail, body);
    }
  }
}

void ConsentRequestPreviewDialog::rebuild() {
  // takeAt() hands over the layout item but leaves its widget alive, so both have to be disposed
  // of. The widget goes only when control returns to the event loop; hiding it keeps the old card
  // from showing beside the new one until then.
  while (QLayoutItem* item = cards_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  for (const ConsentMailSample& s : edits_.samples()) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* hint = new ui::BodyText(
        edits_.editing()
            ? QStringLiteral("Dieser Text gilt für alle Empfänger dieser Form. [Anrede], [Unterlagen] und [Termin] "
                             "setzt Tolvane für jeden Patienten selbst ein — bitte keine Namen oder Daten eintippen. "
                             "Jeder bekommt seinen persönlichen Link.")
            : QStringLiteral("Jeder Patient bekommt dieselbe Mail mit seiner Anrede, seinen offenen Unterlagen, "
                             "seinem Termin und seinem persönlichen Link."),
        {}, content);
    column->addWidget(hint);
    if (edits_.editing()) {
      // The fields start from the controllers' current text, and typing is passed on to the
      // controllers. Nothing leads back: a text set on a controller by code reaches the preview,
      // not the field.
      ui::TextController* subject = subjects_.value(s.form).get();
      ui::TextController* body = bodies_.value(s.form).get();
      column->addWidget(new ui::SmallText(QStringLiteral("Betreff"), {}, content));
      auto* subjectEdit = new QLineEdit(subject->text(), content);
      subjectEdit->setObjectName(QStringLiteral("consent_subject_") + s.form);
      connect(subjectEdit, &QLineEdit::textEdited, subject, [subject](const QString& t) { subject->setText(t); });
      column->addWidget(subjectEdit);
      column->addWidget(new ui::SmallText(QStringLiteral("Text"), {}, content));
      auto* bodyEdit = new ui::PlainTextEdit(body->text(), content);
      bodyEdit->setObjectName(QStringLiteral("consent_body_") + s.form);
      // Between 8 and 40 lines of the field's own font plus 12 pixels. A line spacing of 16 gives
      // a height from 140 to 652.
      const int line = bodyEdit->fontMetrics().lineSpacing();
      bodyEdit->setMinimumHeight(8 * line + 12);
      bodyEdit->setMaximumHeight(40 * line + 12);
      connect(bodyEdit, &QPlainTextEdit::textChanged, body, [body, bodyEdit] { body->setText(bodyEdit->toPlainText()); });
      column->addWidget(bodyEdit);
    }
    const QString bodyText = edits_.previewBody(s);
    std::optional<PreviewCallout> callout;
    // The message decides whether there is a callout; a label without one is not shown.
    if (!s.ctaMessage.trimmed().isEmpty())
      callout = PreviewCallout{std::nullopt, s.ctaMessage,
                               s.ctaLabel.trimmed().isEmpty() ? QStringLiteral("Jetzt ausfüllen") : s.ctaLabel, QString()};
    EmailPreviewCardParams params;
    params.recipientName = s.patientName;
    params.recipientAddress = s.recipientEmail;
    params.preview = composeBrandedEmail(s.form == QLatin1String("formal"), office_,
                                         buildBodyBlocks(bodyText, callout, std::nullopt), edits_.previewSubject(s),
                                         QStringLiteral("consent_request"), false);
    params.plainText = bodyText;
    column->addWidget(new EmailPreviewCard(params, content));
    ui::AppCardParams card;
    card.title = consentSampleTitle(s);
    card.subtitle = QStringLiteral("Vorschau für ") + s.patientName;
    card.padding = QMargins(16, 12, 16, 16);
    cards_->addWidget(new ui::AppCard(card, content));
  }
  editButton_->setVisible(edits_.offersEditing());
  confirmButton_->setText(confirmLabel());
  // Sets the same state as syncEdits(), so hint and confirm button are right before the first
  // keystroke.
  const auto message = edits_.validationMessage();
  hint_->setText(message.value_or(QString()));
  hint_->setVisible(message.has_value());
  confirmButton_->setEnabled(!message);
}

namespace {

// Escape on the dialog goes the way of "Abbrechen".
class EscapeToCancel : public QObject {
 public:
  // Being a child of the dialog it watches, the filter is deleted together with it.
  EscapeToCancel(QObject* parent, QPushButton* cancel) : QObject(parent), cancel_(cancel) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
      // Clicking the button, rather than closing the dialog, keeps the discard question for
      // changed texts. The key is consumed in either case, so the dialog does not act on it
      // itself.
      if (cancel_) cancel_->click();
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QPushButton> cancel_;
};

}  // namespace

// Takes its arguments by value, as a coroutine's references could dangle once it is suspended. The
// result has three outcomes: nothing when cancelled or when no dialog opened, an empty object for
// unchanged mails, and an object with the changed forms.
QCoro::Task<std::optional<Json>> showConsentRequestPreview(QWidget* context, QList<ConsentMailSample> samples,
                                                           std::optional<Office> office) {
  auto* body = new ConsentRequestPreviewDialog(std::move(samples), std::move(office));
  // Shared by the coroutine and the signal handler. It starts empty, so a dialog that ends without
  // finishedWith counts as cancelled.
  auto result = std::make_shared<std::optional<Json>>();
  ui::AppDialogParams params;
  params.title = QStringLiteral("Unterschriften anfragen");
  params.body = body;
  params.kind = DialogAlertKind::panel;
  params.width = 760;
  params.hideButtons = true;
  params.barrierDismissible = false;
  params.trailKey = QStringLiteral("consent_request_preview");
  QPointer<ui::AppDialog> dialog = ui::AppDialog::open(context, std::move(params));
  if (!dialog) {
    // No dialog took the body over, so it has to be deleted here.
    delete body;
    co_return std::nullopt;
  }
  // Finds the cancel button by its object name, which must match the one set in the constructor;
  // otherwise Escape would be swallowed without effect.
  dialog->installEventFilter(new EscapeToCancel(dialog.data(), body->findChild<QPushButton*>(QStringLiteral("consent_cancel"))));
  QObject::connect(body, &ConsentRequestPreviewDialog::finishedWith, dialog.data(),
                   [result, dialog](std::optional<Json> overrides) {
                     *result = std::move(overrides);
                     // The result is stored before closing, because `finished` resumes the
                     // coroutine, which then reads it. The dialog itself only learns whether there
                     // was a result.
                     if (dialog) dialog->closeWith(result->has_value());
                   });
  co_await qCoro(dialog.data(), &ui::AppDialog::finished);
  co_return *result;
}

}  // namespace tolvane::communication
