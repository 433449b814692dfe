/*
 * Keeps the data behind the outbox page in one CommunicationState and derives the page's lists
 * from it. The constructor subscribes to messages, templates, patients, letters, the office and
 * the rights; a listener copies the current state, changes its own fields in the copy and emits
 * it. The list methods compute held mails, letter rows and sent groups from that state on request,
 * together with patientsById_, which is rebuilt with each patient update. Feedback rows arrive
 * through a coroutine and stay outside the state, so a revision counter in it announces their
 * changes. New messages also start two follow-ups: marking outdated appointment mails as skipped
 * and looking up invoice numbers for letters without a subject.
 */
#include "communication/page/CommunicationViewModel.h"

#include "access/AccessSessionService.h"
#include "access/ActiveAccess.h"
#include "access/PermissionService.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/Invoice.h"
#include "shell/ProcessState.h"
#include "ui/feedback/Toast.h"

#include <QStringList>

#include <algorithm>

namespace tolvane::communication {

namespace {

// Built outside the coroutines: braced JSON inside a coroutine body does
// not compile with GCC 12.
Json outdatedFields() { return Json{{"status", "skipped"}, {"error_message", "outdated_appointments"}}; }
Json stillHeld() { return Json{{"status", "pending"}}; }

}  // namespace

QString CommunicationState::toString() const {
  // A set has no fixed iteration order, so the filters are sorted to give the same text for the
  // same selection.
  QStringList filters(letterFilters.begin(), letterFilters.end());
  filters.sort();
  const auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
  return QStringLiteral("CommunicationState(isLoading: %1, emailTemplates: %2, sentEmails: %3, patients: %4, "
                        "office: %5, letterDispatches: %6, letterFilters: {%7}, showLetterFilter: %8, "
                        "sendingLetter: %9)")
      .arg(flag(isLoading))
      .arg(emailTemplates.size())
      .arg(sentEmails.size())
      .arg(patients.size())
      .arg(office && office->id ? QString::number(*office->id) : QStringLiteral("null"))
      .arg(letterDispatches.size())
      .arg(filters.join(QStringLiteral(", ")))
      .arg(flag(showLetterFilter))
      .arg(flag(sendingLetter));
}

// Needs both a known person and the right itself. A local user without a user id and without a
// profile is refused even when mayChangeSettings is true.
bool canManageCommunicationSettings(const access::ActiveAccess& access, bool mayChangeSettings) {
  const bool known = access.profile.has_value() ||
                     (access.type == access::ActiveAccessType::localUser && access.userId.has_value());
  return known && mayChangeSettings;
}

// Takes over what the locator has registered and leaves the other members unset, so the view model
// tests a service before using it.
CommunicationServices CommunicationServices::from(ServiceLocator& locator) {
  CommunicationServices s;
  if (locator.isRegistered<EntityRepository>()) s.entities = locator.get<EntityRepository>();
  if (locator.isRegistered<OfficeService>()) s.office = locator.get<OfficeService>();
  if (locator.isRegistered<access::AccessSessionService>()) s.access = locator.get<access::AccessSessionService>();
  if (locator.isRegistered<access::PermissionService>()) s.permissions = locator.get<access::PermissionService>();
  if (locator.isRegistered<db::InvoiceDao>()) {
    const std::shared_ptr<db::InvoiceDao> invoices = locator.get<db::InvoiceDao>();
    // The lambda owns a share of the DAO, which keeps it alive as long as the function exists. The
    // lookup also returns deleted invoices; they are dropped here.
    s.invoicesByIds = [invoices](const QList<qint64>& ids) {
      QList<Invoice> live;
      for (Invoice& i : invoices->findByIdsIncludingDeleted(ids))
        if (!i.deleted) live << std::move(i);
      return live;
    };
  }
  // A plain pointer: unlike the shared services above, this bundle does not keep the client alive.
  if (locator.isRegistered<BackendClient>()) s.client = locator.get<BackendClient>().get();
  // Read at each call instead of being stored once, so sentGroups() can notice a changed name
  // order.
  s.lastNameFirst = [] { return shell::lastNameFirst().state(); };
  return s;
}

CommunicationViewModel::CommunicationViewModel(CommunicationServices services, std::shared_ptr<ui::ToastService> toast)
    : BaseViewModel(CommunicationState{}, std::move(toast)), services_(std::move(services)) {
  if (services_.client) feedbackList_ = std::make_unique<PatientFeedbackList>(services_.client);
  if (services_.access) {
    lastAccessKnown_ = true;
    recomputeSettingsRight();
  }
  listenToMessagesAndPatients();
  listenToOffice();
  listenToRights();
  followMessagingSwitch();
  listenToLetters();
  followSearches();
  // A missing service counts as loaded without emitting anything, so the loading state is
  // published once here. With both services present, the listeners do that as their data arrives.
  if (!services_.entities || !services_.office) {
    CommunicationState next = state();
    next.isLoading = !loadsDone();
    emit(std::move(next));
  }
}

void CommunicationViewModel::listenToMessagesAndPatients() {
  if (services_.entities) {
    EntityRepository& entities = *services_.entities;
    listen<QList<EmailTemplate>>(
        entities.watchAll<EmailTemplate>(),
        [this](const QList<EmailTemplate>& rows) {
          // The flag is set before loadsDone() is asked. Whichever of the four loads comes last
          // therefore finds all flags set and ends the loading state.
          templatesLoaded_ = true;
          CommunicationState next = state();
          next.emailTemplates = rows;
          next.isLoading = !loadsDone();
          emit(std::move(next));
        },
        [this](std::exception_ptr e) { loadFailed(&templatesLoaded_, kTemplatesLoadFailedText, e); });
    listen<QList<SentEmail>>(
        entities.watchAll<SentEmail>(),
        [this](const QList<SentEmail>& rows) {
          sentLoaded_ = true;
          CommunicationState next = state();
          next.sentEmails = rows;
          next.isLoading = !loadsDone();
          emit(std::move(next));
          // Both calls follow the emit: loadLetterInvoiceNumbers() copies the state again and adds
          // numbers to it. Run earlier, its numbers would be overwritten by the copy taken above.
          markOutdatedHeldMails(rows);
          loadLetterInvoiceNumbers(rows);
        },
        [this](std::exception_ptr e) { loadFailed(&sentLoaded_, kSentLoadFailedText, e); });
    listen<QList<Patient>>(
        entities.watchAll<Patient>(),
        [this](const QList<Patient>& rows) {
          patientsLoaded_ = true;
          CommunicationState next = state();
          QList<Patient> live;
          live.reserve(rows.size());
          for (const Patient& p : rows)
            if (!p.deleted) live << p;
          next.patients = live;
          // Replaced before the emit, so that anyone who reads the lists in response to the new
          // state resolves names with the matching patients. It holds live patients only, like the
          // list in the state.
          patientsById_ = patientsById(live);
          next.isLoading = !loadsDone();
          emit(std::move(next));
        },
        [this](std::exception_ptr e) { loadFailed(&patientsLoaded_, kPatientsLoadFailedText, e); });
  } else {
    // Without a repository no rows will come; unset flags would keep loadsDone() false for good.
    templatesLoaded_ = sentLoaded_ = patientsLoaded_ = true;
  }
}

void CommunicationViewModel::listenToOffice() {
  if (services_.office) {
    listen<std::optional<Office>>(
        services_.office->watchOffice(),
        [this](const std::optional<Office>& row) {
          officeLoaded_ = true;
          CommunicationState next = state();
          // A missing office row gives a null office but still counts as loaded.
          next.office = row ? std::make_shared<const Office>(*row) : nullptr;
          next.isLoading = !loadsDone();
          emit(std::move(next));
        },
        [this](std::exception_ptr e) { loadFailed(&officeLoaded_, kOfficeLoadFailedText, e); });
  } else {
    officeLoaded_ = true;
  }
}

void CommunicationViewModel::listenToRights() {
  if (services_.access) {
    listen<access::ActiveAccess>(services_.access->changes(), [this](const access::ActiveAccess&) {
      lastAccessKnown_ = true;
      // The right is computed afresh from both services, not from the event, so it does not matter
      // which of the two reports a change first.
      recomputeSettingsRight();
    });
  }
  if (services_.permissions) {
    listen<RolePermissions>(services_.permissions->permissionsStream(), [this](const RolePermissions&) {
      if (lastAccessKnown_) recomputeSettingsRight();
    });
  }
}

void CommunicationViewModel::followMessagingSwitch() {
  if (services_.office) {
    StateHolder<bool>& flag = services_.office->messagingEnabledFlag();
    {
      // The switch's present value is taken over first; the subscription below then supplies the
      // later changes.
      CommunicationState next = state();
      next.messagingEnabled = flag.state();
      emit(std::move(next));
    }
    // This subscription is kept in its own member, and both dispose() and the destructor cancel
    // it.
    messagingSub_ = flag.changes().listen([this](const bool& enabled) {
      if (isDisposed()) return;
      CommunicationState next = state();
      next.messagingEnabled = enabled;
      emit(std::move(next));
    });
  }
}

void CommunicationViewModel::listenToLetters() {
  if (services_.entities) {
    listen<QList<LetterDispatch>>(
        services_.entities->watchAll<LetterDispatch>(),
        [this](const QList<LetterDispatch>& rows) {
          CommunicationState next = state();
          next.letterDispatches = rows;
          // isLoading is left alone: letter dispatches are not among the loads the page waits for,
          // which is also why the error handler passes no flag.
          emit(std::move(next));
        },
        [this](std::exception_ptr e) { loadFailed(nullptr, kLettersLoadFailedText, e); });
  }
}

void CommunicationViewModel::followSearches() {
  QObject::connect(&lettersSearch_, &ui::TextController::changed, this, [this] {
    CommunicationState next = state();
    // The text goes into the state as typed; filteredLetterRows() trims and lowers it when it
    // filters.
    next.lettersQuery = lettersSearch_.text();
    emit(std::move(next));
  });
  QObject::connect(&approvalsSearch_, &ui::TextController::changed, this, [this] {
    CommunicationState next = state();
    next.approvalsQuery = approvalsSearch_.text();
    emit(std::move(next));
  });
  QObject::connect(&sentSearch_, &ui::TextController::changed, this, [this] {
    CommunicationState next = state();
    next.sentQuery = sentSearch_.text();
    emit(std::move(next));
  });
}

CommunicationViewModel::~CommunicationViewModel() { messagingSub_.cancel(); }

void CommunicationViewModel::dispose() {
  messagingSub_.cancel();
  BaseViewModel::dispose();
}

// Feedback is fetched again at each activation, as it has no live stream here. The answer of
// isMessagingEnabled() is not used; the state gets the switch's value through
// followMessagingSwitch().
void CommunicationViewModel::onActivate() {
  if (services_.office) launch(services_.office->isMessagingEnabled(), this);
  launch(loadFeedback(), this);
}

bool CommunicationViewModel::loadsDone() const {
  return templatesLoaded_ && sentLoaded_ && patientsLoaded_ && officeLoaded_;
}

// A failed load counts as finished, otherwise one broken source would keep the page loading. Rows
// already in the state stay. A null flag means the source does not affect loading, and only the
// toast is shown.
void CommunicationViewModel::loadFailed(bool* flag, const char* text, std::exception_ptr) {
  if (flag) {
    *flag = true;
    CommunicationState next = state();
    next.isLoading = !loadsDone();
    emit(std::move(next));
  }
  if (!isDisposed()) toast().showError(page(), QString::fromUtf8(text));
}

void CommunicationViewModel::recomputeSettingsRight() {
  // Stays false unless both the access and the permission service are there.
  bool allowed = false;
  if (services_.access && services_.permissions)
    allowed = canManageCommunicationSettings(services_.access->current(),
                                             services_.permissions->can(OfficePermission::officeSettings));
  CommunicationState next = state();
  next.canManageSettings = allowed;
  emit(std::move(next));
}

void CommunicationViewModel::setApprovalsSort(ListSort sort) {
  CommunicationState next = state();
  next.approvalsSort = std::move(sort);
  emit(std::move(next));
}
void CommunicationViewModel::setSentSort(ListSort sort) {
  CommunicationState next = state();
  next.sentSort = std::move(sort);
  emit(std::move(next));
}
void CommunicationViewModel::setLettersSort(ListSort sort) {
  CommunicationState next = state();
  next.lettersSort = std::move(sort);
  emit(std::move(next));
}
void CommunicationViewModel::setFeedbackSort(ListSort sort) {
  CommunicationState next = state();
  next.feedbackSort = std::move(sort);
  emit(std::move(next));
}

// Ids are kept in a set, so several mails can be in sending at the same time and each ends on its
// own.
void CommunicationViewModel::setSendingHeldMail(qint64 id, bool running) {
  CommunicationState next = state();
  if (running)
    next.sendingHeld.insert(id);
  else
    next.sendingHeld.remove(id);
  emit(std::move(next));
}

void CommunicationViewModel::toggleLetterFilter() {
  CommunicationState next = state();
  next.showLetterFilter = !next.showLetterFilter;
  emit(std::move(next));
}

void CommunicationViewModel::setLetterFilter(const QString& key, bool selected) {
  CommunicationState next = state();
  if (selected)
    next.letterFilters.insert(key);
  else
    next.letterFilters.remove(key);
  emit(std::move(next));
}

// Sorting is reset only on the step from current to not current. The calls true, false, false
// reset it once, at the second call. Search texts and letter filters are kept.
void CommunicationViewModel::setPageCurrent(bool current) {
  if (wasCurrent_ && !current) {
    CommunicationState next = state();
    next.approvalsSort = next.sentSort = next.lettersSort = next.feedbackSort = ListSort{};
    emit(std::move(next));
  }
  wasCurrent_ = current;
}

QList<SentEmail> CommunicationViewModel::releasableHeldMails() const {
  // The namespace is needed: inside the class, the plain name would find this method and not the
  // free function.
  return communication::releasableHeldMails(state().sentEmails, patientsById_, state().approvalsSort, services_.now());
}

QList<SentEmail> CommunicationViewModel::filteredHeldMails() const {
  return filterHeldMails(releasableHeldMails(), patientsById_, state().approvalsQuery, lastNameFirst());
}

QList<LetterRow> CommunicationViewModel::letterRows() const {
  return communication::letterRows(state().sentEmails, state().letterDispatches, patientsById_, state().lettersSort,
                                   state().invoiceNumbers, lastNameFirst());
}

// A row must pass both the status filter and the search. An empty filter set lets every status
// through, and a blank search matches every row. Otherwise it is enough that patient name, subject
// or status label contains the text, regardless of case: " Rech " is searched as "rech".
QList<LetterRow> CommunicationViewModel::filteredLetterRows() const {
  const QSet<QString>& filters = state().letterFilters;
  const QString needle = state().lettersQuery.trimmed().toLower();
  QList<LetterRow> out;
  for (LetterRow& row : letterRows()) {
    if (!filters.isEmpty() && !filters.contains(row.statusKey())) continue;
    if (!needle.isEmpty() && !row.patientName.toLower().contains(needle) &&
        !row.subjectLabel.toLower().contains(needle) && !row.statusLabel().toLower().contains(needle))
      continue;
    // Moving is fine because letterRows() returned a fresh list that nobody else holds.
    out << std::move(row);
  }
  return out;
}

// Rebuilds the groups only when messages, patients, sort or name order have changed. The returned
// reference shows the new groups after a rebuild, so positions taken from it earlier may then no
// longer fit.
const QList<SentMessageGroup>& CommunicationViewModel::sentGroups() const {
  const bool names = lastNameFirst();
  SentCache& c = sentCache_;
  // isSharedWith() compares the lists' storage, not their rows, so the check stays cheap. Copying
  // the state for a new search text shares the same lists and keeps the cache valid, while a newly
  // delivered list does not match. The cache holds its own copies, so the old storage cannot be
  // freed and reused at the same address.
  if (!c.valid || !c.messages.isSharedWith(state().sentEmails) || !c.patients.isSharedWith(state().patients) ||
      !(c.sort == state().sentSort) || c.lastNameFirst != names) {
    c.messages = state().sentEmails;
    c.patients = state().patients;
    c.sort = state().sentSort;
    c.lastNameFirst = names;
    c.groups = communication::sentGroups(c.messages, patientsById_, state().sentSort, names);
    c.valid = true;
  }
  return c.groups;
}

// Gives positions in sentGroups(), not copies; use them before the groups are rebuilt.
QList<qsizetype> CommunicationViewModel::filteredSentGroups() const {
  return filterSentGroupIndices(sentGroups(), state().sentQuery);
}

// Feedback is ordered by creation time alone; of feedbackSort only the direction is read, not a
// column.
QList<PatientReviewFeedback> CommunicationViewModel::sortedFeedback() const {
  const std::function<int(const PatientReviewFeedback&, const PatientReviewFeedback&)> compare =
      [](const PatientReviewFeedback& a, const PatientReviewFeedback& b) {
        const auto c = a.createdAt.compareInstant(b.createdAt);
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
      };
  return sortStable<PatientReviewFeedback>(feedback_, compare, state().feedbackSort.ascending,
                                           [](const PatientReviewFeedback& f) { return f.createdAt; });
}

// Counts from the messages themselves, so search and status filters do not change the number.
// Birthday letters are left out, as in loadLetterInvoiceNumbers().
int CommunicationViewModel::pendingLetters() const {
  int n = 0;
  for (const SentEmail& m : state().sentEmails)
    if (!m.deleted && m.provider == QLatin1String("letter") && m.templateIdentifier != QLatin1String("birthday") &&
        m.status == QLatin1String("pending"))
      ++n;
  return n;
}

int CommunicationViewModel::undeliveredCount() const {
  int n = 0;
  for (const SentEmail& m : state().sentEmails)
    if (!m.deleted && isUndeliveredPatientMessage(m)) ++n;
  return n;
}

void CommunicationViewModel::markOutdatedHeldMails(const QList<SentEmail>& messages) {
  if (!services_.entities || isDisposed()) return;
  const DateTime now = services_.now();
  for (const SentEmail& m : messages) {
    if (!m.id || outdatedMarkedIds_.contains(*m.id) || !isAppointmentMailOutdated(m, now)) continue;
    // Noted before the coroutine starts. The messages can be delivered again while the update is
    // running, and the same mail would otherwise be updated twice.
    outdatedMarkedIds_.insert(*m.id);
    launch(markOutdated(*m.id), this);
  }
}

QCoro::Task<void> CommunicationViewModel::markOutdated(qint64 id) {
  QPointer<CommunicationViewModel> self(this);
  // The coroutine holds its own share of the repository, since the view model may be destroyed
  // while the update is awaited. For the same reason self is tested before the members are
  // touched.
  const std::shared_ptr<EntityRepository> entities = services_.entities;
  bool updated = false;
  try {
    // Only while it is still held: a mail released or discarded meanwhile
    // keeps what happened to it.
    updated = co_await entities->updateFields<SentEmail>(id, outdatedFields(), stillHeld());
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Veraltete Termin-Mail nicht als übersprungen markiert: ") + QString::fromUtf8(e.what()));
  }
  // Not marked: the next change of the messages tries again.
  if (self && !updated) self->outdatedMarkedIds_.remove(id);
}

// Looks up invoice numbers for letters with a blank subject, each invoice once. Letters for the
// invoices 7, 7 and 9 ask for 7 and 9; at the next delivery of the same messages nothing is left
// to ask and the method returns early.
void CommunicationViewModel::loadLetterInvoiceNumbers(const QList<SentEmail>& messages) {
  if (!services_.invoicesByIds || isDisposed()) return;
  QList<qint64> ids;
  for (const SentEmail& m : messages) {
    if (m.deleted || m.provider != QLatin1String("letter") || m.templateIdentifier == QLatin1String("birthday") ||
        !m.subject.trimmed().isEmpty())
      continue;
    const std::optional<qint64> invoice = invoiceIdOfMailItem(m);
    if (!invoice || requestedInvoiceIds_.contains(*invoice)) continue;
    requestedInvoiceIds_.insert(*invoice);
    ids << *invoice;
  }
  if (ids.isEmpty()) return;
  try {
    CommunicationState next = state();
    for (const Invoice& invoice : services_.invoicesByIds(ids)) {
      if (!invoice.id) continue;
      const QString number = invoice.publicInvoiceNumber.value_or(QString()).trimmed();
      // An invoice without a number adds no entry but remains noted as requested, so it is not
      // looked up again.
      if (number.isEmpty()) continue;
      next.invoiceNumbers.insert(*invoice.id, number);
    }
    emit(std::move(next));
  } catch (const std::exception& e) {
    // After a failure the ids are released, and the next change of the messages asks for them
    // again.
    for (qint64 id : ids) requestedInvoiceIds_.remove(id);
    log(QStringLiteral("⚠️ Rechnungsnummern für den Briefversand: ") + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<void> CommunicationViewModel::loadFeedback() {
  QPointer<CommunicationViewModel> self(this);
  QList<PatientReviewFeedback> rows;
  bool read = false;
  if (feedbackList_) {
    try {
      rows = co_await feedbackList_->load();
      read = true;
    } catch (const std::exception& e) {
      log(QStringLiteral("❌ Patienten-Feedback nicht ladbar: ") + QString::fromUtf8(e.what()));
    }
  }
  if (!self) co_return;
  // After a failed load the earlier rows stay; the loading mark is cleared in either case.
  if (read) feedback_ = rows;
  CommunicationState next = state();
  next.feedbackLoading = false;
  // feedback_ is not part of the state, so without the higher revision the state would look
  // unchanged although the rows differ.
  ++next.feedbackRevision;
  emit(std::move(next));
}

// The row is taken by value because the coroutine still needs its id after the wait, when the
// caller's object may be gone.
QCoro::Task<void> CommunicationViewModel::hidePatientFeedback(PatientReviewFeedback row) {
  if (!feedbackList_) co_return;
  QPointer<CommunicationViewModel> self(this);
  const bool hidden = co_await feedbackList_->hide(row.id);
  if (!self) co_return;
  if (!hidden) {
    // A second press while the first request runs sends nothing and says nothing.
    if (!feedbackList_->isHiding(row.id) && page()) toast().showError(page(), QStringLiteral("Feedback konnte nicht ausgeblendet werden."));
    CommunicationState next = state();
    ++next.feedbackRevision;
    emit(std::move(next));
    co_return;
  }
  // Removed by id, not by position: a reload may have replaced the list while the request was
  // running.
  feedback_.erase(std::remove_if(feedback_.begin(), feedback_.end(),
                                 [&](const PatientReviewFeedback& f) { return f.id == row.id; }),
                  feedback_.end());
  CommunicationState next = state();
  ++next.feedbackRevision;
  emit(std::move(next));
}

}  // namespace tolvane::communication
