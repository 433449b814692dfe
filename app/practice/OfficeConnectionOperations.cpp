// The page view model's operations on the practice's outside connections:
// the bank link and the own e-mail sender domain. Each starts with the
// administrator check, runs at most once at a time (the busy flags of the
// state) and tells its outcome as a toast. Nothing here logs an answer's
// contents or the Cloudflare token.
#include "practice/OfficeViewModel.h"

#include "core/Log.h"
#include "data/client/FunctionsClient.h"
#include "data/services/BankAccountService.h"
#include "practice/masterdata/ConnectionDialogs.h"
#include "practice/masterdata/ConnectionRules.h"
#include "practice/settings/OnlineBookingRules.h"
#include "shell/DeepLinks.h"
#include "ui/feedback/Toast.h"

#include <QPointer>
#include <QUrl>

namespace tolvane::practice {

namespace {

const QString kBankWhat = QStringLiteral("die Bankverbindung");
const QString kDomainWhat = QStringLiteral("die E-Mail-Domain");

// What a backend refusal says about itself, for the log and the toasts.
struct Refusal {
  // The defaults stand for an answer that gave nothing: no code and no message. Callers test
  // `code` for empty before they choose a wording.
  int status = 0;
  QString code;
  QString message;
};

Refusal refusalOf(const FunctionException& e) {
  const Json& answer = e.data().json;
  Refusal r;
  r.status = e.status();
  r.code = functionErrorCode(answer);
  if (answer.is_object() && answer.contains("message") && answer["message"].is_string())
    r.message = fromStd(answer["message"].get<std::string>());
  // A plain text answer has no "message" field, so its whole text serves as the message.
  if (r.message.isEmpty() && e.data().kind == FunctionData::Kind::Text) r.message = e.data().text;
  return r;
}

// Reads the "error" field as it stands, for the removal toast that shows it to the person.
// Anything but a string there gives an empty text, and the toast then uses its general wording.
QString errorText(const Json& answer) {
  if (!answer.is_object() || !answer.contains("error") || !answer["error"].is_string()) return {};
  return fromStd(answer["error"].get<std::string>());
}

// Where the bank sends the person back: the practice web application when
// the build names one, else the application's own link scheme.
QString bankCallbackAddress() {
  const QString web = patientWebAppAddress();
  return web.isEmpty() ? QString::fromUtf8(shell::kDeepLinkPrefix) : web;
}

}  // namespace

// The loaded practice wins. While none is loaded, or the loaded one has no id yet, the hooks'
// current id is used, which may be unset too.
std::optional<qint64> OfficeViewModel::connectionOfficeId() const {
  const std::shared_ptr<const Office> o = state().office;
  return o && o->id ? o->id : hooks_.currentOfficeId();
}

// Adds the practice's id to a backend call. As this is a coroutine, the exception for a missing
// practice reaches the caller at its co_await; it is not a FunctionException, so it lands in the
// caller's general catch block.
QCoro::Task<Json> OfficeViewModel::callForPractice(QString name, Json body) {
  const std::optional<qint64> id = connectionOfficeId();
  if (!id) throw std::runtime_error("no practice");
  // A body that is not an object is replaced by an empty one, and an "office_id" already in it is
  // overwritten, so the id sent is always the one found above.
  if (!body.is_object()) body = Json::object();
  body["office_id"] = *id;
  QCoro::Task<Json> calling = hooks_.callFunction(std::move(name), std::move(body));
  co_return co_await std::move(calling);
}

// Holds one busy flag of the state for the length of a scope. The pointer to member lets the bank
// and the domain operations share it, each with its own flag.
OfficeViewModel::BusyFlag::BusyFlag(OfficeViewModel& owner, bool OfficeState::*flag) : owner_(&owner), flag_(flag) {
  owner.update([flag](OfficeState& s) { s.*flag = true; });
}

// Clears the flag on every way out of the scope, early co_return and exceptions included. An owner
// that is gone or disposed gets no update.
OfficeViewModel::BusyFlag::~BusyFlag() {
  if (owner_ && !owner_->isDisposed()) owner_->update([flag = flag_](OfficeState& s) { s.*flag = false; });
}

// ---- bank link ----
// The calls themselves are the bank link service's; the questions (who may,
// "really disconnect?") and the toasts are the page's.

QCoro::Task<void> OfficeViewModel::fetchBankTransactions() {
  // Failures end here: they are logged without a toast and not thrown on, so an awaiting caller
  // goes on normally.
  QPointer<OfficeViewModel> self(this);
  try {
    const std::optional<qint64> id = connectionOfficeId();
    // Caught by the general block below, so a missing practice is logged like any other failure.
    if (!id) throw std::runtime_error("no practice");
    QCoro::Task<BankFetchResult> fetching = bank_->fetchTransactions(*id);
    co_await std::move(fetching);
    if (self) toast().showInfo(page(), QStringLiteral("Bankkonto wird geprüft – Umsätze werden importiert."));
  } catch (const FunctionException& e) {
    const Refusal r = refusalOf(e);
    log(QStringLiteral("❌ fetch_bank_transactions fehlgeschlagen: %1 (status=%2, details=%3)")
            .arg(r.code.isEmpty() ? QString::fromUtf8(e.what()) : r.code)
            .arg(r.status)
            .arg(r.message));
  } catch (...) {
    log(QStringLiteral("❌ fetch_bank_transactions fehlgeschlagen: ") + exceptionText(std::current_exception()));
  }
}

QCoro::Task<void> OfficeViewModel::connectBankAccount() {
  if (state().bankConnecting) co_return;
  // Starting a link hands the practice's account to a bank form: for
  // administrators only, whatever the link's state.
  if (!ensureAdminForSetting(kBankWhat)) co_return;
  // `before` points into the current state and is used only up to the first co_await, as the state
  // may hold another office afterwards. Whether the practice is linked is therefore settled before
  // the call.
  const Office* before = state().office.get();
  const bool linked = isBankConnected(before) || isBankConnectionPending(before, hooks_.now());
  QPointer<OfficeViewModel> self(this);
  // Lives until the coroutine ends, so the flag also covers the import of bookings that may
  // follow.
  const BusyFlag busy(*this, &OfficeState::bankConnecting);
  BankConnectResult result;
  if (const std::optional<qint64> id = connectionOfficeId()) {
    QCoro::Task<BankConnectResult> connecting = bank_->connect(*id, bankCallbackAddress());
    result = co_await std::move(connecting);
  } else {
    log(QStringLiteral("❌ connect_bank_account fehlgeschlagen: no practice"));
  }
  if (!self) co_return;
  // A linked practice without a new form refreshes its bookings instead.
  const bool noNewForm = result.outcome != BankConnectOutcome::formOpened &&
                         result.outcome != BankConnectOutcome::browserFailed;
  if (linked && noNewForm) {
    QCoro::Task<void> importing = fetchBankTransactions();
    co_await std::move(importing);
    co_return;
  }
  // Outcomes without a failure text end silently.
  if (const std::optional<QString> failure = bankConnectFailureText(result.outcome))
    toast().showError(page(), *failure, result.cause);
}

QCoro::Task<void> OfficeViewModel::disconnectBankAccount() {
  if (state().bankConnecting || !page()) co_return;
  if (!ensureAdminForSetting(kBankWhat)) co_return;
  QPointer<OfficeViewModel> self(this);
  QCoro::Task<bool> asking = prompts().confirmBankDisconnect(page());
  const bool confirmed = co_await std::move(asking);
  // The question stays open for as long as the person likes and the flag is not set during that
  // time, so another bank operation may have started. Hence the second look at `bankConnecting`.
  if (!self || !confirmed || state().bankConnecting) co_return;
  const BusyFlag busy(*this, &OfficeState::bankConnecting);
  std::exception_ptr failure;
  if (const std::optional<qint64> id = connectionOfficeId()) {
    QCoro::Task<BankDisconnectResult> ending = bank_->disconnect(*id);
    const BankDisconnectResult ended = co_await std::move(ending);
    // The service hands back a failure in its result instead of throwing it. The branch without a
    // practice builds an exception of its own, so that one toast below serves both.
    failure = ended.failure;
  } else {
    failure = std::make_exception_ptr(std::runtime_error("no practice"));
    log(QStringLiteral("❌ disconnect_bank_account fehlgeschlagen: no practice"));
  }
  if (!self) co_return;
  if (failure)
    toast().showError(page(), QStringLiteral("Konto konnte nicht entfernt werden. Bitte erneut versuchen."), failure);
  else
    toast().showInfo(page(), QStringLiteral("Bank-Anbindung entfernt."));
}

// ---- own e-mail sender domain ----

QCoro::Task<std::optional<DomainConnectInfo>> OfficeViewModel::emailDomainConnectUrl() {
  // No exception leaves this method: a failed call is logged and becomes nullopt, which callers
  // treat as no automatic way on offer.
  try {
    QCoro::Task<Json> calling = callForPractice(QStringLiteral("email_domain_connect_url"), Json::object());
    const Json answer = co_await std::move(calling);
    co_return parseDomainConnectInfo(answer);
  } catch (...) {
    log(QStringLiteral("⚠️ email_domain_connect_url: ") + exceptionText(std::current_exception()));
  }
  co_return std::nullopt;
}

QCoro::Task<void> OfficeViewModel::connectEmailDomain() {
  // As every action of the section: nothing while one runs or while the
  // settings page is not shown.
  if (state().emailDomainConnecting || !page()) co_return;
  if (!ensureAdminForSetting(kDomainWhat)) co_return;
  // Takes the texts from the form's fields and not from the loaded office. The column list and
  // `practiceFields_` share their index, so both must keep the same order; an unknown column gives
  // an empty text.
  const auto fieldText = [this](const char* column) {
    for (int i = 0; i < kPracticeFormFieldCount; ++i)
      if (QLatin1String(kPracticeFormColumns[std::size_t(i)]) == QLatin1String(column))
        return practiceFields_[std::size_t(i)].text();
    return QString();
  };
  const std::optional<QString> domain = ownDomainOfPractice(fieldText("email"), fieldText("website"));
  if (!domain) {
    toast().showPermissionDenied(page(), QStringLiteral("Bitte zuerst eine Webseite oder E-Mail mit eigener Domain hinterlegen."));
    co_return;
  }
  QPointer<OfficeViewModel> self(this);
  // Settled before the busy flag is set, so this way out has nothing to clear.
  if (isPublicFreeMailDomain(*domain)) {
    if (page()) {
      QCoro::Task<void> telling = prompts().ownDomainRequired(page());
      co_await std::move(telling);
    }
    co_return;
  }
  // Set and cleared by hand, because chooseDnsSetup returns at once while the flag is set and a
  // BusyFlag of this scope would still hold it there. Every path from here to the update below
  // must therefore stay free of an early return while the view model lives.
  update([](OfficeState& s) { s.emailDomainConnecting = true; });
  std::optional<QString> failure;
  std::exception_ptr cause;
  QList<Json> records;
  try {
    QCoro::Task<Json> calling = callForPractice(QStringLiteral("connect_email_domain"), Json{{"domain", toStd(*domain)}});
    const Json answer = co_await std::move(calling);
    // An answer that is no object counts as a failure although the call went through; `cause`
    // stays empty then. A missing "dns_records" is passed to the parser as JSON null.
    if (!answer.is_object())
      failure = QStringLiteral("Domain-Anbindung fehlgeschlagen.");
    else
      records = parseDnsRecords(answer.value("dns_records", Json()));
  } catch (const FunctionException& e) {
    cause = std::current_exception();
    const Refusal r = refusalOf(e);
    // Only status and code are logged; the refusal's message stays out.
    log(QStringLiteral("❌ connect_email_domain fehlgeschlagen: status=%1, reason=%2").arg(r.status).arg(r.code));
    failure = r.code == QLatin1String("domain_claimed_by_other_office")
                  ? QStringLiteral("Diese Domain ist bereits von einer anderen Praxis verbunden.")
                  : QStringLiteral("Domain-Anbindung fehlgeschlagen. Bitte erneut versuchen.");
  } catch (...) {
    // Logged with its text; the toast names no cause for a failure that is
    // not the backend function's own answer.
    log(QStringLiteral("❌ connect_email_domain fehlgeschlagen: ") + exceptionText(std::current_exception()));
    failure = QStringLiteral("Domain-Anbindung fehlgeschlagen. Bitte erneut versuchen.");
  }
  if (!self || isDisposed()) co_return;
  // Clears the flag and stores the records in one update. After a failure the records of an
  // earlier run stay as they were.
  update([&](OfficeState& s) {
    s.emailDomainConnecting = false;
    if (!failure) s.emailDomainDnsRecords = records;
  });
  if (failure) {
    toast().showError(page(), *failure, cause);
    co_return;
  }
  if (page() && !records.isEmpty()) {
    QCoro::Task<void> choosing = chooseDnsSetup(records);
    co_await std::move(choosing);
  }
}

// Offers the ways to set the DNS records, in this order: one click when the backend names an
// address, then the choice between manual and Cloudflare. Each dialog can outlast the view model
// or the page, so both are tested again between the steps.
QCoro::Task<void> OfficeViewModel::chooseDnsSetup(QList<Json> records) {
  if (!page() || state().emailDomainConnecting) co_return;
  QPointer<OfficeViewModel> self(this);
  std::optional<DomainConnectInfo> info;
  {
    // The inner scope ends the busy state before the first dialog. Held any longer, it would make
    // setUpEmailDomainWithCloudflare return without doing anything.
    const BusyFlag busy(*this, &OfficeState::emailDomainConnecting);
    QCoro::Task<std::optional<DomainConnectInfo>> asking = emailDomainConnectUrl();
    info = co_await std::move(asking);
  }
  if (!self || isDisposed() || !page()) co_return;
  // Without an address, or after a failed call, the offer is skipped and the person goes straight
  // to the second choice.
  if (info && info->url) {
    QCoro::Task<OneClickChoice> offering = prompts().oneClickOffer(page(), info->providerName);
    const OneClickChoice choice = co_await std::move(offering);
    if (!self || isDisposed()) co_return;
    if (choice == OneClickChoice::oneClick) {
      openDomainConnectUrl(*info);
      co_return;
    }
    // Only the explicit wish for another way leads on; any other answer ends the setup here.
    if (choice != OneClickChoice::other || !page()) co_return;
  }
  QCoro::Task<DnsSetupChoice> choosing = prompts().setupChoice(page());
  const DnsSetupChoice choice = co_await std::move(choosing);
  if (!self || isDisposed()) co_return;
  if (choice == DnsSetupChoice::manual) {
    update([](OfficeState& s) { s.emailDomainCloudflareUsed = false; });
    if (page()) prompts().showDnsRecords(page(), records);
  } else if (choice == DnsSetupChoice::cloudflare) {
    // Recorded before the token is asked for, so it stays true when the person then cancels that
    // dialog.
    update([](OfficeState& s) { s.emailDomainCloudflareUsed = true; });
    QCoro::Task<void> settingUp = setUpEmailDomainWithCloudflare();
    co_await std::move(settingUp);
  }
}

void OfficeViewModel::openDomainConnectUrl(const DomainConnectInfo& info) {
  if (!info.url) return;
  // Strict mode rejects a malformed address instead of repairing it. In the condition below the
  // opening comes last, so it runs only after the other tests passed: an "http" address, for
  // example, ends in the toast without reaching openUrl.
  const QUrl url(*info.url, QUrl::StrictMode);
  // The address came from the backend: only an https page is opened.
  if (!url.isValid() || url.scheme() != QLatin1String("https") || url.host().isEmpty() || !hooks_.openUrl(url)) {
    toast().showError(page(), QStringLiteral("Der Browser konnte nicht geöffnet werden."));
    return;
  }
  // This tells only that the browser was opened; whether the records were set is not known here.
  toast().showInfo(page(), domainConnectConfirmedText(info.providerName));
}

// The one-click way without the choice dialogs. It tells three cases apart: no information at all
// is an error, information without an address is explained by its own text, and an address is
// opened.
QCoro::Task<void> OfficeViewModel::connectEmailDomainAutomatically() {
  if (state().emailDomainConnecting || !page()) co_return;
  if (!ensureAdminForSetting(kDomainWhat)) co_return;
  QPointer<OfficeViewModel> self(this);
  std::optional<DomainConnectInfo> info;
  {
    // Covers only the call, so the flag is already cleared when the toast or the browser follows.
    const BusyFlag busy(*this, &OfficeState::emailDomainConnecting);
    QCoro::Task<std::optional<DomainConnectInfo>> asking = emailDomainConnectUrl();
    info = co_await std::move(asking);
  }
  if (!self || isDisposed()) co_return;
  if (!info)
    toast().showError(page(), QStringLiteral("Automatische Verbindung nicht möglich. Bitte erneut versuchen."));
  else if (!info->url)
    toast().showPermissionDenied(page(), domainConnectUnavailableText(*info));
  else
    openDomainConnectUrl(*info);
}

QCoro::Task<void> OfficeViewModel::setUpEmailDomainWithCloudflare() {
  if (state().emailDomainConnecting || !page()) co_return;
  if (!ensureAdminForSetting(kDomainWhat)) co_return;
  QPointer<OfficeViewModel> self(this);
  QCoro::Task<std::optional<QString>> asking = prompts().cloudflareToken(page());
  std::optional<QString> token = co_await std::move(asking);
  // A cancelled dialog and a blank token both end without a message. The flag is tested again
  // because another domain operation may have started while the dialog was open.
  if (!self || isDisposed() || !token || token->trimmed().isEmpty() || state().emailDomainConnecting) co_return;
  const BusyFlag busy(*this, &OfficeState::emailDomainConnecting);
  std::optional<QString> failure;
  std::exception_ptr cause;
  bool verified = false;
  try {
    // Must be built before the reset in the next line, which empties `token`.
    Json body{{"cloudflare_token", toStd(token->trimmed())}};
    token.reset();  // handed on once, kept nowhere
    QCoro::Task<Json> calling = callForPractice(QStringLiteral("setup_email_domain_cloudflare"), std::move(body));
    const Json answer = co_await std::move(calling);
    // Decides only the wording of the success toast: any other status, or none, means that the
    // records are set and the verification is still to come. A missing "status" compares as JSON
    // null and gives false.
    verified = answer.is_object() && answer.value("status", Json()) == Json("connected");
  } catch (const FunctionException& e) {
    cause = std::current_exception();
    const Refusal r = refusalOf(e);
    log(QStringLiteral("❌ setup_email_domain_cloudflare fehlgeschlagen: status=%1, reason=%2").arg(r.status).arg(r.code));
    // The order goes from known to unknown: two codes with their own advice, then any other code
    // as a DNS matter, and last an answer without a code, which gets the hint about the token's
    // template.
    if (r.code == QLatin1String("cloudflare_zone_not_found"))
      failure = QStringLiteral("Domain in Cloudflare nicht gefunden. Läuft sie wirklich über Cloudflare und hat der "
                               "Token Zugriff auf diese Zone?");
    else if (r.code == QLatin1String("resend_not_configured"))
      failure = QStringLiteral("E-Mail-Versand (Resend) ist noch nicht konfiguriert.");
    else if (!r.code.isEmpty())
      failure = QStringLiteral("Die Domain konnte nicht eingerichtet werden. Bitte prüfe die DNS-Einträge.");
    else
      failure = QStringLiteral("Cloudflare-Einrichtung fehlgeschlagen. Verwende die Vorlage \"Edit zone DNS\" (Zone "
                               "lesen + DNS bearbeiten).");
  } catch (...) {
    // Unlike connectEmailDomain, this hands an exception of any type to the toast as its cause.
    cause = std::current_exception();
    log(QStringLiteral("❌ setup_email_domain_cloudflare fehlgeschlagen: ") + exceptionText(cause));
    failure = QStringLiteral("Cloudflare-Einrichtung fehlgeschlagen. Bitte erneut versuchen.");
  }
  if (!self) co_return;
  if (failure)
    toast().showError(page(), *failure, cause);
  else
    toast().showInfo(page(), verified ? QStringLiteral("Domain über Cloudflare eingerichtet und verifiziert.")
                                      : QStringLiteral("DNS-Einträge in Cloudflare gesetzt — die Domain wird "
                                                       "automatisch verifiziert."));
}

QCoro::Task<void> OfficeViewModel::removeEmailDomain() {
  if (state().emailDomainConnecting || !page()) co_return;
  if (!ensureAdminForSetting(kDomainWhat)) co_return;
  QPointer<OfficeViewModel> self(this);
  QCoro::Task<bool> asking = prompts().confirmDomainRemoval(page());
  const bool confirmed = co_await std::move(asking);
  // Nothing has been changed up to here, so declining needs no undoing. The flag is tested again
  // because it was not held during the question.
  if (!self || !confirmed || state().emailDomainConnecting) co_return;
  const BusyFlag busy(*this, &OfficeState::emailDomainConnecting);
  std::optional<QString> failure;
  std::exception_ptr cause;
  try {
    QCoro::Task<Json> calling = callForPractice(QStringLiteral("disconnect_email_domain"), Json::object());
    co_await std::move(calling);
  } catch (const FunctionException& e) {
    cause = std::current_exception();
    // An error text "abc" gives the toast "Domain konnte nicht entfernt werden: abc"; without one
    // the person is asked to try again.
    const QString error = errorText(e.data().json);
    log(QStringLiteral("❌ disconnect_email_domain fehlgeschlagen: status=%1, reason=%2").arg(e.status()).arg(error));
    failure = error.isEmpty() ? QStringLiteral("Domain konnte nicht entfernt werden. Bitte erneut versuchen.")
                              : QStringLiteral("Domain konnte nicht entfernt werden: ") + error;
  } catch (...) {
    cause = std::current_exception();
    log(QStringLiteral("❌ disconnect_email_domain fehlgeschlagen: ") + exceptionText(cause));
    failure = QStringLiteral("Domain konnte nicht entfernt werden. Bitte erneut versuchen.");
  }
  if (!self) co_return;
  if (failure) {
    toast().showError(page(), *failure, cause);
    co_return;
  }
  // Reached only after the backend confirmed the removal, so a failure keeps the records on show.
  // The list becomes empty and not unset; showDnsRecords treats both alike.
  update([](OfficeState& s) { s.emailDomainDnsRecords = QList<Json>{}; });
  toast().showInfo(page(), QStringLiteral("Domain entfernt."));
}

void OfficeViewModel::showDnsRecords() {
  // Shows the records kept by the last successful connectEmailDomain without asking the backend
  // again. Unset and empty both mean that there is nothing to show.
  const std::optional<QList<Json>>& records = state().emailDomainDnsRecords;
  if (!page() || !records || records->isEmpty()) return;
  prompts().showDnsRecords(page(), *records);
}

}  // namespace tolvane::practice
