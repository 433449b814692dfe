/*
 * Reads the fee catalogue with the bundled JSON asset as its base, and imports a picked table file
 * in two stages. The first stage parses the file and collects faults without calling the backend;
 * the second runs only when there is no fault and at least one entry. The widget may vanish while
 * a coroutine waits, so it is held in a QPointer and tested before it is used.
 */
#include "practice/catalogue/FeeCatalogue.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Assets.h"

namespace tolvane::practice {

QCoro::Task<QList<HeilpraktikerCatalogEntry>> loadHeilpraktikerCatalog(BackendClient& client) {
  return tolvane::loadHeilpraktikerCatalog(client, ui::assetPath(QStringLiteral("data/heilpraktiker_catalogue.json")));
}

namespace {

QCoro::Task<void> showFaults(QPointer<QWidget> context, QStringList faults) {
  if (!context) co_return;
  // The first faults are enough to mend the file; the count says how many more.
  QStringList shown = faults.mid(0, 12);
  // With 15 faults, 12 are listed and the last line counts the other 3; with 12 or fewer no such
  // line is added.
  if (faults.size() > shown.size())
    shown << QStringLiteral("… und %1 weitere Zeilen.").arg(faults.size() - shown.size());
  ui::AppDialogParams p;
  p.title = QString::fromUtf8("Gebührenkatalog nicht importiert");
  p.message = QString::fromUtf8("Die Datei wurde nicht übernommen:\n") + shown.join(QLatin1Char('\n'));
  p.confirmLabel = QStringLiteral("Verstanden");
  p.cancelLabel.clear();  // a notice: nothing to cancel
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context.data(), p);
  co_await std::move(showing);
}

}  // namespace

QCoro::Task<void> importFeeCatalogueFile(QPointer<QWidget> context, std::shared_ptr<BackendClient> client,
                                         ui::PickedFile file, std::function<void()> done) {
  FeeCatalogueImport parsed;
  // A read error becomes one more fault instead of opening its dialog here, because C++ allows no
  // co_await inside a handler. Both kinds of fault then share the exit below.
  try {
    const std::optional<ImportTable> table = readImportTable(file.bytes, file.name);
    if (!table) parsed.errors << QString::fromUtf8("Die Datei enthält keine Tabelle mit Kopfzeile und Positionen.");
    else parsed = feeCatalogueFromTable(*table);
  } catch (const std::exception& e) {
    parsed.errors << QString::fromUtf8("Die Datei ließ sich nicht lesen: ") + QString::fromUtf8(e.what());
  }
  // Added only when no other fault was found, so a more exact message stands alone.
  if (parsed.errors.isEmpty() && parsed.entries.isEmpty())
    parsed.errors << QString::fromUtf8("Die Datei enthält keine Positionen.");
  if (!parsed.errors.isEmpty()) {
    QCoro::Task<void> showing = showFaults(context, parsed.errors);
    co_await std::move(showing);
    if (done) done();
    co_return;
  }
  try {
    QCoro::Task<qsizetype> importing = importHeilpraktikerCatalogue(*client, parsed.entries);
    const qsizetype count = co_await std::move(importing);
    // Tested after the await, since the page may have closed while the rows were being sent; the
    // import counts all the same.
    if (context)
      if (ui::ToastService* t = ui::toastServiceOrNull())
        t->showInfo(context, QString::fromUtf8("%1 Positionen des Gebührenkatalogs übernommen.").arg(count));
  } catch (...) {
    log(QStringLiteral("❌ Gebührenkatalog nicht importiert"));
    if (context)
      if (ui::ToastService* t = ui::toastServiceOrNull())
        t->showError(context, QString::fromUtf8("Der Gebührenkatalog ließ sich nicht importieren."), std::current_exception());
  }
  if (done) done();
}

}  // namespace tolvane::practice
