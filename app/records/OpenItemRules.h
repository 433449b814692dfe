#pragma once
// The open work the practice still has to do, counted without a screen:
// which messages failed, wait as letters or wait for release, which patient
// uploads are new, which complaint proposals hold items, which patients
// have open change wishes, the reminder and dunning facts of the sent
// messages, the overdue invoices, and the navigation badges built from one
// snapshot of counts. All are pure functions; none writes anything.

#include "core/DateTime.h"
#include "core/SharedItems.h"
#include "model/Communication.h"
#include "model/Invoice.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "shell/scaffold/MainNavigation.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <functional>

namespace tolvane::records {

bool isFailedMessage(const SentEmail& message);
bool isLetterNotBirthday(const SentEmail& message);
bool isOpenLetter(const SentEmail& message);
bool awaitsRelease(const SentEmail& message, const DateTime& now = DateTime::now());

// Per patient of the set: the uploads the practice has not seen yet.
QHash<qint64, int> newDocumentCountByPatient(const QList<PatientImage>& images, const QSet<qint64>& patientIds);

// The proposal's "complaints" is a list with at least one object.
bool complaintProposalHasItems(const PatientSignature& signature);

// Whether a questionnaire proposal still differs from the stored patient
// (the patient page's comparison, handed in by whoever builds the counter).
using ProposalDiffers = std::function<bool(const PatientSignature&, const Patient&)>;
bool proposalNeedsReview(const PatientSignature& signature, const Patient& patient, const ProposalDiffers& differs);
// Distinct stored patients with a received anamnesis or a pending proposal
// that needs review.
int countChangeWishes(const QList<PatientSignature>& signatures, const QHash<qint64, Shared<Patient>>& patients,
                      const ProposalDiffers& differs);

// From the sent messages: the invoices a payment reminder went out for and
// the latest dunning per invoice. Letters always count, other messages once
// they left "pending".
struct InvoiceMessageFacts {
  QSet<qint64> remindedInvoiceIds;
  QHash<qint64, DateTime> latestDunningByInvoice;
  bool operator==(const InvoiceMessageFacts&) const = default;
};
InvoiceMessageFacts invoiceMessageFacts(const QList<SentEmail>& messages);

// Overdue means a dunning at least the dunning period old, with the invoice
// not yet settled. An overpaid invoice is settled: it is never overdue.
bool isOverdueInvoice(qint64 totalCents, qint64 receivedCents, const std::optional<DateTime>& latestDunning,
                      int dunningPeriodDays, const DateTime& now);

// Among the open invoices of the last twelve months (issued, not deleted,
// not cancelled, no cancellation invoice, created on or after the same day
// a year ago) those that are overdue by isOverdueInvoice.
int countOverdueInvoices(const QList<Invoice>& invoices, const QHash<qint64, qint64>& receivedByInvoice,
                         const InvoiceMessageFacts& facts, int dunningPeriodDays, const DateTime& now);

// One snapshot of the counts behind the badges.
struct PendingCounts {
  bool pinSetup = false;
  int requests = 0;
  int waitlistFreeSlots = 0;
  int changeWishes = 0;
  int expiredPrescriptions = 0;
  int newDocumentPatients = 0;
  int withoutHours = 0;
  int absenceRequests = 0;
  int overdueInvoices = 0;
  int unassignedReceipts = 0;
  int failedMessages = 0;
  int openLetters = 0;
  int heldMessages = 0;
  bool messagingOff = false;
  int setupSteps = 0;
  int emptyCategories = 0;
};
// The badges of the main entries: one per entry with a count above 0, its
// hint the present phrases joined with " · ".
shell::MainNavBadges buildEntries(const PendingCounts& counts);

}  // namespace tolvane::records
