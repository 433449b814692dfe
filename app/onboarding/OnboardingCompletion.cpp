/*
 * Turns the wizard's answers into stored data: practice settings, team members, their working
 * hours, a PIN, default treatments and an imported calendar, then the mark that onboarding is
 * done. The writes run one after another, and most go through runOnboardingStep, which logs an
 * exception and adds the step's label to a shared list so that the next step still runs. The team
 * comes before the hours and the calendar because both need the ids it yields.
 * runOnboardingCompletion wraps the run: it holds the saving flag, waits for the initial load and
 * reports the collected labels. completionContextFrom supplies the services and callbacks, left
 * null or empty where nothing is registered.
 */
#include "onboarding/OnboardingCompletion.h"

#include "access/AccessSessionService.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/DefaultCatalogueImport.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/UsageEvents.h"
#include "onboarding/CalendarImport.h"
#include "data/sync/SyncManager.h"
#include "model/Catalogue.h"
#include "model/Office.h"
#include "model/Staff.h"
#include "onboarding/OnboardingViewModel.h"
#include "onboarding/OnboardingFlags.h"
#include "shell/ProcessState.h"
#include "ui/Launch.h"
#include "ui/feedback/Toast.h"
#include "ui/images/BrandingImages.h"

#include <QHash>

#include <stdexcept>

namespace tolvane::onboarding {

namespace {

QString completionError(const std::exception& e) { return QString::fromUtf8(e.what()); }

// Ignores case and outer spaces: " Anna" and "MEIER" give "anna|meier". The bar keeps the two
// names apart, so "Ann" + "Abel" and "Anna" + "bel" stay different keys.
QString memberKey(const QString& first, const QString& last) {
  return first.trimmed().toLower() + QLatin1Char('|') + last.trimmed().toLower();
}

// The outer trim removes the joining space when one part is empty: "" and "Meier" give "Meier".
QString memberName(const OnboardingTherapistDraft& d) {
  return (d.firstName.trimmed() + QLatin1Char(' ') + d.lastName.trimmed()).trimmed();
}

// Without a default label the compiler can warn about an enumerator that is not handled. `both`
// leaves by break and shares the final return, which also covers a value outside the enumerators.
InsuranceScope scopeOf(BillingChoice choice) {
  switch (choice) {
    case BillingChoice::privateOnly: return InsuranceScope::privateOnly;
    case BillingChoice::statutoryOnly: return InsuranceScope::statutoryOnly;
    case BillingChoice::both: break;
  }
  return InsuranceScope::both;
}

// The record has no id yet; the caller takes it from the stored row.
Therapist newMember(const OnboardingTherapistDraft& draft, int position, qint64 officeId) {
  Therapist t;
  t.firstName = draft.firstName.trimmed();
  t.lastName = draft.lastName.trimmed();
  // The colour follows the place in the wizard's list and wraps after ten: position 3 gives 3,
  // position 12 gives 2. Members that already exist use up a position too.
  t.color = position % 10;
  t.officeId = officeId;
  t.roles = storedTherapistRoles(draft.roles);
  if (draft.gender) t.gender = storedName(*draft.gender);
  t.active = true;
  t.deleted = false;
  return t;
}

// The Monday of the week of `now`, as the rotation's anchor.
QString completionMondayOf(const DateTime& now) {
  // Relies on weekday() counting Monday as 1: a Thursday (4) moves by 1 - 4 = -3 days, a Monday by
  // 0.
  const DateTime monday = now.dateOnly().addDays(1 - now.weekday());
  // Zero padding keeps the text at ten characters, for example 2024-03-04.
  return QStringLiteral("%1-%2-%3")
      .arg(monday.year(), 4, 10, QLatin1Char('0'))
      .arg(monday.month(), 2, 10, QLatin1Char('0'))
      .arg(monday.day(), 2, 10, QLatin1Char('0'));
}

Json rotationFields(int weeks, const QString& anchor) {
  Json fields = Json::object();
  fields["rotation_weeks"] = weeks;
  fields["rotation_anchor_date"] = toStd(anchor);
  return fields;
}

Json imageFields(const QString& url) {
  Json fields = Json::object();
  fields["image_url"] = toStd(url);
  return fields;
}

// An empty optional is not equal to `demo`, so a run without a chosen mode is counted as "own".
Json modeProperties(std::optional<StartMode> mode) {
  Json properties = Json::object();
  properties["mode"] = mode == StartMode::demo ? "demo" : "own";
  return properties;
}

// Flattens week, day and window into one row per window. Two windows on a day in week 0 and one in
// week 1 give three rows, all with the same createdAt.
QList<TherapistWorkingHours> hoursRows(const OnboardingHoursDraft& draft, qint64 therapistId, qint64 officeId,
                                       const DateTime& now) {
  QList<TherapistWorkingHours> rows;
  for (auto week = draft.hoursByWeek.cbegin(); week != draft.hoursByWeek.cend(); ++week) {
    // Weeks outside the rotation are dropped: with rotationWeeks 2 the keys 0 and 1 pass, while 2
    // and -1 do not.
    if (week.key() < 0 || week.key() >= draft.rotationWeeks) continue;
    for (auto day = week->cbegin(); day != week->cend(); ++day) {
      for (const TimeWindow& window : *day) {
        TherapistWorkingHours row;
        row.createdAt = now;
        row.therapistId = therapistId;
        row.weekday = day.key();
        row.startTime = window.start;
        row.endTime = window.end;
        row.officeId = officeId;
        row.weekIndex = week.key();
        rows << row;
      }
    }
  }
  return rows;
}

// Turns a null service into an exception such as "the data layer is not available". Call it inside
// a step's action, where runOnboardingStep catches it; outside, it would end the whole run.
template <class T>
T* require(T* pointer, const char* what) {
  if (!pointer) throw std::runtime_error(std::string(what) + " is not available");
  return pointer;
}

// Keeps `onboardingSaving` true while any hold lives (the demo start and
// the completion run after it overlap).
int& savingHolds() {
  // One counter for the whole process. It is a plain int without a lock, so holds belong on one
  // thread.
  static int holds = 0;
  return holds;
}


// The two flags encode the choice: instant gives true/true, off gives false/false, and any other
// choice gives false/true. The limits follow in a second write.
QCoro::Task<void> saveOnlineBooking(OfficeService& office, OnlineBookingChoice choice, std::optional<qint64> maxPerWeek,
                                    std::optional<qint64> minGapDays) {
  co_await office.updateOnlineBooking(choice == OnlineBookingChoice::instant, choice != OnlineBookingChoice::off);
  if (choice == OnlineBookingChoice::off) co_return;
  co_await office.saveOnlineBookingRules(maxPerWeek, minGapDays);
}

// Two writes under one label: if the preset throws, the slot length is not written and the step is
// reported once. The preset is taken by value so that it lives in the coroutine across the first
// await.
QCoro::Task<void> saveAppointmentDuration(OfficeService& office, QString preset, int slotMinutes) {
  co_await office.updateAppointmentDurationPreset(preset);
  co_await office.updateSlotLength(slotMinutes);
}

}  // namespace

// Signals only on the change from 0 to 1. With two overlapping holds the count goes 0, 1, 2, 1, 0,
// and listeners get one true and one false.
OnboardingSavingHold::OnboardingSavingHold() {
  if (savingHolds()++ == 0) shell::onboardingSaving().emit(true);
}
// The false comes from whichever hold dies last, so the order in which holds end does not matter.
OnboardingSavingHold::~OnboardingSavingHold() {
  if (--savingHolds() == 0) shell::onboardingSaving().emit(false);
}

QString failedStepsMessage(const QStringList& labels) {
  return QStringLiteral("Nicht gespeichert: ") + labels.join(QStringLiteral(", ")) +
         QStringLiteral(" — bitte in den Praxis-Einstellungen nachholen.");
}

// `k` counts through one combined list: the offered therapists first, then the wizard's members.
// With offered {7, 9} and memberIds {none, 12}, k = 1 gives 9 and k = 3 gives 12. k = 2 names a
// member without an id and falls through to the replacements below. A negative `k` means no choice
// and gives no target.
std::optional<qint64> calendarImportTarget(int k, const QList<qint64>& offered,
                                           const QList<std::optional<qint64>>& memberIds,
                                           const QList<qint64>& createdIds) {
  if (k < 0) return std::nullopt;
  if (k < offered.size()) return offered[k];
  const int member = k - int(offered.size());
  if (member < memberIds.size() && memberIds[member]) return memberIds[member];
  // Replacements when the chosen member has no id or `k` lies past both lists: first the earliest
  // member found or made in this run, then the first offered therapist. Only when both lists are
  // empty is there no target.
  if (!createdIds.isEmpty()) return createdIds.first();
  if (!offered.isEmpty()) return offered.first();
  return std::nullopt;
}

// Label and action are taken by value so that they outlive every suspension of the action.
// `failed` is only a pointer: it may be null, otherwise the list must live until the step ends.
QCoro::Task<bool> runOnboardingStep(QString label, std::function<QCoro::Task<void>()> action, QStringList* failed) {
  try {
    co_await action();
    co_return true;
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Onboarding-Schritt \"%1\" fehlgeschlagen: %2").arg(label, completionError(e)));
  } catch (...) {
    // Catches what is not a std::exception as well, so that nothing the action throws can stop the
    // steps after it.
    log(QStringLiteral("⚠️ Onboarding-Schritt \"%1\" fehlgeschlagen: unbekannter Fehler").arg(label));
  }
  // A label is listed once, however often its step fails: three lost photos give one
  // "Therapeuten-Foto".
  if (failed && !failed->contains(label)) failed->append(label);
  co_return false;
}

namespace {

// The practice's own settings, each a step of its own.
QCoro::Task<void> savePracticeSettings(const OnboardingCompletionContext& c, const OnboardingCompletionSnapshot& s,
                                       QStringList* failed) {
  // May be null. That is not checked here: each step below then fails by itself and is named in
  // the list.
  OfficeService* office = c.office;
  // Wraps one write as a step. `require` runs inside the action and not before it, so that a
  // missing service becomes a listed failure.
  const auto officeStep = [&](const char* label, std::function<QCoro::Task<void>(OfficeService&)> write) {
    return runOnboardingStep(
        QString::fromUtf8(label),
        ownedCoroutine([office, write]() -> QCoro::Task<void> { co_await write(*require(office, "the practice service")); }),
        failed);
  };

  // Every write is named before it is awaited: GCC 12 destroys the captures
  // of a lambda written inside a co_await expression twice.
  const auto practice = [p = s.practice](OfficeService& o) { return updatePracticeData(o, p); };
  // The only setting written without asking whether there is an answer; the ones below are skipped
  // while their optional is empty, which leaves the stored value alone.
  co_await officeStep("Praxisdaten", practice);
  if (s.salutation) {
    const auto salutation = [v = storedName(*s.salutation)](OfficeService& o) { return o.updatePatientSalutation(v); };
    co_await officeStep("Anrede", salutation);
  }
  if (s.billing) {
    const auto billing = [v = scopeOf(*s.billing)](OfficeService& o) { return o.updateInsuranceScope(v); };
    co_await officeStep("Abrechnung", billing);
  }
  if (s.noShowFeeEnabled) {
    // A fee counts only with an amount: switched on with 2500 cents writes 2500 and "fixed".
    // Switched off, or on without an amount, passes three empty values.
    const bool fixed = *s.noShowFeeEnabled && s.noShowFeeCents;
    const auto fee = [fixed, cents = s.noShowFeeCents](OfficeService& o) {
      return fixed ? o.updateNoShowFee(cents, QStringLiteral("fixed"), std::nullopt)
                   : o.updateNoShowFee(std::nullopt, std::nullopt, std::nullopt);
    };
    co_await officeStep("Ausfallhonorar", fee);
  }
  if (s.ownLetterStationery) {
    const auto stationery = [v = *s.ownLetterStationery](OfficeService& o) { return o.updateUsesOwnLetterStationery(v); };
    co_await officeStep("Briefpapier", stationery);
  }
  if (s.showWeekends) {
    const auto weekends = [v = *s.showWeekends](OfficeService& o) { return o.updateShowWeekends(v); };
    co_await officeStep("Wochenenden", weekends);
  }
  if (s.roomManagement) {
    const auto rooms = [v = *s.roomManagement](OfficeService& o) { return o.updateRoomManagementEnabled(v); };
    co_await officeStep("Raumverwaltung", rooms);
  }
  if (s.autoCompleteAppointments) {
    const auto autoComplete = [v = *s.autoCompleteAppointments](OfficeService& o) {
      return o.updateAutoCompleteAppointments(v);
    };
    co_await officeStep("Stattgefunden automatisch", autoComplete);
  }
  if (s.homeVisits) {
    const auto homeVisits = [v = *s.homeVisits](OfficeService& o) { return o.updateHomeVisitsEnabled(v); };
    co_await officeStep("Hausbesuche", homeVisits);
  }
  if (s.onlineBooking) {
    // "Nein" keeps the stored limits: only a booking that is on writes them.
    const OnlineBookingChoice choice = *s.onlineBooking;
    // A limit that was not given stays empty and is passed on as empty, not as 0.
    std::optional<qint64> max;
    std::optional<qint64> gap;
    if (s.onlineBookingMaxPerWeek) max = *s.onlineBookingMaxPerWeek;
    if (s.onlineBookingMinGapDays) gap = *s.onlineBookingMinGapDays;
    const auto onlineBooking = [choice, max, gap](OfficeService& o) { return saveOnlineBooking(o, choice, max, gap); };
    co_await officeStep("Online-Buchung", onlineBooking);
  }
  if (s.durationPreset) {
    // The slot length travels with the preset: without a chosen preset neither is written.
    const auto duration = [preset = storedName(*s.durationPreset), slot = s.slotMinutes](OfficeService& o) {
      return saveAppointmentDuration(o, preset, slot);
    };
    co_await officeStep("Termindauer", duration);
  }
}

// The ids the wizard's team members have: by position of the wizard's list,
// in the order they were found or made, and by the draft's id.
struct TeamIds {
  // One entry per draft, empty where no member could be stored, while createdIds leaves such
  // drafts out. If the second of three drafts fails, memberIds is {4, none, 6} and createdIds is
  // {4, 6}. Both stay empty when the data layer is absent.
  QList<std::optional<qint64>> memberIds;
  QList<qint64> createdIds;
  // Keyed like hoursByTherapist, so the working hours find their therapist without knowing list
  // positions.
  QHash<int, qint64> idByDraft;
};

// The team members, each made once: a member of the same name is found, not
// made again.
QCoro::Task<TeamIds> addTeamMembers(const OnboardingCompletionContext& c, const OnboardingCompletionSnapshot& s,
                                    QStringList* failed) {
  OfficeService* office = c.office;
  TeamIds ids;
  QList<std::optional<qint64>>& memberIds = ids.memberIds;
  QList<qint64>& createdIds = ids.createdIds;
  QHash<int, qint64>& idByDraft = ids.idByDraft;
  if (!s.therapists.isEmpty()) {
    // Without these services the whole team is one failure, and the empty ids make the later steps
    // skip the wizard's members.
    if (!c.entities || !office) {
      log(QStringLiteral("⚠️ Onboarding-Schritt \"Therapeuten\" fehlgeschlagen: no data layer"));
      *failed << QStringLiteral("Therapeuten");
    } else {
      const qint64 officeId = office->currentOfficeId();  // no practice: the run ends here
      // Existing members by name key. Deleted records stay out, so a deleted namesake does not
      // prevent a new member.
      QHash<QString, qint64> index;
      try {
        for (const Therapist& t : c.entities->getAll<Therapist>())
          if (!t.deleted && t.id) index.insert(memberKey(t.firstName, t.lastName), *t.id);
      } catch (const std::exception& e) {
        log(QStringLiteral("⚠️ Bestehende Therapeuten nicht ladbar (Dedup): ") + completionError(e));
        // The run goes on without the stored names, so a member who already exists may be made
        // again. Members made in the loop below still enter the index.
        index.clear();
      }
      for (int p = 0; p < s.therapists.size(); ++p) {
        const OnboardingTherapistDraft& draft = s.therapists[p];
        const QString key = memberKey(draft.firstName, draft.lastName);
        const QString name = memberName(draft);
        // Appended before anything can fail or continue, so that memberIds[p] exists and every
        // position matches its draft.
        memberIds << std::nullopt;
        // Also hits the second of two drafts with the same name, so createdIds may hold an id
        // twice. The draft's roles, gender and photo are not written to the member found; only its
        // working hours are used later.
        if (const auto found = index.constFind(key); found != index.cend()) {
          createdIds << *found;
          memberIds[p] = *found;
          idByDraft.insert(draft.id, *found);
          log(QStringLiteral("ℹ️ Therapeut %1 existiert bereits — übersprungen.").arg(*found));
          continue;
        }
        try {
          const Result<Therapist> stored = co_await c.entities->addOrError<Therapist>(newMember(draft, p, officeId));
          // A row without an id counts as a failure too, because photo, hours and calendar all
          // need the id.
          if (!stored || !stored->id) {
            // Rethrows the original exception, where there is one, so that the log shows its text
            // and not the general message.
            if (!stored && stored.error().cause) std::rethrow_exception(stored.error().cause);
            throw std::runtime_error("the backend stored no row");
          }
          const qint64 id = *stored->id;
          createdIds << id;
          memberIds[p] = id;
          idByDraft.insert(draft.id, id);
          // Lets a later draft with the same name find this member instead of making another.
          index.insert(key, id);
          if (draft.imageBytes) {
            // A step of its own, after the id is known: a failed upload is reported, but the
            // member stays made. The reference to `c` holds because the step is awaited right
            // here, while the caller's context is alive.
            const auto photo = ownedCoroutine([&c, id, bytes = *draft.imageBytes, extension = draft.imageExtension]() -> QCoro::Task<void> {
              if (!c.uploadPhoto) throw std::runtime_error("no picture upload");
              if (!co_await c.uploadPhoto(id, bytes, extension)) throw std::runtime_error("the photo was not stored");
            });
            co_await runOnboardingStep(QStringLiteral("Therapeuten-Foto"), photo, failed);
          }
        } catch (const std::exception& e) {
          // No record id yet: the log names the draft's place in the list.
          log(QStringLiteral("⚠️ Therapeut Nr. %1 nicht angelegt: %2").arg(p + 1).arg(completionError(e)));
          *failed << QStringLiteral("Therapeut \"%1\"").arg(name);
        }
      }
    }
  }
  co_return ids;
}

// The working hours of the members that were made or found.
QCoro::Task<void> saveWorkingHours(const OnboardingCompletionContext& c, const OnboardingCompletionSnapshot& s,
                                   const QHash<int, qint64>& idByDraft, QStringList* failed) {
  OfficeService* office = c.office;
  if (!s.hoursByTherapist.isEmpty()) {
    // One step for all members: the first exception ends the loop, hours written before it stay
    // written, and the members after it get none. Capturing by reference works because the step is
    // awaited before this function returns.
    co_await runOnboardingStep(
        QStringLiteral("Arbeitszeiten"),
        ownedCoroutine([&]() -> QCoro::Task<void> {
          EntityRepository& entities = *require(c.entities, "the data layer");
          ChildTableRepository& children = *require(c.children, "the data layer");
          const qint64 officeId = require(office, "the practice service")->currentOfficeId();
          const DateTime now = c.now();
          for (auto entry = s.hoursByTherapist.cbegin(); entry != s.hoursByTherapist.cend(); ++entry) {
            // Hours of a member that was removed or not created stay unwritten.
            const auto therapist = idByDraft.constFind(entry.key());
            if (therapist == idByDraft.cend()) continue;
            const OnboardingHoursDraft& draft = *entry;
            // A plan of one week leaves the rotation fields as they are.
            if (draft.rotationWeeks > 1)
              co_await entities.updateFields<Therapist>(*therapist, rotationFields(draft.rotationWeeks, completionMondayOf(now)));
            const QList<TherapistWorkingHours> rows = hoursRows(draft, *therapist, officeId, now);
            // A draft without any window must not reach replaceChildren, so the stored hours are
            // not replaced by an empty list.
            if (rows.isEmpty()) continue;
            if (!co_await children.replaceChildren<TherapistWorkingHours>(*therapist, rows))
              throw std::runtime_error("the backend stored no working hours");
          }
        }),
        failed);
  }
}

}  // namespace

// Context and snapshot are taken by value: they live in this coroutine, and the steps refer to
// them across many suspensions. Returns the labels of what failed; an empty list means everything
// was stored.
QCoro::Task<QStringList> completeOnboarding(OnboardingCompletionContext c, OnboardingCompletionSnapshot s) {
  QStringList failed;
  OfficeService* office = c.office;
  co_await savePracticeSettings(c, s, &failed);
  // Must come before the hours and the calendar import, which look up the ids collected here.
  const TeamIds team = co_await addTeamMembers(c, s, &failed);
  const QList<std::optional<qint64>>& memberIds = team.memberIds;
  const QList<qint64>& createdIds = team.createdIds;
  co_await saveWorkingHours(c, s, team.idByDraft, &failed);

  // ---- the acting person's PIN ----
  if (s.pin) {
    const auto storePin = ownedCoroutine([&c, pin = *s.pin]() -> QCoro::Task<void> {
      if (!c.setOwnUnlockPin) throw std::runtime_error("no device lock");
      // A refused PIN is a PIN the person believes set: named in the warning.
      if (!co_await c.setOwnUnlockPin(pin)) throw std::runtime_error("the PIN was not stored");
    });
    co_await runOnboardingStep(QStringLiteral("PIN"), storePin, &failed);
  }

  // ---- the default service catalogue, only into a practice without services ----
  co_await runOnboardingStep(
      QStringLiteral("Standardbehandlungen"),
      ownedCoroutine([&]() -> QCoro::Task<void> {
        EntityRepository& entities = *require(c.entities, "the data layer");
        // One treatment that is not deleted is enough to leave the catalogue alone, and the early
        // co_return counts as success. If all are deleted, the import runs and is given those
        // records too.
        const QList<Treatment> treatments = entities.getAll<Treatment>();
        for (const Treatment& t : treatments)
          if (!t.deleted) co_return;
        co_await importDefaultTreatmentCatalogue(entities, treatments,
                                                 require(office, "the practice service")->currentOfficeId());
      }),
      &failed);

  // ---- the imported calendar ----
  if (!s.calendarMatched.isEmpty()) {
    // The offered ids must be the list the index was chosen from, in the same order, since the
    // index only makes sense against it.
    const std::optional<qint64> target =
        calendarImportTarget(s.calendarTherapistOptionIndex, s.calendarTherapistIds, memberIds, createdIds);
    if (!target) {
      // Nothing is imported, and the label is the one a failed import uses, so the person sees the
      // same entry either way.
      log(QStringLiteral("⚠️ Kalender-Import übersprungen: kein Therapeut wählbar."));
      failed << QStringLiteral("Termin-Import");
    } else {
      const auto importCalendar = ownedCoroutine([&c, office, events = s.calendarMatched, therapist = *target]() -> QCoro::Task<void> {
        if (!c.importCalendarAppointments) throw std::runtime_error("no calendar import");
        co_await c.importCalendarAppointments(events, require(office, "the practice service")->currentOfficeId(),
                                              therapist);
      });
      co_await runOnboardingStep(QStringLiteral("Termin-Import"), importCalendar, &failed);
    }
  }

  // ---- the mark ----
  const auto mark = ownedCoroutine([office]() -> QCoro::Task<void> {
    co_await markOnboardingCompleted(*require(office, "the practice service"));
  });
  // Comes last and does not look at `failed`: the mark is attempted even when earlier steps went
  // wrong, and those are only reported. If the mark itself fails, "Abschluss" joins the list.
  co_await runOnboardingStep(QStringLiteral("Abschluss"), mark, &failed);
  // Sent whether or not steps failed.
  if (c.track) c.track(QStringLiteral("onboarding_completed"), modeProperties(s.startMode));
  co_return failed;
}

QCoro::Task<void> runOnboardingCompletion(OnboardingCompletionContext context, OnboardingCompletionSnapshot snapshot) {
  // Lives as long as this coroutine, so the flag is released when an exception ends the run as
  // well.
  OnboardingSavingHold saving;
  // The run decides from the therapists and treatments already held what exists and what to make,
  // so the wait has to come first.
  if (context.waitForInitialLoad) co_await context.waitForInitialLoad();
  // The context is copied because reportFailures is still needed afterwards; the snapshot is not
  // and is moved.
  const QStringList failed = co_await completeOnboarding(context, std::move(snapshot));
  if (!failed.isEmpty() && context.reportFailures) context.reportFailures(failed);
}

OnboardingCompletionContext completionContextFrom(ServiceLocator& locator) {
  OnboardingCompletionContext c;
  // Raw pointers that do not keep the services alive: these three must outlive the run. The
  // callbacks below that use weak pointers check theirs on each call.
  if (locator.isRegistered<OfficeService>()) c.office = locator.get<OfficeService>().get();
  if (locator.isRegistered<EntityRepository>()) c.entities = locator.get<EntityRepository>().get();
  if (locator.isRegistered<ChildTableRepository>()) c.children = locator.get<ChildTableRepository>().get();
  std::weak_ptr<SyncManager> sync;
  if (locator.isRegistered<SyncManager>()) sync = locator.get<SyncManager>();
  c.waitForInitialLoad = [sync]() -> QCoro::Task<void> {
    const auto manager = sync.lock();
    return waitUntilTrue(manager ? &manager->initialLoadFinished() : nullptr, std::chrono::seconds(60));
  };
  // The upload needs all three: the client sends the picture, the office gives the practice id,
  // and the repository writes the address to the therapist.
  if (locator.isRegistered<BackendClient>() && c.entities && c.office) {
    // A QPointer turns null when the client is destroyed, where a plain pointer would dangle.
    QPointer<BackendClient> client = locator.get<BackendClient>().get();
    EntityRepository* entities = c.entities;
    OfficeService* office = c.office;
    // Two writes in order: the picture first, then its address in the therapist's record. True
    // only if both succeed.
    c.uploadPhoto = ownedCoroutine([client, entities, office](qint64 therapistId, QByteArray bytes,
                                               QString extension) -> QCoro::Task<bool> {
      const std::optional<QString> url = co_await ui::uploadBrandingImage(
          ui::BrandingStore{client, office->currentOfficeId()}, std::move(bytes), std::move(extension));
      if (!url) co_return false;
      co_return co_await entities->updateFields<Therapist>(therapistId, imageFields(*url));
    });
  }
  if (c.entities) {
    EntityRepository* entities = c.entities;
    // A plain function that hands on the task of saveImportedCalendar; it is no coroutine itself,
    // so nothing reads its captures after it returns.
    c.importCalendarAppointments = [entities](QList<MatchedCalendarEvent> events, qint64 officeId, qint64 therapistId) {
      return saveImportedCalendar(entities, std::move(events), officeId, therapistId);
    };
  }
  if (locator.isRegistered<access::AccessSessionService>()) {
    std::weak_ptr<access::AccessSessionService> access = locator.get<access::AccessSessionService>();
    // A service that is gone gives false, like a refused PIN, and the PIN step turns false into a
    // listed failure.
    c.setOwnUnlockPin = ownedCoroutine([access](QString pin) -> QCoro::Task<bool> {
      const auto service = access.lock();
      if (!service) co_return false;
      const Result<void> stored = co_await service->setOwnUnlockPin(std::move(pin));
      // Only yes or no is passed on; the reason inside the result is dropped here.
      co_return bool(stored);
    });
  }
  if (locator.isRegistered<TrackingService>()) {
    std::weak_ptr<TrackingService> tracking = locator.get<TrackingService>();
    // Launched and not awaited, so the run does not wait for the event to be stored. Nothing is
    // sent once the service is gone.
    c.track = [tracking](QString event, Json properties) {
      if (const auto service = tracking.lock()) ui::launch(service->track(std::move(event), std::move(properties)), nullptr);
    };
  }
  if (locator.isRegistered<ui::ToastService>()) {
    std::weak_ptr<ui::ToastService> toasts = locator.get<ui::ToastService>();
    // Without a live toast service the person sees no warning; the failed steps are then found
    // only in the log.
    c.reportFailures = [toasts](const QStringList& labels) {
      if (const auto service = toasts.lock()) service->showWarning(nullptr, failedStepsMessage(labels));
    };
  }
  return c;
}

}  // namespace tolvane::onboarding
