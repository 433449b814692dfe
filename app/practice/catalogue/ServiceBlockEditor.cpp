/*
 * Edits one service block, its name and its ordered fee positions, and stores both. The view model
 * holds the draft in its state; a cell or button of the page calls it, it emits a new state, and
 * render() brings the widgets up to date. A position is identified throughout by the key made from
 * its type and code. Saving stores the block row first, because the position rows need its id, and
 * then replaces the positions as a whole. A text snapshot of name and positions serves as the
 * baseline for unsaved changes.
 */
#include "practice/catalogue/ServiceBlockEditor.h"

#include "core/Json.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "data/client/BackendClient.h"
#include "model/Money.h"
#include "model/TextForm.h"
#include "practice/catalogue/EditorTitle.h"
#include "practice/catalogue/FeePickers.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "shell/routing/RoutePages.h"
#include "ui/ActiveViewTracker.h"
#include "ui/KitServices.h"
#include "ui/Launch.h"
#include "ui/ScreenSeams.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/fields/FormTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/ListTableRows.h"
#include "ui/page/PageFrame.h"
#include "ui/routes/Routes.h"
#include "ui/scopes/Scopes.h"
#include "ui/theme/FontScale.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace tolvane::practice {

// The catalogue appears as its size and the positions as their keys, so the text stays short
// however large the catalogue is.
QString ServiceBlockEditorState::toString() const {
  QStringList positions;
  for (const ServiceBlockPositionDraft& p : items) positions << feePositionKey(p.type, p.code);
  return records::TextForm("ServiceBlockEditorState")
      .add("block", block)
      .add("items", positions.join(QLatin1Char(',')))
      .add("catalog", qint64(catalog.size()))
      .add("isLoadingCatalog", isLoadingCatalog)
      .add("isSaving", isSaving)
      .raw("typedName", typedName.isEmpty() ? QStringLiteral("empty") : QStringLiteral("<set>"))
      .raw("savedSnapshot", savedSnapshot.isEmpty() ? QStringLiteral("empty") : QStringLiteral("<set>"))
      .done();
}

// Makes the present draft the baseline. The snapshot takes its positions from the state, so new
// positions must be emitted before this is called.
void ServiceBlockEditorViewModel::markSaved() {
  ServiceBlockEditorState next = state();
  next.typedName = name_.text();
  next.savedSnapshot = currentSnapshot();
  emit(std::move(next));
}

ServiceBlockEditorViewModel::ServiceBlockEditorViewModel(ServiceLocator& locator,
                                                 std::shared_ptr<const HeilpraktikerServiceBlock> block, Hooks hooks)
    : BaseViewModel(ServiceBlockEditorState{}, locator.get<ui::ToastService>()), hooks_(std::move(hooks)) {
  // The default hooks capture this pointer, so the locator must outlive the view model.
  ServiceLocator* l = &locator;
  if (!hooks_.currentOfficeId) hooks_.currentOfficeId = [l] { return l->get<OfficeService>()->currentOfficeId(); };
  if (!hooks_.storedItems)
    hooks_.storedItems = [l](qint64 id) { return fetchChildRows<HeilpraktikerServiceBlockItem>(*l, id); };
  if (!hooks_.loadCatalog)
    hooks_.loadCatalog = [l]() { return loadHeilpraktikerCatalog(*l->get<BackendClient>()); };
  if (!hooks_.add)
    hooks_.add = [l](HeilpraktikerServiceBlock b) { return l->get<EntityRepository>()->add(std::move(b)); };
  if (!hooks_.update)
    hooks_.update = [l](HeilpraktikerServiceBlock before, HeilpraktikerServiceBlock after) {
      return l->get<EntityRepository>()->updateChanged(before, after);
    };
  if (!hooks_.replaceItems)
    hooks_.replaceItems = [l](qint64 id, QList<HeilpraktikerServiceBlockItem> rows) {
      return l->get<ChildTableRepository>()->replaceChildren(id, std::move(rows));
    };
  if (!hooks_.pickPositions) hooks_.pickPositions = showFeePositionPicker;

  ServiceBlockEditorState s;
  s.block = block;
  emit(std::move(s));
  // Set before the handler below is connected, so filling in the stored name is not handled as
  // typing; markSaved() then carries the name into the state.
  if (block) name_.setText(block->name);
  QObject::connect(&name_, &ui::TextController::changed, this, [this] {
    ServiceBlockEditorState next = state();
    next.typedName = name_.text();
    emit(std::move(next));
  });
  // Before load(), so the editor has a baseline from the start, also for a new block and while the
  // stored positions are still to come.
  markSaved();
  ui::launch(load(), this);
}

ServiceBlockEditorViewModel::~ServiceBlockEditorViewModel() = default;

QCoro::Task<void> ServiceBlockEditorViewModel::load() {
  // Both start at once; each emits a copy of the state as it then is.
  QCoro::Task<void> items = loadItems();
  QCoro::Task<void> catalog = loadCatalog();
  co_await items;
  co_await catalog;
}

QCoro::Task<void> ServiceBlockEditorViewModel::loadItems() {
  const std::shared_ptr<const HeilpraktikerServiceBlock> block = state().block;
  // A new block has no stored rows; the constructor's baseline stays in force.
  if (!block || !block->id) co_return;
  QList<ServiceBlockPositionDraft> items;
  try {
    for (const HeilpraktikerServiceBlockItem& row : hooks_.storedItems(*block->id))
      items << ServiceBlockPositionDraft::fromItem(row);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ loadItems failed: ") + QString::fromUtf8(e.what()));
    co_return;
  }
  // Comes before markSaved(), which reads the state; the other way round the baseline would lack
  // the loaded positions.
  replaceItems(std::move(items));
  // The stored positions are the baseline, with whatever name is typed by now.
  markSaved();
}

QCoro::Task<void> ServiceBlockEditorViewModel::loadCatalog() {
  QPointer<ServiceBlockEditorViewModel> self(this);
  // Emitted before the await, so the page shows the catalogue as loading from the start.
  ServiceBlockEditorState loading = state();
  loading.isLoadingCatalog = true;
  emit(std::move(loading));
  // None means the loading failed; an empty catalogue is a result of its own.
  std::optional<QList<HeilpraktikerCatalogEntry>> catalog;
  try {
    catalog = co_await hooks_.loadCatalog();
  } catch (const std::exception& e) {
    if (!self) co_return;
    log(QStringLiteral("❌ loadCatalog failed: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  // A fresh copy: the state from before the await would undo names typed and positions changed
  // while the catalogue was loading.
  ServiceBlockEditorState done = state();
  // After a failure the former catalogue stays, but the loading flag falls either way, which gives
  // the add button its action back.
  if (catalog) done.catalog = *catalog;
  done.isLoadingCatalog = false;
  emit(std::move(done));
}

// The name comes first, then one array per position: name N with position T 5 at 1050 cents gives
// ["N",["T","5",1050,false]]. The order of the positions counts, and so does a blank at the end of
// the name, as the text is not trimmed here. Position names are left out.
QString ServiceBlockEditorViewModel::currentSnapshot() const {
  Json list = Json::array();
  list.push_back(toStd(name_.text()));
  for (const ServiceBlockPositionDraft& p : state().items)
    list.push_back(Json::array({toStd(p.type), toStd(p.code), p.priceCents, p.isAnalog}));
  return jsonText(list);
}

QSet<QString> ServiceBlockEditorViewModel::presentKeys() const {
  QSet<QString> keys;
  for (const ServiceBlockPositionDraft& p : state().items) keys.insert(feePositionKey(p.type, p.code));
  return keys;
}

// The position edits below all end here, with one emit each.
void ServiceBlockEditorViewModel::replaceItems(QList<ServiceBlockPositionDraft> items) {
  ServiceBlockEditorState s = state();
  s.items = std::move(items);
  emit(std::move(s));
}

// Appends the picked entries in their order and skips keys already there. Everything is collected
// first and emitted once, so the page rebuilds its table once and not per entry.
void ServiceBlockEditorViewModel::addPositions(const QList<HeilpraktikerCatalogEntry>& entries) {
  QSet<QString> keys = presentKeys();
  QList<ServiceBlockPositionDraft> items = state().items;
  for (const HeilpraktikerCatalogEntry& e : entries) {
    const QString key = feePositionKey(e.type, e.code);
    if (keys.contains(key)) continue;
    // Also guards against repeats within the pick: with A present, picking A, B, B adds a single
    // B.
    keys.insert(key);
    ServiceBlockPositionDraft p;
    p.type = e.type;
    p.code = e.code;
    p.name = e.name;
    // The price starts at the upper end of the entry's range: 1000 to 2000 cents gives 2000. The
    // user can change it in the table.
    p.priceCents = e.priceMaxCents;
    p.isAnalog = false;
    items << p;
  }
  replaceItems(std::move(items));
}

// The index comes from a row of the page's table; one outside the present list is ignored.
void ServiceBlockEditorViewModel::removePositionAt(qsizetype index) {
  if (index < 0 || index >= state().items.size()) return;
  QList<ServiceBlockPositionDraft> items = state().items;
  items.removeAt(index);
  replaceItems(std::move(items));
}

void ServiceBlockEditorViewModel::setAnalogAt(qsizetype index, bool analog) {
  if (index < 0 || index >= state().items.size()) return;
  QList<ServiceBlockPositionDraft> items = state().items;
  items[index] = items[index].withAnalog(analog);
  replaceItems(std::move(items));
}

// The page recognises a change of price alone and keeps its rows, so the field being typed in
// stays.
void ServiceBlockEditorViewModel::setPriceAt(qsizetype index, qint64 cents) {
  if (index < 0 || index >= state().items.size()) return;
  QList<ServiceBlockPositionDraft> items = state().items;
  items[index] = items[index].withPrice(cents);
  replaceItems(std::move(items));
}

// Opens the picker with the catalogue and the keys already in the block. Cancelling and picking
// nothing both leave the draft as it is.
QCoro::Task<void> ServiceBlockEditorViewModel::openPositionPicker(QWidget* context) {
  const QSet<QString> keys = presentKeys();
  QPointer<ServiceBlockEditorViewModel> self(this);
  const std::optional<QList<HeilpraktikerCatalogEntry>> picked =
      co_await hooks_.pickPositions(context, state().catalog, keys);
  if (!self || !picked || picked->isEmpty()) co_return;
  // Checks the keys against the state again, so a position that was added while the picker was
  // open is not doubled.
  addPositions(*picked);
}

// Returns true when both the block and its positions are stored. Checks come first, then isSaving
// is raised, then the two writes follow in order; each way out while the view model lives lowers
// the flag again.
QCoro::Task<bool> ServiceBlockEditorViewModel::saveBlock() {
  // No await lies between this check and the raising of the flag, so a second press cannot start a
  // parallel save.
  if (state().isSaving) co_return false;
  // A name of blanks is refused like an empty one, and the trimmed form is what gets stored.
  const QString name = name_.text().trimmed();
  if (name.isEmpty()) {
    toast().showPermissionDenied(page(), QStringLiteral("Bitte einen Namen für den Block eingeben."));
    co_return false;
  }
  if (state().items.isEmpty()) {
    toast().showPermissionDenied(page(), QStringLiteral("Bitte mindestens eine Position ergänzen."));
    co_return false;
  }
  QPointer<ServiceBlockEditorViewModel> self(this);
  ServiceBlockEditorState saving = state();
  saving.isSaving = true;
  emit(std::move(saving));
  const QString failedBlock = QStringLiteral("Leistungsblock konnte nicht gespeichert werden.");
  // Block and positions are taken before the first await, so edits made during the save do not mix
  // into the rows being written.
  const std::shared_ptr<const HeilpraktikerServiceBlock> known = state().block;
  const QList<ServiceBlockPositionDraft> positions = state().items;
  // Sets the block and lowers isSaving in one emit, on a copy of the state as it then is. It uses
  // the view model, so it may be called only after the self check.
  const auto finish = [this](std::shared_ptr<const HeilpraktikerServiceBlock> block) {
    ServiceBlockEditorState s = state();
    s.block = std::move(block);
    s.isSaving = false;
    emit(std::move(s));
  };
  try {
    const qint64 officeId = hooks_.currentOfficeId();
    std::optional<HeilpraktikerServiceBlock> saved;
    // Without a known block a row is added, and the returned one is expected to carry the new id;
    // otherwise a copy of the known row with the new name is compared against it.
    if (!known) {
      HeilpraktikerServiceBlock fresh;
      fresh.name = name;
      fresh.officeId = officeId;
      fresh.deleted = false;
      saved = co_await hooks_.add(std::move(fresh));
    } else {
      HeilpraktikerServiceBlock copy = *known;
      copy.name = name;
      // A false result leaves `saved` empty, which the check below treats as a failed save.
      if (co_await hooks_.update(*known, copy)) saved = std::move(copy);
    }
    if (!self) co_return false;
    // Without an id the position rows could not name their block, so nothing more is written.
    if (!saved || !saved->id) {
      toast().showError(page(), failedBlock);
      // The block stays what it was, so the next attempt takes the same path, add or update,
      // again.
      finish(known);
      co_return false;
    }
    auto savedBlock = std::make_shared<const HeilpraktikerServiceBlock>(*saved);
    QList<HeilpraktikerServiceBlockItem> rows;
    for (qsizetype i = 0; i < positions.size(); ++i) {
      const ServiceBlockPositionDraft& p = positions[i];
      HeilpraktikerServiceBlockItem row;
      row.blockId = *saved->id;
      row.officeId = officeId;
      row.type = p.type;
      row.code = p.code;
      row.name = p.name;
      row.priceCents = p.priceCents;
      row.isAnalog = p.isAnalog;
      // The place in the draft becomes the stored order: three positions get 0, 1 and 2.
      row.sortOrder = i;
      row.deleted = false;
      rows << row;
    }
    // The full list is handed over, not the differences; a removed position is simply missing from
    // it.
    const bool stored = co_await hooks_.replaceItems(*saved->id, std::move(rows));
    // The rows are written even if the editor has closed meanwhile, so the true result is
    // returned, without a toast.
    if (!self) co_return stored;
    if (!stored) {
      // The block row is stored: the next save updates it.
      toast().showError(page(), QStringLiteral("Positionen konnten nicht gespeichert werden."));
      finish(savedBlock);
      co_return false;
    }
    toast().showInfo(page(), QStringLiteral("Leistungsblock „") + name + QStringLiteral("“ gespeichert."));
    finish(savedBlock);
    markSaved();
    co_return true;
  } catch (...) {
    // Keeps the exception for the toast; it is thrown again below just to get a text for the log.
    const std::exception_ptr failure = std::current_exception();
    if (!self) co_return false;
    QString what;
    try {
      std::rethrow_exception(failure);
    } catch (const std::exception& e) {
      what = QString::fromUtf8(e.what());
    } catch (...) {
      // What was thrown need not derive from std::exception and then has no text of its own.
      what = QStringLiteral("unknown error");
    }
    log(QStringLiteral("❌ saveBlock failed: ") + what);
    toast().showError(page(), failedBlock, failure);
    ServiceBlockEditorState s = state();
    // Without this reset each later save would end at the first check.
    s.isSaving = false;
    emit(std::move(s));
    co_return false;
  }
}

// ---- the price cell ------------------------------------------------------------------

ServicePositionPriceField::ServicePositionPriceField(qint64 priceCents, std::function<void(qint64)> onChanged,
                                                     QWidget* parent)
    : QWidget(parent) {
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(0, 0, 0, 0);
  // The text is set before the handler at the end is connected, so creating the field does not
  // report a change of price.
  controller_.setText(formatCentsPlain(priceCents));
  ui::FormTextFieldParams p;
  p.label = QStringLiteral("Preis (€)");
  p.controller = &controller_;
  p.validator = validateEuroAmount;
  p.textColor = ui::onPrimaryColor(this);
  p.cursorColor = ui::onPrimaryColor(this);
  field_ = new ui::FormTextField(p, this);
  // Limits the characters, not the form: "1,,2" can be typed, and it is left to validateEuroAmount
  // to judge the amount. Static, so the pattern is built once for all price cells.
  static const QRegularExpression money(QStringLiteral("[0-9,.]*"));
  if (QLineEdit* edit = field_->lineEdit()) {
    edit->setValidator(new QRegularExpressionValidator(money, field_));
    edit->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
  }
  line->addWidget(field_);
  // Reports at each change of the text, not on leaving the field, so the state follows half-typed
  // amounts too.
  QObject::connect(&controller_, &ui::TextController::changed, this,
                   [this, onChanged = std::move(onChanged)] { onChanged(parseEuroToCentsOrZero(controller_.text())); });
}

// ---- the page ------------------------------------------------------------------------

namespace {

constexpr ui::IconGlyph kPositionsAddIcon{0xE145};

// The range comes from the catalogue, not from the position, so it shows a dash until the
// catalogue has loaded, and also for a key the catalogue does not have.
QString rangeText(const QList<HeilpraktikerCatalogEntry>& catalog, const QString& key) {
  for (const HeilpraktikerCatalogEntry& e : catalog)
    if (feePositionKey(e.type, e.code) == key)
      return formatEuroPlain(e.priceMinCents) + QStringLiteral(" – ") + formatEuroPlain(e.priceMaxCents);
  return QStringLiteral("–");
}

}  // namespace

ServiceBlockEditorPage::ServiceBlockEditorPage(ServiceLocator& locator,
                                               std::shared_ptr<const HeilpraktikerServiceBlock> block,
                                               ServiceBlockEditorViewModel::Hooks hooks, QWidget* parent)
    : ViewModelPageOf(parent), routeHadBlock_(block != nullptr) {
  setObjectName(QStringLiteral("service_block_") +
                (block && block->id ? QString::number(*block->id) : QStringLiteral("null")));
  build([&locator, block, hooks] { return std::make_unique<ServiceBlockEditorViewModel>(locator, block, hooks); });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 16, 24, 16);
  outer->setSpacing(12);
  // The trail: a stored block joins it under its id, labelled with its name.
  crumbSlot_ = new QWidget(this);
  crumbSlot_->setObjectName(QStringLiteral("service_block_trail"));
  auto* crumbLine = new QHBoxLayout(crumbSlot_);
  crumbLine->setContentsMargins(0, 0, 0, 0);
  crumbSlot_->hide();
  outer->addWidget(crumbSlot_);
  const ui::KitServices& kit = ui::installedKitServices();
  // Both are weak references and may give null; the trail code below tests the tracker before
  // using it.
  tracker_ = kit.viewTracker.lock();
  router_ = kit.router.lock();
  // A new block gets no key, and a later save does not supply one, so it stays without a trail
  // entry of its own while this page is open.
  if (block && block->id) {
    trailKey_ = QStringLiteral("service_block_") + QString::number(*block->id);
    trailLabel_ = block->name;
  }
  if (tracker_) {
    if (trailKey_) trail_ = new ui::TrailRegistration(this, tracker_, router_, trailKey_, trailLabel_);
    // Changes made to the trail by other pages also redraw the crumbs here. The QPointer covers a
    // change that arrives after the page has gone.
    trailChanges_ = tracker_->changes().listen([self = QPointer<ServiceBlockEditorPage>(this)](const ui::TrailChanged&) {
      if (self) self->rebuildBreadcrumbs();
    });
  }
  auto* head = new QHBoxLayout();
  head->addWidget(new ui::BackIconButton({}, this));
  title_ = editorTitleLabel(this);
  QPalette titlePalette = title_->palette();
  titlePalette.setColor(QPalette::WindowText, ui::onPrimaryColor(this));
  title_->setPalette(titlePalette);
  head->addWidget(title_, 1);
  // Keeps the add button's place in the head line, since render() replaces the button itself.
  addSlot_ = new QWidget(this);
  auto* slotLine = new QHBoxLayout(addSlot_);
  slotLine->setContentsMargins(0, 0, 0, 0);
  head->addWidget(addSlot_);
  ui::ButtonParams save;
  save.label = QStringLiteral("Speichern");
  save.icon = ui::icons::save;
  save.onPressed = [this] { ui::launch(saveAction(), this); };
  saveButton_ = ui::makeFilledButton(save, this);
  saveButton_->setObjectName(QStringLiteral("service_block_save"));
  head->addWidget(saveButton_);
  outer->addLayout(head);

  ui::FormTextFieldParams name;
  name.label = QStringLiteral("Name (z. B. Erstbehandlung Akupunktur)");
  name.controller = &model().nameController();
  name.textColor = ui::onPrimaryColor(this);
  name.cursorColor = ui::onPrimaryColor(this);
  nameField_ = new ui::FormTextField(name, this);
  nameField_->setObjectName(QStringLiteral("service_block_name"));
  outer->addWidget(nameField_);

  hint_ = new QLabel(QStringLiteral("Noch keine Positionen. Füge über „Positionen hinzufügen“ GebüH/GOÄ-Ziffern hinzu."),
                     this);
  hint_->setObjectName(QStringLiteral("service_block_empty"));
  hint_->setWordWrap(true);
  QPalette hintPalette = hint_->palette();
  hintPalette.setColor(QPalette::WindowText, ui::onPrimaryColor(this));
  hint_->setPalette(hintPalette);
  outer->addWidget(hint_);

  table_ = new QWidget(this);
  table_->setObjectName(QStringLiteral("service_block_positions"));
  auto* tableColumn = new QVBoxLayout(table_);
  tableColumn->setContentsMargins(0, 0, 0, 0);
  tableColumn->setSpacing(0);
  const auto column = [](QString label, double flex, std::optional<int> width) {
    ui::ListTableColumn c;
    c.label = std::move(label);
    c.flex = flex;
    if (width) c.fixedWidth = *width;
    return c;
  };
  // The flex values 2 and 3 and the widths 120, 120 and 70 are repeated for the cells in
  // rebuildTable(); changing one side alone puts the header out of line with the rows.
  const QList<ui::ListTableColumn> columns{column(QStringLiteral("Ziffer"), 2, std::nullopt),
                                           column(QStringLiteral("Bezeichnung"), 3, std::nullopt),
                                           column(QStringLiteral("Rahmen"), 0, 120),
                                           column(QStringLiteral("Preis"), 0, 120),
                                           column(QStringLiteral("Analog"), 0, 70),
                                           column(QString(), 0, 48)};
  // The header and the rows keep the kit's on-primary text: the page stands on the dark backdrop.
  header_ = new ui::ListTableHeader(columns, table_);
  tableColumn->addWidget(header_);
  QScrollArea* scroll = ui::makeListTableScrollArea(table_, rows_);
  tableColumn->addWidget(scroll, 1);
  outer->addWidget(table_, 1);
  outer->addStretch(0);

  // The question is put to the model when the guard asks, not now, so it sees the draft of that
  // moment.
  guard_ = new ui::UnsavedChangesGuard(this, [this] { return model().hasUnsavedChanges(); });
}

ServiceBlockEditorPage::~ServiceBlockEditorPage() = default;

QString ServiceBlockEditorPage::title() const {
  // Decided by how the page was opened: after the first save of a new block the title still says
  // "erstellen".
  return routeHadBlock_ ? QStringLiteral("Leistungsblock bearbeiten") : QStringLiteral("Leistungsblock erstellen");
}

// Null for a key without a row, as the map then gives an empty pointer.
ServicePositionPriceField* ServiceBlockEditorPage::priceField(const QString& key) const {
  return prices_.value(key).data();
}

QList<ui::ListTableRow*> ServiceBlockEditorPage::positionRows() const {
  QList<ui::ListTableRow*> out;
  // The layout also holds an entry that is no row; the cast leaves it out.
  for (int i = 0; i < rows_->count(); ++i)
    if (auto* row = qobject_cast<ui::ListTableRow*>(rows_->itemAt(i)->widget())) out << row;
  return out;
}

// Runs on each render and on each change of the trail, and builds the crumbs anew from the
// tracker.
void ServiceBlockEditorPage::rebuildBreadcrumbs() {
  // The label is the stored block's name as the state holds it (a save renames it).
  const QString label = trailKey_ && state().block ? state().block->name : trailLabel_;
  if (trail_ && label != trailLabel_) trail_->update(trailKey_, label);
  trailLabel_ = label;
  std::optional<QList<ui::BreadcrumbItem>> items;
  if (tracker_)
    items = ui::scaffoldBreadcrumbs(*tracker_, trailKey_, trailKey_ ? trailLabel_ : QString(),
                                    [router = std::weak_ptr<ui::ScreenRouter>(router_)] {
                                      // Back to the first page of the section.
                                      if (auto r = router.lock()) ui::popBackTo(*r, 1);
                                    });
  // Hidden at once so the old and the new crumbs do not show together; deleted later because a
  // press on one of them may have led here.
  if (breadcrumbs_) {
    breadcrumbs_->hide();
    breadcrumbs_->deleteLater();
    breadcrumbs_ = nullptr;
  }
  if (items) {
    breadcrumbs_ = new ui::Breadcrumbs(*items, crumbSlot_);
    crumbSlot_->layout()->addWidget(breadcrumbs_);
  }
  crumbSlot_->setVisible(items.has_value());
}

void ServiceBlockEditorPage::render() {
  title_->setText(title());
  rebuildBreadcrumbs();
  const bool loading = state().isLoadingCatalog;
  // The button is built again when the loading state turns, not at each letter typed into the
  // name.
  if (addBuiltFor_ != loading) {
    addBuiltFor_ = loading;
    if (addButton_) {
      addButton_->hide();
      addButton_->deleteLater();
    }
    ui::ButtonParams add;
    add.label = loading ? QStringLiteral("Lade Katalog…") : QStringLiteral("Positionen hinzufügen");
    add.icon = kPositionsAddIcon;
    // While the catalogue loads the button has no action, so the picker cannot open on an
    // incomplete catalogue.
    if (!loading) add.onPressed = [this] { ui::launch(model().openPositionPicker(this), this); };
    addButton_ = ui::makeOutlineButton(add, addSlot_);
    addButton_->setObjectName(QStringLiteral("service_block_add_positions"));
    addSlot_->layout()->addWidget(addButton_);
  }
  const bool empty = state().items.isEmpty();
  hint_->setVisible(empty);
  table_->setVisible(!empty);
  rebuildTable();
}

// Brings the rows in line with the state, either by leaving them alone or by building all of them
// anew. Price cells are carried over by key, so text and cursor survive a rebuild caused by
// another row.
void ServiceBlockEditorPage::rebuildTable() {
  const QList<ServiceBlockPositionDraft>& items = state().items;
  QStringList keys;
  for (const ServiceBlockPositionDraft& p : items) keys << feePositionKey(p.type, p.code);
  // Typing a price changes the state but not the table: the rows stay, so the field keeps its focus.
  const auto sameButPrices = [&] {
    // The catalogue is compared because the range column is drawn from it; when it arrives, the
    // rows must be rebuilt.
    if (keys != builtKeys_ || state().catalog != builtCatalog_ || items.size() != builtItems_.size()) return false;
    for (qsizetype i = 0; i < items.size(); ++i)
      if (items[i].isAnalog != builtItems_[i].isAnalog || items[i].name != builtItems_[i].name) return false;
    return true;
  };
  if (sameButPrices()) {
    // A price going from 1000 to 1200 cents ends here: the rows stay and the remembered items take
    // over the new price.
    builtItems_ = items;
    return;
  }
  builtKeys_ = keys;
  builtCatalog_ = state().catalog;
  builtItems_ = items;
  // Rows go at once and are deleted later: the delete button's own press may have asked for this.
  while (rows_->count() > 1) {
    // takeAt() hands over the layout item but not its widget, so the two are deleted separately.
    // The loop leaves the last entry, which is no row, in place.
    QLayoutItem* item = rows_->takeAt(0);
    if (QWidget* w = item->widget()) {
      // The price cells live on; everything else goes.
      for (const QPointer<ServicePositionPriceField>& price : std::as_const(prices_))
        if (price && w->isAncestorOf(price)) price->setParent(nullptr);
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QHash<QString, QPointer<ServicePositionPriceField>> kept;
  ServiceBlockEditorViewModel& m = model();
  for (qsizetype i = 0; i < items.size(); ++i) {
    const ServiceBlockPositionDraft& p = items[i];
    const QString key = keys[i];
    ui::ListTableRowParams rp;
    const auto cell = [](QString text, double flex, std::optional<int> width = std::nullopt) {
      ui::ListTableCell c;
      c.text = std::move(text);
      c.flex = flex;
      if (width) c.fixedWidth = *width;
      return c;
    };
    rp.cells << cell(p.type + QLatin1Char(' ') + p.code, 2) << cell(p.name, 3)
             << cell(rangeText(state().catalog, key), 0, 120);
    // A cell that is reused keeps the text as typed; the price from the state is used just for a
    // new cell.
    QPointer<ServicePositionPriceField> price = prices_.value(key);
    if (!price)
      price = new ServicePositionPriceField(p.priceCents, [&m, key](qint64 cents) {
        // By key: the row's index may have moved since the cell was made.
        const QList<ServiceBlockPositionDraft>& now = m.state().items;
        // If the position has been removed meanwhile, no key matches and the report is dropped.
        for (qsizetype j = 0; j < now.size(); ++j)
          if (feePositionKey(now[j].type, now[j].code) == key) {
            m.setPriceAt(j, cents);
            return;
          }
      });
    price->setObjectName(QStringLiteral("price_") + key);
    kept.insert(key, price);
    ui::ListTableCell priceCell;
    priceCell.child = price;
    priceCell.fixedWidth = 120;
    rp.cells << priceCell;
    ui::ListTableCell analog;
    // An index is enough here and for the delete button: both are made anew whenever the set or
    // order of positions changes. The price cell outlives such rebuilds and therefore looks its
    // position up by key.
    analog.child = new ui::CheckboxRow(p.isAnalog, [&m, i](bool v) { m.setAnalogAt(i, v); },
                                       ui::AppSurface(this) == ui::Surface::dark);
    analog.child->setObjectName(QStringLiteral("analog_") + key);
    analog.fixedWidth = 70;
    rp.cells << analog;
    ui::ListTableCell remove;
    remove.deleteButton = true;
    remove.tooltip = QStringLiteral("Position entfernen");
    remove.onPressed = [&m, i] { m.removePositionAt(i); };
    rp.cells << remove;
    auto* row = new ui::ListTableRow(rp);
    row->setObjectName(key);
    // Goes in before the closing entry of the layout, so rows and positions have the same index.
    rows_->insertWidget(int(i), row);
  }
  // Cells of removed positions were detached from their rows above, so deleting the row does not
  // take them along; they have to be deleted here.
  for (auto it = prices_.begin(); it != prices_.end(); ++it)
    if (it.value() && !kept.contains(it.key())) it.value()->deleteLater();
  prices_ = std::move(kept);
}

// Closes the page after a full save; after a failed one it stays open with the draft. By the time
// it closes, saveBlock() has renewed the baseline.
QCoro::Task<void> ServiceBlockEditorPage::saveAction() {
  QPointer<ServiceBlockEditorPage> self(this);
  const bool stored = co_await model().saveBlock();
  // The page may have gone during the save, and closing it would then touch a deleted widget.
  if (!stored || !self) co_return;
  ui::closeEditorPage(this, onClose);
}

void registerServiceBlockEditorPage(ServiceLocator& locator) {
  // The factory runs at each opening of the route and holds the locator by reference, so the
  // locator must outlive the registration.
  shell::registerRoutePage(QString::fromLatin1(shell::ServiceBlockEditorRoute::kName),
                           [&locator](const shell::RoutePageRequest& r) -> QWidget* {
                             const auto* args = r.route.argsAs<shell::ServiceBlockEditorRouteArgs>();
                             // A route without arguments opens the editor for a new block. The
                             // empty hooks passed below select the defaults.
                             std::shared_ptr<const HeilpraktikerServiceBlock> block = args ? args->block : nullptr;
                             return new ServiceBlockEditorPage(locator, std::move(block), {},
                                                               r.parent);
                           });
}

}  // namespace tolvane::practice
