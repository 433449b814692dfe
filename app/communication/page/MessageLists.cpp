/*
 * Derives what the messages page lists from plain rows: held mails that can be released, sent
 * mails gathered into groups, and letters with their state. Each list function filters its input,
 * resolves patients through a hash keyed by id, and hands the result to sortStable with a
 * comparator chosen by the sort key. Sent groups carry their rows and a lower-cased search text
 * from the moment they are built, so a search only reads that text. Nothing is kept between calls,
 * and a changed input shows up only when the list is built again.
 */
#include "communication/page/MessageLists.h"

#include "communication/letters/LetterActions.h"
#include "communication/preview/MailHtml.h"
#include "data/services/DefaultEmailTemplates.h"

#include <QSet>

namespace tolvane::communication {

namespace {

// Stands in wherever a patient is missing or has no name. It is also part of the sort key and the
// search text, so such rows sort and can be found under this wording.
const QString kUnknownPatient = QStringLiteral("Unbekannter Patient");
const QString kStatisticsKind = QStringLiteral("statistics_direct_send");

// The pointer leads into the hash, so it holds only while `patients` lives unchanged. Null covers
// both a message without a patient id and an id the hash does not know; callers treat the two
// alike.
const Patient* patientOf(const SentEmail& m, const PatientsById& patients) {
  if (!m.patientId) return nullptr;
  const auto it = patients.constFind(*m.patientId);
  return it == patients.constEnd() ? nullptr : &*it;
}

// A mail that has not gone out has no sending time and is placed by its creation time, so it still
// has a position in the list.
DateTime timeOf(const SentEmail& m) { return m.sentAt.value_or(m.createdAt); }

// An empty result means "no batch", and sentGroups then falls back to closeness in time. An id
// stored as a number is written out as text, so 42 and "42" name the same batch.
QString batchOf(const SentEmail& m) {
  if (!m.metadata.is_object() || !m.metadata.contains("batch_id")) return {};
  const Json& b = m.metadata.at("batch_id");
  if (b.is_null()) return {};
  return (b.is_string() ? fromStd(b.get<std::string>()) : fromStd(b.dump())).trimmed();
}

bool isStatisticsMail(const SentEmail& m) { return m.templateIdentifier.trimmed().toLower() == kStatisticsKind; }

// Reduces the comparison to -1, 0 or 1, the form sortStable expects of a comparator.
int compareTimes(const DateTime& a, const DateTime& b) {
  const auto c = a.compareInstant(b);
  return c < 0 ? -1 : (c > 0 ? 1 : 0);
}

}  // namespace

// The order goes by UTF-16 code units, not by German collation: "Ärmel" comes after "Zander",
// because "ä" has a higher code than "z". Texts that differ only in case or outer blanks are equal
// here and leave the order to the tie time.
int compareTexts(const QString& a, const QString& b) {
  const QString x = a.trimmed().toLower();
  const QString y = b.trimmed().toLower();
  return x < y ? -1 : (y < x ? 1 : 0);
}

// Patients not stored yet have no id and are left out. Should an id occur twice, the later patient
// in the list replaces the earlier one.
PatientsById patientsById(const QList<Patient>& patients) {
  PatientsById map;
  for (const Patient& p : patients)
    if (p.id) map.insert(*p.id, p);
  return map;
}

QString formatPersonName(const QString& first, const QString& last, bool lastNameFirst) {
  // With one part empty the concatenation is just the other part, so no stray comma or blank
  // appears. With both empty the result is empty, which callers replace with the placeholder.
  if (first.isEmpty() || last.isEmpty()) return first + last;
  return lastNameFirst ? last + QStringLiteral(", ") + first : first + QLatin1Char(' ') + last;
}

QString heldMailPatientName(const SentEmail& message, const PatientsById& patients, bool lastNameFirst) {
  const Patient* p = patientOf(message, patients);
  if (!p) return kUnknownPatient;
  const QString name = formatPersonName(p->firstName, p->lastName, lastNameFirst);
  return name.isEmpty() ? kUnknownPatient : name;
}

// The TAB has a lower code than letters and the blank, so "Berg\tZoe" sorts before "Berger\tAnna";
// joined without a separator, "bergzoe" would land after "bergeranna". With an empty last name the
// key begins with the TAB, which compareTexts trims off, so that patient sorts by the first name.
// The key does not depend on `lastNameFirst` unless both names are blank.
QString patientSortKey(const SentEmail& message, const PatientsById& patients, bool lastNameFirst) {
  const Patient* p = patientOf(message, patients);
  if (p && (!p->lastName.trimmed().isEmpty() || !p->firstName.trimmed().isEmpty()))
    return p->lastName.trimmed() + QLatin1Char('\t') + p->firstName.trimmed();
  return heldMailPatientName(message, patients, lastNameFirst);
}

QList<SentEmail> releasableHeldMails(const QList<SentEmail>& messages, const PatientsById& patients,
                                     const ListSort& sort, const DateTime& now) {
  QList<SentEmail> held;
  for (const SentEmail& m : messages)
    if (m.isReleasable(now)) held << m;
  // An unknown key makes all mails equal. sortStable then orders them by creation time, newest
  // first, whatever the direction.
  const std::function<int(const SentEmail&, const SentEmail&)> compare = [&](const SentEmail& a, const SentEmail& b) {
    if (sort.key == QLatin1String("patient")) return compareTexts(patientSortKey(a, patients), patientSortKey(b, patients));
    if (sort.key == QLatin1String("kind")) return compareTexts(messageKindLabel(a), messageKindLabel(b));
    if (sort.key == QLatin1String("subject")) return compareTexts(a.subject, b.subject);
    if (sort.key == QLatin1String("date")) return compareTimes(a.createdAt, b.createdAt);
    return 0;
  };
  return sortStable<SentEmail>(std::move(held), compare, sort.ascending, [](const SentEmail& m) { return m.createdAt; });
}

QList<SentEmail> filterHeldMails(const QList<SentEmail>& sorted, const PatientsById& patients, const QString& search,
                                 bool lastNameFirst) {
  // The needle is lower-cased once here and each mail's text in the loop. A blank search returns
  // the list untouched.
  const QString needle = search.trimmed().toLower();
  if (needle.isEmpty()) return sorted;
  QList<SentEmail> out;
  for (const SentEmail& m : sorted) {
    // The fields are joined with blanks into one text, so a search may run from the end of one
    // field into the next, such as a last name followed by the start of the kind.
    const QString text =
        QStringList{heldMailPatientName(m, patients, lastNameFirst), messageKindLabel(m), m.subject, m.recipientEmail}.join(
            QLatin1Char(' '));
    if (text.toLower().contains(needle)) out << m;
  }
  return out;
}

bool SentMessageGroup::hasUndelivered() const {
  return std::any_of(messages.begin(), messages.end(), [](const SentEmail& m) { return isUndeliveredPatientMessage(m); });
}

// Rows are sorted by name, but a group that is not bulk has one row at most, so the first row is
// the recipient.
QString SentMessageGroup::label() const {
  if (isBulk()) return QStringLiteral("Sammel-E-Mail");
  return rows.isEmpty() ? kUnknownPatient : rows.first().name;
}

QString SentMessageGroup::patientColumn() const {
  if (isBulk()) return QStringLiteral("%1 Empfänger").arg(rows.size());
  return rows.isEmpty() ? kUnknownPatient : rows.first().name;
}

// Keeps the order of the rows, which is by name, and compares addresses exactly: two spellings
// that differ in case are both listed.
QStringList SentMessageGroup::distinctAddresses() const {
  QStringList out;
  for (const SentRecipientRow& r : rows)
    if (!out.contains(r.recipientEmail)) out << r.recipientEmail;
  return out;
}

QString SentMessageGroup::emailColumn() const {
  return isBulk() ? distinctAddresses().join(QStringLiteral(", ")) : first.recipientEmail;
}

// Subjects are compared trimmed, so a trailing blank does not turn a bulk mail into a personalised
// one. What is returned is the newest mail's subject as stored, untrimmed.
QString SentMessageGroup::subject() const {
  QSet<QString> subjects;
  for (const SentEmail& m : messages) subjects.insert(m.subject.trimmed());
  return subjects.size() <= 1 ? first.subject : QStringLiteral("Personalisierter Betreff");
}

QString SentMessageGroup::templateLabel() const {
  const QString title = first.templateTitle.value_or(QString()).trimmed();
  // Without a title the kind's German name, never the stored identifier
  // (such as "patient_message").
  return title.isEmpty() ? templateDisplayName(first.templateIdentifier) : title;
}

bool SentMessageGroup::hasDistinctBodies() const {
  QSet<QString> bodies;
  for (const SentEmail& m : messages) bodies.insert(m.body.trimmed());
  return bodies.size() > 1;
}

// Walks the mails from newest to oldest. Each mail not yet taken opens a group, and a statistics
// mail also gathers the later entries that belong to it. Recipient rows and search text are made
// once a group is complete, then undelivered and delivered groups are sorted apart and joined.
// `messages` must stay alive during the call, since `base` points into it.
QList<SentMessageGroup> sentGroups(const QList<SentEmail>& messages, const PatientsById& patients, const ListSort& sort,
                                   bool lastNameFirst) {
  // Pointers into the rows: a row is copied once, into its group.
  QList<const SentEmail*> base;
  // Letters have their own list in letterRows, and mails held for release are not sent yet, so
  // neither belongs here.
  for (const SentEmail& m : messages)
    if (!m.deleted && m.provider != QLatin1String("letter") && !m.isHeldForRelease()) base << &m;
  // The grouping below relies on this order: it makes `first` the newest member and lets the scan
  // stop at the first gap in time. It is independent of the sort the user chose, which is applied
  // at the end.
  std::stable_sort(base.begin(), base.end(),
                   [](const SentEmail* a, const SentEmail* b) { return timeOf(*a).isAfter(timeOf(*b)); });
  QSet<qint64> grouped;
  QList<SentMessageGroup> groups;
  for (qsizetype i = 0; i < base.size(); ++i) {
    const SentEmail& m = *base[i];
    // Already a member of a group opened by a newer mail.
    if (m.id && grouped.contains(*m.id)) continue;
    SentMessageGroup g;
    g.first = m;
    g.messages << m;
    // An undelivered statistics mail stays a row of its own, so its failure is not hidden inside a
    // bulk row and it reaches the undelivered part of the list.
    if (isStatisticsMail(m) && !isUndeliveredPatientMessage(m)) {
      const QString batch = batchOf(m);
      DateTime last = timeOf(m);
      for (qsizetype j = i + 1; j < base.size(); ++j) {
        const SentEmail& other = *base[j];
        if (!isStatisticsMail(other) || isUndeliveredPatientMessage(other)) continue;
        if (other.id && grouped.contains(*other.id)) continue;
        if (!batch.isEmpty()) {
          // Members of a batch may lie any time apart and have other mails between them, so the
          // scan runs to the end of the list instead of stopping at a gap.
          if (batchOf(other) == batch) g.messages << other;
          continue;
        }
        // Newest first: the next member lies at most 15 whole seconds
        // before the group's last one.
        const qint64 seconds = (last.microsecondsSinceEpoch() - timeOf(other).microsecondsSinceEpoch()) / 1000000;
        // Everything further on is older still, so no later entry could be close enough.
        if (seconds > 15) break;
        g.messages << other;
        // The gap is measured from the newest member taken, not from the first, so a long send
        // forms a chain. Mails at 30 s, 18 s and 5 s past the minute have gaps of 12 and 13 s and
        // make one group, although 25 s lie between the ends.
        last = timeOf(other);
      }
    }
    for (const SentEmail& member : g.messages) {
      // Marks each member as taken, so the outer loop does not open a second group for it.
      if (member.id) grouped.insert(*member.id);
      const Patient* p = patientOf(member, patients);
      SentRecipientRow row;
      row.name = p ? formatPersonName(p->firstName, p->lastName, lastNameFirst) : QString();
      if (row.name.isEmpty()) row.name = kUnknownPatient;
      row.recipientEmail = member.recipientEmail;
      row.pictureUrl = p ? p->imageUrl : std::nullopt;
      row.sortKey = patientSortKey(member, patients, lastNameFirst);
      g.rows << row;
    }
    // After this, `rows` is ordered by the shown name while `messages` stays newest first, so the
    // same index in both need not mean the same mail.
    std::stable_sort(g.rows.begin(), g.rows.end(),
                     [](const SentRecipientRow& a, const SentRecipientRow& b) { return a.name < b.name; });
    // Must come after the rows are filled and sorted, because the columns it joins read them. It
    // is stored lower-cased, so a needle has to be lower-cased too.
    g.searchText = QStringList{g.label(), g.patientColumn(), g.distinctAddresses().join(QStringLiteral(", ")),
                               g.emailColumn(), g.subject(), g.templateLabel()}
                       .join(QLatin1Char(' '))
                       .toLower();
    groups << std::move(g);
  }
  // Bulk groups share one key. Sorted by patient they stand together under "S", newest first among
  // themselves.
  const auto patientKey = [](const SentMessageGroup& g) {
    return g.isBulk() ? QStringLiteral("Sammel-E-Mail") : (g.rows.isEmpty() ? QString() : g.rows.first().sortKey);
  };
  const auto statusLabel = [](const SentMessageGroup& g) {
    return messageStatusLabel(g.first.status, g.first.errorMessage, g.first.recipientEmail, isMessageIgnored(g.first));
  };
  const std::function<int(const SentMessageGroup&, const SentMessageGroup&)> compare =
      [&](const SentMessageGroup& a, const SentMessageGroup& b) {
        if (sort.key == QLatin1String("patient")) return compareTexts(patientKey(a), patientKey(b));
        if (sort.key == QLatin1String("subject")) return compareTexts(a.subject(), b.subject());
        if (sort.key == QLatin1String("status")) return compareTexts(statusLabel(a), statusLabel(b));
        if (sort.key == QLatin1String("date")) return compareTimes(a.time(), b.time());
        return 0;
      };
  QList<SentMessageGroup> undelivered, delivered;
  // Split before sorting, so neither key nor direction can move an undelivered group below a
  // delivered one.
  for (SentMessageGroup& g : groups) (g.hasUndelivered() ? undelivered : delivered) << std::move(g);
  const auto tie = [](const SentMessageGroup& g) { return g.time(); };
  return sortStable<SentMessageGroup>(std::move(undelivered), compare, sort.ascending, tie) +
         sortStable<SentMessageGroup>(std::move(delivered), compare, sort.ascending, tie);
}

// The positions refer to the list passed in and lose their meaning once that list is rebuilt or
// reordered. A blank search yields every position.
QList<qsizetype> filterSentGroupIndices(const QList<SentMessageGroup>& groups, const QString& search) {
  const QString needle = search.trimmed().toLower();
  QList<qsizetype> out;
  out.reserve(groups.size());
  for (qsizetype i = 0; i < groups.size(); ++i)
    if (needle.isEmpty() || groups[i].searchText.contains(needle)) out << i;
  return out;
}

QList<SentMessageGroup> filterSentGroups(const QList<SentMessageGroup>& groups, const QString& search) {
  if (search.trimmed().isEmpty()) return groups;
  QList<SentMessageGroup> out;
  for (qsizetype i : filterSentGroupIndices(groups, search)) out << groups[i];
  return out;
}

// Texts start ascending and the date descending. From the default date sort, a click on "patient"
// gives patient ascending, a second click descending, and a click on "date" returns to newest
// first.
ListSort nextListSort(const ListSort& current, const QString& key) {
  if (current.key == key) return ListSort{key, !current.ascending};
  return ListSort{key, key != QLatin1String("date")};
}

QString LetterRow::statusKey() const {
  // The message's own status decides first. A pending letter is "open" unless its latest dispatch
  // failed, even if that dispatch reads "sent"; the dispatch tells service from hand only once the
  // letter is no longer pending.
  const bool pending = message.status == QLatin1String("pending");
  const QString dispatchState = dispatch ? dispatch->status : QString();
  if (pending) return dispatchState == QLatin1String("failed") ? QStringLiteral("failed") : QStringLiteral("open");
  // Taken back before anyone posted it (its invoice was cancelled): it was
  // never sent, neither by hand nor by the service.
  if (message.status.trimmed().toLower() == QLatin1String("skipped")) return QStringLiteral("withdrawn");
  return dispatchState == QLatin1String("sent") ? QStringLiteral("service") : QStringLiteral("manual");
}

// Built on statusKey, so label, explanation and key cannot drift apart. A missing address changes
// only the text of an open letter, not its key. The last return serves "failed".
QString LetterRow::statusLabel() const {
  const QString key = statusKey();
  if (key == QLatin1String("open")) return missingAddress ? QStringLiteral("Fehlende Adresse") : QStringLiteral("Offen");
  if (key == QLatin1String("manual")) return QStringLiteral("Selbst verschickt");
  if (key == QLatin1String("service")) return QStringLiteral("Per Briefservice");
  if (key == QLatin1String("withdrawn")) return QStringLiteral("Zurückgezogen");
  return QStringLiteral("Fehlgeschlagen");
}

QString LetterRow::statusExplanation() const {
  const QString key = statusKey();
  if (key == QLatin1String("open"))
    return missingAddress ? QStringLiteral("Der Patient hat keine vollständige Anschrift — bitte beim Patienten "
                                           "ergänzen, sonst kann der Brief nicht verschickt werden.")
                          : QStringLiteral("Der Brief wartet auf den Versand.");
  if (key == QLatin1String("manual")) return QStringLiteral("Der Brief wurde selbst gedruckt und als verschickt markiert.");
  if (key == QLatin1String("service")) return QStringLiteral("Tolvane hat den Brief gedruckt und verschickt.");
  if (key == QLatin1String("withdrawn")) return withdrawnLetterExplanation();
  // The dispatch's own error text is preferred; a missing or blank one gives way to the general
  // sentence.
  const QString error = dispatch && dispatch->errorMessage ? dispatch->errorMessage->trimmed() : QString();
  return error.isEmpty() ? QStringLiteral("Der Versand über den Briefservice ist fehlgeschlagen.") : error;
}

QHash<qint64, LetterDispatch> latestDispatches(const QList<LetterDispatch>& dispatches) {
  QHash<qint64, LetterDispatch> latest;
  for (const LetterDispatch& d : dispatches) {
    // Deleted dispatches are skipped before comparing, so an older one that still stands counts
    // again. Without a message id a dispatch cannot be matched to a letter.
    if (d.deleted || !d.sentEmailId) continue;
    const auto it = latest.constFind(*d.sentEmailId);
    if (it == latest.constEnd() || d.createdAt.isAfter(it->createdAt)) latest.insert(*d.sentEmailId, d);
  }
  return latest;
}

// Joins each letter with its latest dispatch and its patient, and settles name, sort key and
// subject here so that sorting and painting need no further lookups.
QList<LetterRow> letterRows(const QList<SentEmail>& messages, const QList<LetterDispatch>& dispatches,
                            const PatientsById& patients, const ListSort& sort,
                            const QHash<qint64, QString>& invoiceNumbers, bool lastNameFirst) {
  const QHash<qint64, LetterDispatch> latest = latestDispatches(dispatches);
  QList<LetterRow> rows;
  for (const SentEmail& m : messages) {
    if (m.deleted || m.provider != QLatin1String("letter") || m.templateIdentifier == QLatin1String("birthday")) continue;
    LetterRow row;
    row.message = m;
    row.patientName = heldMailPatientName(m, patients, lastNameFirst);
    row.patientSortKey = patientSortKey(m, patients, lastNameFirst);
    if (m.id && latest.contains(*m.id)) row.dispatch = latest.value(*m.id);
    // With no known patient `missingAddress` stays false, so the letter shows as simply open.
    if (const Patient* p = patientOf(m, patients)) {
      const auto blank = [](const std::optional<QString>& v) { return !v || v->trimmed().isEmpty(); };
      // Street, postcode and town are each required; a value of blanks counts as missing.
      row.missingAddress = blank(p->street) || blank(p->zip) || blank(p->city);
    }
    row.subjectLabel = m.subject;
    if (m.subject.trimmed().isEmpty()) {
      // Only a letter without a subject gets a made-up one. An invoice with the number "A-17"
      // reads "Rechnung A-17", one whose number is not in the hash just "Rechnung", and a letter
      // without an invoice keeps its blank subject.
      if (const std::optional<qint64> invoice = invoiceIdOfMailItem(m)) {
        const QString number = invoiceNumbers.value(*invoice).trimmed();
        row.subjectLabel = number.isEmpty() ? QStringLiteral("Rechnung") : QStringLiteral("Rechnung ") + number;
      }
    }
    rows << row;
  }
  // "status" sorts by the German label, so "Fehlende Adresse" and "Offen" stand apart although
  // both have the key "open".
  const std::function<int(const LetterRow&, const LetterRow&)> compare = [&](const LetterRow& a, const LetterRow& b) {
    if (sort.key == QLatin1String("patient")) return compareTexts(a.patientSortKey, b.patientSortKey);
    if (sort.key == QLatin1String("subject")) return compareTexts(a.subjectLabel, b.subjectLabel);
    if (sort.key == QLatin1String("status")) return compareTexts(a.statusLabel(), b.statusLabel());
    if (sort.key == QLatin1String("date")) return compareTimes(a.message.createdAt, b.message.createdAt);
    return 0;
  };
  return sortStable<LetterRow>(std::move(rows), compare, sort.ascending,
                               [](const LetterRow& r) { return r.message.createdAt; });
}

QString mailLogAvatarText(const SentMessageGroup& group) {
  // Counts recipient rows, one per mail: 99 shows "99", 100 shows "99+".
  if (group.isBulk()) return group.rows.size() >= 100 ? QStringLiteral("99+") : QString::number(group.rows.size());
  const QString name = group.rows.isEmpty() ? QString() : group.rows.first().name;
  if (name.trimmed().isEmpty()) return QStringLiteral("??");
  return recipientInitials(name);
}

}  // namespace tolvane::communication
