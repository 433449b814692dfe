#pragma once
// The editor of one Heilpraktiker service block: its name and its fee
// positions (picked from the fee catalogue at the maximum rate, then priced
// and flagged analog by hand). Saving writes the block row, then replaces
// all its position rows at once; a block stored without its positions is
// updated, not added again, by the next save. Leaving with changes asks
// first (the snapshot of the name and the positions' schedule, code, price
// and analog flag). UI thread only.

#include "model/Catalogue.h"
#include "model/RecordEquality.h"
#include "practice/catalogue/FeeCatalogue.h"
#include "ui/BaseViewModel.h"
#include "ui/ViewModelPage.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::ui {
class ActiveViewTracker;
class Breadcrumbs;
class ScreenRouter;
class TrailRegistration;
class UnsavedChangesGuard;
class ListTableHeader;
class ListTableRow;
class FormTextField;
class LabeledTextField;
}  // namespace tolvane::ui

namespace tolvane::practice {

struct ServiceBlockEditorState {
  std::shared_ptr<const HeilpraktikerServiceBlock> block;  // none: not stored yet
  QList<ServiceBlockPositionDraft> items;          // in the order they are saved
  QList<HeilpraktikerCatalogEntry> catalog;
  bool isLoadingCatalog = false;
  bool isSaving = false;
  // The typed name and the snapshot of the last stored block (the
  // unsaved-changes mark follows them); the name's controller is the
  // field's own.
  QString typedName;
  QString savedSnapshot;

  auto fields() const { return std::tie(block, items, catalog, isLoadingCatalog, isSaving, typedName, savedSnapshot); }
  TOLVANE_STATE_RECORD(ServiceBlockEditorState)
  QString toString() const;
};

class ServiceBlockEditorViewModel : public ui::BaseViewModel<ServiceBlockEditorState> {
 public:
  struct Hooks {
    std::function<qint64()> currentOfficeId;  // throws without a practice
    std::function<QList<HeilpraktikerServiceBlockItem>(qint64 blockId)> storedItems;
    std::function<QCoro::Task<QList<HeilpraktikerCatalogEntry>>()> loadCatalog;
    std::function<QCoro::Task<std::optional<HeilpraktikerServiceBlock>>(HeilpraktikerServiceBlock)> add;
    // The columns `after` changes against `before`, the block the editor holds
    // (EntityRepository::updateChanged).
    std::function<QCoro::Task<bool>(HeilpraktikerServiceBlock before, HeilpraktikerServiceBlock after)> update;
    std::function<QCoro::Task<bool>(qint64 blockId, QList<HeilpraktikerServiceBlockItem>)> replaceItems;
    // Shows the position picker; none: cancelled (unset: the application's dialog).
    std::function<QCoro::Task<std::optional<QList<HeilpraktikerCatalogEntry>>>(
        QWidget*, QList<HeilpraktikerCatalogEntry>, QSet<QString>)>
        pickPositions;
  };

  ServiceBlockEditorViewModel(ServiceLocator& locator, std::shared_ptr<const HeilpraktikerServiceBlock> block,
                          Hooks hooks = {});
  ~ServiceBlockEditorViewModel() override;

  ui::TextController& nameController() { return name_; }

  // The stored positions and the catalogue; both finished.
  QCoro::Task<void> load();
  // The JSON list [name, [type, code, priceCents, isAnalog], …].
  QString currentSnapshot() const;
  bool hasUnsavedChanges() const { return currentSnapshot() != state().savedSnapshot; }

  // New positions for entries whose key is not in the block yet, each at
  // its maximum rate and not analog.
  void addPositions(const QList<HeilpraktikerCatalogEntry>& entries);
  // Indexes outside the list change nothing.
  void removePositionAt(qsizetype index);
  void setAnalogAt(qsizetype index, bool analog);
  void setPriceAt(qsizetype index, qint64 cents);

  QCoro::Task<void> openPositionPicker(QWidget* context);
  // True when the block and all its positions were stored; every failure
  // is told as a toast.
  QCoro::Task<bool> saveBlock();

 private:
  QCoro::Task<void> loadItems();
  QCoro::Task<void> loadCatalog();
  void replaceItems(QList<ServiceBlockPositionDraft> items);
  // The `feePositionKey`s of the block's positions.
  QSet<QString> presentKeys() const;

  Hooks hooks_;
  ui::TextController name_;
  void markSaved();
};

// The price cell of one position: "12,34" (empty for 0), digits, "," and
// "." only; every change hands on the cents (0 for an empty or invalid
// text). Its text is its own once shown.
class ServicePositionPriceField : public QWidget {
  Q_OBJECT
 public:
  ServicePositionPriceField(qint64 priceCents, std::function<void(qint64)> onChanged, QWidget* parent = nullptr);
  ui::FormTextField* field() const { return field_; }

 private:
  ui::TextController controller_;
  ui::FormTextField* field_ = nullptr;
};

class ServiceBlockEditorPage : public ui::ViewModelPageOf<ServiceBlockEditorViewModel> {
  Q_OBJECT
 public:
  ServiceBlockEditorPage(ServiceLocator& locator, std::shared_ptr<const HeilpraktikerServiceBlock> block,
                         ServiceBlockEditorViewModel::Hooks hooks = {}, QWidget* parent = nullptr);
  ~ServiceBlockEditorPage() override;

  QString title() const;
  // Saves, and closes the page after a full save.
  QCoro::Task<void> saveAction();
  QWidget* addPositionsButton() const { return addButton_; }
  // The price cell of a position key; null when not shown.
  ServicePositionPriceField* priceField(const QString& key) const;
  QWidget* positionsTable() const { return table_; }
  ui::FormTextField* nameField() const { return nameField_; }
  ui::ListTableHeader* positionsHeader() const { return header_; }
  // The rows of the positions table, in order.
  QList<ui::ListTableRow*> positionRows() const;
  QLabel* emptyHint() const { return hint_; }
  ui::UnsavedChangesGuard* guard() const { return guard_; }
  // The trail above the title: the section, the way here and the block's
  // name; null while there is none.
  ui::Breadcrumbs* breadcrumbs() const { return breadcrumbs_; }
  // Replaces closing the page (tests).
  std::function<void()> onClose;

 protected:
  void render() override;

 private:
  void rebuildTable();
  // The stored block's label in the trail, and the trail drawn anew.
  void rebuildBreadcrumbs();
  QLabel* title_ = nullptr;
  // A stored route block joins the trail as "service_block_" + its id.
  std::optional<QString> trailKey_;
  QString trailLabel_;
  std::shared_ptr<ui::ActiveViewTracker> tracker_;
  std::shared_ptr<ui::ScreenRouter> router_;
  ui::TrailRegistration* trail_ = nullptr;
  QWidget* crumbSlot_ = nullptr;
  ui::Breadcrumbs* breadcrumbs_ = nullptr;
  Subscription trailChanges_;
  QWidget* saveButton_ = nullptr;
  QWidget* addButton_ = nullptr;
  QWidget* addSlot_ = nullptr;
  std::optional<bool> addBuiltFor_;  // the catalogue was loading
  QLabel* hint_ = nullptr;
  ui::FormTextField* nameField_ = nullptr;
  ui::ListTableHeader* header_ = nullptr;
  QWidget* table_ = nullptr;
  QVBoxLayout* rows_ = nullptr;
  // The price cells by position key, kept across rebuilds so each keeps its text.
  QHash<QString, QPointer<ServicePositionPriceField>> prices_;
  QStringList builtKeys_;
  QList<HeilpraktikerCatalogEntry> builtCatalog_;
  QList<ServiceBlockPositionDraft> builtItems_;
  ui::UnsavedChangesGuard* guard_ = nullptr;
  bool routeHadBlock_ = false;
};

void registerServiceBlockEditorPage(ServiceLocator& locator);

}  // namespace tolvane::practice
