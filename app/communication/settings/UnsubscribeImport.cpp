/*
 * Switches off the newsletter for patients whose addresses stand in a CSV or Excel list. The card
 * reads the file in takeFile(), has the service propose the address column or lets the user choose
 * one, and after a confirmation passes on the column's distinct addresses. The service hashes
 * them, finds the current practice's patients by hash and writes newsletter_enabled in batches. It
 * reaches backend, repository, cipher and practice through its Ports, so other functions can stand
 * in for them. The card's steps change table_, column_, result_, error_ and the two busy flags,
 * then call rebuild(), which draws from these fields.
 */
#include "communication/settings/UnsubscribeImport.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "model/FieldCipher.h"
#include "model/Patient.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/FilePickArea.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/images/CircularProgress.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QSet>
#include <QVBoxLayout>

namespace tolvane::communication {

namespace {

// A card built directly on a service has no locator, and a locator may have no toast service. Both
// cases fall back to ui::toastServiceOrNull(), so the caller has to check the result for null.
ui::ToastService* unsubscribeToasts(ServiceLocator* locator) {
  if (locator && locator->isRegistered<ui::ToastService>()) return locator->get<ui::ToastService>().get();
  return ui::toastServiceOrNull();
}

QString countedAddresses(int n) {
  return QString::number(n) + (n == 1 ? QStringLiteral(" Adresse") : QStringLiteral(" Adressen"));
}

}  // namespace

bool isUnsubscribeAddress(const QString& cell) {
  static const QRegularExpression address(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
  return address.match(cell.trimmed()).hasMatch();
}

QStringList columnAddresses(const std::optional<ImportTable>& table, std::optional<int> column) {
  if (!table || !column || *column < 0) return {};
  QStringList out;
  QSet<QString> seen;
  for (const QStringList& row : table->rows) {
    // Rows may be shorter than the header; a row that ends before this column has no cell to read.
    if (*column >= row.size()) continue;
    const QString cell = row[*column].trimmed().toLower();
    if (!isUnsubscribeAddress(cell) || seen.contains(cell)) continue;
    seen.insert(cell);
    out << cell;
  }
  return out;
}

QString UnsubscribeImportResult::toString() const {
  return QStringLiteral("UnsubscribeImportResult(read: %1, unsubscribed: %2, withoutMatch: %3)")
      .arg(read)
      .arg(unsubscribed)
      .arg(withoutMatch);
}

// Counts patient rows, not addresses: two patients sharing one address give 2 here for a single
// line of the list.
QString unsubscribeSummaryFirstLine(const UnsubscribeImportResult& r) {
  return QString::number(r.unsubscribed) + (r.unsubscribed == 1 ? QStringLiteral(" Patient") : QStringLiteral(" Patienten")) +
         QStringLiteral(" vom Newsletter abgemeldet.");
}

// With read 5 and withoutMatch 2 this gives "2 von 5 Adressen ohne Treffer in dieser Praxis."
QString unsubscribeSummarySecondLine(const UnsubscribeImportResult& r) {
  if (r.withoutMatch > 0)
    return QStringLiteral("%1 von %2 ohne Treffer in dieser Praxis.").arg(r.withoutMatch).arg(countedAddresses(r.read));
  return QStringLiteral("Alle %1 Adressen hatten eine Akte.").arg(r.read);
}

UnsubscribeImportService::UnsubscribeImportService(Ports ports) : ports_(std::move(ports)) {}

// The ports hold weak references, a QPointer to the client and weak_ptr to the repository and the
// practice service, so a service object that outlives them does not keep them alive. Each port
// checks its reference when it is called. For the patient query and the update, a service that is
// gone or was never registered ends in an exception rather than in an empty result.
UnsubscribeImportService::Ports UnsubscribeImportService::portsOf(ServiceLocator& locator) {
  Ports p;
  QPointer<BackendClient> client = locator.isRegistered<BackendClient>() ? locator.get<BackendClient>().get() : nullptr;
  p.mapColumns = [client](QStringList headers) { return requestPatientImportColumns(client, std::move(headers)); };
  p.findPatients = [client](qint64 officeId, QStringList hashes) -> QCoro::Task<Json> {
    // The coroutine is a lambda without captures that gets everything as parameters. Parameters
    // are copied into the coroutine frame, while captures stay in the lambda object, which may be
    // gone by the time the coroutine resumes.
    return [](QPointer<BackendClient> c, qint64 office, QStringList chunk) -> QCoro::Task<Json> {
      if (!c) throw std::runtime_error("no backend");
      QList<FilterValue> values;
      for (const QString& h : chunk) values << FilterValue(h);
      // The filter on office_id keeps patients of other practices out even when they have the same
      // address, and deleted patients are left out as well.
      QCoro::Task<Json> reading = c->from(QStringLiteral("patient"))
                                      .select(QStringLiteral("id,email_hash"))
                                      .eq(QStringLiteral("office_id"), office)
                                      .eq(QStringLiteral("deleted"), false)
                                      .in(QStringLiteral("email_hash"), values)
                                      .execute();
      co_return co_await std::move(reading);
    }(client, officeId, std::move(hashes));
  };
  std::weak_ptr<EntityRepository> entities =
      locator.isRegistered<EntityRepository>() ? locator.get<EntityRepository>() : std::shared_ptr<EntityRepository>();
  p.updatePatients = [entities](QList<qint64> ids, Json fields) -> QCoro::Task<int> {
    return [](std::weak_ptr<EntityRepository> w, QList<qint64> rows, Json f) -> QCoro::Task<int> {
      const std::shared_ptr<EntityRepository> repository = w.lock();
      if (!repository) throw std::runtime_error("no repository");
      co_return co_await repository->updateFieldsForIds<Patient>(std::move(rows), std::move(f));
    }(entities, std::move(ids), std::move(fields));
  };
  p.hash = [](const QString& address) { return FieldCipher::instance().emailBlindIndex(address); };
  std::weak_ptr<OfficeService> offices =
      locator.isRegistered<OfficeService>() ? locator.get<OfficeService>() : std::shared_ptr<OfficeService>();
  // Asks for the practice at the moment of matching, not when the ports are built, so a change of
  // practice in between is followed.
  p.officeId = [offices]() -> std::optional<qint64> {
    if (const auto o = offices.lock())
      if (const std::optional<Office> office = o->currentOffice()) return office->id;
    return std::nullopt;
  };
  return p;
}

// Tries three sources in order and stops at the first that names a column: the backend's proposal,
// the local mapping by header, then a count of the cells that look like addresses. The first two
// go by the header alone, so the column they name may still hold no address. The table is taken by
// value because the caller's copy can change while the backend is being asked.
QCoro::Task<std::optional<int>> UnsubscribeImportService::detectEmailColumn(ImportTable table) {
  const auto firstEmail = [&table](const QMap<QString, std::optional<PatientImportField>>& mapping) -> std::optional<int> {
    for (int i = 0; i < table.headers.size(); ++i) {
      const QString& header = table.headers[i];
      // A header missing from the mapping and one mapped to no field both come out empty here. The
      // lookup is then repeated with the trimmed header, in case the mapping's keys have no
      // surrounding spaces.
      std::optional<PatientImportField> field = mapping.value(header);
      if (!field) field = mapping.value(header.trimmed());
      if (field == PatientImportField::email) return i;
    }
    return std::nullopt;
  };
  if (ports_.mapColumns) {
    QCoro::Task<std::optional<QMap<QString, std::optional<PatientImportField>>>> asking = ports_.mapColumns(table.headers);
    if (const auto mapping = co_await std::move(asking))
      if (const std::optional<int> column = firstEmail(*mapping)) co_return column;
  }
  if (const std::optional<int> column = firstEmail(mapImportColumnsByHeader(table.headers))) co_return column;
  // The column with the most address cells wins. Because the comparison is strict, a tie goes to
  // the leftmost and a column without addresses is never picked: counts of 0, 3 and 3 give column
  // 1, while all zeros give no column.
  std::optional<int> best;
  int bestCount = 0;
  for (int i = 0; i < table.headers.size(); ++i) {
    int count = 0;
    for (const QStringList& row : table.rows)
      if (i < row.size() && isUnsubscribeAddress(row[i])) ++count;
    if (count > bestCount) {
      best = i;
      bestCount = count;
    }
  }
  co_return best;
}

// Turns the addresses into distinct hashes, since the patients are looked up by hash. As each hash
// is asked for once and a row carries one email_hash, a patient does not come back from two
// chunks.
QCoro::Task<PatientMatch> UnsubscribeImportService::matchPatients(QStringList addresses) {
  QStringList hashes;
  QSet<QString> known;
  for (const QString& address : addresses) {
    const std::optional<QString> h = ports_.hash ? ports_.hash(address) : std::nullopt;
    if (!h || known.contains(*h)) continue;
    known.insert(*h);
    hashes << *h;
  }
  PatientMatch match;
  // Checked before the practice is asked for, so an empty list returns an empty match even when no
  // practice is selected.
  if (hashes.isEmpty()) co_return match;
  const std::optional<qint64> office = ports_.officeId ? ports_.officeId() : std::nullopt;
  if (!office) throw std::runtime_error("no current practice");
  QSet<QString> matched;
  // 250 hashes go out as three queries of 100, 100 and 50; mid() shortens the last one by itself.
  for (qsizetype at = 0; at < hashes.size(); at += kMatchChunk) {
    QCoro::Task<Json> reading = ports_.findPatients(*office, hashes.mid(at, kMatchChunk));
    const Json rows = co_await std::move(reading);
    if (!rows.is_array()) continue;
    for (const Json& row : rows) {
      const auto id = row.find("id");
      if (id == row.end() || !id->is_number_integer()) continue;
      match.ids << id->get<qint64>();
      const auto hash = row.find("email_hash");
      if (hash != row.end() && hash->is_string()) matched.insert(QString::fromStdString(hash->get<std::string>()));
    }
  }
  // Compares distinct hashes, not rows. With three hashes asked for and two patients returned that
  // share one of them, matched holds 1, so 2 are without a match although two ids were found.
  match.withoutMatch = int(hashes.size() - matched.size());
  co_return match;
}

// All matching finishes before the first write, so a failure while reading patients leaves every
// newsletter setting as it was.
QCoro::Task<UnsubscribeImportResult> UnsubscribeImportService::unsubscribe(QStringList addresses) {
  UnsubscribeImportResult result;
  if (addresses.isEmpty()) co_return result;
  QCoro::Task<PatientMatch> matching = matchPatients(addresses);
  const PatientMatch match = co_await std::move(matching);
  result.read = int(addresses.size());
  result.withoutMatch = match.withoutMatch;
  // 450 ids are written as 200, 200 and 50. If the third write fails, the result carries
  // unsubscribed 400 together with the error text, and the loop stops there.
  for (qsizetype at = 0; at < match.ids.size(); at += kUpdateBatch) {
    try {
      QCoro::Task<int> writing = ports_.updatePatients(match.ids.mid(at, kUpdateBatch), Json{{"newsletter_enabled", false}});
      result.unsubscribed += co_await std::move(writing);
    } catch (...) {
      // Batches already written stay written: say how far it got.
      if (result.unsubscribed == 0) throw;
      result.error = errorText(std::current_exception());
      co_return result;
    }
  }
  co_return result;
}

// ---- the card

UnsubscribeImportSection::UnsubscribeImportSection(ServiceLocator& locator, QWidget* parent)
    : UnsubscribeImportSection(std::make_shared<UnsubscribeImportService>(UnsubscribeImportService::portsOf(locator)),
                               parent) {
  // The delegated constructor has already run rebuild() at this point with locator_ still null.
  // That works because drawing does not use the locator; unsubscribe() reads it later to find the
  // toasts.
  locator_ = &locator;
}

UnsubscribeImportSection::UnsubscribeImportSection(std::shared_ptr<UnsubscribeImportService> service, QWidget* parent)
    : QWidget(parent), service_(std::move(service)) {
  setObjectName(QStringLiteral("unsubscribe_import"));
  // The default question. A dialog closed without an answer counts as "no", and so does a context
  // widget that is already gone.
  confirm = [](QPointer<QWidget> context, QString message) -> QCoro::Task<bool> {
    return [](QPointer<QWidget> c, QString text) -> QCoro::Task<bool> {
      if (!c) co_return false;
      ui::AppDialogParams ask;
      ask.title = QStringLiteral("Vom Newsletter abmelden");
      ask.message = text;
      ask.confirmLabel = QStringLiteral("Abmelden");
      ask.cancelLabel = QStringLiteral("Abbrechen");
      QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(c.data(), std::move(ask));
      co_return (co_await std::move(asking)).value_or(false);
    }(std::move(context), std::move(message));
  };
  auto* column = new QVBoxLayout(this);
  auto* title = new QLabel(QStringLiteral("Abbestellungen übernehmen"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  column->addWidget(title);
  column->addWidget(new QLabel(QStringLiteral("Liste aus einem anderen Newsletter-Dienst"), this));
  auto* text = new QLabel(
      QStringLiteral("CSV- oder Excel-Datei mit den E-Mail-Adressen, die den Newsletter abbestellt haben. Die Spalte mit "
                     "den Adressen wird an der Überschrift erkannt. Alle Patienten dieser Praxis mit einer dieser "
                     "Adressen bekommen danach keinen Newsletter mehr; Terminerinnerung, Geburtstagsgruß, "
                     "Bewertungsanfrage und Folgerezept-Erinnerung bleiben unverändert."),
      this);
  text->setWordWrap(true);
  column->addWidget(text);
  body_ = new QWidget(this);
  column->addWidget(body_);
  rebuild();
}

// Columns are numbered from 0 inside and from 1 for the user: a blank header at index 2 reads
// "Spalte 3". An index past the headers gets the same kind of label.
QString UnsubscribeImportSection::columnLabel(int column) const {
  const QString header = table_ && column < table_->headers.size() ? table_->headers[column].trimmed() : QString();
  return header.isEmpty() ? QStringLiteral("Spalte %1").arg(column + 1) : header;
}

// Replaces whatever the card showed with the new file and then looks for the address column.
// Finding none is not fatal: the table stays and the user picks the column by hand.
QCoro::Task<void> UnsubscribeImportSection::takeFile(QString name, QByteArray bytes) {
  QPointer<UnsubscribeImportSection> self(this);
  // Empty content only sets the error; a table loaded earlier and its column stay in place.
  if (bytes.isEmpty()) {
    error_ = QStringLiteral("Datei konnte nicht gelesen werden.");
    rebuild();
    co_return;
  }
  std::optional<ImportTable> table;
  try {
    table = readImportTable(bytes, name);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Abbestell-Liste konnte nicht gelesen werden: ") + QString::fromUtf8(e.what()));
  }
  if (!table) {
    table_.reset();
    column_.reset();
    result_.reset();
    error_ = QStringLiteral("Die Datei enthält keine lesbare Tabelle. Erwartet wird eine Kopfzeile und mindestens eine "
                            "Zeile mit einer E-Mail-Adresse (CSV oder Excel .xlsx).");
    rebuild();
    co_return;
  }
  // The old result is dropped with the old column, so the summary of a previous import cannot
  // reappear when this file is cancelled.
  table_ = table;
  column_.reset();
  result_.reset();
  error_.reset();
  detecting_ = true;
  rebuild();
  QCoro::Task<std::optional<int>> detecting = service_->detectEmailColumn(*table);
  const std::optional<int> found = co_await std::move(detecting);
  // The card may have been destroyed while the detection was waiting, so no member may be touched
  // before this check.
  if (!self) co_return;
  detecting_ = false;
  column_ = found;
  if (!found)
    error_ = QStringLiteral("In der Datei wurde keine Spalte mit E-Mail-Adressen erkannt. Spalte bitte von Hand wählen.");
  rebuild();
}

// Clears the error as well, since a message such as "no column recognised" no longer applies once
// the user has chosen.
void UnsubscribeImportSection::chooseColumn(int column) {
  column_ = column;
  error_.reset();
  rebuild();
}

void UnsubscribeImportSection::cancel() {
  table_.reset();
  column_.reset();
  result_.reset();
  error_.reset();
  detecting_ = false;
  rebuild();
}

// The list is fixed before the question is asked, so the number the user confirms is the number
// that is sent. A non-empty list also proves that table_ and column_ are set, which the *column_
// in the message relies on. If the confirm function is empty, nothing is switched off.
QCoro::Task<void> UnsubscribeImportSection::unsubscribe() {
  QPointer<UnsubscribeImportSection> self(this);
  const QStringList addresses = columnAddresses(table_, column_);
  if (addresses.isEmpty() || importing_) co_return;
  const QString message = countedAddresses(int(addresses.size())) + QStringLiteral(" aus der Spalte „") +
                          columnLabel(*column_) +
                          QStringLiteral("\". Alle Patienten dieser Praxis mit einer dieser Adressen bekommen danach "
                                         "keinen Newsletter mehr. Terminerinnerung, Geburtstagsgruß, Bewertungsanfrage "
                                         "und Folgerezept-Erinnerung bleiben unverändert. Wieder anmelden lässt sich "
                                         "nur einzeln im Patienten-Detail.");
  bool confirmed = false;
  if (confirm) {
    QCoro::Task<bool> asking = confirm(self.data(), message);
    confirmed = co_await std::move(asking);
  }
  if (!self || !confirmed) co_return;
  importing_ = true;
  error_.reset();
  rebuild();
  ui::ToastService* toasts = unsubscribeToasts(locator_);
  try {
    QCoro::Task<UnsubscribeImportResult> running = service_->unsubscribe(addresses);
    const UnsubscribeImportResult r = co_await std::move(running);
    if (!self) co_return;
    importing_ = false;
    if (r.error) {
      // Some of the list went through: keep the file so the rest can follow.
      log(QStringLiteral("❌ Abbestell-Import fehlgeschlagen: ") + *r.error);
      error_ = QStringLiteral("%1 abgemeldet, dann Fehler: %2").arg(r.unsubscribed).arg(*r.error);
      if (toasts) toasts->showError(self.data(), *error_);
    } else {
      // Dropping the table brings rebuild() back to the file button, now with the summary above
      // it. After an error the table and column stay, and another run matches the whole list
      // again, including patients already switched off.
      result_ = r;
      table_.reset();
      column_.reset();
      if (toasts) toasts->showInfo(self.data(), unsubscribeSummaryFirstLine(r));
    }
  } catch (...) {
    // Logged before the check for the card, so a failure leaves a trace even when the user has
    // closed the page in the meantime.
    const QString why = errorText(std::current_exception());
    log(QStringLiteral("❌ Abbestell-Import fehlgeschlagen: ") + why);
    if (!self) co_return;
    importing_ = false;
    error_ = QStringLiteral("Die Abmeldung konnte nicht gespeichert werden. Bitte später erneut versuchen.");
    if (toasts) toasts->showError(self.data(), QStringLiteral("Abmeldung konnte nicht gespeichert werden."), std::current_exception());
  }
  if (self) rebuild();
}

// Draws the body anew from the state fields. The order of the checks decides what is shown: a
// running import hides everything else, then comes the file button when there is no table, then
// the detection spinner, and last the column choice with its buttons.
void UnsubscribeImportSection::rebuild() {
  // rebuild() often runs inside a signal of one of these children, such as the column box or the
  // cancel button. Deleting that widget at once would destroy it during its own signal, so the
  // children are hidden now and deleted later by the event loop.
  for (QWidget* child : body_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    child->hide();
    child->deleteLater();
  }
  // The layout has to go immediately, because a widget that still has a layout does not accept a
  // new one.
  delete body_->layout();
  auto* box = new QVBoxLayout(body_);
  box->setContentsMargins(0, 0, 0, 0);
  QPointer<UnsubscribeImportSection> self(this);
  const auto errorLabel = [this](const QString& text) {
    auto* l = new QLabel(text, body_);
    l->setObjectName(QStringLiteral("unsubscribe_error"));
    l->setWordWrap(true);
    l->setStyleSheet(QStringLiteral("color: #C34A36;"));
    return l;
  };
  if (importing_) {
    box->addWidget(new ui::CircularProgress(0, palette().color(QPalette::Highlight), 3, body_));
    box->addWidget(new QLabel(QStringLiteral("Patienten werden abgemeldet …"), body_));
    return;
  }
  if (!table_) {
    if (result_) {
      auto* first = new QLabel(unsubscribeSummaryFirstLine(*result_), body_);
      first->setObjectName(QStringLiteral("unsubscribe_summary"));
      box->addWidget(first);
      box->addWidget(new QLabel(unsubscribeSummarySecondLine(*result_), body_));
    }
    if (error_) box->addWidget(errorLabel(*error_));
    ui::ButtonParams pick;
    pick.label = QStringLiteral("Datei wählen");
    pick.icon = ui::icons::download;
    pick.onPressed = [self] {
      if (!self) return;
      const std::optional<ui::PickedFile> file =
          ui::pickFile(self, QStringLiteral("Abbestell-Liste wählen"), {QStringLiteral("csv"), QStringLiteral("xlsx")});
      if (file) ui::launch(self->takeFile(file->name, file->bytes), self.data());
    };
    box->addWidget(ui::makeOutlineButton(pick, body_));
    return;
  }
  box->addWidget(new QLabel(table_->sourceName, body_));
  if (detecting_) {
    box->addWidget(new ui::CircularProgress(0, palette().color(QPalette::Highlight), 3, body_));
    box->addWidget(new QLabel(QStringLiteral("Spalte wird erkannt …"), body_));
    return;
  }
  box->addWidget(new QLabel(QStringLiteral("Spalte mit den E-Mail-Adressen"), body_));
  auto* select = new QComboBox(body_);
  select->setObjectName(QStringLiteral("unsubscribe_column"));
  for (int i = 0; i < table_->headers.size(); ++i) select->addItem(columnLabel(i));
  // Adding items to an empty box selects the first one by itself. Index -1 undoes this, so the box
  // does not show a column nobody chose.
  select->setCurrentIndex(column_.value_or(-1));
  // activated is sent for the user's choice, not for setCurrentIndex(), so a redraw does not call
  // chooseColumn() again.
  connect(select, qOverload<int>(&QComboBox::activated), this, [self](int index) {
    if (self && index >= 0) self->chooseColumn(index);
  });
  box->addWidget(select);
  const QStringList addresses = columnAddresses(table_, column_);
  if (addresses.isEmpty())
    box->addWidget(errorLabel(QStringLiteral("In dieser Spalte steht keine E-Mail-Adresse.")));
  else
    box->addWidget(new QLabel(countedAddresses(int(addresses.size())) + QStringLiteral(" gefunden."), body_));
  if (error_) box->addWidget(errorLabel(*error_));
  auto* row = new QHBoxLayout;
  ui::ButtonParams cancelButton;
  cancelButton.label = QStringLiteral("Abbrechen");
  cancelButton.icon = ui::icons::close;
  cancelButton.onPressed = [self] {
    if (self) self->cancel();
  };
  row->addWidget(ui::makeOutlineButton(cancelButton, body_));
  ui::ButtonParams go;
  go.label = QStringLiteral("Abmelden");
  go.icon = ui::icons::block;
  // Without addresses the button gets a lock reason and no handler; unsubscribe() checks for an
  // empty list again itself.
  if (addresses.isEmpty())
    go.lockReason = QStringLiteral("In der gewählten Spalte steht keine E-Mail-Adresse.");
  else
    go.onPressed = [self] {
      if (self) ui::launch(self->unsubscribe(), self.data());
    };
  row->addWidget(ui::makeFilledButton(go, body_));
  row->addStretch(1);
  box->addLayout(row);
}

}  // namespace tolvane::communication
