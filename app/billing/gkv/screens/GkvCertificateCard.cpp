/*
 * Draws the card for the practice's billing key and certificate and runs its steps: make a key,
 * save the request, import the certificate. The buttons start coroutines on the card, which ask
 * the user through dialogs and hand the work to the view model. The model's `changed` signal has
 * the card rebuilt from the state, while an error text comes back as a step's result and is shown
 * under the buttons. The card can be destroyed during an await, so the steps hold it by QPointer
 * and test that before they touch it again.
 */
#include "billing/gkv/screens/GkvCertificateCard.h"

#include "access/PermissionService.h"
#include "billing/crypto/GkvKeyList.h"
#include "billing/gkv/screens/GkvPanelParts.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/FilePickArea.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/images/CircularProgress.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tolvane {

namespace {

// The field is created without a parent and gets one from addWidget, so `column` must already be
// installed on a widget.
QLineEdit* gkvKeyFormField(QVBoxLayout* column, const QString& name, const QString& label, bool secret) {
  auto* field = new QLineEdit;
  field->setObjectName(name);
  field->setPlaceholderText(label);
  if (secret) field->setEchoMode(QLineEdit::Password);
  column->addWidget(field);
  return field;
}

// Only narrows what the picker offers; the content is first judged when the model imports the
// bytes.
const QStringList kGkvCertificateExtensions{QStringLiteral("pem"), QStringLiteral("crt"), QStringLiteral("cer"),
                                         QStringLiteral("der"), QStringLiteral("p7b"), QStringLiteral("p7c")};

}  // namespace

// Both parameters are taken by value because the coroutine outlives the call that started it; a
// reference could dangle after the await.
QCoro::Task<std::optional<GkvKeyFormAnswer>> askKeyGeneration(QPointer<QWidget> context, QString contactName) {
  if (!context) co_return std::nullopt;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  auto* note = new QLabel(QStringLiteral(
      "Der Schlüssel entsteht auf diesem Gerät und wird mit dem Abrechnungs-Passwort verschlüsselt gespeichert. "
      "Ohne das Passwort lässt sich keine Abrechnung verschlüsseln; niemand kann es wiederherstellen."));
  note->setWordWrap(true);
  column->addWidget(note);
  column->addSpacing(16);
  // The fields belong to the dialog's body and may be gone when a callback or the code after the
  // await runs, hence the QPointers.
  QPointer<QLineEdit> contact(gkvKeyFormField(column, QStringLiteral("gkv-key-contact"), QStringLiteral("Ansprechperson"), false));
  contact->setText(contactName);
  QPointer<QLineEdit> password(
      gkvKeyFormField(column, QStringLiteral("gkv-key-password"), QStringLiteral("Abrechnungs-Passwort"), true));
  QPointer<QLineEdit> repeat(
      gkvKeyFormField(column, QStringLiteral("gkv-key-repeat"), QStringLiteral("Passwort wiederholen"), true));
  auto* error = new QLabel;
  error->setObjectName(QStringLiteral("gkv-key-error"));
  error->setWordWrap(true);
  error->setStyleSheet(QStringLiteral("color: #B3261E;"));
  error->hide();
  column->addWidget(error);
  QPointer<QLabel> errorLabel(error);

  // The callbacks are built before the dialog exists, so they share a box that is filled once
  // open() returns. The answer is shared for the same reason: the callback writes it, the
  // coroutine reads it after the close.
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  auto answer = std::make_shared<std::optional<GkvKeyFormAnswer>>();
  ui::AppDialogParams p;
  p.title = QStringLiteral("Schlüssel erzeugen");
  p.body = body;
  p.confirmLabel = QStringLiteral("Erzeugen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  // The form has to stay open when the check finds a problem, so closing is left to the callbacks.
  p.closeOnAction = false;
  p.onConfirm = [dialog, answer, contact, password, repeat, errorLabel] {
    if (!contact || !password || !repeat) return;
    if (const std::optional<QString> problem = checkKeyGenerationForm(contact->text(), password->text(), repeat->text())) {
      if (errorLabel) {
        errorLabel->setText(*problem);
        errorLabel->show();
      }
      return;
    }
    *answer = GkvKeyFormAnswer{contact->text().trimmed(), password->text()};
    // From here on the password is held by `answer` alone, not by the form as well.
    password->clear();
    repeat->clear();
    if (*dialog) (*dialog)->closeWith(true);
  };
  p.onCancel = [dialog] {
    if (*dialog) (*dialog)->closeWith(false);
  };
  *dialog = ui::AppDialog::open(context.data(), p);
  if (!*dialog) co_return std::nullopt;
  // Both closeWith() calls end here; whether the form was confirmed is told by `answer`, which
  // stays empty on a cancel.
  co_await qCoro(dialog->data(), &ui::AppDialog::finished);
  // A cancelled form never ran the clearing in onConfirm, so a typed password would still stand in
  // the fields.
  if (password) password->clear();
  if (repeat) repeat->clear();
  std::optional<GkvKeyFormAnswer> out = std::move(*answer);
  // A moved-from optional still counts as filled; the reset empties the box that the dialog's
  // callbacks share.
  answer->reset();
  co_return out;
}

// Takes ownership of the model by becoming its parent, so `model` must not be null or owned
// elsewhere. The first rebuild shows the loading text, as a fresh state starts with `loading` set.
GkvCertificateCard::GkvCertificateCard(GkvCertificateViewModel* model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName(QStringLiteral("gkv-certificate-card"));
  model_->setParent(this);
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  connect(model_, &GkvCertificateViewModel::changed, this, &GkvCertificateCard::rebuild);
  rebuild();
}

void GkvCertificateCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Loads on the first show only: hiding and showing the card again keeps the state and does not
  // read the row a second time.
  if (shown_) return;
  shown_ = true;
  ui::launch(model_->load(), this);
}

// None clears the message, so passing on a step's result also removes the error of an earlier
// attempt. An unchanged text skips the rebuild.
void GkvCertificateCard::showMessage(const std::optional<QString>& text) {
  const QString next = text.value_or(QString());
  if (next == message_) return;
  message_ = next;
  rebuild();
}

// Builds the whole content anew from the model's state and `message_`. No pointer to an inner
// widget is kept as a member, since the next change replaces them all.
void GkvCertificateCard::rebuild() {
  gkvClearColumn(column_);
  const GkvCertificateView& s = model_->state();
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  QLabel* status = gkvPanelText(gkvCertificateStatusText(s), false, true);
  status->setObjectName(QStringLiteral("gkv-certificate-status"));
  l->addWidget(status);
  if (!s.fingerprint.isEmpty()) {
    QLabel* print = gkvPanelText(QStringLiteral("Fingerabdruck des Schlüssels: ") + s.fingerprint, false, true);
    print->setTextInteractionFlags(Qt::TextSelectableByMouse);
    l->addWidget(print);
  }
  if (s.busy()) {
    auto* row = new QWidget;
    auto* h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new ui::CircularProgress(20));
    h->addWidget(gkvPanelText(s.busyText, false, true), 1);
    row->setObjectName(QStringLiteral("gkv-certificate-progress"));
    l->addWidget(row);
  }
  // The button handlers capture this guarded pointer rather than `this`, so a press handled after
  // the card is gone does nothing.
  QPointer<GkvCertificateCard> self(this);
  auto* buttons = new QWidget;
  auto* b = new QHBoxLayout(buttons);
  b->setContentsMargins(0, 8, 0, 0);
  b->setSpacing(8);
  const bool idle = !s.busy() && !s.loading;
  // A lock reason of none leaves the button usable. Making a key needs no status, unlike the two
  // steps below, so only loading or a running step locks it.
  const std::optional<QString> wait = idle ? std::nullopt : std::optional<QString>(QString::fromUtf8("Bitte warten…"));
  QWidget* generate = ui::makeOutlineButton(
      {.label = s.status ? QStringLiteral("Neuen Schlüssel erzeugen") : QStringLiteral("Schlüssel erzeugen"),
       .onPressed = [self] {
         if (self) ui::launch(self->generateKey(), self.data());
       },
       .lockReason = wait});
  generate->setObjectName(QStringLiteral("gkv-generate-key"));
  b->addWidget(generate);
  QWidget* request = ui::makeOutlineButton(
      {.label = QStringLiteral("Antrag speichern"),
       .onPressed = [self] {
         if (self) ui::launch(self->saveRequest(), self.data());
       },
       .lockReason = canSaveCertificateRequest(s) ? std::nullopt
                                                   : std::optional<QString>(QStringLiteral("Erst Schlüssel erzeugen."))});
  request->setObjectName(QStringLiteral("gkv-save-request"));
  b->addWidget(request);
  QWidget* import = ui::makeFilledButton(
      {.label = QStringLiteral("Zertifikat einspielen"),
       .onPressed = [self] {
         if (self) ui::launch(self->importCertificate(), self.data());
       },
       .lockReason = canImportCertificate(s) ? std::nullopt
                                              : std::optional<QString>(QStringLiteral("Erst Schlüssel erzeugen."))});
  import->setObjectName(QStringLiteral("gkv-import-certificate"));
  b->addWidget(import);
  b->addStretch(1);
  l->addWidget(buttons);
  if (!message_.isEmpty()) {
    QLabel* error = gkvPanelText(message_, false, true);
    error->setObjectName(QStringLiteral("gkv-certificate-message"));
    error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    l->addWidget(error);
  }
  column_->addWidget(gkvPanelCard(QStringLiteral("Abrechnungszertifikat"),
                                  QStringLiteral("Schlüssel und Zertifikat der Praxis für verschlüsselte Abrechnungen"),
                                  body));
  column_->addStretch(1);
}

QCoro::Task<void> GkvCertificateCard::generateKey() {
  QPointer<GkvCertificateCard> self(this);
  // A copy, not a reference: the model may replace its state while the dialogs below are open.
  const GkvCertificateView s = model_->state();
  if (s.busy() || s.loading) co_return;
  // Any status means that a key exists, a revoked one included, and generating replaces it. The
  // very first key is made without this question.
  if (s.status) {
    QCoro::Task<bool> asking = gkvConfirm(
        self.data(), QStringLiteral("Neuen Schlüssel erzeugen?"),
        QStringLiteral("Der bisherige Schlüssel und sein Zertifikat werden ersetzt. Danach braucht die Praxis einen neuen "
                       "Antrag beim Trust Center."),
        QStringLiteral("Ersetzen"), true);
    if (!co_await std::move(asking) || !self) co_return;
  }
  QCoro::Task<std::optional<GkvKeyFormAnswer>> form = askKeyGeneration(self.data(), s.contactName.value_or(QString()));
  std::optional<GkvKeyFormAnswer> answer = co_await std::move(form);
  if (!answer || !self) co_return;
  // generate() takes both texts by value, so the task has its own copies and the answer can be
  // dropped before the wait for the key begins.
  QCoro::Task<std::optional<QString>> making = self->model_->generate(answer->contactName, answer->password);
  answer.reset();
  const std::optional<QString> error = co_await std::move(making);
  if (self) self->showMessage(error);
}

// The order matters: read the stored request, write it to a file, and only then mark it as
// requested. A cancelled file dialog leaves the status as it was.
QCoro::Task<void> GkvCertificateCard::saveRequest() {
  QPointer<GkvCertificateCard> self(this);
  QCoro::Task<std::optional<QByteArray>> reading = model_->request();
  std::optional<QByteArray> request;
  // request() lets a failed read through as an exception, unlike the model's other steps, which
  // turn it into a text; so it is caught here.
  try {
    request = co_await std::move(reading);
  } catch (const std::exception& e) {
    if (self) self->showMessage(QStringLiteral("Der Antrag ließ sich nicht lesen: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  if (!self) co_return;
  // The button was drawn from an earlier state; the row read just now may hold no request.
  if (!request) {
    self->showMessage(QStringLiteral("Erst Schlüssel erzeugen."));
    co_return;
  }
  QCoro::Task<bool> saving = ui::saveBytesWithDialog(self.data(), *request, QStringLiteral("Zertifikatsantrag speichern"),
                                                     certificateRequestFileName(self->model_->practice().ik),
                                                     {QStringLiteral("p10")});
  // False ends the step without a message, and the practice's row is not marked.
  if (!co_await std::move(saving) || !self) co_return;
  QCoro::Task<std::optional<QString>> marking = self->model_->markRequested();
  const std::optional<QString> error = co_await std::move(marking);
  if (self) self->showMessage(error);
}

QCoro::Task<void> GkvCertificateCard::importCertificate() {
  const std::optional<ui::PickedFile> file =
      ui::pickFile(this, QStringLiteral("Zertifikat des Trust Centers wählen"), kGkvCertificateExtensions);
  // No file chosen: nothing changes, and an earlier message stays.
  if (!file) co_return;
  // Empty content is answered here, so the model neither turns busy nor starts an import for it.
  if (file->bytes.isEmpty()) {
    showMessage(QStringLiteral("Die Datei ließ sich nicht lesen."));
    co_return;
  }
  QPointer<GkvCertificateCard> self(this);
  QCoro::Task<std::optional<QString>> importing = model_->importCertificate(file->bytes);
  const std::optional<QString> error = co_await std::move(importing);
  if (self) self->showMessage(error);
}

// Without the admin right or a registered backend client the settings slot still gets a widget,
// one of height zero, so the caller never has to handle null.
QWidget* createGkvCertificateCard(ServiceLocator& locator, QWidget* parent) {
  if (!access::isCurrentUserAdmin(locator) || !locator.isRegistered<BackendClient>()) {
    auto* nothing = new QWidget(parent);
    nothing->setObjectName(QStringLiteral("gkv-certificate-hidden"));
    nothing->setFixedHeight(0);
    return nothing;
  }
  // The callbacks below keep this plain pointer, so the locator must outlive the card.
  ServiceLocator* l = &locator;
  // The office id is asked for through a callback, not fixed here, so it is the one current at the
  // time of the call.
  auto certificates = std::make_shared<GkvPracticeCertificates>(
      QPointer<BackendClient>(locator.get<BackendClient>().get()), [l] { return l->get<OfficeService>()->currentOfficeId(); },
      [] { return configuredGkvTrustRootFile(); });
  // Without a current office both fields stay empty. The contact is not set here; the model adds
  // it from the key form.
  auto practice = [l] {
    GkvRequestSubject s;
    if (const std::optional<Office> office = l->get<OfficeService>()->currentOffice()) {
      s.ik = office->ik.value_or(QString()).trimmed();
      s.practiceName = office->name.value_or(QString()).trimmed();
    }
    return s;
  };
  auto* card = new GkvCertificateCard(new GkvCertificateViewModel(std::move(certificates), practice), parent);
  return card;
}

}  // namespace tolvane
