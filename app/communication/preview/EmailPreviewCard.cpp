/*
 * Builds the card that shows one mail as HTML or plain text, and the read-only dialog that places
 * it under the mail's subject. The card keeps the HTML page at stack index 0 and the text page at
 * index 1; the switch, setShowPlainText, showsPlainText and setContent depend on that order. The
 * dialog fills the card's parameters from a shared SentEmailDetailViewModel and puts subject,
 * note, card and attachment in a scroll area. For certain discarded mails it adds a button that
 * sends them after all.
 */
#include "communication/preview/EmailPreviewCard.h"

#include "communication/held/HeldMailViewModel.h"
#include "communication/letters/EmailAttachments.h"
#include "core/ServiceLocator.h"
#include "data/repositories/EntityRepository.h"
#include "ui/Launch.h"

#include "communication/preview/BrandedEmailView.h"
#include "communication/preview/MailHtml.h"
#include "communication/preview/SafeMailBrowser.h"
#include "communication/preview/SentEmailDetail.h"
#include "core/DateTime.h"
#include "ui/feedback/Dialog.h"
#include "ui/page/SegmentedChoice.h"

#include "ui/theme/Theme.h"

#include <QAbstractTextDocumentLayout>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <cmath>
#include <memory>

namespace tolvane::communication {

namespace {

// A 40 px disc in the palette's highlight colour with centred text. The text is painted, not held
// by a label, so it is also set as the accessible name for assistive technology.
class Avatar : public QWidget {
 public:
  Avatar(QString text, QWidget* parent) : QWidget(parent), text_(std::move(text)) {
    setFixedSize(40, 40);
    setObjectName(QStringLiteral("recipient_avatar"));
    setAccessibleName(text_);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette().color(QPalette::Highlight));
    p.drawEllipse(rect());
    // The disc was drawn with no pen; text is drawn with the pen, so without a new one the letters
    // would not appear.
    p.setPen(palette().color(QPalette::HighlightedText));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(rect(), Qt::AlignCenter, text_);
  }

 private:
  QString text_;
};

}  // namespace

EmailPreviewCard::EmailPreviewCard(EmailPreviewCardParams params, QWidget* parent)
    : QWidget(parent), params_(std::move(params)) {
  auto* column = new QVBoxLayout(this);
  // Room on the right for the dialog's scroll bar.
  column->setContentsMargins(0, 0, 14, 0);
  column->setSpacing(12);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  header->addWidget(new Avatar(params_.avatarText.value_or(recipientInitials(params_.recipientName)), this));
  auto* who = new QVBoxLayout;
  who->setSpacing(2);
  // A mail without a recipient name shows its address in bold instead; the second line is then
  // left out so that the address does not appear twice.
  auto* name = new QLabel(params_.recipientName.isEmpty() ? params_.recipientAddress : params_.recipientName, this);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  who->addWidget(name);
  if (!params_.recipientName.isEmpty() && !params_.recipientAddress.isEmpty())
    who->addWidget(new QLabel(params_.recipientAddress, this));
  header->addLayout(who, 1);
  // The callback reaches stack_ through setShowPlainText, and stack_ is still null here: it may
  // run only after the stack has been created below.
  switch_ = new ui::SegmentedChoice({ui::SegmentOption{QStringLiteral("HTML"), std::nullopt},
                                     ui::SegmentOption{QStringLiteral("Text"), std::nullopt}},
                                    params_.showPlainText ? 1 : 0, [this](int index) {
                                      setShowPlainText(index == 1);
                                      // The caller is told after the page has changed.
                                      // setShowPlainText does not call onSwitch itself.
                                      if (params_.onSwitch) params_.onSwitch(index);
                                    },
                                    false, false, this);
  header->addWidget(switch_);
  // Hidden instead of left out, so switch_ is set on every card and setShowPlainText can use it
  // without a null check.
  switch_->setVisible(params_.formatSwitch);
  if (!params_.dateLabel.isEmpty()) header->addWidget(new QLabel(params_.dateLabel, this));
  column->addLayout(header);

  stack_ = new QStackedWidget(this);
  if (params_.preview) {
    // With a preview the `html` parameter is not used; it is read only in the other branch.
    htmlView_ = new BrandedEmailPreviewView(*params_.preview, stack_);
  } else {
    auto* html = new SafeMailBrowser(stack_);
    if (!params_.formatSwitch) {
      // A plain mail in the body's size, flush with the card.
      QFont body = html->font();
      const int size = ui::bodyMediumStyleOf(this).pixelSize;
      // Qt accepts only pixel sizes above zero, so a style without one falls back to 16.
      body.setPixelSize(size > 0 ? size : 16);
      html->setFont(body);
      html->document()->setDefaultFont(body);
      html->document()->setDocumentMargin(0);
    }
    html->setMailHtml(params_.html);
    htmlView_ = html;
  }
  htmlPage_ = htmlView_;
  if (params_.trailingHtml) {
    htmlPage_ = new QWidget(stack_);
    auto* page = new QVBoxLayout(htmlPage_);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(12);
    // The view was created as a child of the stack; under the page it is destroyed together with
    // it, which setContent relies on.
    htmlView_->setParent(htmlPage_);
    page->addWidget(htmlView_, 1);
    auto* box = new QFrame(htmlPage_);
    box->setObjectName(QStringLiteral("sent_email_trailing"));
    // The id selector keeps the border on this box; a rule without a selector would also reach the
    // widgets inside it.
    box->setStyleSheet(QStringLiteral("#sent_email_trailing { border: 1px solid rgba(0,0,0,40); border-radius: 12px; }"));
    auto* boxLayout = new QVBoxLayout(box);
    boxLayout->setContentsMargins(12, 10, 12, 10);
    auto* rest = new SafeMailBrowser(box);
    rest->setFrameShape(QFrame::NoFrame);
    rest->document()->setDocumentMargin(0);
    // Close lines and paragraphs: the signature or footer of the mail.
    rest->document()->setDefaultStyleSheet(QStringLiteral("p { margin-top: 0; margin-bottom: 2px; }"));
    // Has to follow setDefaultStyleSheet, which acts only on HTML set after it.
    rest->setMailHtml(QStringLiteral("<div style=\"line-height: 120%;\">") + *params_.trailingHtml +
                      QStringLiteral("</div>"));
    rest->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Makes the browser as tall as its content, as its vertical scroll bar is off: a document 57.3
    // px high gives 58 + 2 = 60.
    const auto fit = [rest] { rest->setFixedHeight(int(std::ceil(rest->document()->size().height())) + 2); };
    // A new width wraps the lines anew and changes the document's height, so the fit is repeated
    // on each size change. The direct call below covers the layout done before this connection
    // existed.
    connect(rest->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, rest, fit);
    fit();
    boxLayout->addWidget(rest);
    page->addWidget(box);
    trailing_ = box;
  }
  stack_->addWidget(htmlPage_);
  text_ = new QPlainTextEdit(stack_);
  text_->setReadOnly(true);
  text_->setPlainText(params_.plainText);
  QFont mono(QStringLiteral("Menlo"));
  mono.setFamilies({QStringLiteral("Menlo"), QStringLiteral("Consolas"), QStringLiteral("monospace")});
  mono.setStyleHint(QFont::TypeWriter);
  mono.setPixelSize(13);
  text_->setFont(mono);
  // Dark text on white paper whatever the application's theme; palette and style sheet name the
  // same two colours and should be changed together.
  QPalette paper = text_->palette();
  paper.setColor(QPalette::Base, Qt::white);
  paper.setColor(QPalette::Text, QColor(0x1d, 0x2b, 0x2e));
  text_->setPalette(paper);
  text_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #ffffff; color: #1d2b2e; }"));
  stack_->addWidget(text_);
  stack_->setCurrentIndex(params_.showPlainText ? 1 : 0);
  column->addWidget(stack_, 1);
}

void EmailPreviewCard::setShowPlainText(bool plain) {
  stack_->setCurrentIndex(plain ? 1 : 0);
  // The switch's own callback also ends up here; the comparison avoids setting an index that the
  // switch already reports.
  if (switch_->selectedIndex() != (plain ? 1 : 0)) switch_->setSelectedIndex(plain ? 1 : 0);
}

// Replaces the mail but keeps the reader on the page they were viewing. A card built without a
// preview gets a branded view on the first call; later calls find that view and update it in
// place.
void EmailPreviewCard::setContent(const BrandedEmailPreview& preview, const QString& plainText) {
  // Read before the stack is touched, since inserting and removing pages can move the current
  // index; it is restored at the end.
  const bool plain = showsPlainText();
  params_.preview = preview;
  params_.plainText = plainText;
  if (auto* view = qobject_cast<BrandedEmailPreviewView*>(htmlView_)) {
    view->setPreview(preview);
  } else {
    auto* next = new BrandedEmailPreviewView(preview, stack_);
    // The new page goes in first, giving new 0, old 1, text 2; removing the old page brings the
    // text back to index 1.
    stack_->insertWidget(0, next);
    stack_->removeWidget(htmlPage_);
    // removeWidget only takes the page out of the stack and leaves it alive as a child. Deleting
    // the page also deletes the old view and a trailing box inside it, hence the pointers reset
    // below.
    htmlPage_->deleteLater();
    htmlView_ = next;
    htmlPage_ = next;
    trailing_ = nullptr;
  }
  // setPlainText moves the cursor to the start and drops the selection, so an unchanged text is
  // left alone.
  if (text_->toPlainText() != plainText) text_->setPlainText(plainText);
  stack_->setCurrentIndex(plain ? 1 : 0);
}

bool EmailPreviewCard::showsPlainText() const { return stack_->currentIndex() == 1; }

QString EmailPreviewCard::shownText() const { return showsPlainText() ? text_->toPlainText() : QString(); }

namespace {

// The card of the mail: its recipient (every one of a bulk mail), when it
// went out, and what it showed.
EmailPreviewCardParams sentEmailCard(QWidget* context, const SentEmail& email, const QString& patientName,
                                     const QList<SentEmailDetailDialog::Recipient>& recipients, bool bulk,
                                     const std::shared_ptr<SentEmailDetailViewModel>& model) {
  EmailPreviewCardParams card;
  card.recipientName = patientName;
  card.recipientAddress = email.recipientEmail;
  if (bulk) {
    const qsizetype n = recipients.size();
    // Stands in for the patient's name; the line below it then lists every recipient as "name
    // <address>", separated by commas.
    card.recipientName = QStringLiteral("Sammel-E-Mail (%1 Empfänger)").arg(n);
    QStringList everyone;
    for (const SentEmailDetailDialog::Recipient& r : recipients)
      everyone << r.name + QStringLiteral(" <") + r.address + QLatin1Char('>');
    card.recipientAddress = everyone.join(QStringLiteral(", "));
    // The disc has room for few characters: 99 recipients show "99", 100 show "99+".
    card.avatarText = n > 99 ? QStringLiteral("99+") : QString::number(n);
  }
  // A mail with no sending time shows when it was created, in local time.
  const DateTime at = (email.sentAt ? *email.sentAt : email.createdAt).toLocal();
  // Day, month, hour and minute are padded to two digits: 5 March 2026, 9:07 gives "05.03.2026
  // 09:07".
  card.dateLabel = QStringLiteral("%1.%2.%3 %4:%5")
                       .arg(at.day(), 2, 10, QLatin1Char('0'))
                       .arg(at.month(), 2, 10, QLatin1Char('0'))
                       .arg(at.year())
                       .arg(at.hour(), 2, 10, QLatin1Char('0'))
                       .arg(at.minute(), 2, 10, QLatin1Char('0'));
  if (model->branded()) {
    card.preview = model->preview();
    card.html = model->rendererHtml();
    card.plainText = model->plainText();
  } else {
    // No branded document: its HTML alone, the closing block apart.
    const MailBodyParts parts = model->bodyParts();
    // The link colour comes from the context widget, since the card does not exist yet.
    const QColor link = ui::onPrimaryContainerOf(context);
    card.html = drawnEmailLinks(parts.main, link);
    if (parts.trailing) card.trailingHtml = drawnEmailLinks(*parts.trailing, link);
    // plainText stays empty on this path, so the switch that would lead to the text page is
    // hidden.
    card.formatSwitch = false;
  }
  // The pointer in open() ends with that call; this capture, kept in the card's params_, holds the
  // model for as long as the card may call it.
  card.onSwitch = [model](int index) { model->setPlainText(index); };
  return card;
}

// The subject over the card, the note of a personalised bulk mail, and the
// attachment, in a scroll area.
QWidget* sentEmailBody(const SentEmail& email, const EmailPreviewCardParams& card, bool bulk, bool personalised) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  auto* subject = new QLabel(email.subject, content);
  subject->setObjectName(QStringLiteral("sent_email_subject"));
  // A QLabel guesses the format by default; plain text shows a subject containing tags or "<"
  // exactly as written.
  subject->setTextFormat(Qt::PlainText);
  subject->setTextInteractionFlags(Qt::TextSelectableByMouse);
  subject->setWordWrap(true);
  QFont strong = subject->font();
  strong.setBold(true);
  subject->setFont(strong);
  column->addWidget(subject);
  if (bulk && personalised) {
    auto* note = new QLabel(QStringLiteral("Diese Sammel-E-Mail wurde pro Empfänger personalisiert. Die Vorschau "
                                           "zeigt ein Beispiel."),
                            content);
    note->setObjectName(QStringLiteral("sent_email_personalised"));
    note->setWordWrap(true);
    column->addWidget(note);
  }
  column->addWidget(new EmailPreviewCard(card, content), 1);
  if (const std::optional<EmailAttachment> attachment = heldMailAttachment(email)) {
    auto* heading = new QLabel(QStringLiteral("Anhang"), content);
    heading->setFont(strong);
    column->addWidget(heading);
    // As it went out, rebuilt from today's data: the label says so.
    column->addWidget(new EmailAttachmentRow(*attachment, {true, false, true},
                                             defaultEmailAttachmentPorts(ServiceLocator::instance()), content));
  }
  auto* scroll = new QScrollArea;
  // Lets the content follow the width of the scroll area, so the word-wrapped subject and note
  // wrap to it.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setMinimumHeight(480);
  // The scroll area takes ownership of the content, which was created without a parent. The scroll
  // area itself has no parent yet and is handed over as the dialog's body.
  scroll->setWidget(content);
  return scroll;
}

// Adds the second button to `params` before the dialog exists. The callbacks therefore share
// dialogRef, which open() fills once it has the dialog; the QPointer inside turns null when the
// dialog is destroyed, so each callback checks it.
void offerSendAfterAll(ui::AppDialogParams& params, const std::shared_ptr<QPointer<ui::AppDialog>>& dialogRef,
                       const SentEmail& email, const QString& patientName) {
  // A discarded mail may still go out: the question, then the reopen and
  // the release; the dialog closes after a successful send.
  params.extraLabel = QStringLiteral("Doch senden");
  params.closeOnAction = false;
  // With closeOnAction off, the confirm button has to close the dialog itself.
  params.onConfirm = [dialogRef] {
    if (*dialogRef) (*dialogRef)->closeWith(true);
  };
  // The mail and the name are captured by value, because open()'s references may be gone by the
  // time the button is pressed.
  params.onExtra = [dialogRef, email, patientName] {
    // An own QPointer for the completion callback below: the dialog can be closed while the
    // sending is still under way.
    QPointer<ui::AppDialog> dialog = *dialogRef;
    if (!dialog) return;
    ServiceLocator& locator = ServiceLocator::instance();
    SendAfterAllHooks hooks;
    hooks.all = [&locator] { return locator.get<EntityRepository>()->getAll<SentEmail>(); };
    ui::launch(sendDiscardedMailAfterAll(dialog.data(), locator, email, patientName, defaultHeldMailPorts(locator),
                                         hooks,
                                         [dialog] {
                                           if (dialog) dialog->closeWith(true);
                                         }),
               dialog.data());
  };
}

}  // namespace

QWidget* SentEmailDetailDialog::open(QWidget* context, const SentEmail& email, const QString& patientName) {
  return open(context, email, patientName, {}, false, false);
}

QWidget* SentEmailDetailDialog::open(QWidget* context, const SentEmail& email, const QString& label,
                                     QList<Recipient> recipients, bool bulk, bool personalised) {
  const QString& patientName = label;
  // An empty list becomes the one recipient of `email`, so the count in a bulk header is at least
  // 1.
  if (recipients.isEmpty()) recipients << Recipient{label, email.recipientEmail};
  auto model = std::make_shared<SentEmailDetailViewModel>(email, patientName);
  const EmailPreviewCardParams card = sentEmailCard(context, email, patientName, recipients, bulk, model);
  QWidget* scroll = sentEmailBody(email, card, bulk, personalised);
  ui::AppDialogParams params;
  params.title = QStringLiteral("E-Mail");
  params.body = scroll;
  params.kind = DialogAlertKind::panel;
  params.width = 720;
  params.confirmLabel = QStringLiteral("Schließen");
  params.showConfirm = true;
  params.cancelLabel = QString();
  // A mail without an id is keyed by its creation time in whole seconds: 1774359000123 ms gives
  // "sent_email_1774359000".
  params.trailKey = QStringLiteral("sent_email_%1")
                        .arg(email.id ? *email.id : email.createdAt.millisecondsSinceEpoch() / 1000);
  // Must exist before AppDialog::open so the callbacks can capture it, and is filled right after;
  // until then it holds null and the callbacks do nothing.
  auto dialogRef = std::make_shared<QPointer<ui::AppDialog>>();
  if (!bulk && canSendDiscardedAfterAll(email)) offerSendAfterAll(params, dialogRef, email, patientName);
  ui::AppDialog* dialog = ui::AppDialog::open(context, params);
  *dialogRef = dialog;
  return dialog;
}

}  // namespace tolvane::communication
