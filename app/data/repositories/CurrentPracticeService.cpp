/*
 * Answers which office is current from two local lookups, and refreshes the office table from the
 * backend. Reads run as SQL on the database behind the DAO, so they see whatever loadOffice,
 * updateOffice or onOfficeEvent stored last. Both coroutines take a QPointer to the service, await
 * the request, and test the pointer before they touch a member again. loadOffice also compares a
 * session counter and the user id across the await, so a row fetched for one login is not stored
 * under the next.
 */
#include "data/repositories/CurrentPracticeService.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRegistry.h"
#include "db/Schema.h"
#include "model/FieldCipher.h"

#include <memory>

namespace tolvane {

OfficeService::OfficeService(BackendClient& client, db::OfficeDao& officeDao, ServiceLocator* locator, QObject* parent)
    : QObject(parent), client_(&client), officeDao_(&officeDao), locator_(locator) {
  authSub_ = client.auth().changes().listen(
      [this](const AuthState& s) {
        // Any other event leaves the counter alone, so it does not make a running load throw its
        // row away.
        if (s.event == AuthChangeEvent::SignedIn || s.event == AuthChangeEvent::SignedOut) ++authEvents_;
      },
      // A failed sign-in is told and logged by the session handling; it
      // changes nothing counted here.
      [](std::exception_ptr) {});
}

OfficeService::~OfficeService() = default;

std::optional<QString> OfficeService::signedInUserId() const {
  if (!client_) return std::nullopt;
  const std::optional<AuthUser> user = client_->auth().currentUser();
  // An empty id counts as signed out, so callers do not look up a profile with an empty uuid.
  if (!user || user->id.isEmpty()) return std::nullopt;
  return user->id;
}

// The returned pointer owns nothing; it is valid only while the access object stays alive
// elsewhere, so use it at once and do not store it.
db::UserProfileDao* OfficeService::profileDao() const {
  if (!locator_ || !locator_->isRegistered<db::UserProfileDao>()) return nullptr;
  return locator_->get<db::UserProfileDao>().get();
}

// A database error is logged and answered like a missing profile, which lets currentOffice go on
// to its fallback instead of failing.
std::optional<qint64> OfficeService::profileOfficeId() const {
  try {
    const std::optional<QString> uid = signedInUserId();
    db::UserProfileDao* dao = profileDao();
    if (!uid || !dao) return std::nullopt;
    const QList<db::Row> rows = dao->appDatabase().database().query(
        QStringLiteral("SELECT * FROM user_profile     WHERE uuid = ?1     LIMIT 1"), {db::SqlValue(*uid)});
    const QList<UserProfile> profiles = db::mapRows(db::userProfileTable(), rows);
    // An officeId of 0 means that no office is set; passing it on would start a lookup for a row
    // with id 0.
    if (profiles.isEmpty() || profiles.front().officeId == 0) return std::nullopt;
    return profiles.front().officeId;
  } catch (const std::exception& e) {
    log(QStringLiteral("Praxis-ID aus dem Profil nicht lesbar: ") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

std::optional<Office> OfficeService::officeById(qint64 id) const {
  const QList<Office> rows = db::mapRows(
      db::officeTable(), officeDao_->appDatabase().database().query(
                             QStringLiteral("SELECT * FROM office WHERE id = ?1 LIMIT 1"), {db::SqlValue(id)}));
  if (rows.isEmpty()) return std::nullopt;
  return rows.front();
}

// The query has no ORDER BY, so with several rows SQL does not promise which one comes back. The
// answer is definite once a load has cut the table down to one row.
std::optional<Office> OfficeService::firstOffice() const {
  const QList<Office> rows = db::mapRows(
      db::officeTable(), officeDao_->appDatabase().database().query(QStringLiteral("SELECT * FROM office LIMIT 1")));
  if (rows.isEmpty()) return std::nullopt;
  return rows.front();
}

void OfficeService::deleteAllExcept(qint64 id) {
  db::AppDatabase& database = officeDao_->appDatabase();
  // This statement goes past the DAO, so the change has to be announced by hand, and only if rows
  // went. With rows 3, 5 and 8 and id 5, two rows are deleted and one announcement follows; with
  // row 5 alone nothing is announced.
  if (database.database().execute(QStringLiteral("DELETE FROM office WHERE id != ?1"), {db::SqlValue(id)}) > 0)
    database.announce(QStringLiteral("office"));
}

void OfficeService::onOfficeEvent(const QString& type, const Json& record) {
  // The record is not looked at here, so the branch has to come before the check for an empty
  // record below.
  if (type == QLatin1String("DELETE")) {
    db::AppDatabase& database = officeDao_->appDatabase();
    database.database().execute(QStringLiteral("DELETE FROM office"), {});
    database.announce(QStringLiteral("office"));
    log(QStringLiteral("Office record deleted, cleared local cache."));
    return;
  }
  // A payload without columns is ignored, as it would otherwise be stored as an office without
  // data.
  if (!record.is_object() || record.empty()) return;
  officeDao_->insertOrReplace(Office::fromJson(record));
  log(QStringLiteral("Office record updated via subscription."));
}

std::optional<Office> OfficeService::currentOffice() const {
  // The id alone is not enough, the row must be local too. If the profile names office 7 but only
  // row 3 is stored, officeById finds nothing and row 3 is answered.
  if (const std::optional<qint64> id = profileOfficeId())
    if (std::optional<Office> office = officeById(*id)) return office;
  return firstOffice();
}

qint64 OfficeService::currentOfficeId() const {
  const std::optional<Office> office = currentOffice();
  // A row without an id is treated like no row, so callers get a usable id or the exception.
  if (!office || !office->id) throw NoCurrentOfficeError();
  return *office->id;
}

Stream<std::optional<Office>> OfficeService::watchOffice() const {
  // The lambdas below capture this pointer instead of the service, so the stream does not need the
  // service to stay alive, but it does need the DAO.
  db::OfficeDao* officeDao = officeDao_;
  // The user is read once, at the call. A stream obtained while signed out follows the first row
  // from then on, so ask for a new one after the user changes.
  const std::optional<QString> uid = signedInUserId();
  db::UserProfileDao* dao = profileDao();
  if (!uid || !dao) return officeDao->watchFirstOffice();
  Stream<std::optional<UserProfile>> profiles = dao->watchByUuid(*uid);
  // Switches to a new office stream on every profile; the previous one is
  // cancelled first.
  return Stream<std::optional<Office>>::create([profiles, officeDao](StreamSink<std::optional<Office>> sink) {
    // Shared, because the profile listener replaces this subscription while the cancel handler
    // below must reach the current one.
    auto inner = std::make_shared<Subscription>();
    Subscription outer = profiles.listen(
        [inner, officeDao, sink](const std::optional<UserProfile>& profile) {
          inner->cancel();
          Stream<std::optional<Office>> office = (profile && profile->officeId != 0)
                                                     ? officeDao->watchOfficeById(profile->officeId)
                                                     : officeDao->watchFirstOffice();
          *inner = office.listen([sink](const std::optional<Office>& o) { sink.add(o); },
                                 [sink](std::exception_ptr e) { sink.addError(std::move(e)); });
        },
        [sink](std::exception_ptr e) { sink.addError(std::move(e)); }, [sink] { sink.close(); });
    auto outerPtr = std::make_shared<Subscription>(std::move(outer));
    return Subscription([inner, outerPtr] {
      // The profile side goes first, so that no further profile can open a new office stream after
      // the inner one is cancelled.
      outerPtr->cancel();
      inner->cancel();
    });
  });
}

// Only the equality of two readings matters to loadOffice, so an injected source may count in any
// way that changes with the session.
quint64 OfficeService::generation() const { return generation_ ? generation_() : authEvents_; }

void OfficeService::setLoadError(std::optional<QString> error) {
  if (loadErrors_) loadErrors_(QStringLiteral("office"), std::move(error));
}

QCoro::Task<std::optional<qint64>> OfficeService::loadOffice() {
  QPointer<OfficeService> self(this);
  log(QStringLiteral("⬇️ Loading office from Supabase..."));
  // Both values are taken before the request. If the counter reads 4 here and a sign-out during
  // the await makes it 5, the answer is dropped.
  const quint64 startGeneration = generation();
  const std::optional<QString> startUser = signedInUserId();
  try {
    // The signed-in user's own practice, never just the first row the
    // account can see: a user who sees several practices must not get
    // another practice's row, and the deletion below must not remove the
    // own practice.
    std::optional<qint64> officeId;
    if (client_)
      if (const std::optional<AuthUser> user = client_->auth().currentUser()) officeId = user->officeId();
    if (!officeId) officeId = profileOfficeId();
    Json row;
    // Without an id no request is sent; row stays null and takes the same path as an empty answer
    // from the backend.
    if (officeId && client_) {
      const PostgrestQuery query =
          client_->from(QStringLiteral("office")).select().eq(QStringLiteral("id"), *officeId).maybeSingle();
      QCoro::Task<Json> fetching = query.execute();
      row = co_await std::move(fetching);
    }
    // The service may have been destroyed during the await, so this test must precede every use of
    // a member.
    if (!self) co_return std::nullopt;
    if (generation() != startGeneration || signedInUserId() != startUser) {
      log(QStringLiteral("⏹️ Praxisdaten verworfen — Anmeldung gewechselt."));
      co_return std::nullopt;
    }
    if (row.is_null()) {
      log(QStringLiteral("⚠️ No office record found in Supabase."));
      setLoadError(kLoadErrorNoRow);
      co_return std::nullopt;
    }
    const Office office = Office::fromJson(row);
    // The new row is stored before the others are removed, so the table is not empty in between
    // and watchers do not see a moment without an office.
    officeDao_->insertOrReplace(office);
    setLoadError(std::nullopt);
    // Without an id there is no row to spare, so the other rows are left in place.
    if (office.id) deleteAllExcept(*office.id);
    log(QStringLiteral("✅ Loaded office from Supabase: ") +
        (office.id ? QString::number(*office.id) : QStringLiteral("null")));
    co_return office.id;
  } catch (const std::exception& e) {
    if (!self) co_return std::nullopt;
    const QString text = QString::fromUtf8(e.what());
    log(QStringLiteral("❌ Laden der Praxisdaten fehlgeschlagen: ") + text);
    // typeid on the caught reference gives the thrown type, not std::exception, so the recorded
    // text names the real error class.
    setLoadError(shortTypeName(typeid(e)) + QStringLiteral(": ") + text);
    co_return std::nullopt;
  }
}

QCoro::Task<bool> OfficeService::updateOffice(qint64 officeId, Json fields) {
  QPointer<OfficeService> self(this);
  if (!client_) co_return false;
  // Encryption happens before the query is built, so the request carries the output of FieldCipher
  // and not the raw fields.
  const Json encrypted = FieldCipher::instance().encryptRow(QStringLiteral("office"), fields);
  const PostgrestQuery query = client_->from(QStringLiteral("office"))
                                   .update(encrypted)
                                   .eq(QStringLiteral("id"), officeId)
                                   .select()
                                   .maybeSingle();
  QCoro::Task<Json> writing = query.execute();
  const Json row = co_await std::move(writing);
  // The backend has already answered, so the result is still reported truthfully; only the local
  // copy is skipped.
  if (!self) co_return !row.is_null();
  if (row.is_null()) {
    log(QStringLiteral("⚠️ office update: no row affected (id=%1).").arg(officeId));
    co_return false;
  }
  // The mirror takes the row the backend returned, not the fields sent, so columns the backend
  // filled in itself arrive too.
  officeDao_->insertOrReplace(Office::fromJson(row));
  co_return true;
}

}  // namespace tolvane
