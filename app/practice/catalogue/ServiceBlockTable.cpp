#include "practice/catalogue/ServiceBlockTable.h"

#include "model/Money.h"
#include "practice/catalogue/CatalogueTableParts.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/theme/Icons.h"
#include "ui/theme/Theme.h"

#include <QFrame>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace tolvane::practice {

namespace {
constexpr ui::IconGlyph kServiceBlockIcon{0xE1BD};  // widgets
}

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
  header_ = new ui::ListTableHeader({column(QStringLiteral("Leistungsblöcke"), 1, std::nullopt),
                                     column(QStringLiteral("Positionen"), 3, std::nullopt),
                                     column(QStringLiteral("Gesamtpreis"), 0, 120), column(QString(), 0, 48)},
                                    this);
  layout_->addWidget(header_);
  scroll_ = makeCatalogueRowsArea(this, rowsLayout_);
  layout_->addWidget(scroll_, 1);

  emptyBox_ = new QWidget(this);
  auto* emptyColumn = new QVBoxLayout(emptyBox_);
  emptyColumn->setContentsMargins(16, 32, 16, 16);
  emptyColumn->setSpacing(12);
  auto* icon = new QLabel(ui::iconText(kServiceBlockIcon), emptyBox_);
  icon->setFont(ui::iconFont(ui::IconStyle::outlined, 40));
  QPalette iconPalette = icon->palette();
  iconPalette.setColor(QPalette::WindowText, ui::primaryColor(this));
  icon->setPalette(iconPalette);
  emptyColumn->addWidget(icon, 0, Qt::AlignHCenter);
  empty_ = new QLabel(emptyBox_);
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setWordWrap(true);
  QPalette palette = empty_->palette();
  palette.setColor(QPalette::WindowText, ui::onPrimaryColor(this));
  empty_->setPalette(palette);
  emptyColumn->addWidget(empty_);
  emptyColumn->addStretch(1);
  layout_->addWidget(emptyBox_, 1);
  emptyBox_->hide();
}

ServiceBlockTable::~ServiceBlockTable() = default;

void ServiceBlockTable::setInputs(ServiceBlockTableInputs inputs) {
  inputs_ = std::move(inputs);
  // Gone from the layout at once; deleted later, since a row's own tap may have asked for this.
  for (ui::ListTableRow* r : rows_) {
    r->hide();
    r->deleteLater();
  }
  for (QWidget* d : dividers_) {
    d->hide();
    d->deleteLater();
  }
  rows_.clear();
  dividers_.clear();
  const bool empty = inputs_.blocks.isEmpty();
  header_->setVisible(!empty);
  scroll_->setVisible(!empty);
  emptyBox_->setVisible(empty);
  empty_->setText(inputs_.emptyText);
  if (empty) return;
  const QHash<qint64, QList<HeilpraktikerServiceBlockItem>> groups = itemsByBlock(inputs_.items);
  int at = 0;
  for (qsizetype i = 0; i < inputs_.blocks.size(); ++i) {
    const HeilpraktikerServiceBlock block = inputs_.blocks[i];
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
    remove.onPressed = [this, block] { askDelete(block); };
    p.cells << remove;
    p.onTap = [this, block] { openBlock(block); };
    auto* row = new ui::ListTableRow(p);
    row->setObjectName(QStringLiteral("service_block_") + (block.id ? QString::number(*block.id) : QStringLiteral("null")));
    rowsLayout_->insertWidget(at++, row);
    rows_ << row;
    if (i + 1 < inputs_.blocks.size()) {
      QFrame* divider = makeCatalogueRowDivider();
      rowsLayout_->insertWidget(at++, divider);
      dividers_ << divider;
    }
  }
}

void ServiceBlockTable::askDelete(const HeilpraktikerServiceBlock& block) {
  const auto onDelete = inputs_.onDelete;
  ui::AppDialogParams params = serviceBlockDeleteDialog(block, [onDelete, block] {
    if (onDelete) onDelete(block);
  });
  if (hooks_.ask) {
    hooks_.ask(this, std::move(params));
    return;
  }
  ui::launch(ui::showAppDialog(this, std::move(params)), this);
}

void ServiceBlockTable::openBlock(const HeilpraktikerServiceBlock& block) {
  shell::ServiceBlockEditorRouteArgs args;
  args.block = std::make_shared<const HeilpraktikerServiceBlock>(block);
  const shell::ServiceBlockEditorRoute route(std::move(args));
  if (hooks_.open) {
    hooks_.open(route);
    return;
  }
  ui::launch(shell::pushRouteFrom(this, route), this);
}

}  // namespace tolvane::practice
