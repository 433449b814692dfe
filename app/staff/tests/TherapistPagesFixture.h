/*
 * Prepares a signed-in practice for each test and builds view models against it. SetUp fills the
 * locator, loads the office and starts as administrator; actAs then switches the person by pushing
 * into the access and office streams. The view models read from the same locator and streams, and
 * their page hooks write into counters and lists of the fixture. Queued events are drained after
 * each such step, so that a test sees the settled state.
 */
#pragma once
// The therapist pages against the local backend: the real encrypted
// database and repositories, a signed-in practice, the acting person as a
// stream the test sets, recorded toasts, and a host widget for the pages.

#include "../../data/tests/RepositoryFixture.h"
#include "access/ActiveAccess.h"
#include "access/PermissionService.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/StreamCombiner.h"
#include "staff/TherapistDetailViewModel.h"
#include "staff/worktime/WorkingTimeViewModel.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"

#include <QApplication>
#include <QWidget>

namespace tolvane::stafftest {

using testing::await;
using testing::runUntil;
using staff::TherapistDetailViewModel;

class StaffToasts : public ::tolvane::testing::TextToasts {
 public:
  // Gives an empty string when nothing was shown, so a comparison fails cleanly instead of reading
  // from an empty list.
  QString last() const { return shown.isEmpty() ? QString() : shown.last(); }
};

class TherapistPagesTest : public testing::RepositoryTest {
 protected:
  // The order matters: the office must be loaded before actAs, which dereferences the current
  // office, and the permission service is created before the first person is announced on its
  // streams.
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<TherapistRepository>(std::make_shared<TherapistRepository>(
        entities(), joins(), children(), combiner, *locator.get<db::TherapistDao>()));
    ASSERT_TRUE(await(offices().loadOffice()));
    permissions = std::make_shared<access::PermissionService>(accesses.stream(), officeRows.stream());
    locator.registerSingleton<access::PermissionService>(permissions);
    actAs(QStringLiteral("admin"));
    host.resize(1280, 900);
  }
  void TearDown() override {
    testing::drainEvents();
    // The pointer is null when SetUp stopped at its assertion, since TearDown runs even then.
    if (permissions) permissions->dispose();
  }

  // The working-time view model as a page makes it, on 12 March 2025.
  std::unique_ptr<staff::WorkingTimeViewModel> viewModelFor(std::optional<QString> fixedKey) {
    staff::WorkingTimeViewModel::Sources s = staff::WorkingTimeViewModel::sourcesFrom(locator);
    s.access = accesses.stream();
    // Fixed so that week and month results stay the same on any day the tests run.
    s.today = [] { return QDate(2025, 3, 12); };
    auto c = std::make_unique<staff::WorkingTimeViewModel>(std::move(s), std::move(fixedKey), locator);
    c->setContext(&host);
    c->start();
    testing::drainEvents();
    return c;
  }

  // The acting person: an account of that role, or a therapist unlocked by
  // PIN on the device of the account the fixture signed in (the practice's
  // administrator, whom the backend sees whoever unlocked).
  void actAs(const QString& role, std::optional<qint64> therapistId = std::nullopt) {
    UserProfile profile;
    profile.id = 1;
    // With a therapist id the role argument has no effect: the profile stays the administrator's,
    // and the access type and therapist id below carry the difference.
    profile.role = therapistId ? QStringLiteral("admin") : role;
    access::ActiveAccess a;
    a.profile = profile;
    if (therapistId) {
      a.type = access::ActiveAccessType::therapist;
      a.therapistId = therapistId;
    } else {
      a.type = access::ActiveAccessType::authenticatedUser;
    }
    accesses.add(a);
    // Republished on each switch, so the permission service gets an office together with the
    // person. Needs the office loaded in SetUp.
    officeRows.add(*offices().currentOffice());
    testing::drainEvents();
  }

  // Goes through the real repository and returns the saved record, whose id the tests then use.
  // The value() call relies on the save having succeeded.
  Therapist storedTherapist(const QString& first, const QString& last, qint64 color = 0,
                            std::optional<QString> roles = std::nullopt) {
    Therapist t;
    t.firstName = first;
    t.lastName = last;
    t.color = color;
    t.roles = roles;
    t.officeId = office();
    return await(entities().add(t)).value();
  }
  // Wraps the therapist without touching the database; the other details keep their defaults. Use
  // listed() when the record must come from the repository.
  Shared<TherapistWithDetails> recordOf(const Therapist& t) {
    auto r = std::make_shared<TherapistWithDetails>();
    r->therapist = t;
    return r;
  }
  // The record as the shared list shows it once the local mirror has it.
  Shared<TherapistWithDetails> listed(qint64 id) {
    Shared<TherapistWithDetails> found;
    testing::Collector<TherapistItems> list(locator.get<TherapistRepository>()->watchTherapists());
    runUntil([&] {
      // Nothing may have been emitted yet, and last() needs at least one list.
      if (list.count() == 0) return false;
      for (const auto& t : list.last())
        if (t->therapist.id == id) found = t;
      return found != nullptr;
    });
    return found;
  }

  TherapistDetailViewModel::Sources sources() {
    TherapistDetailViewModel::Sources s = TherapistDetailViewModel::sourcesFrom(locator);
    s.access = accesses.stream();
    // Wednesday, 5 March 2025, a week before the date the working-time view model gets.
    s.today = [] { return QDate(2025, 3, 5); };
    return s;
  }
  std::unique_ptr<TherapistDetailViewModel> viewModelFor(Shared<TherapistWithDetails> therapist,
                                                 QList<Shared<TherapistWithDetails>> existing = {},
                                                 std::optional<TherapistDetailViewModel::Sources> given = std::nullopt) {
    // Sources handed in replace the defaults entirely, so callers start from sources() and change
    // single entries, as the hand-over fixture does.
    auto c = std::make_unique<TherapistDetailViewModel>(given ? *given : sources(), std::move(therapist),
                                                    std::move(existing), 0, locator);
    c->setContext(&host);
    c->activate();
    // The hooks hold a pointer to the fixture, so the view model must not outlive the test. They
    // replace the dialogs: each question is recorded and answered from a member the test can set
    // beforehand.
    c->hooks().confirmDiscard = [this](QWidget*) -> QCoro::Task<bool> {
      ++discardQuestions;
      co_return discardAnswer;
    };
    c->hooks().confirmDelete = [this](QWidget*, QString name) -> QCoro::Task<bool> {
      deleteQuestions << name;
      co_return deleteAnswer;
    };
    c->hooks().closePage = [this] { ++closed; };
    testing::drainEvents();
    return c;
  }
  Json backendTherapist(qint64 id) { return backendRow(QStringLiteral("therapist"), id); }

  StreamCombiner combiner;
  std::shared_ptr<StaffToasts> toasts = std::make_shared<StaffToasts>();
  // View models are created after actAs has already added a value; replaying the latest one is
  // what lets them learn the current person.
  StreamController<access::ActiveAccess> accesses{Replay::Latest};
  StreamController<std::optional<Office>> officeRows{Replay::Latest};
  std::shared_ptr<access::PermissionService> permissions;
  QWidget host;
  int discardQuestions = 0;
  // Both answers default to yes, so a test sets them only to examine a refusal.
  bool discardAnswer = true;
  QStringList deleteQuestions;
  bool deleteAnswer = true;
  int closed = 0;
};

}  // namespace tolvane::stafftest
