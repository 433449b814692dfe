/*
 * Bundles access to the practice's row, its logo and the printer into callables, so the code that
 * prints a paper needs no service locator. A callable is set only when its service is registered,
 * while printing is always set. The helper functions below accept sources with gaps and answer
 * each unset callable with a fallback of their own.
 */
#include "printouts/PracticePaper.h"

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/CurrentPracticeService.h"
#include "ui/feedback/FileSaving.h"

namespace tolvane::printouts {

PracticePaperSources practicePaperSourcesFrom(ServiceLocator& locator, documents::SavePdfFunction save) {
  PracticePaperSources s;
  if (locator.isRegistered<OfficeService>()) {
    const std::shared_ptr<OfficeService> offices = locator.get<OfficeService>();
    // The captured shared pointer keeps the service alive as long as any copy of the sources, and
    // the office is looked up anew on each call.
    s.currentOffice = [offices] { return offices->currentOffice(); };
  }
  if (locator.isRegistered<BackendClient>()) {
    const std::shared_ptr<BackendClient> client = locator.get<BackendClient>();
    s.logo = [client](Office office) {
      return downloadOfficeLogo(client.get(), office.invoiceLogoUrl.value_or(QString()));
    };
  }
  // The default has to be in place before `save` is moved into the print callable below.
  if (!save) {
    save = [](QPointer<QWidget> context, QByteArray bytes, QString name) {
      return ui::saveBytesAsFile(std::move(context), std::move(bytes), QStringLiteral("pdf"), std::move(name),
                                 QStringLiteral("PDF speichern"));
    };
  }
  s.printPdf = [save = std::move(save)](QPointer<QWidget> context, QByteArray pdf, QString fileName) {
    return documents::printPdf(std::move(context), std::move(pdf), std::move(fileName), save);
  };
  return s;
}

std::optional<Office> paperOffice(const PracticePaperSources& sources) {
  return sources.currentOffice ? sources.currentOffice() : std::nullopt;
}

// The sources are taken by value so that the coroutine itself owns the callable, and what it
// captured, until the download has finished.
QCoro::Task<QByteArray> paperLogo(PracticePaperSources sources, Office office) {
  if (!sources.logo) co_return QByteArray();
  QCoro::Task<QByteArray> loading = sources.logo(std::move(office));
  co_return co_await std::move(loading);
}

QCoro::Task<documents::PrintResult> printPaper(PracticePaperSources sources, QPointer<QWidget> context,
                                               QByteArray pdf, QString fileName) {
  if (sources.printPdf) {
    QCoro::Task<documents::PrintResult> printing = sources.printPdf(std::move(context), std::move(pdf), std::move(fileName));
    co_return co_await std::move(printing);
  }
  QCoro::Task<documents::PrintResult> printing =
      documents::printPdf(std::move(context), std::move(pdf), std::move(fileName));
  co_return co_await std::move(printing);
}

// Tests by exclusion, so a dialog the user closed counts as handed over too.
bool paperHandedOver(documents::PrintResult result) {
  return result != documents::PrintResult::unreadable && result != documents::PrintResult::failed;
}

}  // namespace tolvane::printouts
