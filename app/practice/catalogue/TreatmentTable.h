#pragma once
// The table of the treatments of one therapy type on the services page:
// a header pinned over the rows, sorting by column (a new column first
// descending, the same column again flips), a row opens the treatment in
// the editor, the delete button asks first, and an empty list shows its
// text with the default import. It reads and writes no data: the page
// hands it the list and the operations. UI thread only.

#include "model/Catalogue.h"
#include "practice/catalogue/CatalogueTableParts.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRows.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace tolvane::shell {
struct RouteObject;
}
namespace tolvane::ui {
class ListTableRow;
struct AppDialogParams;
}  // namespace tolvane::ui

namespace tolvane::practice {

// "name", "shortName", "price", "gkvCoPayment"; none: the given order.
struct TreatmentSort {
  std::optional<QString> column;
  bool ascending = false;
  bool operator==(const TreatmentSort&) const = default;
};

// A sorted copy (the list itself without a column): names and short names
// by code unit, case-sensitive; a missing co-payment counts as 2^30 cents.
QList<Treatment> sortedTreatments(const QList<Treatment>& treatments, const TreatmentSort& sort);

// "Sporttherapie" for sport therapy, else "Behandlung".
QString treatmentWord(const QString& therapyType);

// The confirmation before a treatment is deleted.
ui::AppDialogParams treatmentDeleteDialog(const QString& therapyType, const Treatment& treatment,
                                          std::function<void()> onConfirm);

struct TreatmentTableInputs {
  QString therapyType = QStringLiteral("physiotherapie");
  QList<Treatment> treatments;
  std::function<void(const Treatment&)> onDelete;
  std::function<void()> onImport;
  bool importRunning = false;  // the import button shows it is busy
  bool roomManagementEnabled = false;
  bool gkvEnabled = false;
  QString emptyText;
};

class TreatmentTable : public QWidget {
  Q_OBJECT
 public:
  using Hooks = CatalogueTableHooks;
  explicit TreatmentTable(Hooks hooks = {}, QWidget* parent = nullptr);
  ~TreatmentTable() override;

  void setInputs(TreatmentTableInputs inputs);
  const TreatmentTableInputs& inputs() const { return inputs_; }
  const TreatmentSort& sort() const { return sort_; }
  bool showsCoPaymentColumn() const;
  // The rows shown now, in their order.
  QList<Treatment> shownTreatments() const { return sortedTreatments(inputs_.treatments, sort_); }

  ui::ListTableHeader* header() const { return header_; }
  QList<ui::ListTableRow*> rows() const { return rows_.rows(); }
  QWidget* importButton() const { return importButton_; }
  QLabel* emptyLabel() const { return empty_; }
  // What the row's delete button and a tap on the row do.
  void askDelete(const Treatment& treatment);
  void openTreatment(const Treatment& treatment);

 private:
  void rebuildHeader();
  void rebuildRows();
  Hooks hooks_;
  TreatmentTableInputs inputs_;
  TreatmentSort sort_;
  QVBoxLayout* layout_;
  QPointer<ui::ListTableHeader> header_;
  QScrollArea* scroll_;
  ui::ListTableRows rows_;
  QWidget* emptyBox_;
  QLabel* empty_;
  QLabel* emptyIcon_;
  QVBoxLayout* emptyLayout_;
  QPointer<QWidget> importButton_;
  std::optional<std::pair<bool, bool>> headerFor_;  // (co-payment column, room column)
};

}  // namespace tolvane::practice
