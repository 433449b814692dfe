/*
 * Lets a person write the report of an appointment, improve it with AI and save it, while unsaved
 * text is kept as a local draft. The view model owns the text controller that the field edits;
 * each change restarts a timer that stores the draft, and activation brings a differing draft
 * back. The last saved text, trimmed, is the yardstick for whether a draft is needed. The page
 * launches the coroutines and redraws buttons and notice from the emitted state. Saving and
 * cancelling clear the draft, whereas closing in another way writes a pending one.
 */
#include "examinations/reports/ReportEditorPage.h"

#include "examinations/reports/ReportPageKit.h"
#include "appointments/TimeFormats.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/UsageEvents.h"
#include "db/AppDatabase.h"
#include "db/ReportDraftStore.h"
#include "db/TableDaos.h"
#include "examinations/AiTextClient.h"
#include "examinations/AiTexts.h"
#include "model/Appointment.h"
#include "model/Patient.h"
#include "model/StoredEnums.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/ReportFieldFocus.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::examinations {

namespace {

constexpr ui::IconGlyph kAiIcon{0xE65F};

// A missing date gives an empty string, which reportEditorTitle reads as "leave this part out".
QString dateText(const std::optional<DateTime>& at, bool withTime) {
  if (!at) return {};
  const DateTime local = at->toLocal();
  return withTime ? formatDateTime(local) : formatDate(local);
}

}  // namespace

// Blank dates count as missing. With "3.5." and "" the title is "Bericht zum Termin 3.5."; with ""
// and "1.4." it is "Bericht — Rezept 1.4."; with neither it is just "Bericht".
QString reportEditorTitle(const QString& appointmentDate, const QString& prescriptionDate) {
  const QString a = appointmentDate.trimmed();
  const QString p = prescriptionDate.trimmed();
  if (a.isEmpty() && p.isEmpty()) return QStringLiteral("Bericht");
  if (a.isEmpty()) return QStringLiteral("Bericht — Rezept ") + p;
  if (p.isEmpty()) return QStringLiteral("Bericht zum Termin ") + a;
  return QStringLiteral("Bericht zum Termin ") + a + QStringLiteral(" · Rezept ") + p;
}

// The start itself counts as reached: for a planned appointment at 10:00, a non-blank report
// completes it at 10:00 but not at 9:59. An appointment in another status is left as it is.
bool reportCompletesAppointment(const QString& text, const QString& appointmentStatus,
                                const DateTime& appointmentStart, const DateTime& now) {
  return !text.trimmed().isEmpty() && appointmentStatus == QLatin1String("planned") && !now.isBefore(appointmentStart);
}

// The status key is present only when the report completes the appointment, so other saves leave
// the stored status untouched. A blank text is written as an empty report, not skipped.
Json reportSaveFields(const QString& text, const QString& appointmentStatus, const DateTime& appointmentStart,
                      const DateTime& now) {
  const QString trimmed = text.trimmed();
  Json fields = Json::object();
  fields["report"] = trimmed.toStdString();
  fields["report_updated_at"] = now.toUtc().toIso8601String().toStdString();
  if (reportCompletesAppointment(trimmed, appointmentStatus, appointmentStart, now)) fields["status"] = "completed";
  return fields;
}

// ---- view model

ReportViewModel::ReportViewModel(shell::ReportRouteArgs args, ReportEditorDependencies deps)
    : BaseViewModel(ReportState{args.appointmentId}, deps.toast), args_(std::move(args)), deps_(std::move(deps)) {
  // A caller may supply its own clock; otherwise the current time is used. save() relies on this
  // function being set.
  if (!deps_.now) deps_.now = [] { return DateTime::now(); };
  // Kept trimmed because each later comparison trims the other side; spaces at the ends alone
  // never count as an unsaved change.
  lastSavedText_ = args_.initialReport.value_or(QString()).trimmed();
  previousReport_ = args_.previousReport.value_or(QString());
  finding_ = args_.finding.value_or(QString());
  appointmentStatus_ = storedName(args_.appointmentStatus);
  // The initial text goes in before the change signal is connected below, and quietly, so opening
  // the page does not start the draft timer.
  setTextQuietly(args_.initialReport.value_or(QString()));
  draftTimer_ = ownTimer(new QTimer());
  draftTimer_->setSingleShot(true);
  draftTimer_->setInterval(deps_.draftDelayMs);
  QObject::connect(draftTimer_, &QTimer::timeout, this, [this] { storeDraftNow(); });
  QObject::connect(&text_, &ui::TextController::changed, this, [this] { onTextChanged(); });
}

// The qualified call names this class's own dispose(), as virtual dispatch in a destructor would
// not go further down anyway. It does nothing if the model was already disposed.
ReportViewModel::~ReportViewModel() { ReportViewModel::dispose(); }

void ReportViewModel::onActivate() { restoreDraft(); }

bool ReportViewModel::draftPending() const { return draftTimer_ && draftTimer_->isActive(); }

// Runs one step on the draft store and keeps its exceptions from the caller, so a broken store
// never stops editing or saving. Without a store the step is skipped, which is why the steps may
// use deps_.drafts unchecked.
void ReportViewModel::guarded(const std::function<void()>& step) {
  if (!deps_.drafts) return;
  try {
    step();
  } catch (...) {
    // The text stays in the field; the person hears of it once.
    if (!draftErrorShown_ && !isDisposed())
      toast().showError(page(), QStringLiteral("Entwurf konnte nicht gespeichert werden."), std::current_exception());
    // Set even when no toast was shown because the model was disposed; later failures then stay
    // quiet as well.
    draftErrorShown_ = true;
  }
}

// Offers a stored draft only if it differs from the saved report and the field is still unedited.
// A failed load leaves the draft unset and ends here like a missing one.
void ReportViewModel::restoreDraft() {
  std::optional<QString> draft;
  guarded([&] { draft = deps_.drafts->loadReportDraft(args_.appointmentId); });
  if (isDisposed() || !draft) return;
  // A draft equal to the saved text has nothing to restore: with "Gut" saved, a draft "Gut " is
  // removed and no notice appears.
  if (draft->trimmed() == lastSavedText_) {
    guarded([&] { deps_.drafts->clearReportDraft(args_.appointmentId); });
    return;
  }
  // The field was changed before the draft arrived; what stands there now wins, and the draft is
  // not loaded over it.
  if (text_.text().trimmed() != lastSavedText_) return;
  setTextQuietly(*draft);
  ReportState next = state();
  next.draftRestored = true;
  emit(next);
}

// Restarting the single-shot timer postpones the write until typing pauses. With a delay of 500
// ms, changes at 0 and 300 ms lead to one write at 800 ms.
void ReportViewModel::onTextChanged() {
  if (quiet_ || isDisposed()) return;
  draftTimer_->start();
}

// Runs from the timer and from dispose(). Stopping the timer first keeps a pending timeout from
// writing the same text again. Text that is back at the saved version removes the draft instead of
// storing it, so the next opening shows no notice.
void ReportViewModel::storeDraftNow() {
  draftTimer_->stop();
  const QString text = text_.text();
  guarded([&] {
    if (text.trimmed() == lastSavedText_)
      deps_.drafts->clearReportDraft(args_.appointmentId);
    else
      deps_.drafts->saveReportDraft(args_.appointmentId, text);
  });
}

// For text the program sets itself: quiet_ makes onTextChanged ignore the change, so no draft is
// scheduled. This works because the signal is delivered directly, within setText, while the flag
// is still up. The cursor ends up behind the last character.
void ReportViewModel::setTextQuietly(const QString& text) {
  quiet_ = true;
  text_.setText(text);
  text_.setSelection(ui::TextRange{int(text.size()), int(text.size())});
  quiet_ = false;
}

void ReportViewModel::takePreviousReport() {
  // The field follows its controller; the page draws nothing else from the text.
  text_.setText(previousReport_.trimmed());
  // Unlike setTextQuietly, this path leaves quiet_ down: the taken-over text is treated like
  // typing and becomes a draft after the delay.
  text_.setSelection(ui::TextRange{int(text_.text().size()), int(text_.text().size())});
}

// Goes back to the last saved text, which a save in this session may have moved on from the
// initial report. The timer is stopped first, or a pending timeout would still run for the
// discarded edit.
void ReportViewModel::discardDraft() {
  draftTimer_->stop();
  setTextQuietly(lastSavedText_);
  ReportState next = state();
  next.draftRestored = false;
  emit(next);
  guarded([&] { deps_.drafts->clearReportDraft(args_.appointmentId); });
}

// Stopping the timer matters beyond the timeout: dispose() writes a draft whenever the timer is
// active, and would bring back the one just cleared here.
void ReportViewModel::cancel() {
  draftTimer_->stop();
  guarded([&] { deps_.drafts->clearReportDraft(args_.appointmentId); });
}

void ReportViewModel::dispose() {
  if (isDisposed()) return;
  // Closing the dialog otherwise keeps the draft: a pending one is written now.
  if (draftPending()) storeDraftNow();
  // Comes after the draft write, since guarded() shows its error toast only while the model is not
  // yet disposed.
  BaseViewModel::dispose();
}

// Sends the trimmed text and the finding to the AI client and replaces the field's content with a
// non-blank answer. The result is not saved; it counts as an edit and goes through the draft
// timer. A second call during a running one returns at once.
QCoro::Task<void> ReportViewModel::improveWithAi() {
  if (state().isImproving) co_return;
  QPointer<ReportViewModel> self(this);
  const QString text = text_.text().trimmed();
  if (text.isEmpty()) {
    toast().showPermissionDenied(page(), QStringLiteral("Bitte zuerst einen Berichtstext eingeben."));
    co_return;
  }
  ReportState busy = state();
  busy.isImproving = true;
  emit(busy);
  if (deps_.tracking) {
    auto tracking = deps_.tracking->track(QStringLiteral("scanner_used"), Json{{"type", "ki"}});
    Q_UNUSED(tracking);  // fire and forget; never fails
  }
  std::exception_ptr failure;
  std::optional<QString> result;
  try {
    // Thrown inside the try so that a missing client ends in the same error handling as a failed
    // request.
    if (!deps_.improve) throw AiTextFailure("gemini_text failed: no client");
    // The names belong to this appointment's patient; both the report text and the finding pass
    // through redactPatientNames before they are handed to the client.
    const QList<std::optional<QString>> names =
        deps_.patientNames ? deps_.patientNames(args_.appointmentId) : QList<std::optional<QString>>{};
    QCoro::Task<std::optional<QString>> asking =
        deps_.improve(redactPatientNames(text, names), redactPatientNames(finding_, names));
    result = co_await std::move(asking);
  } catch (...) {
    // Only remembered here: the toasts below need a living model, which is checked first.
    failure = std::current_exception();
  }
  // The page may have been closed during the wait. The self pointer is tested first, because
  // isDisposed() on a destroyed object would already be invalid.
  if (!self || isDisposed()) co_return;
  if (failure && isAiNotSetUp(failure)) {
    toast().showWarning(page(), kNoAiProviderText + QStringLiteral(" Darum kann die KI den Bericht nicht verbessern. "
                                                                   "Schreiben und speichern geht wie gewohnt."));
  } else if (failure) {
    toast().showError(page(), QStringLiteral("KI-Verbesserung fehlgeschlagen: ") + aiTextFailureReason(failure), failure);
  } else if (result && !result->trimmed().isEmpty()) {
    // Set without quiet_, so the improved text is stored as a draft if the page is closed before
    // saving.
    text_.setText(result->trimmed());
    text_.setSelection(ui::TextRange{int(text_.text().size()), int(text_.text().size())});
    toast().showInfo(page(), QStringLiteral("Bericht mit KI verbessert."));
  } else {
    // No exception, but the answer was absent or blank; the person's own text stays in the field.
    toast().showError(page(), QStringLiteral("KI konnte keinen Bericht erzeugen."));
  }
  // Read afresh instead of reusing the copy from before the wait: a save may have started or ended
  // meanwhile, and the old copy would overwrite its isSaving.
  ReportState done = state();
  done.isImproving = false;
  emit(done);
}

// Writes the report and returns true only when the writer confirmed it. A call during a running
// save returns false without writing, so false does not by itself mean that a write failed.
QCoro::Task<bool> ReportViewModel::save() {
  if (state().isSaving) co_return false;
  QPointer<ReportViewModel> self(this);
  ReportState busy = state();
  busy.isSaving = true;
  emit(busy);
  const QString text = text_.text().trimmed();
  const DateTime now = deps_.now();
  // Uses the same text, status and time as reportSaveFields below, so the local status changes
  // exactly when the written fields contain "completed".
  const bool completes = reportCompletesAppointment(text, appointmentStatus_, args_.appointmentDate, now);
  bool written = false;
  std::exception_ptr failure;
  try {
    if (!deps_.writeAppointment) throw std::runtime_error("no appointment writer");
    QCoro::Task<bool> writing =
        deps_.writeAppointment(args_.appointmentId, reportSaveFields(text, appointmentStatus_, args_.appointmentDate, now));
    written = co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  // Nothing of the model may be touched once it is gone; the caller then gets false even if the
  // write went through.
  if (!self) co_return false;
  if (written) {
    lastSavedText_ = text;
    // From now on the status is no longer "planned", so a further save from this page sends the
    // text without a status.
    if (completes) appointmentStatus_ = QStringLiteral("completed");
    draftTimer_->stop();
    guarded([&] { deps_.drafts->clearReportDraft(args_.appointmentId); });
    toast().showInfo(page(), QStringLiteral("Bericht gespeichert."));
  } else {
    // Reached both by an exception and by a writer that returned false; in the second case failure
    // is null.
    toast().showError(page(), QStringLiteral("Bericht konnte nicht gespeichert werden."), failure);
  }
  ReportState done = state();
  done.isSaving = false;
  if (written) done.draftRestored = false;
  emit(done);
  co_return written;
}

// ---- page

ReportEditorPage::ReportEditorPage(shell::ReportRouteArgs args, ReportEditorDependencies deps, QWidget* parent)
    : ViewModelPageOf(parent) {
  setObjectName(QStringLiteral("report_") + QString::number(args.appointmentId));
  // Opened over the page it came from: it covers that page whole.
  setAutoFillBackground(true);
  QPalette background = palette();
  background.setColor(QPalette::Window, ui::themeOf(this).colors.primary);
  setPalette(background);
  // The title and the object name read args before build() below, whose factory moves args and
  // deps into the view model.
  const QString title =
      reportEditorTitle(dateText(args.appointmentDate, true), dateText(args.prescriptionDate, false));
  build([&args, &deps] { return std::make_unique<ReportViewModel>(std::move(args), std::move(deps)); });

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 16);
  outer->setSpacing(12);
  auto* heading = new QLabel(title, this);
  heading->setObjectName(QStringLiteral("report_title"));
  setPageTitleFont(heading);
  heading->setWordWrap(true);
  // The page covers the one it came from, that page's back arrow too: the
  // way back is its own, beside the title; a changed report asks first.
  auto* head = new QHBoxLayout();
  auto* back = new ui::BackIconButton([this] { ui::maybePopCurrentRoute(this); }, this);
  back->setObjectName(QStringLiteral("report_back"));
  head->addWidget(back, 0, Qt::AlignVCenter);
  head->addWidget(heading, 1);
  outer->addLayout(head);

  // Needs the model that build() created, as the field is bound to its text controller.
  QWidget* body = buildReportBody();

  ui::AppCardParams card;
  card.title = QStringLiteral("Bericht");
  card.padding = QMargins(16, 12, 16, 16);
  card.glass = false;
  card.blur = false;
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(new ui::AppCard(card, body, nullptr));
  outer->addWidget(scroll, 1);

  addActions(outer);
}

// The report's field, its tools and the notice of a restored draft.
QWidget* ReportEditorPage::buildReportBody() {
  ReportViewModel& m = model();
  auto* body = new QWidget(this);
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  ui::FormTextFieldParams p;
  p.label = QStringLiteral("Bericht");
  // The field works on the model's own controller, so typing reaches the draft logic, and text set
  // by the model appears in the field without a render.
  p.controller = &m.text();
  p.multiLine = true;
  p.minLines = 8;
  p.maxLines = 40;
  auto* field = new ui::FormTextField(p, body);
  field->setObjectName(QStringLiteral("report_text"));
  field_ = field;
  column->addWidget(field);

  auto* tools = new QHBoxLayout();
  ui::ButtonParams improve;
  improve.label = QStringLiteral("Mit KI verbessern");
  improve.icon = kAiIcon;
  improve.onPressed = [this] { ui::launch(model().improveWithAi(), this); };
  improveButton_ = ui::makeOutlineButton(improve, body);
  improveButton_->setObjectName(QStringLiteral("report_improve"));
  tools->addWidget(improveButton_);
  ui::ButtonParams take;
  take.label = QStringLiteral("Vorherigen übernehmen");
  take.onPressed = [this] { model().takePreviousReport(); };
  takeOverButton_ = ui::makeOutlineButton(take, body);
  takeOverButton_->setObjectName(QStringLiteral("report_take_previous"));
  // Decided once, because the previous report does not change while the page is open; render()
  // only enables or disables the button.
  takeOverButton_->setVisible(!m.previousReport().trimmed().isEmpty());
  tools->addWidget(takeOverButton_);
  tools->addStretch(1);
  column->addLayout(tools);

  auto* notice = new QWidget(body);
  auto* noticeRow = new QHBoxLayout(notice);
  noticeRow->setContentsMargins(0, 0, 0, 0);
  auto* noticeText = new QLabel(QStringLiteral("Ungespeicherter Entwurf wiederhergestellt."), notice);
  noticeText->setStyleSheet(QStringLiteral("color: %1;").arg(ui::primaryColor(this).name()));
  noticeRow->addWidget(noticeText, 1);
  ui::ButtonParams discard;
  discard.label = QStringLiteral("Entwurf verwerfen");
  discard.onPressed = [this] { model().discardDraft(); };
  discardButton_ = ui::makeOutlineButton(discard, notice);
  noticeRow->addWidget(discardButton_);
  notice->setObjectName(QStringLiteral("report_draft_notice"));
  // Kept so that render() can show the notice only while the state says a draft was restored.
  draftNotice_ = notice;
  column->addWidget(notice);
  column->addStretch(1);
  return body;
}

// "Abbrechen" and "Speichern" under the card.
void ReportEditorPage::addActions(QVBoxLayout* outer) {
  auto* actions = new QHBoxLayout();
  actions->addStretch(1);
  ui::ButtonParams cancel;
  cancel.label = QStringLiteral("Abbrechen");
  cancel.icon = ui::icons::close;
  cancel.onPressed = [this] {
    // The draft is cleared before closing; in the other order, disposal could still write a
    // pending one.
    model().cancel();
    close();
  };
  auto* cancelButton = ui::makeOutlineButton(cancel, this);
  cancelButton->setObjectName(QStringLiteral("report_cancel"));
  actions->addWidget(cancelButton);
  ui::ButtonParams save;
  save.label = QStringLiteral("Speichern");
  save.icon = ui::icons::save;
  save.onPressed = [this] { ui::launch(saveAndClose(), this); };
  saveButton_ = ui::makeFilledButton(save, this);
  saveButton_->setObjectName(QStringLiteral("report_save"));
  actions->addWidget(saveButton_);
  outer->addLayout(actions);
}

// Puts the focus into the report field on the first show only; a page shown again leaves the focus
// where it is.
void ReportEditorPage::showEvent(QShowEvent* event) {
  ViewModelPageOf::showEvent(event);
  if (focusScheduled_) return;
  focusScheduled_ = true;
  ui::scheduleReportFieldFocus(field_);
}

ReportEditorPage::~ReportEditorPage() = default;

void ReportEditorPage::close() { ui::closeEditorPage(this, onClose); }

// A failed save leaves the page open with the text still in the field. The page may vanish during
// the wait, hence the guarded pointer before close().
QCoro::Task<void> ReportEditorPage::saveAndClose() {
  QPointer<ReportEditorPage> self(this);
  const bool saved = co_await model().save();
  if (saved && self) close();
}

void ReportEditorPage::render() {
  const ReportState& s = state();
  draftNotice_->setVisible(s.draftRestored);
  // Discarding and taking over both replace the field's text, as the running AI request will do
  // with its answer; they are blocked until it ends.
  discardButton_->setEnabled(!s.isImproving);
  takeOverButton_->setEnabled(!s.isImproving);
  // Buttons are rebuilt only when the busy flag flips, since the label is fixed at creation.
  // Rebuilding on each render would replace a button for every unrelated state change.
  if (improveBusyShown_ != s.isImproving) {
    improveBusyShown_ = s.isImproving;
    ui::ButtonParams improve;
    improve.label = s.isImproving ? QStringLiteral("KI läuft...") : QStringLiteral("Mit KI verbessern");
    improve.icon = kAiIcon;
    improve.onPressed = [this] { ui::launch(model().improveWithAi(), this); };
    // The replaced button is gone from the page, so the member must take the new one before
    // anything else uses it.
    improveButton_ = replaceButton(improveButton_, ui::makeOutlineButton(improve, improveButton_->parentWidget()));
    improveButton_->show();
  }
  if (saveBusyShown_ != s.isSaving) {
    saveBusyShown_ = s.isSaving;
    ui::ButtonParams save;
    save.label = s.isSaving ? QStringLiteral("Speichert...") : QStringLiteral("Speichern");
    save.icon = ui::icons::save;
    save.onPressed = [this] { ui::launch(saveAndClose(), this); };
    saveButton_ = replaceButton(saveButton_, ui::makeFilledButton(save, saveButton_->parentWidget()));
    saveButton_->show();
  }
  // Comes after the possible replacement, so that it applies to the button now on the page.
  saveButton_->setEnabled(!s.isSaving);
}

// Collects what the locator offers. Apart from the toast service, the view model copes with each
// gap: no store means no drafts, no writer a failed save, no client a failed improvement, no
// tracking no event.
ReportEditorDependencies reportEditorDependencies(ServiceLocator& locator) {
  ReportEditorDependencies deps;
  if (locator.isRegistered<ui::ToastService>()) deps.toast = locator.get<ui::ToastService>();
  if (locator.isRegistered<db::ReportDraftStore>()) deps.drafts = locator.get<db::ReportDraftStore>();
  if (locator.isRegistered<EntityRepository>()) {
    // Held weakly, so an open editor does not keep the repository alive; once it is gone, the
    // write reports false and the save shows its error.
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    // A coroutine lambda reads its captures from the lambda object, not from the coroutine frame,
    // so that object has to outlive the suspension.
    deps.writeAppointment = ownedCoroutine([weak](qint64 id, Json fields) -> QCoro::Task<bool> {
      auto entities = weak.lock();
      if (!entities) co_return false;
      co_return co_await entities->updateFields<Appointment>(id, std::move(fields));
    });
  }
  if (locator.isRegistered<BackendClient>()) {
    QPointer<BackendClient> client(locator.get<BackendClient>().get());
    deps.improve = ownedCoroutine([client](QString text, QString finding) -> QCoro::Task<std::optional<QString>> {
      const AiTextClient ai(client);
      co_return co_await ai.improveReport(std::move(text), std::move(finding));
    });
  }
  if (locator.isRegistered<TrackingService>()) deps.tracking = locator.get<TrackingService>();
  if (locator.isRegistered<db::AppDatabase>()) {
    std::weak_ptr<db::AppDatabase> weak = locator.get<db::AppDatabase>();
    deps.patientNames = [weak](qint64 appointmentId) -> QList<std::optional<QString>> {
      auto database = weak.lock();
      if (!database) return {};
      try {
        // Deleted records are searched as well, so an appointment or patient marked as deleted
        // still yields its names.
        const QList<Appointment> found = db::appointmentDao(*database).findByIdsIncludingDeleted({appointmentId});
        if (found.isEmpty() || !found.first().patientId) return {};
        const QList<Patient> patients = db::patientDao(*database).findByIdsIncludingDeleted({found.first().patientId});
        if (patients.isEmpty()) return {};
        return {patients.first().firstName, patients.first().lastName};
      } catch (...) {
        return {};
      }
    };
  }
  return deps;
}

}  // namespace tolvane::examinations
