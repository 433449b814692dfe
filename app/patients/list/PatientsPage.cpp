/*
 * Shows the patient list in two widget trees built once in the constructor, a landscape table and
 * a portrait tile list, of which `render` shows one. Both share the model's search controller and
 * the same callbacks, so typed text survives a change of orientation. Each render takes the state,
 * rebuilds the filter bar and hands the row count to the visible list, which gets its entries from
 * `buildEntry`. Taps and creation leave through `openRoute`.
 */
#include "patients/list/PatientsPage.h"

#include <QTimer>

#include "core/ServiceLocator.h"
#include "patients/FirstNameDirectory.h"
#include "shell/ProcessState.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/feedback/TextController.h"
#include "ui/fields/AppSearchField.h"
#include "ui/layout/SearchToolbars.h"
#include "ui/page/FloatingFooterPage.h"
#include "ui/page/ListTableHeader.h"
#include "ui/scopes/Scopes.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QDate>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

namespace tolvane::patients {

namespace {

// Used for the table's rows and for its wanted height in `sizeHint`; the two must agree, or the
// frame misjudges how long the list is.
constexpr int kRowHeight = 56;
constexpr int kTileHeight = 72;
// Where portrait content starts: the floating header ends at 16 + 40 = 56, which leaves a gap of
// 10.
constexpr int kPortraitTop = 66;

EmptyListNotice* emptyLabel(QWidget* parent) {
  auto* notice = new EmptyListNotice(parent);
  notice->setObjectName(QStringLiteral("patients_empty"));
  notice->hide();
  return notice;
}


// Without a registered name source the completer is empty. Otherwise the lambda holds the shared
// pointer, so the source lives as long as the completer does.
ui::SearchCompleter firstNameCompleter(ServiceLocator& locator) {
  if (!locator.isRegistered<ui::FirstNameSource>()) return {};
  std::shared_ptr<ui::FirstNameSource> names = locator.get<ui::FirstNameSource>();
  return [names](const QString& text) { return ui::NameSuggestions(*names).completeLastWord(text); };
}

QString emptyTextOf(const PatientsState& s) {
  return s.allPatients.isEmpty() ? QStringLiteral("Noch keine Patienten vorhanden.")
                                 : QStringLiteral("Keine passenden Patienten gefunden.");
}

// The table inside the list frame: the rows fill it, the column header
// floats over their top and the rows start below it, padded as lists under
// a floating header are. Its wanted height is the whole list's, so the frame
// can tell a short list from one that fills the page.
class PatientTableBody : public QWidget {
 public:
  PatientTableBody(PatientRowsView* rows, EmptyListNotice* empty) : rows_(rows), empty_(empty) {
    rows_->setParent(this);
    empty_->setParent(this);
  }
  // Replaces the column header. The old one is hidden at once but deleted later, because the
  // replacement can be set off by a callback of that same header, which must not be destroyed
  // while it is still running.
  void setHeader(ui::ListTableHeader* header) {
    if (header_) {
      header_->hide();
      header_->deleteLater();
    }
    header_ = header;
    header_->setParent(this);
    // Qt hides a widget when its parent changes, so the new header has to be shown explicitly.
    header_->show();
    relayout();
  }
  // After the rows or the frame's form changed.
  void refresh() {
    relayout();
    updateGeometry();
  }
  // Counts either the notice or the rows: three patients want 3 * 56 = 168 plus the padding.
  // `isVisibleTo` is asked instead of `isVisible`, so the answer is also right before the window
  // is on screen.
  QSize sizeHint() const override {
    const QMargins pad = ui::floatingHeaderListPadding(this);
    const int list = empty_->isVisibleTo(this) ? empty_->sizeHint().height() : rows_->count() * kRowHeight;
    return {400, pad.top() + list + pad.bottom()};
  }
  // Lets the frame make the table shorter than its whole list; the rows then scroll.
  QSize minimumSizeHint() const override { return {0, 0}; }

 protected:
  void resizeEvent(QResizeEvent*) override { relayout(); }

 private:
  // The rows' view begins under the header: the header carries no
  // background of its own on the frosted card, so rows scrolled under it
  // would show through its labels. The first row still stands where the
  // list padding puts it.
  void relayout() {
    const QMargins pad = ui::floatingHeaderListPadding(this);
    // The header takes at most the top padding, and the rows' own padding makes up the rest. With
    // a top padding of 60 and a header of 48, the view starts at 48 with 12 inside, so the first
    // row stands at 60. A header wanting 70 is cut to 60 and leaves 0 inside; with no header yet,
    // the full 60 is inside.
    const int headerHeight = header_ ? std::min(header_->sizeHint().height(), pad.top()) : 0;
    rows_->setPadding(pad.top() - headerHeight, pad.bottom());
    rows_->setGeometry(0, headerHeight, width(), std::max(0, height() - headerHeight));
    empty_->setGeometry(0, pad.top(), width(), std::max(0, height() - pad.top() - pad.bottom()));
    if (header_) {
      header_->setGeometry(0, 0, width(), headerHeight);
      header_->raise();
    }
  }
  PatientRowsView* rows_;
  EmptyListNotice* empty_;
  ui::ListTableHeader* header_ = nullptr;
};

}  // namespace

// Builds both forms and the frame around them. `build` has to run before the toolbars are set up,
// because they take the search controller from the model.
PatientsPage::PatientsPage(ServiceLocator& locator, PatientsViewModel::Sources sources, QWidget* parent)
    : ViewModelPageOf(parent) {
  setObjectName(QStringLiteral("PatientsRoute"));
  // Only the default: `openRoute` is public and can be replaced after construction.
  openRoute = [this](const shell::RouteObject& route) { ui::launch(shell::pushRouteFrom(this, route), this); };
  build([&locator, sources] { return std::make_unique<PatientsViewModel>(sources, locator); });
  QPointer<PatientsPage> self(this);
  const ui::SearchCompleter completer = firstNameCompleter(locator);

  auto* body = new QWidget;
  auto* stack = new QVBoxLayout(body);
  stack->setContentsMargins(0, 0, 0, 0);

  // Landscape: search, filter bar, and the table in the list frame.
  landscape_ = new QWidget(body);
  auto* column = new QVBoxLayout(landscape_);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(8);
  ui::SearchAddRowParams sp;
  sp.heroTag = QStringLiteral("patient_null");
  sp.createLabel = QStringLiteral("Patient erstellen");
  sp.onCreate = [self] {
    if (self) self->createPatientFromSearch();
  };
  sp.searchController = model().searchController();
  sp.onFilter = [self] {
    if (self) self->model().toggleFilterPanel();
  };
  // After the key press has gone its whole way: the wizard opened by Enter
  // must not take the same press as its own Enter.
  sp.onSearchSubmitted = [self](const QString&) {
    QTimer::singleShot(0, self, [self] {
      if (self) self->submitSearch();
    });
  };
  sp.completer = completer;
  sp.searchHelp = patientSearchHelp();
  searchRow_ = new ui::SearchAddRow(sp, landscape_);
  column->addWidget(searchRow_);
  filterHost_ = new QVBoxLayout;
  column->addLayout(filterHost_);
  // Created without a parent; `PatientTableBody` adopts both the notice and the rows in its
  // constructor.
  empty_ = emptyLabel(nullptr);
  rows_ = new PatientRowsView;
  auto* table = new PatientTableBody(rows_, empty_);
  tableBody_ = table;
  // The column already keeps the page's side margins.
  tableFrame_ = new ui::FloatingHeaderPage(table, nullptr, 0, false, landscape_);
  // Looked up only after `tableFrame_` has taken the table in, since the search for the scope
  // starts at the table. A change of the scope lays the table out again, because its padding may
  // have changed.
  if (auto* scope = ui::nearestScope<ui::FloatingHeaderPageScope>(table))
    connect(scope, &ui::ScopeBase::changed, table, [table] { table->refresh(); });
  column->addWidget(tableFrame_, 1);
  stack->addWidget(landscape_);

  // Portrait: a floating column header, the tiles, and the floating panel.
  portraitBox_ = new QWidget(body);
  tiles_ = new PatientRowsView(portraitBox_);
  portraitEmpty_ = emptyLabel(portraitBox_);
  portraitHeader_ = new QWidget(portraitBox_);
  panel_ = new QWidget(portraitBox_);
  auto* panelColumn = new QVBoxLayout(panel_);
  panelColumn->setContentsMargins(0, 0, 0, 0);
  panelColumn->setSpacing(4);
  panelFilterHost_ = new QVBoxLayout;
  panelColumn->addLayout(panelFilterHost_);
  ui::SearchAddBarParams bp;
  bp.heroTag = QStringLiteral("patient_null");
  bp.createLabel = QStringLiteral("Patient erstellen");
  bp.onCreate = sp.onCreate;
  bp.searchController = model().searchController();
  bp.onFilter = sp.onFilter;
  bp.onSearchSubmitted = sp.onSearchSubmitted;
  bp.searchHelp = patientSearchHelp();
  compactSearch_ = new ui::SearchAddBar(bp, panel_);
  panelColumn->addWidget(compactSearch_);
  stack->addWidget(portraitBox_);
  // Matches the initial `portrait_ == false` until the first render decides from the real size.
  portraitBox_->hide();

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("PatientsRoute");
  config.pageTitle = QStringLiteral("Patienten");
  config.pageBody = body;
  config.showBackgroundImage = true;
  config.backgroundImage = QStringLiteral("assets/images/background/patient_male.webp");
  auto* frame = new shell::PageFrame(std::move(config), nullptr, this);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(frame);
}

PatientsPage::~PatientsPage() = default;

PatientRowsView* PatientsPage::rowsView() const { return portrait_ ? tiles_ : rows_; }

QWidget* PatientsPage::searchBar() const {
  return portrait_ ? static_cast<QWidget*>(compactSearch_) : static_cast<QWidget*>(searchRow_);
}

// Returns the text only while the notice of the current form is shown, otherwise an empty string.
QString PatientsPage::emptyText() const {
  const EmptyListNotice* label = portrait_ ? portraitEmpty_ : empty_;
  return label->isVisibleTo(this) ? label->text() : QString();
}

// Feeds both the badge in `buildEntry` and the tab choice in `openPatientFromList`, so that the
// two follow the same counts. A patient without an id has 0 new documents.
PatientAttention PatientsPage::attentionOf(const PatientWithDetails& p) const {
  const PatientsState& s = state();
  PatientAttention a;
  a.expiredPrescriptions = patientCount(p.patient.id, shell::expiredPrescriptionCounts().state(),
                                        shell::expiredPrescriptionPatientIds().state());
  a.changeRequests = patientCount(p.patient.id, model().pendingProposalCounts(), s.patientsWithPendingProposals);
  a.newDocuments = p.patient.id ? s.newPatientDocumentCounts.value(*p.patient.id, 0) : 0;
  return a;
}

void PatientsPage::createPatientFromSearch() {
  ui::TextController* search = model().searchController();
  shell::PatientWizardRouteArgs args;
  // Copied before the field is cleared below; the other way round the wizard would start with an
  // empty name.
  args.initialName = search->text();
  if (openRoute) openRoute(shell::PatientWizardRoute(std::move(args)));
  search->clear();
}

void PatientsPage::submitSearch() {
  // Before the list arrives there are no matches for whatever was typed, so without this check
  // Enter could start a second record for an existing patient.
  if (!model().patientsLoaded()) return;
  if (!state().filteredPatients.isEmpty()) return;
  // With an empty practice and only spaces typed, nothing matches either, yet Enter does nothing.
  if (model().searchController()->text().trimmed().isEmpty()) return;
  createPatientFromSearch();
}

void PatientsPage::openPatientFromList(const Shared<PatientWithDetails>& patient) {
  if (!patient) return;
  const int tab = patientTabIndex(initialPatientTab(attentionOf(*patient)));
  // The tab is handed over twice, in the process-wide value and in the route's arguments; both are
  // set before the route opens.
  shell::pendingPatientTab() = tab;
  shell::PatientDetailRouteArgs args;
  args.patientWithDetails = patient;
  args.initialTab = tab;
  if (openRoute) openRoute(shell::PatientDetailRoute(std::move(args)));
}

PatientFilterBarInputs PatientsPage::filterInputs(const PatientsState& s, bool withClose) {
  return patientFilterBarInputs(&model(), &model(), s.therapists, s.filteredBirthday, s.filteredHasNextAppointment,
                                s.selectedTherapistIds, withClose);
}

// Called by the rows views with an index and reads the state current at that moment, so an index
// outside the list gives null instead of an entry.
QWidget* PatientsPage::buildEntry(int index, QWidget* parent, bool tile) {
  const PatientItems& list = state().filteredPatients;
  if (index < 0 || index >= list.size()) return nullptr;
  // The tap handler keeps this shared item, not the index, so a tap opens the patient the entry
  // shows even if the list has been sorted or filtered since.
  const Shared<PatientWithDetails> item = list[index];
  QPointer<PatientsPage> self(this);
  PatientRowInputs in;
  in.patient = item;
  in.badge = patientBadgeInfo(attentionOf(*item));
  in.nextAppointment =
      nextAppointmentLabel(item->nextAppointment ? std::optional<DateTime>(item->nextAppointment->start) : std::nullopt,
                           DateTime::now());
  in.withTherapist = withTherapist_;
  in.today = QDate::currentDate();
  in.onTap = [self, item] {
    if (self) self->openPatientFromList(item);
  };
  return tile ? buildPatientTile(in, parent) : buildPatientRow(in, parent);
}

// Renders anew only when the orientation flips, for example from 800 x 600 to 600 x 800. In
// portrait any other resize just measures again, because those parts are placed by hand; in
// landscape the layouts do the work.
void PatientsPage::resizeEvent(QResizeEvent* event) {
  ViewModelPageOf::resizeEvent(event);
  if (!hasRendered()) return;
  if ((height() >= width()) != portrait_) {
    render();
  } else if (portrait_) {
    measurePanel();
  }
}

void PatientsPage::render() {
  const PatientsState& s = state();
  // A square window counts as portrait, while a width of 0 counts as landscape.
  portrait_ = height() >= width() && width() > 0;
  withTherapist_ = !onlyTherapistOrNull(s.therapists).has_value();
  landscape_->setVisible(!portrait_);
  portraitBox_->setVisible(portrait_);
  // Cleared before the hosts are emptied, so the pointer does not outlive its widget. The form's
  // renderer sets it again if the filter is showing.
  filterBar_ = nullptr;
  dropLayoutWidgets(filterHost_);
  dropLayoutWidgets(panelFilterHost_);
  if (portrait_)
    renderPortrait(s);
  else
    renderLandscape(s);
}

void PatientsPage::renderLandscape(const PatientsState& s) {
  if (s.showFilter) {
    filterBar_ = new PatientFilterBar(filterInputs(s, true));
    filterHost_->addWidget(filterBar_);
  }
  // `tableBody_` is declared as a plain QWidget because the table's type is local to this file.
  // The cast holds as long as the constructor stores nothing but a `PatientTableBody` there.
  auto* table = static_cast<PatientTableBody*>(tableBody_);
  // The header is kept across renders and rebuilt only when the therapist column comes or goes.
  if (!header_ || headerWithTherapist_ != withTherapist_) {
    QPointer<PatientsPage> self(this);
    header_ = new ui::ListTableHeader(patientTableColumns(withTherapist_, [self](const QString& key, bool ascending) {
      if (self) self->model().setSort(key, ascending);
    }));
    table->setHeader(header_);
    headerWithTherapist_ = withTherapist_;
  }
  const bool empty = s.filteredPatients.isEmpty();
  empty_->setText(emptyTextOf(s));
  empty_->setVisible(empty);
  rows_->setVisible(!empty);
  rows_->setRows(int(s.filteredPatients.size()), kRowHeight, 1,
                 [this](int i, QWidget* parent) { return buildEntry(i, parent, false); });
  // Comes last: the wanted height depends on whether the notice is visible and on the row count,
  // both set just above.
  table->refresh();
}

void PatientsPage::renderPortrait(const PatientsState& s) {
  // The floating column header: "Name" (2) and, with several therapists, "Therapeut" (1).
  delete portraitHeader_->layout();
  for (QWidget* w : portraitHeader_->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) w->deleteLater();
  auto* headerRow = new QHBoxLayout(portraitHeader_);
  headerRow->setContentsMargins(16, 8, 16, 8);
  headerRow->addWidget(new ui::SmallTitleText(QStringLiteral("Name")), 2);
  if (withTherapist_) headerRow->addWidget(new ui::SmallTitleText(QStringLiteral("Therapeut")), 1);
  if (s.showFilter) {
    filterBar_ = new PatientFilterBar(filterInputs(s, false));
    panelFilterHost_->addWidget(filterBar_);
    filterBar_->show();  // measured at once below
  }
  const bool empty = s.filteredPatients.isEmpty();
  portraitEmpty_->setText(emptyTextOf(s));
  portraitEmpty_->setVisible(empty);
  tiles_->setVisible(!empty);
  // Same source as the table, but with two columns of higher tiles.
  tiles_->setRows(int(s.filteredPatients.size()), kTileHeight, 2,
                  [this](int i, QWidget* parent) { return buildEntry(i, parent, true); });
  measurePanel();
}

// Places the portrait parts, which overlap on purpose and so have no common layout. In a box of
// 600 x 900 with a panel of 120, the tiles fill everything, the notice gets 900 - 66 - 120 = 714
// from 66 down, and the panel starts at 780.
void PatientsPage::measurePanel() {
  const int w = portraitBox_->width();
  const int h = portraitBox_->height();
  // Brings the layout up to date first, so that the size hint includes a filter bar just added or
  // removed.
  panel_->layout()->activate();
  const int panelHeight = panel_->sizeHint().height();
  portraitHeader_->setGeometry(0, 16, w, 40);
  tiles_->setGeometry(0, 0, w, h);
  portraitEmpty_->setGeometry(0, kPortraitTop, w, std::max(0, h - kPortraitTop - panelHeight));
  // If the panel is taller than the box, it starts at the top edge instead of above it.
  panel_->setGeometry(0, std::max(0, h - panelHeight), w, panelHeight);
  // The tiles cover the whole box, so header and panel are lifted over them; the panel comes last
  // and wins where the two meet.
  portraitHeader_->raise();
  panel_->raise();
  if (panelHeight != panelHeight_) panelHeight_ = panelHeight;
  // Keeps the ends of the list reachable: the first tile starts below the header, and the last can
  // be scrolled to 16 above the panel. A panel of 120 gives a bottom padding of 136.
  tiles_->setPadding(kPortraitTop, panelHeight_ + 16);
}

}  // namespace tolvane::patients
