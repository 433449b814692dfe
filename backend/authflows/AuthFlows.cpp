/*
 * Runs the account flows over HTTP bodies: registration, login and recovery links, password
 * sign-in and profile changes. A mail request stores a hashed one-time token with the requester's
 * PKCE challenge and mails the link; verify trades the link for a short-lived code, and pkceGrant
 * trades the code and the matching verifier for a session. A registration's password hash travels
 * along that path and reaches the account only at the end. Request, mail and failure counters are
 * shared by the flows, and refusals are thrown as AuthError. createSchema has to run before the
 * flows, since it sets up their tables or the shared counters.
 */
#include "authflows/AuthFlows.h"

#include "engines/PgSql.h"

#include "auth/PasswordRules.h"
#include "authflows/Provisioning.h"

#include "core/Log.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QRegularExpression>
#include <QUrl>

namespace tolvane::backend {

namespace {

// A missing field and one that is not a string both read as empty, so callers need only one check
// and a number in place of a text does not throw.
QString textOf(const Json& body, const char* key) {
  return body.contains(key) && body[key].is_string() ? fromStd(body[key].get<std::string>()) : QString();
}

// A plain SHA-256 is enough for the links' tokens and codes, which carry 32 random bytes. It has
// to be deterministic, because rows are looked up by the hash.
QString hashText(const QString& secret) {
  return QString::fromLatin1(QCryptographicHash::hash(secret.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// 32 bytes give 43 characters of unpadded base64url, which can stand in a URL without encoding.
QString newSecret() { return QString::fromLatin1(base64Url(secureRandomBytes(32))); }

// The domain needs at least one dot, and no label may start or end with a hyphen. Callers trim and
// lower the address before they ask.
bool validEmail(const QString& email) {
  static const QRegularExpression re(QStringLiteral("^[^\\s@\"(),:;<>\\[\\]\\\\\\x00-\\x1f\\x7f]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?"
                                                    "(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)+$"));
  return email.size() <= 254 && re.match(email).hasMatch();
}

// The minimum of 43 is the length of a SHA-256 in unpadded base64url, the form pkceGrant computes
// for its comparison.
bool validChallenge(const QString& challenge) {
  static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_-]{43,128}$"));
  return re.match(challenge).hasMatch();
}

// The reason names go into the body as a list of their own, so that a client can react to them
// without parsing the sentences.
AuthError weakPassword(const PasswordCheck& check) {
  Json reasons = Json::array();
  for (const QString& r : check.reasons) reasons.push_back(toStd(r));
  return AuthError{422, QStringLiteral("weak_password"), check.message, Json{{"weak_password", {{"reasons", reasons}}}}};
}

const AuthError tooManyRequests{429, QStringLiteral("over_request_rate_limit"),
                                QStringLiteral("Request rate limit reached")};

struct MailText {
  QString subject;
  QString intro;
  QString outro;
};

// Types other than "signup" and "recovery" get the login text, so a new type needs its own branch
// here.
MailText mailText(const QString& type) {
  if (type == QLatin1String("signup"))
    return {QStringLiteral("Bitte bestätige deine Registrierung"),
            QStringLiteral("Hallo,\n\nbitte bestätige deine E-Mail-Adresse mit diesem Link:"),
            QStringLiteral("Danach kannst du dich anmelden.")};
  if (type == QLatin1String("recovery"))
    return {QStringLiteral("Passwort festlegen"),
            QStringLiteral("Hallo,\n\nmit diesem Link legst du ein neues Passwort fest:"),
            QStringLiteral("Wenn du kein neues Passwort angefordert hast, kannst du diese E-Mail ignorieren.")};
  return {QStringLiteral("Dein Login-Link"), QStringLiteral("Hallo,\n\nmit diesem Link meldest du dich an:"),
          QStringLiteral("Wenn du dich nicht anmelden wolltest, kannst du diese E-Mail ignorieren.")};
}

}  // namespace

// The mail sender is read from the member because the parameter has been moved from by then.
// Members are initialised in the order of their declaration, so `options_` must stay declared
// before `outbox_`.
AuthFlows::AuthFlows(SqlDb& db, Auth& auth, Engine& engine, AuthOptions options, QString outboxDir,
                     std::function<QString()> baseUrl)
    : db_(db),
      auth_(auth),
      engine_(engine),
      options_(std::move(options)),
      outbox_(std::move(outboxDir), options_.mailFrom),
      baseUrl_(std::move(baseUrl)) {}

void AuthFlows::createSchema() {
  if (!db_.isSqlite()) {
    // PostgreSQL: the versioned schema of PgSchema.h; every process on the
    // database counts requests, wrong passwords and mails together.
    limitsDb_ = std::make_unique<SqlDb>();
    // The counters get a connection of their own, so what they write is not part of a transaction
    // open on `db_`. passwordGrant depends on that: it records a failure and then throws out of
    // its uncommitted transaction.
    limitsDb_->openPostgres(db_.postgres()->conninfo(), db_.postgres()->timeouts());
    requests_.shareThrough(*limitsDb_, QStringLiteral("request"));
    failures_.shareThrough(*limitsDb_, QStringLiteral("password"));
    mails_.shareThrough(*limitsDb_, QStringLiteral("mail"));
    return;
  }
  db_.exec(
      "CREATE TABLE IF NOT EXISTS auth_one_time_tokens (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
      " type TEXT NOT NULL, code_challenge TEXT NOT NULL, challenge_method TEXT NOT NULL,"
      " redirect_to TEXT NOT NULL, created_ms INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0);"
      "CREATE TABLE IF NOT EXISTS auth_codes (code_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
      " type TEXT NOT NULL, code_challenge TEXT NOT NULL, created_ms INTEGER NOT NULL,"
      " used INTEGER NOT NULL DEFAULT 0);");
  // A registration's password waits with its link and code until the link's
  // own requester exchanges the code: only then does it become the account's.
  for (const char* table : {"auth_one_time_tokens", "auth_codes"}) {
    // CREATE TABLE IF NOT EXISTS leaves an existing table as it is, so the column is added
    // separately, and only where it is absent, since adding it twice would fail.
    if (!db_.hasColumn(QLatin1String(table), QStringLiteral("password_hash"))) db_.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN password_hash TEXT").arg(QLatin1String(table)).toUtf8().constData());
  }
}

void AuthFlows::setClock(std::function<qint64()> msecsNow) { clock_ = std::move(msecsNow); }

// Lifetimes and limits are measured with this one clock, so setting another moves them all
// together.
qint64 AuthFlows::now() const { return clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch(); }

// Lowering the case gives one spelling per address for the account lookup as well as for the
// counters' keys.
QString AuthFlows::checkedEmail(const Json& body) {
  const QString email = textOf(body, "email").trimmed().toLower();
  // The message never names the address: the caller has it already.
  if (!validEmail(email))
    throw AuthError{400, QStringLiteral("email_address_invalid"), QStringLiteral("Email address is invalid")};
  return email;
}

// Both limits are checked before either is counted, so a refused request uses up nothing. With a
// limit of 5 per address, the sixth request inside the window is refused. An empty `client` skips
// the limit per source. The prefixes keep addresses and sources apart within the one counter.
void AuthFlows::countRequest(const QString& email, const QString& client) {
  const qint64 t = now();
  const qint64 window = qint64(options_.requestWindowSeconds) * 1000;
  const QString addressKey = QStringLiteral("address:") + email;
  const QString clientKey = QStringLiteral("client:") + client;
  const bool addressOk = requests_.count(addressKey, t, window) < options_.requestsPerAddress;
  const bool clientOk = client.isEmpty() || requests_.count(clientKey, t, window) < options_.requestsPerClient;
  if (!addressOk || !clientOk) throw tooManyRequests;
  requests_.add(addressKey, t, window);
  if (!client.isEmpty()) requests_.add(clientKey, t, window);
}

void AuthFlows::checkMailInterval(const QString& email) {
  const qint64 t = now();
  const qint64 interval = qint64(options_.mailIntervalSeconds) * 1000;
  if (mails_.count(email, t, interval) > 0) {
    // Rounded up, so that a caller who waits as told is not refused again: with an interval of 60
    // s and 12.3 s gone, 47.7 s are left and the message says 48.
    const qint64 left = (interval - (t - mails_.newest(email)) + 999) / 1000;
    throw AuthError{429, QStringLiteral("over_email_send_rate_limit"),
                    QStringLiteral("For security purposes, you can only request this after %1 seconds.").arg(left)};
  }
  // Counted only when the request passes, so a refused one does not prolong the wait.
  mails_.add(email, t, interval);
}

// The checks run before the request is counted, so a malformed one does not use up the limit of
// the address it names.
AuthFlows::MailRequest AuthFlows::mailRequest(const Json& body, const QUrlQuery& query, const QString& client) {
  MailRequest r;
  r.email = checkedEmail(body);
  // This service speaks PKCE only: a link without challenge could be
  // exchanged by whoever sees the redirect.
  r.challenge = textOf(body, "code_challenge");
  r.method = textOf(body, "code_challenge_method");
  if (!validChallenge(r.challenge) || (r.method != QLatin1String("s256") && r.method != QLatin1String("S256")))
    throw AuthError{400, QStringLiteral("validation_failed"),
                    QStringLiteral("PKCE flow requires code_challenge and code_challenge_method s256")};
  r.redirectTo = query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
  if (r.redirectTo.isEmpty() && !options_.redirectAllowList.isEmpty()) r.redirectTo = options_.redirectAllowList.first();
  // An exact comparison of the whole text, not of a prefix. Without `redirect_to` the first entry
  // of the list applies; with an empty list every request is refused.
  if (!options_.redirectAllowList.contains(r.redirectTo))
    throw AuthError{400, QStringLiteral("validation_failed"), QStringLiteral("redirect_to is not allowed")};
  countRequest(r.email, client);
  return r;
}

// Runs inside the caller's transaction. The database gets only the token's hash, the mail the
// token itself, so a link cannot be rebuilt from its row. If writing the mail throws, the caller's
// commit is not reached.
void AuthFlows::sendLink(const QString& userId, const QString& type, const MailRequest& request,
                         const QString& passwordHash) {
  const QString token = newSecret();
  {
    auto st = db_.prepare(QStringLiteral(
        "INSERT INTO auth_one_time_tokens (token_hash, user_id, type, code_challenge, challenge_method, redirect_to,"
        " created_ms, password_hash) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    // An empty hash is stored as NULL, because resend and passwordGrant pick the rows that carry a
    // password by IS NOT NULL.
    st.bindAll({hashText(token), userId, type, request.challenge, request.method.toLower(), request.redirectTo,
                now(), passwordHash.isEmpty() ? SqlValue(nullptr) : SqlValue(passwordHash)});
    st.run();
  }
  QUrlQuery q;
  q.addQueryItem(QStringLiteral("token"), token);
  q.addQueryItem(QStringLiteral("type"), type);
  // Encoded beforehand, since QUrlQuery takes a percent sequence in a value as already encoded and
  // leaves a plus sign as it is.
  q.addQueryItem(QStringLiteral("redirect_to"), QString::fromLatin1(QUrl::toPercentEncoding(request.redirectTo)));
  // A configured public address wins; the server's own is asked for at each link rather than once
  // at the start.
  const QString base = options_.publicUrl.isEmpty() ? baseUrl_() : options_.publicUrl;
  const QString link = base + QStringLiteral("/auth/v1/verify?") + q.query(QUrl::FullyEncoded);
  const MailText text = mailText(type);
  outbox_.write(type, request.email, text.subject,
                text.intro + QStringLiteral("\n\n") + link + QStringLiteral("\n\n") +
                    QStringLiteral("Der Link gilt eine Stunde und nur einmal.\n") + text.outro + QStringLiteral("\n"));
}

Json AuthFlows::otp(const Json& body, const QUrlQuery& query, const QString& client) {
  const MailRequest r = mailRequest(body, query, client);
  // Comes before the account lookup, so known and unknown addresses are slowed down alike.
  checkMailInterval(r.email);
  // Only a JSON true creates an account; a missing field, a text or a number counts as no.
  const bool create = body.contains("create_user") && body["create_user"].is_boolean() && body["create_user"].get<bool>();
  SqlTransaction tx(db_);
  auto userId = auth_.userIdByEmail(r.email);
  if (!userId && create) {
    const Json meta = body.contains("data") && body["data"].is_object() ? body["data"] : Json::object();
    // The account starts without a password and unconfirmed; exchanging the link's code confirms
    // it.
    const Json user = auth_.createUser(r.email, QString(), meta, Json::object(), /*confirmed=*/false);
    userId = fromStd(user["id"].get<std::string>());
  }
  // An unknown address without "create_user" answers the same, mailing nothing.
  if (userId) sendLink(*userId, QStringLiteral("magiclink"), r);
  tx.commit();
  return Json::object();
}

// Ends in one of four ways: a made-up user for a confirmed address, a further link for a pending
// one, a new account waiting for its mail, or a new account with a session at once. Only the last
// returns a session; the others return a user object.
Json AuthFlows::signup(const Json& body, const QUrlQuery& query, const QString& client) {
  const MailRequest r = mailRequest(body, query, client);
  const QString password = textOf(body, "password");
  const PasswordCheck check = checkNewPassword(password);
  if (!check.ok()) throw weakPassword(check);
  const Json meta = body.contains("data") && body["data"].is_object() ? body["data"] : Json::object();
  if (auto existing = auth_.userIdByEmail(r.email)) {
    // Applies to a confirmed address too, although that one gets no mail: a second try within the
    // interval is refused just as for a pending registration.
    checkMailInterval(r.email);
    if (auth_.isConfirmed(*existing)) {
      // Like a new registration waiting for its mail, but with no identity:
      // the address's owner is not told about, nor mailed. The same hash
      // work as a new account keeps the answer's time from telling.
      auth_.spendHashWork(password);
      Json user = *auth_.userObject(*existing);
      user["id"] = toStd(newUuid());
      user["app_metadata"] = Json{{"provider", "email"}, {"providers", Json::array({"email"})}};
      user["user_metadata"] = Json::object();
      user["identities"] = Json::array();
      user["email_confirmed_at"] = nullptr;
      user["confirmed_at"] = nullptr;
      user["last_sign_in_at"] = nullptr;
      const QString stamp = timestampText(nowMicros());
      user["created_at"] = toStd(stamp);
      user["updated_at"] = toStd(stamp);
      return user;
    }
    // Still unconfirmed: nothing of the account changes. The request's
    // password waits with its own link, mailed to the address; it counts
    // only if that link's code is exchanged with this request's verifier.
    const QString hash = auth_.passwordHash(password);
    SqlTransaction tx(db_);
    sendLink(*existing, QStringLiteral("signup"), r, hash);
    tx.commit();
    return *auth_.userObject(*existing);
  }
  // Confirmed at once only where that gives a practice of its own: an
  // invited address, and any address while registration is closed, waits
  // for its link.
  const bool needsMail = options_.confirmByMail || !options_.registrationOpen || hasOpenInvitation(engine_, r.email);
  if (needsMail) checkMailInterval(r.email);
  QString userId;
  {
    SqlTransaction tx(db_);
    // With a mail to wait for, the account is created without a password and the hash goes to the
    // link's row. Otherwise the account takes the password directly and the hash stays empty.
    const QString hash = needsMail ? auth_.passwordHash(password) : QString();
    const Json user =
        auth_.createUser(r.email, needsMail ? QString() : password, meta, Json::object(), /*confirmed=*/false);
    userId = fromStd(user["id"].get<std::string>());
    if (needsMail) sendLink(userId, QStringLiteral("signup"), r, hash);
    else auth_.confirmEmail(userId);
    // Account and link are committed together, so there is no new account left without the link it
    // waits for.
    tx.commit();
  }
  if (needsMail) return *auth_.userObject(userId);
  // Provisioned before the session is opened, so that the session is built from the account as
  // provisioning left it.
  provisionAccount(engine_, auth_, userId, options_.registrationOpen);
  SqlTransaction tx(db_);
  Json session = auth_.newSession(userId);
  tx.commit();
  return session;
}

Json AuthFlows::resend(const Json& body, const QUrlQuery& query, const QString& client) {
  const MailRequest r = mailRequest(body, query, client);
  const QString type = textOf(body, "type");
  // Refused before the mail interval is checked, so an unsupported type does not start the wait
  // for a real resend.
  if (type != QLatin1String("signup"))
    throw AuthError{400, QStringLiteral("validation_failed"), QStringLiteral("Unsupported resend type")};
  checkMailInterval(r.email);
  SqlTransaction tx(db_);
  // Unknown and confirmed addresses answer the same, mailing nothing.
  if (auto userId = auth_.userIdByEmail(r.email); userId && !auth_.isConfirmed(*userId)) {
    // The new link carries the pending registration's password when there
    // is exactly one; of competing registrations none is preferred, and the
    // link then confirms the address without a password (a login link or
    // a reset sets one).
    auto st = db_.prepare(QStringLiteral(
        "SELECT DISTINCT password_hash FROM auth_one_time_tokens WHERE user_id = ? AND type = 'signup' AND used = 0"
        " AND password_hash IS NOT NULL AND created_ms > ?"));
    // The time limit matches verify's: a link that verify would call expired no longer counts as a
    // pending registration.
    st.bindAll({*userId, now() - qint64(options_.linkLifetimeSeconds) * 1000});
    QStringList hashes;
    while (st.step()) hashes << st.text(0);
    // Resent links repeat the hash, and DISTINCT folds them: one registration resent twice has
    // three rows but one hash, which is carried on. Two separate registrations give two hashes,
    // and the new link then carries none.
    sendLink(*userId, QStringLiteral("signup"), r, hashes.size() == 1 ? hashes.first() : QString());
  }
  tx.commit();
  return Json::object();
}

Json AuthFlows::recover(const Json& body, const QUrlQuery& query, const QString& client) {
  const MailRequest r = mailRequest(body, query, client);
  checkMailInterval(r.email);
  SqlTransaction tx(db_);
  // A pending account gets the link as well. Its exchange confirms the address and opens a
  // session, in which updateUser can set the password.
  if (auto userId = auth_.userIdByEmail(r.email)) sendLink(*userId, QStringLiteral("recovery"), r);
  tx.commit();
  return Json::object();
}

// Keeps the query the destination already has: one ending in "?x=1" becomes "?x=1&code=…" rather
// than losing its own item.
QString AuthFlows::redirectUrl(const QString& redirectTo, const QList<QPair<QString, QString>>& items) const {
  QUrl url(redirectTo);
  QUrlQuery q(url);
  for (const auto& [k, v] : items) q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
  url.setQuery(q.query(QUrl::FullyEncoded), QUrl::StrictMode);
  return url.toString(QUrl::FullyEncoded);
}

// Exchanges a link for a code and sends the browser on to the application. The code alone opens
// nothing: pkceGrant also wants the verifier, which stays with the requester and is not part of
// the link.
HttpReply AuthFlows::verify(const QUrlQuery& query) {
  const QString token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded);
  const QString type = query.queryItemValue(QStringLiteral("type"), QUrl::FullyDecoded);
  const QString linkRedirect = query.queryItemValue(QStringLiteral("redirect_to"), QUrl::FullyDecoded);
  auto redirect = [](const QString& location) {
    // Status 303 makes the browser continue with a GET, and no-store keeps the location, which may
    // hold a code, out of caches.
    return HttpReply{303, {{"Location", location.toUtf8()}, {"Cache-Control", "no-store"}}, {}};
  };
  // Unknown, used, expired and mistyped links share this one answer, so it does not tell which of
  // them applied.
  auto refused = [&]() -> HttpReply {
    // Only a known destination is followed, never the link's own choice.
    if (!options_.redirectAllowList.contains(linkRedirect))
      throw AuthError{400, QStringLiteral("validation_failed"), QStringLiteral("Email link is invalid or has expired")};
    return redirect(redirectUrl(linkRedirect, {{QStringLiteral("error"), QStringLiteral("access_denied")},
                                               {QStringLiteral("error_code"), QStringLiteral("otp_expired")},
                                               {QStringLiteral("error_description"),
                                                QStringLiteral("Email link is invalid or has expired")}}));
  };
  if (token.isEmpty()) return refused();
  QString userId, challenge, redirectTo;
  QString code;
  {
    SqlTransaction tx(db_);
    auto st = db_.prepare(QStringLiteral(
        "SELECT user_id, type, code_challenge, redirect_to, created_ms, used, password_hash FROM auth_one_time_tokens"
        " WHERE token_hash = ?"));
    st.bind(1, hashText(token));
    if (!st.step()) return refused();
    userId = st.text(0);
    const QString storedType = st.text(1);
    challenge = st.text(2);
    // On success the stored destination is followed, the one checked when the link was requested;
    // the link's own parameter serves only the refusal.
    redirectTo = st.text(3);
    const qint64 created = st.int64(4);
    const bool used = st.int64(5) != 0;
    const SqlValue passwordHash = st.isNull(6) ? SqlValue(nullptr) : SqlValue(st.text(6));
    // The end of the lifetime is exclusive: with 3600 s, a link is good at 3,599,999 ms and
    // refused at 3,600,000. The account is looked up as well, because it may have been removed
    // since the mail.
    if (used || storedType != type || now() - created >= qint64(options_.linkLifetimeSeconds) * 1000 ||
        !auth_.userObject(userId))
      return refused();
    // The mark and the new code share one transaction: a link is not used up without yielding a
    // code, nor does a code appear while its link stays open.
    auto mark = db_.prepare(QStringLiteral("UPDATE auth_one_time_tokens SET used = 1 WHERE token_hash = ?"));
    mark.bind(1, hashText(token));
    mark.run();
    // Opening the link proves nothing yet: whoever asked for it may have
    // given someone else's address. The address is confirmed when the
    // code is exchanged with the requester's verifier (pkceGrant).
    code = newSecret();
    auto ins = db_.prepare(QStringLiteral(
        "INSERT INTO auth_codes (code_hash, user_id, type, code_challenge, created_ms, password_hash)"
        " VALUES (?, ?, ?, ?, ?, ?)"));
    // The challenge and the waiting password hash move on with the code, so pkceGrant does not
    // need the link's row.
    ins.bindAll({hashText(code), userId, type, challenge, now(), passwordHash});
    ins.run();
    tx.commit();
  }
  return redirect(redirectUrl(redirectTo, {{QStringLiteral("code"), code}}));
}

// Works in three transactions: the code is used up, the address is proven, the session is opened.
// The checks of age and verifier lie between the first two, so a failed check leaves the account
// unchanged.
Json AuthFlows::pkceGrant(const Json& body, const QString& client) {
  const QString code = textOf(body, "auth_code");
  const QString verifier = textOf(body, "code_verifier");
  if (code.isEmpty() || verifier.isEmpty())
    throw AuthError{400, QStringLiteral("validation_failed"), QStringLiteral("invalid request: both auth code and code verifier should be non-empty")};
  // No address is known yet at this point, so only the source is limited, under the same key and
  // budget as the mail requests.
  if (!client.isEmpty()) {
    const qint64 window = qint64(options_.requestWindowSeconds) * 1000;
    const QString key = QStringLiteral("client:") + client;
    if (requests_.count(key, now(), window) >= options_.requestsPerClient) throw tooManyRequests;
    requests_.add(key, now(), window);
  }
  SqlTransaction tx(db_);
  auto st = db_.prepare(QStringLiteral(
      "SELECT user_id, code_challenge, created_ms, used, type, password_hash FROM auth_codes WHERE code_hash = ?"));
  st.bind(1, hashText(code));
  // The step has to succeed before a column is read. A used code gets the same answer as an
  // unknown one.
  if (!st.step() || st.int64(3) != 0)
    throw AuthError{404, QStringLiteral("flow_state_not_found"), QStringLiteral("invalid flow state, no valid flow state found")};
  const QString userId = st.text(0);
  const QByteArray challenge = st.text(1).toLatin1();
  const qint64 created = st.int64(2);
  const QString type = st.text(4);
  const QString passwordHash = st.isNull(5) ? QString() : st.text(5);
  // Used once, whatever the outcome.
  auto mark = db_.prepare(QStringLiteral("UPDATE auth_codes SET used = 1 WHERE code_hash = ?"));
  mark.bind(1, hashText(code));
  mark.run();
  // Committed before the checks that may throw; otherwise a failed attempt would leave the code
  // unmarked and open to further verifiers.
  tx.commit();
  if (now() - created >= qint64(options_.codeLifetimeSeconds) * 1000)
    throw AuthError{400, QStringLiteral("flow_state_expired"), QStringLiteral("invalid flow state, flow state has expired")};
  // This is the S256 method: the challenge is the unpadded base64url of the verifier's SHA-256.
  // mailRequest accepts no other method, so the stored one need not be read.
  const QByteArray computed = base64Url(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256));
  if (!constantTimeEquals(computed, challenge))
    throw AuthError{400, QStringLiteral("bad_code_verifier"),
                    QStringLiteral("code challenge does not match previously saved code verifier")};
  // The mailed link's own requester: the address is proven now.
  bool firstConfirmation = false;
  {
    SqlTransaction proofTx(db_);
    // True only for the exchange that confirms the account. Of two competing registrations the one
    // exchanged first sets its password; the other's links and codes are then marked used, and a
    // login link exchanged later leaves the password alone.
    firstConfirmation = auth_.confirmEmail(userId);
    if (firstConfirmation) {
      // The confirmed registration's password is the one that counts; the
      // competing registrations' links are void.
      if (type == QLatin1String("signup") && !passwordHash.isEmpty()) auth_.setPasswordHash(userId, passwordHash);
      auto voidLinks = db_.prepare(
          QStringLiteral("UPDATE auth_one_time_tokens SET used = 1 WHERE user_id = ? AND type = 'signup'"));
      voidLinks.bind(1, userId);
      voidLinks.run();
      auto voidCodes =
          db_.prepare(QStringLiteral("UPDATE auth_codes SET used = 1 WHERE user_id = ? AND type = 'signup'"));
      voidCodes.bind(1, userId);
      voidCodes.run();
    }
    auth_.markAddressProven(userId);
    proofTx.commit();
  }
  // Follows the commit of the proof, which an invitation may depend on. The first confirmation
  // provisions the account; later exchanges only look for an open invitation to join.
  if (firstConfirmation) provisionAccount(engine_, auth_, userId, options_.registrationOpen);
  else joinOpenInvitation(engine_, auth_, userId);
  SqlTransaction sessionTx(db_);
  Json session = auth_.newSession(userId);
  sessionTx.commit();
  return session;
}

// Passes three gates before the password is checked: the form of the address, the wait after
// earlier failures and the request limits. Only wrong credentials count as a failure; the other
// refusals leave the delay as it is.
Json AuthFlows::passwordGrant(const Json& body, const QString& client) {
  const QString email = textOf(body, "email").trimmed().toLower();
  const qint64 t = now();
  const qint64 window = qint64(options_.requestWindowSeconds) * 1000;
  // No account has an address that is none: refused before anything is
  // counted or kept for it.
  if (!validEmail(email)) throw AuthError{400, QStringLiteral("invalid_credentials"), QStringLiteral("Invalid login credentials")};
  // Wrong passwords slow further tries of the address down, they do not
  // lock it: after the wait the owner's right password signs in. They are
  // counted per address and source together, so that whoever knows an
  // address slows only their own tries of it, not its owner's from
  // elsewhere (the source as clientKeyOf tells it: the peer, behind the
  // configured proxy the address it forwarded; the devices of this
  // machine, on loopback, are one source).
  const QString failureKey = email + QLatin1Char('\n') + client;
  // Asked before countRequest, so a try that comes too early does not use up the request limits.
  // The message rounds up: 2500 ms left reads as 3 seconds.
  if (const qint64 wait = failures_.waitFor(failureKey, t, options_.failedPasswordsPerAddress, window,
                                            qint64(options_.failedPasswordMaxDelaySeconds) * 1000);
      wait > 0)
    throw AuthError{429, QStringLiteral("over_request_rate_limit"),
                    QStringLiteral("For security purposes, you can only request this after %1 seconds.")
                        .arg((wait + 999) / 1000)};
  countRequest(email, client);
  SqlTransaction tx(db_);
  try {
    Json session = auth_.passwordGrant(email, textOf(body, "password"));
    tx.commit();
    // Cleared only after the commit, so a sign-in that could not be stored does not wipe the
    // earlier failures.
    failures_.succeed(failureKey);
    return session;
  } catch (const AuthError& e) {
    if (e.errorCode != QLatin1String("invalid_credentials")) throw;
    // A registration still waiting for its link keeps its password with the
    // link: whoever gives it learns, as before, that the mail is pending.
    if (const auto userId = auth_.userIdByEmail(email); userId && !auth_.isConfirmed(*userId)) {
      auto st = db_.prepare(QStringLiteral(
          "SELECT password_hash FROM auth_one_time_tokens WHERE user_id = ? AND type = 'signup' AND used = 0"
          " AND password_hash IS NOT NULL AND created_ms > ? ORDER BY created_ms DESC LIMIT 3"));
      // Three rows at most, the newest first, which bounds the Argon2 checks a single try can
      // cause. A match throws before the failure is counted, so the right password of a pending
      // registration does not slow its owner down.
      st.bindAll({*userId, t - qint64(options_.linkLifetimeSeconds) * 1000});
      while (st.step())
        if (auth_.passwordMatches(st.text(0), textOf(body, "password")))
          throw AuthError{400, QStringLiteral("email_not_confirmed"), QStringLiteral("Email not confirmed")};
    }
    failures_.fail(failureKey, t, window);
    throw;
  }
}

Json AuthFlows::updateUser(const Caller& caller, const Json& body) {
  if (body.contains("password")) {
    if (!body["password"].is_string())
      throw AuthError{400, QStringLiteral("validation_failed"), QStringLiteral("password must be a string")};
    // Checked before the transaction opens, so a weak password also keeps the "data" of the same
    // request from being stored.
    const PasswordCheck check = checkNewPassword(textOf(body, "password"));
    if (!check.ok()) throw weakPassword(check);
  }
  SqlTransaction tx(db_);
  if (body.contains("password")) auth_.setPassword(caller.userId, textOf(body, "password"));
  if (body.contains("data") && body["data"].is_object()) {
    // The practice is the server's to assign: a user's own "office_id" is dropped.
    Json meta = auth_.userMetadata(caller.userId);
    // Merges instead of replacing: stored {"name": "A", "lang": "de"} with {"lang": null, "theme":
    // "x"} becomes {"name": "A", "theme": "x"}. Skipping "office_id" before the null check means
    // that a null cannot erase it either.
    for (auto it = body["data"].begin(); it != body["data"].end(); ++it) {
      if (it.key() == "office_id") continue;
      if (it.value().is_null()) meta.erase(it.key());
      else meta[it.key()] = it.value();
    }
    auth_.setUserMetadata(caller.userId, meta);
  }
  tx.commit();
  // Read after the commit, so the reply shows the stored state; an account that no longer exists
  // ends in a 404.
  auto user = auth_.userObject(caller.userId);
  if (!user) throw AuthError{404, QStringLiteral("user_not_found"), QStringLiteral("User not found")};
  return *user;
}

// Answers a null "office_id" when no practice was joined, which is a normal result and not an
// error.
Json AuthFlows::acceptInvitation(const Caller& caller) {
  const auto office = joinOpenInvitation(engine_, auth_, caller.userId);
  return Json{{"office_id", office ? Json(*office) : Json(nullptr)}};
}

}  // namespace tolvane::backend
