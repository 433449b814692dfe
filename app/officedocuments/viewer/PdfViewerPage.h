#pragma once
// The page of PdfViewerRoute: a stored PDF (or the opener's bytes) loaded
// once, its pages shown, printed and saved from the output menu, renamed,
// deleted or sent through the opener's callbacks. Every area opens it by
// pushing the route. UI thread only.

#include "officedocuments/viewer/PdfViewerLoad.h"
#include "shell/routing/RouteArgs.h"

#include <QBuffer>
#include <QPointer>
#include <QWidget>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QPdfDocument;
class QStackedLayout;
class QVBoxLayout;

namespace tolvane {
class ServiceLocator;
namespace ui {
class ToastService;
struct ColorScheme;
}
}  // namespace tolvane

namespace tolvane::officedocs {

struct PdfViewerDependencies {
  std::shared_ptr<ui::ToastService> toast;
  QUrl backendBase;
  std::function<QCoro::Task<QByteArray>(StoredObject object)> download;
  std::function<void(const QString& report)> reportFailure;
  // The print dialog starts with the chosen format's layout.
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString name, QPageLayout layout)> print;
  std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString fileName)> save;

  static PdfViewerDependencies from(ServiceLocator& locator);
};

class PdfViewerPage : public QWidget {
  Q_OBJECT
 public:
  PdfViewerPage(shell::PdfViewerRouteArgs args, PdfViewerDependencies deps, QWidget* parent = nullptr);
  ~PdfViewerPage() override;

  // The load, started by the first show (or the first print or save).
  QCoro::Task<PdfLoadOutcome> bytes();
  std::optional<PdfLoadOutcome> outcome() const { return outcome_; }
  QCoro::Task<void> print();
  QCoro::Task<void> save();
  QPdfDocument* document() const { return document_; }
  QString shownError() const;
  // The format list's choice (an index of pdfViewerPageFormats()).
  int pageFormat() const { return format_; }
  void setPageFormat(int index);
  // "loading", "error" or "pages".
  QString shownState() const;

 Q_SIGNALS:
  void loadFinished();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void addHead(QVBoxLayout* outer);
  void addLoadingView(QWidget* body, const ui::ColorScheme& colors);
  void addErrorView(QWidget* body, const ui::ColorScheme& colors);
  void addPagesView(QWidget* body, const ui::ColorScheme& colors);
  void startLoad();
  void showOutcome();

  shell::PdfViewerRouteArgs args_;
  PdfViewerDependencies deps_;
  bool loading_ = false;
  std::optional<PdfLoadOutcome> outcome_;
  QStackedLayout* stack_ = nullptr;
  QWidget* loadingView_ = nullptr;
  QWidget* errorView_ = nullptr;
  QWidget* pagesView_ = nullptr;
  QLabel* error_ = nullptr;
  QComboBox* formats_ = nullptr;
  int format_ = 0;
  QWidget* view_ = nullptr;  // the pages (PdfPagesView.h)
  QPdfDocument* document_ = nullptr;
  QBuffer* buffer_ = nullptr;
};

}  // namespace tolvane::officedocs
