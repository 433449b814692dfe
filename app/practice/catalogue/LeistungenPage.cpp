/*
 * Shows the practice's catalogue as a page of tabs whose presence depends on the team's
 * professions and the user's permission. A render first settles the tabs, rebuilding the header
 * only when they differ, and then refreshes each catalogue view. A view builds its widgets for one
 * orientation at a time and refills them from the page's view model, which holds the search text,
 * the filters and the data for all tabs. Taps go back through the page, which opens routes and
 * asks questions through its hooks or the application.
 */
#include "practice/catalogue/LeistungenPage.h"

#include "practice/insurers/AccidentInsurersPage.h"

#include "access/PermissionService.h"
#include "core/ServiceLocator.h"
#include "model/Money.h"
#include "practice/catalogue/ServiceBlockEditor.h"
#include "practice/catalogue/ServiceBlockTable.h"
#include "practice/catalogue/TreatmentEditor.h"
#include "practice/settings/SettingsTab.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "practice/catalogue/FeeCatalogue.h"
#include "data/client/BackendClient.h"
#include "ui/buttons/Buttons.h"
#include "ui/fields/Choices.h"
#include "ui/fields/FieldIcons.h"
#include "ui/layout/Layout.h"
#include "ui/layout/SearchToolbars.h"
#include "ui/page/CompactCatalogRow.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kPhysioTabIcon{0xE3F3};
constexpr ui::IconGlyph kSportTabIcon{0xEB43};
constexpr ui::IconGlyph kHeilpraktikerTabIcon{0xEA3C};
constexpr ui::IconGlyph kInsurerTabIcon{0xE8E8};

// What each catalogue tab says and does.
struct CatalogueTabWords {
  QString createLabel;
  QString createKey;
  QString searchHelp;
  QString emptyWhileFiltered;
  QString empty;
  QString portraitTitle;
  QString portraitPrice;
};

// Picks the words by tab key, with physiotherapy as the fallback for any key not tested here.
// createKey serves twice: as the toolbar's hero tag and as the object name of the upright add
// button.
CatalogueTabWords wordsOf(const QString& key) {
  if (key == QLatin1String("sporttherapie"))
    return {QStringLiteral("Sporttherapie erstellen"), QStringLiteral("sport_treatment_null"),
            QStringLiteral("Filtert die Sporttherapie-Behandlungen nach Name oder Kürzel."),
            QStringLiteral("Keine passenden Sporttherapie-Behandlungen"),
            QStringLiteral("Noch keine Sporttherapie-Behandlungen"), QStringLiteral("Sporttherapie"),
            QStringLiteral("Preis")};
  if (key == QLatin1String("heilpraktiker"))
    return {QStringLiteral("Leistungsblock erstellen"), QStringLiteral("service_block_null"),
            QStringLiteral("Filtert die Leistungsblöcke nach ihrem Namen oder dem Namen einer enthaltenen Position."),
            QStringLiteral("Keine passenden Leistungsblöcke"), QStringLiteral("Noch keine Leistungsblöcke"),
            QStringLiteral("Leistungsblöcke"), QStringLiteral("Gesamtpreis")};
  return {QStringLiteral("Behandlung erstellen"), QStringLiteral("treatment_null"),
          QString::fromUtf8("Filtert die Behandlungen nach Name oder Kürzel (z. B. „KG“). Der Filter-Knopf grenzt "
                            "zusätzlich nach Erstgespräch, Online-Buchung und GKV, BG oder privat ein."),
          QStringLiteral("Keine passenden Behandlungen"), QStringLiteral("Noch keine Behandlungen"),
          QStringLiteral("Behandlung"), QStringLiteral("Preis")};
}

// Used for the tab strip and for the empty upright list, so both show the same picture. An unknown
// key gets the physiotherapy icon.
ui::IconGlyph tabIcon(const QString& key) {
  if (key == QLatin1String("sporttherapie")) return kSportTabIcon;
  if (key == QLatin1String("heilpraktiker")) return kHeilpraktikerTabIcon;
  if (key == QLatin1String("berufsgenossenschaften")) return kInsurerTabIcon;
  return kPhysioTabIcon;
}

}  // namespace

// Builds the tabs in a fixed order, each on its own condition. With only Heilpraktiker shown and
// settings allowed, the result is that tab followed by Berufsgenossenschaften. The three flags
// become the badges of their tabs; the insurers' tab never carries one. If no condition holds, the
// list is empty.
QList<LeistungenTab> leistungenTabs(const TeamProfessions& team, bool mayChangeSettings, bool noPhysio, bool noSport,
                                    bool noServiceBlocks) {
  QList<LeistungenTab> tabs;
  if (team.showsPhysiotherapy()) tabs << LeistungenTab{QStringLiteral("Behandlungen"), QStringLiteral("behandlungen"), noPhysio};
  if (team.showsSportTherapy()) tabs << LeistungenTab{QStringLiteral("Sporttherapie"), QStringLiteral("sporttherapie"), noSport};
  if (team.showsHeilpraktiker())
    tabs << LeistungenTab{QStringLiteral("Heilpraktiker"), QStringLiteral("heilpraktiker"), noServiceBlocks};
  if (mayChangeSettings)
    tabs << LeistungenTab{QStringLiteral("Berufsgenossenschaften"), QStringLiteral("berufsgenossenschaften"), false};
  return tabs;
}

// Identifies a set of tabs by keys and order, leaving labels and badges out. Behandlungen with
// Heilpraktiker gives "leistungen-tabs-behandlungen-heilpraktiker", whether or not a badge is lit;
// arrangeTabs relies on this to tell new tabs from new badges.
QString leistungenHeaderKey(const QList<LeistungenTab>& tabs) {
  QStringList keys;
  for (const LeistungenTab& t : tabs) keys << t.key;
  return QStringLiteral("leistungen-tabs-") + keys.join(QLatin1Char('-'));
}

// A stored treatment with id 7 gives "treatment_7". One without an id gives "treatment_null"
// whatever the therapy type; the type counts only when no treatment is passed, and then a missing
// type falls to the physiotherapy key.
QString treatmentPageKey(const Treatment* treatment, const std::optional<QString>& therapyType) {
  if (treatment && treatment->id) return QStringLiteral("treatment_") + QString::number(*treatment->id);
  if (treatment) return QStringLiteral("treatment_null");
  return therapyType == QStringLiteral("sporttherapie") ? QStringLiteral("sport_treatment_null")
                                                        : QStringLiteral("treatment_null");
}

// Collects only the parts that apply and joins them, so no separator stands at either end. Short
// name " KG ", BG number "1234" and an initial consultation give "KG · BG-Nummer 1234 ·
// Erstgespräch"; a treatment with none of the parts gives an empty text. Room and co-payment parts
// also need their practice setting.
QString compactTreatmentSubtitle(const Treatment& t, bool roomManagementEnabled, bool gkvEnabled) {
  QStringList parts;
  const QString shortName = t.shortName.value_or(QString()).trimmed();
  if (!shortName.isEmpty()) parts << shortName;
  if (hasBgPositionNumber(t)) parts << QStringLiteral("BG-Nummer ") + t.bgPositionNumber->trimmed();
  if (roomManagementEnabled && t.withoutTherapist.value_or(false)) parts << QStringLiteral("Nur Raum");
  if (t.initialConsultation) parts << QStringLiteral("Erstgespräch");
  if (gkvEnabled && t.gkvCoPaymentCents) parts << QStringLiteral("GKV-Zuzahlung ") + coPaymentLabel(t.gkvCoPaymentCents);
  return parts.join(QStringLiteral(" · "));
}

// ---- one catalogue tab ---------------------------------------------------------------

CatalogueTabView::CatalogueTabView(LeistungenPage& page, QString key, QWidget* parent)
    : QWidget(parent), page_(page), key_(std::move(key)), layout_(new QVBoxLayout(this)) {
  // Only the outer layout is made here. The contents wait for the first refresh(), which knows the
  // orientation.
  setObjectName(QStringLiteral("leistungen-tab-") + key_);
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
}

// Opens the editor for a new entry of this tab. The therapy type is set before the key is derived,
// because the key depends on it: Sporttherapie gives "sport_treatment_null", the others
// "treatment_null". The Heilpraktiker tab leaves early with the block editor, which takes no
// treatment arguments.
void CatalogueTabView::create() {
  shell::AddOrUpdateTreatmentRouteArgs args;
  if (key_ == QLatin1String("sporttherapie")) args.therapyType = QStringLiteral("sporttherapie");
  if (key_ == QLatin1String("heilpraktiker")) {
    page_.open(shell::ServiceBlockEditorRoute());
    return;
  }
  args.key = treatmentPageKey(nullptr, args.therapyType);
  page_.open(shell::AddOrUpdateTreatmentRoute(std::move(args)));
}

void CatalogueTabView::arrange(bool portrait) {
  // The widgets are built once for each change of orientation; a refresh in the same orientation
  // keeps them, and with them the search field the user may be typing in.
  if (portrait_ == portrait) return;
  portrait_ = portrait;
  // Hidden at once because deletion waits for the event loop; until then the old body would share
  // the layout with the new one.
  if (body_) {
    body_->hide();
    body_->deleteLater();
  }
  toolRow_ = nullptr;
  // The new chip panel starts with no chips. Forgetting the last selection makes
  // refreshFilterChips see a difference and fill it; otherwise it would stay empty after a
  // rotation.
  chipSelection_.clear();
  importSlot_ = nullptr;
  // Of the table, the block table and the compact list exactly one is built below. The others stay
  // null, and refresh() uses that to decide what to fill.
  filter_ = nullptr;
  table_ = nullptr;
  blocks_ = nullptr;
  compact_ = nullptr;
  const CatalogueTabWords words = wordsOf(key_);
  LeistungenViewModel& model = page_.model();
  auto* content = new QWidget();
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* inset = new ui::SectionContentInset(content);

  ui::SearchAddRowParams sp;
  sp.heroTag = words.createKey;
  sp.createLabel = words.createLabel;
  // Upright, the row keeps its width for the search: an add icon creates.
  if (!portrait) sp.onCreate = [this] { create(); };
  // The controller belongs to the view model and not to this view, so the search text survives the
  // rebuild and is common to the catalogue tabs.
  sp.searchController = &model.searchController();
  sp.searchHelp = words.searchHelp;
  // The filter button exists only where the chip panel is built further down: on the treatments
  // tab, not upright.
  if (key_ == QLatin1String("behandlungen") && !portrait) sp.onFilter = [&model] { model.toggleFilterPanel(); };
  auto* toolBox = new QWidget(content);
  auto* toolLine = new QHBoxLayout(toolBox);
  toolLine->setContentsMargins(20, 0, 20, 0);
  toolLine->setSpacing(12);
  toolRow_ = new ui::SearchAddRow(sp, toolBox);
  toolLine->addWidget(toolRow_, 1);
  compactCreate_ = nullptr;
  if (portrait) {
    ui::IconButtonParams add;
    add.icon = ui::fieldicons::add;
    add.tooltip = words.createLabel;
    add.onPressed = [this] { create(); };
    compactCreate_ = new ui::IconActionButton(add, toolBox);
    compactCreate_->setObjectName(words.createKey);
    toolLine->addWidget(compactCreate_, 0, Qt::AlignTop);
  }
  // An empty place in the toolbar that refreshImportButtons fills or leaves bare.
  importSlot_ = new QWidget(toolBox);
  auto* slotLine = new QHBoxLayout(importSlot_);
  slotLine->setContentsMargins(0, 0, 0, 0);
  toolLine->addWidget(importSlot_);
  column->addWidget(toolBox);

  if (!portrait && key_ == QLatin1String("behandlungen")) {
    ui::ChoiceChipsParams cp;
    cp.label = QStringLiteral("Filtern:");
    cp.filters = QList<ui::FilterChipEntry>{};
    // Taken from the model's state, so a panel that was open before a rotation opens again.
    cp.visible = model.state().showFilter;
    cp.onClose = [&model] { model.toggleFilterPanel(); };
    filter_ = new ui::ChoiceChipsField(cp, content);
    auto* filterBox = new QWidget(content);
    auto* filterLine = new QHBoxLayout(filterBox);
    filterLine->setContentsMargins(20, 0, 20, 0);
    filterLine->addWidget(filter_);
    column->addWidget(filterBox);
  }

  if (key_ == QLatin1String("heilpraktiker") && !portrait) {
    blocks_ = new ServiceBlockTable(page_.tableHooks(), content);
    auto* tableBox = new QWidget(content);
    auto* tableLine = new QHBoxLayout(tableBox);
    tableLine->setContentsMargins(12, 0, 12, 0);
    tableLine->addWidget(blocks_);
    column->addWidget(tableBox, 1);
  } else if (!portrait) {
    table_ = new TreatmentTable(page_.tableHooks(), content);
    auto* tableBox = new QWidget(content);
    auto* tableLine = new QHBoxLayout(tableBox);
    tableLine->setContentsMargins(12, 0, 12, 0);
    tableLine->addWidget(table_);
    column->addWidget(tableBox, 1);
  } else {
    // Left bare: refreshCompact builds its layout anew on each refresh, header line included.
    compact_ = new QWidget(content);
    column->addWidget(compact_, 1);
  }
  // The shortcut widget wraps the inset and becomes body_, so hiding or deleting body_ takes the
  // whole arrangement with it and ends the shortcut too.
  auto* shortcut = new ui::NewItemShortcut([this] { create(); }, inset);
  body_ = shortcut;
  layout_->addWidget(shortcut);
}

// The toolbar's import buttons: the standard list's while the tab's list is
// empty, the fee catalogue's on the Heilpraktiker tab.
void CatalogueTabView::refreshImportButtons(bool offerImport, const std::function<void()>& importAction) {
  LeistungenViewModel& model = page_.model();
  const bool sport = key_ == QLatin1String("sporttherapie");
  // Hidden at once, deleted later: its own press may have asked for this.
  if (importButton_) {
    importButton_->hide();
    importButton_->deleteLater();
  }
  // One pointer is enough for both kinds of button: refresh() never offers the standard list on
  // the Heilpraktiker tab, so at most one of the two blocks below runs.
  importButton_ = nullptr;
  if (offerImport && importSlot_) {
    ui::ButtonParams b;
    b.label = model.importRunning() ? QStringLiteral("Wird importiert …")
              : sport               ? QStringLiteral("Standard-Sporttherapien hinzufügen")
                                    : QStringLiteral("Standardbehandlungen importieren");
    b.icon = ui::icons::download;
    // While an import runs the button keeps its place with another label but gets no action, so a
    // second press cannot start another import.
    if (!model.importRunning()) b.onPressed = importAction;
    importButton_ = ui::makeOutlineButton(b);
    importButton_->setObjectName(QStringLiteral("leistungen_import"));
    importSlot_->layout()->addWidget(importButton_);
  }
  if (key_ == QLatin1String("heilpraktiker") && importSlot_ && page_.mayImportFees()) {
    ui::ButtonParams b;
    b.label = page_.feeImportRunning() ? QStringLiteral("Wird importiert …") : QString::fromUtf8("Gebührenkatalog importieren");
    b.icon = ui::icons::download;
    if (!page_.feeImportRunning()) b.onPressed = [this] { page_.importFees(); };
    importButton_ = ui::makeOutlineButton(b);
    importButton_->setObjectName(QStringLiteral("leistungen_fee_import"));
    importSlot_->layout()->addWidget(importButton_);
  }
}

// The filter panel's chips, rebuilt only when their selection changed.
void CatalogueTabView::refreshFilterChips() {
  // Upright, and on the tabs other than the treatments, there is no panel to fill.
  if (!filter_) return;
  LeistungenViewModel& model = page_.model();
  const LeistungenState& s = model.state();
  // The three billing chips read and write one value, so at most one is on. Tapping BG while GKV
  // is on sets bg, which also turns GKV off; tapping BG again sets the value back to all.
  const auto billingChip = [&model](const char* label, TreatmentBillingFilter filter) {
    return ui::FilterChipEntry{QString::fromUtf8(label), model.billingFilter() == filter, [&model, filter](bool on) {
                                 model.setBillingFilter(on ? filter : TreatmentBillingFilter::all);
                               }};
  };
  const QList<ui::FilterChipEntry> chips{
      ui::FilterChipEntry{QStringLiteral("Erstgespräch"), s.filteredInitialConsultation,
                          [&model](bool on) { model.setFilteredInitialConsultation(on); }},
      ui::FilterChipEntry{QStringLiteral("Online direkt angezeigt"), model.onlyOnlineBookable(),
                          [&model](bool on) { model.setOnlyOnlineBookable(on); }},
      billingChip("GKV", TreatmentBillingFilter::gkv),
      billingChip("BG", TreatmentBillingFilter::bg),
      billingChip("Nur privat", TreatmentBillingFilter::privateOnly),
  };
  QList<bool> selection;
  for (const ui::FilterChipEntry& c : chips) selection << c.selected;
  if (selection != chipSelection_) {
    // Remembered now and not in the timer, so further refreshes before it fires do not queue the
    // same chips again.
    chipSelection_ = selection;
    // The chips are rebuilt after the tap that changed them has ended (a
    // rebuild deletes the chip that is being tapped).
    QPointer<ui::ChoiceChipsField> panel(filter_);
    QTimer::singleShot(0, filter_, [panel, chips] {
      if (panel) panel->setFilters(chips);
    });
  }
  // Opening and closing touches no chip, so it needs no delay and happens on each refresh.
  filter_->setPanelVisible(s.showFilter);
}

// The portrait list: one compact row an entry.
void CatalogueTabView::refreshCompact(const QList<ui::CompactCatalogRowParams>& entries, const QString& emptyText,
                                      const QString& titleLabel, const QString& priceLabel, bool offerImport,
                                      const std::function<void()>& importAction) {
  LeistungenViewModel& model = page_.model();
  const bool sport = key_ == QLatin1String("sporttherapie");
  // Qt accepts a new layout only on a widget that has none, so the old one is deleted at once.
  // Deleting a layout leaves its widgets alive as children, and the loop below removes those.
  delete compact_->layout();
  for (QObject* child : compact_->children())
    if (auto* w = qobject_cast<QWidget*>(child)) {
      // deleteLater also keeps the list of children unchanged while it is being walked; a direct
      // delete would alter it during the loop. It lets a row whose tap led here finish as well.
      w->hide();
      w->deleteLater();
    }
  auto* col = new QVBoxLayout(compact_);
  col->setContentsMargins(12, 0, 12, 0);
  col->setSpacing(0);
  // Title and price share the width by their flex, while the last column has a fixed 48 for the
  // row's action and no label.
  QList<ui::ListTableColumn> columns;
  ui::ListTableColumn title;
  title.label = titleLabel;
  title.flex = 2;
  ui::ListTableColumn price;
  price.label = priceLabel;
  ui::ListTableColumn action;
  action.fixedWidth = 48;
  columns << title << price << action;
  col->addWidget(new ui::ListTableHeader(columns, compact_));
  std::optional<CatalogueEmptyBox> empty;
  if (entries.isEmpty()) {
    // The tab's text under the tab's icon.
    empty = makeCatalogueEmptyBox(compact_);
    empty->text->setText(emptyText);
    empty->text->setObjectName(QStringLiteral("leistungen_compact_empty"));
    empty->icon->setObjectName(QStringLiteral("leistungen_compact_empty_icon"));
    showCatalogueEmptyIcon(empty->icon, tabIcon(key_), compact_);
    empty->box->show();
    col->addWidget(empty->box);
  }
  auto* scroll = new QScrollArea(compact_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* rows = new QWidget();
  auto* rowsCol = new QVBoxLayout(rows);
  rowsCol->setContentsMargins(0, 0, 0, 0);
  rowsCol->setSpacing(0);
  LeistungenPage* page = &page_;
  // Taken by value, since each entry gets its own `ask`. This sends the delete question through
  // the page, where a hook may stand in for the dialog.
  for (ui::CompactCatalogRowParams p : entries) {
    p.ask = [page](QWidget* w, ui::AppDialogParams d) { page->ask(w, std::move(d)); };
    rowsCol->addWidget(new ui::CompactCatalogRow(p, rows));
  }
  rowsCol->addStretch(1);
  scroll->setWidget(rows);
  rows->setAutoFillBackground(false);
  scroll->viewport()->setAutoFillBackground(false);
  col->addWidget(scroll, 1);
  if (empty && offerImport) {
    // The import button of the empty list, under its text.
    ui::ButtonParams b;
    b.label = sport ? QStringLiteral("Standard-Sporttherapien hinzufügen") : QStringLiteral("Standardbehandlungen importieren");
    if (!model.importRunning()) b.onPressed = importAction;
    // Index 2 is behind the icon (0) and the text (1) and before the closing stretch that
    // makeCatalogueEmptyBox added.
    empty->layout->insertWidget(2, ui::makeFilledButton(b, empty->box), 0, Qt::AlignHCenter);
  }
}

// The compact rows of the treatment tabs: name, what stands beside it, price.
QList<ui::CompactCatalogRowParams> CatalogueTabView::compactTreatmentRows(const QList<Treatment>& entries) {
  // Rows hold copies of what they need, because `entries` is gone when a tap comes. An entry
  // without an id gets the key "treatment_null", and its delete action does nothing.
  LeistungenViewModel& model = page_.model();
  const LeistungenState& s = model.state();
  const bool sport = key_ == QLatin1String("sporttherapie");
  QList<ui::CompactCatalogRowParams> out;
  for (const Treatment& t : entries) {
    ui::CompactCatalogRowParams p;
    p.key = QStringLiteral("treatment_") + (t.id ? QString::number(*t.id) : QStringLiteral("null"));
    p.title = t.name;
    // Sport rows show just the trimmed short name; the BG, room and co-payment parts are for the
    // physiotherapy tab.
    p.subtitle = sport ? t.shortName.value_or(QString()).trimmed()
                       : compactTreatmentSubtitle(t, s.roomManagementEnabled, s.gkvEnabled);
    p.priceText = formatEuroPlain(t.priceCents);
    // Built only for its title and message, so that the compact row asks with the same words as
    // the table. The callback is left empty because the row has its own onDelete.
    const ui::AppDialogParams dialog =
        treatmentDeleteDialog(sport ? QStringLiteral("sporttherapie") : QStringLiteral("physiotherapie"), t, {});
    p.deleteTitle = dialog.title;
    p.deleteMessage = dialog.message;
    p.onDelete = [&model, t] {
      if (t.id) ui::launch(model.deleteTreatment(*t.id), &model);
    };
    p.onTap = [this, t, sport] {
      shell::AddOrUpdateTreatmentRouteArgs args;
      args.key = treatmentPageKey(&t, std::nullopt);
      // The editor receives its own constant copy, so a later change in the model's list does not
      // reach it.
      args.treatment = std::make_shared<const Treatment>(t);
      args.therapyType = sport ? QStringLiteral("sporttherapie") : QStringLiteral("physiotherapie");
      page_.open(shell::AddOrUpdateTreatmentRoute(std::move(args)));
    };
    out << p;
  }
  return out;
}

// The compact rows of the Heilpraktiker tab: the block, its positions' names, their total.
QList<ui::CompactCatalogRowParams> CatalogueTabView::compactBlockRows(const QList<HeilpraktikerServiceBlock>& blocks) {
  LeistungenViewModel& model = page_.model();
  // Grouped once before the loop, so each block looks its positions up by id instead of searching
  // all items again.
  const QHash<qint64, QList<HeilpraktikerServiceBlockItem>> items = itemsByBlock(model.state().serviceBlockItems);
  QList<ui::CompactCatalogRowParams> out;
  for (const HeilpraktikerServiceBlock& block : blocks) {
    // A block without an id has nothing to look up and is shown with no positions; a stored block
    // whose id is not in the hash gets an empty list as well.
    const QList<HeilpraktikerServiceBlockItem> positions =
        block.id ? items.value(*block.id) : QList<HeilpraktikerServiceBlockItem>{};
    ui::CompactCatalogRowParams p;
    p.key = QStringLiteral("service_block_") + (block.id ? QString::number(*block.id) : QStringLiteral("null"));
    p.title = block.name;
    p.subtitle = serviceBlockPositionsText(positions);
    p.priceText = formatEuroPlain(serviceBlockTotalCents(positions));
    const ui::AppDialogParams dialog = serviceBlockDeleteDialog(block, {});
    p.deleteTitle = dialog.title;
    p.deleteMessage = dialog.message;
    // The block is captured by value and its id tested on use, so an unsaved block reaches no
    // delete call.
    p.onDelete = [&model, block] {
      if (block.id) ui::launch(model.deleteServiceBlock(*block.id), &model);
    };
    p.onTap = [this, block] {
      shell::ServiceBlockEditorRouteArgs args;
      args.block = std::make_shared<const HeilpraktikerServiceBlock>(block);
      page_.open(shell::ServiceBlockEditorRoute(std::move(args)));
    };
    out << p;
  }
  return out;
}

// Brings the view in line with the model. arrange() must run first, because it may replace the
// widgets that all later steps fill. The wording, the offer to import and the import action are
// worked out once and then given to whichever list exists.
void CatalogueTabView::refresh() {
  arrange(ui::isPortrait(this));
  LeistungenViewModel& model = page_.model();
  const LeistungenState& s = model.state();
  const bool sport = key_ == QLatin1String("sporttherapie");
  const bool physio = key_ == QLatin1String("behandlungen");
  const CatalogueTabWords words = wordsOf(key_);
  const bool searching = !model.searchQuery().isEmpty();
  // Only the treatments tab has filters besides the search, so filters set there do not change the
  // empty text of the other tabs.
  const bool filtered = physio ? (searching || model.isFilterActive()) : searching;
  const QString emptyText = filtered ? words.emptyWhileFiltered : words.empty;

  // The toolbar's import button while the tab's list is empty.
  const bool offerImport = physio ? s.treatments.isEmpty() : (sport && model.sportTreatments().isEmpty());
  // Both actions are tied to the model instead of this view, since the import is the model's task
  // and the button that started it is replaced while it runs.
  const std::function<void()> importAction = sport ? std::function<void()>([&model] { ui::launch(model.importDefaultSportTherapies(), &model); })
                                                   : std::function<void()>([&model] { ui::launch(model.importDefaultTreatments(), &model); });
  // The offer looks at the full lists, not the filtered ones: a search without a match shows the
  // "Keine passenden" text but no import button.
  refreshImportButtons(offerImport, importAction);

  refreshFilterChips();

  if (blocks_) {
    ServiceBlockTableInputs in;
    in.blocks = model.filteredServiceBlocks();
    in.items = s.serviceBlockItems;
    // Captures the model and nothing of this view; a block without an id is ignored.
    in.onDelete = [&model](const HeilpraktikerServiceBlock& b) {
      if (b.id) ui::launch(model.deleteServiceBlock(*b.id), &model);
    };
    in.emptyText = emptyText;
    blocks_->setInputs(std::move(in));
  }
  const QList<Treatment> entries = sport ? model.filteredSportTreatments() : model.filteredPhysioTreatments();
  if (table_) {
    TreatmentTableInputs in;
    in.therapyType = sport ? QStringLiteral("sporttherapie") : QStringLiteral("physiotherapie");
    in.treatments = entries;
    in.onDelete = [&model](const Treatment& t) {
      if (t.id) ui::launch(model.deleteTreatment(*t.id), &model);
    };
    in.onImport = importAction;
    in.importRunning = model.importRunning();
    // Forced off for sport, so a practice-wide setting does not bring physiotherapy details into
    // that table.
    in.roomManagementEnabled = !sport && s.roomManagementEnabled;
    in.gkvEnabled = !sport && s.gkvEnabled;
    in.emptyText = emptyText;
    table_->setInputs(in);
  }
  if (compact_)
    refreshCompact(key_ == QLatin1String("heilpraktiker") ? compactBlockRows(model.filteredServiceBlocks())
                                                          : compactTreatmentRows(entries),
                   emptyText, words.portraitTitle, words.portraitPrice, offerImport, importAction);
}

// ---- the page -------------------------------------------------------------------------

LeistungenPage::LeistungenPage(ServiceLocator& locator, Hooks hooks, QWidget* parent)
    : ViewModelPageOf(parent), hooks_(std::move(hooks)), layout_(new QVBoxLayout(this)), locator_(&locator) {
  setObjectName(QStringLiteral("LeistungenRoute"));
  layout_->setContentsMargins(0, 0, 0, 0);
  ServiceLocator* l = &locator;
  // Filled in when no hook was given, so hooks_.can may be called without a test afterwards.
  // Without a registered permission service the answer is no, which hides the insurers' tab.
  if (!hooks_.can) {
    hooks_.can = [l](OfficePermission p) {
      return l->isRegistered<access::PermissionService>() && l->get<access::PermissionService>()->can(p);
    };
  }
  // Copied into a local, so the factory below owns its hooks and does not depend on this page's
  // member.
  const LeistungenViewModel::Hooks modelHooks = hooks_.model;
  build([&locator, modelHooks] { return std::make_unique<LeistungenViewModel>(locator, modelHooks); });
}

LeistungenPage::~LeistungenPage() = default;

// Runs the import from the press to the final toast. The permission is tested again here and not
// only when the button is drawn, and a cancelled file choice leaves no trace because the running
// flag is set only afterwards.
void LeistungenPage::importFees() {
  if (feeImportRunning_ || !mayImportFees()) return;
  std::optional<ui::PickedFile> file = ui::pickFile(this, QString::fromUtf8("Gebührenkatalog importieren"),
                                                    {QStringLiteral("csv"), QStringLiteral("xlsx")});
  if (!file) return;
  feeImportRunning_ = true;
  // Draws the buttons again at once, now with the running label and no action.
  render();
  // The import may outlast the page, so the closing callback holds a QPointer and does nothing
  // once the page is gone. Otherwise it clears the flag and renders, which makes the button usable
  // again.
  QPointer<LeistungenPage> self(this);
  ui::launch(importFeeCatalogueFile(this, locator_->get<BackendClient>(), std::move(*file),
                                    [self] {
                                      if (!self) return;
                                      self->feeImportRunning_ = false;
                                      self->render();
                                    }),
             this);
}

// The cast holds because arrangeTabs stores a BackdropTabHeader in headerWidget_. Before the first
// render the answer is null.
ui::BackdropTabHeader* LeistungenPage::header() const {
  return static_cast<ui::BackdropTabHeader*>(headerWidget_.data());
}

// Finds catalogue views only. The insurers' page is not in views_, so its key gives null just like
// an unknown one.
CatalogueTabView* LeistungenPage::tabView(const QString& key) const {
  for (const auto& v : views_)
    if (v && v->key() == key) return v;
  return nullptr;
}

void LeistungenPage::open(const shell::RouteObject& route) {
  if (hooks_.open) {
    hooks_.open(route);
    return;
  }
  ui::launch(shell::pushRouteFrom(this, route), this);
}

void LeistungenPage::ask(QWidget* context, ui::AppDialogParams params) {
  if (hooks_.ask) {
    hooks_.ask(context, std::move(params));
    return;
  }
  ui::launch(ui::showAppDialog(context, std::move(params)), context);
}

// Leads the tables' requests back to this page, so its own hooks also apply to taps and delete
// questions inside a table. The lambdas hold `this`, and the tables live in views under this page.
TreatmentTable::Hooks LeistungenPage::tableHooks() {
  TreatmentTable::Hooks h;
  h.open = [this](const shell::RouteObject& r) { open(r); };
  h.ask = [this](QWidget* w, ui::AppDialogParams p) { ask(w, std::move(p)); };
  return h;
}

// Gathers the inputs afresh for each render, so a change of team, permission or stock shows up as
// a difference to tabs_.
QList<LeistungenTab> LeistungenPage::tabsNow() const {
  const LeistungenViewModel& m = model();
  return leistungenTabs(m.teamProfessions(), hooks_.can(OfficePermission::officeSettings), m.hasNoPhysioTreatments(),
                        m.hasNoSportTreatments(), m.hasNoServiceBlocks());
}

// Replaces the header when the wanted tabs differ from those shown. With the same keys the views
// and the selected index move to the new header: when the first treatment is added the badge goes
// out, but a user on tab 1 stays on tab 1. With other keys new views are made and the selection
// starts at 0.
void LeistungenPage::arrangeTabs() {
  const QList<LeistungenTab> tabs = tabsNow();
  ui::BackdropTabHeader* header_ = header();
  // Most renders change only the lists, and then the header with its selection and scroll state is
  // left alone.
  if (header_ && tabs == tabs_) return;
  // Other tabs: a header of their own with its own selection; only other
  // badges: the same tab stays shown.
  const bool sameKeys = header_ && leistungenHeaderKey(tabs) == leistungenHeaderKey(tabs_);
  const int shown = sameKeys && header_->controller() ? header_->controller()->index() : 0;
  QList<QPointer<CatalogueTabView>> keep;
  if (sameKeys) {
    for (const auto& v : views_)
      if (v) {
        // removeWidget only takes the view out of the stack; its parent remains the stack.
        // Clearing the parent as well saves it from being deleted together with the old header.
        header_->views()->removeWidget(v);
        v->setParent(nullptr);
      }
    keep = views_;
    if (insurers_) {
      header_->views()->removeWidget(insurers_);
      insurers_->setParent(nullptr);
    }
  } else if (insurers_) {
    // Cleared right after, so the loop below makes a new page if the new tabs include this one
    // instead of taking up the one about to be deleted.
    insurers_->deleteLater();
    insurers_.clear();
  }
  if (header_) {
    header_->hide();
    header_->deleteLater();
  }
  // Assigned only now, since the comparison of keys above needed the previous tabs.
  tabs_ = tabs;
  views_.clear();
  ui::BackdropTabHeaderParams p;
  // Label, badge, key and view are each appended once for every tab, so the same index means the
  // same tab in all four lists.
  for (qsizetype i = 0; i < tabs_.size(); ++i) {
    const LeistungenTab& tab = tabs_[i];
    p.tabs << ui::SectionTab{tab.label, tabIcon(tab.key)};
    p.tabBadges << (tab.badge ? std::optional<ui::NavBadge>(ui::NavBadge{ui::MainNavBadgeTone::error, 1, std::nullopt})
                              : std::nullopt);
    p.tabKeys << tab.key;
    if (tab.key == QLatin1String("berufsgenossenschaften")) {
      // Kept in a member of its own, because it is no CatalogueTabView and takes no part in
      // refresh().
      if (!insurers_) insurers_ = new AccidentInsurersPage(*locator_);
      p.views << insurers_.data();
      continue;
    }
    CatalogueTabView* view = nullptr;
    for (const auto& k : keep)
      if (k && k->key() == tab.key) view = k;
    // A kept view is used again with its widgets; a new one stays empty until render() refreshes
    // it.
    if (!view) view = new CatalogueTabView(*this, tab.key);
    views_ << view;
    p.views << view;
  }
  p.backdropImage = QStringLiteral("assets/images/background/office.webp");
  p.pageKey = kAreaKey;
  p.initialIndex = shown;
  header_ = new ui::BackdropTabHeader(std::move(p), this);
  header_->setObjectName(leistungenHeaderKey(tabs_));
  layout_->addWidget(header_);
  headerWidget_ = header_;
}

// The order matters: arrangeTabs decides which views exist, and the loop fills them, including
// those just created.
void LeistungenPage::render() {
  model().setContext(this);
  arrangeTabs();
  for (const auto& v : views_)
    if (v) v->refresh();
}

void LeistungenPage::resizeEvent(QResizeEvent* e) {
  ViewModelPageOf::resizeEvent(e);
  // Before the first render there are no views to fill. Afterwards a new size may mean a new
  // orientation, which refresh() detects; the tabs do not depend on the size and are left as they
  // are.
  if (hasRendered())
    for (const auto& v : views_)
      if (v) v->refresh();
}

void registerCataloguePages(ServiceLocator& locator) {
  // The factory keeps a reference to the locator, so the locator must outlive the registered
  // route. Each request gets a new page under the parent it names, without hooks.
  shell::registerRoutePage(QString::fromLatin1(shell::LeistungenRoute::kName), [&locator](const shell::RoutePageRequest& r) -> QWidget* {
    return new LeistungenPage(locator, {}, r.parent);
  });
  registerTreatmentEditorPage(locator);
  registerServiceBlockEditorPage(locator);
}

}  // namespace tolvane::practice
