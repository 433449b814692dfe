// The page view model's writes of the practice's team meetings.
#include "practice/OfficeViewModel.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/ChildRepositories.h"
#include "practice/masterdata/MeetingsCard.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

namespace tolvane::practice {

namespace {

// Clears the running flag however the write ends.
struct MeetingWriteScope {
  // The flag lives inside the view model, so the pointer to it is good only while owner is not
  // null. The destructor tests that first, because the coroutine frame can outlive the view model
  // during an awaited write.
  QPointer<OfficeViewModel> owner;
  bool* flag;
  ~MeetingWriteScope() {
    if (owner) *flag = false;
  }
};

}  // namespace

QCoro::Task<bool> OfficeViewModel::createMeeting(QString title, int weekday, TimeOfDay start, TimeOfDay end) {
  // One flag serves create, update and delete: while one of them waits for the repository, a
  // second call of any of the three returns false at once, with no toast and no write.
  if (meetingWriteRunning_) co_return false;
  meetingWriteRunning_ = true;
  QPointer<OfficeViewModel> self(this);
  MeetingWriteScope scope{self, &meetingWriteRunning_};
  const std::optional<qint64> office = hooks_.currentOfficeId();
  std::optional<TherapistMeeting> stored;
  // Without a current practice nothing is written; stored stays empty and the error toast below
  // appears, the same as after a failed write.
  if (office) {
    TherapistMeeting m;
    m.createdAt = hooks_.now();
    m.officeId = *office;
    m.title = title.trimmed();
    m.weekday = weekday;
    m.startTime = start;
    m.endTime = end;
    m.deleted = false;
    try {
      stored = co_await locator_.get<ChildTableRepository>()->add(std::move(m));
    } catch (const std::exception& e) {
      log(QStringLiteral("❌ createMeeting failed: ") + QString::fromUtf8(e.what()));
    }
  }
  // The page may be gone after the wait. The caller still learns whether the row was stored, but
  // page() and hooks_ are no longer touched.
  if (!self) co_return stored.has_value();
  if (!stored) {
    toast().showError(page(), QStringLiteral("Meeting konnte nicht erstellt werden."));
    co_return false;
  }
  const DateTime now = hooks_.now().toLocal();
  toast().showInfo(page(), meetingCreatedText(weekday, QDate(now.year(), now.month(), now.day())));
  co_return true;
}

QCoro::Task<bool> OfficeViewModel::updateMeeting(TherapistMeeting meeting) {
  // Without an id there is no row to address, so the call ends before the flag is raised.
  if (!meeting.id || meetingWriteRunning_) co_return false;
  meetingWriteRunning_ = true;
  QPointer<OfficeViewModel> self(this);
  MeetingWriteScope scope{self, &meetingWriteRunning_};
  meeting.title = meeting.title.trimmed();
  bool ok = false;
  try {
    ok = co_await locator_.get<ChildTableRepository>()->update(meeting);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ updateMeeting failed: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return ok;
  if (ok)
    toast().showInfo(page(), QStringLiteral("Meeting aktualisiert."));
  else
    toast().showError(page(), QStringLiteral("Meeting konnte nicht aktualisiert werden."));
  co_return ok;
}

QCoro::Task<bool> OfficeViewModel::deleteMeeting(TherapistMeeting meeting) {
  if (!meeting.id || meetingWriteRunning_) co_return false;
  meetingWriteRunning_ = true;
  QPointer<OfficeViewModel> self(this);
  MeetingWriteScope scope{self, &meetingWriteRunning_};
  bool ok = false;
  try {
    // The meetings list in the state takes only rows whose deleted is false, so a row marked this
    // way drops out when the table is delivered again.
    ok = co_await locator_.get<ChildTableRepository>()->softDelete<TherapistMeeting>(*meeting.id);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ deleteMeeting failed: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return ok;
  if (ok)
    toast().showInfo(page(), QStringLiteral("Meeting gelöscht."));
  else
    toast().showError(page(), QStringLiteral("Meeting konnte nicht gelöscht werden."));
  co_return ok;
}

}  // namespace tolvane::practice
