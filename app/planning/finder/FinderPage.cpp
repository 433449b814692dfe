/*
 * Shows the appointment planner as a page whose content is derived from one state holder,
 * `viewModel_`. The constructor builds the widgets; the first show starts `open`, which loads the
 * patient's therapist and the prescription, creates the state holder and connects the controls.
 * From then on user actions go to the state holder, its `changed` signal triggers `render`, and
 * `render` writes the state back into the widgets. Dialogs and creation run as coroutines that can
 * outlive the page, so they hold it through a `QPointer` and check it after each wait.
 */
#include "planning/finder/FinderPage.h"

#include "appointments/AppointmentLength.h"
#include "appointments/TherapistRoles.h"
#include "absences/HolidayService.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/EntityRepository.h"
#include "mails/AppointmentMails.h"
#include "planning/finder/FinderCreation.h"
#include "planning/finder/SwitchPrescriptionDialog.h"
#include "ui/buttons/Buttons.h"
#include "ui/drag/DragAutoScroll.h"
#include "ui/cards/Cards.h"
#include "ui/fields/MultiChoiceField.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/TherapistChip.h"
#include "ui/guide/TolHint.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QGraphicsBlurEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QToolButton>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// The limit given to the wait for the prescription's details on opening; if nothing arrives, the
// page goes on with the prescription from the route arguments.
constexpr std::chrono::milliseconds kLoadLimit{5000};

// A plan card's choice fields, row by row, all equally wide, 8 px apart
// both ways; how many stand in a row follows the width
// (planCardFieldsPerRow).
class PlanFieldsLayout : public QLayout {
 public:
  explicit PlanFieldsLayout(QWidget* parent = nullptr) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
  // The layout owns its items but not the widgets in them, which belong to the card. `takeAt`
  // returns null once the list is empty and so ends the loop.
  ~PlanFieldsLayout() override {
    while (QLayoutItem* item = takeAt(0)) delete item;
  }
  void addItem(QLayoutItem* item) override { items_.append(item); }
  int count() const override { return int(items_.size()); }
  // Gives null past the end, which Qt relies on to stop when it walks a layout's items.
  QLayoutItem* itemAt(int i) const override { return items_.value(i); }
  QLayoutItem* takeAt(int i) override { return i >= 0 && i < items_.size() ? items_.takeAt(i) : nullptr; }
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  // The height depends on the width, so the hint uses the width last laid out. Before the first
  // layout there is none, and 1100 px stands in for it.
  QSize sizeHint() const override {
    const int width = geometry().width() > 0 ? geometry().width() : 1100;
    return {width, heightForWidth(width)};
  }
  // The widest single field sets the minimum width. The height is measured at that same width,
  // where the fields may need more rows than they do on a wide card.
  QSize minimumSize() const override {
    int width = 0;
    for (QLayoutItem* item : items_) width = std::max(width, item->minimumSize().width());
    return {width, heightForWidth(std::max(width, 1))};
  }
  void setGeometry(const QRect& rect) override {
    QLayout::setGeometry(rect);
    arrange(rect, true);
  }

 private:
  static constexpr int kGap = 8;
  // Measures and places with the same arithmetic, so the height promised by `heightForWidth`
  // matches what `setGeometry` uses; `apply` false moves nothing. At 1100 px with four per row a
  // field is (1100 - 24) / 4 = 269 px wide, and the fields start at 0, 277, 554 and 831. The
  // number per row must be at least 1, since it is both divisor and loop step.
  int arrange(const QRect& rect, bool apply) const {
    QList<QLayoutItem*> shown;
    for (QLayoutItem* item : items_)
      if (!item->isEmpty()) shown << item;
    // Without this exit an empty layout would report -8, because the gap after the last row is
    // subtracted at the end.
    if (shown.isEmpty()) return 0;
    const int perRow = planCardFieldsPerRow(rect.width());
    const int fieldWidth = std::max(1, (rect.width() - (perRow - 1) * kGap) / perRow);
    int y = rect.top();
    for (int first = 0; first < shown.size(); first += perRow) {
      int rowHeight = 0;
      for (int i = first; i < std::min<int>(first + perRow, int(shown.size())); ++i) {
        QLayoutItem* item = shown[i];
        const int h = item->hasHeightForWidth() ? item->heightForWidth(fieldWidth) : item->sizeHint().height();
        if (apply) item->setGeometry(QRect(rect.left() + (i - first) * (fieldWidth + kGap), y, fieldWidth, h));
        rowHeight = std::max(rowHeight, h);
      }
      y += rowHeight + kGap;
    }
    // Each row adds a gap below itself and the last one is taken off again: two rows of 30 px give
    // 76 - 8 = 68.
    return y - kGap - rect.top();
  }

  QList<QLayoutItem*> items_;
};

QString textOf(const std::optional<shell::JsonField>& field) {
  if (!field) return {};
  if (field->value.is_string()) return QString::fromStdString(field->value.get<std::string>());
  return {};
}

// No value means the argument was absent or not an object; an empty table means it was there but
// held nothing usable. Entries are filtered one by one: key 12 with the list 3, "x", 5 becomes 12
// with 3 and 5, while a key that is not a whole number is dropped together with its list.
std::optional<QHash<qint64, QList<qint64>>> therapistTableOf(const std::optional<shell::JsonField>& field) {
  if (!field || !field->value.is_object()) return std::nullopt;
  QHash<qint64, QList<qint64>> table;
  for (auto it = field->value.begin(); it != field->value.end(); ++it) {
    bool ok = false;
    const qint64 key = QString::fromStdString(it.key()).toLongLong(&ok);
    if (!ok || !it.value().is_array()) continue;
    QList<qint64> ids;
    for (const Json& id : it.value()) {
      if (id.is_number_integer()) ids << id.get<qint64>();
    }
    table.insert(key, ids);
  }
  return table;
}

// The icons of the therapy kinds on the therapist field, and of the treatments.
ui::IconGlyph therapyKindIcon(AppointmentType kind) {
  switch (kind) {
    case AppointmentType::sporttherapie: return ui::IconGlyph{0xEB43};  // fitness_center
    case AppointmentType::heilpraktiker: return ui::IconGlyph{0xEB4C};  // spa
    default: return ui::IconGlyph{0xE92C};                                // accessibility_new
  }
}
constexpr ui::IconGlyph kTreatmentIcon{0xE3F3};  // healing
constexpr ui::IconGlyph kMoveEarlierIcon{0xE5D8, ui::IconStyle::rounded};
constexpr ui::IconGlyph kMoveLaterIcon{0xE5DB, ui::IconStyle::rounded};
constexpr ui::IconGlyph kSwitchIcon{0xE8D4};  // swap_horiz

// The header row of a plan card: a tap anywhere on it runs `onTap`.
class PlanCardHeader : public QWidget {
 public:
  PlanCardHeader(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    // Without a callback the header keeps the normal cursor, so it does not look clickable when
    // there is no other plan to switch to.
    if (onTap_) setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    // The release has to happen inside the header, so pressing and then dragging off it cancels
    // the tap, as with a button.
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// The fixed height equals the 64 px the drop bar opens to, so a fully opened bar shows the zone
// whole.
SlotDropZone::SlotDropZone(QString label, ui::IconGlyph icon, QColor colour, QWidget* parent)
    : QWidget(parent), label_(std::move(label)), icon_(icon), colour_(std::move(colour)) {
  setFixedHeight(64);
  setAccessibleName(label_);
  fade_ = new QVariantAnimation(this);
  connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    level_ = value.toDouble();
    update();
  });
}

void SlotDropZone::setHovered(bool hovered) {
  // Drag moves call this for every pointer position. Without the early return each move would
  // restart the fade.
  if (hovered == hovered_) return;
  hovered_ = hovered;
  fade_->stop();
  const double target = hovered ? 1.0 : 0.0;
  const int duration = ui::motionDuration(150);
  if (duration <= 0) {
    level_ = target;
    update();
    return;
  }
  fade_->setDuration(duration);
  // Starts from the level currently shown, so leaving a zone halfway through its fade turns the
  // colour back without a jump.
  fade_->setStartValue(level_);
  fade_->setEndValue(target);
  fade_->start();
}

// Blends each channel, alpha included, between idle black and the zone's colour. At level 0.5 the
// alpha is 175 + 55 × 0.5 = 202.5, rounded to 203.
QColor SlotDropZone::fill() const {
  const QColor idle(0, 0, 0, 175);
  QColor active = colour_;
  active.setAlpha(230);
  const auto mix = [this](int a, int b) { return int(std::lround(a + (b - a) * level_)); };
  return QColor(mix(idle.red(), active.red()), mix(idle.green(), active.green()), mix(idle.blue(), active.blue()),
                mix(idle.alpha(), active.alpha()));
}

void SlotDropZone::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  p.fillRect(rect(), fill());
  QFont font = this->font();
  font.setPixelSize(15);
  font.setWeight(QFont::DemiBold);
  font.setLetterSpacing(QFont::AbsoluteSpacing, 0.2);
  const QFontMetricsF metrics(font);
  const double textWidth = metrics.horizontalAdvance(label_);
  // Icon (22), gap (8) and label are centred as one block. In a 200 px zone with a 70 px label the
  // block is 100 px wide, the icon starts at 50 and the text at 80.
  const double total = 22 + 8 + textWidth;
  const double left = (width() - total) / 2;
  ui::paintIcon(p, QRectF(left, (height() - 22) / 2.0, 22, 22), icon_, 22, Qt::white);
  p.setFont(font);
  p.setPen(Qt::white);
  p.drawText(QRectF(left + 30, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

// The 2 px margin keeps the field clear of the 2 px border painted around it. The layout makes the
// content a child of this frame.
RequestBusyFrame::RequestBusyFrame(QWidget* content, QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("finder_request_frame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->addWidget(content);
  cycle_ = new QVariantAnimation(this);
  cycle_->setStartValue(0.0);
  cycle_->setEndValue(1.0);
  cycle_->setDuration(3000);
  cycle_->setLoopCount(-1);
  connect(cycle_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    phase_ = value.toDouble();
    update();
  });
}

QList<QColor> RequestBusyFrame::colours() {
  return {QColor(0x18, 0x65, 0x84), QColor(0x62, 0x6F, 0xA6), QColor(0xCF, 0x74, 0x9E)};
}

void RequestBusyFrame::setBusy(bool busy) {
  if (busy == busy_) return;
  busy_ = busy;
  // With reduced motion the border still shows while busy, but stands still at phase 0.
  if (busy_ && !ui::reduceMotion()) {
    cycle_->start();
  } else {
    cycle_->stop();
    phase_ = 0;
  }
  update();
}

void RequestBusyFrame::paintEvent(QPaintEvent*) {
  if (!busy_) return;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  // The pen is centred on its path, so insetting the box by 1 px keeps the full 2 px line inside
  // the widget.
  const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
  QConicalGradient gradient(box.center(), 360.0 * phase_);
  const QList<QColor> c = colours();
  gradient.setColorAt(0.0, c[0]);
  gradient.setColorAt(1.0 / 3, c[1]);
  gradient.setColorAt(2.0 / 3, c[2]);
  // Repeats the first colour at the end of the circle; otherwise a hard seam would travel around
  // with the rotation.
  gradient.setColorAt(1.0, c[0]);
  p.setPen(QPen(QBrush(gradient), 2));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(box, 6, 6);
}

FinderOpening finderOpeningOf(const shell::AddAppointmentFinderRouteArgs& args, PatientWithDetails patient,
                              SharedPrescription prescription) {
  FinderOpening opening;
  opening.patient = std::move(patient);
  opening.prescription = std::move(prescription);
  opening.preselectedStart = args.preSelectedStart;
  opening.preselectedTherapistId = args.preSelectedTherapistId;
  const QString availability = textOf(args.initialAvailability);
  // Separates "not given" from "given but empty": an argument that is present without being a text
  // sets an empty availability, while a missing one leaves the field unset.
  if (args.initialAvailability) opening.initialAvailability = availability;
  opening.initialShowWeeks = args.initialShowWeeks;
  opening.autoConfirmFirstSuggestion = args.autoConfirmFirstSuggestion;
  opening.initialTherapistsByPrescription = therapistTableOf(args.initialTherapistsByPrescription);
  opening.waitlistEntryId = args.waitlistEntryId;
  return opening;
}

// Copies what the week view needs out of the state. The callbacks stay unset here, and `render`
// adds them. The planner store is passed by address, so it must live as long as the view uses
// these inputs.
FinderWeekInputs finderWeekInputsOf(AddAppointmentViewModel& c, HolidayService* holidays) {
  const AddAppointmentState& st = c.state();
  FinderWeekInputs in;
  in.store = &c.plannerStore();
  const DateTime now = c.now();
  // Today comes from the state holder's clock and not from the system date, so the view and the
  // search agree on the day.
  in.today = QDate(now.year(), now.month(), now.day());
  in.openingHour = st.openingHour;
  in.closingHour = st.closingHour;
  if (st.selectedTherapist) in.selectedTherapist = *st.selectedTherapist;
  in.selectedTherapists = st.selectedTherapists;
  in.therapists = st.therapists;
  in.zoom = c.zoom();
  // A duration of 60 minutes applies as long as none is chosen.
  in.duration = st.selectedDuration.value_or(60);
  in.slotStep = st.slotLength;
  in.showWeekend = c.state().weekendsShown;
  for (const auto& lane : c.planLanes()) in.lanes << FinderLane{lane.planKey, lane.therapist, lane.otherTherapists, lane.duration};
  in.postcode = c.practiceZip();
  in.schedulingMode = c.schedulingMode();
  in.holidays = holidays;
  return in;
}

// Counts the routes to pop so that the calling page ends on top. A prescription page wins over a
// patient page, even if the patient page lies nearer the top. For home, patient, prescription,
// finder it gives 4 - 1 - 2 = 1; without the prescription page, 3 - 1 - 1 = 1. If neither is
// there, everything above the first route goes.
int popsToCaller(const QStringList& routeNames) {
  for (const char* name : {"PrescriptionDetailRoute", "PatientDetailRoute"}) {
    const int at = static_cast<int>(routeNames.lastIndexOf(QString::fromLatin1(name)));
    if (at >= 0) return static_cast<int>(routeNames.size()) - 1 - at;
  }
  return std::max(0, static_cast<int>(routeNames.size()) - 1);
}

// Builds and lays out the widgets without reading any planning data. The controls that need the
// state holder are connected later in `open`, so until then they do nothing.
FinderPage::FinderPage(ServiceLocator& locator, shell::AddAppointmentFinderRouteArgs args, QWidget* parent,
                       std::optional<FinderServices> services)
    : QWidget(parent), locator_(locator), args_(std::move(args)) {
  setObjectName(QStringLiteral("AddAppointmentFinderRoute"));
  // Whoever opens the planner has found it: its tip never comes.
  if (ui::TolHintService* hints = ui::tolHintServiceOrNull()) hints->markFeatureUsed(QStringLiteral("terminplaner"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 12, 16, 12);
  layout->setSpacing(8);
  title_ = new QLabel(this);
  QFont titleFont = title_->font();
  titleFont.setPointSizeF(15);
  titleFont.setBold(true);
  title_->setFont(titleFont);
  // The way back the other pages have; it asks before confirmed slots go.
  auto* head = new QHBoxLayout();
  head->setContentsMargins(0, 0, 0, 0);
  head->setSpacing(4);
  auto* back = new ui::BackIconButton({}, this);
  back->setObjectName(QStringLiteral("finder_back"));
  head->addWidget(back, 0, Qt::AlignVCenter);
  head->addWidget(title_, 1, Qt::AlignVCenter);
  layout->addLayout(head);

  auto* panelRow = new QWidget(this);
  auto* panelLayout = new QHBoxLayout(panelRow);
  panelLayout->setContentsMargins(12, 8, 8, 8);
  panel_ = new QLabel(panelRow);
  panel_->setWordWrap(true);
  panelClose_ = new QPushButton(QStringLiteral("✕"), panelRow);
  panelClose_->setToolTip(QStringLiteral("Hinweis schließen"));
  panelClose_->setFlat(true);
  panelLayout->addWidget(panel_, 1);
  panelLayout->addWidget(panelClose_);
  panelRow->setObjectName(QStringLiteral("series_panel"));
  panelRow->setStyleSheet(QStringLiteral("#series_panel{background:%1;border-radius:12px;} QLabel,QPushButton{color:%2;}")
                              .arg(ui::primaryColor(this).name(), ui::onPrimaryColor(this).name()));
  layout->addWidget(panelRow);

  request_ = new QLineEdit(this);
  request_->setObjectName(QStringLiteral("finder_request"));
  request_->setPlaceholderText(QStringLiteral("Verfügbarkeit (z. B. Jeden Mittwoch und Freitag ab 17 Uhr)"));
  request_->setAccessibleName(request_->placeholderText());
  requestFrame_ = new RequestBusyFrame(request_, this);
  layout->addWidget(requestFrame_);
  hints_ = new QLabel(this);
  hints_->setWordWrap(true);
  layout->addWidget(hints_);

  cards_ = new QWidget(this);
  cardsLayout_ = new QVBoxLayout(cards_);
  cardsLayout_->setContentsMargins(0, 0, 0, 0);
  cardsLayout_->setSpacing(8);
  layout->addWidget(cards_);

  auto* row = new QHBoxLayout();
  pair_ = new QCheckBox(QStringLiteral("Termine hintereinander"), this);
  zoomOut_ = new QPushButton(QStringLiteral("Verkleinern"), this);
  zoomIn_ = new QPushButton(QStringLiteral("Vergrößern"), this);
  row->addWidget(pair_);
  row->addStretch(1);
  row->addWidget(zoomOut_);
  row->addWidget(zoomIn_);
  layout->addLayout(row);

  layout->addWidget(buildWeekArea(), 1);
  // Needs `scroll_`, which `buildWeekArea` has just created. The cover lies outside any layout, so
  // `render` sets its position.
  cover_ = new QLabel(QStringLiteral("Wähle einen Therapeuten aus, um mit der Terminauswahl zu beginnen."), scroll_);
  cover_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  cover_->setContentsMargins(0, 48, 0, 0);
  cover_->setStyleSheet(QStringLiteral("background:rgba(255,255,255,200);font-size:16px;"));
  cover_->hide();

  auto* bar = new QHBoxLayout();
  secondary_ = new QPushButton(this);
  primary_ = new QPushButton(this);
  primary_->setDefault(true);
  bar->addStretch(1);
  bar->addWidget(secondary_);
  bar->addWidget(primary_);
  layout->addLayout(bar);

  // Covers the page while appointments are being written. It is in no layout either, so `render`
  // sizes it and raises it above the other widgets.
  savingLayer_ = new QLabel(QStringLiteral("…"), this);
  savingLayer_->setStyleSheet(QStringLiteral("background:rgba(0,0,0,138);color:white;font-size:28px;"));
  static_cast<QLabel*>(savingLayer_)->setAlignment(Qt::AlignCenter);
  savingLayer_->hide();

  // Opens the drop bar while a time is dragged and closes it afterwards. Clearing the hover when
  // the drag ends matters because no further move will arrive to do it.
  dragFlag_ = plannerDragActive().changes().listen([this](const bool& dragging) {
    if (!dragging && cancelZone_ && deleteZone_) {
      cancelZone_->setHovered(false);
      deleteZone_->setHovered(false);
    }
    const int target = dragging ? 64 : 0;
    if (ui::reduceMotion()) {
      dropBar_->setMaximumHeight(target);
      return;
    }
    // Without a start value the animation begins at the current height, so a drag that ends while
    // the bar is still opening closes it from there. The bar is the parent, so the animation
    // cannot outlive it.
    auto* slide = new QPropertyAnimation(dropBar_, "maximumHeight", dropBar_);
    slide->setDuration(250);
    slide->setEasingCurve(QEasingCurve(QEasingCurve::OutCubic));
    slide->setEndValue(target);
    slide->start(QAbstractAnimation::DeleteWhenStopped);
  });
  // Leaving asks for confirmation while slots are confirmed but not yet created. During saving the
  // guard stays quiet, and before `open` has made the state holder there is nothing to lose.
  new ui::UnsavedChangesGuard(this, [this] {
    return viewModel_ && !viewModel_->saving() && !viewModel_->state().confirmedSlots.isEmpty();
  });

  pendingServices_ = std::move(services);
}

void FinderPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends show events again each time the page reappears; a second `open` would replace the
  // state holder and connect every control twice.
  if (opened_) return;
  // The state holder and its loads start at the first show: a page that is
  // only built asks for nothing.
  opened_ = true;
  // Page and services are passed as parameters, not captured: the lambda object is gone after this
  // statement, while parameters are kept in the coroutine's own frame across its waits.
  [](QPointer<FinderPage> self, std::optional<FinderServices> s) -> QCoro::Task<void> {
    co_await self->open(std::move(s));
  }(this, std::move(pendingServices_));
}

// The result weeks in their scroll area, with the drop bar above them
// (hidden until a time is dragged) and the scrolling along the edges.
QWidget* FinderPage::buildWeekArea() {
  auto* weekArea = new QWidget(this);
  auto* weekLayout = new QVBoxLayout(weekArea);
  weekLayout->setContentsMargins(0, 0, 0, 0);
  weekLayout->setSpacing(0);
  dropBar_ = new QWidget(weekArea);
  auto* dropLayout = new QHBoxLayout(dropBar_);
  dropLayout->setContentsMargins(0, 0, 0, 0);
  dropLayout->setSpacing(0);
  cancelZone_ = new SlotDropZone(QStringLiteral("Abbrechen"), ui::IconGlyph{0xE5C9}, ui::primaryColor(this), dropBar_);
  dropLayout->addWidget(cancelZone_, 1);
  deleteZone_ = new SlotDropZone(QStringLiteral("Löschen"), ui::icons::deleteIcon, ui::errorColor(this), dropBar_);
  dropLayout->addWidget(deleteZone_, 1);
  // The bar is closed by its height and not by hiding it, so that opening can be animated.
  dropBar_->setMaximumHeight(0);
  weekLayout->addWidget(dropBar_);
  scroll_ = new QScrollArea(weekArea);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  // Created without a parent; `setWidget` makes the scroll area its owner.
  weeks_ = new FinderWeekView();
  scroll_->setWidget(weeks_);
  // Near the top or bottom edge a dragged time scrolls the weeks along.
  scrollSync_ = new ui::SharedScrollController(0, this);
  scrollSync_->attach(scroll_->verticalScrollBar());
  // The auto-scroller wraps the scroll area and takes its place in the layout. The shared
  // controller must already be attached to the scroll bar, since scrolling along goes through it.
  autoScroll_ = new ui::DragAutoScroll(*scrollSync_, plannerDragActive(), 0, scroll_, weekArea);
  weekLayout->addWidget(autoScroll_, 1);
  return weekArea;
}

FinderPage::~FinderPage() {
  // Disposes the state holder explicitly while the page's widgets and members still exist; the
  // pointer itself is released after this body.
  if (viewModel_) viewModel_->dispose();
}

// Order matters here. Therapist and prescription are gathered first, because the state holder
// takes them in its constructor. Signals are connected next, and the first `render` comes last.
// Until the state holder exists, `render` and the button actions return early.
QCoro::Task<void> FinderPage::open(std::optional<FinderServices> services) {
  QPointer<FinderPage> self(this);
  PatientWithDetails patient;
  if (args_.selectedPatient) patient.patient = *args_.selectedPatient;
  if (patient.patient.therapistId && locator_.isRegistered<EntityRepository>()) {
    for (const Therapist& t : locator_.get<EntityRepository>()->getAll<Therapist>()) {
      if (t.id == patient.patient.therapistId) patient.therapist = std::make_shared<const Therapist>(t);
    }
  }
  SharedPrescription prescription;
  if (args_.selectedPrescription && args_.selectedPrescription->id && locator_.isRegistered<PrescriptionRepository>()) {
    const auto details = co_await shell::firstValue(
        locator_.get<PrescriptionRepository>()->watchPrescriptionWithDetails(*args_.selectedPrescription->id),
        kLoadLimit);
    // The page may have been closed during the wait; touching a member after that would access
    // freed memory.
    if (!self) co_return;
    if (details && *details) prescription = std::make_shared<const PrescriptionWithDetails>(**details);
  }
  // Reached when there is no repository, no id, or no details within the limit. The planner then
  // works with the prescription as passed in, without the appointments the repository would have
  // added.
  if (!prescription && args_.selectedPrescription) {
    PrescriptionWithDetails bare;
    bare.prescription = *args_.selectedPrescription;
    prescription = std::make_shared<const PrescriptionWithDetails>(bare);
  }
  viewModel_ = std::make_unique<AddAppointmentViewModel>(services ? *services : finderServicesFrom(locator_),
                                                 finderOpeningOf(args_, patient, prescription), locator_);
  viewModel_->setContext(this);
  // The lifecycle checks find the state holder's timers through the page.
  setProperty("viewModel", QVariant::fromValue<QObject*>(viewModel_.get()));
  viewModel_->loadFinderZoom();
  AddAppointmentViewModel* viewModel = viewModel_.get();
  request_->setText(viewModel->requestText());
  // `textEdited` reports typing but not `setText`, so text set by the program is not sent back to
  // the state holder.
  connect(request_, &QLineEdit::textEdited, this, [viewModel](const QString& text) { viewModel->setRequestText(text); });
  connect(request_, &QLineEdit::returnPressed, this, [viewModel] { (void)viewModel->commitAvailability(); });
  connect(panelClose_, &QPushButton::clicked, this, [viewModel] { viewModel->dismissSeriesPanel(); });
  // `clicked` comes from the user, while `setChecked` in `render` does not emit it. With
  // `toggled`, every render that changes the box would call back into the state holder.
  connect(pair_, &QCheckBox::clicked, this, [viewModel](bool on) { viewModel->setPairAppointments(on); });
  connect(zoomIn_, &QPushButton::clicked, this, [viewModel] { viewModel->zoomIn(); });
  connect(zoomOut_, &QPushButton::clicked, this, [viewModel] { viewModel->zoomOut(); });
  connect(primary_, &QPushButton::clicked, this, [self] {
    if (self) (void)self->createFromProposals();
  });
  // One button with two jobs, chosen at the time of the click by the same condition `render` uses
  // for its label: delete the waitlist entry if the planner was opened from one, otherwise take
  // over the proposals.
  connect(secondary_, &QPushButton::clicked, this, [self, viewModel] {
    if (!self) return;
    if (viewModel->waitlistEntryId()) {
      (void)self->deleteWaitlistEntry();
    } else if (viewModel->takeOverProposals()) {
      self->toasts().showInfo(self.data(), QStringLiteral("Terminvorschläge übernommen."), std::nullopt);
    }
  });
  connect(viewModel, &ui::ViewModelBase::changed, this, [this] { render(); });
  render();
}

BookingContext FinderPage::bookingContext() {
  return BookingContext{this, &locator_, {}, {}};
}

// Prefers the registered service and falls back to the global one, which must exist in that case
// because it is dereferenced unchecked.
ui::ToastService& FinderPage::toasts() {
  if (locator_.isRegistered<ui::ToastService>()) return *locator_.get<ui::ToastService>();
  return *ui::toastServiceOrNull();
}

// Redraws the page from the current state and can run any number of times. It is the one place
// where state reaches the widgets, so a new piece of state that should be visible has to be
// handled here or in `renderCards`.
void FinderPage::render() {
  if (!viewModel_) return;
  AddAppointmentViewModel& c = *viewModel_;
  const AddAppointmentState& st = c.state();
  title_->setText(finderTitle(st.selectedPatient.get(), st.selectedPrescription.get()));

  // The series panel appears when the prescription step was skipped, the prescription has a
  // positive number of appointments, and the user has not closed the panel.
  const bool showPanel = args_.prescriptionStepSkipped && st.selectedPrescription &&
                         st.selectedPrescription->prescription->numberOfAppointments.value_or(0) > 0 &&
                         !c.seriesPanelDismissed();
  panel_->parentWidget()->setVisible(showPanel);
  if (showPanel) {
    const auto& rx = *st.selectedPrescription;
    SeriesPanelInput input;
    if (rx.prescription->date) {
      input.prescriptionDate = QDate(rx.prescription->date->year(), rx.prescription->date->month(), rx.prescription->date->day());
    }
    input.openCount = remainingAppointmentCount(rx);
    input.prescribedCount = static_cast<int>(rx.prescription->numberOfAppointments.value_or(0));
    input.preselectedCount = c.amountFromOpenUnits(st.selectedPrescription).value_or(AppointmentsAmount{0}).value;
    for (const FinderPlan& plan : st.plans) {
      if (plan.prescription) input.planPrescriptions << *plan.prescription;
    }
    input.justCreated = args_.prescriptionJustCreated;
    panel_->setText(seriesPanelText(input));
  }
  const QStringList hints = c.wishHintLines();
  hints_->setVisible(!hints.isEmpty());
  hints_->setText(hints.join(QLatin1Char('\n')));
  requestFrame_->setBusy(st.loading);
  renderCards();

  pair_->setVisible(st.plans.size() > 1);
  pair_->setChecked(st.pairAppointments);
  zoomIn_->setEnabled(canZoomIn(c.zoom()));
  zoomOut_->setEnabled(canZoomOut(c.zoom()));

  FinderWeekInputs in = finderWeekInputsOf(
      c, locator_.isRegistered<HolidayService>() ? locator_.get<HolidayService>().get() : nullptr);
  // The week view keeps the callbacks below beyond this call, so each one holds the page weakly
  // and checks it before use.
  QPointer<FinderPage> self(this);
  // The view needs some answer even when the page is gone; outside working hours is the neutral
  // fallback.
  in.blockReason = [self](std::optional<qint64> plan, std::optional<qint64> therapist, const TimeRange& r) {
    return self && self->viewModel_ ? self->viewModel_->therapistBlockReason(plan, therapist, r)
                                : TherapistBlockReason::outsideWorkingHours;
  };
  in.onSlotTap = [self](const TimeRange& r, std::optional<qint64> plan) {
    if (self && self->viewModel_) self->viewModel_->confirmSlot(r, plan);
  };
  in.onRemoveSlot = [self](const TimeRange& r) {
    if (self) (void)self->confirmRemoveSlot(r);
  };
  in.onSlotMoved = [self](const TimeRange& from, const TimeRange& to) {
    if (self && self->viewModel_) self->viewModel_->moveConfirmedSlot(from, to);
  };
  // Returns true only if the drop removed the slot. A drop on the cancel zone has no branch of its
  // own: like any other place outside the delete zone it returns false and leaves the slot
  // confirmed.
  in.onDropOutside = [self](QPoint global, const TimeRange& r) {
    if (!self || !self->viewModel_) return false;
    // The drag is over: neither zone stays lit.
    self->cancelZone_->setHovered(false);
    self->deleteZone_->setHovered(false);
    if (!self->deleteZone_->isVisible()) return false;
    const QRect zone(self->deleteZone_->mapToGlobal(QPoint(0, 0)), self->deleteZone_->size());
    if (!zone.contains(global)) return false;
    self->viewModel_->removeConfirmedSlot(r);
    return true;
  };
  // The pointer arrives in screen coordinates, because the drag starts in the week view, so each
  // zone is mapped to the screen before the comparison. A zone lights up only while it is visible
  // and has a height.
  in.onDragMoved = [self](QPoint global) {
    if (!self) return;
    for (SlotDropZone* zone : {self->cancelZone_, self->deleteZone_}) {
      const QRect area(zone->mapToGlobal(QPoint(0, 0)), zone->size());
      zone->setHovered(zone->isVisible() && zone->height() > 0 && area.contains(global));
    }
  };
  in.onRefusal = [self](const QString& text) {
    if (self) self->toasts().showPermissionDenied(self.data(), text);
  };
  // If the route fixed the number of weeks, the view gets an empty callback and cannot ask for
  // more.
  const std::function<void()> more = args_.initialShowWeeks ? std::function<void()>() : [self] {
    if (self && self->viewModel_) self->viewModel_->requestMoreWeeks();
  };
  // Copied beforehand because `in` is moved in the next call; reading its date among the same
  // arguments would depend on their evaluation order.
  const QDate today = in.today;
  weeks_->setInputs(std::move(in), st.showWeeks, today, more);

  // The weeks are usable once a therapist is selected or at least one plan has a lane. Otherwise
  // they are blurred and covered by the request to choose one.
  const bool uncovered = st.selectedTherapist || !c.planLanes().isEmpty();
  if (uncovered) {
    // Passing null deletes the blur, which is why the other branch creates a new one when none is
    // set.
    weeks_->setGraphicsEffect(nullptr);
    cover_->hide();
  } else {
    if (!weeks_->graphicsEffect()) {
      auto* blur = new QGraphicsBlurEffect(weeks_);
      blur->setBlurRadius(10);  // sigma 5
      weeks_->setGraphicsEffect(blur);
    }
    // Takes the viewport's area, so the scroll bars stay uncovered. It is set again on each render
    // because the size may have changed in between.
    cover_->setGeometry(scroll_->viewport()->geometry());
    cover_->show();
    cover_->raise();
  }

  primary_->setText(finderPrimaryButtonLabel(c.saving(), static_cast<int>(st.confirmedSlots.size()),
                                             static_cast<int>(st.suggestions.size())));
  primary_->setEnabled(!c.saving());
  if (c.waitlistEntryId()) {
    secondary_->setText(QStringLiteral("Warteeintrag löschen"));
    secondary_->setEnabled(!c.saving());
  } else {
    secondary_->setText(QStringLiteral("Vorschläge übernehmen"));
    // Paired suggestions count as well, so the button also works when the proposals consist of
    // pairs alone.
    secondary_->setEnabled(!c.saving() && (!st.suggestions.isEmpty() || !st.pairedSuggestions.isEmpty()));
  }
  savingLayer_->setGeometry(rect());
  savingLayer_->setVisible(c.saving());
  if (c.saving()) savingLayer_->raise();
}

// Builds the title row with its buttons. It reacts to taps only if there are several plans. The
// header starts without a parent; adding it to the card's layout gives it one.
QWidget* FinderPage::planCardHeader(std::optional<int> index, SharedPrescription prescription,
                                    std::function<void()> activate) {
  const AddAppointmentState& st = viewModel_->state();
  const bool several = st.plans.size() > 1;
  const bool active = index && *index == st.activePlanIndex;
  auto* head = new PlanCardHeader(several ? activate : std::function<void()>(), nullptr);
  head->setObjectName(QStringLiteral("plan_card_header"));
  auto* row = new QHBoxLayout(head);
  row->setContentsMargins(0, 0, 0, 4);
  row->setSpacing(8);
  auto* radio = new QLabel(active ? QStringLiteral("●") : QStringLiteral("○"), head);
  row->addWidget(radio);
  auto* title = new QLabel(planCardTitle(*prescription), head);
  title->setWordWrap(true);
  // Long titles wrap onto at most two lines, with 2 px to spare, so one prescription cannot
  // stretch the card.
  title->setMaximumHeight(2 * title->fontMetrics().lineSpacing() + 2);
  QFont bold = title->font();
  bold.setWeight(QFont::DemiBold);
  title->setFont(bold);
  row->addWidget(title, 1);
  const QString open = openCountLabel(*prescription);
  if (!open.isEmpty()) {
    ui::Pill* chip = ui::makeStatusChip(open, ui::onPrimaryColor(this), std::nullopt, true, false, std::nullopt, 1, head);
    chip->setObjectName(QStringLiteral("plan_open_count"));
    row->addWidget(chip);
  }
  QPointer<FinderPage> self(this);
  const auto button = [&](ui::IconGlyph icon, const QString& tooltip, const QString& name, std::function<void()> onPressed) {
    ui::IconButtonParams p;
    p.icon = icon;
    p.tooltip = tooltip;
    p.color = ui::onPrimaryColor(this);
    p.onPressed = std::move(onPressed);
    auto* b = new ui::IconActionButton(p, head);
    b->setObjectName(name);
    row->addWidget(b);
  };
  const std::optional<qint64> id = prescriptionIdOf(prescription);
  // The first plan cannot move earlier and the last cannot move later: of three plans the middle
  // one gets both buttons, the outer ones get one each. Index and prescription id travel together,
  // so the call names both the position and the prescription the card showed when it was built.
  if (several && index && *index > 0) {
    button(kMoveEarlierIcon, QStringLiteral("Dieses Rezept zuerst planen"), QStringLiteral("plan_move_earlier"),
           [self, i = *index, id] {
             if (self && self->viewModel_) self->viewModel_->movePlan(i, id, -1);
           });
  }
  if (several && index && *index < st.plans.size() - 1) {
    button(kMoveLaterIcon, QStringLiteral("Dieses Rezept später planen"), QStringLiteral("plan_move_later"),
           [self, i = *index, id] {
             if (self && self->viewModel_) self->viewModel_->movePlan(i, id, +1);
           });
  }
  // A card without an index belongs to no plan in the list, so it offers no switch; neither does a
  // card without alternatives.
  const QList<SharedPrescription> choices =
      index ? prescriptionsForPlanCard(viewModel_->loadedPrescriptions(), st.plans, *prescription) : QList<SharedPrescription>{};
  if (index && !choices.isEmpty()) {
    button(kSwitchIcon, switchPrescriptionTooltip(*prescription, int(choices.size())), QStringLiteral("plan_switch"),
           [self, i = *index, id, prescription, choices] {
             if (!self) return;
             openSwitchPrescriptionDialog(self, prescription, choices, [self, i, id](SharedPrescription chosen) {
               if (self && self->viewModel_) self->viewModel_->changePlanPrescription(i, id, chosen);
             });
           });
  }
  return head;
}

void FinderPage::renderCards() {
  AddAppointmentViewModel& c = *viewModel_;
  const AddAppointmentState& st = c.state();
  const QList<FinderPlanCard> cards =
      finderPlanCards(st, [&c](const FinderPlan& plan) { return c.eligibleTherapistsFor(plan); });
  const QString key = finderPlanCardsKey(cards, st, viewModel_->loadedPrescriptions().size());
  // State changes arrive often, and rebuilding would close an open dropdown and drop the focus.
  // The cards are therefore replaced only when their key differs. Anything newly shown on a card
  // must also enter the key, or the card stays outdated.
  if (key == cardsKey_) return;
  cardsKey_ = key;
  while (QLayoutItem* item = cardsLayout_->takeAt(0)) {
    // Deferred deletion is needed because a rebuild can start inside a signal of the very field
    // being replaced: choosing a frequency changes the state, which renders. Deleting that field
    // at once would destroy it while its signal is still running.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  for (const FinderPlanCard& card : cards) cardsLayout_->addWidget(buildPlanCard(card));
}

QWidget* FinderPage::buildPlanCard(const FinderPlanCard& card) {
  const AddAppointmentState& st = viewModel_->state();
  QPointer<FinderPage> self(this);
  auto* box = new QWidget(cards_);
  box->setObjectName(QStringLiteral("plan_card"));
  box->setStyleSheet(QStringLiteral("#plan_card{background:%1;border-radius:12px;} #plan_card QLabel{color:%2;}")
                         .arg(ui::primaryColor(this).name(), ui::onPrimaryColor(this).name()));
  auto* v = new QVBoxLayout(box);
  v->setContentsMargins(12, 8, 12, 8);
  // Makes this card's plan the active one. The fields call it before each change, since the
  // setters they use afterwards take no plan and so depend on which one is active. Without an
  // index it does nothing.
  const std::function<void()> activate = [self, card] {
    if (self && self->viewModel_ && card.index) {
      self->viewModel_->activatePlan(*card.index, prescriptionIdOf(card.prescription));
    }
  };
  if (card.prescription) v->addWidget(planCardHeader(card.index, card.prescription, activate));
  auto* fields = new PlanFieldsLayout();
  // A card without its own prescription takes the therapy kind from the selected one, and
  // physiotherapy if there is none either. The kind decides which treatments are offered.
  const SharedPrescription kindOf = card.prescription ? card.prescription : st.selectedPrescription;
  const AppointmentType kind =
      kindOf ? therapyKindFromText(kindOf->prescription->therapyType) : AppointmentType::physiotherapie;
  // With a single therapist there is nothing to choose, so the field is left out and the others
  // move up.
  if (!st.singleTherapist) fields->addWidget(planCardTherapists(card, activate, box));
  fields->addWidget(planCardTreatments(card, kind, activate, box));
  addPlanCardChoices(fields, card, activate, box);
  v->addLayout(fields);
  return box;
}

QWidget* FinderPage::planCardTherapists(const FinderPlanCard& card, std::function<void()> activate, QWidget* box) {
  QPointer<FinderPage> self(this);
  auto* therapists = ui::makeMultiChoiceField<Therapist>(
      therapyKindIcon(card.prescription ? therapyKindFromText(card.prescription->prescription->therapyType)
                                        : AppointmentType::physiotherapie),
      therapistChoiceLabel(card.selected), card.offered, card.selected,
      [](const Therapist& t) { return ui::therapistFullName(t); },
      [](const Therapist& a, const Therapist& b) { return a.id == b.id; },
      [self, activate](const Therapist& t, bool on) {
        // Activation has to come first: the toggle applies to the active plan, and in the reverse
        // order a tap on another plan's card would change the wrong one. The page is checked again
        // afterwards because activation sends signals.
        activate();
        if (self && self->viewModel_) self->viewModel_->toggleTherapistOfPlan(t, on);
      },
      box);
  therapists->setObjectName(QStringLiteral("finder_therapists"));
  return therapists;
}

QWidget* FinderPage::planCardTreatments(const FinderPlanCard& card, AppointmentType kind,
                                        std::function<void()> activate, QWidget* box) {
  QPointer<FinderPage> self(this);
  QStringList shortNames;
  // The closed field lists the chosen treatments by short name, or by full name where there is no
  // short one, joined by commas. With none chosen it shows the field's general label.
  for (const Treatment& t : card.selectedTreatments) shortNames << t.shortName.value_or(t.name);
  auto* treatments = ui::makeMultiChoiceField<Treatment>(
      kTreatmentIcon, shortNames.isEmpty() ? QStringLiteral("Behandlungen") : shortNames.join(QStringLiteral(", ")),
      offeredTreatmentsOfCard(viewModel_->state().treatments, kind, card.selectedTreatments,
                              isProfessionalAssociationCard(card.prescription)),
      card.selectedTreatments,
      [](const Treatment& t) { return treatmentOptionLabel(t); },
      [](const Treatment& a, const Treatment& b) { return a.id == b.id; },
      [self, activate](const Treatment& t, bool on) {
        activate();
        if (self && self->viewModel_) self->viewModel_->toggleTreatment(t, on);
      },
      box);
  treatments->setObjectName(QStringLiteral("finder_treatments"));
  return treatments;
}

// The three dropdowns share a pattern: entry 0 is a label or the current value, and picking it
// changes nothing. They listen to `activated`, which fires on a user's choice and not when the
// index is set from code.
void FinderPage::addPlanCardChoices(QLayout* fields, const FinderPlanCard& card, std::function<void()> activate,
                                    QWidget* box) {
  QPointer<FinderPage> self(this);
  const int slotMinutes = viewModel_->state().slotLength;
  // A single appointment has no rhythm, so the frequency field is dropped when the amount is
  // exactly 1.
  if (!(card.amount && card.amount->value == 1)) {
    auto* frequency = new QComboBox(box);
    frequency->addItem(QStringLiteral("Frequenz"));
    for (AppointmentFrequency f : frequencyChoices()) frequency->addItem(frequencyLabel(f));
    // Shifted by one for the label at index 0. A frequency that is not among the choices gives -1
    // + 1 = 0 and so shows the label.
    frequency->setCurrentIndex(card.frequency ? static_cast<int>(frequencyChoices().indexOf(*card.frequency)) + 1 : 0);
    connect(frequency, &QComboBox::activated, box, [self, activate](int i) {
      if (i < 1) return;
      activate();
      if (self && self->viewModel_) self->viewModel_->setFrequency(frequencyChoices()[i - 1]);
    });
    fields->addWidget(frequency);
  }
  auto* duration = new QComboBox(box);
  duration->setObjectName(QStringLiteral("plan_duration"));
  // Another plan's card also offers the active plan's length.
  const QList<int> choices = viewModel_->durationChoicesFor(card.index.value_or(-1));
  duration->addItem(QStringLiteral("Dauer"));
  // Units per appointment come from the prescription alone here, without office or therapist; a
  // card without a prescription counts 1.
  const int units = card.prescription ? unitsPerAppointment(card.prescription->prescription.get(), nullptr, nullptr) : 1;
  for (int m : choices) duration->addItem(formatDurationMinutes(m), m);
  if (card.duration) {
    // The current length replaces the label text instead of being selected in the list, so it can
    // also show a length that the choices do not contain, along with its units.
    duration->setItemText(0, durationWithUnitsLabel(*card.duration, unitsForDuration(slotMinutes, *card.duration, units),
                                                    slotMinutes));
  }
  connect(duration, &QComboBox::activated, box, [self, activate, duration](int i) {
    if (i < 1) return;
    activate();
    // Reads the minutes stored with the entry, so the wording of the label can change without
    // affecting the value.
    if (self && self->viewModel_) self->viewModel_->setDuration(duration->itemData(i).toInt());
  });
  fields->addWidget(duration);
  auto* amount = new QComboBox(box);
  amount->addItem(card.amount ? amountLabel(*card.amount) : QStringLiteral("Anzahl Termine"));
  for (const AppointmentsAmount& a : AppointmentsAmount::all()) amount->addItem(amountLabel(a), a.value);
  connect(amount, &QComboBox::activated, box, [self, activate, amount](int i) {
    if (i < 1) return;
    activate();
    if (self && self->viewModel_) self->viewModel_->setAmount(AppointmentsAmount{amount->itemData(i).toInt()});
  });
  fields->addWidget(amount);
}

// Asks what to do with open proposals, creates the appointments and then leaves the page. With no
// selection and nothing to take over it shows a notice. With open proposals alone it asks for
// confirmation; with both it offers a third way, creating just the selection. With a selection and
// no proposals it creates at once. The result is true only if the appointments were created.
QCoro::Task<bool> FinderPage::createFromProposals() {
  if (!viewModel_) co_return false;
  QPointer<FinderPage> self(this);
  // A copy, so the counts in the questions and the branches stay as they were at the click, even
  // if the state changes while a dialog is open.
  const AddAppointmentState st = viewModel_->state();
  const int selected = static_cast<int>(st.confirmedSlots.size());
  const int open = static_cast<int>(st.suggestions.size() + st.pairedSuggestions.size());
  // Proposals can be taken over only with a selected therapist; without one, open proposals are
  // ignored and a selection is created without a question.
  const bool canTakeOver = open >= 1 && st.selectedTherapist;
  if (selected == 0 && !canTakeOver) {
    toasts().showInfo(this, QStringLiteral("Wähle Termine aus oder klicke auf Vorschläge übernehmen"),
                             std::nullopt);
    co_return false;
  }
  if (selected == 0) {
    ui::AppDialogParams params;
    params.title = QStringLiteral("Vorschläge übernehmen?");
    params.message = takeOverProposalsQuestion(open);
    params.confirmLabel = QStringLiteral("Übernehmen & erstellen");
    const auto answer = co_await ui::showAppDialog(this, std::move(params));
    if (!self || answer != std::optional<bool>(true)) co_return false;
    viewModel_->takeOverProposals();
  } else if (canTakeOver) {
    // Shared with the dialog's callback, so the flag stays valid for as long as either side needs
    // it.
    auto onlySelected = std::make_shared<bool>(false);
    ui::AppDialogParams params;
    params.kind = ui::DialogAlertKind::panel;
    params.title = QStringLiteral("Offene Vorschläge");
    params.message = openProposalsQuestion(selected, open);
    params.confirmLabel = QStringLiteral("Vorschläge übernehmen & alle erstellen");
    params.extraLabel = QStringLiteral("Nur ausgewählte erstellen");
    params.onExtra = [onlySelected] { *onlySelected = true; };
    const auto answer = co_await ui::showAppDialog(this, std::move(params));
    if (!self) co_return false;
    // The extra button is checked before the answer, because it does not count as a confirmation.
    // With 3 selected and 5 open it creates the 3; confirming takes over the proposals first;
    // closing the dialog creates nothing.
    if (!*onlySelected) {
      if (answer != std::optional<bool>(true)) co_return false;
      viewModel_->takeOverProposals();
    }
  }
  const bool created = co_await viewModel_->createAppointments(bookingContext());
  if (!self || !created) co_return created;
  // Taken before the page leaves: the review opens in the window after the
  // finder is gone.
  const std::shared_ptr<PendingNewAppointmentsMail> mail = viewModel_ ? viewModel_->pendingNewAppointmentsMail() : nullptr;
  // Has to be read before returning, because afterwards the page may no longer be in a window. The
  // weak pointer covers the window closing in the meantime.
  const QPointer<QWidget> root = window();
  returnToCaller();
  openHeldNewAppointmentsMail(mail, root);
  co_return true;
}

void FinderPage::returnToCaller() {
  shell::Navigator* navigator = shell::navigatorOf(this);
  if (!navigator) return;
  QStringList names;
  // The names are collected once before the first pop, since the list of routes shrinks with each
  // step.
  for (const shell::RouteObject& route : navigator->routes()) names << route.name;
  for (int i = popsToCaller(names); i > 0; --i) {
    // A refused pop ends the loop; going on would repeat the attempt on the same page.
    if (!navigator->pop()) break;
  }
}

// Takes the range by value because the dialog may stay open longer than the caller's object lives.
// If the page or its state holder is gone when the answer comes, nothing is removed.
QCoro::Task<void> FinderPage::confirmRemoveSlot(TimeRange range) {
  ui::AppDialogParams params;
  params.title = QStringLiteral("Termin entfernen?");
  params.message = removeSlotQuestion(range);
  params.confirmLabel = QStringLiteral("Entfernen");
  params.cancelLabel = QStringLiteral("Behalten");
  params.confirmIcon = ui::icons::deleteIcon;
  QPointer<FinderPage> self(this);
  const auto answer = co_await ui::showAppDialog(this, std::move(params));
  // The removal also runs when the page was left meanwhile: the state holder decides.
  if (answer == std::optional<bool>(true) && self && self->viewModel_) self->viewModel_->removeConfirmedSlot(range);
}

// Runs in two stages: the question, then the deletion. A refusal, a closed dialog or a failed
// deletion leaves the planner open as it was.
QCoro::Task<void> FinderPage::deleteWaitlistEntry() {
  if (!viewModel_) co_return;
  ui::AppDialogParams params;
  params.title = QStringLiteral("Warteeintrag löschen?");
  params.message = deleteWaitlistEntryQuestion(viewModel_->state().selectedPatient.get());
  params.confirmLabel = QStringLiteral("Löschen");
  params.destructive = true;
  QPointer<FinderPage> self(this);
  const auto answer = co_await ui::showAppDialog(this, std::move(params));
  if (!self || answer != std::optional<bool>(true)) co_return;
  const bool deleted = co_await viewModel_->deleteWaitlistEntryFromFinder(bookingContext());
  if (!self || !deleted) co_return;
  // Leaves after the current frame, so the page is not torn down while this coroutine is still
  // running in it. One route is popped here, unlike after creation, where the way back can skip
  // several pages.
  ui::runAfterFrame(this, [self] {
    if (!self) return;
    if (shell::Navigator* navigator = shell::navigatorOf(self)) navigator->pop();
  });
}

}  // namespace tolvane
