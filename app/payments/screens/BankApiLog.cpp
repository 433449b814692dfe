/*
 * Loads the newest bank calls of one office, turns the rows into entries and shows them in a card
 * for administrators. The card starts the first load when it is first shown; the view model runs
 * it through the repository and publishes a new state, and each state change makes the card
 * rebuild itself. A generation counter ties an answer to the reload that asked for it, so a late
 * answer cannot overwrite a newer one. Failures on the way, from a lost client to an unreadable
 * row, end as error text in the state.
 */
#include "payments/screens/BankApiLog.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "access/PermissionService.h"
#include "appointments/TimeFormats.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/PostgrestQuery.h"
#include "ui/Launch.h"
#include "ui/feedback/Toast.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/page/TableView.h"
#include "ui/text/ThemedText.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QVBoxLayout>

#include <stdexcept>

namespace tolvane::payments {

namespace {

// Rows shown before "Mehr anzeigen" is pressed.
constexpr int kCollapsedRows = 4;

// A missing key and a JSON null both give no value. Anything that is not a string is kept as its
// JSON text, so an object such as {"a":1} can still be displayed.
std::optional<QString> optionalText(const Json& row, const char* key) {
  if (!row.contains(key) || row[key].is_null()) return std::nullopt;
  if (row[key].is_string()) return QString::fromStdString(row[key].get<std::string>());
  return QString::fromStdString(row[key].dump());
}

// Fractions are cut off, so 12.9 becomes 12. A number sent as text, such as "200", gives no value.
std::optional<qint64> optionalInt(const Json& row, const char* key) {
  if (!row.contains(key)) return std::nullopt;
  const Json& v = row[key];
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_float()) return qint64(v.get<double>());
  return std::nullopt;
}

// A line of the table that opens its call.
class TapArea : public QWidget {
 public:
  TapArea(std::function<void()> onTap, QWidget* parent) : QWidget(parent), onTap_(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* e) override {
    if (e->button() == Qt::LeftButton && onTap_) onTap_();
  }

 private:
  std::function<void()> onTap_;
};

}  // namespace

// The id and the creation time are required and throw when unusable; the other fields fall back to
// empty values. The id is checked but not kept in the entry.
BankApiLogEntry bankApiLogEntryFromRow(const Json& row) {
  // The object test comes first, and again in the message, because looking up a key with value()
  // throws on JSON that is no object.
  if (!row.is_object() || !row.contains("id") || !row["id"].is_number())
    throw std::runtime_error("bank_api_log: id is no number: " + (row.is_object() ? row.value("id", Json()).dump() : row.dump()));
  const std::optional<QString> created = optionalText(row, "created_at");
  const std::optional<DateTime> createdAt = created ? DateTime::tryParse(*created) : std::nullopt;
  if (!createdAt) throw std::runtime_error("bank_api_log: created_at unreadable: " + created.value_or(QString()).toStdString());
  BankApiLogEntry e;
  e.createdAt = createdAt->toLocal();
  e.step = optionalText(row, "step").value_or(QString());
  // Just a JSON true counts as success; a missing field, null or the text "true" is treated as a
  // failure.
  e.ok = row.contains("ok") && row["ok"].is_boolean() && row["ok"].get<bool>();
  e.httpStatus = optionalInt(row, "http_status");
  e.durationMs = optionalInt(row, "duration_ms");
  e.request = optionalText(row, "request");
  e.response = optionalText(row, "response");
  e.error = optionalText(row, "error");
  return e;
}

QString bankApiStepLabel(const QString& step) {
  if (step == QStringLiteral("user_token")) return QStringLiteral("Anmeldung");
  if (step == QStringLiteral("bankzugaenge")) return QStringLiteral("Bankzugang");
  if (step == QStringLiteral("kontoumsaetze")) return QStringLiteral("Umsätze");
  if (step == QStringLiteral("import")) return QStringLiteral("Import");
  // An unknown step is shown under its raw name instead of vanishing from the log.
  return step;
}

QString bankApiLogAnswerText(const BankApiLogEntry& e) {
  // A failed call shows its error when it has one, otherwise the response. If the chosen text is
  // blank, the plain status word stands in, so the table cell is not empty.
  const QString text = ((!e.ok && e.error) ? *e.error : e.response.value_or(QString())).trimmed();
  if (!text.isEmpty()) return text;
  return e.ok ? QStringLiteral("OK") : QStringLiteral("Fehler");
}

// Unlike the table cell, this lists error and response together when both exist. Absent or blank
// parts get no line; a failed call with status 500 reads "Status: Fehler (HTTP 500)".
QString bankApiCallText(const BankApiLogEntry& e) {
  QStringList lines;
  lines << QStringLiteral("Zeit: ") + formatDateTime(e.createdAt) + QStringLiteral(" Uhr");
  lines << QStringLiteral("Schritt: ") + bankApiStepLabel(e.step);
  QString status = QStringLiteral("Status: ") + (e.ok ? QStringLiteral("OK") : QStringLiteral("Fehler"));
  if (e.httpStatus) status += QStringLiteral(" (HTTP %1)").arg(*e.httpStatus);
  lines << status;
  if (e.durationMs) lines << QStringLiteral("Dauer: %1 ms").arg(*e.durationMs);
  const QString request = e.request.value_or(QString()).trimmed();
  if (!request.isEmpty()) lines << QStringLiteral("Aufruf: ") + request;
  const QString error = e.error.value_or(QString()).trimmed();
  // The empty string adds a blank line that sets the longer block apart.
  if (!error.isEmpty()) lines << QString() << QStringLiteral("Fehler: ") + error;
  const QString response = e.response.value_or(QString()).trimmed();
  if (!response.isEmpty()) lines << QString() << QStringLiteral("Antwort:\n") + response;
  return lines.join(QLatin1Char('\n'));
}

// False needs a known profile whose role is not administrator; without an access or a profile the
// answer is true. The result picks the wording for an empty list and does not decide who gets the
// card.
bool isSignedInAdmin(const std::optional<access::ActiveAccess>& access) {
  if (!access || !access->profile) return true;
  return access::userRoleFromText(access->profile->role) == UserRole::admin;
}

// ---- reading ----

namespace {

QCoro::Task<Json> readLogRows(QPointer<BackendClient> client, qint64 officeId) {
  // The client is held weakly and can be gone by the time of a reload; the exception then surfaces
  // as a failed load.
  if (!client) throw std::runtime_error("no backend client");
  // Newest first has to go with the limit: the cut then drops the oldest calls and not the latest
  // ones.
  PostgrestQuery query = client->from(QStringLiteral("bank_api_log"));
  query.select(QStringLiteral("id,created_at,step,ok,http_status,duration_ms,request,response,error"))
      .eq(QStringLiteral("office_id"), officeId)
      .order(QStringLiteral("created_at"), SortOrder::Desc)
      .limit(kBankApiLogRows);
  QCoro::Task<Json> reading = query.execute();
  co_return co_await std::move(reading);
}

}  // namespace

BankApiLogRepository::BankApiLogRepository(QPointer<BackendClient> client)
    : query_([client](qint64 officeId) { return readLogRows(client, officeId); }) {}

QCoro::Task<QList<BankApiLogEntry>> BankApiLogRepository::loadForOffice(qint64 officeId) {
  QCoro::Task<Json> reading = query_(officeId);
  const Json rows = co_await std::move(reading);
  QList<BankApiLogEntry> entries;
  // An answer that is not a list counts as a failure, so it cannot pass for an empty log.
  if (!rows.is_array()) throw std::runtime_error("bank_api_log: no list: " + rows.dump());
  for (const Json& row : rows) {
    // The limit is applied again here, so it holds for whatever the query function returns.
    if (entries.size() == kBankApiLogRows) break;
    entries << bankApiLogEntryFromRow(row);
  }
  co_return entries;
}

// ---- the card's state ----

QList<BankApiLogEntry> BankApiLogPanelState::shown() const {
  if (!entries) return {};
  // With fewer than four entries, mid() simply returns them all.
  return showAll ? *entries : entries->mid(0, kCollapsedRows);
}

QString BankApiLogPanelState::moreLabel() const {
  // Ten entries in the collapsed view give "Mehr anzeigen (6)". Once all are shown, nothing is
  // hidden and the label is empty, which also removes the button.
  const qsizetype hidden = entries ? entries->size() - shown().size() : 0;
  return hidden > 0 ? QStringLiteral("Mehr anzeigen (%1)").arg(hidden) : QString();
}

// The card shows a failed load itself: the base's toast service is the
// stateless one of the kit.
BankApiLogViewModel::BankApiLogViewModel(std::shared_ptr<BankApiLogRepository> repository,
                                         std::optional<qint64> officeId, QObject* parent)
    : BaseViewModel(BankApiLogPanelState{}, std::make_shared<ui::AppToastService>()),
      repository_(std::move(repository)),
      officeId_(officeId) {
  setParent(parent);
}

void BankApiLogViewModel::setOfficeId(std::optional<qint64> officeId) {
  if (officeId == officeId_) return;
  officeId_ = officeId;
  // Before the first load, the new office is just remembered and the first showing of the card
  // uses it. After that, a change reloads at once.
  if (generation_ > 0) reload();
}

void BankApiLogViewModel::set(BankApiLogPanelState state) { emit(std::move(state)); }

void BankApiLogViewModel::reload() {
  // Raised even when there is no office to load for, so an answer still on its way for the
  // previous office is dropped.
  const int generation = ++generation_;
  BankApiLogPanelState next;
  // Without an office or a repository the state stays empty, with no error, and the card shows its
  // header alone.
  next.loading = officeId_.has_value() && repository_;
  set(next);
  if (next.loading) ui::launch(load(this, repository_, *officeId_, generation), this);
}

void BankApiLogViewModel::showMore() {
  BankApiLogPanelState next = state();
  next.showAll = true;
  set(next);
}

// Works on a weak pointer and its own share of the repository, because the view model may be
// destroyed while the request is running.
QCoro::Task<void> BankApiLogViewModel::load(QPointer<BankApiLogViewModel> self, std::shared_ptr<BankApiLogRepository> repository,
                                        qint64 officeId, int generation) {
  BankApiLogPanelState next;
  try {
    QCoro::Task<QList<BankApiLogEntry>> loading = repository->loadForOffice(officeId);
    next.entries = co_await std::move(loading);
  } catch (...) {
    // Conversion errors arrive here as well, so a single unreadable row fails the whole load and
    // no partial list appears.
    next.errorText = exceptionText(std::current_exception());
  }
  // A later reload replaced this one: its answer is dropped.
  if (!self || self->generation_ != generation) co_return;
  next.showAll = false;
  self->set(next);
}

// ---- the card ----

BankApiLogCard::BankApiLogCard(std::shared_ptr<BankApiLogRepository> repository, std::optional<qint64> officeId,
                               bool signedInAdmin, QWidget* parent)
    : QWidget(parent), panel_(new BankApiLogViewModel(std::move(repository), officeId, this)), signedInAdmin_(signedInAdmin) {
  setObjectName(QStringLiteral("bank_api_log_card"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(16, 16, 16, 16);
  layout->setSpacing(8);
  connect(panel_, &BankApiLogViewModel::changed, this, &BankApiLogCard::rebuild);
  // Draws the header at once; the request waits until the card is shown.
  rebuild();
}

void BankApiLogCard::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Hiding and showing the card again does not repeat the request; a fresh list then needs the
  // refresh button or another office.
  if (loaded_) return;
  loaded_ = true;
  panel_->reload();
}

void BankApiLogCard::openCall(const BankApiLogEntry& entry) {
  ui::AppDialogParams p;
  p.title = QStringLiteral("Bank-Aufruf");
  p.message = bankApiCallText(entry);
  p.width = 560;
  p.confirmLabel = QStringLiteral("Schließen");
  p.cancelLabel = QStringLiteral("Abbrechen");
  ui::AppDialog::open(this, std::move(p));
}

void BankApiLogCard::rebuild() {
  QLayout* layout = this->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    // Pressing refresh or "Mehr anzeigen" changes the state and so leads back here while that
    // button's handler may still be running, hence the delayed deletion.
    if (QWidget* w = item->widget()) w->deleteLater();
    delete item;
  }
  auto* header = new QWidget(this);
  auto* hl = new QHBoxLayout(header);
  hl->setContentsMargins(0, 0, 0, 0);
  auto* titles = new QWidget(header);
  auto* tl = new QVBoxLayout(titles);
  tl->setContentsMargins(0, 0, 0, 0);
  tl->addWidget(new ui::SmallTitleText(QStringLiteral("Bank-Abruf-Protokoll"), {}, titles));
  tl->addWidget(new ui::SmallText(QStringLiteral("Nur für Admins: Antworten der Bank-Schnittstelle"), {}, titles));
  hl->addWidget(titles, 1);
  QPointer<BankApiLogViewModel> panel(panel_);
  ui::ButtonParams refresh;
  refresh.label = QStringLiteral("Aktualisieren");
  refresh.compact = true;
  refresh.onPressed = [panel] { if (panel) panel->reload(); };
  QWidget* refreshButton = ui::makeOutlineButton(refresh, header);
  refreshButton->setObjectName(QStringLiteral("bank_api_log_reload"));
  hl->addWidget(refreshButton);
  layout->addWidget(header);

  const BankApiLogPanelState& s = panel_->state();
  if (s.loading) {
    layout->addWidget(new ui::SmallText(QStringLiteral("Lädt …"), {}, this));
    return;
  }
  // No entries here means that nothing was loaded yet or that loading failed. Just the failure
  // gets a message, and the error text itself is not displayed.
  if (!s.entries) {
    if (!s.errorText.isEmpty())
      layout->addWidget(new ui::AppText(QStringLiteral("Das Protokoll konnte nicht geladen werden."), {}, this));
    return;
  }
  if (s.entries->isEmpty()) {
    // An empty list has two explanations: no calls so far, or an access whose own profile is not
    // an administrator's.
    layout->addWidget(new ui::AppText(
        signedInAdmin_ ? QStringLiteral("Noch keine Aufrufe protokolliert — das Protokoll füllt sich mit dem nächsten "
                                        "Konto-Abruf.")
                       : QStringLiteral("Das Protokoll ist nur mit einem Admin-Konto sichtbar (nicht nur mit der "
                                        "Admin-PIN)."),
        {}, this));
    return;
  }
  ui::TableViewParams tp;
  const auto column = [](const char* header, double flex) {
    ui::TableColumn c;
    c.header = QString::fromUtf8(header);
    c.flex = flex;
    return c;
  };
  tp.columns = {column("Zeit", 1.2), column("Schritt", 1.0), column("Status", 1.5), column("Dauer", 0.7),
                column("Antwort", 2.5)};
  QPointer<BankApiLogCard> self(this);
  int index = 0;
  for (const BankApiLogEntry& e : s.shown()) {
    // The entry is copied into the handler, since the list it comes from is temporary and the
    // state may be replaced before the click.
    const auto open = [self, e] { if (self) self->openCall(e); };
    QList<QWidget*> cells;
    // The first cell carries the click that opens the call; the time label is placed inside it.
    cells << new TapArea(open, nullptr);
    auto* time = new ui::AppText(formatDateTime(e.createdAt), {}, cells.first());
    auto* tlay = new QHBoxLayout(cells.first());
    tlay->setContentsMargins(0, 0, 0, 0);
    tlay->addWidget(time);
    cells << new ui::AppText(bankApiStepLabel(e.step));
    ui::PillParams pill;
    // Reads "OK 200" or "Fehler 401", and just the word when no HTTP status was recorded.
    pill.label = (e.ok ? QStringLiteral("OK") : QStringLiteral("Fehler")) +
                 (e.httpStatus ? QStringLiteral(" %1").arg(*e.httpStatus) : QString());
    pill.chipColor = e.ok ? QColor(0x318843) : QColor(0xC34A36);
    cells << new ui::Pill(pill);
    cells << new ui::AppText(e.durationMs ? QStringLiteral("%1 ms").arg(*e.durationMs) : QStringLiteral("–"));
    cells << new ui::AppText(bankApiLogAnswerText(e), ui::textOptions(std::nullopt, std::nullopt, 2));
    cells.first()->setObjectName(QStringLiteral("bank_api_log_row_%1").arg(index++));
    tp.rows << cells;
  }
  layout->addWidget(new ui::TableView(std::move(tp), this));
  if (!s.moreLabel().isEmpty()) {
    ui::ButtonParams more;
    more.label = s.moreLabel();
    more.compact = true;
    more.icon = ui::icons::expandLess;
    more.onPressed = [panel] { if (panel) panel->showMore(); };
    QWidget* moreButton = ui::makeOutlineButton(more, this);
    moreButton->setObjectName(QStringLiteral("bank_api_log_more"));
    layout->addWidget(moreButton);
  }
}

// Returns null when there is no office, no current access or no administrator role, so the caller
// has to expect that no card exists.
QWidget* createBankApiLogCard(ServiceLocator& locator, std::optional<qint64> officeId, QWidget* parent) {
  std::optional<access::ActiveAccess> access;
  if (locator.isRegistered<access::AccessSessionService>()) access = locator.get<access::AccessSessionService>()->current();
  // The card is for administrators of the current access; an access that is
  // one only through the PIN sees why the list stays empty.
  if (!officeId || !access || access::roleOfAccess(*access) != UserRole::admin) return nullptr;
  // A missing client does not prevent the card: the repository receives a null pointer, its read
  // throws, and the card reports that the log could not be loaded.
  QPointer<BackendClient> client = locator.isRegistered<BackendClient>() ? locator.get<BackendClient>().get() : nullptr;
  return new BankApiLogCard(std::make_shared<BankApiLogRepository>(client), officeId, isSignedInAdmin(access), parent);
}

}  // namespace tolvane::payments
