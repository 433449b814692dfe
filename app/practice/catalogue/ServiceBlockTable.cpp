/*
 * Turns the block and position lists handed in by the page into table rows, or into an empty box
 * when there are no blocks. Each call of setInputs regroups the positions by block and builds the
 * rows again from nothing, so no row outlives the inputs it was built from. The name and total
 * columns come from the free functions, which work on one block's group at a time. Taps and delete
 * presses go out through the hooks given at construction, and the delete operation runs only from
 * the dialog's confirm callback.
 */
#include "practice/catalogue/ServiceBlockTable.h"

#include "model/Money.h"
#include "practice/catalogue/CatalogueTableParts.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/feedback/Dialog.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::practice {

namespace {
constexpr ui::IconGlyph kServiceBlockIcon{0xE1BD};  // widgets
}

// A block whose positions are all deleted gets no key at all, so look groups up with value(),
// which then gives an empty list.
QHash<qint64, QList<HeilpraktikerServiceBlockItem>> itemsByBlock(const QList<HeilpraktikerServiceBlockItem>& items) {
  QHash<qint64, QList<HeilpraktikerServiceBlockItem>> out;
  for (const HeilpraktikerServiceBlockItem& item : items)
    if (!item.deleted) out[item.blockId] << item;
  return out;
}

QString serviceBlockPositionsText(const QList<HeilpraktikerServiceBlockItem>& items) {
  QStringList names;
  for (const HeilpraktikerServiceBlockItem& item : items)
    if (!item.name.isEmpty()) names << item.name;
  return names.join(QStringLiteral(", "));
}

// Sums every row it is given, deleted ones too, so pass a group from itemsByBlock. Prices of 1250
// and 800 cents give 2050; an empty list gives 0.
qint64 serviceBlockTotalCents(const QList<HeilpraktikerServiceBlockItem>& items) {
  qint64 total = 0;
  for (const HeilpraktikerServiceBlockItem& item : items) total += item.priceCents;
  return total;
}

ui::AppDialogParams serviceBlockDeleteDialog(const HeilpraktikerServiceBlock& block, std::function<void()> onConfirm) {
  return ui::confirmDeleteDialogParams(
      QStringLiteral("Leistungsblock löschen"),
      QStringLiteral("Möchtest du den Leistungsblock ") + block.name + QStringLiteral(" wirklich löschen?"),
      std::move(onConfirm));
}

ServiceBlockTable::ServiceBlockTable(Hooks hooks, QWidget* parent)
    : QWidget(parent), hooks_(std::move(hooks)), layout_(new QVBoxLayout(this)) {
  setObjectName(QStringLiteral("ServiceBlockTable"));
  layout_->setContentsMargins(0, 0, 0, 0);
  layout_->setSpacing(0);
  const auto column = [](QString label, double flex, std::optional<double> width) {
    ui::ListTableColumn c;
    c.label = std::move(label);
    c.flex = flex;
    c.fixedWidth = width;
    return c;
  };
  // The flex values and the 120 width are repeated in the row cells in setInputs; change both
  // together or the columns no longer line up.
  header_ = new ui::ListTableHeader({column(QStringLiteral("Leistungsblöcke"), 1, std::nullopt),
                                     column(QStringLiteral("Positionen"), 3, std::nullopt),
                                     column(QStringLiteral("Gesamtpreis"), 0, 120), column(QString(), 0, 48)},
                                    this);
  layout_->addWidget(header_);
  QVBoxLayout* rowsColumn = nullptr;
  scroll_ = ui::makeListTableScrollArea(this, rowsColumn);
  rows_.setColumn(rowsColumn, [] { return ui::makeListTableDivider(); });
  layout_->addWidget(scroll_, 1);

  const CatalogueEmptyBox emptyBox = makeCatalogueEmptyBox(this);
  showCatalogueEmptyIcon(emptyBox.icon, kServiceBlockIcon, this);
  emptyBox_ = emptyBox.box;
  empty_ = emptyBox.text;
  layout_->addWidget(emptyBox_, 1);
}

ServiceBlockTable::~ServiceBlockTable() = default;

void ServiceBlockTable::setInputs(ServiceBlockTableInputs inputs) {
  inputs_ = std::move(inputs);
  // Must come before the early return below, or the rows of the previous inputs would stay in the
  // hidden list.
  rows_.clear();
  const bool empty = inputs_.blocks.isEmpty();
  header_->setVisible(!empty);
  scroll_->setVisible(!empty);
  emptyBox_->setVisible(empty);
  empty_->setText(inputs_.emptyText);
  if (empty) return;
  const QHash<qint64, QList<HeilpraktikerServiceBlockItem>> groups = itemsByBlock(inputs_.items);
  for (const HeilpraktikerServiceBlock& block : inputs_.blocks) {
    // A block without an id can't own position rows, so it shows no names and a total of 0.
    const QList<HeilpraktikerServiceBlockItem> items = block.id ? groups.value(*block.id) : QList<HeilpraktikerServiceBlockItem>{};
    const auto cell = [](QString text, double flex, std::optional<double> width = std::nullopt) {
      ui::ListTableCell c;
      c.text = std::move(text);
      c.flex = flex;
      c.fixedWidth = width;
      return c;
    };
    ui::ListTableRowParams p;
    p.cells << cell(block.name, 1) << cell(serviceBlockPositionsText(items), 3)
            << cell(formatEuroPlain(serviceBlockTotalCents(items)), 0, 120);
    ui::ListTableCell remove;
    remove.deleteButton = true;
    remove.tooltip = QStringLiteral("Leistungsblock löschen");
    // The lambdas copy the block, because the loop reference is long gone when the user clicks.
    remove.onPressed = [this, block] { askDelete(block); };
    p.cells << remove;
    p.onTap = [this, block] { openBlock(block); };
    // A block with id 7 gets the key "service_block_7"; blocks without an id all share
    // "service_block_null".
    rows_.add(std::move(p),
              QStringLiteral("service_block_") + (block.id ? QString::number(*block.id) : QStringLiteral("null")));
  }
}

void ServiceBlockTable::askDelete(const HeilpraktikerServiceBlock& block) {
  // Copied out so that the confirm callback needs neither this table nor its current inputs, which
  // setInputs may replace while the dialog is open.
  const auto onDelete = inputs_.onDelete;
  ui::AppDialogParams params = serviceBlockDeleteDialog(block, [onDelete, block] {
    if (onDelete) onDelete(block);
  });
  askThroughHooks(hooks_, this, std::move(params));
}

void ServiceBlockTable::openBlock(const HeilpraktikerServiceBlock& block) {
  shell::ServiceBlockEditorRouteArgs args;
  // The route gets its own immutable copy, independent of the row it was opened from.
  args.block = std::make_shared<const HeilpraktikerServiceBlock>(block);
  const shell::ServiceBlockEditorRoute route(std::move(args));
  openThroughHooks(hooks_, this, route);
}

}  // namespace tolvane::practice
