/*
 * Turns streams of stored rows, realtime device changes and the user's actions into one
 * OfficeState for the practice page. The constructor fills unset hooks with the application's
 * defaults and then subscribes to the lists; an arriving list goes through update(), which copies
 * the state, changes the copy and emits it. Devices come another way: startDevices creates an
 * OfficeDeviceFeed, which joins a realtime channel, reads the table and merges later changes.
 * Admin actions test the admin right before they write, and after a wait they look at a QPointer
 * before touching a member again, because the page can close meanwhile.
 */
#include "practice/OfficeViewModel.h"

#include "access/ActiveAccess.h"
#include "access/AccessSessionService.h"
#include "access/PermissionModel.h"
#include "access/PermissionService.h"
#include "access/profile/ProfileRules.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/client/RealtimeClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/BankAccountService.h"
#include "db/TableDaos.h"
#include "model/TextForm.h"
#include "practice/DeviceRules.h"
#include "practice/PinPrompts.h"
#include "practice/PracticeUserAccounts.h"
#include "practice/masterdata/ConnectionDialogs.h"
#include "practice/masterdata/ConnectionRules.h"
#include "practice/UsersRules.h"
#include "shell/DeepLinks.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"

#include <QDesktopServices>
#include <QSet>
#include <QUrl>

namespace tolvane::access {
// A device row inside the state's text form: its id, no names.
static QString recordText(const OfficeDevice& device) { return records::TextForm("OfficeDevice").add("id", device.id).done(); }
}  // namespace tolvane::access

#include <algorithm>
#include <tuple>

namespace tolvane::practice {

// The column at an index belongs to the form field and to the Office member at the same index, so
// a new entry goes into both tables at the same place. Too many names fail to compile, but too few
// leave null pointers at the end.
const std::array<const char*, kPracticeFormFieldCount> kPracticeFormColumns = {
    "name", "street", "house_number", "zip", "city", "phone_number", "email", "website", "google_maps_url", "fax",
    "invoice_owner_name", "invoice_tax_number", "invoice_vat_id", "invoice_bank_name", "invoice_iban", "invoice_bic",
    "ik", "gkv_billing_code", "gkv_tariff_code"};

namespace {

// The Office member of each practice form column, in the same order.
const std::array<std::optional<QString> Office::*, kPracticeFormFieldCount> kPracticeFormMembers = {
    &Office::name,           &Office::street,           &Office::houseNumber,     &Office::zip,
    &Office::city,           &Office::phoneNumber,      &Office::email,           &Office::website,
    &Office::googleMapsUrl,  &Office::fax,              &Office::invoiceOwnerName, &Office::invoiceTaxNumber,
    &Office::invoiceVatId,   &Office::invoiceBankName,  &Office::invoiceIban,     &Office::invoiceBic,
    &Office::ik,             &Office::gkvBillingCode,   &Office::gkvTariffCode};

// Indexes into the two tables here and into practiceFields_: 3 is zip and 1 is street. They have
// to move along when an entry is put in front of them, or the address lookup listens to the wrong
// field.
constexpr int kZipField = 3;
constexpr int kStreetField = 1;

QString listText(const QStringList& parts) { return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']'); }

}  // namespace

QString OfficeState::toString() const {
  // An absent list of DNS records prints as null, while a present but empty one prints as []; the
  // two are different states.
  QStringList dns;
  if (emailDomainDnsRecords)
    for (const Json& r : *emailDomainDnsRecords) dns << jsonText(r);
  QStringList streets;
  for (const auto& st : streetSuggestions) streets << st.name;
  QStringList localities;
  for (const auto& l : localitySuggestions) localities << l.postalCode + QLatin1Char(' ') + l.name;
  return records::TextForm("OfficeState")
      .add("slotLength", slotLength)
      .add("office", office)
      .add("inviting", inviting)
      .add("inviteRole", inviteRole)
      .add("bankConnecting", bankConnecting)
      .add("emailDomainConnecting", emailDomainConnecting)
      .add("emailDomainCloudflareUsed", emailDomainCloudflareUsed)
      .add("editMode", editMode)
      .raw("emailDomainDnsRecords", emailDomainDnsRecords ? listText(dns) : QStringLiteral("null"))
      .add("treatments", treatments)
      .add("serviceBlocks", serviceBlocks)
      .add("serviceBlockItems", serviceBlockItems)
      .add("users", users)
      .add("therapists", therapists)
      .add("invitations", invitations)
      .add("devices", devices)
      .add("emailTemplates", emailTemplates)
      .add("documents", documents)
      .add("anamnesisForms", anamnesisForms)
      .add("examinationForms", examinationForms)
      .raw("streetSuggestions", listText(streets))
      .add("meetings", meetings)
      .raw("access", access ? QStringLiteral("<set>") : QStringLiteral("null"))
      .raw("localitySuggestions", listText(localities))
      .add("editWarning", editWarning)
      .done();
}

namespace {

// Order counts: the same rows in another order are a difference. Row can be any type with a
// toJson, and a field that toJson leaves out can change without the lists being seen as different.
template <class Row>
bool sameRows(const QList<Row>& a, const QList<Row>& b) {
  // QList shares its data between copies, and update() copies the whole state for each change, so
  // a list that the change left alone still shares its buffer. This test then saves turning its
  // rows into JSON.
  if (a.isSharedWith(b)) return true;
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i)
    if (a[i].toJson() != b[i].toJson()) return false;
  return true;
}

// Both tie calls have to name the fields in the same order. A field missing here could change
// without the device list counting as changed.
bool sameDevice(const access::OfficeDevice& a, const access::OfficeDevice& b) {
  return std::tie(a.id, a.officeId, a.userUuid, a.deviceKey, a.deviceName, a.platform, a.appVersion, a.lastSeenAt,
                  a.signOutRequestedAt, a.signOutAt) == std::tie(b.id, b.officeId, b.userUuid, b.deviceKey,
                                                                 b.deviceName, b.platform, b.appVersion, b.lastSeenAt,
                                                                 b.signOutRequestedAt, b.signOutAt);
}

}  // namespace

bool OfficeState::operator==(const OfficeState& o) const {
  // Two pointers to the same object are equal without a look at the row. Otherwise one empty side
  // means a difference, and two rows are compared by stored form, so a copy read afresh with the
  // same values counts as equal.
  if (office != o.office && (!office || !o.office || office->toJson() != o.office->toJson())) return false;
  // access is compared by address, not content. Each event of the access service makes a new
  // object in subscribeLists, so each counts as a change even if it says the same as before.
  if (!sameRows(users, o.users) || !sameRows(invitations, o.invitations) || !sameRows(therapists, o.therapists) ||
      !sameRows(treatments, o.treatments) || !sameRows(serviceBlocks, o.serviceBlocks) ||
      !sameRows(serviceBlockItems, o.serviceBlockItems) || !sameRows(emailTemplates, o.emailTemplates) ||
      !sameRows(documents, o.documents) || !sameRows(anamnesisForms, o.anamnesisForms) ||
      !sameRows(examinationForms, o.examinationForms) || !sameRows(meetings, o.meetings) || access != o.access)
    return false;
  if (!std::equal(devices.cbegin(), devices.cend(), o.devices.cbegin(), o.devices.cend(), sameDevice)) return false;
  return std::tie(slotLength, inviting, inviteRole, bankConnecting, emailDomainConnecting, emailDomainCloudflareUsed,
                  editMode, editWarning, aiService) == std::tie(o.slotLength, o.inviting, o.inviteRole, o.bankConnecting,
                                                     o.emailDomainConnecting, o.emailDomainCloudflareUsed, o.editMode,
                                                     o.editWarning, o.aiService) &&
         records::deepEqual(emailDomainDnsRecords, o.emailDomainDnsRecords) &&
         records::deepEqual(streetSuggestions, o.streetSuggestions) &&
         records::deepEqual(localitySuggestions, o.localitySuggestions);
}

namespace {

const QString kDeviceTable = QStringLiteral("office_device");

// Gives the key under which the feed keeps a row. The number 7 and the text "7" both give "7", so
// a row from the read and a later change of it meet under one key. A row without a usable id gives
// an empty text, which load and the change handler do not store.
QString rowId(const Json& row) {
  if (!row.is_object() || !row.contains("id")) return {};
  const Json& id = row["id"];
  if (id.is_string()) return fromStd(id.get<std::string>());
  if (id.is_number_integer()) return QString::number(id.get<qint64>());
  return {};
}

}  // namespace

// ---- the device list ------------------------------------------------------------

OfficeDeviceFeed::OfficeDeviceFeed(QPointer<BackendClient> client, qint64 officeId, QObject* parent)
    : QObject(parent), client_(std::move(client)), officeId_(officeId) {
  // One timeout per wait. Starting the timer again replaces a wait still running, so several
  // breaks in a row lead to one new join.
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] { subscribe(); });
}

namespace {

// A failed source of the device list (its channel or the read after a join);
// the feed joins again after the wait while a session exists.
void logDeviceChannelBreak(const QString& error) { log(QStringLiteral("⚠️ Geräte-Kanal abgerissen: ") + error); }

}  // namespace

OfficeDeviceFeed::~OfficeDeviceFeed() { stop(); }

void OfficeDeviceFeed::start() {
  // Also allows a stopped feed to start again: subscribe returns at once while stopped_ is set, so
  // the flag has to fall first.
  stopped_ = false;
  subscribe();
}

void OfficeDeviceFeed::stop() {
  stopped_ = true;
  // Channel callbacks and a read still under way carry the old number, so raising it makes them
  // drop their results.
  ++generation_;
  retry_.stop();
  if (channel_ && client_) ui::launch(client_->realtime().removeChannel(channel_), this);
  channel_ = nullptr;
}

void OfficeDeviceFeed::subscribe() {
  if (stopped_ || !client_) return;
  // The number goes up before the old channel is removed. If generation 4 is replaced by 5, a
  // Closed status from the old channel still carries 4 and is ignored; otherwise leaving the old
  // channel would itself cause another join.
  const quint64 generation = ++generation_;
  if (channel_) {
    ui::launch(client_->realtime().removeChannel(channel_), this);
    channel_ = nullptr;
  }
  try {
    // The number is part of the channel's name, so a new join does not share the name of the one
    // just being removed. Practice 7 at its second join gets office_devices_7_2.
    RealtimeChannel* channel = client_->realtime().channel(QStringLiteral("office_devices_%1_%2").arg(officeId_).arg(generation));
    ChangeFilter filter;
    filter.table = kDeviceTable;
    filter.filter = QStringLiteral("office_id=eq.%1").arg(officeId_);
    QPointer<OfficeDeviceFeed> self(this);
    channel->onPostgresChanges(filter, [self, generation](const RealtimeChange& change) {
      if (!self || self->generation_ != generation) return;
      // A delete has its row in oldRecord, an insert or update in record. Insert and update are
      // one case, since the map replaces what stands under the same id.
      if (change.type == QLatin1String("DELETE")) {
        self->rows_.remove(rowId(change.oldRecord));
      } else {
        const QString id = rowId(change.record);
        if (!id.isEmpty()) self->rows_.insert(id, change.record);
      }
      self->publish();
    });
    channel->subscribe([self, generation](ChannelStatus status, const QString& error) {
      if (!self || self->generation_ != generation || self->stopped_) return;
      if (status == ChannelStatus::Subscribed) {
        // The first read after the join: nothing that changed meanwhile is missed.
        ui::launch(self->load(), self.data());
      } else if (status == ChannelStatus::Closed) {
        // Even without a wait the join goes through the timer, so the channel is not replaced from
        // inside its own status callback.
        self->resubscribe(std::chrono::milliseconds(0));
      } else {
        logDeviceChannelBreak(error.isEmpty() ? channelStatusName(status) : error);
        self->resubscribe(OfficeViewModel::kDeviceRetryDelay);
      }
    });
    channel_ = channel;
  } catch (const std::exception& e) {
    logDeviceChannelBreak(QString::fromUtf8(e.what()));
    resubscribe(OfficeViewModel::kDeviceRetryDelay);
  }
}

void OfficeDeviceFeed::resubscribe(std::chrono::milliseconds delay) {
  // After a sign-out the chain of new joins ends here, because no wait is started without a
  // session.
  if (stopped_ || !client_ || !client_->auth().hasSession()) return;
  retry_.start(delay);
}

QCoro::Task<void> OfficeDeviceFeed::load() {
  QPointer<OfficeDeviceFeed> self(this);
  // Taken before the read. The status callback starts load for the join that is current at that
  // moment, and a newer join does its own read.
  const quint64 generation = generation_;
  std::exception_ptr failure;
  Json rows;
  try {
    if (!client_) co_return;
    QCoro::Task<Json> reading =
        client_->from(kDeviceTable).select().eq(QStringLiteral("office_id"), officeId_).execute();
    rows = co_await std::move(reading);
  } catch (...) {
    // The exception is kept and handled after the check below, so a failure that belongs to an
    // older join neither logs nor asks for a new join.
    failure = std::current_exception();
  }
  if (!self || self->generation_ != generation) co_return;
  if (failure) {
    logDeviceChannelBreak(exceptionText(failure));
    resubscribe(OfficeViewModel::kDeviceRetryDelay);
    co_return;
  }
  // The read replaces the whole map instead of adding to it, so rows that were deleted while no
  // channel was joined disappear as well.
  rows_.clear();
  if (rows.is_array())
    for (const Json& r : rows) {
      const QString id = rowId(r);
      if (!id.isEmpty()) rows_.insert(id, r);
    }
  publish();
}

void OfficeDeviceFeed::publish() {
  // Built from the raw rows each time. An unreadable row is skipped here but remains in rows_, so
  // a later update can make it appear.
  QList<access::OfficeDevice> list;
  for (const Json& r : std::as_const(rows_)) {
    try {
      list << access::OfficeDevice::fromJson(r);
    } catch (const std::exception&) {
      // A row this version cannot read is left out, not the whole list.
    }
  }
  // The map is ordered by id text, where 10 comes before 9, so the order for the page is made
  // here. The controller keeps this latest value for a listener that comes later.
  values_.add(devicesNewestFirst(std::move(list)));
}

// ---- the view model ---------------------------------------------------------------

OfficeViewModel::OfficeViewModel(ServiceLocator& locator, Hooks hooks)
    : BaseViewModel(OfficeState{}, locator.get<ui::ToastService>()),
      locator_(locator),
      hooks_(std::move(hooks)),
      accounts_(std::make_unique<UserAccountService>(locator)) {
  // Default hooks that need a service hold this plain pointer, so the locator has to outlive the
  // view model. They look the service up when called, not now, so one registered later is still
  // found.
  ServiceLocator* l = &locator;
  if (!hooks_.isAdmin) hooks_.isAdmin = [l] { return access::isCurrentUserAdmin(*l); };
  if (!hooks_.currentOfficeId) {
    hooks_.currentOfficeId = [l]() -> std::optional<qint64> {
      if (!l->isRegistered<OfficeService>()) return std::nullopt;
      try {
        return l->get<OfficeService>()->currentOfficeId();
      } catch (const std::exception&) {
        return std::nullopt;
      }
    };
  }
  if (!hooks_.ownAccountId) {
    hooks_.ownAccountId = [l]() -> std::optional<QString> {
      if (!l->isRegistered<BackendClient>()) return std::nullopt;
      const auto& session = l->get<BackendClient>()->auth().currentSession();
      if (!session) return std::nullopt;
      return session->user.id;
    };
  }
  if (!hooks_.isDemoPractice) {
    hooks_.isDemoPractice = [l] {
      return l->isRegistered<access::AccessSessionService>() && l->get<access::AccessSessionService>()->isDemoPractice();
    };
  }
  if (!hooks_.updateUserFields) {
    hooks_.updateUserFields = [l](qint64 id, Json fields) {
      return l->get<EntityRepository>()->updateFields<UserProfile>(id, std::move(fields));
    };
  }
  if (!hooks_.updateOfficeFields) {
    hooks_.updateOfficeFields = [l](qint64 id, Json fields) {
      return l->get<EntityRepository>()->updateFields<Office>(id, std::move(fields));
    };
  }
  if (!hooks_.promptSetUserPin) {
    hooks_.promptSetUserPin = [l](QWidget* page, UserProfile user) { return promptSetUserPin(*l, page, std::move(user)); };
  }
  if (!hooks_.confirm) hooks_.confirm = [](QWidget* page, QString title, QString message, QString confirmLabel) {
    return askConfirmation(page, std::move(title), std::move(message), std::move(confirmLabel));
  };
  if (!hooks_.callFunction) {
    hooks_.callFunction = ownedCoroutine([l](QString name, Json body) -> QCoro::Task<Json> {
      QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(backendClientOf(*l), name, std::move(body));
      const FunctionResponse response = co_await std::move(calling);
      co_return response.data.json;
    });
  }
  if (!hooks_.openUrl) hooks_.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
  // Comes after the two defaults it is handed; built earlier, it could receive empty functions.
  bank_ = std::make_unique<BankAccountService>(backendClientOf(*l), hooks_.callFunction, hooks_.openUrl);
  if (!hooks_.connectionPrompts)
    hooks_.connectionPrompts = std::make_shared<const ConnectionPrompts>(applicationConnectionPrompts());
  if (!hooks_.lastAddress) hooks_.lastAddress = [this] { return lastLink_; };
  if (!hooks_.now) hooks_.now = [] { return DateTime::now(); };
  if (!hooks_.can) {
    hooks_.can = [this, l](OfficePermission p) {
      if (l->isRegistered<access::PermissionService>()) return l->get<access::PermissionService>()->can(p);
      return isCurrentUserAdmin();
    };
  }
  // address_ stays null when the service is missing or getting it throws. The form then works
  // without suggestions, and the uses below test the pointer.
  if (locator.isRegistered<ui::AddressService>()) {
    try {
      address_ = locator.get<ui::AddressService>();
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ address lookup unavailable: ") + QString::fromUtf8(e.what()));
    }
  }
  // Has to follow the hooks and the address lookup: an arriving practice row calls lastAddress,
  // perhaps now and callFunction too, and the suggestions are subscribed only if address_ is
  // already set.
  subscribeLists();
  // The form's postal code and street drive the address lookup.
  QObject::connect(&practiceFields_[kZipField], &ui::TextController::changed, this, [this] {
    if (address_) address_->postalCodeInput().add(practiceFields_[kZipField].text());
  });
  QObject::connect(&practiceFields_[kStreetField], &ui::TextController::changed, this, [this] {
    if (address_) address_->streetQueryInput().add(practiceFields_[kStreetField].text());
  });
}

std::function<void(std::exception_ptr)> OfficeViewModel::failingList(const char* text) {
  const QString message = QString::fromUtf8(text);
  return [this, message](std::exception_ptr e) {
    log(QStringLiteral("❌ ") + message + QStringLiteral(" ") + exceptionText(e));
    toast().showError(page(), message);
  };
}

void OfficeViewModel::subscribeLists() {
  // Each list replaces its own field; a failing stream keeps the last list
  // and says so, and later values go on arriving.
  subscribeCatalogueLists();
  subscribePracticeAndTeam();
  subscribeAddressSuggestions();
  // A service that is not registered is skipped here and in the subscriptions of the helper
  // methods, and its field keeps its initial value. The view model can therefore be built with
  // only some of the services.
  ServiceLocator& locator = locator_;
  if (locator.isRegistered<access::AccessSessionService>())
    listen<access::ActiveAccess>(locator.get<access::AccessSessionService>()->changes(),
                                 [this](const access::ActiveAccess& now) {
                                   auto acting = std::make_shared<const access::ActiveAccess>(now);
                                   update([&acting](OfficeState& s) { s.access = std::move(acting); });
                                 });
  subscribeDocumentsAndForms();
  // The last link the application received (the bank's return among them).
  listen<QString>(shell::deepLinks(), [this](const QString& link) { lastLink_ = link; });
}

// The treatments, the service blocks and their items.
void OfficeViewModel::subscribeCatalogueLists() {
  ServiceLocator& locator = locator_;
  if (locator.isRegistered<db::TreatmentDao>())
    listen<QList<Treatment>>(
        locator.get<db::TreatmentDao>()->watchAll(),
        [this](const QList<Treatment>& rows) { update([&](OfficeState& s) { s.treatments = rows; }); },
        failingList("Laden der Behandlungen fehlgeschlagen."));
  if (locator.isRegistered<db::HeilpraktikerServiceBlockDao>())
    listen<QList<HeilpraktikerServiceBlock>>(
        locator.get<db::HeilpraktikerServiceBlockDao>()->watchAll(),
        [this](const QList<HeilpraktikerServiceBlock>& rows) { update([&](OfficeState& s) { s.serviceBlocks = rows; }); },
        failingList("Laden der Leistungsblöcke fehlgeschlagen."));
  if (locator.isRegistered<db::HeilpraktikerServiceBlockItemDao>())
    listen<QList<HeilpraktikerServiceBlockItem>>(
        locator.get<db::HeilpraktikerServiceBlockItemDao>()->watchAll(),
        [this](const QList<HeilpraktikerServiceBlockItem>& rows) {
          update([&](OfficeState& s) { s.serviceBlockItems = rows; });
        },
        failingList("Laden der Block-Positionen fehlgeschlagen."));
}

// The practice's row, its users, therapists, open invitations and e-mail templates.
void OfficeViewModel::subscribePracticeAndTeam() {
  ServiceLocator& locator = locator_;
  // The practice row takes its own route through practiceRowArrived, because it also fills the
  // form fields and can start a bank import and a domain check.
  if (locator.isRegistered<OfficeService>())
    listen<std::optional<Office>>(
        locator.get<OfficeService>()->watchOffice(), [this](const std::optional<Office>& o) { practiceRowArrived(o); },
        failingList("Laden der Praxis fehlgeschlagen."));
  if (locator.isRegistered<db::UserProfileDao>())
    listen<QList<UserProfile>>(
        locator.get<db::UserProfileDao>()->watchAll(),
        [this](const QList<UserProfile>& rows) { update([&](OfficeState& s) { s.users = rows; }); },
        failingList("Laden der Nutzer fehlgeschlagen."));
  if (locator.isRegistered<db::TherapistDao>())
    listen<QList<Therapist>>(
        locator.get<db::TherapistDao>()->watchAll(),
        [this](const QList<Therapist>& rows) { update([&](OfficeState& s) { s.therapists = rows; }); },
        [](std::exception_ptr e) { log(QStringLiteral("❌ Therapisten konnten nicht geladen werden: ") + exceptionText(e)); });
  if (locator.isRegistered<db::OfficeInvitationDao>())
    listen<QList<OfficeInvitation>>(
        locator.get<db::OfficeInvitationDao>()->watchAll(),
        [this](const QList<OfficeInvitation>& rows) {
          // The stream can hold closed invitations too; only the open ones reach the page. An
          // invitation that stops being open therefore leaves the list with the next delivery of
          // rows.
          QList<OfficeInvitation> open;
          for (const auto& r : rows)
            if (r.isOpen()) open << r;
          update([&](OfficeState& s) { s.invitations = open; });
        },
        failingList("Laden der Einladungen fehlgeschlagen."));
  if (locator.isRegistered<db::EmailTemplateDao>())
    listen<QList<EmailTemplate>>(
        locator.get<db::EmailTemplateDao>()->watchAll(),
        [this](const QList<EmailTemplate>& rows) { update([&](OfficeState& s) { s.emailTemplates = rows; }); },
        failingList("Laden der E-Mail-Vorlagen fehlgeschlagen."));
}

// The address editor's suggestions of localities and streets.
void OfficeViewModel::subscribeAddressSuggestions() {
  if (address_) {
    listen<QList<ui::PostalLocality>>(address_->watchSuggestions(), [this](const QList<ui::PostalLocality>& rows) {
      // Taking a locality over belongs to the editor page.
      if (rows.isEmpty()) update([](OfficeState& s) { s.localitySuggestions.clear(); });
    });
    listen<QList<ui::StreetSuggestion>>(address_->streetSuggestionStream(), [this](const QList<ui::StreetSuggestion>& rows) {
      // Street names are made unique by name alone. The first one wins and the order stays:
      // Ringweg, Hauptstraße, Ringweg becomes Ringweg, Hauptstraße.
      QList<ui::StreetSuggestion> unique;
      QSet<QString> seen;
      for (const auto& r : rows)
        if (!seen.contains(r.name)) {
          seen.insert(r.name);
          unique << r;
        }
      update([&](OfficeState& s) { s.streetSuggestions = unique; });
    });
  }
}

// The practice's documents, anamnesis and examination forms, and meetings.
void OfficeViewModel::subscribeDocumentsAndForms() {
  ServiceLocator& locator = locator_;
  if (locator.isRegistered<db::OfficeDocumentDao>())
    listen<QList<OfficeDocument>>(
        locator.get<db::OfficeDocumentDao>()->watchAll(),
        [this](const QList<OfficeDocument>& rows) { update([&](OfficeState& s) { s.documents = rows; }); },
        failingList("Laden der Dokumente fehlgeschlagen."));
  if (locator.isRegistered<db::AnamnesisFormDao>())
    listen<QList<AnamnesisForm>>(
        locator.get<db::AnamnesisFormDao>()->watchAll(),
        [this](const QList<AnamnesisForm>& rows) {
          // The form kind is compared as stored text. Everything that is not an examination, an
          // unknown kind included, goes to the anamnesis list; the deleted test applies to
          // examination forms alone.
          const QString examination = storedName(AnamnesisFormKind::examination);
          QList<AnamnesisForm> anamnesis, examinations;
          for (const auto& f : rows) {
            if (f.formKind != examination)
              anamnesis << f;
            else if (!f.deleted)
              examinations << f;
          }
          // Both lists change in one update, so no state is emitted in which one is new and the
          // other old.
          update([&](OfficeState& s) {
            s.anamnesisForms = anamnesis;
            s.examinationForms = examinations;
          });
        },
        failingList("Laden der Anamnesebögen fehlgeschlagen."));
  // Held in a member of its own instead of through listen, so dispose() ends it explicitly.
  if (locator.isRegistered<db::TherapistMeetingDao>())
    meetingsSub_ = locator.get<db::TherapistMeetingDao>()->watchAll().listen(
        [this](const QList<TherapistMeeting>& rows) {
          QList<TherapistMeeting> live;
          for (const auto& m : rows)
            if (!m.deleted) live << m;
          update([&live](OfficeState& s) { s.meetings = live; });
        },
        [](std::exception_ptr) {});
}

void OfficeViewModel::practiceRowArrived(const std::optional<Office>& row) {
  // Form texts change only when there is a row; if the practice is missing, the fields keep what
  // they show. A column without a value becomes an empty text.
  if (row) {
    for (int i = 0; i < kPracticeFormFieldCount; ++i)
      practiceFields_[std::size_t(i)].setText(((*row).*kPracticeFormMembers[std::size_t(i)]).value_or(QString()));
    update([&](OfficeState& s) { s.slotLength = row->slotLength; });
  }
  // The stored row replaces whatever the state held, an optimistic copy too.
  setOffice(row);
  // Runs after setOffice, because it judges the bank connection by the row in the state.
  checkBankTransactions();
  const std::shared_ptr<const Office> office = state().office;
  // The verification is asked for once in the life of this view model. The flag is set before the
  // call, so further rows that still say pending, which can arrive while it runs, do not start it
  // again.
  if (!domainVerificationStarted_ && office && office->emailDomainStatus == QStringLiteral("pending") && office->id) {
    domainVerificationStarted_ = true;
    // The lambda captures nothing and gets the hook and the id as parameters by value. Those live
    // in the coroutine frame, while the lambda object itself is gone at the end of this statement.
    auto verifying = [](std::function<QCoro::Task<Json>(QString, Json)> call, qint64 id) -> QCoro::Task<void> {
      try {
        QCoro::Task<Json> calling = call(QStringLiteral("verify_email_domain"), Json{{"office_id", id}});
        co_await std::move(calling);
      } catch (...) {
        log(QStringLiteral("⚠️ verify_email_domain: ") + exceptionText(std::current_exception()));
      }
    }(hooks_.callFunction, *office->id);
    ui::launch(std::move(verifying), this);
  }
}

void OfficeViewModel::setOffice(std::optional<Office> office) {
  update([&](OfficeState& s) {
    // The state holds the row as shared const, so copying the state copies a pointer and an
    // earlier state keeps its row unchanged. The move out of office relies on update() running the
    // change exactly once.
    s.office = office ? std::make_shared<const Office>(std::move(*office)) : nullptr;
    s.slotLength = s.office ? s.office->slotLength : std::nullopt;
  });
}

void OfficeViewModel::checkBankTransactions() {
  if (bankImportScheduled_) return;
  // Two things make an import due: baReentry in the last link, or a practice row that counts as
  // pending at the current time. If neither holds, the flag stays down and the next row is judged
  // anew.
  const bool due = hooks_.lastAddress().contains(QStringLiteral("baReentry")) ||
                   isBankConnectionPending(state().office.get(), hooks_.now());
  if (!due) return;
  // Set before the timer fires, so a second practice row in the same turn does not schedule a
  // second import.
  bankImportScheduled_ = true;
  QPointer<OfficeViewModel> self(this);
  // After the current frame, so that a page build is never held up by it.
  QTimer::singleShot(0, this, [self] {
    if (self && !self->isDisposed()) ui::launch(self->fetchBankTransactions(), self.data());
  });
}

OfficeViewModel::~OfficeViewModel() { feed_.reset(); }

void OfficeViewModel::dispose() {
  // The device feed and the meetings subscription end before the base class, so that neither
  // delivers a list into a disposed view model.
  feed_.reset();
  meetingsSub_ = Subscription();
  BaseViewModel::dispose();
}

void OfficeViewModel::update(const std::function<void(OfficeState&)>& change) {
  // Works on a copy, so listeners get a finished state and not one half changed. The change runs
  // before update() returns, which is why the lambdas may capture locals by reference.
  OfficeState next = state();
  change(next);
  emit(std::move(next));
}

bool OfficeViewModel::isCurrentUserAdmin() const { return hooks_.isAdmin(); }
std::optional<QString> OfficeViewModel::ownAccountId() const { return hooks_.ownAccountId(); }
bool OfficeViewModel::isDemoPractice() const { return hooks_.isDemoPractice(); }

std::shared_ptr<access::DeviceSessionService> OfficeViewModel::deviceSessions() const {
  // Null when no device service is registered, so callers have to test it. The shared pointer they
  // hold keeps the service alive across their waits.
  return locator_.isRegistered<access::DeviceSessionService>() ? locator_.get<access::DeviceSessionService>() : nullptr;
}

// ---- users ----

QCoro::Task<Result<void>> OfficeViewModel::createLocalUser(QString firstName, QString lastName) {
  QPointer<OfficeViewModel> self(this);
  if (!isCurrentUserAdmin()) {
    const Error refused = Error::refused(QStringLiteral("Nur Admins können Benutzer anlegen."));
    toast().showError(page(), refused.text);
    co_return refused;
  }
  // One name is enough: Anna with an empty last name passes, two texts of blanks do not.
  if (firstName.trimmed().isEmpty() && lastName.trimmed().isEmpty()) {
    const Error refused = Error::refused(QStringLiteral("Bitte Vor- und Nachname eingeben."));
    toast().showPermissionDenied(page(), refused.text);
    co_return refused;
  }
  QCoro::Task<std::optional<UserProfile>> creating = accounts_->createLocalUser(firstName, lastName);
  const std::optional<UserProfile> profile = co_await std::move(creating);
  const Error notCreated = Error::internal(QStringLiteral("Benutzer konnte nicht angelegt werden."));
  // When the page closed during the wait no toast is possible, but the account may exist, so the
  // result still tells what happened.
  if (!self) {
    if (profile) co_return Result<void>::ok();
    co_return notCreated;
  }
  if (!profile) {
    toast().showError(page(), notCreated.text);
    co_return notCreated;
  }
  toast().showInfo(page(), access::userDisplayName(*profile) + QStringLiteral(" wurde angelegt."));
  // The account is already stored when the PIN is asked for, so the result is ok even if the
  // prompt ends without a PIN. No member is used after this wait, hence no further check of self.
  QCoro::Task<void> prompting = hooks_.promptSetUserPin(page(), *profile);
  co_await std::move(prompting);
  co_return Result<void>::ok();
}

QCoro::Task<void> OfficeViewModel::changeUserRole(UserProfile profile, UserRole role) {
  QPointer<OfficeViewModel> self(this);
  if (!isCurrentUserAdmin()) {
    toast().showError(page(), QStringLiteral("Nur Admins können Rollen ändern."));
    co_return;
  }
  if (role == access::userRoleFromText(profile.role)) co_return;
  bool ok = false;
  try {
    // The role is written by its stored name. The state is not changed here; the new role shows
    // when the users stream delivers the row.
    QCoro::Task<bool> writing = hooks_.updateUserFields(profile.id, Json{{"role", toStd(storedName(role))}});
    ok = co_await std::move(writing);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Rolle nicht gespeichert: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (ok)
    toast().showInfo(page(), QStringLiteral("Rolle von ") + access::userDisplayName(profile) + QStringLiteral(" wurde auf ") +
                                 access::roleLabel(role) + QStringLiteral(" gesetzt."));
  else
    toast().showError(page(), QStringLiteral("Rolle konnte nicht aktualisiert werden."));
}

QCoro::Task<void> OfficeViewModel::deleteUser(qint64 userId) {
  QPointer<OfficeViewModel> self(this);
  if (!isCurrentUserAdmin()) {
    toast().showError(page(), QStringLiteral("Nur Admins können Benutzer löschen."));
    co_return;
  }
  // A refusal by the function and a call that failed otherwise are kept apart: a refusal carries
  // data that deleteUserErrorText turns into a message, the rest gets a general text.
  std::optional<Json> refusal;
  std::exception_ptr failure;
  Json data;
  try {
    QCoro::Task<FunctionResponse> calling =
        invokeEdgeFunction(backendClientOf(locator_), QStringLiteral("delete_office_user"), Json{{"user_id", userId}});
    const FunctionResponse response = co_await std::move(calling);
    data = response.data.json;
  } catch (const FunctionException& e) {
    refusal = e.data().json;
    failure = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (refusal) {
    log(QStringLiteral("❌ Failed to delete user %1: %2").arg(userId).arg(jsonText(*refusal)));
    toast().showError(page(), deleteUserErrorText(*refusal), failure);
    co_return;
  }
  if (failure) {
    log(QStringLiteral("❌ Failed to delete user %1: %2").arg(userId).arg(exceptionText(failure)));
    toast().showError(page(), QStringLiteral("Benutzer konnte nicht gelöscht werden."), failure);
    co_return;
  }
  // Only a JSON true counts. An answer with the text "true", an empty object or no object at all
  // ends in the error toast.
  if (data.is_object() && data.value("success", Json(false)) == Json(true)) {
    // The local row goes only after the backend confirmed the deletion, which keeps the user in
    // the list after a refusal.
    if (locator_.isRegistered<db::UserProfileDao>()) locator_.get<db::UserProfileDao>()->deleteById(userId);
    toast().showInfo(page(), QStringLiteral("Benutzer wurde gelöscht und der Zugang entzogen."));
  } else {
    toast().showError(page(), deleteUserErrorText(data));
  }
}

// ---- invitations ----

QCoro::Task<void> OfficeViewModel::inviteUser() {
  const QString email = inviteEmail_.text().trimmed();
  if (const auto refusal = invitationAddressRefusal(email)) {
    toast().showPermissionDenied(page(), *refusal);
    co_return;
  }
  // Inviting grants a role: the same rule as every other admin action.
  if (!isCurrentUserAdmin()) {
    toast().showError(page(), QStringLiteral("Nur Admins können Benutzer einladen."));
    co_return;
  }
  QPointer<OfficeViewModel> self(this);
  // From here every path with a living view model has to reach the update at the end that lowers
  // inviting again; the handlers below therefore set message instead of returning.
  update([](OfficeState& s) { s.inviting = true; });
  std::optional<QString> message;
  std::exception_ptr failure;
  try {
    const std::optional<qint64> officeId = hooks_.currentOfficeId();
    if (!officeId) throw NoCurrentOfficeError();
    const Json body{{"email", toStd(email)},
                    {"office_id", *officeId},
                    {"first_name", toStd(inviteFirstName_.text().trimmed())},
                    {"last_name", toStd(inviteLastName_.text().trimmed())},
                    {"role", toStd(storedName(state().inviteRole))}};
    QCoro::Task<FunctionResponse> calling =
        invokeEdgeFunction(backendClientOf(locator_), QStringLiteral("invite_user_to_office"), body);
    co_await std::move(calling);
  } catch (const FunctionException& e) {
    failure = std::current_exception();
    const Json details = e.data().json;
    log(QStringLiteral("❌ invite_user_to_office failed: status=%1 details=%2 reason=%3")
            .arg(e.status())
            .arg(jsonText(details), QString::fromUtf8(e.what())));
    message = inviteErrorText(details).value_or(kInviteFailedText);
  } catch (...) {
    failure = std::current_exception();
    log(QStringLiteral("❌ invite_user_to_office failed: ") + exceptionText(failure));
    message = kInviteFailedText;
  }
  if (!self) co_return;
  if (message) {
    toast().showError(page(), *message, failure);
  } else {
    // The form is cleared on success alone, so after an error the user can correct the entries and
    // send again.
    inviteEmail_.clear();
    inviteFirstName_.clear();
    inviteLastName_.clear();
    toast().showInfo(page(), QStringLiteral("Einladung an ") + email + QStringLiteral(" gesendet."));
  }
  update([](OfficeState& s) { s.inviting = false; });
}

QCoro::Task<void> OfficeViewModel::deleteInvitation(qint64 invitationId) {
  QPointer<OfficeViewModel> self(this);
  if (!isCurrentUserAdmin()) {
    toast().showError(page(), QStringLiteral("Nur Admins können Einladungen löschen."));
    co_return;
  }
  std::exception_ptr failure;
  try {
    QPointer<BackendClient> client = backendClientOf(locator_);
    if (!client) throw std::runtime_error("no backend client");
    // select asks for the deleted rows back. Without them a delete that matched nothing could not
    // be told from one that worked.
    QCoro::Task<Json> removing =
        client->from(QStringLiteral("office_invitation")).remove().eq(QStringLiteral("id"), invitationId).select().execute();
    const Json removed = co_await std::move(removing);
    // Tested inside the try block too, since locator_ is a member and is read next.
    if (!self) co_return;
    // A row the backend kept (not visible, not allowed) stays here as well.
    if (!removed.is_array() || removed.empty()) throw std::runtime_error("the invitation was not deleted");
    if (locator_.isRegistered<db::OfficeInvitationDao>()) locator_.get<db::OfficeInvitationDao>()->deleteById(invitationId);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    log(QStringLiteral("❌ Failed to delete office_invitation %1: %2").arg(invitationId).arg(exceptionText(failure)));
    toast().showError(page(), QStringLiteral("Einladung konnte nicht gelöscht werden."), failure);
    co_return;
  }
  toast().showInfo(page(), QStringLiteral("Einladung wurde gelöscht."));
}

void OfficeViewModel::setInviteRole(UserRole role) {
  update([role](OfficeState& s) { s.inviteRole = role; });
}

// ---- rights ----

QCoro::Task<void> OfficeViewModel::setRolePermission(UserRole role, OfficePermission permission, bool value) {
  // This pointer keeps the row as it was before the change. It is the source of the copy below and
  // the value to put back if the write fails.
  const std::shared_ptr<const Office> before = state().office;
  if (!before || !before->id || !isCurrentUserAdmin()) co_return;
  // Rights can be set for these two roles alone; a call for another role ends without a write or a
  // toast.
  if (role != UserRole::receptionist && role != UserRole::therapist) co_return;
  QPointer<OfficeViewModel> self(this);
  Office changed = *before;
  changed.rolePermissions = access::setRolePermission(before->rolePermissions, role, permission, value);
  // The new value shows at once, before the backend has answered. Since changed is a copy, the
  // object behind before stays untouched.
  update([&](OfficeState& s) { s.office = std::make_shared<const Office>(changed); });
  bool ok = false;
  try {
    QCoro::Task<bool> writing =
        hooks_.updateOfficeFields(*before->id, Json{{"role_permissions", *changed.rolePermissions}});
    ok = co_await std::move(writing);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Recht nicht gespeichert: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (!ok) {
    update([&](OfficeState& s) { s.office = before; });
    toast().showError(page(), QStringLiteral("Recht konnte nicht gespeichert werden."));
  }
}

QCoro::Task<void> OfficeViewModel::resetRolePermissions() {
  const std::shared_ptr<const Office> office = state().office;
  if (!office || !office->id || !isCurrentUserAdmin()) co_return;
  QPointer<OfficeViewModel> self(this);
  bool ok = false;
  try {
    // null stands for the default rights. Unlike setRolePermission, this leaves the state alone
    // until the stored row arrives.
    QCoro::Task<bool> writing = hooks_.updateOfficeFields(*office->id, Json{{"role_permissions", nullptr}});
    ok = co_await std::move(writing);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Rechte nicht zurückgesetzt: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return;
  if (ok)
    toast().showInfo(page(), QStringLiteral("Rechte auf den Standard zurückgesetzt."));
  else
    toast().showError(page(), QStringLiteral("Rechte konnten nicht zurückgesetzt werden."));
}

// ---- devices ----

QCoro::Task<void> OfficeViewModel::startDevices() {
  if (devicesStarted_) co_return;
  // Raised before the first wait, so that a second call during the start does not create a second
  // feed or listener.
  devicesStarted_ = true;
  QPointer<OfficeViewModel> self(this);
  std::exception_ptr failure;
  try {
    std::optional<Stream<QList<access::OfficeDevice>>> list;
    // Without a device service this device has no key and sends no heartbeat, but the practice's
    // list is still followed.
    if (auto sessions = deviceSessions()) {
      deviceKey_ = sessions->deviceKey();
      QCoro::Task<void> starting = sessions->start();
      co_await std::move(starting);
      if (!self) co_return;
      QCoro::Task<void> beating = sessions->heartbeat();
      co_await std::move(beating);
      if (!self) co_return;
    }
    const std::optional<qint64> officeId = hooks_.currentOfficeId();
    if (!officeId) throw NoCurrentOfficeError();
    // dispose() has already dropped feed_; a feed created after it would go on running until the
    // destructor.
    if (isDisposed()) co_return;
    if (hooks_.deviceList) {
      list = hooks_.deviceList(*officeId);
    } else {
      feed_ = std::make_unique<OfficeDeviceFeed>(backendClientOf(locator_), *officeId);
      list = feed_->devices();
      // The feed may publish before the listener below is attached; nothing is lost, as its stream
      // hands the latest list to a new listener.
      feed_->start();
    }
    listen<QList<access::OfficeDevice>>(
        *list, [this](const QList<access::OfficeDevice>& rows) { update([&](OfficeState& s) { s.devices = rows; }); },
        [](std::exception_ptr e) { log(QStringLiteral("⚠️ devices stream: ") + exceptionText(e)); });
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log(QStringLiteral("⚠️ devices init failed: ") + exceptionText(failure));
}

QCoro::Task<void> OfficeViewModel::removeDevice(access::OfficeDevice device) {
  if (!isCurrentUserAdmin()) {
    toast().showError(page(), QStringLiteral("Nur Admins können Geräte verwalten."));
    co_return;
  }
  QPointer<OfficeViewModel> self(this);
  auto sessions = deviceSessions();
  // This is the answer if no device service is registered. Otherwise the service's own result
  // replaces it, and the toast shows the error text of whichever result stands.
  Result<void> removed = Error::internal(QStringLiteral("Gerät konnte nicht entfernt werden."));
  if (sessions) {
    QCoro::Task<Result<void>> removing = sessions->removeDevice(device);
    removed = co_await std::move(removing);
  }
  if (!self) co_return;
  if (removed)
    toast().showInfo(page(), QStringLiteral("Gerät entfernt."));
  else
    toast().showError(page(), removed.error().text);
}

QCoro::Task<void> OfficeViewModel::requestDeviceSignOut(access::OfficeDevice device) {
  if (!isCurrentUserAdmin()) {
    toast().showError(page(), QStringLiteral("Nur Admins können Geräte verwalten."));
    co_return;
  }
  QPointer<OfficeViewModel> self(this);
  auto sessions = deviceSessions();
  access::RequestSignOutResult result;
  if (sessions) {
    QCoro::Task<access::RequestSignOutResult> requesting = sessions->requestSignOut(device);
    result = co_await std::move(requesting);
  }
  if (!self) co_return;
  // ok alone decides between success and error; sessionsRevoked only goes into the wording of the
  // success text.
  if (result.ok)
    toast().showInfo(page(), signOutRequestedText(deviceTitle(device), result.sessionsRevoked));
  else
    toast().showError(page(), QStringLiteral("Abmeldung konnte nicht angefordert werden."));
}

// ---- pictures ----

void OfficeViewModel::reportImageResult(bool success, bool removed) {
  // The two flags choose one of four texts: success false with removed true, for example, says
  // that the picture could not be removed.
  if (success)
    toast().showInfo(page(), removed ? QStringLiteral("Bild entfernt.") : QStringLiteral("Bild hochgeladen."));
  else
    toast().showError(page(), removed ? QStringLiteral("Bild konnte nicht entfernt werden.")
                                      : QStringLiteral("Bild konnte nicht hochgeladen werden."));
}

}  // namespace tolvane::practice
