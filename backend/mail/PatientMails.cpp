/*
 * Turns the occasions due today into stored mails, practice by practice, and sends those that need
 * no release. PatientMailRun::step is called until it answers false: it lists the practices, then
 * opens one or books a slice of the open one per call. A PracticeRun makes the mails of a slice,
 * stores each mail row together with its occasion row, and only then releases or holds them. The
 * occasion row is what stops a later run from booking the same key again. The plan behind it comes
 * from practiceMailPlanOf, or from the caller through providePlan.
 */
#include "mail/PatientMails.h"

#include "core/KillPoint.h"
#include "core/Log.h"
#include "mail/Dunning.h"
#include "mail/HeldMails.h"
#include "mail/MailRender.h"
#include "mail/MailTemplates.h"
#include "realtime/CalendarFeed.h"
#include "rest/BankMatching.h"
#include "rest/FunctionArgs.h"
#include "rest/PracticeFields.h"
#include "rest/RowWriter.h"

#include <QHash>
#include <QTimeZone>
#include <QUuid>

#include <algorithm>
#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

namespace tolvane::backend {

namespace {

using functionargs::idOf;
using functionargs::textOf;

const Actor kRunActor{QStringLiteral("Patienten-Mails"), QStringLiteral("service"), QStringLiteral("patient_mails")};

// Anything but a boolean gives the fallback, so each caller states what an empty column means:
// true for the patient's mail settings, false for deleted and deceased.
bool flag(const Json& row, const char* key, bool fallback) {
  if (!row.is_object() || !row.contains(key) || !row[key].is_boolean()) return fallback;
  return row[key].get<bool>();
}
QString lowerText(const Json& row, const char* key) { return textOf(row, key).trimmed().toLower(); }
qint64 intOr(const Json& row, const char* key, qint64 fallback) {
  if (!row.is_object() || !row.contains(key) || !row[key].is_number_integer()) return fallback;
  return row[key].get<qint64>();
}
// Tries the form with milliseconds first, then the one without. The result is invalid when neither
// fits, which callers have to check.
QDateTime timeOf(const Json& row, const char* key) {
  const QString text = textOf(row, key).trimmed();
  QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
  return t;
}
// A stored date ("2026-03-24", or the start of a timestamp); none when it
// is empty or encrypted.
std::optional<QDate> readableDate(const Json& row, const char* key) {
  // Takes the first ten characters as they stand: "2026-03-24T23:30:00Z" gives 24 March, with no
  // shift to the local day.
  const QString text = readableText(row, key);
  if (text.size() < 10) return std::nullopt;
  const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
  return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// Expects the status in lower case, as lowerText gives it. The prefix covers every status that
// begins with "canceled".
bool cancelledStatus(const QString& status) {
  return status.startsWith(QLatin1String("canceled")) || status == QLatin1String("didnotshowup");
}


// The template, the subject and the automatic-sending column of each kind.
struct KindText {
  const char* kind;
  const char* templateKey;
  const char* subject;
  const char* autoSendColumn;  // nullptr: never without release; "" always
};
// The kinds must be spelled as PatientMailRules.cpp sets them: an occasion whose kind is not
// listed here gets no mail.
constexpr KindText kKinds[] = {
    {"review_request", "review_request", "Zufrieden mit uns?", "auto_send_review_request_mails"},
    {"recall", "recall", "Zeit für ein Folgerezept", "auto_send_recall_mails"},
    {"open_appointments", "open_appointments_reminder", "Ihre offenen Termine", "auto_send_open_appointments_mails"},
    {"appointment_reminder", "appointment_reminder", "Erinnerung an Ihren Termin", ""},
    {"birthday", "birthday", "Alles Gute zum Geburtstag!", "auto_send_birthday_mails"},
    {"partial_payment_notice", "invoice_wrong_amount", "Zahlungseingang zu Ihrer Rechnung", nullptr},
    {"overpayment_notice", "invoice_overpaid", "Zahlungseingang zu Ihrer Rechnung", nullptr},
};
const KindText* kindText(const QString& kind) {
  for (const KindText& k : kKinds)
    if (kind == QLatin1String(k.kind)) return &k;
  return nullptr;
}

// The informal subjects, where the formal one addresses the patient.
QString subjectOf(const KindText& k, bool formal, const MailOccasion& o, const QString& invoiceNumber,
                  const QString& dayText) {
  // A kind without an informal form below keeps this subject for both. The additions follow the
  // text, as in "Zahlungseingang zu deiner Rechnung 17" or "Erinnerung an deinen Termin am
  // 24.03.2026".
  QString s = QString::fromUtf8(k.subject);
  if (!formal) {
    if (o.kind == QLatin1String("open_appointments")) s = QStringLiteral("Deine offenen Termine");
    else if (o.kind == QLatin1String("appointment_reminder")) s = QStringLiteral("Erinnerung an deinen Termin");
    else if (o.kind.endsWith(QLatin1String("_notice"))) s = QStringLiteral("Zahlungseingang zu deiner Rechnung");
  }
  if (!invoiceNumber.isEmpty()) s += QLatin1Char(' ') + invoiceNumber;
  if (!dayText.isEmpty()) s += QStringLiteral(" am ") + dayText;
  return s;
}

// What the run of one practice has read. The office row is replaced with each slice, while
// appointments and therapists stay as first read.
struct PracticeRows {
  Json office;
  QHash<qint64, Json> appointments;
  QHash<qint64, Json> therapists;
};

class PracticeRun {
 public:
  PracticeRun(Engine& engine, qint64 office, const QDateTime& now, const ReleaseHeldMail& release,
              const PatientMailFiles& files)
      : engine_(engine), office_(office), now_(now), release_(release), files_(files) {}

  // Discards the practice's past reminders and takes the occasions due
  // today (worked out here when not handed in).
  void prepare(std::optional<PracticeMailPlan> worked) {
    // The past reminders come out of `taken`, the work to do out of `due`; a plan handed in saves
    // reading the practice's tables here.
    PracticeMailPlan plan = worked ? std::move(*worked) : practiceMailPlanOf(engine_, office_, now_);
    discardPastReminders(plan.taken);
    due_ = std::move(plan.due);
  }
  bool done() const { return next_ >= due_.size(); }

  // Books at most `occasions` of the due ones, with the practice's row as
  // it is now.
  void bookSome(int occasions, PatientMailRunSummary& summary) {
    // Read again for each slice, so a practice that switches messaging off during the run gets no
    // further mails. Moving next_ to the end makes done() true; the occasions left over are not
    // marked as taken.
    rows_.office = fields_.row(QStringLiteral("office"), office_);
    if (!mailAutomationOf(rows_.office).messaging) {
      next_ = due_.size();
      return;
    }
    templates_.clear();
    // The slice's mails are made first, then stored in one transaction,
    // then sent: a commit per slice, not per mail.
    std::vector<Booking> slice;
    // Counts the occasions looked at, not the mails made, so a slice stays bounded even when many
    // of them yield nothing.
    for (int n = 0; n < occasions && !done(); ++n) {
      // next_ moves on before the work, so an occasion that fails is not tried again in this run.
      // The booking keeps a pointer to this element, hence due_ must not change while a slice is
      // open.
      const MailOccasion& o = due_[next_++];
      guarded(o, [&] {
        if (std::optional<Booking> b = prepare(o)) slice.push_back(std::move(*b));
      });
    }
    storeAll(slice);
    // A mailId of 0 means that no row was stored: the mail must not be released, and its calendar
    // file would belong to nothing.
    for (const Booking& b : slice) {
      if (b.mailId) guarded(*b.occasion, [&] { finish(b, summary); });
      else dropAttachment(b);
    }
  }

 private:
  // A reminder still held once its day has passed has nothing left to say:
  // it is discarded as the practice's outdated appointment mails are.
  void discardPastReminders(const QList<TakenOccasion>& taken) {
    const QDate today = berlinDay(now_);
    // A reminder booked on 10 March speaks of the 11th. It stays through the 11th and is discarded
    // from the 12th on; after 10 April it is no longer looked at.
    for (const TakenOccasion& t : taken) {
      // Booked the day before the appointments; looked at for a month after.
      if (t.kind != QLatin1String("appointment_reminder") || !t.sentEmailId || !t.on.isValid() ||
          t.on.addDays(1) >= today || t.on.daysTo(today) > 31)
        continue;
      const Json row = engine_.serviceRow(QStringLiteral("sent_email"), t.sentEmailId);
      // Only a mail still pending is touched, so one that was sent or discarded meanwhile keeps
      // its status.
      if (idOf(row, "office_id") != office_ || lowerText(row, "status") != QLatin1String("pending") ||
          flag(row, "deleted", false))
        continue;
      // The occasion row stays as it is, so the key remains taken and the reminder is not made
      // anew.
      engine_.serviceUpdate(QStringLiteral("sent_email"), t.sentEmailId,
                            Json{{"status", "skipped"}, {"error_message", "outdated_appointments"}}, kRunActor);
    }
  }

  // Read once per practice run. A row of another practice is kept as an empty value, so its
  // contents stay out of the mail and it is not fetched a second time.
  Json appointment(qint64 id) {
    auto it = rows_.appointments.find(id);
    if (it == rows_.appointments.end()) {
      Json row = engine_.serviceRow(QStringLiteral("appointment"), id);
      if (idOf(row, "office_id") != office_) row = Json();
      it = rows_.appointments.insert(id, std::move(row));
    }
    return *it;
  }
  // Empty without a therapist or for one of another practice; the mail then leaves out the " bei
  // …" part. simplified() turns line breaks into spaces, which keeps the name on one line.
  QString therapistFirstName(const Json& appointment) {
    const auto id = idOf(appointment, "therapist_id");
    if (!id) return {};
    if (!rows_.therapists.contains(*id)) rows_.therapists.insert(*id, fields_.row(QStringLiteral("therapist"), *id));
    const Json& t = rows_.therapists[*id];
    return idOf(t, "office_id") == office_ ? readableText(t, "first_name").simplified() : QString();
  }

  // A mail made for its occasion, to be stored (mailId once it is).
  struct Booking {
    // Points into the run's due_ list, which has to outlive the booking.
    const MailOccasion* occasion = nullptr;
    const KindText* kind = nullptr;
    Json mail;
    bool letter = false;
    QString address;  // readable only: one the practice's key does not open is handed at release
    QString attachmentPath;  // the calendar file stored for it, if any
    qint64 mailId = 0;
  };

  // The calendar file of a mail that was not booked: no row names it.
  void dropAttachment(const Booking& b) {
    // Letters and mails without appointments have no file, and a run may be given no remove
    // function.
    if (b.attachmentPath.isEmpty() || !files_.remove) return;
    try {
      files_.remove(QStringLiteral("documents"), b.attachmentPath);
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ patient mails: the calendar file of %1 of practice %2 stays: %3")
              .arg(b.occasion->key)
              .arg(office_)
              .arg(e.what()));
    }
  }

  // Keeps one failing occasion from stopping the rest of the slice. The log names the occasion by
  // its key, not by the patient's name or address.
  void guarded(const MailOccasion& o, const std::function<void()>& work) {
    try {
      work();
    } catch (const ApiError& e) {
      log(QStringLiteral("❌ patient mails: %1 of practice %2: %3").arg(o.key).arg(office_).arg(e.message));
    } catch (const std::exception& e) {
      log(QStringLiteral("❌ patient mails: %1 of practice %2: %3").arg(o.key).arg(office_).arg(e.what()));
    }
  }

  // The practice's template of a kind in a form of address, read once a slice.
  QString templateText(const QString& key, bool formal) {
    // The form of address is part of the key, since one template has a text for each of the two.
    const QString cacheKey = key + (formal ? QStringLiteral(":formal") : QStringLiteral(":informal"));
    auto it = templates_.constFind(cacheKey);
    if (it == templates_.constEnd()) it = templates_.insert(cacheKey, practiceTemplateText(engine_, office_, key, formal));
    return *it;
  }

  // Makes the mail without storing a row; only a calendar file may be written. An empty answer
  // means there is nothing to send. No occasion is stored in that case, so the key stays free.
  std::optional<Booking> prepare(const MailOccasion& o) {
    const KindText* k = kindText(o.kind);
    if (!k) return std::nullopt;
    // The patient as stored now: one deleted since the facts were read gets
    // nothing. Read with the practice's fields opened; the mail row takes
    // the address as stored.
    const Json stored = engine_.serviceRow(QStringLiteral("patient"), o.patientId);
    const Json patient = fields_.opened(QStringLiteral("patient"), stored);
    if (!patient.is_object() || idOf(patient, "office_id") != office_ || flag(patient, "deleted", false) ||
        flag(patient, "deceased", false))
      return std::nullopt;
    const bool formal = addressesFormally(patient, rows_.office);
    const QString storedEmail = textOf(patient, "email").trimmed();
    // Only a birthday greeting can become a letter, for a patient without an address or with
    // postal dispatch. The other kinds need an address and end at the next check when there is
    // none.
    const bool letter =
        o.kind == QLatin1String("birthday") && (storedEmail.isEmpty() || flag(patient, "postal_dispatch", false));
    if (storedEmail.isEmpty() && !letter) return std::nullopt;  // nobody to write to

    TemplateFacts values;
    // Grows along with the text: prescription, appointments, invoice and file each add their
    // fields. It must be complete before renderPracticeMail, which reads it.
    Json metadata{{"hold_kind", toStd(o.kind)}, {"occasion_key", toStd(o.key)}};
    QString invoiceNumber, dayText, attachmentPath;
    QList<CalendarFeedEvent> events;
    if (o.prescriptionId) metadata["prescription_id"] = *o.prescriptionId;
    if (!o.appointmentIds.isEmpty()) {
      QStringList lines;
      Json ids = Json::array();
      Json tableRows = Json::array();
      const QString practice = readableText(rows_.office, "name").simplified();
      for (const qint64 id : o.appointmentIds) {
        const Json& a = appointment(id);
        const QDateTime start = timeOf(a, "start").toTimeZone(QTimeZone(QByteArrayLiteral("Europe/Berlin")));
        const QString therapist = therapistFirstName(a);
        const QString with = therapist.isEmpty() ? QString() : QStringLiteral(" bei ") + therapist;
        lines.append(appointmentMailLine(engine_, office_, a));
        // An empty date marks the first pass. The ids are sorted by start, so the placeholders and
        // the subject name the earliest appointment, while the list names them all.
        if (values.appointmentDate.isEmpty()) {
          values.appointmentDate = start.toString(QStringLiteral("dd.MM.yyyy"));
          values.appointmentTime = start.toString(QStringLiteral("HH:mm"));
          dayText = values.appointmentDate;
        }
        ids.push_back(id);
        static const char* const kWeekdays[] = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
        // The same appointments as in `lines`, split into columns. dayOfWeek counts from 1 for
        // Monday to 7 for Sunday, hence the minus one.
        tableRows.push_back(Json{{"appointment_id", id},
                                 {"weekday", kWeekdays[start.date().dayOfWeek() - 1]},
                                 {"date", toStd(start.toString(QStringLiteral("dd.MM.yyyy")))},
                                 {"time", toStd(start.toString(QStringLiteral("HH:mm")) + QStringLiteral(" Uhr"))},
                                 {"detail", toStd(with.trimmed())},
                                 {"previous", ""},
                                 {"status", ""}});
        // Gives "Termin bei Praxis Nord (Anna)", or just "Termin" when neither name is there.
        QString summaryText = practice.isEmpty() ? QStringLiteral("Termin") : QStringLiteral("Termin bei ") + practice;
        if (!therapist.isEmpty()) summaryText += QStringLiteral(" (") + therapist + QLatin1Char(')');
        const QDateTime end = timeOf(a, "end");
        // Without a readable end the entry lasts 1800 seconds: a start at 09:00 gets an end at
        // 09:30.
        events.append({id, start.toUTC(), end.isValid() ? end.toUTC() : start.toUTC().addSecs(1800), summaryText});
      }
      values.appointmentList = lines.join(QLatin1Char('\n'));
      metadata["appointment_ids"] = ids;
      metadata["appointment_rows"] = tableRows;
    }
    if (o.invoiceId) {
      const Json invoice = engine_.serviceRow(QStringLiteral("invoice"), *o.invoiceId);
      invoiceNumber = readableText(invoice, "public_invoice_number");
      values.invoiceNumber = invoiceNumber;
      // The amounts come from the occasion, not from the invoice row, so the text agrees with the
      // received amount in the key.
      values.invoiceAmount = mailEuroText(o.askedCents);
      values.receivedAmount = mailEuroText(o.receivedCents);
      metadata["invoice_id"] = *o.invoiceId;
      metadata["asked_cents"] = o.askedCents;
      metadata["received_cents"] = o.receivedCents;
    }

    const QString subject = subjectOf(*k, formal, o, invoiceNumber, dayText);
    const QString text = fillPatientTemplate(templateText(QString::fromLatin1(k->templateKey), formal), patient,
                                             rows_.office, formal, values);

    // Letters and e-mails both start as pending. The transaction that stores them comes later, and
    // release later still.
    Json mail{{"office_id", office_},
              {"patient_id", o.patientId},
              {"subject", toStd(subject)},
              {"template_identifier", k->templateKey},
              {"status", "pending"},
              {"deleted", false}};
    // A letter keeps the filled text itself as its body, without the rendered mail layout. Its
    // metadata is built anew, so hold_kind and the other fields gathered above are not part of it.
    if (letter) {
      mail["provider"] = "letter";
      mail["template_identifier"] = "birthday";
      mail["subject"] = "Geburtstagsgruß";
      mail["recipient_email"] = stored.value("email", Json(nullptr));
      mail["body"] = toStd(text);
      mail["metadata"] = Json{{"occasion_key", toStd(o.key)}, {"body_text", toStd(text)}};
    } else {
      // The calendar file the reminder's text offers, stored before the row names it.
      if (!events.isEmpty() && files_.store) {
        // A fresh UUID gives each attempt its own path, so making the mail again later does not
        // overwrite a file that an earlier row names.
        const QString path = QStringLiteral("patients/%1/%2/mails/%3/Termine.ics")
                                 .arg(office_)
                                 .arg(o.patientId)
                                 .arg(QUuid::createUuid().toString(QUuid::WithoutBraces));
        // The metadata names the file only once it is stored. When the store answers false, the
        // mail is made without an attachment.
        if (files_.store(QStringLiteral("documents"), path, calendarFeedIcs(events, now_.toUTC()),
                         QStringLiteral("text/calendar; charset=utf-8"))) {
          attachmentPath = path;
          metadata["attachment_bucket"] = "documents";
          metadata["attachment_path"] = toStd(path);
          metadata["attachment_name"] = "Termine.ics";
          metadata["attachment_type"] = "text/calendar";
        }
      }
      metadata["body_text"] = toStd(text);
      mail["recipient_email"] = stored["email"];
      try {
        mail["body"] = toStd(renderPracticeMail(rows_.office, o.kind, subject, text, metadata));
      } catch (...) {
        // No mail is made: nor does its file stay.
        if (!attachmentPath.isEmpty() && files_.remove) files_.remove(QStringLiteral("documents"), attachmentPath);
        throw;
      }
      mail["metadata"] = metadata;
    }
    // The values follow the order of Booking's fields, so a new field there has to be added here
    // too. The id stays 0 until storeAll has committed.
    return Booking{&o, k, std::move(mail), letter, readableText(patient, "email"), attachmentPath, 0};
  }

  // A stored mail: a letter waits for its dispatch, an e-mail of a kind
  // that goes out on its own leaves, any other waits for release.
  void finish(const Booking& b, PatientMailRunSummary& summary) {
    if (b.letter) {
      ++summary.letters;
      return;
    }
    const KindText* k = b.kind;
    // Three cases: nullptr ends the test before it is dereferenced, as for the payment notices; ""
    // passes without asking the office row; any other name needs that column to be true. A recall
    // thus leaves on its own only with auto_send_recall_mails set.
    const bool autoSend = k->autoSendColumn && (*k->autoSendColumn == '\0' || flag(rows_.office, k->autoSendColumn, false));
    // The address is tested before the call, so a mail without a readable one is not offered for
    // release. It counts as held, as does one for which release_ answers false.
    if (autoSend && release_ && !b.address.isEmpty() && release_(office_, b.mailId, b.address)) {
      ++summary.sent;
      return;
    }
    ++summary.held;
  }

  // The slice's mail rows and occasions in one transaction. Should one of
  // them fail (an occasion another server booked meanwhile), nothing of
  // the slice stays and each is stored on its own.
  void storeAll(std::vector<Booking>& slice) {
    // A single booking goes straight to storeOnce, as there is no shared commit to gain.
    if (slice.size() > 1) {
      try {
        WriteScope scope(engine_.db(), office_);
        SqlTransaction tx(engine_.db());
        lockPractice();
        for (Booking& b : slice) b.mailId = insertRows(*b.occasion, b.mail);
        killPoint("patient-mail-before-commit");
        tx.commit();
        // Passed on after the commit and dropped when it fails, so nobody is told of rows that
        // were rolled back.
        engine_.flushEvents();
        killPoint("patient-mail-after-commit");
        return;
      } catch (const ApiError&) {
        engine_.rows().dropEvents();
      } catch (const std::exception&) {
        engine_.rows().dropEvents();
      }
      // The ids set before the rollback name rows that no longer exist. Left in place, they would
      // make bookSome release mails that were not stored.
      for (Booking& b : slice) b.mailId = 0;
    }
    // An occasion booked elsewhere ends up with 0, as a failed one does, and bookSome then drops
    // its file.
    for (Booking& b : slice) guarded(*b.occasion, [&] { b.mailId = storeOnce(*b.occasion, b.mail).value_or(0); });
  }

  // Two servers on one PostgreSQL database book a practice's occasions one
  // after the other, so that the key's check sees the other's row (the
  // embedded engine has one writer anyway).
  void lockPractice() {
    // The row lock lasts until the transaction ends, so this has to run inside one and before the
    // inserts.
    if (!engine_.db().isSqlite())
      engine_.db().prepare(QStringLiteral("SELECT 1 FROM r_office WHERE id = ? FOR UPDATE")).bind(1, office_).run();
  }

  // The mail row and its occasion (in the caller's transaction); answers the mail's id.
  qint64 insertRows(const MailOccasion& o, const Json& mail) {
    const Request service{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, kRunActor, "POST",
                          QStringLiteral("patient_mails"), {}, {}, {}};
    RowWriter& rows = engine_.rows();
    // The mail goes first, because the occasion row carries its id.
    const qint64 mailId = rows.insertRow(service, *findTable(QStringLiteral("sent_email")), mail)["id"].get<qint64>();
    // due_on is the Berlin day of the run, not that of the appointment or birthday. Both the age
    // of a reminder and the pause between review requests are counted from it.
    rows.insertRow(service, *findTable(QStringLiteral("patient_mail_occasion")),
                   Json{{"office_id", office_},
                        {"kind", toStd(o.kind)},
                        {"patient_id", o.patientId},
                        {"occasion_key", toStd(o.key)},
                        {"due_on", toStd(berlinDay(now_).toString(Qt::ISODate))},
                        {"sent_email_id", mailId},
                        {"deleted", false}});
    return mailId;
  }

  // The mail row and its occasion in one transaction; none when the
  // occasion was booked already.
  std::optional<qint64> storeOnce(const MailOccasion& o, const Json& mail) {
    RowWriter& rows = engine_.rows();
    qint64 mailId = 0;
    try {
      WriteScope scope(engine_.db(), office_);
      SqlTransaction tx(engine_.db());
      lockPractice();
      mailId = insertRows(o, mail);
      killPoint("patient-mail-before-commit");
      tx.commit();
    } catch (const ApiError& e) {
      rows.dropEvents();
      // 23505 is the SQL state for a broken unique constraint. It is taken to mean that the key is
      // booked already, which is no failure; other errors go on to the caller.
      if (e.code == QLatin1String("23505")) return std::nullopt;
      throw;
    } catch (...) {
      rows.dropEvents();
      throw;
    }
    engine_.flushEvents();
    killPoint("patient-mail-after-commit");
    return mailId;
  }

  Engine& engine_;
  qint64 office_;
  // Fixed for the whole run, so a run that passes midnight keeps working for the day it began on.
  QDateTime now_;
  // Held by reference, like files_ below: both must outlive this object. PatientMailRun keeps them
  // in its State.
  const ReleaseHeldMail& release_;
  const PatientMailFiles& files_;
  PracticeFields fields_{engine_};
  PracticeRows rows_;
  QHash<QString, QString> templates_;  // the slice's templates by kind and form of address
  QList<MailOccasion> due_;
  // The first occasion not yet looked at; the run is done when it reaches the size of due_.
  qsizetype next_ = 0;
};


// The rows a practice owns of one table, in id order, a page at a time: the
// plan keeps only its few facts of each row, and a practice's rows as
// objects all at once (an appointment table of 200,000 rows is some 400 MB
// of them) came on top of the program's own lists wherever the server runs
// inside it.
constexpr qint64 kPlanPageRows = 1000;

template <class Visit>
void forEachRowOfOffice(Engine& engine, const QString& table, qint64 office, Visit visit) {
  const TableDesc* t = findTable(table);
  if (!t) throw std::runtime_error("unknown table " + table.toStdString());
  RowWriter& rows = engine.rows();
  std::optional<qint64> after;
  qint64 seen = 0;
  for (;;) {
    // Pages start after the last id seen instead of at an offset, so rows added or removed
    // meanwhile do not shift the next page. 2,500 rows come as 1,000, 1,000 and 500.
    const Json page = after ? rows.readRows(*t, QStringLiteral("office = ? AND id > ?"), {office, *after}, {},
                                            kPlanPageRows, 0)
                            : rows.readRows(*t, QStringLiteral("office = ?"), {office}, {}, kPlanPageRows, 0);
    for (const Json& row : page) visit(row);
    seen += qint64(page.size());
    // A short page is the last one. With exactly 2,000 rows a third, empty page ends the loop, and
    // page.back() is not reached for it.
    if (qint64(page.size()) < kPlanPageRows) return;
    after = idOf(page.back(), "id");
    if (!after) {
      // A row without its id cannot say where the next page begins: the
      // rest is read as it stands after the rows seen.
      for (const Json& row : rows.readRows(*t, QStringLiteral("office = ?"), {office}, {}, -1, seen)) visit(row);
      return;
    }
  }
}

}  // namespace

PracticeMailFacts practiceMailFactsOf(Engine& engine, qint64 office, const QDateTime& now) {
  PracticeMailFacts f;
  const Json officeRow = engine.serviceRow(QStringLiteral("office"), office);
  f.automation = mailAutomationOf(officeRow);
  // Nothing else is read then, not even the taken occasions, so a practice without messaging has
  // no past reminders discarded either.
  if (!f.automation.messaging) return f;
  f.bankDataFresh = lowerText(officeRow, "bank_connection_status") == QLatin1String("connected") &&
                    bankDataReliable(engine, office, now);
  PracticeFields fields(engine);
  forEachRowOfOffice(engine, QStringLiteral("patient"), office, [&](const Json& stored) {
    const Json p = fields.opened(QStringLiteral("patient"), stored);
    const auto id = idOf(p, "id");
    if (!id) return;
    PatientMailFacts pf;
    pf.id = *id;
    // Gone patients stay in the list with their mark; the rules leave them out. Only patient rows
    // are opened with the practice's fields here, the tables below are read as stored.
    pf.gone = flag(p, "deleted", false) || flag(p, "deceased", false);
    pf.statutory = lowerText(p, "insurance_type") == QLatin1String("law");
    pf.reviewRequests = flag(p, "review_requests_enabled", true);
    pf.recallEmails = flag(p, "recall_emails_enabled", true);
    pf.appointmentReminders = flag(p, "appointment_reminders_enabled", true);
    pf.birthdayGreetings = flag(p, "birthday_greetings_enabled", true);
    pf.birthDate = readableDate(p, "birth_date");
    f.patients.append(pf);
  });
  forEachRowOfOffice(engine, QStringLiteral("prescription"), office, [&](const Json& r) {
    const auto id = idOf(r, "id");
    const auto patient = idOf(r, "patient_id");
    // Prescriptions left out here do not count for any rule: a deleted newer one, for example,
    // does not hold back a recall.
    if (!id || !patient || flag(r, "deleted", false) || lowerText(r, "type") == QLatin1String("orphan")) return;
    PrescriptionMailFacts rf;
    rf.id = *id;
    rf.patientId = *patient;
    const QString insured = lowerText(r, "insured_type");
    // Left unset for an empty column, so that the patient's own insurance decides.
    if (!insured.isEmpty()) rf.statutory = insured == QLatin1String("law");
    rf.imported = flag(r, "imported", false);
    rf.closed = !textOf(r, "treatment_aborted_at").trimmed().isEmpty() ||
                !textOf(r, "no_more_appointments_confirmed_at").trimmed().isEmpty();
    // Missing, zero and negative counts all leave units unset, and such a prescription gives
    // neither a recall nor a reminder of open appointments.
    if (const qint64 units = intOr(r, "number_of_appointments", 0); units > 0) rf.units = int(units);
    rf.createdAt = timeOf(r, "created_at");
    f.prescriptions.append(rf);
  });
  forEachRowOfOffice(engine, QStringLiteral("appointment"), office, [&](const Json& a) {
    const auto id = idOf(a, "id");
    const auto patient = idOf(a, "patient_id");
    if (!id || !patient || flag(a, "deleted", false) || flag(a, "blocker", false)) return;
    AppointmentMailFacts af;
    af.id = *id;
    af.patientId = *patient;
    af.prescriptionId = idOf(a, "prescription_id");
    af.start = timeOf(a, "start");
    if (!af.start.isValid()) return;
    const QString status = lowerText(a, "status");
    af.tookPlace = status == QLatin1String("completed");
    // A merely requested appointment is treated like a cancelled one: it is not reminded of, and
    // it does not hold back a recall or review request.
    af.cancelled = cancelledStatus(status) || status == QLatin1String("requested");
    f.appointments.append(af);
  });
  // Bank transactions, dunning steps and invoices are read only when a notice could come of them.
  if (f.automation.wrongAmount && f.bankDataFresh) {
    struct Received {
      qint64 cents = 0;
      QDate last;
    };
    QHash<qint64, Received> received;
    forEachRowOfOffice(engine, QStringLiteral("bank_transaction"), office, [&](const Json& b) {
      const auto link = paidInvoiceOf(b);
      if (!link || !countsAsPayment(b)) return;
      Received& r = received[*link];
      // Several bookings for one invoice add up: 30.00 and 20.00 count as 50.00 received, dated by
      // the newest booking.
      r.cents += bookingCents(b);
      // The booking date counts first, then the value date, then the day the row was created. With
      // none of them readable the amount still counts, but the date stays as it was.
      std::optional<QDate> on = readableDate(b, "booking_date");
      if (!on) on = readableDate(b, "value_date");
      if (!on) on = readableDate(b, "created_at");
      if (on && *on > r.last) r.last = *on;
    });
    QHash<qint64, qint64> fees;
    forEachRowOfOffice(engine, QStringLiteral("invoice_dunning_step"), office, [&](const Json& s) {
      if (const auto inv = idOf(s, "invoice_id"); inv && !flag(s, "deleted", false)) fees[*inv] += intOr(s, "fee_cents", 0);
    });
    // Comes after the two passes above, because it needs the complete sums of payments and fees.
    // Invoices without a counted payment are passed over.
    forEachRowOfOffice(engine, QStringLiteral("invoice"), office, [&](const Json& inv) {
      const auto id = idOf(inv, "id");
      const auto patient = idOf(inv, "patient_id");
      if (!id || !patient || !received.contains(*id) || flag(inv, "deleted", false)) return;
      const QString status = lowerText(inv, "status");
      if ((status != QLatin1String("issued") && status != QLatin1String("paid")) ||
          lowerText(inv, "type") == QLatin1String("storno") || lowerText(inv, "payer_type") == QLatin1String("bg"))
        return;
      const Received& r = received[*id];
      // Fees are part of what is asked: 80.00 with a fee of 5.00 asks for 85.00, so a payment of
      // 80.00 is a partial one.
      f.payments.append({*id, *patient, intOr(inv, "total_cents", 0) + fees.value(*id), r.cents, r.last});
    });
  }
  forEachRowOfOffice(engine, QStringLiteral("patient_mail_occasion"), office, [&](const Json& t) {
    TakenOccasion taken;
    taken.kind = textOf(t, "kind");
    taken.patientId = idOf(t, "patient_id").value_or(0);
    taken.key = textOf(t, "occasion_key");
    // Without a readable day the key still counts as taken, but the pause between review requests
    // and the discarding of past reminders pass over this entry.
    taken.on = readableDate(t, "due_on").value_or(QDate());
    taken.sentEmailId = idOf(t, "sent_email_id").value_or(0);
    f.taken.append(taken);
  });
  return f;
}

PracticeMailPlan practiceMailPlanOf(Engine& engine, qint64 office, const QDateTime& now) {
  PracticeMailFacts facts = practiceMailFactsOf(engine, office, now);
  PracticeMailPlan plan;
  // Must come before the move below: the rules read facts.taken to leave out what was booked
  // already.
  plan.due = patientMailsDue(facts, berlinDay(now));
  plan.taken = std::move(facts.taken);
  return plan;
}

// State of a run between steps. `offices` is unset until the first step has listed them, which
// differs from an empty list. `practice` is the one being booked and refers to `release` and
// `files`, so it is declared after them and destroyed before them.
struct PatientMailRun::State {
  Engine& engine;
  QDateTime now;
  ReleaseHeldMail release;
  PatientMailFiles files;
  std::optional<qint64> onlyOffice;
  std::optional<QList<qint64>> offices;
  qsizetype nextOffice = 0;
  qint64 office = 0;
  std::unique_ptr<PracticeRun> practice;
  std::optional<std::pair<qint64, PracticeMailPlan>> provided;
  PatientMailRunSummary summary;
};

PatientMailRun::PatientMailRun(Engine& engine, const QDateTime& now, ReleaseHeldMail release,
                               PatientMailFiles files, std::optional<qint64> onlyOffice)
    : s_(new State{engine, now, std::move(release), std::move(files), onlyOffice, {}, 0, 0, {}, {}, {}}) {}
PatientMailRun::~PatientMailRun() = default;

const PatientMailRunSummary& PatientMailRun::summary() const { return s_->summary; }
const QDateTime& PatientMailRun::now() const { return s_->now; }

// Names the practice that the next step opens. Empty before the first step, while a practice is
// being booked and after the last one, so a plan is asked for only between two practices.
std::optional<qint64> PatientMailRun::planWanted() const {
  const State& s = *s_;
  if (!s.offices || s.practice || s.nextOffice >= s.offices->size()) return std::nullopt;
  return s.offices->at(s.nextOffice);
}

// Holds one plan at a time: a second call replaces the first. The next step that opens a practice
// uses it if the office matches and discards it otherwise.
void PatientMailRun::providePlan(qint64 office, PracticeMailPlan plan) {
  s_->provided.emplace(office, std::move(plan));
}

// The first call only lists the practices. Each later one opens a single practice or books one
// slice, so the caller can do other work in between. True means there is more to do.
bool PatientMailRun::step(int occasions) {
  State& s = *s_;
  if (!s.offices) {
    s.offices.emplace();
    for (const Json& officeRow : s.engine.serviceRows(QStringLiteral("office")))
      if (const auto office = idOf(officeRow, "id"); office && (!s.onlyOffice || *office == *s.onlyOffice))
        s.offices->append(*office);
  } else {
    // Each practice on its own: one that fails leaves the others to run.
    try {
      if (s.practice) {
        // At least one occasion per call: with 0 the practice would not move on and a caller
        // looping on step would not end.
        s.practice->bookSome(std::max(1, occasions), s.summary);
        if (s.practice->done()) s.practice.reset();
      } else if (s.nextOffice < s.offices->size()) {
        // Moved on before the work, so a practice that fails while its plan is made is not opened
        // again in this run.
        s.office = s.offices->at(s.nextOffice++);
        auto run = std::make_unique<PracticeRun>(s.engine, s.office, s.now, s.release, s.files);
        std::optional<PracticeMailPlan> plan;
        if (s.provided && s.provided->first == s.office) plan = std::move(s.provided->second);
        s.provided.reset();
        run->prepare(std::move(plan));
        // A practice with nothing due is let go at once, and the next step turns to the one after
        // it.
        if (!run->done()) s.practice = std::move(run);
      }
    } catch (const ApiError& e) {
      // Ends this practice for the run. Occasions not yet stored keep their keys free, so a later
      // run finds them if they are still due.
      s.practice.reset();
      ++s.summary.failedPractices;
      log(QStringLiteral("❌ patient mails: practice %1: %2").arg(s.office).arg(e.message));
    } catch (const std::exception& e) {
      s.practice.reset();
      ++s.summary.failedPractices;
      log(QStringLiteral("❌ patient mails: practice %1: %2").arg(s.office).arg(e.what()));
    }
  }
  // The totals are logged once nothing is left, and only if at least one mail was held, sent or
  // made as a letter.
  if (s.practice || s.nextOffice < s.offices->size()) return true;
  if (s.summary.held || s.summary.sent || s.summary.letters)
    log(QStringLiteral("📮 patient mails: %1 held, %2 sent, %3 letters")
            .arg(s.summary.held)
            .arg(s.summary.sent)
            .arg(s.summary.letters));
  return false;
}

PatientMailRunSummary runPatientMails(Engine& engine, const QDateTime& now, const ReleaseHeldMail& release,
                                      const PatientMailFiles& files) {
  PatientMailRun run(engine, now, release, files);
  // With the largest int as slice size, all due occasions of a practice form one slice and thus
  // share one commit if none of them fails.
  while (run.step(std::numeric_limits<int>::max())) {
  }
  return run.summary();
}

}  // namespace tolvane::backend
