#pragma once
// The invoices page of InvoiceRoute: the tabs of the overview over
// InvoiceViewModel — billable prescriptions, the statutory bundling and runs,
// invoices waiting for payment, completed ones, incoming payments and the
// settings — with one search shared by the lists, their filter chips and
// their tables. The statutory and incoming-payment tabs are slots that
// their areas fill (shell/page/TabSlots.h). UI thread only.

#include "billing/overview/InvoiceViewModel.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {
class PageBackground;
struct TableViewParams;
}

namespace tolvane::billing {

class InvoiceSettingsPanel;

// What the page needs from the session, read when it is built.
struct InvoicesPageAccess {
  bool officeSettings = false;
  bool hideBankConnection = false;
};

class InvoicesPage : public QWidget {
  Q_OBJECT
 public:
  // The view model is taken over (it ends with the page).
  InvoicesPage(InvoiceViewModel* viewModel, InvoicesPageAccess access, QWidget* parent = nullptr);
  ~InvoicesPage() override;

  InvoiceViewModel* viewModel() const { return viewModel_; }
  QTabBar* tabBar() const { return tabs_; }
  QStringList tabLabels() const;
  QLineEdit* searchField() const { return search_; }
  InvoiceSettingsPanel* settingsPanel() const { return settings_; }
  // The current list tab's table (null while it is empty or not a list).
  QWidget* currentTable() const { return table_; }
  QLabel* emptyText() const { return empty_; }
  // The picture behind the tab view, which follows the selected tab.
  ui::PageBackground* tabBackground() const { return tabBackground_; }
  // The route the page's navigator shows on top changed.
  void onTopRouteChanged(const QString& routeName) { viewModel_->onTopRouteChanged(routeName); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void refresh();
  void rebuildTabs(const QList<InvoiceTabKind>& tabs);
  void rebuildList();
  ui::TableViewParams listParams(bool narrow);
  std::function<QList<QWidget*>(int)> billableCells();
  std::function<QList<QWidget*>(int)> invoiceCells(bool waiting, bool narrow);
  void showList(ui::TableViewParams params, const QString& emptyText, int rowCount);
  QWidget* buildListTab();
  void rebuildChips();
  void openBillableRow(int row);
  void openInvoiceRow(int row);
  void askCloseWithoutInvoice(int row);
  void askMarkPaid(int row);
  void sortBy(const QString& key);
  void watchNavigator();

  InvoiceViewModel* viewModel_;
  InvoicesPageAccess access_;
  QTabBar* tabs_ = nullptr;
  QStackedWidget* stack_ = nullptr;
  ui::PageBackground* tabBackground_ = nullptr;
  QList<InvoiceTabKind> built_;
  QHash<int, QWidget*> pages_;  // by tab kind

  // The one list area, moved into the current list tab.
  QWidget* listArea_ = nullptr;
  QLineEdit* search_ = nullptr;
  QPushButton* filterButton_ = nullptr;
  QPushButton* actionButton_ = nullptr;
  QPushButton* pdfExportButton_ = nullptr;
  QPushButton* datevExportButton_ = nullptr;
  QWidget* chips_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* table_ = nullptr;
  QLabel* empty_ = nullptr;
  InvoiceSettingsPanel* settings_ = nullptr;
  QList<Shared<PrescriptionWithDetails>> billableShown_;
  QList<Invoice> invoicesShown_;
  InvoiceTabKind listKind_ = InvoiceTabKind::abrechenbar;
  int listWidth_ = 0;
  bool refreshing_ = false;
  std::shared_ptr<const Office> officeShown_;
};

// The page of InvoiceRoute, registered with the page registry.
void registerInvoicesPage(ServiceLocator& locator);

}  // namespace tolvane::billing
