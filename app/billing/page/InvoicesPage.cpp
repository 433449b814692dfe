/*
 * Draws the invoices page from one view model: a tab bar over a stack whose pages are the settings
 * panel, widgets built by registered tab slots, and holders for the three list tabs. Those three
 * share a single list area, which refresh() moves into the holder of the selected one. User input
 * goes to the view model, and its changed signal runs refresh(), which rebuilds the tabs if their
 * set differs and then the labels, filter chips and table. The table's cells carry their row
 * number as a property, from which eventFilter() finds the prescription or invoice to open.
 * registerInvoicesPage() at the end ties the page and two of its tabs to the shell.
 */
#include "billing/page/InvoicesPage.h"

#include "billing/payment/PaymentEntry.h"

#include "access/PermissionService.h"
#include "appointments/AppointmentLength.h"
#include "appointments/TimeFormats.h"
#include "billing/gkv/screens/GkvBillingRunsPanel.h"
#include "billing/gkv/screens/GkvBundleHandoverPanel.h"
#include "billing/gkv/screens/GkvBundleRecount.h"
#include "billing/editor/InvoiceEditorDialogs.h"
#include "billing/overview/InvoiceOverviewBackend.h"
#include "billing/page/InvoicePageRules.h"
#include "billing/page/InvoiceSettingsPanel.h"
#include "core/ServiceLocator.h"
#include "data/services/PublicConfigService.h"
#include "db/InvoiceSeenStateStore.h"
#include "model/DomainRules.h"
#include "model/Money.h"
#include "shell/page/TabSlots.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/cards/Cards.h"
#include "ui/guide/FeatureHint.h"
#include "ui/images/Avatars.h"
#include "ui/layout/Layout.h"
#include "ui/page/TableView.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace tolvane::billing {

namespace {

// Holds the row's index into billableShown_ or invoicesShown_, whichever listKind_ selects.
// makeRow in rebuildList() sets it and eventFilter() reads it, so a widget without it is not
// treated as part of a row.
const char* kRowProperty = "invoiceListRow";
// On a waiting row's chip: the held message it opens.
const char* kHeldMailProperty = "invoiceHeldMail";

// The result has to equal a key given to shell::registerTabSlot, such as "invoices.gkv" further
// down. The text from tabKindName() is therefore part of that contract and cannot change on one
// side alone.
QString slotKeyOf(InvoiceTabKind kind) { return QStringLiteral("invoices.") + tabKindName(kind); }

// True for the tabs that show the shared listArea_. Of the rest, einstellungen has its own panel
// and the others are built from slots, so a new list kind must be added here or rebuildTabs()
// looks for a slot.
bool isListTab(InvoiceTabKind kind) {
  return kind == InvoiceTabKind::abrechenbar || kind == InvoiceTabKind::warten ||
         kind == InvoiceTabKind::abgeschlossen;
}

// Returned without a parent, like the other cell builders here; whoever receives the cell has to
// take it over.
QWidget* chipCell(const QString& label, const QColor& color, const std::optional<QString>& tooltip) {
  ui::PillParams p;
  p.label = label;
  p.chipColor = color;
  p.tooltip = tooltip;
  return new ui::Pill(p);
}

// With dot set, a green mark stands before the text to show a row as new. The text label alone has
// a stretch factor, so the mark keeps its natural width.
QWidget* textCell(const QString& text, bool dot = false) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  if (dot) {
    auto* d = new QLabel(QStringLiteral("●"));
    d->setObjectName(QStringLiteral("new_entry_dot"));
    d->setStyleSheet(QStringLiteral("color: #318843;"));
    row->addWidget(d);
  }
  auto* l = new QLabel(text);
  row->addWidget(l, 1);
  return w;
}

// The patient's picture (or initials, on a light tint of the page's ink)
// beside the name.
QWidget* patientCell(const Patient* patient, const QString& name, const QColor& tile) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  ui::PatientAvatarParams avatar;
  // A patient the view model cannot find arrives here as null. The avatar then keeps its default
  // patient field, while the name beside it is still shown.
  if (patient) avatar.patient = *patient;
  avatar.size = 28;
  avatar.background = tile;
  row->addWidget(new ui::PatientAvatar(std::move(avatar)));
  row->addWidget(new QLabel(name), 1);
  return w;
}

QString dateOrDash(const std::optional<DateTime>& d) { return d ? formatDate(*d) : QStringLiteral("-"); }

}  // namespace

InvoicesPage::InvoicesPage(InvoiceViewModel* viewModel, InvoicesPageAccess access, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), access_(access) {
  setObjectName(QStringLiteral("InvoiceRoute"));
  // The page takes ownership of the view model, which is why the destructor disposes it but does
  // not delete it. It must not be null.
  viewModel_->setParent(this);
  viewModel_->setContext(this);
  // The page's picture behind everything, the selected tab's behind the
  // tab view (drawn over the page's colour, so both show).
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(16, 16, 16, 16);
  tabs_ = new QTabBar(body);
  tabs_->setObjectName(QStringLiteral("invoice_tabs"));
  tabs_->setExpanding(false);
  stack_ = new QStackedWidget;
  // The picture given here is only a start value; refresh() sets the one that belongs to the
  // selected tab.
  tabBackground_ = new ui::PageBackground(stack_, QColor(Qt::transparent), true,
                                          tabBackgroundAsset(InvoiceTabKind::abrechenbar), true, body);
  tabBackground_->setObjectName(QStringLiteral("invoice_tab_background"));
  column->addWidget(tabs_);
  column->addWidget(tabBackground_, 1);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new ui::PageBackground(body, std::nullopt, true, invoicesPageBackgroundAsset(), true, this));

  // The list area and the settings panel are made once, without a parent, and live as long as the
  // page. Both must exist before the refresh() at the end of the constructor, which puts them into
  // the tabs.
  listArea_ = buildListTab();
  settings_ = new InvoiceSettingsPanel(viewModel_, nullptr);

  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // Removing, adding and selecting tabs in code also emits currentChanged. Without the
    // refreshing_ check a rebuild would reach the view model as if the user had chosen a tab. The
    // index is -1 once the bar is empty.
    if (refreshing_ || index < 0) return;
    viewModel_->selectTab(index);
  });
  connect(viewModel_, &ui::ViewModelBase::changed, this, &InvoicesPage::refresh);
  watchNavigator();
  refresh();
}

InvoicesPage::~InvoicesPage() {
  // Closing marks the selected tab seen (the view model's dispose); the
  // page going away draws nothing of it.
  disconnect(viewModel_, nullptr, this, nullptr);
  viewModel_->dispose();
  // While no tab holds it, the panel has no parent and nothing else would delete it, for instance
  // when the settings tab is not shown. With a parent it goes with the page's own widgets. The
  // same holds for the list area, which has no parent until a list tab is first selected.
  if (!settings_->parent()) delete settings_;
  if (!listArea_->parent()) delete listArea_;
}

// Reports the route on top whenever the navigator changes it. Without a navigator nothing is
// connected, and only showEvent() and hideEvent() report. The connection ends with the page, as
// this is its context object.
void InvoicesPage::watchNavigator() {
  shell::Navigator* navigator = shell::rootNavigator();
  if (!navigator) return;
  connect(navigator, &shell::Navigator::topChanged, this, [this, navigator] {
    QWidget* top = navigator->topPage();
    const shell::RouteObject* route = navigator->topRoute();
    // The top widget may be a container around this page, so an ancestor counts as this page too.
    // Otherwise the name of the other route is passed on, or an empty one if there is none.
    const bool ours = top && (top == this || top->isAncestorOf(this));
    onTopRouteChanged(ours ? QStringLiteral("InvoiceRoute") : (route ? route->name : QString()));
  });
}

// The main pages stay alive side by side: another one taking this page's
// place leaves the navigator's top where it is, yet the page is left.
void InvoicesPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Spontaneous events come from the window system, for example when a minimised window is
  // restored. The page was not left then, so it is not reported as shown again.
  if (!event->spontaneous()) onTopRouteChanged(QStringLiteral("InvoiceRoute"));
}

void InvoicesPage::hideEvent(QHideEvent* event) {
  // Not the window minimised or closed: then the page is still the one shown.
  if (!event->spontaneous() && window()->isVisible()) onTopRouteChanged(QString());
  QWidget::hideEvent(event);
}

// Gives the texts as drawn, including the short forms of a narrow page and the count that
// refresh() appends.
QStringList InvoicesPage::tabLabels() const {
  QStringList out;
  for (int i = 0; i < tabs_->count(); ++i) out << tabs_->tabText(i);
  return out;
}

// Builds the search field, buttons, chip row and scroll area shared by the three list tabs. Which
// buttons show, and what they say, is left to refresh(); the chips and the table come from
// rebuildChips() and rebuildList().
QWidget* InvoicesPage::buildListTab() {
  auto* area = new QWidget;
  auto* column = new QVBoxLayout(area);
  column->setContentsMargins(0, 16, 0, 0);
  auto* top = new QHBoxLayout;
  search_ = new QLineEdit(area);
  search_->setObjectName(QStringLiteral("invoice_search"));
  search_->setPlaceholderText(QStringLiteral("Suchen"));
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { viewModel_->setSearchText(text); });
  filterButton_ = new QPushButton(QStringLiteral("Filter"), area);
  filterButton_->setObjectName(QStringLiteral("invoice_filter"));
  connect(filterButton_, &QPushButton::clicked, this, [this] {
    // listKind_ is read at the click, not when the button is made, so the one button opens the
    // filter panel of whichever list is shown.
    switch (listKind_) {
      case InvoiceTabKind::abrechenbar: viewModel_->toggleBillableFilterPanel(); break;
      case InvoiceTabKind::warten: viewModel_->toggleWaitingFilterPanel(); break;
      case InvoiceTabKind::abgeschlossen: viewModel_->togglePaidFilterPanel(); break;
      default: break;
    }
  });
  {
    // After a PDF export hid the invoices it marked: where they are now.
    ui::FeatureHintSetup hint;
    hint.id = QStringLiteral("invoice_exported_filter");
    hint.title = QStringLiteral("Exportierte Rechnungen");
    hint.text = QStringLiteral("Die exportierten Rechnungen sind jetzt ausgeblendet. Um sie zu sehen, hier klicken "
                               "und im Filter „Exportierte anzeigen“ wählen.");
    hint.side = ui::HintBubbleSide::rightOfTarget;
    QPointer<InvoicesPage> self(this);
    // The callback can be held longer than the page lives, hence the guarded pointer instead of a
    // captured this. Whether the hint is on is decided in refresh(), from the tab and the view
    // model's state.
    hint.onAcknowledged = [self] {
      if (self && self->viewModel_) self->viewModel_->dismissExportedFilterHint();
    };
    ui::FeatureHint::attach(filterButton_, std::move(hint), false);
  }
  actionButton_ = new QPushButton(QStringLiteral("Manuelle Rechnung"), area);
  actionButton_->setObjectName(QStringLiteral("invoice_manual"));
  connect(actionButton_, &QPushButton::clicked, this, [this] {
    shell::PatientSelectionRouteArgs args;
    args.forManualInvoice = true;
    ui::launch(shell::pushRouteFrom(this, shell::PatientSelectionRoute(std::move(args))), this);
  });
  // The completed tab's exports, once the payments area offers them.
  auto exportButton = [this, area](const char* name, shell::InvoiceExportKind kind) {
    // Made without a text: refresh() sets text, visibility and enabled state, since they depend on
    // the tab, the registered exporters and an export in progress.
    auto* button = new QPushButton(area);
    button->setObjectName(QString::fromLatin1(name));
    connect(button, &QPushButton::clicked, this, [this, kind] { ui::launch(viewModel_->exportCompleted(kind), this); });
    return button;
  };
  pdfExportButton_ = exportButton("invoice_pdf_export", shell::InvoiceExportKind::pdfZip);
  datevExportButton_ = exportButton("invoice_datev_export", shell::InvoiceExportKind::datev);
  top->addWidget(search_, 1);
  top->addSpacing(8);
  top->addWidget(filterButton_);
  top->addWidget(actionButton_);
  top->addWidget(pdfExportButton_);
  top->addWidget(datevExportButton_);
  column->addLayout(top);
  chips_ = new QWidget(area);
  chips_->setObjectName(QStringLiteral("invoice_filter_chips"));
  // rebuildChips() casts this layout to QHBoxLayout and uses the result unchecked, so the type
  // here and the cast there must change together.
  new QHBoxLayout(chips_);
  chips_->layout()->setContentsMargins(0, 8, 0, 0);
  column->addWidget(chips_);
  scroll_ = new QScrollArea(area);
  scroll_->setWidgetResizable(true);
  scroll_->setFrameShape(QFrame::NoFrame);
  scroll_->viewport()->setAutoFillBackground(false);  // the tab's picture shows through
  column->addWidget(scroll_, 1);
  return area;
}

// Replaces the tabs and stack pages by those for the given kinds, in that order, so that an index
// means the same tab in both. The settings panel and the list area survive; holders and slot
// widgets are made anew.
void InvoicesPage::rebuildTabs(const QList<InvoiceTabKind>& tabs) {
  refreshing_ = true;
  while (tabs_->count() > 0) tabs_->removeTab(0);
  while (stack_->count() > 0) {
    QWidget* w = stack_->widget(0);
    stack_->removeWidget(w);
    if (w == settings_ || w == listArea_) {
      // QStackedWidget::removeWidget leaves the stack as parent. Clearing it keeps the
      // destructor's parent check correct for a panel that does not come back into the stack.
      w->setParent(nullptr);
      continue;
    }
    // Slots and list holders are rebuilt; the shared pieces are kept.
    if (w->isAncestorOf(listArea_)) listArea_->setParent(nullptr);
    // Deletion waits for the event loop, because the rebuild may have been started by a signal
    // from a widget inside this very page.
    w->deleteLater();
  }
  pages_.clear();
  for (InvoiceTabKind kind : tabs) {
    // A width of 0 means the page has no size yet and counts as wide, so the long labels are used
    // until the real width is known.
    tabs_->addTab(tabLabel(kind, width() > 0 && width() < kNarrowWidth));
    QWidget* page = nullptr;
    if (kind == InvoiceTabKind::einstellungen) {
      page = settings_;
    } else if (isListTab(kind)) {
      // Only an empty holder. refresh() moves the list area into it when its tab is selected, so
      // at most one of the holders has content at a time.
      page = new QWidget;
      page->setObjectName(QStringLiteral("invoice_tab_") + tabKindName(kind));
      auto* l = new QVBoxLayout(page);
      l->setContentsMargins(0, 0, 0, 0);
    } else {
      // Built under the page, so the slot's builder finds the page's count
      // of statutory prescriptions; the stack takes the widget over.
      page = shell::buildTabSlot(slotKeyOf(kind), this);
    }
    stack_->addWidget(page);
    pages_.insert(int(kind), page);
  }
  // Set before setShownTabs(), so if that call leads to another refresh(), the tabs already match
  // and are not rebuilt a second time. The view model needs the list because selectTab() tells it
  // a selection only as an index into it.
  built_ = tabs;
  viewModel_->setShownTabs(tabs);
  refreshing_ = false;
}

// The one path from the view model's state to the widgets, run by the constructor, by the changed
// signal and on resizing. It may run often, so the costly parts are guarded: tabs are rebuilt only
// if their set or order differs, and the settings panel is fed only if the practice data does.
void InvoicesPage::refresh() {
  const InvoiceState& s = viewModel_->state();
  TabConditions c = tabConditionsOf(s.office ? std::optional<Office>(*s.office) : std::nullopt);
  c.officeSettings = access_.officeSettings;
  c.hideBankConnection = access_.hideBankConnection;
  c.portrait = ui::isPortrait(this);
  const QList<InvoiceTabKind> tabs = shownInvoiceTabs(c);
  if (tabs != built_) rebuildTabs(tabs);

  refreshing_ = true;
  // The stored index can lie beyond the tabs now shown after one has gone: with 5 tabs left, an
  // index of 6 becomes 4. The clamp needs at least one tab, otherwise its upper bound would lie
  // below the lower.
  const int selected = std::clamp(s.selectedTabIndex, 0, int(tabs.size()) - 1);
  const bool narrow = width() > 0 && width() < kNarrowWidth;
  for (int i = 0; i < tabs.size(); ++i) {
    bool error = false;
    const auto badge = viewModel_->badgeOf(tabs[i], &error);
    QString label = tabLabel(tabs[i], narrow);
    if (badge) label += QStringLiteral(" (") + QString::number(*badge) + u')';
    tabs_->setTabText(i, label);
    // An invalid QColor gives the tab back the bar's own text colour, which clears a red left from
    // an earlier error. Red needs a count as well as the error flag.
    tabs_->setTabTextColor(i, badge && error ? overviewRed() : QColor());
  }
  // Still under refreshing_, so this selection is not sent back to the view model. The same index
  // fits the stack because rebuildTabs() fills both in one loop.
  tabs_->setCurrentIndex(selected);
  stack_->setCurrentIndex(selected);
  refreshing_ = false;

  if (s.office != officeShown_) {
    // Worked out before officeShown_ is overwritten on the next line. It is also true when there
    // was no practice before or there is none now, so the extra card is rebuilt on a real switch
    // and kept when only the data of the same practice changes.
    const bool otherPractice = !officeShown_ || !s.office || officeShown_->id != s.office->id;
    officeShown_ = s.office;
    settings_->setOffice(s.office ? std::optional<Office>(*s.office) : std::nullopt);
    // The bank call log of the payments area, for the practice shown.
    if (otherPractice && access_.officeSettings)
      settings_->setExtraCard(s.office ? shell::buildTabSlotOrNull(QStringLiteral("invoices.bankApiLog"), nullptr)
                                       : nullptr);
  }
  const InvoiceTabKind kind = tabKindAt(tabs, selected);
  tabBackground_->setWatermarkAsset(tabBackgroundAsset(kind));
  // The tabs without a list end here. listKind_, the chips and the table then keep what they had
  // for the last list tab, until one is selected again.
  if (kind == InvoiceTabKind::einstellungen) return;
  if (!isListTab(kind)) return;
  QWidget* holder = pages_.value(int(kind));
  // The list area moves only when the selected list tab differs from the one that holds it now.
  // Switching between list tabs therefore keeps the search field and its text.
  if (listArea_->parentWidget() != holder) {
    listArea_->setParent(holder);
    // Changing a widget's parent hides it, so it has to be shown explicitly once it is in the new
    // layout.
    holder->layout()->addWidget(listArea_);
    listArea_->show();
  }
  // Must be set before rebuildChips() and rebuildList(), which choose their content by it. The
  // click handlers, the row menu and sortBy() read it as well.
  listKind_ = kind;
  search_->setToolTip(searchHelpText(kind));
  actionButton_->setVisible(kind == InvoiceTabKind::abrechenbar);
  const bool completed = kind == InvoiceTabKind::abgeschlossen;
  if (ui::FeatureHint* hint = ui::FeatureHint::of(filterButton_))
    hint->setEnabled(completed && s.showExportedFilterHint);
  // Asked afresh on each pass that reaches a list tab, so an exporter registered after the page
  // was built makes its button appear at the next refresh.
  pdfExportButton_->setVisible(completed && shell::hasInvoiceExporter(shell::InvoiceExportKind::pdfZip));
  pdfExportButton_->setText(s.isExportingPdfs ? QStringLiteral("Packt...") : QStringLiteral("PDF-Export"));
  // Disabled while an export runs, so a second click cannot start another one. The DATEV button
  // has its own flag, and the two do not block each other.
  pdfExportButton_->setEnabled(!s.isExportingPdfs);
  datevExportButton_->setVisible(completed && shell::hasInvoiceExporter(shell::InvoiceExportKind::datev));
  datevExportButton_->setText(s.isExportingDatev ? QStringLiteral("Exportiert...") : QStringLiteral("Datev-Export"));
  datevExportButton_->setEnabled(!s.isExportingDatev);
  actionButton_->setText(narrow ? QStringLiteral("Manuell") : QStringLiteral("Manuelle Rechnung"));
  rebuildChips();
  rebuildList();
}

// Clears the chip row and fills it again for listKind_, with no chips if that tab's filter panel
// is closed. A press goes to the view model, and the row is redrawn from the changed state.
void InvoicesPage::rebuildChips() {
  QLayout* layout = chips_->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    // A pill may still be handling the press that led to this rebuild, so it is deleted later and
    // not at once. The stretch at the end of the row has no widget, hence the check; the layout
    // item itself belongs to the caller after takeAt().
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  const InvoiceState& s = viewModel_->state();
  bool open = false;
  struct Chip {
    QString label;
    QColor color;
    bool selected;
    std::function<void(bool)> toggle;
  };
  QList<Chip> chips;
  if (listKind_ == InvoiceTabKind::abrechenbar) {
    open = s.showAbrechenbarSectionFilter;
    const QList<QPair<BillableReason, QString>> reasons = {
        {BillableReason::manual, QStringLiteral("Manuell")},
        {BillableReason::manualOrphan, QStringLiteral("Manuell ohne Rezept")},
        {BillableReason::complete, QStringLiteral("Abgeschlossen")},
        {BillableReason::stale, QStringLiteral("Rezeptleiche")},
        {BillableReason::patientRequest, QStringLiteral("Patientenwunsch")},
        {BillableReason::staleOrphan, QStringLiteral("Terminleichen")}};
    for (const auto& [reason, label] : reasons) {
      const QString name = billableReasonName(reason);
      // The reasons are selected by their internal name, with the German label used only for
      // display. The waiting statuses below are keyed by the label itself, so changing one of
      // those texts also changes the filter key.
      chips << Chip{label, billableReasonColor(reason), s.selectedBillableReasons.contains(name),
                    [this, name](bool on) { viewModel_->toggleBillableReason(name, on); }};
    }
  } else if (listKind_ == InvoiceTabKind::warten) {
    open = s.showWaitingPaymentSectionFilter;
    for (const QString& label : waitingStatusLabels()) {
      // "Offen" is green, "Überfällig" and "Überzahlt" are red, and a status with any other label
      // gets teal.
      const QColor color = label == QLatin1String("Offen") ? overviewGreen()
                           : label == QLatin1String("Überfällig") || label == QLatin1String("Überzahlt")
                               ? overviewRed()
                               : overviewTeal();
      chips << Chip{label, color, s.selectedInvoiceStatuses.contains(label),
                    [this, label](bool on) { viewModel_->toggleInvoiceStatus(label, on); }};
    }
    // Stands among the statuses but is a switch of its own in the state, not an entry in
    // selectedInvoiceStatuses.
    chips << Chip{olderThanTwelveMonthsFilter(), overviewTeal(), s.showOlderWaitingInvoices,
                  [this](bool on) { viewModel_->setShowOlderWaitingInvoices(on); }};
  } else if (listKind_ == InvoiceTabKind::abgeschlossen) {
    open = s.showPaidSectionFilter;
    chips << Chip{QStringLiteral("Exportierte anzeigen"), overviewGreen(), s.showExportedInvoices,
                  [this](bool on) { viewModel_->setShowExportedInvoices(on); }};
  }
  chips_->setVisible(open);
  if (!open) return;
  auto* box = qobject_cast<QHBoxLayout*>(layout);
  box->addWidget(new QLabel(QStringLiteral("Sektionen:")));
  for (const Chip& chip : chips) {
    ui::PillParams p;
    p.label = (chip.selected ? QStringLiteral("✓ ") : QString()) + chip.label;
    p.chipColor = chip.color;
    p.outlined = !chip.selected;
    // Copied out of the loop's chip, which no longer exists when the pill is pressed. The press
    // asks for the opposite of the state drawn: a chip shown without the tick sends true.
    const auto toggle = chip.toggle;
    const bool selected = chip.selected;
    p.onPressed = [toggle, selected] { toggle(!selected); };
    box->addWidget(new ui::Pill(p));
  }
  box->addStretch(1);
}

// The list's columns, a sort button over each that sorts.
ui::TableViewParams InvoicesPage::listParams(bool narrow) {
  ui::TableViewParams params;
  for (const ListColumn& c : listColumns(listKind_, narrow)) {
    ui::TableColumn column;
    column.header = c.header;
    column.flex = c.flex;
    column.minTableWidth = c.minWidth;
    if (c.sortKey == QLatin1String("status")) {
      // As wide as its widest chip: a status is never cut short.
      int widest = 0;
      // Builds a throwaway pill for each label the column can show and keeps the largest size
      // hint. Hints of 70, 95 and 88 give a column of 95; with no labels the width stays unset.
      for (const QString& label : statusColumnLabels(listKind_)) {
        ui::PillParams p;
        p.label = label;
        widest = std::max(widest, ui::Pill(p).sizeHint().width());
      }
      if (widest > 0) column.width = widest;
    }
    // A column without a sort key keeps its plain header text and cannot be clicked.
    if (!c.sortKey.isEmpty()) {
      auto* header = new QPushButton(c.header);
      header->setFlat(true);
      header->setStyleSheet(QStringLiteral("text-align: left; font-weight: 600;"));
      // The lambda outlives the column description, which ends with this loop, so it takes its own
      // copy of the key.
      const QString key = c.sortKey;
      connect(header, &QPushButton::clicked, this, [this, key] { sortBy(key); });
      column.headerWidget = header;
    }
    params.columns << column;
  }
  return params;
}

// The cells of the billable prescriptions shown, made as a row comes near.
std::function<QList<QWidget*>(int)> InvoicesPage::billableCells() {
  return [this, shown = billableShown_](int r) {
    const Shared<PrescriptionWithDetails>& p = shown.at(r);
    const Prescription& rx = p->prescription;
    // The missing prescription is tested before the date: such a row reads "Ohne Rezept" even if a
    // date is stored, and "Ohne Datum" is left for real prescriptions that lack one.
    const QString date = tolvane::isOrphanPrescription(rx) ? QStringLiteral("Ohne Rezept")
                         : rx.date                         ? formatDate(*rx.date)
                                                           : QStringLiteral("Ohne Datum");
    const QString name = viewModel_->billablePatientName(*p);
    const CountText count = appointmentCountText(rx.numberOfAppointments, bookedUnitsOf(*p));
    // More appointments than prescribed turn the count into a red chip with an explanation;
    // otherwise it is plain text.
    QWidget* countCell = count.overPrescribed
                             ? chipCell(count.text, overviewRed(),
                                        QStringLiteral("Mehr Termine als verordnet — bitte Rezept und Termine prüfen."))
                             : textCell(count.text);
    const BillableReason reason = viewModel_->reasonOf(*p);
    // The cells stand in the order of the columns that listColumns() gives for this tab, so a
    // column added or moved there needs the same change here.
    QList<QWidget*> cells{textCell(date, viewModel_->isBillableRowNew(*p)),
                          patientCell(viewModel_->patientById(rx.patientId), name.isEmpty() ? QStringLiteral("-") : name,
                                      ui::withOpacity(ui::onPrimaryColor(this), 0.15)),
                          countCell,
                          textCell(formatDate(billableLatestDate(*p))),
                          chipCell(billableReasonLabel(reason), billableReasonColor(reason),
                                   billableReasonExplanation(reason))};
    if (rx.id) cells.first()->setObjectName(QStringLiteral("invoice_editor_") + QString::number(*rx.id));
    return cells;
  };
}

// The cells of the waiting or completed invoices shown.
std::function<QList<QWidget*>(int)> InvoicesPage::invoiceCells(bool waiting, bool narrow) {
  // The payment context and the time are taken once per table, not per row. Rows made later while
  // scrolling are then judged by the same moment as those already on screen.
  const PaymentStageContext ctx = viewModel_->stageContext();
  const DateTime now = viewModel_->now();
  return [this, shown = invoicesShown_, waiting, narrow, ctx, now](int r) {
    const Invoice& i = shown.at(r);
    const bool isNew = waiting ? viewModel_->isWaitingRowNew(i) : viewModel_->isCompletedRowNew(i);
    // An invoice with neither a public number nor an id has nothing to show as its number and gets
    // a dash.
    const QString number = (!i.publicInvoiceNumber && !i.id) ? QStringLiteral("-") : invoiceDisplayNumber(i);
    QList<QWidget*> cells{textCell(listNumberText(number, narrow), isNew),
                          patientCell(viewModel_->patientById(i.patientId), viewModel_->patientLabelOf(i),
                                      ui::withOpacity(ui::onPrimaryColor(this), 0.15))};
    if (waiting) {
      // Looks up the last reminder or dunning date by invoice id. An unsaved invoice, or one
      // without an entry, gives no value and ends up as a dash.
      auto mapped = [&](const QHash<qint64, DateTime>& m) -> std::optional<DateTime> {
        if (!i.id || !m.contains(*i.id)) return std::nullopt;
        return m.value(*i.id);
      };
      const auto chip = statusChipOf(ctx, i, now);
      QWidget* chipWidget =
          chip ? chipCell(chip->label, chipColor(chip->tone), invoiceStatusExplanation(chip->label)) : nullptr;
      if (const auto held = chipWidget ? viewModel_->heldMailOfChip(i) : std::nullopt) {
        chipWidget->setObjectName(QStringLiteral("held_mail_chip_") + QString::number(*i.id));
        chipWidget->setProperty(kHeldMailProperty, *held);
        // A click arrives at the innermost widget under the pointer, and eventFilter() looks at
        // that widget only. The message id must therefore be on the pill's inner widgets as well
        // as on the pill.
        for (QWidget* child : chipWidget->findChildren<QWidget*>()) child->setProperty(kHeldMailProperty, *held);
      }
      // The last cell may be null, when an invoice has no status chip. It stays in the list so
      // that the number of cells still matches the columns, and makeRow skips it.
      cells << textCell(formatEuroCents(i.totalCents)) << textCell(formatDate(i.createdAt))
            << textCell(dateOrDash(mapped(viewModel_->messages().lastPaymentReminderAt)))
            << textCell(dateOrDash(mapped(viewModel_->messages().lastDunningAt)))
            << textCell(dateOrDash(nextAction(ctx, i))) << chipWidget;
    } else {
      const InvoiceStatusChip chip = completedStatusChip(i, cancelledOriginalHasReceipts(ctx, i));
      cells << textCell(viewModel_->appointmentsTextOf(i)) << textCell(dateOrDash(viewModel_->latestDateOf(i)))
            << textCell(formatEuroCents(i.totalCents)) << textCell(formatDate(i.createdAt))
            << chipCell(chip.label, chipColor(chip.tone), invoiceStatusExplanation(chip.label));
    }
    if (i.id) cells.first()->setObjectName(QStringLiteral("invoice_") + QString::number(*i.id));
    return cells;
  };
}

void InvoicesPage::rebuildList() {
  const int width = std::max(scroll_->viewport()->width(), this->width() - 32);
  listWidth_ = width;
  const bool narrow = this->width() > 0 && this->width() < kNarrowWidth;
  ui::TableViewParams params = listParams(narrow);
  QString emptyText;
  // Both lists are emptied, not only the one about to be filled, so that a row number can never be
  // looked up in rows left over from another tab.
  billableShown_.clear();
  invoicesShown_.clear();
  // The rows' cells are made as they come near the view: a list of
  // thousands shows its first screen without making every row's widgets.
  // The lambdas hold the rows shown (shared, not copied) so a table waiting
  // for its deletion never reads a newer list.
  std::function<QList<QWidget*>(int)> makeCells;
  int rowCount = 0;
  if (listKind_ == InvoiceTabKind::abrechenbar) {
    billableShown_ = viewModel_->billableRows();
    emptyText = viewModel_->billableEmptyText();
    rowCount = int(billableShown_.size());
    makeCells = billableCells();
  } else {
    const bool waiting = listKind_ == InvoiceTabKind::warten;
    invoicesShown_ = waiting ? viewModel_->waitingRows() : viewModel_->completedRows();
    emptyText = waiting ? viewModel_->waitingEmptyText() : viewModel_->completedEmptyText();
    rowCount = int(invoicesShown_.size());
    makeCells = invoiceCells(waiting, narrow);
  }
  params.rowCount = rowCount;
  // Every cell of a row answers a click and the row menu.
  params.makeRow = [this, makeCells = std::move(makeCells)](int r) {
    QList<QWidget*> cells = makeCells(r);
    for (QWidget* cell : cells) {
      if (!cell) continue;
      cell->setProperty(kRowProperty, r);
      cell->installEventFilter(this);
      cell->setCursor(Qt::PointingHandCursor);
      // Labels and avatars inside a cell get mouse events before the cell does. Each therefore
      // needs the row number and the filter itself, or clicks on the text would not open the row.
      for (QWidget* child : cell->findChildren<QWidget*>()) {
        child->setProperty(kRowProperty, r);
        child->installEventFilter(this);
      }
    }
    return cells;
  };

  showList(std::move(params), emptyText, rowCount);
}

// The table, or the empty text where there are no rows.
void InvoicesPage::showList(ui::TableViewParams params, const QString& emptyText, int rowCount) {
  QWidget* content = nullptr;
  // Both are cleared first, so that afterwards exactly one of them is set: empty_ for a list
  // without rows, table_ otherwise.
  table_ = nullptr;
  empty_ = nullptr;
  if (rowCount == 0) {
    empty_ = new QLabel(emptyText);
    empty_->setObjectName(QStringLiteral("invoice_empty_text"));
    empty_->setAlignment(Qt::AlignCenter);
    content = empty_;
  } else {
    auto* table = new ui::TableView(std::move(params));
    table->setObjectName(QStringLiteral("invoice_table"));
    table_ = table;
    // The scroll area stretches its content to its own height. The wrapper's stretch takes up what
    // is left over, which keeps a short table at the top.
    auto* wrap = new QWidget;
    auto* l = new QVBoxLayout(wrap);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(table);
    l->addStretch(1);
    content = wrap;
  }
  // setWidget() would delete the old content on the spot. It is taken out first and deleted later,
  // because a click on one of its sort headers may be what led to this rebuild.
  if (QWidget* old = scroll_->takeWidget()) old->deleteLater();
  scroll_->setWidget(content);
  content->setAutoFillBackground(false);  // setWidget turned it on
}

bool InvoicesPage::eventFilter(QObject* watched, QEvent* event) {
  // Widgets without a row number are left to the default handling.
  const QVariant row = watched->property(kRowProperty);
  if (!row.isValid()) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::MouseButtonRelease) {
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() == Qt::LeftButton) {
      // The held message wins over the row: a click on such a chip opens the message, not the
      // invoice. It is asked first because the chip carries a row number too.
      const QVariant held = watched->property(kHeldMailProperty);
      if (held.isValid()) {
        viewModel_->openHeldMail(held.toLongLong());
        return true;
      }
      if (listKind_ == InvoiceTabKind::abrechenbar)
        openBillableRow(row.toInt());
      else
        openInvoiceRow(row.toInt());
      return true;
    }
  } else if (event->type() == QEvent::ContextMenu) {
    QMenu menu;
    const int r = row.toInt();
    if (listKind_ == InvoiceTabKind::abrechenbar)
      menu.addAction(QStringLiteral("Ohne Rechnung abschließen"), this, [this, r] { askCloseWithoutInvoice(r); });
    else if (listKind_ == InvoiceTabKind::warten)
      menu.addAction(QStringLiteral("Als bezahlt markieren"), this, [this, r] { askMarkPaid(r); });
    // The completed tab adds no action, so no menu opens there; the event is still consumed.
    if (!menu.isEmpty()) menu.exec(QCursor::pos());
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void InvoicesPage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The columns and short labels follow the width.
  if (isListTab(listKind_) && std::abs(width() - listWidth_) > 0) refresh();
}

// Passes a header click on to the view model. A second click on the current column turns the
// direction round, while another column, or the first sort at all, starts ascending. With "status"
// sorted ascending, "status" again gives descending.
void InvoicesPage::sortBy(const QString& key) {
  const InvoiceState& s = viewModel_->state();
  auto nextDirection = [&](const std::optional<QString>& col, bool asc) { return col == key ? !asc : true; };
  switch (listKind_) {
    // The state's field names do not follow the tabs: the completedSort fields belong to the
    // billable list, the openSort fields to the waiting one and the paidSort fields to the
    // completed one.
    case InvoiceTabKind::abrechenbar:
      viewModel_->sortBillableBy(key, nextDirection(s.completedSortCol, s.completedSortAsc));
      break;
    case InvoiceTabKind::warten: viewModel_->sortOpen(key, nextDirection(s.openSortCol, s.openSortAsc)); break;
    case InvoiceTabKind::abgeschlossen:
      viewModel_->sortCompleted(key, nextDirection(s.paidSortCol, s.paidSortAsc));
      break;
    default: break;
  }
}

void InvoicesPage::openBillableRow(int row) {
  if (row < 0 || row >= billableShown_.size()) return;
  const auto& p = billableShown_.at(row);
  // A row without a saved prescription id has nothing the editor could be opened for, so the click
  // does nothing.
  if (!p->prescription->id) return;
  shell::InvoiceEditorRouteArgs args;
  args.prescriptionId = p->prescription->id;
  ui::launch(shell::pushRouteFrom(this, shell::InvoiceEditorRoute(std::move(args))), this);
}

void InvoicesPage::openInvoiceRow(int row) {
  if (row < 0 || row >= invoicesShown_.size()) return;
  const Invoice& i = invoicesShown_.at(row);
  if (!i.id) return;
  shell::InvoiceDetailRouteArgs args;
  args.invoiceId = *i.id;
  // Completed invoices open for reading only, those from the waiting tab for editing.
  args.readOnly = listKind_ == InvoiceTabKind::abgeschlossen;
  // Passes on a separate copy of the invoice, so the route does not depend on invoicesShown_,
  // which the next refresh replaces.
  args.initialInvoice = std::make_shared<const Invoice>(i);
  ui::launch(shell::pushRouteFrom(this, shell::InvoiceDetailRoute(std::move(args))), this);
}

void InvoicesPage::askCloseWithoutInvoice(int row) {
  if (row < 0 || row >= billableShown_.size()) return;
  // Copied, not referenced: the answer comes later, and by then the list may have been rebuilt and
  // this row number may mean another prescription.
  const PrescriptionWithDetails p = *billableShown_.at(row);
  // The patient as the practice knows them now, not the name written on
  // the prescription.
  const Patient* patient = viewModel_->patientById(p.prescription->patientId);
  // Stays empty if the patient is unknown, and the dialog then speaks of "diesen Patienten".
  QString name = patient ? patientFullName(*patient) : QString();
  if (name.isEmpty()) name = QStringLiteral("diesen Patienten");
  // The application's own dialog, over the page and without a loop of its
  // own: the page may be gone when the answer comes.
  openCloseWithoutInvoiceDialog(this, name, [self = QPointer<InvoicesPage>(this), p] {
    if (self) ui::launch(self->viewModel_->closeWithoutInvoice(p), self.data());
  });
}

void InvoicesPage::askMarkPaid(int row) {
  if (row < 0 || row >= invoicesShown_.size()) return;
  // The one payment dialog of the application, with its suggestions and its
  // check that a reason is given.
  ui::launch(
      [](QPointer<InvoicesPage> self, Invoice invoice) -> QCoro::Task<void> {
        // The page and the invoice are parameters, not captures. A coroutine keeps its parameters
        // in its own frame, while captures would vanish with the temporary lambda at the first
        // suspension.
        QCoro::Task<std::optional<PaymentEntry>> asking = showPaymentEntryDialog(self.data());
        const std::optional<PaymentEntry> entry = co_await std::move(asking);
        // While the dialog was open the page may have been closed, and a cancelled dialog gives no
        // entry. In both cases nothing is marked, and the page must not be touched before this
        // check.
        if (!self || !entry) co_return;
        const QDate d = entry->receivedOn;
        QCoro::Task<bool> marking =
            self->viewModel_->markPaidManually(invoice, entry->reason, DateTime::local(d.year(), d.month(), d.day()));
        co_await std::move(marking);
      }(QPointer<InvoicesPage>(this), invoicesShown_.at(row)),
      this);
}

namespace {

// The page a slot is built under, with its statutory count; null outside one.
GkvBundleRecount* gkvRecountAbove(QWidget* parent) {
  // The search starts at the parent itself and climbs until it meets an InvoicesPage.
  // rebuildTabs() passes the page directly, so it is found at the first step.
  for (QWidget* w = parent; w; w = w->parentWidget())
    if (auto* page = qobject_cast<InvoicesPage*>(w)) return page->viewModel()->gkvRecount();
  return nullptr;
}

}  // namespace

// The registered builders run later, whenever a tab or route is opened, and hold the locator by
// reference. It must therefore outlive the registrations.
void registerInvoicesPage(ServiceLocator& locator) {
  shell::registerTabSlot(QStringLiteral("invoices.buendelung"), [&locator](QWidget* parent) -> QWidget* {
    return createGkvBundleHandoverTab(locator, gkvRecountAbove(parent), parent);
  });
  shell::registerTabSlot(QStringLiteral("invoices.gkv"), [&locator](QWidget* parent) -> QWidget* {
    // The billing runs tab may call back after the page and its recount are gone, so the pointer
    // is guarded and the call then does nothing.
    QPointer<GkvBundleRecount> recount(gkvRecountAbove(parent));
    return createGkvBillingRunsTab(
        locator,
        [recount] {
          if (recount) recount->scheduleGkvRecount();
        },
        parent);
  });
  shell::registerRoutePage(QString::fromLatin1(shell::InvoiceRoute::kName),
                           [&locator](const shell::RoutePageRequest& request) -> QWidget* {
                             ServiceLocator& l = locator;
                             InvoicesPageAccess access;
                             // Services that are not registered are skipped, and the access flags
                             // keep their defaults.
                             if (l.isRegistered<access::PermissionService>()) {
                               const auto permissions = l.get<access::PermissionService>();
                               access.officeSettings = permissions->can(OfficePermission::officeSettings);
                             }
                             if (l.isRegistered<PublicConfigService>())
                               access.hideBankConnection = l.get<PublicConfigService>()->hideBankConnection();
                             InvoiceViewModel::Deps deps;
                             if (l.isRegistered<db::InvoiceSeenStateStore>())
                               deps.seen = l.get<db::InvoiceSeenStateStore>().get();
                             // Made when the first page opens and kept until the program ends, so
                             // the plain pointer in deps stays valid for the view models of later
                             // pages too.
                             static LocatorOverviewBackend backend(locator);
                             deps.backend = &backend;
                             // Has no owner for the moment; the page created next makes it its
                             // child.
                             auto* viewModel = new InvoiceViewModel(l, deps);
                             auto* page = new InvoicesPage(viewModel, access, request.parent);
                             // Called only after the page exists: by then it is connected to the
                             // changed signal and has told the view model its tabs, so a change
                             // the sources report is drawn.
                             viewModel->listenToSources(l);
                             return page;
                           });
}

}  // namespace tolvane::billing
