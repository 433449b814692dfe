#pragma once
// The lists of the messages page, derived anew from the rows on every
// rebuild: the held messages that can be released, the sent messages with
// the mails of one bulk send gathered into one group, their sorts and
// search filters. Pure functions.

#include "core/DateTime.h"
#include "model/Communication.h"
#include "model/Patient.h"

#include <QHash>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

namespace tolvane::communication {

// A list's sort: a key ("patient", "kind", "subject", "status", "date") and
// the direction.
struct ListSort {
  QString key = QStringLiteral("date");
  bool ascending = false;
  bool operator==(const ListSort&) const = default;
  friend size_t qHash(const ListSort& sort, size_t seed = 0) { return qHashMulti(seed, sort.key, sort.ascending); }
};

// A click on a sortable header: the other direction when the column
// already sorts, else the column's first-click direction (texts from A,
// dates newest first).
ListSort nextListSort(const ListSort& current, const QString& key);

// A stable sort: the comparator in the direction asked for; equal items put
// the later tie time first in both directions, then keep their order.
template <class T>
QList<T> sortStable(QList<T> items, const std::function<int(const T&, const T&)>& compare, bool ascending,
                    const std::function<DateTime(const T&)>& tieTime) {
  QList<qsizetype> order(items.size());
  for (qsizetype i = 0; i < items.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
    int c = compare(items[a], items[b]);
    if (c != 0) return ascending ? c < 0 : c > 0;
    const DateTime ta = tieTime(items[a]);
    const DateTime tb = tieTime(items[b]);
    if (!ta.isAtSameMomentAs(tb)) return ta.isAfter(tb);
    return a < b;
  });
  QList<T> out;
  out.reserve(items.size());
  for (qsizetype i : order) out << std::move(items[i]);
  return out;
}
// Texts compared trimmed and lower-cased, in character code order.
int compareTexts(const QString& a, const QString& b);

using PatientsById = QHash<qint64, Patient>;
PatientsById patientsById(const QList<Patient>& patients);
// First and last name, or "last, first" when the practice shows last names first.
QString formatPersonName(const QString& first, const QString& last, bool lastNameFirst);
// The name of a message's patient; "Unbekannter Patient" when none.
QString heldMailPatientName(const SentEmail& message, const PatientsById& patients, bool lastNameFirst = false);
// Last name, a TAB, first name (so a shorter last name sorts first); the
// shown name when the patient has neither.
QString patientSortKey(const SentEmail& message, const PatientsById& patients, bool lastNameFirst = false);

// The releasable held messages, sorted; and filtered by a search text.
QList<SentEmail> releasableHeldMails(const QList<SentEmail>& messages, const PatientsById& patients,
                                     const ListSort& sort, const DateTime& now = DateTime::now());
QList<SentEmail> filterHeldMails(const QList<SentEmail>& sorted, const PatientsById& patients, const QString& search,
                                 bool lastNameFirst = false);

struct SentRecipientRow {
  QString name;
  QString recipientEmail;
  std::optional<QString> pictureUrl;
  QString sortKey;
  bool operator==(const SentRecipientRow&) const = default;
};

// One row of the sent list: one message, or the mails of one bulk send.
struct SentMessageGroup {
  SentEmail first;           // the newest
  QList<SentEmail> messages;  // first one first
  QList<SentRecipientRow> rows;
  bool isBulk() const { return messages.size() > 1; }
  DateTime time() const { return first.sentAt.value_or(first.createdAt); }
  bool hasUndelivered() const;
  QString label() const;          // "Sammel-E-Mail" or the recipient's name
  QString patientColumn() const;  // "n Empfänger" or the name
  QStringList distinctAddresses() const;
  QString emailColumn() const;
  QString subject() const;  // "Personalisierter Betreff" when they differ
  QString templateLabel() const;
  bool hasDistinctBodies() const;
  // What the search looks through, lower-cased; made with the group.
  QString searchText;
};

// The sent groups: statistics mails of one `batch_id`, or without one sent
// at most 15 s after the group's last member, form one bulk row;
// undelivered groups first, each part in the sort asked for.
QList<SentMessageGroup> sentGroups(const QList<SentEmail>& messages, const PatientsById& patients,
                                   const ListSort& sort, bool lastNameFirst = false);
QList<SentMessageGroup> filterSentGroups(const QList<SentMessageGroup>& groups, const QString& search);
// The same as positions in `groups`, nothing copied (a keystroke's work).
QList<qsizetype> filterSentGroupIndices(const QList<SentMessageGroup>& groups, const QString& search);

// One row of the letters list: the letter task, its latest dispatch, the
// state shown for it.
struct LetterRow {
  SentEmail message;
  QString patientName;
  QString subjectLabel;
  QString patientSortKey;
  std::optional<LetterDispatch> dispatch;
  bool missingAddress = false;
  // "open", "manual", "service", "failed" or "withdrawn" (taken back with
  // its cancelled invoice before anyone posted it).
  QString statusKey() const;
  QString statusLabel() const;
  QString statusExplanation() const;
};
// Per letter task, its latest dispatch that is not deleted (of two at the
// same time the earlier in the list).
QHash<qint64, LetterDispatch> latestDispatches(const QList<LetterDispatch>& dispatches);
// The letters (no birthday letters), sorted by the letters sort; invoice
// numbers by invoice id for letters without a subject.
QList<LetterRow> letterRows(const QList<SentEmail>& messages, const QList<LetterDispatch>& dispatches,
                            const PatientsById& patients, const ListSort& sort,
                            const QHash<qint64, QString>& invoiceNumbers = {}, bool lastNameFirst = false);

// The avatar text of a sent row: initials of a single recipient ("??" for
// no name), the recipient count of a bulk mail ("99+" from 100 on).
QString mailLogAvatarText(const SentMessageGroup& group);

}  // namespace tolvane::communication
