#include "questionnaires/signing/PatientDocumentsPage.h"
#include "questionnaires/flow/FlowSteps.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/services/UsageEvents.h"
#include "model/PracticeDocumentText.h"
#include "officedocuments/DocumentAppendix.h"
#include "officedocuments/DocumentBlockView.h"
#include "officedocuments/FeeAgreementView.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/cards/Cards.h"
#include "ui/drawing/SignatureField.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/layout/ScrollEndWatcher.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace tolvane::questionnaires {

namespace {

const QString kFee = QLatin1String(officedocs::kFeeAgreementType);

QString digestOf(const QByteArray& bytes) {
  return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
}

// What the answers show, to tell whether the view must be drawn again. A
// written answer is left out: its field holds the text as it is typed, and
// drawing the view anew with every key would take the field, and the focus
// in it, away after each letter.
QString answersKey(const DocumentAnswers& answers) {
  QStringList parts;
  for (auto it = answers.cbegin(); it != answers.cend(); ++it)
    if (it.value().typeId() != QMetaType::QString)
      parts << it.key() + QLatin1Char('=') + QString::fromLatin1(it.value().typeName()) + QLatin1Char(':') +
                   it.value().toString();
  parts.sort();
  return parts.join(QLatin1Char('\x1f'));
}

void clearDocumentsLayout(QVBoxLayout* layout) {
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
}

}  // namespace

PatientDocumentsPage::PatientDocumentsPage(PatientDocumentsPageArgs args, PatientDocumentsViewModel::Sources sources,
                                           std::shared_ptr<ui::ToastService> toast, Salutation salutation,
                                           QWidget* parent)
    : QWidget(parent), args_(std::move(args)), formal_(salutation == Salutation::formal) {
  setObjectName(QStringLiteral("patient-documents"));
  const qint64 patientId = args_.patient ? args_.patient->patient.id.value_or(0) : 0;
  const bool statutory = args_.patient && isStatutoryInsurance(args_.patient->patient.insuranceType);
  viewModel_ = new PatientDocumentsViewModel(patientId, statutory, args_.prescriptionId, std::move(sources), std::move(toast));
  viewModel_->setParent(this);
  viewModel_->setContext(this);
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  body_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(body_);
  bodyLayout_->setContentsMargins(0, 0, 0, 0);
  connect(viewModel_, &ui::ViewModelBase::changed, this, [this] { render(); });
  render();
}

PatientDocumentsPage::~PatientDocumentsPage() { viewModel_->dispose(); }

QString PatientDocumentsPage::title() const {
  return signingPageTitle(args_.pagesAfter, viewModel_->currentDocument(), viewModel_->currentNumber(),
                          int(viewModel_->pendingDocuments().size()));
}

QString PatientDocumentsPage::primaryLabel() const {
  return viewModel_->isLast() && args_.pagesAfter == 0 ? QStringLiteral("Fertig") : QStringLiteral("Weiter");
}

QString PatientDocumentsPage::secondaryLabel() const {
  return viewModel_->currentNumber() > 1 ? QStringLiteral("Zurück") : QStringLiteral("Abbrechen");
}

bool PatientDocumentsPage::primaryEnabled() const {
  return (viewModel_->canProceed() || viewModel_->nothingToSign()) && !viewModel_->state().isSaving && !continuing_;
}

std::optional<QString> PatientDocumentsPage::hint() const {
  if (viewModel_->nothingToSign() || viewModel_->state().isSaving) return std::nullopt;
  const std::optional<DocumentSigningBlock> block = viewModel_->blockOf();
  if (!block) return std::nullopt;
  return ui::signingBlockMessage(*block, formal_);
}

ui::AppDialog* PatientDocumentsPage::abortDialog() const { return abortDialog_.data(); }

void PatientDocumentsPage::pressPrimary() {
  if (!primaryEnabled()) return;
  if (viewModel_->nothingToSign() || viewModel_->isLast()) {
    ui::launch(saveAndContinue(QPointer<PatientDocumentsPage>(this)), this);
  } else {
    viewModel_->nextDocument();
  }
}

void PatientDocumentsPage::pressSecondary() {
  if (viewModel_->currentNumber() > 1) {
    viewModel_->previousDocument();
  } else {
    openAbortDialog();
  }
}

void PatientDocumentsPage::openAbortDialog() {
  if (abortDialog_) return;
  QPointer<PatientDocumentsPage> self(this);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Abbrechen");
  params.message = formal_ ? QStringLiteral("Möchten Sie wirklich abbrechen? Die Unterschriften werden verworfen.")
                           : QStringLiteral("Möchtest du wirklich abbrechen? Die Unterschriften werden verworfen.");
  params.confirmLabel = QStringLiteral("Ja, abbrechen");
  params.cancelLabel = QStringLiteral("Weitermachen");
  // Closed without the result true: the flow takes the run as aborted.
  params.onConfirm = [self] {
    if (self) self->finish(QVariant());
  };
  abortDialog_ = ui::AppDialog::open(this, std::move(params));
}

void PatientDocumentsPage::finish(const QVariant& result) {
  closeStepPage(this, result);
}

QCoro::Task<void> PatientDocumentsPage::saveAndContinue(QPointer<PatientDocumentsPage> page) {
  if (!page || page->continuing_) co_return;
  page->continuing_ = true;
  QPointer<PatientDocumentsViewModel> viewModel(page->viewModel_);
  QCoro::Task<bool> saving = viewModel->saveAll();
  const bool saved = co_await std::move(saving);
  if (!page) co_return;
  page->continuing_ = false;
  if (!saved) {
    page->render();
    if (viewModel) viewModel->showSaveFailed();
    co_return;
  }
  Q_EMIT page->completed();
  if (page->args_.pagesAfter < 1) {
    page->finish(QVariant(true));
    co_return;
  }
  page->continuing_ = true;
  page->render();
  shell::PatientQuestionnaireRouteArgs next;
  next.patientWithDetails = page->args_.patient;
  next.pageOffset = 2;
  next.pagesAfter = page->args_.pagesAfter - 1;
  next.appointmentType = page->args_.appointmentType;
  next.prescriptionId = page->args_.prescriptionId;
  QCoro::Task<QVariant> opened = shell::pushRouteFrom(page.data(), shell::PatientQuestionnaireRoute(std::move(next)));
  const QVariant result = co_await std::move(opened);
  if (!page) co_return;
  page->finish(result);
}

void PatientDocumentsPage::render() {
  // A page that had nothing to sign passes itself by, once, after the
  // frame; a page whose own save emptied its list moved on through it.
  if (viewModel_->nothingToSign() && !continuing_ && viewModel_->scheduleAutoAdvance()) {
    QPointer<PatientDocumentsPage> self(this);
    ui::runAfterFrame(this, [self] {
      if (self) ui::launch(saveAndContinue(self), self);
    });
  }
  // The reader stays where they are while the page is drawn again (a
  // stroke, the end reached, an answer): the rebuilt parts and the new
  // frame lay the list out anew, which would put it back at its top.
  // A position still waiting for its layout is the one to keep, not the
  // shorter one the list shows meanwhile.
  const QPointer<ui::ScrollEndList> list(list_);
  const int kept = !list_ ? 0 : keptScroll_ ? *keptScroll_ : list_->verticalScrollBar()->value();
  renderBody();
  renderFrame();
  if (list_ && list_ == list && kept > 0) keepScrollPosition(kept);
}

void PatientDocumentsPage::keepScrollPosition(int value) {
  // The maximum the bar shows now is the one of the layout before the
  // rebuild: the rebuilt parts come in over several layout passes, one of
  // which may be far shorter (a fresh document view before its text is
  // laid out). The position is held until a pass makes room for it again.
  QScrollBar* bar = list_->verticalScrollBar();
  keptScroll_ = value;
  bar->setValue(std::min(value, bar->maximum()));
}

void PatientDocumentsPage::renderFrame() {
  const std::optional<QString> blocked = hint();
  const bool enabled = primaryEnabled();
  const QString key = title() + QLatin1Char('\n') + primaryLabel() + QLatin1Char('\n') + secondaryLabel() +
                      QLatin1Char('\n') + blocked.value_or(QString()) + (enabled ? QStringLiteral("\n1") : QString());
  if (frame_ && key == frameKey_) return;
  frameKey_ = key;
  // Moving the body into the new frame takes the keyboard focus from the
  // field being typed in (the place): it gets it back.
  QPointer<QWidget> focused = QApplication::focusWidget();
  if (focused && !body_->isAncestorOf(focused)) focused = nullptr;
  QPointer<PatientDocumentsPage> self(this);
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("patient-documents");
  config.pageTitle = title();
  config.patientFacing = true;
  const bool back = viewModel_->currentNumber() > 1;
  config.actions << shell::PageFrameAction{secondaryLabel(),
                                           [self] {
                                             if (self) self->pressSecondary();
                                           },
                                           back ? ui::icons::arrowBack : ui::icons::close};
  config.primaryLabel = primaryLabel();
  if (primaryLabel() == QLatin1String("Weiter")) config.primaryIcon = ui::icons::arrowForward;
  if (enabled)
    config.onPrimary = [self] {
      if (self) self->pressPrimary();
    };
  config.primaryBlockedReason = blocked;
  config.onBack = [self] {
    if (self) self->pressSecondary();
  };
  // The body lives on with the page; only the frame around it is new, and
  // each frame places a holder of its own (an old frame still arranging
  // before it goes would otherwise move the body).
  auto* holder = new QWidget;
  auto* holderLayout = new QVBoxLayout(holder);
  holderLayout->setContentsMargins(0, 0, 0, 0);
  holderLayout->addWidget(body_);
  config.pageBody = holder;
  if (frame_) {
    outer_->removeWidget(frame_);
    frame_->hide();
    frame_->deleteLater();
  }
  frame_ = new shell::PageFrame(std::move(config), nullptr, this);
  outer_->addWidget(frame_);
  if (focused) {
    // The moved body is shown only after the event loop's next turn, and a
    // hidden field takes no focus: shown now, along the way to the field.
    frame_->show();
    holder->show();
    body_->show();
    focused->setFocus(Qt::OtherFocusReason);
  }
}

QWidget* PatientDocumentsPage::documentView(const PendingDocument& doc) {
  const ui::SignatureCheckController& checks = viewModel_->checks();
  officedocs::SignatureRowInput signature;
  signature.place = viewModel_->state().place.trimmed();
  signature.date = viewModel_->now();
  if (checks.hasSignature(doc.type)) signature.signaturePng = checks.signature(doc.type);
  signature.addressing = formal_ ? Salutation::formal : Salutation::informal;
  if (doc.type == kFee) {
    officedocs::FeeAgreementViewInput in;
    in.lines = viewModel_->feeLines();
    in.kind = viewModel_->feeAgreementKind();
    in.terms = viewModel_->feeTerms();
    in.signature = signature;
    return new officedocs::FeeAgreementView(std::move(in));
  }
  officedocs::DocumentViewInput in;
  in.type = doc.type;
  in.text = viewModel_->documentText(doc.type);
  in.appendix = officedocs::documentAppendixBlocks(doc.type);
  in.signature = signature;
  in.answers = viewModel_->answersOf(doc.type);
  QPointer<PatientDocumentsViewModel> viewModel(viewModel_);
  const QString type = doc.type;
  in.onChanged = [viewModel, type](const QString& fieldId, const QVariant& answer) {
    if (viewModel) viewModel->setAnswer(type, fieldId, answer);
  };
  if (checks.isReadToEnd(doc.type)) {
    const QStringList missing = viewModel_->missingRequiredFields(doc.type);
    in.highlighted = QSet<QString>(missing.begin(), missing.end());
  }
  return new officedocs::DocumentView(std::move(in));
}

void PatientDocumentsPage::renderBody() {
  const std::optional<PendingDocument> doc = viewModel_->currentDocument();
  if (!doc) {
    if (list_) {
      clearDocumentsLayout(bodyLayout_);
      list_ = nullptr;
      viewSlot_ = nullptr;
      field_ = nullptr;
    }
    documentKey_.clear();
    return;
  }
  const QString docKey = QStringLiteral("patient-documents-") + doc->type + QLatin1Char('\n') + doc->version;
  if (docKey != documentKey_ || !list_) startDocumentList(*doc, docKey);
  renderDocumentView(*doc);
  renderSignatureField(*doc);
}

// Each document starts at its top, with a list of its own.
void PatientDocumentsPage::startDocumentList(const PendingDocument& doc, const QString& key) {
  clearDocumentsLayout(bodyLayout_);
  documentKey_ = key;
  viewKey_.clear();
  fieldKey_.clear();
  auto* column = new QWidget;
  auto* columnLayout = new QVBoxLayout(column);
  columnLayout->setContentsMargins(0, 0, 0, 0);
  columnLayout->setSpacing(16);
  viewSlot_ = new QWidget;
  viewLayout_ = new QVBoxLayout(viewSlot_);
  viewLayout_->setContentsMargins(0, 0, 0, 0);
  columnLayout->addWidget(viewSlot_);
  field_ = nullptr;
  QPointer<PatientDocumentsViewModel> viewModel(viewModel_);
  const QString type = doc.type;
  keptScroll_.reset();
  // Once read, the document stays read: the list grows by what reading
  // it brings (the unlocked signature pad, the marked required fields),
  // not by more of the document.
  list_ = new ui::ScrollEndList(
      {column},
      [viewModel, type](bool reached) {
        if (reached && viewModel && !viewModel->isDisposed()) viewModel->checks().markReadToEnd(type, true);
      },
      QMargins(16, 16, 16, 16));
  list_->setObjectName(QStringLiteral("patient-documents-") + doc.type);
  QScrollBar* bar = list_->verticalScrollBar();
  QPointer<PatientDocumentsPage> self(this);
  // A kept position follows the layouts that make room for it (as near
  // as the list allows, which is its end when the list came out shorter)
  // until one holds it whole; the reader's own scrolling drops it. A
  // layout pass too short for where the reader stands (the document's
  // view between two of its passes) keeps that place the same way: the
  // bar is told its new range before it cuts its value down to it.
  connect(bar, &QScrollBar::rangeChanged, this, [self, bar](int, int max) {
    if (self && !self->keptScroll_ && bar->value() > max) self->keptScroll_ = bar->value();
    if (!self || !self->keptScroll_) return;
    bar->setValue(std::min(*self->keptScroll_, max));
    if (max >= *self->keptScroll_) self->keptScroll_.reset();
  });
  connect(bar, &QScrollBar::actionTriggered, this, [self] {
    if (self) self->keptScroll_.reset();
  });
  connect(bar, &QScrollBar::sliderPressed, this, [self] {
    if (self) self->keptScroll_.reset();
  });
  bodyLayout_->addWidget(list_);
}

void PatientDocumentsPage::renderDocumentView(const PendingDocument& doc) {
  ui::SignatureCheckController& checks = viewModel_->checks();
  const QString viewKey = viewModel_->state().place.trimmed() + QLatin1Char('\n') +
                          digestOf(checks.signature(doc.type)) + QLatin1Char('\n') +
                          (checks.isReadToEnd(doc.type) ? viewModel_->missingRequiredFields(doc.type).join(',')
                                                         : QStringLiteral("-")) +
                          QLatin1Char('\n') + answersKey(viewModel_->answersOf(doc.type)) + QLatin1Char('\n') +
                          viewModel_->documentText(doc.type);
  if (viewKey != viewKey_) {
    viewKey_ = viewKey;
    clearDocumentsLayout(viewLayout_);
    ui::AppCardParams card;
    card.title = doc.title;
    card.padding = QMargins(16, 16, 16, 16);
    viewLayout_->addWidget(new ui::AppCard(card, documentView(doc)));
  }
}

void PatientDocumentsPage::renderSignatureField(const PendingDocument& doc) {
  ui::SignatureCheckController& checks = viewModel_->checks();
  const bool locked = !checks.isReadToEnd(doc.type);
  const bool first = viewModel_->currentNumber() == 1;
  // The pad that took a stroke stays: a new one would show the signature as
  // a picture and keep only the strokes drawn on itself.
  const QString fieldKey = QString::number(locked) + QString::number(first) +
                           (first ? QString() : viewModel_->state().place);
  const SignatureFieldStatus status = ui::signatureFieldStatusOf(checks.isChecking(doc.type), checks.verdict(doc.type));
  if (field_ && fieldKey == fieldKey_) {
    field_->setStatus(status);
    return;
  }
  const bool hadField = field_ != nullptr;
  fieldKey_ = fieldKey;
  QPointer<PatientDocumentsViewModel> viewModel(viewModel_);
  const QString type = doc.type;
  ui::SignatureFieldParams params;
  params.label = QStringLiteral("Patient");
  params.image = checks.signature(doc.type);
  params.locked = locked;
  params.placeEditable = first;
  params.place = viewModel_->state().place;
  params.onPlaceChanged = [viewModel](const QString& text) {
    if (viewModel) viewModel->setPlace(text);
  };
  params.onSigned = [viewModel, type](QByteArray png) {
    if (viewModel && !viewModel->isDisposed()) viewModel->checks().setSignature(type, std::move(png));
  };
  params.onCleared = [viewModel, type] {
    if (viewModel && !viewModel->isDisposed()) viewModel->checks().clearSignature(type);
  };
  params.status = status;
  params.formal = formal_;
  auto* field = new ui::SignatureField(std::move(params));
  field->setObjectName(QStringLiteral("patient-documents-signature"));
  auto* column = viewSlot_->parentWidget();
  auto* columnLayout = static_cast<QVBoxLayout*>(column->layout());
  if (hadField) {
    columnLayout->replaceWidget(field_, field);
    field_->hide();
    field_->deleteLater();
  } else {
    columnLayout->addWidget(field);
  }
  field_ = field;
}

QWidget* patientDocumentsPageFor(ServiceLocator& locator, const shell::RoutePageRequest& r) {
  const auto* route = r.route.argsAs<shell::PatientDocumentsRouteArgs>();
  PatientDocumentsPageArgs args = stepPageArgsOf<PatientDocumentsPageArgs>(route);
  qint64 patientId = route ? route->patientId : 0;
  if (args.patient && args.patient->patient.id) patientId = *args.patient->patient.id;
  if (patientId <= 0 || !args.patient)
    return pageWithoutStoredPatient(r.parent,
                                    QStringLiteral("❌ Unterschriften ohne gespeicherten Patienten: Seite nicht geöffnet"));
  StepPageServices services = StepPageServices::from(locator);
  return new PatientDocumentsPage(std::move(args), PatientDocumentsViewModel::Sources::from(locator),
                                  std::move(services.toast), services.salutation, r.parent);
}

}  // namespace tolvane::questionnaires
