/*
 * Takes the overview record to a saved or printed PDF. outputAppointmentOverview settles the paper
 * format, fetches the logo, writes the PDF and then either saves it or prints and files it, in
 * that order, since the layout needs both format and logo. Each outside step is a callback in
 * AppointmentOverviewOutputs and may be left empty. standard() supplies the dialog, saving and
 * printing, while paperFormatKeeper and paperLogoLoader build callbacks on top of the registered
 * services, which they hold only weakly.
 */
#include "printouts/AppointmentOverviewOutput.h"

#include "access/PermissionService.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/CurrentPracticeService.h"
#include "ui/feedback/ChoiceDialogs.h"
#include "ui/feedback/FileSaving.h"

#include <memory>

namespace tolvane {

namespace {

const QString kOverviewNotMade = QStringLiteral("Terminübersicht konnte nicht erstellt werden.");
const QString kOverviewNotPrinted = QStringLiteral("Drucken der Termine fehlgeschlagen.");
// A file the user asked for but that could not be made says so instead of
// closing without a word.
const QString kPdfNotMade = QStringLiteral("PDF konnte nicht erstellt werden.");
const QString kOverviewFiled = QStringLiteral("Terminübersicht abgelegt unter den Dokumenten des Patienten.");
const QString kPrintedNotFiled = QStringLiteral("Gedruckt, aber nicht unter den Dokumenten abgelegt.");
const QString kFormatNotKept =
    QStringLiteral("Druckformat konnte nicht gespeichert werden — beim nächsten Drucken wird erneut gefragt.");
const QString kOverviewNotSaved = QStringLiteral("Terminübersicht ließ sich nicht speichern.");

// Without a showError callback the message is dropped, so callers here need no check of their own.
void showError(const AppointmentOverviewOutputs& outputs, const QString& text, std::exception_ptr cause = nullptr) {
  if (outputs.showError) outputs.showError(text, cause);
}

void showFilingOutcome(const AppointmentOverviewOutputs& outputs, bool filed, const QString& filedText) {
  if (filed) {
    if (outputs.showInfo) outputs.showInfo(filedText);
  } else {
    // The paper went out but the copy in the patient's documents is
    // missing: say so rather than claim it was filed. The cause is logged
    // by the filing step.
    logf(QStringLiteral("⚠️ Printed appointment overview not filed"));
    if (outputs.showWarning) outputs.showWarning(kPrintedNotFiled);
  }
}

// Only these two results count as a failure. Any other result, whatever it is, brings up no print
// error.
bool printFailed(documents::PrintResult result) {
  return result == documents::PrintResult::failed || result == documents::PrintResult::unreadable;
}

// The codes have to match those storedPaperFormat reads back, or a kept choice would be asked for
// again. The a4 case leaves the switch and shares the final return.
QString paperFormatCode(documents::PaperFormat format) {
  switch (format) {
    case documents::PaperFormat::a5:
      return QStringLiteral("a5");
    case documents::PaperFormat::a6:
      return QStringLiteral("a6");
    case documents::PaperFormat::a4:
      break;
  }
  return QStringLiteral("a4");
}

// A task that finishes at once, for keepers that have nothing to store. It lets the plain lambdas
// below return a task without being coroutines themselves.
QCoro::Task<void> nothingKept() { co_return; }

}  // namespace

std::function<QCoro::Task<void>(documents::PaperFormat)> paperFormatKeeper(std::function<bool()> mayChangeSettings,
                                                                           PaperFormatStore store) {
  return [mayChangeSettings = std::move(mayChangeSettings),
          store = std::move(store)](documents::PaperFormat format) -> QCoro::Task<void> {
    // The permission is checked at each call, not when the keeper is built, so a change of rights
    // takes effect at the next print. A missing store, a missing check or a refusal ends quietly,
    // without an error for the user.
    if (!store || !mayChangeSettings || !mayChangeSettings()) return nothingKept();
    return store(paperFormatCode(format));
  };
}

std::function<QCoro::Task<void>(documents::PaperFormat)> paperFormatKeeper(ServiceLocator& locator) {
  // An empty function tells outputAppointmentOverview to skip the keeping step altogether.
  if (!locator.isRegistered<OfficeService>() || !locator.isRegistered<access::PermissionService>()) return {};
  // Weak pointers keep a long-lived callback from holding the services alive. Each call locks them
  // again.
  std::weak_ptr<OfficeService> offices = locator.get<OfficeService>();
  std::weak_ptr<access::PermissionService> permissions = locator.get<access::PermissionService>();
  return paperFormatKeeper(
      [permissions] {
        // A permission service that is gone counts as no permission.
        auto p = permissions.lock();
        return p && p->can(OfficePermission::officeSettings);
      },
      [offices](std::optional<QString> code) -> QCoro::Task<void> {
        auto o = offices.lock();
        if (!o) return nothingKept();
        return o->updateAppointmentPrintFormat(std::move(code));
      });
}

std::function<QCoro::Task<QByteArray>(Office office)> paperLogoLoader(ServiceLocator& locator) {
  // With no backend client registered the loader is empty, and the overview is laid out without
  // trying to fetch a logo.
  if (!locator.isRegistered<BackendClient>()) return {};
  std::weak_ptr<BackendClient> client = locator.get<BackendClient>();
  return [client](Office office) -> QCoro::Task<QByteArray> {
    const std::shared_ptr<BackendClient> c = client.lock();
    return downloadOfficeLogo(c.get(), office.invoiceLogoUrl.value_or(QString()));
  };
}

std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString fileName)>
AppointmentOverviewOutputs::pdfSaver(QString title) {
  return [title](QPointer<QWidget> context, QByteArray pdf, QString fileName) {
    return ui::saveBytesAsFile(context, std::move(pdf), QStringLiteral("pdf"), std::move(fileName), title);
  };
}

AppointmentOverviewOutputs AppointmentOverviewOutputs::standard() {
  AppointmentOverviewOutputs o;
  o.choosePaperFormat = [](QPointer<QWidget> context,
                           bool forDownload) -> QCoro::Task<std::optional<documents::PaperFormat>> {
    // The choice is shared with the dialog, which reports through it while this coroutine is
    // suspended. It starts at a4. The lambda captures nothing, so the coroutine does not depend on
    // the lambda object staying alive.
    auto chosen = std::make_shared<AppointmentPrintFormat>(AppointmentPrintFormat::a4);
    const bool confirmed = co_await ui::showPrintFormatDialog(context.data(), chosen, forDownload);
    // A cancelled dialog gives nullopt, which outputAppointmentOverview treats as a quiet end.
    if (!confirmed) co_return std::nullopt;
    switch (*chosen) {
      case AppointmentPrintFormat::a5:
        co_return documents::PaperFormat::a5;
      case AppointmentPrintFormat::a6:
        co_return documents::PaperFormat::a6;
      case AppointmentPrintFormat::a4:
        break;
    }
    co_return documents::PaperFormat::a4;
  };
  // Has to be set before the two print callbacks, because each copies it as its fallback when it
  // is created. Replacing savePdf on the returned object later does not change what they fall back
  // to.
  o.savePdf = pdfSaver(QStringLiteral("Terminübersicht speichern"));
  o.printPdf = [savePdf = o.savePdf](QPointer<QWidget> context, QByteArray pdf, QString name) {
    // A printer that fails offers the file for saving instead.
    return documents::printPdf(std::move(context), std::move(pdf), std::move(name), savePdf);
  };
  o.printPdfOnPaper = [savePdf = o.savePdf](QPointer<QWidget> context, QByteArray pdf, QString name,
                                            QPageLayout paper) {
    return documents::printPdf(std::move(context), std::move(pdf), std::move(name), savePdf, std::move(paper));
  };
  return o;
}

// The parameters are taken by value so that they live in the coroutine for as long as it is
// suspended. The page is a QPointer because it may be destroyed meanwhile, in which case the
// pointer turns null.
QCoro::Task<void> outputAppointmentOverview(QPointer<QWidget> page, AppointmentOverviewOutputs outputs,
                                            std::optional<documents::PaperFormat> storedFormat,
                                            std::optional<documents::AppointmentOverviewData> data, QString fileName,
                                            bool forDownload) {
  // Each task is made before it is awaited: no temporary of the call lives
  // across the suspension.
  std::optional<documents::PaperFormat> format = storedFormat;
  // A stored format skips both the question and the keeping: with a5 stored, the overview goes
  // straight to layout on a5.
  if (!format && outputs.choosePaperFormat) {
    QCoro::Task<std::optional<documents::PaperFormat>> choosing = outputs.choosePaperFormat(page, forDownload);
    format = co_await std::move(choosing);
    if (format && outputs.keepPaperFormat) {
      // The chosen paper is used this time even when it cannot be kept.
      try {
        QCoro::Task<void> keeping = outputs.keepPaperFormat(*format);
        co_await std::move(keeping);
      } catch (...) {
        logf(QStringLiteral("updateAppointmentPrintFormat failed: %1"), exceptionText(std::current_exception()));
        showError(outputs, kFormatNotKept, std::current_exception());
      }
    }
  }
  // Reached without a format when the dialog was cancelled, or when nothing is stored and there is
  // no way to ask. Neither case shows a message.
  if (!format) co_return;
  // A logo the caller already supplied is kept and not loaded again.
  if (data && data->logo.isEmpty() && outputs.loadLogo) {
    // A logo that cannot be read leaves the letterhead without it.
    try {
      QCoro::Task<QByteArray> loading = outputs.loadLogo(data->office);
      data->logo = co_await std::move(loading);
    } catch (...) {
      logf(QStringLiteral("⚠️ Practice logo not loaded: %1"), exceptionText(std::current_exception()));
    }
  }
  // Missing data leads to an empty PDF, so the check below covers it together with a layout that
  // produced nothing.
  const QByteArray pdf = data ? documents::writeAppointmentOverviewPdf(*data, *format) : QByteArray();
  const bool canPrint = outputs.printPdf || outputs.printPdfOnPaper;
  // The needed callback depends on the direction. A download with only printPdf set ends here with
  // kPdfNotMade, a print with only savePdf set with kOverviewNotMade.
  if (pdf.isEmpty() || !(forDownload ? bool(outputs.savePdf) : canPrint)) {
    showError(outputs, forDownload ? kPdfNotMade : kOverviewNotMade);
  } else if (forDownload) {
    try {
      QCoro::Task<bool> saving = outputs.savePdf(page, pdf, fileName);
      co_await std::move(saving);
    } catch (...) {
      showError(outputs, kOverviewNotSaved, std::current_exception());
    }
  } else {
    // The dialog starts on the paper the overview was laid out for.
    QCoro::Task<documents::PrintResult> printing =
        outputs.printPdfOnPaper
            ? outputs.printPdfOnPaper(page, pdf, fileName, documents::appointmentOverviewPageLayout(*format))
            : outputs.printPdf(page, pdf, fileName);
    // The step stays empty when the caller supplies no fileDocument, as filing is optional.
    documents::FilingStep file;
    // The lambda holds its own copies of the callback and the PDF bytes, so it can run later
    // without relying on the locals here.
    if (outputs.fileDocument) file = [fileDocument = outputs.fileDocument, pdf]() { return fileDocument(pdf); };
    QCoro::Task<documents::FiledPrint> filing = documents::fileAfterHandOver(std::move(printing), std::move(file));
    const documents::FiledPrint printed = co_await std::move(filing);
    // A failed print is reported first and hides the filing outcome. If the print did not fail and
    // no filing was tried, nothing is shown.
    if (printFailed(printed.print)) {
      showError(outputs, kOverviewNotPrinted);
    } else if (printed.filingTried) {
      showFilingOutcome(outputs, printed.filed, kOverviewFiled);
    }
  }
}

}  // namespace tolvane
