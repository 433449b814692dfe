#include "appointmentdetail/AppointmentDetailPage.h"
#include "appointmentdetail/PrescriptionTabSection.h"
#include "scheduling/NoShowInvoiceOffer.h"
#include "core/OwnedCoroutine.h"
#include "data/client/BackendClient.h"
#include "scheduling/AppointmentSelection.h"
#include "scheduling/PrescriptionDetailState.h"
#include "scheduling/PrescriptionTab.h"

#include "appointments/AppointmentDetailRules.h"
#include "scheduling/AppointmentHintRules.h"
#include "scheduling/AppointmentHintsPanel.h"
#include "appointments/AppointmentIndicators.h"
#include "appointments/AppointmentLength.h"
#include "scheduling/AppointmentOpening.h"
#include "appointments/AppointmentStatusRules.h"
#include "appointments/PrescriptionNotices.h"
#include "scheduling/AppointmentSwitcher.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TherapistSchedule.h"
#include "appointments/TimeFormats.h"
#include "core/ServiceLocator.h"
#include "model/DomainRules.h"
#include "shell/scaffold/ChangeHistoryHooks.h"
#include "shell/ViewLog.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/components/ImageFilePicker.h"
#include "ui/images/SupabaseImage.h"
#include "model/Money.h"
#include "appointmentdetail/DetailTabLists.h"
#include "appointmentdetail/PrescriptionMoves.h"
#include "appointments/AppointmentTileTexts.h"
#include "ui/feedback/Toast.h"
#include "core/Json.h"
#include "ui/cards/DetailRows.h"
#include "ui/feedback/AppointmentStatusDialog.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/PickFields.h"
#include "ui/fields/TimePicker.h"
#include "ui/keyboard/ShortcutRegistry.h"
#include "ui/theme/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::appointmentdetail {

namespace {

constexpr ui::IconGlyph kCalendarIcon{0xEBCC};
constexpr ui::IconGlyph kTreatmentIcon{0xF109};
constexpr ui::IconGlyph kNoteIcon{0xE873};
constexpr ui::IconGlyph kAdminIcon{0xEF3D};
constexpr ui::IconGlyph kHintsIcon{59534};
constexpr ui::IconGlyph kUnlinkIcon{0xE16F};
constexpr ui::IconGlyph kStatusIcon{0xEF85};
constexpr ui::IconGlyph kDoneIcon{0xE876};
constexpr ui::IconGlyph kReportIcon{0xE873};
const QColor kBlue{0x00, 0x8E, 0xA8};
const QColor kGreen{0x31, 0x88, 0x43};

ui::IconGlyph glyph(AppointmentIndicatorKind kind) {
  const IndicatorGlyph g = glyphOf(kind);
  return ui::IconGlyph{g.codePoint, g.style == GlyphStyle::rounded ? ui::IconStyle::rounded : ui::IconStyle::outlined};
}

QLabel* text(const QString& value, QWidget* parent, int pointSize = 10, bool bold = false, bool muted = false) {
  auto* l = new QLabel(value, parent);
  QFont f = l->font();
  f.setPointSize(pointSize);
  f.setBold(bold);
  l->setFont(f);
  l->setWordWrap(true);
  l->setStyleSheet(muted ? QStringLiteral("color: #5F6368;") : QStringLiteral("color: #1C1B1F;"));
  return l;
}

// A text on the page's coloured background, above the cards.
QLabel* lightText(const QString& value, QWidget* parent, int pointSize, bool bold = false) {
  QLabel* l = text(value, parent, pointSize, bold);
  l->setStyleSheet(QStringLiteral("color: rgba(255,255,255,230);"));
  return l;
}

// A labelled read-only value, tappable when it has a handler.
QWidget* valueField(const QString& label, const QString& value, std::function<void()> onTap, bool multiLine = false) {
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("value_") + label);
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 4, 0, 4);
  l->setSpacing(2);
  l->addWidget(text(label, box, 8, false, true));
  if (onTap) {
    auto* button = new QPushButton(value, box);
    button->setObjectName(QStringLiteral("tap_") + label);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: none; padding: 0; font-size: 11pt;"
                                         " color: #1C1B1F; background: transparent; }"
                                         "QPushButton:hover { text-decoration: underline; }"
                                         "QPushButton:disabled { color: #80868B; }"));
    QObject::connect(button, &QPushButton::clicked, box, [onTap] { onTap(); });
    l->addWidget(button);
  } else {
    QLabel* v = text(value, box, 11);
    v->setWordWrap(multiLine || true);
    l->addWidget(v);
  }
  return box;
}

// The add button of a card: "<label> Hinzufügen".
QWidget* addButton(const QString& label, std::function<void()> onTap) {
  auto* button = new QPushButton(label + QStringLiteral(" Hinzufügen"));
  button->setObjectName(QStringLiteral("add_") + label);
  button->setCursor(Qt::PointingHandCursor);
  button->setEnabled(bool(onTap));
  button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; border: 1px dashed #9AA0A6; border-radius: 8px;"
                                       " padding: 6px 10px; color: #00606F; background: transparent; }"
                                       "QPushButton:disabled { color: #80868B; }"));
  if (onTap) QObject::connect(button, &QPushButton::clicked, button, [onTap] { onTap(); });
  return button;
}

QWidget* column(QList<QWidget*> rows) {
  auto* box = new QWidget;
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(6);
  for (QWidget* r : rows)
    if (r) l->addWidget(r);
  return box;
}

QWidget* card(const QString& title, ui::IconGlyph icon, QWidget* body, std::optional<QColor> accent = std::nullopt,
              std::optional<int> badge = std::nullopt, std::optional<QColor> badgeColor = std::nullopt,
              std::function<void()> onTap = {}, std::optional<QString> subtitle = std::nullopt) {
  ui::TintedCardParams p;
  p.title = title;
  p.titleIcon = icon;
  p.padding = QMargins(16, 12, 16, 12);
  p.glass = false;
  p.blur = false;
  p.color = accent;
  p.badgeCount = badge;
  p.badgeColor = badgeColor;
  p.onTap = std::move(onTap);
  p.subtitle = std::move(subtitle);
  auto* c = new ui::TintedCard(p, body);
  c->setObjectName(QStringLiteral("card_") + title);
  return c;
}

QString insuranceLabel(const std::optional<QString>& stored) {
  const auto type = insuranceTypeFromStored(stored);
  if (!type) return QStringLiteral("-");
  switch (*type) {
    case InsuranceType::private_:
      return QStringLiteral("Privat");
    case InsuranceType::law:
      return QStringLiteral("Gesetzlich");
    case InsuranceType::professionalAssociation:
      return QStringLiteral("Berufsgenossenschaft");
    case InsuranceType::selfPayer:
      return QStringLiteral("Selbstzahler");
    case InsuranceType::other:
      return QStringLiteral("Sonstige");
  }
  return QStringLiteral("-");
}

QString statusText(const Appointment& a, const DateTime& now) {
  if (isPastPlannedAppointment(a, now)) return QStringLiteral("Status fehlt");
  if (a.status == QLatin1String("planned") && !a.start.isAfter(now) && a.end.isAfter(now))
    return QStringLiteral("Findet gerade statt");
  return label(appointmentStatusFromStored(a.status));
}

void pushRoute(QWidget* from, shell::RouteObject route) {
  if (shell::Navigator* navigator = shell::navigatorOf(from)) navigator->navigate(std::move(route));
}

// The bar's actions this page carries out; the others come with the pages
// and dialogs of their areas and are not offered until then.
bool barActionAvailable(BarAction action, const AppointmentDetailViewModel& model) {
  switch (action) {
    case BarAction::singlePosition:
      return model.canPickCatalogPositions();
    case BarAction::serviceBlock:
      return model.canPickServiceBlocks();
    case BarAction::markCompleted:
    case BarAction::changeStatus:
    case BarAction::editReport:
    case BarAction::openPrescription:
    case BarAction::moveToPrescription:
    case BarAction::therapyReport:
    case BarAction::complaints:
    case BarAction::examination:
    case BarAction::upload:
    case BarAction::saveRx:
    case BarAction::cancelRx:
    case BarAction::cancelAppointments:
      return true;
    default:
      return false;
  }
}

// A panel dialog of tappable options; a tap runs `onPick` with the index
// and closes the dialog. Disabled options show their note.
struct Option {
  QString label;
  std::optional<QString> note;
  bool current = false;
  bool enabled = true;
};
ui::AppDialog* openOptions(QWidget* context, const QString& title, const QList<Option>& options,
                           std::function<void(int)> onPick, std::optional<QString> emptyText = std::nullopt) {
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  auto dialog = std::make_shared<QPointer<ui::AppDialog>>();
  if (options.isEmpty() && emptyText) l->addWidget(text(*emptyText, body));
  for (int i = 0; i < options.size(); ++i) {
    const Option& o = options[i];
    QString caption = o.label + (o.current ? QStringLiteral("  ✓") : QString());
    if (o.note) caption += QLatin1Char('\n') + *o.note;
    auto* b = new QPushButton(caption, body);
    b->setObjectName(QStringLiteral("option_") + o.label);
    b->setEnabled(o.enabled);
    b->setStyleSheet(o.current ? QStringLiteral("QPushButton { text-align: left; padding: 8px; background: #E3F2F5; }")
                               : QStringLiteral("QPushButton { text-align: left; padding: 8px; }"));
    QObject::connect(b, &QPushButton::clicked, body, [dialog, onPick, i] {
      if (onPick) onPick(i);
      if (*dialog) (*dialog)->closeWith(true);
    });
    l->addWidget(b);
  }
  ui::AppDialogParams p;
  p.title = title;
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  p.confirmLabel = QStringLiteral("OK");
  p.cancelLabel = QStringLiteral("Abbrechen");
  *dialog = ui::AppDialog::open(context, std::move(p));
  return *dialog;
}

}  // namespace

// ---- the page

AppointmentDetailPage::AppointmentDetailPage(ServiceLocator& locator, AppointmentDetailViewModel::Sources sources,
                                             Shared<AppointmentWithDetails> appointment, SwitchRequest onSwitch,
                                             QWidget* parent)
    : ViewModelPageOf(locator, parent), locator_(&locator), onSwitch_(std::move(onSwitch)) {
  ServiceLocator* where = &locator;
  build([where, sources = std::move(sources), appointment] {
    return std::make_unique<AppointmentDetailViewModel>(appointment, sources, *where);
  });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const qint64 id = state().appointment->appointment.id.value_or(0);
  setObjectName(QStringLiteral("appointment-detail-page-%1").arg(id));
  QPointer<AppointmentDetailPage> self(this);
  model().onPrescriptionFull = [self] {
    if (!self) return;
    ui::AppDialogParams p;
    p.title = QStringLiteral("Rezept ist bereits voll");
    p.message = QStringLiteral(
        "Der abgesagte Termin kann nicht reaktiviert werden — das Rezept hat seine Terminanzahl bereits erreicht. "
        "Bitte sag zuerst einen anderen Termin des Rezepts ab.");
    p.confirmLabel = QStringLiteral("Verstanden");
    ui::AppDialog::open(self, std::move(p));
  };
  model().chooseTarget = [self](int count, QList<PrescriptionWithDetails> candidates,
                                QList<Appointment> moving) -> QCoro::Task<std::optional<PrescriptionWithDetails>> {
    if (!self) return []() -> QCoro::Task<std::optional<PrescriptionWithDetails>> { co_return std::nullopt; }();
    return self->chooseTarget(count, std::move(candidates), [moving](const PrescriptionWithDetails& target) {
      return overflowCheck(target, moving);
    });
  };
  model().chooseBulkStatus = ownedCoroutine([self](QList<Appointment> selected)
      -> QCoro::Task<std::optional<std::pair<AppointmentStatus, std::optional<QString>>>> {
    using Answer = std::optional<std::pair<AppointmentStatus, std::optional<QString>>>;
    if (!self || selected.isEmpty()) return []() -> QCoro::Task<Answer> { co_return std::nullopt; }();
    return [](QPointer<AppointmentDetailPage> page, QList<Appointment> list) -> QCoro::Task<Answer> {
      auto chosen = std::make_shared<Answer>();
      ui::AppointmentStatusDialogParams p;
      p.appointment = list.first();
      p.now = page->model().now();
      if (list.size() > 1)
        p.message = QStringLiteral("Wähle den neuen Status für die %1 ausgewählten Termine:").arg(list.size());
      const DateTime now = p.now;
      p.startsInFuture = std::all_of(list.begin(), list.end(), [now](const Appointment& a) { return a.start.isAfter(now); });
      p.onChanged = [chosen](AppointmentStatus status, std::optional<QString> reason) {
        *chosen = std::make_pair(status, reason);
      };
      const std::optional<AppointmentStatus> oneTap = co_await ui::showAppointmentStatusDialog(page, std::move(p));
      if (oneTap && !*chosen) *chosen = std::make_pair(*oneTap, std::optional<QString>());
      co_return *chosen;
    }(self, std::move(selected));
  });
  new ui::ShortcutScope(this, {ui::ShortcutBinding{ui::primaryModifierActivators(Qt::Key_Return),
                                                   [self] { return self && self->markCompletedByShortcut(); }},
                               ui::ShortcutBinding{ui::primaryModifierActivators(Qt::Key_Enter),
                                                   [self] { return self && self->markCompletedByShortcut(); }}});
}

AppointmentDetailPage::~AppointmentDetailPage() = default;

bool AppointmentDetailPage::narrow() const { return (window() ? window()->width() : width()) < 900; }

bool AppointmentDetailPage::hasReport() const { return !model().reportText().trimmed().isEmpty(); }

AppointmentDetailPage::Shape AppointmentDetailPage::shapeOf() const {
  const AppointmentDetailViewModel& m = model();
  const AppointmentDetailState& s = m.state();
  const Appointment& shown = s.shown();
  const DateTime now = m.now();
  Shape shape;
  shape.title = pageTitle(s.appointment->appointment);

  TabInputs in;
  in.hasPrescription = s.prescription && s.patientWithDetails;
  in.orphan = in.hasPrescription && isOrphanPrescription(s.prescription->prescription);
  in.hasReport = hasReport();
  in.heilpraktikerType = therapyKindFromText(shown.type) == AppointmentType::heilpraktiker;
  in.due = isAppointmentDue(shown, m.signedInTherapistId(), now);
  OpenHintInputs hints;
  hints.therapistUser = m.therapistUser();
  hints.ownAppointment = !m.signedInTherapistId() || shown.therapistId == *m.signedInTherapistId();
  hints.reportText = m.reportText();
  hints.appointment = s.appointment->appointment;
  hints.anamnesisOutstanding =
      anamnesisOutstanding(bool(s.patientWithDetails), s.currentPrescriptionId(),
                           s.prescription ? std::optional<Prescription>(s.prescription->prescription) : std::nullopt);
  hints.missingConsents = int(missingConsentNames(s.signatures, s.officeDocuments).size());
  in.openItems = openItemCount(hints, now);
  if (in.hasPrescription && !in.orphan) {
    QList<Appointment> counted;
    for (const Appointment& a : s.prescription->appointments)
      if (!a.deleted && !isCanceledStatus(a)) counted << a;
    const bool gkvEnabled = !s.office || s.office->gkvEnabled.value_or(true);
    const std::optional<DateTime> exemptUntil =
        s.patientWithDetails ? s.patientWithDetails->patient.coPaymentExemptUntil : std::nullopt;
    int deadlines = 0;
    bool coPaymentOpen = s.appointment->coPaymentDue;
    if (const PrescriptionTabEditor* editor = m.attachedPrescriptionCubit()) {
      // The prescription tab's editor knows the prescription as it edits it.
      for (const PrescriptionNotice& n : editor->prescriptionNotices())
        if (n.severity != GkvDeadlineSeverity::info) ++deadlines;
      const Prescription* rx = editor->editorState().prescription ? &editor->editorState().prescription->prescription : nullptr;
      coPaymentOpen = editor->isCoPaymentCollectible() && rx && rx->coPaymentCollectedCents.value_or(0) < 1;
    } else {
      for (const PrescriptionNotice& n :
           prescriptionNoticesFor(s.prescription->prescription, counted, exemptUntil, gkvEnabled, now, {}))
        if (n.severity != GkvDeadlineSeverity::info) ++deadlines;
    }
    const PrescriptionBadge badge =
        prescriptionBadge(int(s.appointment->missingPrescriptionFields.size()), deadlines, coPaymentOpen);
    in.prescriptionCount = badge.count;
    in.prescriptionText = badge.text;
  }
  if (in.hasPrescription && in.orphan) {
    for (const auto& a : s.prescriptionAppointments)
      if (!a->appointment.deleted && isPastPlannedAppointment(a->appointment, now)) ++in.orphanPastPlanned;
  }
  QList<Appointment> reportList;
  if (in.hasPrescription && !in.orphan) {
    for (const auto& a : s.prescriptionAppointments) reportList << a->appointment;
  } else {
    reportList << shown;
  }
  in.reportsMissing = reportsMissing(reportList, now);
  shape.tabs = detailTabs(in);
  shape.selectedTab = std::clamp(s.selectedTabIndex, 0, int(shape.tabs.size()) - 1);

  BarInputs bar;
  bar.tab = tabAt(shape.tabs, shape.selectedTab);
  bar.pastPlanned = isPastPlannedAppointment(shown, now);
  bar.narrow = narrow();
  bar.hasReport = in.hasReport;
  bar.realPrescription = in.hasPrescription && !in.orphan;
  bar.patientKnown = shown.patientId > 0 && !shown.blocker;
  bar.patientLoaded = bool(s.patientWithDetails);
  for (const PainArea& c : s.complaints)
    if (!c.isCompleted) bar.openComplaint = true;
  if (s.prescription && !s.prescriptionBilled()) {
    for (const Appointment& a : s.prescription->appointments)
      if (!isCanceledStatus(a) && !a.deleted && a.start.isAfter(now)) bar.cancellableAppointments = true;
  }
  bar.moveAllowed = m.moveOffered();
  if (const PrescriptionTabEditor* editor = m.attachedPrescriptionCubit()) {
    bar.rxEditing = bar.tab == DetailTab::prescription && editor->editorState().prescriptionEditMode;
    bar.rxSaving = editor->editorSaving();
  }
  bar.examinationsAvailable = !s.examinationForms.isEmpty();
  bar.uploading = s.isUploadingImage;
  shape.bar = actionBarFor(bar);
  if (bar.tab == DetailTab::prescription && bar.realPrescription && !bar.rxEditing) {
    std::optional<ScanFacts> scan;
    if (const PrescriptionTabEditor* editor = m.attachedPrescriptionCubit()) {
      const auto& edited = editor->editorState().prescription;
      const Prescription& rx = edited ? edited->prescription : s.prescription->prescription;
      scan = ScanFacts{prescriptionHasScan(rx), editor->editorScanLoading()};
    }
    const bool patientHasId = s.patientWithDetails->patient.id.has_value();
    const bool hasCompleted = !completedAppointments(s.prescriptionAppointments).isEmpty();
    const OutputFlags flags{s.overviewOutputBusy, s.appointmentsMailBusy, s.confirmationOutputBusy};
    shape.menu = sendOrPrintMenu(appointmentsMenuSection(s.prescriptionAppointments), sendOrPrintMenuBusy(flags, scan),
                                 scan, confirmationMenuSection(patientHasId, hasCompleted));
  }
  if (bar.tab == DetailTab::prescription && !bar.rxEditing) {
    shape.selected = int(m.selectedAppointments().size());
    shape.bulkBusy = s.bulkBusy;
    shape.bulkMove = shape.selected > 0 && m.bulkMoveOffered();
  }
  return shape;
}

void AppointmentDetailPage::rebuildFrame(const Shape& shape) {
  shape_ = shape;
  // The prescription tab keeps its editor across rebuilds of the frame.
  if (rxTab_) {
    rxTab_->hide();
    rxTab_->setParent(this);
  }
  tabHosts_.clear();
  tabContents_.clear();
  if (frame_) {
    frame_->hide();
    frame_->deleteLater();
    frame_ = nullptr;
  }
  overviewHost_.clear();
  overview_.clear();
  QPointer<AppointmentDetailPage> self(this);
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("AppointmentDetailRoute");
  config.pageTitle = shape.title;
  const qint64 id = state().appointment->appointment.id.value_or(0);
  if (id) {
    config.breadcrumbKey = QStringLiteral("appointment_%1").arg(id);
    config.breadcrumbLabel = shape.title;
  }
  // The pictures of appointment_<therapist>_<patient>.webp are not among
  // the assets yet; the frame keeps its own background until they are.
  const auto slot = [self](const BarSlot& s) {
    return [self, action = s.action] {
      if (self) self->runBarAction(action);
    };
  };
  if (!shape.bar.primary.label.isEmpty() && barActionAvailable(shape.bar.primary.action, model())) {
    config.primaryLabel = shape.bar.primary.label;
    if (shape.bar.primary.enabled) config.onPrimary = slot(shape.bar.primary);
    config.primaryIcon = shape.bar.primary.action == BarAction::markCompleted ? kDoneIcon : kStatusIcon;
  }
  for (const BarSlot* s : {&shape.bar.status, &shape.bar.third, &shape.bar.second}) {
    if (s->label.isEmpty() || !barActionAvailable(s->action, model())) continue;
    config.actions << shell::PageFrameAction{s->label, s->enabled ? std::function<void()>(slot(*s)) : std::function<void()>(),
                                             s->action == BarAction::editReport ? kReportIcon : kStatusIcon};
  }
  for (int i = 0; i < shape.tabs.size(); ++i) {
    shell::PageTab tab;
    tab.label = shape.tabs[i].label;
    if (const auto& b = shape.tabs[i].badge) {
      ui::NavBadge badge;
      badge.count = b->count;
      badge.tone = b->tone;
      badge.message = b->tooltip;
      tab.badge = badge;
    }
    config.pageTabs << tab;
    auto* view = new QScrollArea;
    view->setWidgetResizable(true);
    view->setFrameShape(QFrame::NoFrame);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* inner = new QWidget;
    auto* l = new QVBoxLayout(inner);
    l->setContentsMargins(16, 16, 16, 16);
    l->setSpacing(16);
    const DetailTab kind = shape.tabs[i].tab;
    if (kind == DetailTab::overview) {
      overviewHost_ = l;
    } else if (kind == DetailTab::prescription || kind == DetailTab::moreAppointments ||
               kind == DetailTab::heilpraktiker || kind == DetailTab::media) {
      tabHosts_.insert(int(kind), l);
      l->addStretch(1);
    } else {
      auto* notBuilt = lightText(QString::fromUtf8(shell::kNotBuiltText), inner, 11);
      notBuilt->setObjectName(QStringLiteral("not-built"));
      l->addWidget(notBuilt);
      l->addStretch(1);
    }
    view->setWidget(inner);
    config.tabViews << view;
  }
  config.initialTab = shape.selectedTab;
  config.onTabChanged = [self](int index) {
    if (self) self->model().selectTab(index);
  };
  if (shape.menu) {
    shell::PageMenu menu;
    menu.label = shape.menu->label;
    menu.icon = ui::icons::share;
    menu.busy = shape.menu->busy;
    for (const MenuSection& section : shape.menu->sections) {
      shell::PageMenuSection out;
      out.title = section.title;
      for (const MenuEntry& entry : section.entries) {
        shell::PageMenuEntry e;
        e.icon = entry.kind == MenuEntryKind::send       ? ui::icons::mail
                 : entry.kind == MenuEntryKind::download ? ui::icons::download
                                                         : ui::icons::print;
        e.label = entry.title;
        e.subtitle = entry.subtitle;
        e.text = entry.disabledReason;
        e.printMark = entry.kind == MenuEntryKind::print;
        if (!entry.disabledReason)
          e.onPressed = [self, call = entry.call] {
            if (self) self->runMenuCall(call);
          };
        out.entries << e;
      }
      menu.sections << out;
    }
    config.pageMenu = menu;
  }
  if (shape.selected > 0) {
    const QString clear = QStringLiteral("Auswahl aufheben (") + QString::number(shape.selected) + QLatin1Char(')');
    const auto onClear = [self] {
      if (self && self->rxTab_) self->rxTab_->editor().appointmentSelection().clear();
    };
    const bool busy = shape.bulkBusy;
    shell::SelectionActions selection{clear, onClear, {QStringLiteral("Status setzen"), kStatusIcon, [self, busy] {
                                                         if (self && !busy) self->bulkSetStatus();
                                                       }},
                                      std::nullopt};
    if (shape.bulkMove)
      selection.second = shell::SelectionAction{QStringLiteral("Auf anderes Rezept"), kStatusIcon, [self, busy] {
                                                  if (self && !busy) self->bulkMove();
                                                }};
    config.selectionActions = selection;
  }
  frame_ = new shell::PageFrame(std::move(config), nullptr, this);
  layout()->addWidget(frame_);
  fillOverview();
  fillTabs();
}

void AppointmentDetailPage::render() {
  const Shape shape = shapeOf();
  if (!shape_ || shape != *shape_) {
    rebuildFrame(shape);
    return;
  }
  fillOverview();
  fillTabs();
}

void AppointmentDetailPage::resizeEvent(QResizeEvent* event) {
  ViewModelPage::resizeEvent(event);
  if (hasRendered() && cardColumns(width()) != columns_) render();
}

void AppointmentDetailPage::fillOverview() {
  if (!overviewHost_) return;
  if (overview_) {
    overview_->hide();
    overview_->deleteLater();
  }
  const AppointmentDetailState& s = state();
  auto* content = new QWidget;
  auto* l = new QVBoxLayout(content);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(16);
  l->addWidget(headerBlock());
  const bool patientDeleted = s.appointment->patient && s.appointment->patient->deleted;
  if (patientDeleted) {
    QLabel* gone = text(QStringLiteral("Dieser Patient wurde gelöscht!"), content, 12, true);
    gone->setStyleSheet(QStringLiteral("color: #C34A36;"));
    l->addWidget(gone);
  }
  QList<QWidget*> cards;
  if (QWidget* hints = hintsCard()) cards << hints;
  cards << appointmentCard() << treatmentCard() << patientCard() << noteCard();
  if (QWidget* admin = adminCard()) cards << admin;
  columns_ = cardColumns(width());
  auto* grid = new QGridLayout;
  grid->setSpacing(16);
  for (int i = 0; i < cards.size(); ++i) grid->addWidget(cards[i], i / columns_, i % columns_, Qt::AlignTop);
  for (int c = 0; c < columns_; ++c) grid->setColumnStretch(c, 1);
  l->addLayout(grid);
  l->addStretch(1);
  overviewHost_->addWidget(content);
  overview_ = content;
}

QWidget* AppointmentDetailPage::headerBlock() {
  const AppointmentDetailState& s = state();
  const Appointment& shown = s.shown();
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("appointment-header"));
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(6);
  const Patient* patient = s.patientWithDetails ? &s.patientWithDetails->patient : s.appointment->patient.get();
  if (patient) l->addWidget(lightText(headerTitle(patient->firstName, patient->lastName), box, 16, true));
  if (s.appointment->therapist && !s.singleTherapistMode)
    l->addWidget(lightText(fullName(*s.appointment->therapist), box, 10));
  auto* chips = new QHBoxLayout;
  chips->setSpacing(8);
  const NoShowFeeState fee = noShowFeeState(
      shown, s.noShowInvoice ? std::optional<Invoice>(*s.noShowInvoice) : std::nullopt,
      s.office ? std::optional<Office>(*s.office) : std::nullopt);
  QPointer<AppointmentDetailPage> self(this);
  const auto chip = [box](const QString& label, const QColor& color, const QString& key) {
    auto* c = new QPushButton(label, box);
    c->setObjectName(key);
    c->setStyleSheet(QStringLiteral("QPushButton { color: white; background: %1; border-radius: 12px; padding: 4px 12px; }")
                         .arg(color.name()));
    return c;
  };
  if (fee != NoShowFeeState::invoiced && fee != NoShowFeeState::paid) {
    QPushButton* status = chip(statusText(shown, model().now()), kBlue, QStringLiteral("appointment-header-status"));
    status->setCursor(Qt::PointingHandCursor);
    connect(status, &QPushButton::clicked, this, [self] {
      if (self) self->openStatusChange();
    });
    chips->addWidget(status);
  }
  const qint64 units = countedUnits(shown.units);
  if (units > 1) {
    QPushButton* dbl = chip(QStringLiteral("Doppeltermin"), kGreen, QStringLiteral("appointment-header-double-session"));
    dbl->setToolTip(QStringLiteral("Dieser Termin verbraucht %1 Behandlungseinheiten des Rezepts.").arg(units));
    chips->addWidget(dbl);
  }
  if (s.appointment->coPaymentDue) {
    QPushButton* co = chip(QStringLiteral("Zuzahlung offen"), QColor(0xC3, 0x4A, 0x36), QStringLiteral("appointment-header-co-payment"));
    co->setToolTip(QStringLiteral("Rezeptgebühr und Zuzahlung sind noch nicht kassiert."));
    chips->addWidget(co);
  }
  if (fee == NoShowFeeState::paid)
    chips->addWidget(chip(QStringLiteral("Ausfallrechnung bezahlt"), kGreen, QStringLiteral("appointment-header-no-show-paid")));
  if (fee == NoShowFeeState::invoiced)
    chips->addWidget(
        chip(QStringLiteral("Ausfallrechnung gestellt"), kBlue, QStringLiteral("appointment-header-no-show-invoiced")));
  chips->addStretch(1);
  l->addLayout(chips);
  if (const auto position = day()) {
    auto* bar = new QWidget(box);
    bar->setObjectName(QStringLiteral("day-navigation"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    const auto arrow = [&](const QString& glyphText, const Shared<AppointmentWithDetails>& target, bool forward) {
      auto* b = new QPushButton(glyphText, bar);
      b->setFixedSize(32, 32);
      b->setObjectName(forward ? QStringLiteral("day-next") : QStringLiteral("day-previous"));
      if (target) {
        b->setToolTip((forward ? QStringLiteral("Nächster: ") : QStringLiteral("Vorheriger: ")) +
                      formatTime(target->appointment.start) + QStringLiteral(" Uhr\n") +
                      (forward ? QStringLiteral("Pfeiltaste rechts") : QStringLiteral("Pfeiltaste links")));
        connect(b, &QPushButton::clicked, this, [self, target, forward] {
          if (self) self->navigate(target, forward);
        });
      } else {
        b->setEnabled(false);
        b->setStyleSheet(QStringLiteral("QPushButton { color: rgba(0,0,0,102); }"));  // 40 %
        b->setToolTip(forward ? QStringLiteral("Letzter Termin heute") : QStringLiteral("Erster Termin heute"));
      }
      return b;
    };
    row->addWidget(arrow(QStringLiteral("‹"), position->previous, false));
    QLabel* label = lightText(position->label, bar, 10);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    row->addWidget(arrow(QStringLiteral("›"), position->next, true));
    l->addWidget(bar);
  }
  return box;
}

QWidget* AppointmentDetailPage::hintsCard() {
  const AppointmentDetailViewModel& m = model();
  const AppointmentDetailState& s = m.state();
  const AppointmentWithDetails& item = *s.appointment;
  const Appointment& shown = s.shown();
  const DateTime now = m.now();
  const QColor error = ui::errorColor(this);
  const IndicatorViewer viewer{now, m.signedInTherapistId()};
  const std::optional<Prescription> rx =
      s.prescription ? std::optional<Prescription>(s.prescription->prescription) : std::nullopt;
  const bool scanComplete = prescriptionScanComplete(rx);
  const QList<AppointmentIndicator> hints =
      detailHints(item, now, scanComplete,
                  s.prescription ? std::optional<QStringList>(item.missingPrescriptionFields) : std::nullopt);
  const bool pastPlanned = isPastPlannedAppointment(shown, now);
  const bool requested = shown.status == QLatin1String("requested");
  const bool anamnesis = anamnesisOutstanding(bool(s.patientWithDetails), s.currentPrescriptionId(), rx);
  const QStringList consents = missingConsentNames(s.signatures, s.officeDocuments);
  const NoShowFeeState fee = noShowFeeState(shown, s.noShowInvoice ? std::optional<Invoice>(*s.noShowInvoice) : std::nullopt,
                                            s.office ? std::optional<Office>(*s.office) : std::nullopt);
  const bool billFee = mayBillNoShowFee(fee, m.therapistUser(), shown);
  const bool reportMissing = model().reportText().trimmed().isEmpty() &&
                             (isPastPlannedAppointment(item.appointment, now) || item.appointment.status == QLatin1String("completed"));
  const bool incomplete = item.prescriptionIncomplete && !scanComplete;
  if (hints.isEmpty() && !incomplete && !reportMissing && !pastPlanned && !anamnesis && !requested && consents.isEmpty() &&
      !billFee)
    return nullptr;

  QPointer<AppointmentDetailPage> self(this);
  AppointmentHintActions actions;
  actions.markCompleted = [self] {
    if (self) ui::launch(self->model().changeStatus(AppointmentStatus::completed, std::nullopt), self.data());
  };
  actions.changeStatus = [self] {
    if (self) self->openStatusChange();
  };
  actions.questionnaireForDocuments = true;
  actions.decisionBusy = s.bookingDecisionBusy;
  actions.createReport = [self] {
    if (self) self->runBarAction(BarAction::editReport);
  };
  if (incomplete)
    actions.scan = [self] {
      if (self) pushRoute(self, shell::AiScannerRoute());
    };
  const bool patientDeleted = item.patient && item.patient->deleted;
  if (!patientDeleted && s.prescription && shown.prescriptionId && s.patientWithDetails) {
    const auto patient = s.patientWithDetails;
    const auto prescription = s.prescription;
    actions.completePrescription = [self, patient, prescription] {
      if (!self) return;
      shell::PrescriptionDetailRouteArgs args;
      args.patient = patient;
      args.prescriptionWithDetails = prescription;
      args.startInEditMode = true;
      pushRoute(self, shell::PrescriptionDetailRoute(std::move(args)));
    };
  }
  // The page's cards are light: the rows are drawn for a light surface.
  const auto hintRow = [&](const AppointmentIndicator& indicator, std::optional<QString> subtitle) -> QWidget* {
    return new ui::DetailRow(appointmentHintRow(actions, indicator, item, viewer, false, error, std::move(subtitle)));
  };
  QList<QWidget*> rows;
  bool hasRequestRow = false;
  for (const AppointmentIndicator& h : hints) {
    hasRequestRow = hasRequestRow || h.kind == AppointmentIndicatorKind::onlineRequest;
    rows << hintRow(h, std::nullopt);
  }
  const auto critical = [](AppointmentIndicatorKind kind, const QString& t) {
    return AppointmentIndicator{kind, AppointmentIndicatorPriority::critical, t};
  };
  if (pastPlanned) rows << hintRow(critical(AppointmentIndicatorKind::statusMissing, QString()), std::nullopt);
  if (requested && !hasRequestRow)
    rows << hintRow(critical(AppointmentIndicatorKind::onlineRequest, QString()), std::nullopt);
  if (reportMissing)
    rows << hintRow(critical(AppointmentIndicatorKind::reportMissing, QString()),
                    QStringLiteral("Vergangener Termin ohne Bericht"));
  if (anamnesis)
    rows << hintRow(critical(AppointmentIndicatorKind::anamnesisMissing, QString()),
                    QStringLiteral("In der App oder per QR-Code ausfüllen"));
  if (billFee) {
    ui::DetailRowParams p;
    p.icon = ui::icons::info;
    p.color = error;
    p.title = QStringLiteral("Ausfallhonorar offen");
    p.subtitle = noShowFeeCents(item, std::nullopt, s.office ? std::optional<Office>(*s.office) : std::nullopt)
                     ? QStringLiteral("Ausfallrechnung stellen oder mit dem Rezept abrechnen")
                     : QStringLiteral("Kein Ausfallhonorar hinterlegt — Betrag von Hand");
    // The invoice editor is not built yet: its button waits for it.
    p.actions << ui::DetailRowAction{QStringLiteral("Erstellen"), ui::IconGlyph{59205, ui::IconStyle::rounded}, {}, std::nullopt};
    auto* row = new ui::DetailRow(p);
    row->setObjectName(QStringLiteral("hint-no-show-fee"));
    rows << row;
  }
  if (!consents.isEmpty()) {
    ui::DetailRowParams p;
    p.icon = glyph(AppointmentIndicatorKind::documentsUnsigned);
    p.color = unsignedDocumentsUrgent(item, viewer) ? error : kBlue;
    p.title = QStringLiteral("Datenschutz & Einwilligungen");
    p.subtitle = QStringLiteral("Offen: ") + consents.join(QStringLiteral(", "));
    auto* row = new ui::DetailRow(p);
    row->setObjectName(QStringLiteral("hint-consents"));
    rows << row;
  }
  OpenHintInputs open;
  open.therapistUser = m.therapistUser();
  open.ownAppointment = !m.signedInTherapistId() || shown.therapistId == *m.signedInTherapistId();
  open.reportText = m.reportText();
  open.appointment = item.appointment;
  open.anamnesisOutstanding = anamnesis;
  open.missingConsents = int(consents.size());
  for (const AppointmentIndicator& h : hints)
    if (h.priority == AppointmentIndicatorPriority::critical) ++open.criticalHints;
  const int count = openItemCount(open, now);
  const bool due = isAppointmentDue(item.appointment, m.signedInTherapistId(), now);
  auto* group = new ui::DetailRowGroup(rows, false);
  return card(QStringLiteral("Hinweise"), kHintsIcon, group, std::nullopt, count, due ? error : kBlue);
}

QWidget* AppointmentDetailPage::appointmentCard() {
  const AppointmentDetailViewModel& m = model();
  const AppointmentDetailState& s = m.state();
  const Appointment& shown = s.shown();
  QPointer<AppointmentDetailPage> self(this);
  const auto call = [self](void (AppointmentDetailPage::*method)()) {
    return [self, method] {
      if (self) (self.data()->*method)();
    };
  };
  QList<QWidget*> rows;
  auto* when = new QWidget;
  auto* whenRow = new QHBoxLayout(when);
  whenRow->setContentsMargins(0, 0, 0, 0);
  whenRow->addWidget(valueField(QStringLiteral("Datum und Uhrzeit"), formatDateTime(shown.start),
                                call(&AppointmentDetailPage::pickStart)),
                     1);
  const qint64 minutes = (shown.end.microsecondsSinceEpoch() - shown.start.microsecondsSinceEpoch()) / 60000000;
  whenRow->addWidget(valueField(QStringLiteral("Dauer"),
                                formatAppointmentDuration(minutes, countedUnits(shown.units),
                                                          defaultAppointmentMinutes(s.office.get())),
                                {}),
                     1);
  rows << when;
  const QList<AppointmentWithDetails> sequence = prescriptionSequence([&] {
    QList<AppointmentWithDetails> out;
    for (const auto& a : s.prescriptionAppointments) out << *a;
    return out;
  }());
  const int index = prescriptionIndex(sequence, shown.id);
  if (const auto position = prescriptionPositionLabel(sequence, index)) {
    auto* nav = new QWidget;
    nav->setObjectName(QStringLiteral("prescription-navigation"));
    auto* row = new QHBoxLayout(nav);
    row->setContentsMargins(0, 0, 0, 0);
    const auto step = [&](std::optional<AppointmentWithDetails> target, bool forward) {
      auto* b = new QPushButton(nav);
      if (target) {
        const DateTime at = target->appointment.start.toLocal();
        const QString dayText = QStringLiteral("%1.%2.")
                                    .arg(at.day(), 2, 10, QLatin1Char('0'))
                                    .arg(at.month(), 2, 10, QLatin1Char('0'));
        b->setText(forward ? dayText + QStringLiteral(" ›") : QStringLiteral("‹ ") + dayText);
        const auto shared = std::make_shared<const AppointmentWithDetails>(*target);
        connect(b, &QPushButton::clicked, this, [self, shared, forward] {
          if (self) self->navigate(shared, forward);
        });
      } else {
        b->setText(forward ? QStringLiteral("Nächster ›") : QStringLiteral("‹ Vorheriger"));
        b->setEnabled(false);
        b->setToolTip(forward ? QStringLiteral("Letzter Termin des Rezepts") : QStringLiteral("Erster Termin des Rezepts"));
      }
      return b;
    };
    row->addWidget(step(previousInPrescription(sequence, index), false));
    QLabel* label = text(*position, nav, 10);
    label->setAlignment(Qt::AlignCenter);
    row->addWidget(label, 1);
    row->addWidget(step(nextInPrescription(sequence, index), true));
    rows << nav;
  }
  auto* status = new QWidget;
  auto* statusRow = new QHBoxLayout(status);
  statusRow->setContentsMargins(0, 0, 0, 0);
  statusRow->addWidget(valueField(QStringLiteral("Status"), statusText(shown, m.now()),
                                  call(&AppointmentDetailPage::openStatusChange)),
                       1);
  const QList<AppointmentType> types = availableAppointmentTypes(s.therapists, shown);
  if (showsTypeChoice(types))
    statusRow->addWidget(valueField(QStringLiteral("Typ"), label(therapyKindFromText(shown.type)),
                                    call(&AppointmentDetailPage::chooseType)),
                         1);
  rows << status;
  if (s.roomManagementEnabled) {
    const QString room = roomLabel(s.rooms, shown.roomId, s.appointment ? s.appointment->room : std::nullopt);
    rows << valueField(QStringLiteral("Raum"), room, call(&AppointmentDetailPage::assignRoom));
  }
  const auto toggle = [&](const QString& caption, bool on, std::function<QCoro::Task<bool>(bool)> write) {
    auto* box = new QCheckBox(caption);
    box->setObjectName(QStringLiteral("switch_") + caption);
    box->setChecked(on);
    connect(box, &QCheckBox::toggled, this, [self, write](bool value) {
      if (self) ui::launch(write(value), self.data());
    });
    return box;
  };
  AppointmentDetailViewModel* vm = &model();
  if (s.homeVisitsEnabled)
    rows << toggle(QStringLiteral("Hausbesuch (findet beim Patienten statt)"), shown.homeVisit,
                   [vm](bool v) { return vm->setHomeVisit(v); });
  if (videoTherapyAvailable(*s.appointment))
    rows << toggle(QStringLiteral("Videotherapie (Telemedizin)"), shown.videoTherapy,
                   [vm](bool v) { return vm->setVideoTherapy(v); });
  if (const auto next = s.nextPatientAppointment) {
    rows << valueField(QStringLiteral("Nächster Termin"), formatDateTime(next->appointment.start), [self, next] {
      if (!self) return;
      shell::AppointmentDetailRouteArgs args;
      args.appointment = next;
      pushRoute(self, shell::AppointmentDetailRoute(std::move(args)));
    });
  }
  if (!shown.statusReason.value_or(QString()).trimmed().isEmpty())
    rows << valueField(QStringLiteral("Grund"), *shown.statusReason, {}, true);
  QWidget* termin = card(QStringLiteral("Termin"), kCalendarIcon, column(rows), deletedAccent());
  shell::noteRootView(termin);  // the window test finds the card by its place
  return termin;
}

QWidget* AppointmentDetailPage::treatmentCard() {
  const AppointmentDetailState& s = state();
  QPointer<AppointmentDetailPage> self(this);
  QList<QWidget*> rows;
  if (!s.singleTherapistMode) {
    const QString name = s.appointment->therapist ? fullName(*s.appointment->therapist) : QStringLiteral("-");
    if (!model().timeChangeRefusal()) {
      rows << valueField(QStringLiteral("Therapeut"), name, [self] {
        if (self) self->chooseTherapist();
      });
    } else {
      QWidget* fixed = valueField(QStringLiteral("Therapeut"), name, {});
      fixed->setEnabled(false);
      rows << fixed;
    }
  }
  QStringList names;
  for (const Treatment& t : s.appointment->treatments) names << t.name;
  const auto open = [self] {
    if (self) self->chooseTreatments();
  };
  rows << (names.isEmpty() ? addButton(QStringLiteral("Behandlungen"), open)
                           : valueField(QStringLiteral("Behandlungen"), names.join(QStringLiteral(", ")), open));
  if (s.prescription && !isOrphanPrescription(s.prescription->prescription))
    rows << valueField(QStringLiteral("Befund"), s.prescription->prescription.diagnosis.value_or(QStringLiteral("-")), {},
                       true);
  return card(QStringLiteral("Behandlung"), kTreatmentIcon, column(rows),
              deletedAccent());
}

QWidget* AppointmentDetailPage::patientCard() {
  const AppointmentDetailState& s = state();
  QPointer<AppointmentDetailPage> self(this);
  const Patient* patient = s.patientWithDetails ? &s.patientWithDetails->patient : s.appointment->patient.get();
  QList<QWidget*> rows;
  if (patient) {
    rows << valueField(QStringLiteral("Name"), patientFullName(*patient), {});
    const QString phone = patient->phoneNumber.value_or(QString()).trimmed();
    const auto withDetails = s.patientWithDetails;
    const auto openPatient = [self, withDetails](bool focusPhone) {
      return [self, withDetails, focusPhone] {
        if (!self || !withDetails) return;
        shell::PatientDetailRouteArgs args;
        args.patientWithDetails = withDetails;
        args.focusPhone = focusPhone;
        pushRoute(self, shell::PatientDetailRoute(std::move(args)));
      };
    };
    rows << (phone.isEmpty() ? addButton(QStringLiteral("Telefonnummer"),
                                         withDetails ? std::function<void()>(openPatient(true)) : std::function<void()>())
                             : valueField(QStringLiteral("Telefonnummer"), phone, {}));
    rows << valueField(QStringLiteral("Geburtsdatum"), patient->birthDate ? formatDate(*patient->birthDate) : QStringLiteral("-"),
                       {});
    rows << valueField(QStringLiteral("Versichert"), insuranceLabel(patient->insuranceType), {});
    const bool live = withDetails && !withDetails->patient.deleted;
    QWidget* c = card(QStringLiteral("Patient"), ui::icons::person, column(rows),
                      deletedAccent(), std::nullopt,
                      std::nullopt, live ? std::function<void()>(openPatient(false)) : std::function<void()>(),
                      QStringLiteral("Stammdaten"));
    if (live) c->setToolTip(QStringLiteral("Zum Patienten"));
    return c;
  }
  return card(QStringLiteral("Patient"), ui::icons::person, column({text(QStringLiteral("-"), nullptr)}), std::nullopt,
              std::nullopt, std::nullopt, {}, QStringLiteral("Stammdaten"));
}

QWidget* AppointmentDetailPage::noteCard() {
  const AppointmentDetailState& s = state();
  QPointer<AppointmentDetailPage> self(this);
  const auto open = [self] {
    if (self) self->editNote();
  };
  const QString note = s.shown().note.value_or(QString()).trimmed();
  QWidget* body = note.isEmpty() ? addButton(QStringLiteral("Notiz"), open) : valueField(QStringLiteral("Notiz"), note, open, true);
  return card(QStringLiteral("Notiz"), kNoteIcon, body,
              deletedAccent(), std::nullopt, std::nullopt,
              open);
}

QWidget* AppointmentDetailPage::adminCard() {
  QPointer<AppointmentDetailPage> self(this);
  QList<QWidget*> rows;
  const auto entry = [&](const QString& caption, ui::IconGlyph, void (AppointmentDetailPage::*method)()) {
    auto* b = new QPushButton(caption);
    b->setObjectName(QStringLiteral("admin_") + caption);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 6px; color: #C34A36; background: transparent;"
                                    " border: none; }"));
    connect(b, &QPushButton::clicked, this, [self, method] {
      if (self) (self.data()->*method)();
    });
    return b;
  };
  if (model().canViewHistory()) {
    auto* history = new QPushButton(QStringLiteral("Historie"));
    history->setObjectName(QStringLiteral("admin_Historie"));
    history->setCursor(Qt::PointingHandCursor);
    history->setStyleSheet(QStringLiteral(
        "QPushButton { text-align: left; padding: 6px; color: #0B5563; background: transparent; border: none; }"));
    connect(history, &QPushButton::clicked, this, [self] {
      if (self) self->openHistory();
    });
    rows << history;
  }
  if (model().canDetach())
    rows << entry(QStringLiteral("Termin vom Rezept lösen"), kUnlinkIcon, &AppointmentDetailPage::confirmAndDetach);
  if (model().canDelete())
    rows << entry(QStringLiteral("Löschen"), ui::icons::deleteIcon, &AppointmentDetailPage::confirmAndDelete);
  if (rows.isEmpty()) return nullptr;
  return card(QStringLiteral("Verwaltung"), kAdminIcon, column(rows));
}

std::optional<QColor> AppointmentDetailPage::deletedAccent() const {
  const auto& patient = state().appointment->patient;
  if (patient && patient->deleted) return ui::errorColor(this);
  return std::nullopt;
}

std::optional<DayPosition> AppointmentDetailPage::day() const {
  return dayPosition(state().todayAppointments, state().shown().id);
}

void AppointmentDetailPage::navigate(const Shared<AppointmentWithDetails>& target, bool forward) {
  if (!target) return;
  if (onSwitch_) {
    onSwitch_(*target, forward);
    return;
  }
  shell::AppointmentDetailRouteArgs args;
  args.appointment = target;
  pushRoute(this, shell::AppointmentDetailRoute(std::move(args)));
}

void AppointmentDetailPage::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) && event->modifiers() == Qt::NoModifier) {
    if (const auto position = day(); position && !event->isAutoRepeat() && !ui::isEditableTextFocused()) {
      const bool forward = event->key() == Qt::Key_Right;
      navigate(forward ? position->next : position->previous, forward);
      event->accept();  // consumed also without a neighbour
      return;
    }
  }
  ViewModelPage::keyPressEvent(event);
}

bool AppointmentDetailPage::markCompletedByShortcut() {
  if (!isPastPlannedAppointment(state().shown(), model().now())) return false;
  ui::launch(model().changeStatus(AppointmentStatus::completed, std::nullopt), this);
  return true;
}

void AppointmentDetailPage::runBarAction(BarAction action) {
  switch (action) {
    case BarAction::markCompleted:
      ui::launch(model().changeStatus(AppointmentStatus::completed, std::nullopt), this);
      break;
    case BarAction::changeStatus:
      openStatusChange();
      break;
    case BarAction::openPrescription:
      if (state().prescription && state().patientWithDetails) {
        shell::PrescriptionDetailRouteArgs args;
        args.patient = state().patientWithDetails;
        args.prescriptionWithDetails = state().prescription;
        pushRoute(this, shell::PrescriptionDetailRoute(std::move(args)));
      }
      break;
    case BarAction::editReport:
      // The report page of the appointment (drawn by its own area).
      pushRoute(this, reportRouteFor(state().shown(), state().prescription.get()));
      break;
    case BarAction::moveToPrescription:
      openMoveToPrescription();
      break;
    case BarAction::therapyReport:
      openTherapyReport();
      break;
    case BarAction::complaints:
      openComplaints();
      break;
    case BarAction::examination:
      startExamination();
      break;
    case BarAction::upload:
      pickPicture();
      break;
    case BarAction::saveRx:
      if (rxTab_) ui::launch(rxTab_->editor().save(), this);
      break;
    case BarAction::cancelRx:
      // With unsaved changes the form asks whether to discard them.
      if (rxTab_) rxTab_->editor().cancelEditing();
      break;
    case BarAction::cancelAppointments:
      // "Termine absagen" with the prescription editor's question and its
      // cancellation of the future appointments.
      if (rxTab_) ui::launch(rxTab_->editor().requestCancelFutureAppointments(), rxTab_.data());
      break;
    case BarAction::singlePosition:
      ui::launch(model().pickCatalogPositions(this), this);
      break;
    case BarAction::serviceBlock:
      ui::launch(model().pickServiceBlocks(this), this);
      break;
    default:
      break;
  }
}

// ---- dialogs

void AppointmentDetailPage::openStatusChange() {
  const AppointmentDetailState& s = state();
  if (s.prescriptionBilled()) {
    // The status of a billed prescription's appointment stays: the view
    // model shows why and writes nothing.
    ui::launch(model().changeStatus(AppointmentStatus::planned, std::nullopt), this);
    return;
  }
  QPointer<AppointmentDetailPage> self(this);
  const Appointment appointment = s.shown();
  auto chosen = std::make_shared<std::optional<std::pair<AppointmentStatus, std::optional<QString>>>>();
  ui::AppointmentStatusDialogParams params;
  params.appointment = appointment;
  params.now = model().now();
  params.onChanged = [chosen](AppointmentStatus status, std::optional<QString> reason) {
    *chosen = std::make_pair(status, reason);
  };
  const auto body = [](QPointer<AppointmentDetailPage> page, Appointment before, ui::AppointmentStatusDialogParams p,
                       std::shared_ptr<std::optional<std::pair<AppointmentStatus, std::optional<QString>>>> chosen)
      -> QCoro::Task<bool> {
    const std::optional<AppointmentStatus> oneTap = co_await ui::showAppointmentStatusDialog(page, std::move(p));
    if (!page) co_return false;
    if (oneTap && !*chosen) *chosen = std::make_pair(*oneTap, std::optional<QString>());
    if (!*chosen) co_return false;
    // A requested appointment opens with nothing chosen: "Speichern" then
    // would write "requested" past the booking decision.
    if ((*chosen)->first == AppointmentStatus::requested) co_return false;
    if (storedName((*chosen)->first) == before.status &&
        (*chosen)->second.value_or(QString()).trimmed() == before.statusReason.value_or(QString()))
      co_return false;
    const AppointmentStatus status = (*chosen)->first;
    const bool written = co_await page->model().changeStatus(status, (*chosen)->second);
    // The follow-up question runs only after a status was really written.
    if (!written || !page || storedName(status) == before.status) co_return written;
    NoShowInvoiceOfferContext context;
    context.page = page.data();
    context.linkedTherapistUser = page->model().therapistUser();
    if (const Shared<Office>& office = page->state().office) context.fallbackOffice = *office;
    context.pushRoute = [page](const shell::RouteObject& route) {
      if (page) pushRoute(page, route);
    };
    co_await offerNoShowInvoice(*page->locator_, page->state().shown(), status, std::move(context));
    co_return written;
  };
  ui::launch(body(self, appointment, std::move(params), chosen), this);
}

void AppointmentDetailPage::editNote() {
  QPointer<AppointmentDetailPage> self(this);
  auto* editor = new QPlainTextEdit;
  editor->setObjectName(QStringLiteral("note-editor"));
  editor->setPlainText(state().shown().note.value_or(QString()));
  editor->setMinimumHeight(editor->fontMetrics().lineSpacing() * 5 + 16);
  QPointer<QPlainTextEdit> field(editor);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Notiz");
  p.kind = ui::DialogAlertKind::panel;
  p.body = editor;
  p.confirmLabel = QStringLiteral("Speichern");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.submitOnEnter = false;
  p.onConfirm = [self, field] {
    if (self && field) ui::launch(self->model().saveNote(field->toPlainText()), self.data());
  };
  ui::AppDialog::open(this, std::move(p));
}

bool AppointmentDetailPage::showTimeChangeRefusal() {
  const auto refusal = model().timeChangeRefusal();
  if (!refusal) return false;
  ui::AppDialogParams p;
  p.title = QStringLiteral("Termin ändern");
  p.message = *refusal;
  p.confirmLabel = QStringLiteral("Alles klar");
  p.cancelLabel = QString();
  ui::AppDialog::open(this, std::move(p));
  return true;
}

void AppointmentDetailPage::chooseTherapist() {
  if (showTimeChangeRefusal()) return;
  const qint64 current = state().shown().therapistId;
  const QList<Therapist> offered = selectableTherapists(state().therapists, current);
  QList<Option> options;
  for (const Therapist& t : offered)
    options << Option{(t.firstName + QLatin1Char(' ') + t.lastName).trimmed(), std::nullopt, t.id == current, true};
  QPointer<AppointmentDetailPage> self(this);
  openOptions(this, QStringLiteral("Therapeut ändern"), options, [self, offered, current](int i) {
    if (!self || i < 0 || i >= offered.size() || offered[i].id == current) return;
    ui::launch(self->model().changeTherapist(offered[i]), self.data());
  });
}

void AppointmentDetailPage::pickStart() {
  if (showTimeChangeRefusal()) return;
  QPointer<AppointmentDetailPage> self(this);
  const DateTime start = state().shown().start.toLocal();
  const auto body = [](QPointer<AppointmentDetailPage> page, DateTime start) -> QCoro::Task<bool> {
    ui::DatePickerParams dp;
    dp.initial = QDate(start.year(), start.month(), start.day());
    dp.first = QDate(start.year() - 1, 1, 1);
    dp.last = QDate(start.year() + 2, 12, 31);
    const std::optional<QDate> day = co_await ui::showAppDatePicker(page, dp);
    if (!day || !page) co_return false;
    ui::TimePickerParams tp;
    tp.initial = QTime(start.hour(), start.minute());
    const std::optional<QTime> time = co_await ui::showAppTimePicker(page, tp);
    if (!time || !page) co_return false;
    co_return co_await page->model().moveTo(
        DateTime::local(day->year(), day->month(), day->day(), time->hour(), time->minute()));
  };
  ui::launch(body(self, start), this);
}

void AppointmentDetailPage::assignRoom() {
  const AppointmentDetailState& s = state();
  const std::optional<qint64> current = s.shown().roomId;
  const QHash<qint64, QString> taken = model().roomOccupancy();
  QList<Option> options;
  QList<std::optional<qint64>> ids;
  if (!s.rooms.isEmpty()) {
    options << Option{QStringLiteral("Kein Raum"), std::nullopt, !current, true};
    ids << std::nullopt;
  }
  for (const Room& r : s.rooms) {
    if (!r.id) continue;
    const bool mine = r.id == current;
    const bool busy = !mine && taken.contains(*r.id);
    options << Option{r.name, busy ? std::optional<QString>(taken.value(*r.id)) : std::nullopt, mine, !busy};
    ids << r.id;
  }
  QPointer<AppointmentDetailPage> self(this);
  openOptions(
      this, QStringLiteral("Raum zuweisen"), options,
      [self, ids](int i) {
        if (self && i >= 0 && i < ids.size()) ui::launch(self->model().saveRoom(ids[i]), self.data());
      },
      QStringLiteral("Es sind noch keine Räume angelegt. Räume können im Menüpunkt \"Räume\" erstellt werden."));
}

void AppointmentDetailPage::chooseType() {
  const Appointment& shown = state().shown();
  const QList<AppointmentType> types = availableAppointmentTypes(state().therapists, shown);
  const AppointmentType current = therapyKindFromText(shown.type);
  QList<Option> options;
  for (AppointmentType t : types) options << Option{label(t), std::nullopt, t == current, true};
  QPointer<AppointmentDetailPage> self(this);
  openOptions(this, QStringLiteral("Termintyp"), options, [self, types](int i) {
    if (self && i >= 0 && i < types.size()) ui::launch(self->model().saveType(types[i]), self.data());
  });
}

void AppointmentDetailPage::chooseTreatments() {
  const AppointmentDetailState& s = state();
  const QList<Treatment> offer = treatmentOffer(s.prescription.get(), s.availableTreatments, *s.appointment);
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  QSet<qint64> chosen;
  for (const Treatment& t : s.appointment->treatments)
    if (t.id) chosen.insert(*t.id);
  QList<QPointer<QCheckBox>> boxes;
  QList<Treatment> listed;
  for (const Treatment& t : offer) {
    if (!t.id) continue;
    auto* box = new QCheckBox(t.name, body);
    box->setObjectName(QStringLiteral("treatment_") + t.name);
    box->setChecked(chosen.contains(*t.id));
    l->addWidget(box);
    boxes << box;
    listed << t;
  }
  if (listed.isEmpty()) l->addWidget(text(QStringLiteral("Keine Behandlungen verfügbar."), body));
  QPointer<AppointmentDetailPage> self(this);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Behandlungen");
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  p.confirmLabel = QStringLiteral("Speichern");
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.onConfirm = [self, boxes, listed] {
    if (!self) return;
    QList<Treatment> picked;
    for (int i = 0; i < boxes.size(); ++i)
      if (boxes[i] && boxes[i]->isChecked()) picked << listed[i];
    ui::launch(self->model().saveTreatments(picked), self.data());
  };
  ui::AppDialog::open(this, std::move(p));
}

namespace {

// A destructive question; only an explicit yes runs `act` (when the page
// still lives). Enter does not confirm.
void confirmThen(AppointmentDetailPage* page, QString title, QString message, QString confirm,
                 std::function<QCoro::Task<bool>(AppointmentDetailPage&)> act) {
  ui::AppDialogParams p;
  p.title = std::move(title);
  p.message = std::move(message);
  p.confirmLabel = std::move(confirm);
  p.destructive = true;
  p.submitOnEnter = false;
  const auto body = [](QPointer<AppointmentDetailPage> page, ui::AppDialogParams params,
                       std::function<QCoro::Task<bool>(AppointmentDetailPage&)> act) -> QCoro::Task<bool> {
    const std::optional<bool> answer = co_await ui::showAppDialog(page, std::move(params));
    if (!page || answer != true) co_return false;
    co_return co_await act(*page);
  };
  ui::launch(body(QPointer<AppointmentDetailPage>(page), std::move(p), std::move(act)), page);
}

}  // namespace

void AppointmentDetailPage::confirmAndDelete() {
  confirmThen(this, QStringLiteral("Termin löschen?"),
              QStringLiteral("Der Termin wird endgültig gelöscht und verschwindet aus Kalender und Rezept. Soll er nur "
                             "nicht stattfinden, ist \"Status ändern → Abgesagt\" der richtige Weg."),
              QStringLiteral("Löschen"), [](AppointmentDetailPage& page) -> QCoro::Task<bool> {
                QPointer<AppointmentDetailPage> alive(&page);
                const bool deleted = co_await page.model().deleteAppointment();
                // The appointment is gone: so is its page.
                if (deleted && alive)
                  if (shell::Navigator* navigator = shell::navigatorOf(alive)) navigator->pop();
                co_return deleted;
              });
}

void AppointmentDetailPage::confirmAndDetach() {
  confirmThen(this, QStringLiteral("Termin vom Rezept lösen?"),
              QStringLiteral("Der Termin wird vom Rezept gelöst und erscheint danach unter \"Termine ohne Rezept\". "
                             "Das ist nur möglich, solange das Rezept noch nicht abgerechnet ist."),
              QStringLiteral("Lösen"),
              [](AppointmentDetailPage& page) { return page.model().detachFromPrescription(); });
}

// ---- checks

QString AppointmentDetailPage::title() const { return shape_ ? shape_->title : pageTitle(state().appointment->appointment); }

QStringList AppointmentDetailPage::tabLabels() const {
  QStringList out;
  if (shape_)
    for (const auto& t : shape_->tabs) out << t.label;
  return out;
}

QStringList AppointmentDetailPage::actionLabels() const {
  QStringList out;
  if (!shape_) return out;
  for (const BarSlot* s : {&shape_->bar.primary, &shape_->bar.status, &shape_->bar.third, &shape_->bar.second})
    if (!s->label.isEmpty() && barActionAvailable(s->action, model())) out << s->label;
  return out;
}

bool AppointmentDetailPage::pressAction(const QString& label) {
  if (!shape_) return false;
  for (const BarSlot* s : {&shape_->bar.primary, &shape_->bar.status, &shape_->bar.third, &shape_->bar.second})
    if (s->label == label && s->enabled && barActionAvailable(s->action, model())) {
      runBarAction(s->action);
      return true;
    }
  return false;
}

QStringList AppointmentDetailPage::overviewTexts() const {
  QStringList out;
  if (!overview_) return out;
  for (const QLabel* l : overview_->findChildren<QLabel*>())
    if (!l->text().isEmpty()) out << l->text();
  for (const QAbstractButton* b : overview_->findChildren<QAbstractButton*>())
    if (!b->text().isEmpty()) out << b->text();
  for (const ui::TintedCard* c : overview_->findChildren<ui::TintedCard*>())
    if (c->params().title) out << *c->params().title;
  for (const ui::DetailRow* r : overview_->findChildren<ui::DetailRow*>()) {
    out << r->params().title;
    for (const auto& a : r->params().actions) out << a.label;
  }
  return out;
}

bool AppointmentDetailPage::press(const QString& label) {
  if (!overview_) return false;
  for (QAbstractButton* b : overview_->findChildren<QAbstractButton*>())
    if (b->text() == label && b->isEnabled()) {
      b->click();
      return true;
    }
  return false;
}

void AppointmentDetailPage::showTab(int index) { model().selectTab(index); }

// ---- the screen with its switcher

AppointmentDetailScreen::AppointmentDetailScreen(ServiceLocator& locator, Shared<AppointmentWithDetails> appointment,
                                                 QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  ServiceLocator* where = &locator;
  QPointer<AppointmentDetailScreen> self(this);
  const AppointmentWithDetails first = appointment ? *appointment : AppointmentWithDetails{};
  switcher_ = new AppointmentSwitcher(
      first,
      [where, self](const AppointmentWithDetails& shown) -> QWidget* {
        return new AppointmentDetailPage(
            *where, AppointmentDetailViewModel::sourcesFrom(*where), std::make_shared<const AppointmentWithDetails>(shown),
            [self](const AppointmentWithDetails& target, bool forward) {
              if (self && self->switcher_) self->switcher_->switchTo(target, forward);
            });
      },
      nullptr, this);
  layout->addWidget(switcher_);
}

AppointmentDetailPage* AppointmentDetailScreen::currentPage() const {
  return switcher_ ? qobject_cast<AppointmentDetailPage*>(switcher_->currentContent()) : nullptr;
}

void registerAppointmentDetailPage() {
  shell::registerRoutePage(QString::fromLatin1(shell::AppointmentDetailRoute::kName),
                           [](const shell::RoutePageRequest& r) -> QWidget* {
                             ServiceLocator& locator = ServiceLocator::instance();
                             Shared<AppointmentWithDetails> appointment;
                             if (const auto* a = r.route.argsAs<shell::AppointmentDetailRouteArgs>())
                               appointment = a->appointment;
                             return new AppointmentDetailScreen(locator, appointment, r.parent);
                           });
}

}  // namespace tolvane::appointmentdetail

// ---- the other tabs

namespace tolvane::appointmentdetail {

PrescriptionTabSection* AppointmentDetailPage::prescriptionTab() const { return rxTab_.data(); }

std::optional<SendOrPrintMenu> AppointmentDetailPage::sendMenu() const {
  return shape_ ? shape_->menu : std::nullopt;
}

bool AppointmentDetailPage::runMenuEntry(MenuCall call) {
  if (!shape_ || !shape_->menu || shape_->menu->busy) return false;
  for (const MenuSection& section : shape_->menu->sections)
    for (const MenuEntry& entry : section.entries)
      if (entry.call == call && !entry.disabledReason) {
        runMenuCall(call);
        return true;
      }
  return false;
}

void AppointmentDetailPage::runMenuCall(MenuCall call) {
  AppointmentDetailViewModel& m = model();
  PrescriptionTabEditor* editor = m.attachedPrescriptionCubit();
  switch (call) {
    case MenuCall::sendScan:
      if (editor) ui::launch(editor->sendScanByEmail(), this);
      break;
    case MenuCall::downloadScan:
      if (editor) ui::launch(editor->saveScanAsPdf(), this);
      break;
    case MenuCall::printScan:
      if (editor) ui::launch(editor->printScan(), this);
      break;
    case MenuCall::sendOverview:
      ui::launch(m.sendAppointmentOverviewWithCalendar(), this);
      break;
    case MenuCall::downloadOverview:
      ui::launch(m.downloadAppointmentOverview(), this);
      break;
    case MenuCall::printOverview:
      ui::launch(m.printAppointmentOverview(), this);
      break;
    case MenuCall::emailConfirmation:
      ui::launch(m.outputTreatmentConfirmation(TreatmentConfirmationOutput::email), this);
      break;
    case MenuCall::downloadConfirmation:
      ui::launch(m.outputTreatmentConfirmation(TreatmentConfirmationOutput::download), this);
      break;
    case MenuCall::printConfirmation:
      ui::launch(m.outputTreatmentConfirmation(TreatmentConfirmationOutput::print), this);
      break;
  }
}

QWidget* AppointmentDetailPage::tabContent(DetailTab tab) const {
  if (tab == DetailTab::prescription) return rxTab_.data();
  return tabContents_.value(int(tab)).data();
}

void AppointmentDetailPage::fillTabs() {
  const auto place = [this](DetailTab tab, QWidget* content) {
    QVBoxLayout* host = tabHosts_.value(int(tab)).data();
    if (!host) {
      delete content;
      return;
    }
    if (QWidget* old = tabContents_.value(int(tab)).data()) {
      old->hide();
      old->deleteLater();
    }
    host->insertWidget(0, content);
    tabContents_.insert(int(tab), content);
  };
  ensurePrescriptionTab();
  if (tabHosts_.contains(int(DetailTab::moreAppointments)))
    place(DetailTab::moreAppointments, card(QStringLiteral("Weitere Termine"), kCalendarIcon, orphanTab()));
  if (tabHosts_.contains(int(DetailTab::heilpraktiker)))
    place(DetailTab::heilpraktiker, card(QStringLiteral("Positionen"), kReportIcon, positionsTab()));
  if (tabHosts_.contains(int(DetailTab::media)))
    place(DetailTab::media, card(QStringLiteral("Bilder / Videos"), ui::IconGlyph{0xE3F4}, mediaTab()));
}

void AppointmentDetailPage::ensurePrescriptionTab() {
  const AppointmentDetailState& s = state();
  QVBoxLayout* host = tabHosts_.value(int(DetailTab::prescription)).data();
  const bool real = s.prescription && s.patientWithDetails && !isOrphanPrescription(s.prescription->prescription);
  const qint64 id = real ? s.prescription->prescription.id.value_or(0) : 0;
  // A tab of another prescription (or none at all) goes with its editor.
  if (rxTab_ && (!host || rxTab_->prescriptionId() != id)) {
    delete rxTab_.data();
    rxTab_.clear();
  }
  if (!host) return;
  const bool shown = shape_ && tabAt(shape_->tabs, shape_->selectedTab) == DetailTab::prescription;
  if (!rxTab_ && real && shown) {
    QPointer<AppointmentDetailPage> self(this);
    rxTab_ = new PrescriptionTabSection(*locator_, model(), *s.patientWithDetails, *s.prescription,
                                        s.appointment->appointment.id.value_or(0), [self] {
                                          if (self) self->showTab(0);
                                        });
  }
  if (rxTab_ && rxTab_->parentWidget() != host->parentWidget()) {
    host->insertWidget(0, rxTab_);
    rxTab_->show();
  }
}

QWidget* AppointmentDetailPage::orphanTab() {
  const AppointmentDetailState& s = state();
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("orphan-appointments"));
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  const QList<Appointment> rows = s.prescription ? orphanRows(*s.prescription) : QList<Appointment>();
  if (rows.isEmpty()) {
    l->addWidget(text(QStringLiteral("Keine weiteren Termine"), box, 11, false, true));
    return box;
  }
  auto* header = new QHBoxLayout;
  header->addWidget(text(QStringLiteral("Termin"), box, 10, true, true), 2);
  header->addWidget(text(QStringLiteral("Status"), box, 10, true, true), 1);
  header->addStretch(1);
  l->addLayout(header);
  const qint64 ownId = s.appointment->appointment.id.value_or(0);
  const bool patientDeleted = s.appointment->patient && s.appointment->patient->deleted;
  const DateTime now = model().now();
  QPointer<AppointmentDetailPage> self(this);
  for (const Appointment& a : rows) {
    const bool own = a.id && *a.id == ownId;
    auto* row = new QPushButton(box);
    row->setObjectName(QStringLiteral("orphan_row_%1").arg(a.id.value_or(0)));
    row->setFlat(true);
    row->setEnabled(!patientDeleted);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(8, 6, 8, 6);
    QLabel* when = text((own ? QStringLiteral("→ ") : QString()) + formatDateTime(a.start), row, 10, own);
    if (isCanceledStatus(a)) {
      QFont f = when->font();
      f.setStrikeOut(true);
      when->setFont(f);
    }
    rl->addWidget(when, 2);
    QLabel* chip = text(appointmentStateLabel(a, now), row, 9);
    chip->setStyleSheet(QStringLiteral("color: %1;").arg(AppointmentHintBadge::color(a, now).name()));
    chip->setToolTip(AppointmentHintBadge::tooltipText(a, now));
    rl->addWidget(chip, 1);
    rl->addStretch(1);
    row->setMinimumHeight(36);
    connect(row, &QPushButton::clicked, this, [self, a, own] {
      if (!self) return;
      if (own) {
        self->showTab(0);
        return;
      }
      const AppointmentDetailState& st = self->state();
      AppointmentWithDetails item;
      item.appointment = a;
      item.therapist = st.appointment->therapist;
      item.patient = st.appointment->patient;
      item.treatments = st.appointment->treatments;
      shell::AppointmentDetailRouteArgs args;
      args.appointment = std::make_shared<const AppointmentWithDetails>(item);
      pushRoute(self, shell::AppointmentDetailRoute(std::move(args)));
    });
    l->addWidget(row);
  }
  return box;
}

QWidget* AppointmentDetailPage::positionsTab() {
  const QList<HeilpraktikerPosition>& items = state().heilpraktikerItems;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("heilpraktiker-positions"));
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(4);
  if (items.isEmpty()) {
    l->addWidget(text(QStringLiteral("Noch keine Positionen. Füge über die Aktionen Blöcke oder einzelne "
                                     "GebüH/GOÄ-Ziffern hinzu."),
                      box, 11, false, true));
    return box;
  }
  auto* header = new QHBoxLayout;
  header->addWidget(text(QStringLiteral("Ziffer"), box, 10, true, true), 2);
  header->addWidget(text(QStringLiteral("Bezeichnung"), box, 10, true, true), 3);
  QLabel* priceHead = text(QStringLiteral("Preis"), box, 10, true, true);
  priceHead->setFixedWidth(90);
  priceHead->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  header->addWidget(priceHead);
  header->addSpacing(40);
  l->addLayout(header);
  QPointer<AppointmentDetailPage> self(this);
  for (int i = 0; i < items.size(); ++i) {
    const HeilpraktikerPosition& p = items[i];
    auto* row = new QPushButton(box);
    row->setObjectName(QStringLiteral("position_row_%1").arg(i));
    row->setFlat(true);
    row->setMinimumHeight(36);
    auto* rl = new QHBoxLayout(row);
    rl->setContentsMargins(8, 4, 8, 4);
    rl->addWidget(text(positionCodeText(p), row), 2);
    rl->addWidget(text(p.name, row), 3);
    QLabel* price = text(positionPriceText(p.priceCents), row);
    price->setFixedWidth(90);
    price->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rl->addWidget(price);
    auto* remove = new QPushButton(QStringLiteral("✕"), row);
    remove->setObjectName(QStringLiteral("position_remove_%1").arg(i));
    remove->setToolTip(QStringLiteral("Entfernen"));
    remove->setFixedWidth(32);
    rl->addWidget(remove);
    connect(row, &QPushButton::clicked, this, [self, i] {
      if (self) self->editPosition(i);
    });
    connect(remove, &QPushButton::clicked, this, [self, i] {
      if (self) ui::launch(self->model().removeHeilpraktikerPosition(i), self.data());
    });
    l->addWidget(row);
  }
  return box;
}

QWidget* AppointmentDetailPage::mediaTab() {
  const AppointmentDetailState& s = state();
  const Appointment& shown = s.shown();
  const bool patientKnown = !shown.blocker && shown.patientId > 0;
  auto* box = new QWidget;
  box->setObjectName(QStringLiteral("patient-media"));
  auto* l = new QVBoxLayout(box);
  l->setContentsMargins(0, 0, 0, 0);
  l->setSpacing(8);
  if (!patientKnown) {
    l->addWidget(text(QStringLiteral("Bitte zuerst den Patienten speichern."), box, 11, false, true));
    return box;
  }
  if (s.isImagesLoading) l->addWidget(text(QStringLiteral("Wird geladen..."), box, 10, false, true));
  const QList<PatientImage>& media = s.patientImages;
  if (media.isEmpty() && !s.isImagesLoading && !s.isUploadingImage) {
    l->addWidget(text(QStringLiteral("Noch keine Bilder, Videos oder Dokumente vorhanden."), box, 11, false, true));
    return box;
  }
  const int width = this->width();
  const int columns = width >= 900 ? 4 : width >= 600 ? 3 : 2;
  auto* grid = new QGridLayout;
  grid->setSpacing(8);
  QPointer<AppointmentDetailPage> self(this);
  for (int i = 0; i < media.size(); ++i) {
    const PatientImage& item = media[i];
    auto* tile = new QPushButton(box);
    tile->setObjectName(QStringLiteral("media_%1").arg(i));
    tile->setFlat(true);
    tile->setMinimumSize(120, 120);
    auto* tl = new QVBoxLayout(tile);
    tl->setContentsMargins(0, 0, 0, 0);
    ui::SupabaseImageParams params;
    params.url = item.imageUrl;
    params.borderRadius = 8;
    params.fallbackIcon = ui::IconGlyph{0xE3F4};
    auto* picture = new ui::SupabaseImage(std::move(params), tile);
    picture->setAttribute(Qt::WA_TransparentForMouseEvents);
    tl->addWidget(picture);
    connect(tile, &QPushButton::clicked, this, [self, i] {
      if (!self) return;
      const AppointmentDetailState& st = self->state();
      if (i >= st.patientImages.size()) return;
      const PatientImage& item = st.patientImages[i];
      const bool document = item.mediaType == QLatin1String("document") ||
                            item.imagePath.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive);
      if (document) {
        // A document opens in the PDF viewer; one without address opens nothing.
        const QString url = item.imageUrl.value_or(QString()).trimmed();
        if (url.isEmpty()) return;
        shell::PdfViewerRouteArgs args;
        args.url = url;
        const QString title = item.title.value_or(QString()).trimmed();
        args.title = title.isEmpty() ? QStringLiteral("Dokument") : title;
        pushRoute(self, shell::PdfViewerRoute(std::move(args)));
        return;
      }
      shell::PatientImageViewerRouteArgs args;
      args.patientId = st.shown().patientId;
      args.initialIndex = i;
      args.initialImages = st.patientImages;
      pushRoute(self, shell::PatientImageViewerRoute(std::move(args)));
    });
    grid->addWidget(tile, i / columns, i % columns);
  }
  for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
  l->addLayout(grid);
  if (s.isUploadingImage) l->addWidget(text(QStringLiteral("Wird hochgeladen..."), box, 10, false, true));
  return box;
}

// ---- follow-up actions

void AppointmentDetailPage::openComplaints() {
  const Appointment& shown = state().shown();
  if (shown.blocker || shown.patientId <= 0) return;
  if (!state().complaints.isEmpty()) {
    shell::ComplaintsRouteArgs args;
    args.patientId = shown.patientId;
    pushRoute(this, shell::ComplaintsRoute(std::move(args)));
  } else {
    shell::CreateComplaintRouteArgs args;
    args.patientId = shown.patientId;
    pushRoute(this, shell::CreateComplaintRoute(std::move(args)));
  }
}

void AppointmentDetailPage::openTherapyReport() {
  const AppointmentDetailState& s = state();
  if (!s.prescription || !s.patientWithDetails) return;
  shell::TherapyReportRouteArgs args;
  args.patient = std::make_shared<const Patient>(s.patientWithDetails->patient);
  args.prescription = std::make_shared<const Prescription>(s.prescription->prescription);
  for (const auto& a : s.prescriptionAppointments) args.appointments << a->appointment;
  pushRoute(this, shell::TherapyReportRoute(std::move(args)));
}

void AppointmentDetailPage::startExamination() {
  const AppointmentDetailState& s = state();
  const Appointment& shown = s.shown();
  const std::optional<QString> gender = s.patientWithDetails ? s.patientWithDetails->patient.gender
                                        : s.appointment->patient    ? s.appointment->patient->gender
                                                                    : std::nullopt;
  const QList<AnamnesisForm> forms = examinationFormsFor(s.examinationForms, gender);
  if (forms.isEmpty()) return;
  Json target = Json::object();
  target["patient_id"] = shown.patientId;
  if (shown.id) target["appointment_id"] = *shown.id;
  if (shown.prescriptionId) target["prescription_id"] = *shown.prescriptionId;
  target["therapist_id"] = shown.therapistId;
  QPointer<AppointmentDetailPage> self(this);
  const auto open = [self, target](const AnamnesisForm& form) {
    if (!self || !self->isVisible()) return;
    if (examinationRecordsAnswers(form)) {
      shell::ExaminationRecordingRouteArgs args;
      args.form = std::make_shared<const AnamnesisForm>(form);
      args.target = shell::JsonField{target};
      pushRoute(self, shell::ExaminationRecordingRoute(std::move(args)));
    } else {
      shell::ExaminationReviewRouteArgs args;
      args.fields_ = shell::JsonField{parseJsonText(form.fields).value_or(Json::array())};
      args.formName = form.name;
      args.formId = form.id.value_or(0);
      args.target = shell::JsonField{target};
      pushRoute(self, shell::ExaminationReviewRoute(std::move(args)));
    }
  };
  if (forms.size() == 1) {
    open(forms.first());
    return;
  }
  QList<Option> options;
  for (const AnamnesisForm& f : forms) options << Option{f.name, std::nullopt, false, true};
  openOptions(this, QStringLiteral("Untersuchungsbogen wählen"), options, [forms, open](int index) {
    if (index >= 0 && index < forms.size()) open(forms[index]);
  });
}

void AppointmentDetailPage::pickPicture() {
  const AppointmentDetailState& s = state();
  if (s.shown().blocker || s.shown().patientId <= 0 || s.isUploadingImage) return;
  const std::optional<ui::PickedImageFile> file = ui::pickImageFile(this);
  if (!file) return;
  if (file->bytes.isEmpty()) {
    if (ui::ToastService* toasts = ui::toastServiceOrNull())
      toasts->showError(this, QStringLiteral("Datei konnte nicht gelesen werden."));
    return;
  }
  ui::launch(model().uploadAppointmentPicture(file->bytes), this);
}

void AppointmentDetailPage::editPosition(int index) {
  const QList<HeilpraktikerPosition>& items = state().heilpraktikerItems;
  if (index < 0 || index >= items.size()) return;
  const HeilpraktikerPosition position = items[index];
  auto* body = new QWidget;
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(text(position.name, body));
  l->addWidget(text(QStringLiteral("Preis (€)"), body, 9, false, true));
  auto* price = new QLineEdit(QString::number(double(position.priceCents) / 100.0, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')), body);
  price->setObjectName(QStringLiteral("position_price"));
  l->addWidget(price);
  auto* analog = new QCheckBox(QStringLiteral("Analog"), body);
  analog->setObjectName(QStringLiteral("position_analog"));
  analog->setChecked(position.isAnalog);
  l->addWidget(analog);
  l->addWidget(text(QStringLiteral("Als Analogposition abrechnen"), body, 9, false, true));
  ui::AppDialogParams p;
  p.title = QStringLiteral("Position bearbeiten · ") + position.type + QLatin1Char(' ') + position.code;
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  p.confirmLabel = QStringLiteral("Speichern");
  p.cancelLabel = QStringLiteral("Abbrechen");
  QPointer<AppointmentDetailPage> self(this);
  QPointer<QLineEdit> priceField(price);
  QPointer<QCheckBox> analogBox(analog);
  p.onConfirm = [self, index, priceField, analogBox] {
    if (!self || !priceField || !analogBox) return;
    // A price that does not read as euros stores 0.
    const qint64 cents = parseEuroToCentsOrZero(priceField->text());
    ui::launch(self->model().updateHeilpraktikerPosition(index, analogBox->isChecked(), cents), self.data());
  };
  ui::AppDialog::open(this, std::move(p));
}

// ---- moves and the selection

QCoro::Task<std::optional<PrescriptionWithDetails>> AppointmentDetailPage::chooseTarget(
    int count, QList<PrescriptionWithDetails> candidates,
    std::function<bool(const PrescriptionWithDetails&)> overflows) {
  if (candidates.isEmpty()) co_return std::nullopt;
  QPointer<AppointmentDetailPage> self(this);
  int selected = 0;
  // The dialog is drawn afresh for every choice: the warning and the
  // confirm label follow the chosen prescription.
  for (;;) {
    auto* body = new QWidget;
    auto* l = new QVBoxLayout(body);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(text(moveMessage(count), body));
    l->addWidget(text(QStringLiteral("Rezept"), body, 9, false, true));
    auto* choice = new QComboBox(body);
    choice->setObjectName(QStringLiteral("move_target"));
    for (const PrescriptionWithDetails& p : candidates) choice->addItem(prescriptionLabel(p));
    choice->setCurrentIndex(selected);
    l->addWidget(choice);
    const bool over = overflows(candidates[selected]);
    if (over) {
      QLabel* warning = text(QStringLiteral("⚠ Achtung: Das Rezept hätte danach mehr Termine als verordnet."), body);
      warning->setObjectName(count == 1 ? QStringLiteral("move_prescription_overflow_warning")
                                        : QStringLiteral("bulk_move_prescription_overflow_warning"));
      warning->setStyleSheet(QStringLiteral("color: #C77700;"));
      l->addWidget(warning);
    }
    auto redraw = std::make_shared<std::optional<int>>();
    QPointer<QWidget> bodyRef(body);
    connect(choice, &QComboBox::activated, body, [redraw, bodyRef](int index) {
      if (index < 0) return;
      // Closes the dialog that holds the body; the loop draws it again.
      for (QWidget* w = bodyRef; w; w = w->parentWidget())
        if (auto* dialog = qobject_cast<ui::AppDialog*>(w)) {
          if (dialog->isClosed()) return;
          *redraw = index;
          dialog->closeWith(std::nullopt);
          return;
        }
    });
    ui::AppDialogParams p;
    p.title = QStringLiteral("Auf anderes Rezept verschieben");
    p.kind = ui::DialogAlertKind::panel;
    p.body = body;
    p.cancelLabel = QStringLiteral("Abbrechen");
    p.confirmLabel = over ? QStringLiteral("Trotzdem verschieben") : QStringLiteral("Verschieben");
    // A panel closes without a result; the confirm button says yes.
    auto confirmed = std::make_shared<bool>(false);
    p.onConfirm = [confirmed] { *confirmed = true; };
    const std::optional<bool> answer = co_await ui::showAppDialog(this, std::move(p));
    if (!self) co_return std::nullopt;
    if (*redraw && **redraw >= 0 && **redraw < candidates.size()) {
      selected = **redraw;
      continue;
    }
    if (answer != true && !*confirmed) co_return std::nullopt;
    co_return candidates[selected];
  }
}

void AppointmentDetailPage::openMoveToPrescription() {
  const QList<PrescriptionWithDetails> targets = model().moveTargets();
  if (targets.isEmpty()) return;
  QPointer<AppointmentDetailPage> self(this);
  const Appointment shown = state().shown();
  const auto run = [](QPointer<AppointmentDetailPage> page, QList<PrescriptionWithDetails> list,
                      Appointment appointment) -> QCoro::Task<void> {
    const auto overflows = [page, appointment](const PrescriptionWithDetails& target) {
      return page && moveOverflows(target, appointment, page->model().unitsOn(target));
    };
    const std::optional<PrescriptionWithDetails> target = co_await page->chooseTarget(1, list, overflows);
    if (!page || !target) co_return;
    co_await page->model().moveAppointmentToPrescription(*target);
  };
  ui::launch(run(self, targets, shown), this);
}

void AppointmentDetailPage::openHistory() {
  const std::optional<qint64> id = state().shown().id;
  if (!id || !model().canViewHistory()) return;
  shell::openChangeHistoryDialog(this, QStringLiteral("appointment"), *id);
}

void AppointmentDetailPage::bulkMove() { ui::launch(model().bulkMove(), this); }

void AppointmentDetailPage::bulkSetStatus() { ui::launch(model().bulkSetStatus(), this); }

}  // namespace tolvane::appointmentdetail
