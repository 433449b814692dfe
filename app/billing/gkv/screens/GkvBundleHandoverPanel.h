#pragma once
// The tab "Kassen-Bündelung" of the invoices page: the finished statutory
// prescriptions per acceptance office and insurer, their prescription list
// to print or save, and the hand-over to the billing centre with its
// take-back. A thin widget over GkvBundleHandoverViewModel; it reads its list
// from the page's GkvBundleRecount and rebuilds when either changes.

#include "billing/gkv/screens/GkvBundleHandoverViewModel.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tolvane {

class GkvBundleRecount;
class ServiceLocator;

class GkvBundleHandoverPanel : public QWidget {
  Q_OBJECT
 public:
  GkvBundleHandoverPanel(GkvBundleHandoverViewModel* model, GkvBundleRecount* recount,
                         std::function<std::optional<Office>()> currentOffice, QWidget* parent = nullptr);
  GkvBundleHandoverViewModel* model() const { return model_; }
  void rebuild();
  // The practice's logo for the prescription list (none: without logo).
  void setLogoLoader(std::function<QCoro::Task<QByteArray>(Office)> loader) { loadLogo_ = std::move(loader); }

 protected:
  // The inputs are taken (and destinations loaded) once the tab is shown.
  void showEvent(QShowEvent* event) override;

 private:
  void takeInputs();
  QWidget* officeGroupCard(const GkvBundleOfficeGroup& group, const GkvBundleView& v);
  QWidget* handedOverCard(const GkvBundleView& v);

  GkvBundleHandoverViewModel* model_;
  QPointer<GkvBundleRecount> recount_;
  std::function<std::optional<Office>()> currentOffice_;
  std::function<QCoro::Task<QByteArray>(Office)> loadLogo_;
  QVBoxLayout* column_ = nullptr;
  bool shown_ = false;
};

// The tab's widget over the services of the locator, for the invoices page's
// "Kassen-Bündelung" slot; `recount` is the page's count of the candidates.
QWidget* createGkvBundleHandoverTab(ServiceLocator& locator, GkvBundleRecount* recount, QWidget* parent = nullptr);

}  // namespace tolvane
