// The patient-mail settings of OfficeService: reads of single columns of the
// practice's backend row with their defaults, and direct writes of them.
// These columns are not part of the local practice row, so nothing here
// touches the local mirror.

#include "data/repositories/OfficeMailSettings.h"

#include "model/Communication.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"

#include <cmath>
#include <stdexcept>

namespace tolvane {

namespace {

QString boolText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// True only for a real boolean of that value. A missing row, a missing column, null, the number 1
// or the text "true" all give false, so "not exactly false" and "exactly true" differ for an unset
// column.
bool isExactly(const Json& row, const QString& column, bool value) {
  const std::string c = toStd(column);
  return row.is_object() && row.contains(c) && row[c].is_boolean() && row[c].get<bool>() == value;
}

// Builds the select list in table order, for example
// "appointment_reminder_enabled,birthday_greeting_enabled,wrong_amount_notice_enabled". The kinds
// are left out because the backend knows only the columns.
QString joinedColumns(const QList<QPair<QString, QString>>& table) {
  QStringList columns;
  for (const auto& [kind, column] : table) columns << column;
  return columns.join(QLatin1Char(','));
}

// A day count: a number truncated to whole days, `fallback` without a value;
// another type is an error of the read.
int dayCount(const Json& row, const char* column, int fallback) {
  // The presence test must come first: indexing a const JSON object with a key it lacks is
  // undefined.
  if (!row.contains(column) || row[column].is_null()) return fallback;
  if (!row[column].is_number()) throw std::runtime_error(std::string(column) + " is not a number");
  // Truncation goes toward zero, so 3.9 gives 3 and 14.0 gives 14.
  return int(std::trunc(row[column].get<double>()));
}

}  // namespace

// Built at the first call and kept for the life of the program, so the returned reference stays
// valid. Reading, the select list and the column lookup all go through this table, which keeps
// them in step.
const QList<QPair<QString, QString>>& autoSendMailColumns() {
  // The model's table of kinds and columns (kAutoSendSettingKeys), once.
  static const QList<QPair<QString, QString>> table = [] {
    QList<QPair<QString, QString>> out;
    for (const auto& [kind, column] : kAutoSendSettingKeys)
      out.append({QString::fromLatin1(kind), QString::fromLatin1(column)});
    return out;
  }();
  return table;
}

// An empty answer means the kind has no switch; updateAutoSendMail turns that into an exception.
std::optional<QString> autoSendColumnOf(const QString& kind) {
  for (const auto& [k, column] : autoSendMailColumns())
    if (k == kind) return column;
  return std::nullopt;
}

AutoSendMailSettings AutoSendMailSettings::fromRow(const Json& row) {
  AutoSendMailSettings s;
  // A new object already holds "invoice". Without the clearing, a column set to false could never
  // switch it off.
  s.kinds.clear();
  for (const auto& [kind, column] : autoSendMailColumns()) {
    // With every column null, the result is "invoice" alone: its test is "not false", while the
    // others need a true.
    const bool on = kind == QLatin1String("invoice") ? !isExactly(row, column, false) : isExactly(row, column, true);
    if (on) s.kinds.insert(kind);
  }
  return s;
}

// A kind added here is selected, read and writable without further changes in this file, provided
// the backend row has the column.
const QList<QPair<QString, QString>>& alwaysOnMailColumns() {
  static const QList<QPair<QString, QString>> table{
      {QStringLiteral("appointment_reminder"), QStringLiteral("appointment_reminder_enabled")},
      {QStringLiteral("birthday_greeting"), QStringLiteral("birthday_greeting_enabled")},
      {QStringLiteral("wrong_amount_notice"), QStringLiteral("wrong_amount_notice_enabled")},
  };
  return table;
}

std::optional<QString> alwaysOnColumnOf(const QString& kind) {
  for (const auto& [k, column] : alwaysOnMailColumns())
    if (k == kind) return column;
  return std::nullopt;
}

// Gathers the exceptions, not the active kinds. A null or missing column adds nothing, so that
// mail counts as on; a row with only birthday_greeting_enabled false gives a set with that one
// kind.
AlwaysOnMailSettings AlwaysOnMailSettings::fromRow(const Json& row) {
  AlwaysOnMailSettings s;
  for (const auto& [kind, column] : alwaysOnMailColumns())
    if (isExactly(row, column, false)) s.switchedOff.insert(kind);
  return s;
}

// ---- reads ----

QCoro::Task<Json> OfficeService::readOfficeColumns(qint64 officeId, QString columns) {
  // Raised inside the coroutine, so it reaches the caller where the task is awaited. The readers
  // here await within a try and treat a missing client like any failed read.
  if (!client_) throw std::runtime_error("no backend client");
  // Asks for at most one row. The readers take an answer that is not an object as "no row" and
  // fall back to their defaults.
  const PostgrestQuery query =
      client_->from(QStringLiteral("office")).select(columns).eq(QStringLiteral("id"), officeId).maybeSingle();
  QCoro::Task<Json> reading = query.execute();
  co_return co_await std::move(reading);
}

// Answers the backend's value when it can be read and otherwise the last state held in
// messagingEnabled_. Only a value that was read is published.
QCoro::Task<bool> OfficeService::isMessagingEnabled() {
  QPointer<OfficeService> self(this);
  const std::optional<Office> office = currentOffice();
  if (!office || !office->id) co_return messagingEnabled_.state();
  std::optional<bool> value;
  try {
    QCoro::Task<Json> reading = readOfficeColumns(*office->id, QStringLiteral("messaging_enabled"));
    const Json row = co_await std::move(reading);
    if (row.is_object()) {
      // The default turns a missing column into null, so both take the branch for the column's
      // default. A number or text matches neither branch and leaves `value` empty.
      const Json v = row.value("messaging_enabled", Json());
      if (v.is_boolean())
        value = v.get<bool>();
      else if (v.is_null())
        value = true;  // the column's default
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to read messaging_enabled: ") + QString::fromUtf8(e.what()));
  }
  // Once the object is gone its stored state can't be consulted, so the answer falls back to true.
  if (!self) co_return value.value_or(true);
  // No row or an unreadable value: what this device knew last.
  if (!value) co_return messagingEnabled_.state();
  messagingEnabled_.emit(*value);
  co_return *value;
}

// Without a practice, a row or a successful read the answer is the empty set, which means every
// always-on mail counts as switched on. A caller can't tell this from a practice that switched
// nothing off.
QCoro::Task<AlwaysOnMailSettings> OfficeService::readAlwaysOnMailSettings() {
  const std::optional<Office> office = currentOffice();
  if (!office || !office->id) co_return AlwaysOnMailSettings{};
  try {
    QCoro::Task<Json> reading = readOfficeColumns(*office->id, joinedColumns(alwaysOnMailColumns()));
    const Json row = co_await std::move(reading);
    if (!row.is_object()) co_return AlwaysOnMailSettings{};
    co_return AlwaysOnMailSettings::fromRow(row);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to read always-on mail settings: ") + QString::fromUtf8(e.what()));
  }
  co_return AlwaysOnMailSettings{};
}

// With `strict`, a missing practice, a missing row and a failed read are thrown, for callers that
// must not mistake defaults for stored settings. Without it, each of them gives the default, in
// which "invoice" alone is sent without approval.
QCoro::Task<AutoSendMailSettings> OfficeService::readAutoSendMailSettings(bool strict) {
  const std::optional<Office> office = currentOffice();
  if (!office || !office->id) {
    if (strict) throw OfficeStateError("No office for auto send mail settings.");
    co_return AutoSendMailSettings{};
  }
  const qint64 id = *office->id;
  // Keeps the caught exception beyond the catch block, so the decision between throwing and
  // defaulting is made in one place below.
  std::exception_ptr failure;
  try {
    QCoro::Task<Json> reading = readOfficeColumns(id, joinedColumns(autoSendMailColumns()));
    const Json row = co_await std::move(reading);
    if (row.is_object()) co_return AutoSendMailSettings::fromRow(row);
    if (strict) throw OfficeStateError("Office row " + std::to_string(id) + " not readable.");
    co_return AutoSendMailSettings{};
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to read auto send mail settings: ") + QString::fromUtf8(e.what()));
    failure = std::current_exception();
  }
  // Reached only after the catch above, since each path through the try returns or throws;
  // `failure` is therefore set.
  if (strict) std::rethrow_exception(failure);
  co_return AutoSendMailSettings{};
}

// Off unless the column is exactly true; a missing practice, a missing row, null and a failed read
// all give false.
QCoro::Task<bool> OfficeService::readOpenAppointmentsReminder() {
  const std::optional<Office> office = currentOffice();
  if (!office || !office->id) co_return false;
  try {
    QCoro::Task<Json> reading = readOfficeColumns(*office->id, QStringLiteral("open_appointments_reminder_enabled"));
    const Json row = co_await std::move(reading);
    co_return isExactly(row, QStringLiteral("open_appointments_reminder_enabled"), true);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to read open appointments reminder setting: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

// Reads both automations with one select. For example, true, null, null and 21.7 in column order
// give a review request after 3 days and a recall that is off with 21 days.
QCoro::Task<PatientMailAutomation> OfficeService::readPatientMailAutomation() {
  const std::optional<Office> office = currentOffice();
  if (!office || !office->id) co_return PatientMailAutomation{};
  try {
    QCoro::Task<Json> reading = readOfficeColumns(
        *office->id, QStringLiteral("review_request_enabled,review_request_after_days,recall_enabled,recall_after_days"));
    const Json row = co_await std::move(reading);
    if (!row.is_object()) co_return PatientMailAutomation{};
    PatientMailAutomation a;
    a.reviewRequestEnabled = isExactly(row, QStringLiteral("review_request_enabled"), true);
    // The fallbacks 3 and 14 repeat the defaults of PatientMailAutomation and must change together
    // with them. A day value of another type throws, which drops the whole row, including switches
    // already read, in favour of the defaults.
    a.reviewRequestAfterDays = dayCount(row, "review_request_after_days", 3);
    a.recallEnabled = isExactly(row, QStringLiteral("recall_enabled"), true);
    a.recallAfterDays = dayCount(row, "recall_after_days", 14);
    co_return a;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to read patient mail automation settings: ") + QString::fromUtf8(e.what()));
  }
  co_return PatientMailAutomation{};
}

// An empty version means no acceptance is known, which covers a missing practice, a missing row
// and a failed read as well as a null column.
QCoro::Task<AvvAcceptance> OfficeService::readAvvAcceptance() {
  const std::optional<Office> office = currentOffice();
  if (!office || !office->id) co_return AvvAcceptance{};
  try {
    QCoro::Task<Json> reading = readOfficeColumns(*office->id, QStringLiteral("avv_accepted_version,avv_accepted_at"));
    const Json row = co_await std::move(reading);
    if (!row.is_object()) co_return AvvAcceptance{};
    AvvAcceptance a;
    const Json version = row.value("avv_accepted_version", Json());
    // A version of another type fails the read as a whole, so no half-understood acceptance is
    // reported.
    if (!version.is_null() && !version.is_string()) throw std::runtime_error("avv_accepted_version is not text");
    if (version.is_string()) a.version = QString::fromStdString(version.get<std::string>());
    const Json at = row.value("avv_accepted_at", Json());
    // The time is treated more leniently than the version: if it is missing or can't be parsed,
    // the version is still answered, with acceptedAt left empty.
    if (at.is_string())
      if (const std::optional<DateTime> t = DateTime::tryParse(QString::fromStdString(at.get<std::string>())))
        a.acceptedAt = t->toLocal();
    co_return a;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to read AVV acceptance: ") + QString::fromUtf8(e.what()));
  }
  co_return AvvAcceptance{};
}

// ---- writes ----

QCoro::Task<qint64> OfficeService::writeMailSetting(Json fields, QString missing, QString notSaved) {
  // Common path of the writes below. It answers the practice's id once the row is stored and
  // throws otherwise, so code after the await in a caller runs only for a saved setting.
  const std::optional<Office> office = currentOffice();
  if (!office) {
    if (!missing.isEmpty()) log(missing);
    // Reported, so that no card confirms a setting that was not stored.
    throw OfficeStateError(toStd(missing.isEmpty() ? QStringLiteral("No office found.") : missing));
  }
  if (!office->id) throw std::runtime_error("office row without id");
  if (!client_) throw std::runtime_error("no backend client");
  const qint64 id = *office->id;
  // The select after the update makes the backend return the rows it changed; without it there
  // would be nothing to check below.
  const PostgrestQuery query =
      client_->from(QStringLiteral("office")).update(std::move(fields)).eq(QStringLiteral("id"), id).select(QStringLiteral("id"));
  QCoro::Task<Json> writing = query.execute();
  const Json rows = co_await std::move(writing);
  // An update that matches no row is not an error for the backend. The empty list is the only sign
  // of it, and the %1 in `notSaved` takes the practice's id.
  if (!rows.is_array() || rows.empty()) throw OfficeStateError(toStd(notSaved.arg(id)));
  co_return id;
}

// The new state is published after the write. A failed write throws at the await, so listeners
// never see a value that was not stored.
QCoro::Task<void> OfficeService::updateMessagingEnabled(bool enabled) {
  QPointer<OfficeService> self(this);
  QCoro::Task<qint64> writing =
      writeMailSetting(Json{{"messaging_enabled", enabled}}, QStringLiteral("No office found to update messaging_enabled."),
                       QStringLiteral("messaging_enabled not saved for office %1."));
  const qint64 id = co_await std::move(writing);
  // The setting is stored by now; with the object gone, only the publishing and the log line are
  // dropped.
  if (!self) co_return;
  messagingEnabled_.emit(enabled);
  log(QStringLiteral("✅ Updated messaging_enabled to %1 for office %2").arg(boolText(enabled)).arg(id));
}

// The kind is looked up before anything is sent. The column name in the update therefore comes
// from the table, never from the caller's text.
QCoro::Task<void> OfficeService::updateAutoSendMail(QString kind, bool enabled) {
  const std::optional<QString> column = autoSendColumnOf(kind);
  if (!column) throw std::invalid_argument("kind: Unknown auto send mail kind (" + toStd(kind) + ")");
  QCoro::Task<qint64> writing =
      writeMailSetting(Json{{toStd(*column), enabled}}, QStringLiteral("No office found to update auto send mail settings."),
                       QStringLiteral("Auto send mail setting not saved for office %1."));
  co_await std::move(writing);
}

// The flag means "send", not "switched off": birthday_greeting with false writes
// birthday_greeting_enabled as false, which fromRow then lists in switchedOff.
QCoro::Task<void> OfficeService::updateAlwaysOnMail(QString kind, bool enabled) {
  const std::optional<QString> column = alwaysOnColumnOf(kind);
  if (!column) throw std::invalid_argument("kind: Unknown always-on mail kind (" + toStd(kind) + ")");
  QCoro::Task<qint64> writing =
      writeMailSetting(Json{{toStd(*column), enabled}}, QStringLiteral("No office found to update always-on mail settings."),
                       QStringLiteral("Always-on mail setting not saved for office %1."));
  co_await std::move(writing);
}

QCoro::Task<void> OfficeService::updateOpenAppointmentsReminder(bool enabled) {
  QCoro::Task<qint64> writing = writeMailSetting(Json{{"open_appointments_reminder_enabled", enabled}},
                                                 QStringLiteral("No office found to update open appointments reminder."),
                                                 QStringLiteral("Open appointments reminder not saved for office %1."));
  co_await std::move(writing);
}

// Records version, time and the e-mail of the signed-in user in one update, so the three columns
// always belong to the same acceptance.
QCoro::Task<void> OfficeService::acceptAvv(QString version) {
  const std::optional<AuthUser> user = client_ ? client_->auth().currentUser() : std::nullopt;
  const std::optional<Office> office = currentOffice();
  // The user is checked only when there is a practice with an id. Otherwise writeMailSetting
  // reports that problem first, which is also why the empty e-mail text below is never stored.
  if (office && office->id && (!user || !user->email || user->email->trimmed().isEmpty()))
    throw OfficeStateError("No signed-in user to accept AVV.");
  // The time is written in UTC; readAvvAcceptance turns it back into local time.
  QCoro::Task<qint64> writing =
      writeMailSetting(Json{{"avv_accepted_version", version.toStdString()},
                            {"avv_accepted_at", DateTime::now().toUtc().toIso8601String().toStdString()},
                            {"avv_accepted_by", user && user->email ? user->email->toStdString() : std::string()}},
                       QStringLiteral("No office found to accept AVV."), QStringLiteral("AVV not saved for office %1."));
  const qint64 id = co_await std::move(writing);
  log(QStringLiteral("✅ AVV ") + version + QStringLiteral(" accepted for office ") + QString::number(id));
}

// Writes all four columns at once. A caller that changes one switch must pass the other values as
// they were read, or they are overwritten.
QCoro::Task<void> OfficeService::updatePatientMailAutomation(PatientMailAutomation value) {
  QCoro::Task<qint64> writing = writeMailSetting(Json{{"review_request_enabled", value.reviewRequestEnabled},
                                                      {"review_request_after_days", value.reviewRequestAfterDays},
                                                      {"recall_enabled", value.recallEnabled},
                                                      {"recall_after_days", value.recallAfterDays}},
                                                 QStringLiteral("No office found to update patient mail automation."),
                                                 QStringLiteral("Patient mail automation not saved for office %1."));
  const qint64 id = co_await std::move(writing);
  log(QStringLiteral("✅ Updated patient mail automation settings for office %1").arg(id));
}

}  // namespace tolvane
