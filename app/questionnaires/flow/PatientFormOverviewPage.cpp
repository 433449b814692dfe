/*
 * Shows the patient the steps of the questionnaire, runs them and closes the run with the device
 * locked or a finish page. Streams from the sources fill the facts, and each change rebuilds the
 * whole page from them. start() goes through the PIN offer, the lock check and the salutation
 * before it opens the first step, while abort() asks and ends the run early. Both finish in
 * endRun(), which pops the overview and may push the finish page. The running flag keeps a second
 * start or an abort out while a start is under way.
 */
#include "questionnaires/flow/PatientFormOverviewPage.h"

#include "access/AccessSessionService.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "db/TableDaos.h"
#include "model/Salutations.h"
#include "officedocuments/FeeAgreementLines.h"
#include "questionnaires/flow/FlowRules.h"
#include "questionnaires/flow/FlowSteps.h"
#include "questionnaires/flow/PatientSideGuard.h"
#include "questionnaires/flow/QuestionnairePinCard.h"
#include "shell/PreferenceStore.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/ChoiceDialogs.h"
#include "ui/feedback/Dialog.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace tolvane::questionnaires {

namespace {

constexpr ui::IconGlyph kDocumentIcon{0xE873};
constexpr ui::IconGlyph kAnamnesisIcon{0xE3F3};
constexpr ui::IconGlyph kQrIcon{0xEF6B};
constexpr ui::IconGlyph kCancelIcon{0xE5C9};
constexpr ui::IconGlyph kCheckCircleIcon{0xE86C};
constexpr ui::IconGlyph kLockOpenIcon{0xE898};

// Text on the page's body, which the frame draws on the practice's dark
// colour; the dimmed lines in on-primary at two thirds.
ui::TextOptions lightSurface() { return {}; }
ui::TextOptions dimmed(const QWidget* context) {
  ui::TextOptions o;
  QColor c = ui::onPrimaryColor(context);
  c.setAlpha(170);
  o.color = c;
  return o;
}

struct StepRow {
  ui::IconGlyph icon;
  QString title;
  QString subtitle;
};

// A tappable card: the number in a filled circle, the icon, the title over
// the dimmed subtitle.
class QuestionnaireStepTile : public QWidget {
 public:
  // The tile only reports a tap; what the tap does is up to the callback, which may be empty.
  QuestionnaireStepTile(int number, const StepRow& row, std::function<void()> onTap, QWidget* parent)
      : QWidget(parent), number_(number), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("questionnaire_step_%1").arg(number));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(72);
    auto* line = new QHBoxLayout(this);
    // The left margin keeps the layout clear of the painted circle: it spans x 16 to 48, so 16
    // pixels remain before the icon at 64.
    line->setContentsMargins(64, 12, 16, 12);
    line->setSpacing(12);
    line->addWidget(new ui::AppIcon(row.icon, 28, std::nullopt, this));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(new ui::ThemedText(ui::TextRole::smallTitle, row.title, lightSurface(), this));
    texts->addWidget(new ui::ThemedText(ui::TextRole::small, row.subtitle, dimmed(this), this));
    line->addLayout(texts, 1);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 255, 255, 60), 1));
    p.setBrush(QColor(255, 255, 255, 28));
    // Half a pixel inwards on each side, so the one pixel wide outline lies inside the widget and
    // is not cut off at its edge.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
    // Centred vertically by hand because the circle is not part of the layout: at a height of 72
    // it reaches from y 20 to 52.
    const QRectF circle(16, height() / 2.0 - 16, 32, 32);
    p.setPen(Qt::NoPen);
    p.setBrush(ui::onPrimaryColor(this));
    p.drawEllipse(circle);
    p.setPen(ui::primaryColor(this));
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(circle, Qt::AlignCenter, QString::number(number_));
  }
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The release has to fall inside the tile, so a patient can slide off it to take back a press.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  int number_;
  std::function<void()> onTap_;
};

// Carries the outcome from showQuestionnaireFinish() to the constructor of the finish page, since
// the route is pushed without arguments. The constructor reads it and sets it back to false.
bool pendingFinishAborted = false;

// Stands in for the salutation write when there is no repository, with the same task type so that
// callers can await either one.
QCoro::Task<bool> noWrite() { co_return false; }

// Takes its arguments by value because the coroutine can outlive the caller's variables. The
// locked pointer stays in the coroutine's frame and keeps the repository alive until the update
// has answered; a repository already gone gives false.
QCoro::Task<bool> writeSalutation(std::weak_ptr<EntityRepository> weak, qint64 id, QString value) {
  auto repository = weak.lock();
  if (!repository) co_return false;
  auto update = repository->updateFields<Patient>(id, Json{{"salutation", value.toStdString()}});
  co_return co_await update;
}

}  // namespace

// ---- services and sources of the locator ----

std::shared_ptr<SalutationService> salutationOf(ServiceLocator& locator) {
  // Null when the service is not registered; the callers here test for that before they use it.
  return locator.isRegistered<SalutationService>() ? locator.get<SalutationService>() : nullptr;
}

// The pointer does not own the service, which therefore has to outlive the pages and guards that
// hold it. Null when nothing is registered.
access::AccessSessionService* accessOf(ServiceLocator& locator) {
  return locator.isRegistered<access::AccessSessionService>() ? locator.get<access::AccessSessionService>().get()
                                                               : nullptr;
}

// The result can always be called: without a registered service it does nothing, and the weak
// pointer makes a late notice harmless once the service is gone.
std::function<void(bool opened)> patientScreenNoticeOf(ServiceLocator& locator) {
  if (!locator.isRegistered<access::AccessSessionService>()) return [](bool) {};
  std::weak_ptr<access::AccessSessionService> weak = locator.get<access::AccessSessionService>();
  return [weak](bool opened) {
    if (auto access = weak.lock()) access->updateIfRegistered(opened);
  };
}

// Bundles what the flow pages need so that they don't ask the locator themselves. The access and
// preference pointers are not owning, while the salutation service is shared.
FlowServices FlowServices::from(ServiceLocator& locator) {
  FlowServices s;
  s.access = accessOf(locator);
  s.salutation = salutationOf(locator);
  if (locator.isRegistered<shell::PreferenceStore>()) s.preferences = locator.get<shell::PreferenceStore>().get();
  // Holds the locator by reference, so the locator has to outlive each page that received these
  // services.
  s.setPin = [&locator](QPointer<QWidget> context) { return setQuestionnairePinFrom(locator, std::move(context)); };
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    s.writePatientSalutation = [weak](qint64 id, QString value) { return writeSalutation(weak, id, std::move(value)); };
  } else {
    s.writePatientSalutation = [](qint64, QString) { return noWrite(); };
  }
  return s;
}

// A source whose service is not registered keeps its empty function, and follow() and rebuild()
// skip it. One whose service was registered but has gone since yields an empty stream or list
// instead. The weak pointers keep a page from prolonging the life of a repository.
OverviewSources OverviewSources::from(ServiceLocator& locator) {
  OverviewSources s;
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    s.documents = [weak] {
      auto e = weak.lock();
      return e ? e->watchAll<OfficeDocument>() : Stream<QList<OfficeDocument>>::empty();
    };
    // Catalogue, insurers and tariffs are plain reads, not streams: a change in them shows only at
    // the next rebuild, which some other source has to trigger.
    s.catalogue = [weak] {
      auto e = weak.lock();
      return e ? e->getAll<Treatment>() : QList<Treatment>();
    };
    s.insurers = [weak] {
      auto e = weak.lock();
      return e ? e->getAll<HealthInsurer>() : QList<HealthInsurer>();
    };
    s.tariffs = [weak] {
      auto e = weak.lock();
      return e ? e->getAll<GkvTariff>() : QList<GkvTariff>();
    };
  }
  if (locator.isRegistered<db::PatientSignatureDao>()) {
    std::weak_ptr<db::PatientSignatureDao> weak = locator.get<db::PatientSignatureDao>();
    s.signatures = [weak](qint64 patientId) {
      auto dao = weak.lock();
      return dao ? dao->watchByPatientId(patientId) : Stream<QList<PatientSignature>>::empty();
    };
  }
  if (locator.isRegistered<AppointmentRepository>()) {
    std::weak_ptr<AppointmentRepository> weak = locator.get<AppointmentRepository>();
    s.appointments = [weak](qint64 patientId) {
      auto model = weak.lock();
      return model ? model->watchAppointmentsOfPatient(patientId) : Stream<AppointmentItems>::empty();
    };
  }
  if (locator.isRegistered<OfficeService>()) {
    std::weak_ptr<OfficeService> weak = locator.get<OfficeService>();
    s.office = [weak] {
      auto service = weak.lock();
      return service ? service->watchOffice() : Stream<std::optional<Office>>::empty();
    };
  }
  if (locator.isRegistered<PrescriptionRepository>()) {
    std::weak_ptr<PrescriptionRepository> weak = locator.get<PrescriptionRepository>();
    s.prescriptions = [weak] {
      auto model = weak.lock();
      return model ? model->watchPrescriptionsWithDetails() : Stream<PrescriptionItems>::empty();
    };
  }
  return s;
}

// ---- the overview ----

PatientFormOverviewPage::PatientFormOverviewPage(OverviewArgs args, FlowServices services, OverviewSources sources,
                                                 QWidget* parent)
    : QWidget(parent), args_(std::move(args)), services_(std::move(services)), sources_(std::move(sources)) {
  setObjectName(QStringLiteral("patient-form-overview"));
  // No way out but the end of the run: back, Escape and the window's close do nothing here.
  guard_ = new PatientSideGuard(this, services_.access, {});
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // The first build runs on empty facts, so the page has its content before any stream has
  // answered. Listening starts only when the page is shown.
  rebuild();
}

// Ends the listening while the facts that the listeners write to still exist.
PatientFormOverviewPage::~PatientFormOverviewPage() { subscriptions_.clear(); }

bool PatientFormOverviewPage::needsDocuments() const { return overviewNeedsDocuments(facts_); }

// Uses the same conditions, titles and order as the rows in rebuild(); a step added in one place
// has to be added in the other.
QStringList PatientFormOverviewPage::stepTitles() const {
  QStringList titles;
  if (needsDocuments()) titles << QStringLiteral("Dokumente unterschreiben");
  titles << QStringLiteral("Persönliche Daten");
  if (args_.needsAnamnese) titles << QStringLiteral("Anamnese");
  return titles;
}

// The name goes in with the last arg() call, so a percent sign in it cannot be taken for a
// placeholder. Without a patient only the page count is shown.
QString PatientFormOverviewPage::title() const {
  return QStringLiteral("1/%1  %2")
      .arg(overviewPageCount(needsDocuments(), args_.needsAnamnese))
      .arg(args_.patient ? args_.patient->patient.firstName + QLatin1Char(' ') + args_.patient->patient.lastName
                         : QString());
}

void PatientFormOverviewPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A page can be shown more than once, for example after another one covered it; the test keeps
  // the streams from being followed twice.
  if (subscriptions_.empty()) follow();
}

// Each listener stores its rows first and then rebuilds, so the rebuild sees the new state. A
// stream that fails is ignored and leaves the rows it delivered before. The listeners test the
// page pointer before they touch it.
void PatientFormOverviewPage::follow() {
  QPointer<PatientFormOverviewPage> self(this);
  const auto changed = [self] {
    if (self) self->rebuild();
  };
  // Signatures and appointments are looked up by patient, so without an id neither is followed and
  // their lists stay empty.
  const std::optional<qint64> patientId = args_.patient ? args_.patient->patient.id : std::nullopt;
  const auto ignore = [](std::exception_ptr) {};
  if (sources_.documents)
    subscriptions_.push_back(sources_.documents().listen(
        [self, changed](const QList<OfficeDocument>& rows) {
          if (!self) return;
          self->facts_.documents = rows;
          changed();
        },
        ignore));
  if (sources_.office)
    subscriptions_.push_back(sources_.office().listen(
        [self, changed](const std::optional<Office>& row) {
          if (!self) return;
          self->facts_.office = row;
          changed();
        },
        ignore));
  if (patientId && sources_.signatures)
    subscriptions_.push_back(sources_.signatures(*patientId).listen(
        [self, changed](const QList<PatientSignature>& rows) {
          if (!self) return;
          self->facts_.signatures = rows;
          changed();
        },
        ignore));
  if (patientId && sources_.appointments)
    subscriptions_.push_back(sources_.appointments(*patientId).listen(
        [self, changed](const AppointmentItems& items) {
          if (!self) return;
          self->appointments_ = items;
          changed();
        },
        ignore));
  // The stream brings the prescriptions as a whole, not just the visit's; rebuild() picks the one
  // with the matching id. Without a prescription id there is nothing to pick, so it isn't
  // followed.
  if (args_.prescriptionId && sources_.prescriptions)
    subscriptions_.push_back(sources_.prescriptions().listen(
        [self, changed](const PrescriptionItems& items) {
          if (!self) return;
          self->prescriptions_ = items;
          changed();
        },
        ignore));
}

// Works in two halves: first the derived facts, then a new frame. The order matters because
// title() and needsDocuments() read the facts while the frame is put together.
void PatientFormOverviewPage::rebuild() {
  // The facts the documents step depends on.
  const DateTime now = sources_.now ? sources_.now() : DateTime::now();
  QSet<qint64> treatmentIds = activeAppointmentTreatmentIds(appointments_, now);
  // Filled anew each time, so a prescription that has left the list leaves no diagnosis behind.
  facts_.findings.clear();
  std::optional<PrescriptionWithDetails> chosen;
  if (args_.prescriptionId) {
    for (const auto& item : prescriptions_) {
      if (!item || !item->prescription->id) continue;
      // Every prescription with an id adds its diagnosis, not only the visit's, and a missing
      // diagnosis becomes an empty text. The visit's own is the first one with the matching id:
      // for 7 in a list of 3, 7 and 9, three findings are kept and the second item is chosen.
      facts_.findings.insert(*item->prescription->id, item->prescription->diagnosis.value_or(QString()));
      if (!chosen && *item->prescription->id == *args_.prescriptionId) chosen = *item;
    }
  }
  // The prescription's treatments count even when no active appointment has them yet. As a set
  // union, a treatment found on both sides appears once.
  treatmentIds.unite(officedocs::prescriptionTreatmentIds(chosen ? &*chosen : nullptr));
  facts_.treatmentIds = treatmentIds;
  // Cleared first, so an agreement from an earlier rebuild doesn't stay when the prescription is
  // no longer found.
  facts_.feeAgreementId.reset();
  if (chosen) {
    FeeAgreementFacts fee;
    fee.prescription = chosen;
    if (args_.patient) fee.patient = args_.patient->patient;
    fee.office = facts_.office;
    if (sources_.catalogue) fee.catalogue = sources_.catalogue();
    if (sources_.insurers) fee.insurers = sources_.insurers();
    if (sources_.tariffs) fee.tariffs = sources_.tariffs();
    // The same moment as for the appointments above, so both decisions of one rebuild agree on the
    // time.
    fee.now = now;
    facts_.feeAgreementId = currentFeeAgreementId(fee);
  }

  // Null on the first call, which delete accepts. Later it removes the old frame together with its
  // tiles, and the layout drops it by itself, so one frame is left after the new one is added.
  delete frame_;
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(24, 24, 24, 24);
  column->setSpacing(16);
  column->addWidget(new ui::ThemedText(ui::TextRole::display, QStringLiteral("Willkommen"), lightSurface(), body));
  // pick() takes the informal wording first and the formal one second, here and in the other calls
  // on these pages.
  column->addWidget(new ui::ThemedText(
      ui::TextRole::body,
      services_.pick(QStringLiteral("Bitte fülle diese Daten aus, damit wir uns in der Praxis Zeit sparen und gleich "
                                    "loslegen können:"),
                     QStringLiteral("Bitte füllen Sie diese Daten aus, damit wir uns in der Praxis Zeit sparen und "
                                    "gleich loslegen können:")),
      lightSurface(), body));
  QList<StepRow> rows;
  if (needsDocuments())
    rows << StepRow{kDocumentIcon, QStringLiteral("Dokumente unterschreiben"),
                    QStringLiteral("Datenschutz, Einwilligungen & Nutzungsbedingungen")};
  rows << StepRow{ui::icons::person, QStringLiteral("Persönliche Daten"), QStringLiteral("Adresse, Kontakt, Versicherung")};
  if (args_.needsAnamnese)
    rows << StepRow{kAnamnesisIcon, QStringLiteral("Anamnese"), QStringLiteral("Beschwerden, Vorerkrankungen, Beruf")};
  QPointer<PatientFormOverviewPage> self(this);
  // Shared by the tiles and the primary button. It is launched on the page rather than on the
  // frame, because a rebuild during the run deletes the frame.
  const auto startRun = [self] {
    if (self) ui::launch(self->start(), self.data());
  };
  // Numbers follow the rows that are shown: without documents, the personal data is step 1 instead
  // of 2. A tile is no direct entry to its step, since each one starts the run from the beginning.
  for (int i = 0; i < rows.size(); ++i) column->addWidget(new QuestionnaireStepTile(i + 1, rows[i], startRun, body));
  auto* lockLine = new QHBoxLayout;
  lockLine->addStretch();
  // dimmed() sets a colour on every call, so the optional can be read without a test.
  lockLine->addWidget(new ui::AppIcon(ui::icons::lock, 14, *dimmed(body).color, body));
  lockLine->addWidget(new ui::ThemedText(
      ui::TextRole::small,
      services_.pick(QStringLiteral("Deine Daten sind verschlüsselt"), QStringLiteral("Ihre Daten sind verschlüsselt")),
      dimmed(body), body));
  lockLine->addStretch();
  column->addLayout(lockLine);
  column->addStretch();

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("patient-form-overview");
  config.pageTitle = title();
  config.pageBody = body;
  config.scrollBody = true;
  config.patientFacing = true;
  config.flightEnabled = false;
  config.actions = {shell::PageFrameAction{QStringLiteral("Abbrechen"),
                                           [self] {
                                             if (self) ui::launch(self->abort(), self.data());
                                           },
                                           ui::icons::close}};
  config.primaryLabel = QStringLiteral("Starten");
  config.primaryIcon = ui::icons::arrowForward;
  config.onPrimary = startRun;
  // The frame's back action would pop the page: the run has no way back.
  config.onBack = [] {};
  auto* frame = new shell::PageFrame(std::move(config), nullptr, this);
  frame_ = frame;
  layout()->addWidget(frame);
}

// Returns without a dialog when access or preferences are missing or no offer is due. Declining
// doesn't end the run here; start() checks afterwards whether the device can lock.
QCoro::Task<void> PatientFormOverviewPage::offerQuestionnairePinSetup() {
  if (!services_.access || !services_.preferences) co_return;
  if (!takeQuestionnairePinOffer(*services_.preferences, services_.access->current())) co_return;
  QPointer<PatientFormOverviewPage> self(this);
  ui::AppDialogParams params;
  params.title = QStringLiteral("Fragebogen-PIN einrichten?");
  params.message = QStringLiteral(
      "Mit einem PIN holt ihr das Gerät nach dem Fragebogen zurück, ohne dass der Patient die Namen aller Mitarbeiter "
      "sieht. Du kannst ihn auch später unter Praxis → Einstellungen vergeben.");
  params.confirmLabel = QStringLiteral("PIN einrichten");
  params.confirmIcon = ui::icons::lock;
  params.cancelLabel = QStringLiteral("Später");
  // Shared with the confirm callback, because the dialog owns that callback and the two may not
  // end at the same time. It stays false when the dialog closes any other way.
  auto setUp = std::make_shared<bool>(false);
  params.onConfirm = [setUp] { *setUp = true; };
  auto offer = ui::showAppDialog(this, std::move(params));
  co_await offer;
  // The set-PIN dialog follows the offer and stays until the PIN is
  // confirmed or cancelled; the run starts after it.
  if (!self || !*setUp || !services_.setPin) co_return;
  auto setting = services_.setPin(QPointer<QWidget>(this));
  co_await setting;
}

// Answers true when the run may go on, either because no question was needed or because a tile was
// chosen. False means the dialog closed without a choice or the page went away meanwhile.
QCoro::Task<bool> PatientFormOverviewPage::askSalutationIfNeeded(qint64 patientId) {
  const std::optional<QString> policy = services_.salutation ? services_.salutation->policyText() : std::nullopt;
  const std::optional<QString> own = args_.patient ? args_.patient->patient.salutation : std::nullopt;
  if (!needsSalutationChoice(policy, own)) {
    // Even without a question the service has to be set to this patient, since the texts of the
    // following steps depend on the form of address.
    if (services_.salutation) services_.salutation->useForPatient(own);
    co_return true;
  }
  QPointer<PatientFormOverviewPage> self(this);
  auto chosen = std::make_shared<std::optional<Salutation>>();
  // The callback is needed to build the chooser, yet has to find the chooser later. This shared
  // pointer is filled once the chooser exists, and it turns null if the chooser is deleted.
  auto chooserRef = std::make_shared<QPointer<QWidget>>();
  const auto choose = [chosen, chooserRef](Salutation value) {
    *chosen = value;
    // The choice closes the dialog.
    if (!*chooserRef) return;
    // The chooser doesn't know its dialog, so the search climbs the parents until it meets one.
    for (QWidget* w = *chooserRef; w; w = w->parentWidget())
      if (auto* dialog = qobject_cast<ui::AppDialog*>(w)) {
        // Closes without an answer of its own: the result is read from the shared choice, so the
        // dialog's return value can be ignored.
        dialog->closeWith(std::nullopt);
        return;
      }
  };
  // The two tiles on the dialog's coloured surface, none chosen yet.
  auto* chooser = new ui::SalutationChoice(std::nullopt, choose, true);
  *chooserRef = chooser;
  ui::AppDialogParams params;
  params.title = QStringLiteral("Anrede");
  params.kind = DialogAlertKind::panel;
  params.body = chooser;
  // Only a tile answers; a stray click beside the card must not skip the
  // question.
  params.showConfirm = false;
  params.cancelLabel = QStringLiteral("Abbrechen");
  params.barrierDismissible = false;
  auto asked = ui::showAppDialog(this, std::move(params));
  co_await asked;
  // The page is tested first, because the lines below use its members. An empty choice means the
  // dialog was cancelled.
  if (!self || !*chosen) co_return false;
  if (services_.salutation) services_.salutation->use(**chosen);
  // The service is switched before the write, so the texts are right even while the write is
  // pending. The answer of the write is not read, and a false one doesn't stop the run.
  if (services_.writePatientSalutation) {
    auto write = services_.writePatientSalutation(
        patientId, **chosen == Salutation::formal ? QStringLiteral("formal") : QStringLiteral("informal"));
    co_await write;
  }
  // The page may have gone during the write, so the caller must not continue on the earlier test.
  co_return bool(self);
}

// The early ends that leave the page open clear the running flag, or neither start nor abort would
// react again. After each wait the page pointer is tested before a member is used.
QCoro::Task<void> PatientFormOverviewPage::start() {
  if (running_) co_return;
  running_ = true;
  QPointer<PatientFormOverviewPage> self(this);
  auto offer = offerQuestionnairePinSetup();
  co_await offer;
  if (!self) co_return;
  // Asked after the offer, so a PIN set in that dialog already counts. Handing over a device that
  // would not lock afterwards is refused before the patient sees a step.
  if (services_.access && !deviceLocksAfterQuestionnaire(services_.access->current())) {
    ui::AppDialogParams params;
    params.title = QStringLiteral("Noch kein PIN vergeben");
    params.message = QStringLiteral("Ohne PIN lässt sich kein Fragebogen starten.");
    params.confirmLabel = QStringLiteral("OK");
    auto told = ui::showAppDialog(this, std::move(params));
    co_await told;
    if (self) self->running_ = false;
    co_return;
  }
  const std::optional<qint64> patientId = args_.patient ? args_.patient->patient.id : std::nullopt;
  if (!patientId) {
    running_ = false;
    co_return;
  }
  auto ask = askSalutationIfNeeded(*patientId);
  const bool go = co_await ask;
  if (!self) co_return;
  if (!go) {
    running_ = false;
    co_return;
  }
  // Read only now, since the streams may have changed the facts while the dialogs were open.
  const bool documents = needsDocuments();
  const int d = args_.needsAnamnese ? 1 : 0;
  FlowStepArgs step;
  step.patient = args_.patient;
  step.patientId = *patientId;
  // The overview itself is the one page before the first step.
  step.pageOffset = 1;
  // Counts the pages behind the one about to open. Starting with documents, personal data and
  // anamnesis follow, which gives 2, or 1 without anamnesis. Starting with personal data, it is 1
  // or 0.
  step.pagesAfter = documents ? d + 1 : d;
  step.appointmentType = args_.appointmentType;
  step.prescriptionId = args_.prescriptionId;
  auto opened = openFlowStep(this, documents ? FlowStepKind::documents : FlowStepKind::personalData, std::move(step));
  const bool completed = co_await opened;
  if (!self) co_return;
  // The lock is called here only for a run that was not completed, because the left side of the or
  // already decides a completed one.
  const bool locked = completed || lockDeviceAfterQuestionnaire(services_.access);
  // Undoes this patient's form of address, so the next one starts from the practice's policy.
  if (services_.salutation) services_.salutation->resetToPolicy();
  // A completed run shows the finish page as completed. A broken-off one shows it as aborted only
  // if the device did not lock; when it locked, no finish page follows.
  endRun(shell::navigatorOf(this), completed || !locked, !completed);
}

// Refused while a start is under way, so its dialogs and steps can't lose the page beneath them to
// an abort.
QCoro::Task<void> PatientFormOverviewPage::abort() {
  if (running_) co_return;
  QPointer<PatientFormOverviewPage> self(this);
  // Looked up before the wait and held weakly, so it reads as null if the navigator goes while the
  // question is open.
  QPointer<shell::Navigator> navigator(shell::navigatorOf(this));
  ui::AppDialogParams params;
  params.title = QStringLiteral("Fragebogen abbrechen");
  params.message = abortQuestionText(services_.salutation.get());
  params.confirmLabel = QStringLiteral("Ja, abbrechen");
  params.cancelLabel = QStringLiteral("Weitermachen");
  params.destructive = true;
  auto asked = ui::showAppDialog(this, std::move(params));
  const std::optional<bool> answer = co_await asked;
  // Anything but a clear yes keeps the run: a no and a dialog closed without an answer both
  // compare unequal to true.
  if (!self || answer != true) co_return;
  // The lock comes first, and the finish page is only the fallback for a device that did not lock.
  const bool showFinish = !lockDeviceAfterQuestionnaire(services_.access);
  endRun(navigator, showFinish, true);
}

// The guard learns of the end and the streams stop before the page leaves the stack. The pop may
// delete this page, so what follows it uses only the local pointer and the parameters, never a
// member.
void PatientFormOverviewPage::endRun(shell::Navigator* navigator, bool showFinish, bool aborted) {
  guard_->markEnded();
  subscriptions_.clear();
  QPointer<shell::Navigator> nav(navigator);
  // Pops only when the overview is on top, so another page is not removed by mistake. The route's
  // result is true for a run that was completed.
  if (nav && nav->topPage() == this) nav->pop(QVariant(!aborted));
  if (showFinish && nav) showQuestionnaireFinish(nav, aborted);
}

// ---- the finish page ----

void showQuestionnaireFinish(shell::Navigator* navigator, bool aborted) {
  if (!navigator) return;
  // Has to be set before the push, since the page reads it in its constructor.
  pendingFinishAborted = aborted;
  ui::launch(navigator->push(shell::PatientQuestionnaireCompleteRoute()), navigator);
}

// Taking the outcome resets it in the same step, so a finish page opened later by another way
// reads as completed. The member is set before the body, which needs it for the icon and the
// title.
PatientQuestionnaireCompletePage::PatientQuestionnaireCompletePage(FlowServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), aborted_(std::exchange(pendingFinishAborted, false)) {
  setObjectName(QStringLiteral("PatientQuestionnaireCompleteRoute"));
  // A full page of its own in the practice's colour.
  setAutoFillBackground(true);
  QPalette look = palette();
  look.setColor(QPalette::Window, ui::primaryColor(this));
  setPalette(look);
  // However this page goes, the device locks.
  guard_ = new PatientSideGuard(this, services_.access, {});
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->addStretch();
  auto* icon = new ui::AppIcon(aborted_ ? kCancelIcon : kCheckCircleIcon, 96, std::nullopt, this);
  icon->setObjectName(QStringLiteral("questionnaire_finish_icon"));
  outer->addWidget(icon, 0, Qt::AlignHCenter);
  ui::TextOptions centred;
  centred.align = Qt::AlignHCenter;
  outer->addWidget(new ui::ThemedText(ui::TextRole::display, titleText(), centred, this));
  ui::TextOptions dim = centred;
  dim.color = QColor(255, 255, 255, 170);
  outer->addWidget(new ui::ThemedText(
      ui::TextRole::body,
      services_.pick(QStringLiteral("Bitte gib das Tablet an der Rezeption oder bei einem Therapeuten ab."),
                     QStringLiteral("Bitte geben Sie das Tablet an der Rezeption oder bei einem Therapeuten ab.")),
      dim, this));
  QPointer<PatientQuestionnaireCompletePage> self(this);
  auto* unlock = ui::makeOutlineButton(ui::ButtonParams{.label = QStringLiteral("Gerät entsperren"),
                                                        .onPressed =
                                                            [self] {
                                                              if (self) self->unlockDevice();
                                                            },
                                                        .icon = kLockOpenIcon},
                                       this);
  unlock->setObjectName(QStringLiteral("questionnaire_finish_unlock"));
  outer->addSpacing(16);
  outer->addWidget(unlock, 0, Qt::AlignHCenter);
  outer->addStretch();
}

QString PatientQuestionnaireCompletePage::titleText() const {
  return aborted_ ? QStringLiteral("Fragebogen abgebrochen") : QStringLiteral("Fragebogen abgeschlossen");
}

// Calls for the lock before it leaves, so the page below isn't uncovered first. The guard is then
// told that the run is over, and the pop happens only if this page is still on top.
void PatientQuestionnaireCompletePage::unlockDevice() {
  lockDeviceAfterQuestionnaire(services_.access);
  guard_->markEnded();
  shell::Navigator* navigator = shell::navigatorOf(this);
  if (navigator && navigator->topPage() == this) navigator->pop();
}

// ---- the mode question ----

QCoro::Task<void> askQuestionnaireMode(QPointer<QWidget> context, std::function<void()> inApp,
                                       std::function<void()> byQrCode) {
  if (!context) co_return;
  // The buttons only note the choice, and it runs after the dialog has answered, so whatever it
  // opens doesn't start from within the dialog's own callback. Cancelling leaves the function
  // empty and nothing runs.
  auto chosen = std::make_shared<std::function<void()>>();
  ui::AppDialogParams params;
  params.title = QStringLiteral("Fragebogen");
  params.message =
      QStringLiteral("Füllt der Patient den Fragebogen direkt hier in der App aus oder am eigenen Handy per QR-Code?");
  params.confirmLabel = QStringLiteral("In der App");
  params.confirmIcon = kDocumentIcon;
  params.extraLabel = QStringLiteral("QR-Code");
  params.extraIcon = kQrIcon;
  params.cancelLabel = QStringLiteral("Abbrechen");
  params.onConfirm = [chosen, inApp] { *chosen = inApp; };
  params.onExtra = [chosen, byQrCode] { *chosen = byQrCode; };
  auto asked = ui::showAppDialog(context, std::move(params));
  co_await asked;
  if (*chosen) (*chosen)();
}

// ---- routes ----

void registerQuestionnaireFlowRoutes(ServiceLocator& locator) {
  // The page factories hold the locator by reference, so it has to outlive the registered routes.
  shell::registerRoutePage(QString::fromLatin1(shell::PatientFormOverviewRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             OverviewArgs args;
                             // A route without matching arguments still gets a page. Lacking a
                             // patient id, its start() ends before the first step.
                             if (const auto* a = r.route.argsAs<shell::PatientFormOverviewRouteArgs>()) {
                               args.patient = a->patientWithDetails;
                               args.appointmentType = a->appointmentType;
                               args.prescriptionId = a->prescriptionId;
                               args.needsAnamnese = a->needsAnamnese;
                             }
                             return new PatientFormOverviewPage(std::move(args), FlowServices::from(locator),
                                                                OverviewSources::from(locator), r.parent);
                           });
  shell::registerRoutePage(QString::fromLatin1(shell::PatientQuestionnaireCompleteRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             return new PatientQuestionnaireCompletePage(FlowServices::from(locator), r.parent);
                           });
  // Registered along with the two pages, because start() leads from the overview into these steps.
  registerFlowStepRoutes(locator);
}

}  // namespace tolvane::questionnaires
