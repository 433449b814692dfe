#pragma once
// The practice's Heilpraktiker service blocks on the services page: each
// block with the names of its live positions and their total, a row opens
// the block in its editor, the delete button asks first. It reads and
// writes no data: the page hands it the blocks, the position rows and the
// delete operation. UI thread only.

#include "model/Catalogue.h"
#include "practice/catalogue/CatalogueTableParts.h"
#include "ui/page/ListTableRows.h"

#include <QHash>
#include <QWidget>

#include <functional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvane::shell {
struct RouteObject;
}
namespace tolvane::ui {
class ListTableHeader;
class ListTableRow;
struct AppDialogParams;
}  // namespace tolvane::ui

namespace tolvane::practice {

// The live positions of each block, in the given order.
QHash<qint64, QList<HeilpraktikerServiceBlockItem>> itemsByBlock(const QList<HeilpraktikerServiceBlockItem>& items);
// The positions' names (empty ones left out) joined with ", ".
QString serviceBlockPositionsText(const QList<HeilpraktikerServiceBlockItem>& items);
qint64 serviceBlockTotalCents(const QList<HeilpraktikerServiceBlockItem>& items);

// The confirmation before a block is deleted.
ui::AppDialogParams serviceBlockDeleteDialog(const HeilpraktikerServiceBlock& block, std::function<void()> onConfirm);

struct ServiceBlockTableInputs {
  QList<HeilpraktikerServiceBlock> blocks;
  QList<HeilpraktikerServiceBlockItem> items;
  std::function<void(const HeilpraktikerServiceBlock&)> onDelete;
  QString emptyText;
};

class ServiceBlockTable : public QWidget {
  Q_OBJECT
 public:
  using Hooks = CatalogueTableHooks;
  explicit ServiceBlockTable(Hooks hooks = {}, QWidget* parent = nullptr);
  ~ServiceBlockTable() override;

  void setInputs(ServiceBlockTableInputs inputs);
  QList<ui::ListTableRow*> rows() const { return rows_.rows(); }
  int dividerCount() const { return rows_.dividerCount(); }
  QLabel* emptyText() const { return empty_; }
  ui::ListTableHeader* header() const { return header_; }

 private:
  void askDelete(const HeilpraktikerServiceBlock& block);
  void openBlock(const HeilpraktikerServiceBlock& block);
  Hooks hooks_;
  ServiceBlockTableInputs inputs_;
  QVBoxLayout* layout_;
  ui::ListTableHeader* header_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  ui::ListTableRows rows_;
  QWidget* emptyBox_ = nullptr;
  QLabel* empty_ = nullptr;
};

}  // namespace tolvane::practice
