/*
 * Shows one examination either as a summary to read or as a form to edit, and connects its buttons
 * to saving, printing and further dictation. The view model holds the values and the mode; the
 * page reads that state and passes edits back through callbacks. render and rebuild replace the
 * content widget only when the mode differs from shownViewMode_, while title and buttons are
 * refreshed each time. recordMore takes a round trip through the recording route and merges what
 * comes back. The free function at the end gathers the services the view model needs from the
 * locator.
 */
#include "examinations/review/ExaminationReviewPage.h"

#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/AppDatabase.h"
#include "db/TableDaos.h"
#include "examinations/form/ExaminationFormView.h"
#include "examinations/form/ExaminationFormWidgets.h"
#include "examinations/form/ExaminationSummaryViews.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/FileSaving.h"
#include "ui/feedback/ShareMenu.h"
#include "ui/feedback/TextController.h"
#include "ui/feedback/Toast.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QBoxLayout>
#include <QLabel>
#include <QScrollArea>

namespace tolvane::examinations {

namespace {

// Takes a widget out of the page at once but destroys it later. Clearing the parent removes it
// from its layout and from child lookups, so a replacement with the same object name is not
// confused with it. deleteLater keeps it alive until control is back in the event loop, which
// matters when a button's own handler led here. Null is accepted, and the null result lets the
// caller clear its pointer in the same statement.
QWidget* discardContent(QWidget* w) {
  if (!w) return nullptr;
  w->hide();
  w->setParent(nullptr);
  w->deleteLater();
  return nullptr;
}

}  // namespace

// The order counts: the object name is read from args before args is moved into the view model,
// and build has to run before the first use of model(). The closing rebuild needs title_, body_
// and actions_ to exist.
ExaminationReviewPage::ExaminationReviewPage(shell::ExaminationReviewRouteArgs args, ExaminationReviewDependencies deps,
                                             QWidget* parent)
    : ViewModelPageOf(parent) {
  const Json appointment = args.target.value.is_object() ? args.target.value.value("appointment_id", Json()) : Json();
  // A stored examination's id wins over the appointment's id. Examination 12 gives
  // "examination_review_12", a new one for appointment 87 gives "examination_review_87", and with
  // neither the name ends in "null".
  const QString key = args.existing && args.existing->id ? QString::number(*args.existing->id)
                      : appointment.is_number()          ? QString::number(appointment.get<qint64>())
                                                         : QStringLiteral("null");
  setObjectName(QStringLiteral("examination_review_") + key);
  setAutoFillBackground(true);
  QPalette background = palette();
  // The Window colour is painted only because autoFillBackground was switched on above; a plain
  // child widget would otherwise show its parent's background.
  background.setColor(QPalette::Window, ui::themeOf(this).colors.primary);
  setPalette(background);
  build([&] { return std::make_unique<ExaminationReviewViewModel>(std::move(args), std::move(deps)); });
  QPointer<ExaminationReviewViewModel> model(&this->model());
  // The check holds the model through a QPointer, so a question asked after the model is gone
  // answers "nothing unsaved" instead of reaching a dead object.
  guard_ = new ui::UnsavedChangesGuard(this, [model] { return model && model->hasUnsavedChanges(); });

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(8, 12, 8, 12);
  outer->setSpacing(8);
  title_ = new QLabel(this);
  title_->setObjectName(QStringLiteral("examination-review-title"));
  QPalette light = title_->palette();
  light.setColor(QPalette::WindowText, Qt::white);
  title_->setPalette(light);
  title_->setFont(scaledFont(title_->font(), 1.4));
  title_->setContentsMargins(16, 0, 16, 0);
  // The way back the other pages have; it asks before unsaved values go.
  auto* head = new QHBoxLayout();
  head->setContentsMargins(8, 0, 0, 0);
  head->setSpacing(0);
  auto* back = new ui::BackIconButton([this] { leave(); }, this);
  back->setObjectName(QStringLiteral("examination-review-back"));
  head->addWidget(back, 0, Qt::AlignVCenter);
  head->addWidget(title_, 1, Qt::AlignVCenter);
  outer->addLayout(head);
  body_ = new QWidget(this);
  new QVBoxLayout(body_);
  body_->layout()->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(body_, 1);
  actions_ = new QWidget(this);
  new QHBoxLayout(actions_);
  actions_->layout()->setContentsMargins(16, 0, 16, 0);
  outer->addWidget(actions_);
  connect(&this->model(), &ui::ViewModelBase::changed, this, [this] { ++serial_; });
  // shownViewMode_ is still -1 here and matches neither mode, so this first call is certain to
  // build the content.
  rebuild();
}

ExaminationReviewPage::~ExaminationReviewPage() = default;

// Within one mode the existing form is kept and only receives new values and AI marks, so an edit
// does not tear down the widgets being edited. The rebuild that follows then touches just the
// title and the buttons.
void ExaminationReviewPage::render() {
  const ExaminationReviewState& s = state();
  if (int(s.viewMode) != shownViewMode_) {
    rebuild();
    return;
  }
  if (form_) form_->setValues(s.values, s.aiFilledFieldIds);
  rebuild();
}

// Both the back button and the cancel button end here. While a save is running the request is
// dropped, so the page stays until the save has finished.
void ExaminationReviewPage::leave() {
  if (state().isSaving) return;
  if (shell::Navigator* navigator = shell::navigatorOf(this)) navigator->maybePop();
}

// Sends the form together with everything already filled in to the recording route, waits for its
// JSON result and merges that into the model. An invalid result, text that does not parse, or
// anything but a JSON object ends the call with the model unchanged.
QCoro::Task<void> ExaminationReviewPage::recordMore() {
  if (!model().canRecordMore()) co_return;
  // The page can be destroyed while the coroutine is suspended, so after the co_await it is
  // reached only through this pointer.
  QPointer<ExaminationReviewPage> self(this);
  shell::ExaminationRecordingRouteArgs args;
  args.form = std::make_shared<const AnamnesisForm>(model().recordingForm());
  args.target = shell::JsonField{model().target()};
  // Texts and values travel as two separate objects keyed by field id, the same split the result
  // uses for its manual entries.
  Json texts = Json::object();
  for (auto [id, text] : model().textsWithContent().asKeyValueRange()) texts[toStd(id)] = toStd(text);
  Json values = Json::object();
  for (auto [id, value] : model().valuesWithContent().asKeyValueRange()) values[toStd(id)] = value;
  args.initialTexts = shell::JsonField{texts};
  args.initialValues = shell::JsonField{values};
  auto pushing = shell::pushRouteFrom(this, shell::ExaminationRecordingRoute(std::move(args)));
  const QVariant result = co_await pushing;
  if (!self || !result.isValid()) co_return;
  const std::optional<Json> decoded = parseJsonText(result.toString());
  if (!decoded || !decoded->is_object()) co_return;
  QMap<QString, QString> manualTexts;
  QMap<QString, Json> manualValues;
  // The object is copied into a local so that begin() and end() belong to the same container;
  // value() returns a fresh copy with each call. A missing key gives an empty object and the loop
  // does nothing.
  const Json t = decoded->value("manual_texts", Json::object());
  for (auto it = t.begin(); it != t.end(); ++it)
    if (it->is_string()) manualTexts.insert(fromStd(it.key()), fromStd(it->get<std::string>()));
  // Values are taken over as JSON of whatever type, whereas the texts above keep only string
  // entries.
  const Json v = decoded->value("manual_values", Json::object());
  for (auto it = v.begin(); it != v.end(); ++it) manualValues.insert(fromStd(it.key()), *it);
  // Stays empty when the result has no "fill" object. The manual entries are still merged in that
  // case.
  std::optional<ExaminationFillResult> fill;
  if (decoded->contains("fill") && (*decoded)["fill"].is_object()) {
    const Json& f = (*decoded)["fill"];
    ExaminationFillResult r;
    r.values = f.value("values", Json::object());
    r.unassigned = fromStd(f.value("unassigned", std::string()));
    r.transcript = fromStd(f.value("transcript", std::string()));
    fill = r;
  }
  self->model().mergeRecording(fill, manualTexts, manualValues);
  // Forces the content to be built anew although the mode is the same. The panels for unassigned
  // text and the transcript are created only in rebuildContent, and setValues would not bring in
  // what the recording added to them.
  self->shownViewMode_ = -1;
  self->rebuild();
}

// Safe to call repeatedly: the content is replaced only on a change of mode, so calls in between
// leave the form and its scroll position alone.
void ExaminationReviewPage::rebuild() {
  const ExaminationReviewState& s = state();
  title_->setText(examinationReviewTitle(model().formName(), model().examination()));
  if (int(s.viewMode) != shownViewMode_) rebuildContent();
  rebuildActions();
}

// The summary to read or the form to edit, new with each change of the mode.
void ExaminationReviewPage::rebuildContent() {
  const ExaminationReviewState& s = state();
  ExaminationReviewViewModel& m = model();
  // The callbacks below hold the page weakly, since a discarded widget can outlive this call and,
  // for a moment, the page.
  QPointer<ExaminationReviewPage> self(this);
  shownViewMode_ = int(s.viewMode);
  // In edit mode form_ and content_ point to the same widget, so form_ is cleared before that
  // widget is discarded. It stays null for the summary, which is what render tests.
  form_ = nullptr;
  content_ = discardContent(content_);
  if (s.viewMode) {
    auto* scroll = new QScrollArea(body_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    // Created without a parent because setWidget below hands it to the scroll area, which then
    // owns it.
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(16, 0, 16, 16);
    auto* summary = new ExaminationFormSummary(m.formName(), m.formFields(), m.textsWithContent(), s.values, inner);
    summary->setMaximumWidth(1560);
    column->addWidget(summary, 0, Qt::AlignTop | Qt::AlignHCenter);
    column->addStretch(1);
    scroll->setWidget(inner);
    content_ = scroll;
  } else {
    // Stays null when no further recording is possible, and the form is then built without the
    // dictation panel.
    QWidget* header = nullptr;
    if (m.canRecordMore()) {
      auto* panel = new ExaminationTitledPanel(QStringLiteral("Diktat"), true);
      ui::ButtonParams more;
      more.label = QStringLiteral("Weiter aufnehmen");
      more.icon = ui::IconGlyph{0xE029};
      more.onPressed = [self] {
        if (self) ui::launch(self->recordMore(), self.data());
      };
      auto* b = new ui::AppButton(ui::ButtonKind::outline, std::move(more), panel);
      b->setObjectName(QStringLiteral("examination-record-more"));
      panel->body()->addWidget(b);
      panel->body()->addWidget(examinationLabel(
          QStringLiteral("Sprich weitere Befunde ein. Die KI ergänzt danach nur die leeren Felder."), QFont::Normal, 0.7,
          panel));
      header = panel;
    }
    ExaminationFormViewParams p;
    p.header = header;
    // Both panels appear only if they have text, the unassigned passages ahead of the full
    // transcript.
    if (!s.unassigned.isEmpty()) p.extras << new UnassignedTextPanel(s.unassigned);
    if (!m.transcript().isEmpty()) p.extras << new TranscriptPanel(m.transcript());
    p.formName = m.formName();
    p.fields = m.formFields();
    // The text fields work on controllers supplied by the model, which is why render passes on
    // only values and marks.
    p.textControllers = m.textControllers();
    p.values = s.values;
    p.aiFilledIds = s.aiFilledFieldIds;
    p.onChange = [self](const QString& id, const Json& value) {
      if (self) self->model().setValue(id, value);
    };
    p.onAccept = [self](const QString& id) {
      if (self) self->model().acceptAiValue(id);
    };
    // The hint is chosen when the form is built: with at least one AI-filled field it explains the
    // marks, otherwise it explains selecting by tapping.
    p.hint = s.aiFilledFieldIds.isEmpty()
                 ? QStringLiteral("Antippen zum Auswählen — alles lässt sich noch ändern.")
                 : QStringLiteral("Von der KI Ergänztes ist markiert: prüfen und mit dem Haken übernehmen oder selbst ändern.");
    form_ = new ExaminationFormView(std::move(p), body_);
    content_ = form_;
  }
  body_->layout()->addWidget(content_);
}

// The buttons follow every change of the saving and printing flags.
void ExaminationReviewPage::rebuildActions() {
  const ExaminationReviewState& s = state();
  ExaminationReviewViewModel& m = model();
  QPointer<ExaminationReviewPage> self(this);
  // The cast holds because the constructor gives actions_ a QHBoxLayout. The concrete type is
  // needed for addStretch, which QLayout does not offer.
  auto* row = static_cast<QHBoxLayout*>(actions_->layout());
  // takeAt hands the layout item to the caller, so it is deleted here, and deleting it does not
  // delete the widget it carried. The stretch is an item without a widget, hence the test.
  while (QLayoutItem* item = row->takeAt(0)) {
    if (QWidget* w = item->widget()) discardContent(w);
    delete item;
  }
  // The leading stretch takes the free width and pushes the buttons to the right edge.
  row->addStretch(1);
  // Captures by reference, so it may be used only during this call. The handlers given to it
  // outlive the call and therefore capture self by value.
  const auto add = [&](ui::ButtonKind kind, const QString& label, const char* name, bool enabled,
                       std::function<void()> run) {
    ui::ButtonParams p;
    p.label = label;
    p.onPressed = std::move(run);
    if (kind == ui::ButtonKind::filled) {
      // On the page's own colour the main action is white.
      p.backgroundColor = Qt::white;
      p.foregroundColor = ui::primaryColor(actions_);
    }
    auto* b = new ui::AppButton(kind, std::move(p), actions_);
    b->setObjectName(QString::fromLatin1(name));
    b->setEnabled(enabled);
    row->addWidget(b);
  };
  if (s.viewMode) {
    if (m.canRecordMore())
      add(ui::ButtonKind::outline, QStringLiteral("Weiter aufnehmen"), "examination-review-record-more", true, [self] {
        if (self) ui::launch(self->recordMore(), self.data());
      });
    ui::ShareMenuAction download = ui::ShareMenuAction::download([self] {
      if (self) ui::launch(self->model().saveFormPdf(), self.data());
    });
    ui::ShareMenuAction print = ui::ShareMenuAction::print(
        [self] {
          if (self) ui::launch(self->model().printForm(), self.data());
        },
        QStringLiteral("Untersuchungsbogen ausdrucken"));
    ui::ShareMenu menu(QStringLiteral("Untersuchungsbogen"), {},
                       QList<ui::ShareMenuSection>{{QStringLiteral("Untersuchungsbogen"), {download, print}}},
                       std::nullopt, s.pdfBusy);
    auto* share = new ui::ShareMenuButton(std::move(menu), false, actions_);
    share->setObjectName(QStringLiteral("examination-review-output"));
    row->addWidget(share);
    add(ui::ButtonKind::filled, QStringLiteral("Bearbeiten"), "examination-edit", true, [self] {
      if (self) self->model().switchToEdit();
    });
  } else {
    // The label depends on whether an examination already exists: leaving then abandons just the
    // changes, while for a new one the whole entry is discarded. Both buttons are disabled during
    // a save, which prevents a second save from being started by a click.
    add(ui::ButtonKind::outline, m.examination() ? QStringLiteral("Abbrechen") : QStringLiteral("Verwerfen"),
        "examination-review-cancel", !s.isSaving, [self] {
          if (self) self->leave();
        });
    add(ui::ButtonKind::filled, s.isSaving ? QStringLiteral("Speichert …") : QStringLiteral("Speichern"),
        "examination-save", !s.isSaving, [self] {
          if (self) ui::launch(self->model().save(), self.data());
        });
  }
}

// Each service is looked up only if it is registered; otherwise the matching member keeps its
// default. The office service, the repository and the database are captured as weak pointers and
// locked at each use, so these callbacks do not prolong their lives.
ExaminationReviewDependencies examinationReviewDependencies(ServiceLocator& locator) {
  ExaminationReviewDependencies deps;
  if (locator.isRegistered<ui::ToastService>()) deps.toast = locator.get<ui::ToastService>();
  std::weak_ptr<OfficeService> offices;
  if (locator.isRegistered<OfficeService>()) offices = locator.get<OfficeService>();
  // Asks for the office at the time of the call, so a change of office after the page was opened
  // is seen.
  deps.officeId = [offices]() -> std::optional<qint64> {
    auto service = offices.lock();
    const std::optional<Office> office = service ? service->currentOffice() : std::nullopt;
    return office ? office->id : std::nullopt;
  };
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    // A lambda coroutine's captures live in the closure object, not in the coroutine frame, so the
    // closure must outlast the suspended call. The locked pointer is a local of the coroutine and
    // keeps the repository alive across the co_await. If the repository is already gone, nullopt
    // reports the failure, and update below answers false.
    deps.insert = ownedCoroutine([weak](Examination e) -> QCoro::Task<std::optional<Examination>> {
      auto entities = weak.lock();
      if (!entities) co_return std::nullopt;
      co_return co_await entities->add(std::move(e));
    });
    deps.update = ownedCoroutine([weak](Examination e) -> QCoro::Task<bool> {
      auto entities = weak.lock();
      if (!entities) co_return false;
      co_return co_await entities->update(std::move(e));
    });
  }
  deps.printing = examinationPrintDeps(locator);
  deps.savePdf = [](QPointer<QWidget> context, QByteArray pdf, QString fileName) {
    return ui::saveBytesWithDialog(std::move(context), std::move(pdf), QStringLiteral("Untersuchungsbogen speichern"),
                                   std::move(fileName), {QStringLiteral("pdf")});
  };
  if (locator.isRegistered<db::AppDatabase>()) {
    std::weak_ptr<db::AppDatabase> weak = locator.get<db::AppDatabase>();
    // Ids of zero or less are answered without a query. The lookup includes deleted patients, so
    // an older examination can still find its patient. An exception from the database gives the
    // same nullopt as an unknown id, so the caller has one case to handle.
    deps.patient = [weak](qint64 id) -> std::optional<Patient> {
      auto database = weak.lock();
      if (!database || id <= 0) return std::nullopt;
      try {
        const QList<Patient> found = db::patientDao(*database).findByIdsIncludingDeleted({id});
        if (found.isEmpty()) return std::nullopt;
        return found.first();
      } catch (...) {
        return std::nullopt;
      }
    };
  }
  return deps;
}

}  // namespace tolvane::examinations
