#pragma once
// The services page ("Leistungen"): the page of LeistungenRoute and of the
// practice page's tab "Leistungen". Its tabs follow the team's professions
// (all three catalogue tabs until the therapists have loaded) and the right
// to change the practice settings ("Berufsgenossenschaften"); an empty
// catalogue tab carries a badge. On a wide window a catalogue tab shows
// its tool row (search, create, import), the filter panel of the
// physiotherapy tab and the treatment table; in portrait the compact list.
// Ctrl+N creates in the shown tab. The page keeps no state of its own: it
// draws its view model on every change. No route guard: the backend keeps
// the practices apart and the page writes only the practice's own rows.
// UI thread only.

#include "practice/catalogue/LeistungenViewModel.h"
#include "practice/catalogue/TreatmentTable.h"
#include "model/FeatureEnums.h"
#include "ui/ViewModelPage.h"
#include "ui/page/CompactCatalogRow.h"

#include <QPointer>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane::shell {
struct RouteObject;
}
namespace tolvane::ui {
class BackdropTabHeader;
class ChoiceChipsField;
class SearchAddRow;
}  // namespace tolvane::ui

namespace tolvane::practice {

struct LeistungenTab {
  QString label;
  QString key;  // "behandlungen", "sporttherapie", "heilpraktiker", "berufsgenossenschaften"
  bool badge = false;  // tone error, count 1
  bool operator==(const LeistungenTab&) const = default;
};

// The tabs a build shows, in order.
QList<LeistungenTab> leistungenTabs(const TeamProfessions& team, bool mayChangeSettings, bool noPhysio, bool noSport,
                                    bool noServiceBlocks);
// "leistungen-tabs-" + the shown keys joined with "-".
QString leistungenHeaderKey(const QList<LeistungenTab>& tabs);

// The editor's page key for a row or create button: "treatment_" + id, else
// "sport_treatment_null" for a new sport therapy, else "treatment_null".
QString treatmentPageKey(const Treatment* treatment, const std::optional<QString>& therapyType);

// The subtitle of a physiotherapy row of the compact list.
QString compactTreatmentSubtitle(const Treatment& t, bool roomManagementEnabled, bool gkvEnabled);

class LeistungenPage;
class ServiceBlockTable;

// One catalogue tab: the tool row, the filter panel and the table (wide),
// or the compact list (portrait).
class CatalogueTabView : public QWidget {
  Q_OBJECT
 public:
  CatalogueTabView(LeistungenPage& page, QString key, QWidget* parent = nullptr);
  const QString& key() const { return key_; }
  void refresh();
  ui::SearchAddRow* toolRow() const { return toolRow_; }
  QWidget* importButton() const { return importButton_; }
  ui::ChoiceChipsField* filterPanel() const { return filter_; }
  TreatmentTable* table() const { return table_; }
  ServiceBlockTable* blockTable() const { return blocks_; }
  QWidget* compactList() const { return compact_; }
  // The add icon beside the search of a window higher than wide.
  QWidget* compactCreateButton() const { return compactCreate_; }
  void create();

 private:
  void arrange(bool portrait);
  void refreshImportButtons(bool offerImport, const std::function<void()>& importAction);
  void refreshFilterChips();
  void refreshCompact(const QList<ui::CompactCatalogRowParams>& entries, const QString& emptyText,
                      const QString& titleLabel, const QString& priceLabel, bool offerImport,
                      const std::function<void()>& importAction);
  QList<ui::CompactCatalogRowParams> compactTreatmentRows(const QList<Treatment>& entries);
  QList<ui::CompactCatalogRowParams> compactBlockRows(const QList<HeilpraktikerServiceBlock>& blocks);
  LeistungenPage& page_;
  QString key_;
  std::optional<bool> portrait_;
  QVBoxLayout* layout_;
  QPointer<QWidget> body_;
  ui::SearchAddRow* toolRow_ = nullptr;
  QWidget* compactCreate_ = nullptr;
  QPointer<QWidget> importButton_;
  QWidget* importSlot_ = nullptr;
  ui::ChoiceChipsField* filter_ = nullptr;
  QList<bool> chipSelection_;  // the chips' states last built
  TreatmentTable* table_ = nullptr;
  ServiceBlockTable* blocks_ = nullptr;
  QWidget* compact_ = nullptr;
};

class LeistungenPage : public ui::ViewModelPageOf<LeistungenViewModel> {
  Q_OBJECT
 public:
  static inline const QString kAreaKey = QStringLiteral("leistungen");
  struct Hooks {
    LeistungenViewModel::Hooks model;
    // Whether the acting person holds a right (unset: the permission service).
    std::function<bool(OfficePermission)> can;
    // Opens a route (unset: pushed from the page).
    std::function<void(const shell::RouteObject&)> open;
    // The delete question (unset: the application's dialog).
    std::function<void(QWidget*, ui::AppDialogParams)> ask;
  };
  explicit LeistungenPage(ServiceLocator& locator, Hooks hooks = {}, QWidget* parent = nullptr);
  ~LeistungenPage() override;

  const QList<LeistungenTab>& tabs() const { return tabs_; }
  ui::BackdropTabHeader* header() const;
  CatalogueTabView* tabView(const QString& key) const;
  void open(const shell::RouteObject& route);
  void ask(QWidget* context, ui::AppDialogParams params);
  TreatmentTable::Hooks tableHooks();
  // The Heilpraktiker tab's import of the practice's fee catalogue rows
  // (CSV or workbook), offered with the settings right.
  bool mayImportFees() const { return hooks_.can && hooks_.can(OfficePermission::officeSettings); }
  void importFees();
  bool feeImportRunning() const { return feeImportRunning_; }

 protected:
  void render() override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  QList<LeistungenTab> tabsNow() const;
  void arrangeTabs();
  Hooks hooks_;
  QVBoxLayout* layout_;
  QPointer<QWidget> headerWidget_;
  QList<LeistungenTab> tabs_;
  QList<QPointer<CatalogueTabView>> views_;
  ServiceLocator* locator_;
  QPointer<QWidget> insurers_;  // the tab "Berufsgenossenschaften", kept across rebuilds
  bool feeImportRunning_ = false;
};

// Registers the page of LeistungenRoute and of AddOrUpdateTreatmentRoute.
void registerCataloguePages(ServiceLocator& locator);

}  // namespace tolvane::practice
