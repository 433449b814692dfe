#pragma once
// The page behind the invoice editor's route: the invoice as it will
// print, sheet by sheet (A4 cards at most 920 wide, split like the printed
// invoice), with the recipient, date chips, basis text, the positions
// edited in place, the total and the payment code; above them the
// buttons "Rechnung final erstellen", "Zum Rezept", "Zum Patienten" and
// "Ohne Rechnung abschließen". All decisions are the view model's. An
// issued invoice is shown without any way to change it and without the
// leave question.

#include "billing/editor/InvoiceEditorViewModel.h"
#include "billing/editor/InvoiceLineItemsEditor.h"
#include "documents/PdfEngine.h"
#include "documents/invoice/InvoicePageSplit.h"
#include "ui/ViewModelPage.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QScrollArea;
class QHBoxLayout;
class QVBoxLayout;

namespace tolvane {

namespace ui {
class UnsavedChangesGuard;
}
namespace documents {
class PdfLayoutContext;
}
class InvoiceEditorPage;

// A block of the printed invoice drawn by the PDF engine, `pointsWide`
// points of the page mapped onto the widget's width.
class PrintedBlockView : public QWidget {
 public:
  PrintedBlockView(const QString& name, QWidget* parent);
  void setBlock(documents::PdfBlock block, double pointsWide);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  documents::PdfBlock block_;
  double points_ = 1;
  QSizeF size_{0, 0};  // nothing printed yet: no height (an invalid size is -1 high)
};

// One A4 sheet: keeps the paper's proportions (taller when its content needs it).
class InvoiceSheet : public QWidget {
  Q_OBJECT

 public:
  InvoiceSheet(InvoiceEditorViewModel& model, InvoiceEditorPage* page, QWidget* parent = nullptr);
  void showPage(const documents::InvoiceLinePage& page, int pageNumber, int pageCount, int addPage);
  InvoiceLineItemsEditor* lineItems() const { return lines_; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // Keeps the paper's proportion at the current width (the scroll area
  // sizes by minimum heights, not by height for width).
  void keepProportion();
  QWidget* dateChips(const QStringList& texts, const QString& emptyHint, std::function<void(int)> edit,
                     std::function<void(int)> remove, std::function<void()> add, bool withCount);
  void clearFirstPageBlock();
  void fillFirstPage(const documents::PdfLayoutContext& ctx, double contentWidth);
  QHBoxLayout* addressAndInfoRow(const documents::PdfLayoutContext& ctx);
  void placeQrHint();
  void applyPaperMargins();

  InvoiceEditorViewModel& model_;
  QPointer<InvoiceEditorPage> page_;
  QVBoxLayout* layout_ = nullptr;
  QWidget* firstPage_ = nullptr;
  QVBoxLayout* firstPageLayout_ = nullptr;
  QPointer<QWidget> firstContent_;
  QVBoxLayout* firstContentLayout_ = nullptr;
  PrintedBlockView* header_ = nullptr;
  InvoiceLineItemsEditor* lines_ = nullptr;
  PrintedBlockView* totals_ = nullptr;
  PrintedBlockView* qrBox_ = nullptr;
  QLabel* qrMissing_ = nullptr;
  PrintedBlockView* footer_ = nullptr;
  documents::PdfPageTheme pageTheme_;
};

class InvoiceEditorPage : public ui::ViewModelPageOf<InvoiceEditorViewModel> {
  Q_OBJECT

 public:
  InvoiceEditorPage(ServiceLocator& locator, shell::InvoiceEditorRouteArgs args, QWidget* parent = nullptr);
  // With given sources (tests).
  InvoiceEditorPage(ServiceLocator& locator, shell::InvoiceEditorRouteArgs args, InvoiceEditorViewModel::Sources sources,
                    QWidget* parent = nullptr);
  ~InvoiceEditorPage() override;

  QPushButton* createButton() const { return create_; }
  QPushButton* prescriptionButton() const { return toPrescription_; }
  QPushButton* patientButton() const { return toPatient_; }
  QPushButton* closeWithoutInvoiceButton() const { return closeWithout_; }
  QList<InvoiceSheet*> sheets() const { return sheets_; }
  ui::UnsavedChangesGuard* guard() const { return guard_; }
  // The patient's header card once the patient is loaded, else none.
  QWidget* headerCard() const { return headerCard_; }
  // "Rezeptbild" while the prescription has a scan.
  QWidget* scanCard() const { return scanCard_; }
  // The practice's logo as the printed invoice embeds it (empty: none or not yet loaded).
  const QByteArray& logoBytes() const { return logoBytes_; }

  // The buttons' actions, as a click runs them.
  void confirmAndCreate();
  void confirmCloseWithoutInvoice();
  void editLine(std::optional<int> index);
  void editRecipient();
  void editServiceCount();
  void pickServiceDate(std::optional<int> index);
  void pickPrescriptionDate(std::optional<int> index);
  void openPatientPage();
  void openPrescriptionPage();

 protected:
  void render() override;

 private:
  void construct();
  void closePage();
  QCoro::Task<void> createAndSend();
  QCoro::Task<void> closeWithoutInvoice();
  void showHeader();
  void showScan();
  QCoro::Task<void> loadScan(std::optional<QString> url, std::optional<QString> path);
  void showLogo();
  QCoro::Task<void> loadLogo(Office office);

  QLabel* notice_ = nullptr;
  QWidget* progress_ = nullptr;
  QPushButton* create_ = nullptr;
  QPushButton* toPrescription_ = nullptr;
  QPushButton* toPatient_ = nullptr;
  QPushButton* closeWithout_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  QVBoxLayout* sheetsLayout_ = nullptr;
  QList<InvoiceSheet*> sheets_;
  ui::UnsavedChangesGuard* guard_ = nullptr;
  ServiceLocator* locator_ = nullptr;
  QWidget* headerSlot_ = nullptr;
  QWidget* headerCard_ = nullptr;
  std::shared_ptr<const PatientWithDetails> shownPatient_;
  bool headerSaving_ = false;
  QWidget* scanCard_ = nullptr;
  QLabel* scanImage_ = nullptr;
  std::optional<std::pair<QString, QString>> shownScan_;
  std::optional<QString> shownLogoUrl_;
  QByteArray logoBytes_;
};

}  // namespace tolvane
