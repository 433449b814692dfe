#pragma once
// The waitlist screen's decisions: which entries it lists and in which
// order, each row's status with its label and tooltip, the patient and
// availability texts of a row, the booking question for a free slot, and
// how many weeks the finder shows for an entry. Pure functions; `today` is
// a local midnight.

#include "data/readmodels/WaitlistMatching.h"

#include <QList>
#include <QSet>
#include <QString>

namespace tolvane {

// Not deleted; valid before expired, "high" first, oldest first.
QList<WaitlistEntry> orderedWaitlistEntries(const QList<WaitlistEntry>& entries, const DateTime& today);

enum class WaitlistEntryStatus { expired, free, waiting };
WaitlistEntryStatus waitlistEntryStatus(const WaitlistEntry& entry, const QSet<qint64>& matched,
                                        const DateTime& today);
QString waitlistStatusLabel(WaitlistEntryStatus status);
QString waitlistStatusTooltip(WaitlistEntryStatus status);

// The patient's name in the practice's order ("last, first" when it lists
// last names first, else "first last"; one part alone when the other is
// empty), "Patient" when unknown, with "  •  Dringend" for "high".
QString waitlistPatientText(const WaitlistEntry& entry, const Patient* patient, bool lastNameFirst);
// The availability text and "bei <therapist>" joined by "  ·  ".
QString waitlistAvailabilityText(const WaitlistEntry& entry, const QList<Therapist>& therapists);
// "<name> bekommt einen Termin am dd.MM.yyyy um 9 Uhr bei <therapist>."
QString waitlistBookingQuestion(const Patient* patient, const WaitlistSlot& slot, const Therapist* therapist);
// 2 when the entry's validity, counted from today, reaches past this week's Sunday, else 1.
int finderWeeksForEntry(const WaitlistEntry& entry, const DateTime& today);

}  // namespace tolvane
