/*
 * Answers two function calls of a practice user: one mails a written message to chosen patients,
 * the other asks patients for missing signatures, as a preview or for real. Both take names and
 * addresses from the request, but read each patient's row from the engine to decide whether that
 * patient belongs to the practice and may get mail. Every mail is built with its placeholders
 * filled, and beside it the unfilled texts meant for storage, then handed to the one shared
 * MailDelivery. The consent call also reads the practice's sent_email rows, so that a patient
 * asked recently is left out. Refusals come before the first mail; after that a problem with one
 * patient changes the counts and the loop goes on.
 */
#include "mail/MailingFunctions.h"

#include "auth/RateLimits.h"
#include "core/Log.h"
#include "mail/HeldMails.h"
#include "mail/MailDelivery.h"
#include "mail/MailRender.h"
#include "realtime/CalendarFeed.h"
#include "rest/Engine.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"

#include <QDateTime>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <memory>
#include <mutex>

namespace tolvane::backend {

namespace {

using namespace functionargs;


// A missing key, a null or a value of another type such as the string "true" gives the fallback.
// The fallback therefore decides what an absent flag means: an absent "newsletter_enabled" read
// with true counts as subscribed.
bool flagOf(const Json& row, const char* key, bool fallback) {
  return row.is_object() && row.contains(key) && row[key].is_boolean() ? row[key].get<bool>() : fallback;
}

QString escHtml(const QString& text) { return text.toHtmlEscaped(); }

// The text of a body of markup: breaks and block ends as line breaks, tags
// dropped, the common entities read.
QString plainOfHtml(const QString& html) {
  QString t = html;
  // These elements go with their content, and before the general tag removal, which would drop
  // only the tags and leave CSS or script text in the mail. [\s\S] is used because a dot does not
  // match line breaks.
  t.remove(QRegularExpression(QStringLiteral("<(style|script)\\b[\\s\\S]*?</\\1\\s*>"),
                              QRegularExpression::CaseInsensitiveOption));
  // Must run before all tags are dropped, or nothing would be left to show where a line ended.
  t.replace(QRegularExpression(QStringLiteral("<br\\s*/?>|</p>|</div>|</tr>|</li>|</h[1-6]>"),
                               QRegularExpression::CaseInsensitiveOption),
            QStringLiteral("\n"));
  // Comes before the entities are read: text such as "a &lt; b &gt; c" would otherwise turn into
  // something that looks like a tag and lose its middle.
  t.remove(QRegularExpression(QStringLiteral("<[^>]*>")));
  // "&amp;" is read last, so that "&amp;lt;" becomes the literal "&lt;" and is not decoded a
  // second time into "<".
  t.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "))
      .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
      .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
      .replace(QStringLiteral("&quot;"), QStringLiteral("\""))
      .replace(QStringLiteral("&#39;"), QStringLiteral("'"))
      .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  // Nested blocks such as "</p></div></td></tr>" yield several breaks in a row; three or more
  // shrink to one blank line.
  t.replace(QRegularExpression(QStringLiteral("\\n{3,}")), QStringLiteral("\n\n"));
  return t.trimmed();
}

// One line: a value the caller hands over never adds lines to a header.
QString oneLine(const QString& text) {
  QString t = text;
  // A whole run becomes one space, so "A\r\n\tB" reads "A B".
  t.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
  return t.trimmed();
}

// What the request says about one patient. A default one, with an empty address, stands for a
// patient the request gives no values for.
struct Recipient {
  QString email;
  QString firstName;
  QString lastName;
  bool formal = false;
  QStringList documents;
  QString appointment;
};

// The plain values the caller handed over, by patient id.
QHash<qint64, Recipient> recipientsOf(const Json& body) {
  QHash<qint64, Recipient> out;
  // No usable "recipients" is not refused here: the hash is empty, so a selection counts its
  // patients as failed for want of an address and a consent request finds nobody.
  if (!body.is_object() || !body.contains("recipients") || !body["recipients"].is_array()) return out;
  for (const Json& r : body["recipients"]) {
    const auto id = idOf(r, "patient_id");
    if (!id) continue;
    Recipient rec;
    rec.email = textOf(r, "email").trimmed();
    rec.firstName = oneLine(textOf(r, "first_name"));
    rec.lastName = oneLine(textOf(r, "last_name"));
    rec.formal = flagOf(r, "formal", false);
    // Entries that are not strings or are blank are dropped: ["A", " ", 5] leaves one document. An
    // empty list later means that this patient has nothing to sign.
    if (r.contains("documents") && r["documents"].is_array())
      for (const Json& d : r["documents"])
        if (d.is_string() && !oneLine(fromStd(d.get<std::string>())).isEmpty())
          rec.documents << oneLine(fromStd(d.get<std::string>()));
    rec.appointment = oneLine(textOf(r, "appointment"));
    // When a patient id occurs twice, the later entry replaces the earlier one.
    out.insert(*id, rec);
  }
  return out;
}

// Subject and body with the placeholders still in them; fillConsent fills a copy for each patient.
struct ConsentTemplate {
  QString subject;
  QString body;
};

// The wording used when the request brings no template for this form of address. The " am " before
// {{termin}} matters, because fillConsent removes exactly that phrase when there is no
// appointment.
ConsentTemplate defaultConsentTemplate(bool formal) {
  if (formal)
    return {QStringLiteral("Bitte unterschreiben Sie Ihre Unterlagen"),
            QStringLiteral("{{anrede}},\n\nfür Ihre Behandlung bei uns fehlen noch Ihre Unterschriften unter: "
                           "{{unterlagen}}.\n\nBitte unterschreiben Sie diese bei Ihrem nächsten Besuch am {{termin}} "
                           "oder antworten Sie uns auf diese E-Mail.\n\nVielen Dank!")};
  return {QStringLiteral("Bitte unterschreib deine Unterlagen"),
          QStringLiteral("{{anrede}},\n\nfür deine Behandlung bei uns fehlen noch deine Unterschriften unter: "
                         "{{unterlagen}}.\n\nBitte unterschreib sie bei deinem nächsten Besuch am {{termin}} "
                         "oder antworte uns auf diese E-Mail.\n\nVielen Dank!")};
}

QString fillConsent(QString text, const QString& greeting, const QString& documents, const QString& appointment) {
  // Has to precede the replacements below. Without an appointment, "Besuch am {{termin}} oder"
  // becomes "Besuch oder"; filled with an empty value it would read "Besuch am  oder". A template
  // that puts other words before {{termin}} keeps them and gets the empty value.
  if (appointment.trimmed().isEmpty()) text.remove(QStringLiteral(" am {{termin}}"));
  text.replace(QStringLiteral("{{anrede}}"), greeting);
  text.replace(QStringLiteral("{{unterlagen}}"), documents);
  text.replace(QStringLiteral("{{termin}}"), appointment);
  return text;
}

// Holds references to the engine and the delivery, so both must outlive the functions registered
// with it. It keeps no state between calls.
class Mailings {
 public:
  Mailings(Engine& engine, MailDelivery& delivery, MailingLimits limits)
      : engine_(engine), delivery_(delivery), limits_(limits) {}

  // Checks the whole request first, then walks the patients one by one and delivers each mail
  // before the next. Every patient ends in exactly one of sent, failed, skipped as unsubscribed or
  // skipped as postal, so the counts add up to the number of distinct ids.
  HttpReply sendSelection(const FunctionCall& call) {
    // The office id is tested here because the next lines dereference it; every later check
    // compares against this office and not against anything the request says.
    if (call.caller.role != Caller::Role::User || !call.caller.officeId)
      return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
    const qint64 office = *call.caller.officeId;
    const Json& body = call.body;
    if (!body.is_object() || !body.contains("patient_ids") || !body["patient_ids"].is_array())
      return refused(400, "invalid_request", "Die Anfrage nennt keine Patienten (patient_ids).");
    QList<qint64> ids;
    QSet<qint64> seen;
    for (const Json& v : body["patient_ids"]) {
      if (!v.is_number_integer()) return refused(400, "invalid_request", "Die Patienten (patient_ids) müssen ganze Zahlen sein.");
      const qint64 id = v.get<qint64>();
      // Drops duplicates but keeps the order of the request. [7, 7, 9] counts as two recipients,
      // and [7, 7] as a message to one patient, for the limits as well as for the single-patient
      // rules below.
      if (!seen.contains(id)) ids << id;
      seen.insert(id);
    }
    // Carries the limit itself, so that the caller can tell how many ids one request may hold.
    if (ids.size() > limits_.maxRecipients)
      return FunctionRegistry::jsonReply(400, Json{{"ok", false},
                                                   {"error", "too_many_recipients"},
                                                   {"message", "Too many recipients at once"},
                                                   {"limit", limits_.maxRecipients}});
    const QString subject = textOf(body, "subject").trimmed();
    const QString text = textOf(body, "body").trimmed();
    if (ids.isEmpty() || subject.isEmpty() || text.isEmpty())
      return refused(400, "invalid_request", "Die Anfrage braucht Patienten, einen Betreff und einen Text.");
    if (!practiceSendsMessages(engine_, office))
      return refused(409, "messaging_disabled", "Die Praxis versendet keine Nachrichten.");
    // The practice's mails of the hour, of every kind together (MailDelivery.h).
    if (delivery_.mailsLeftThisHour(office) < ids.size())
      return refused(429, "rate_limited", "Zu viele E-Mails in kurzer Zeit.");
    const bool html = flagOf(body, "is_html", false);
    // Only a message a person writes to one patient reaches one who
    // unsubscribed; a selection never does.
    const bool ignoreUnsubscribe = ids.size() == 1 && flagOf(body, "ignore_unsubscribe", false);
    // Anything but an object is treated as an empty one, so the lookups below and the metadata can
    // rely on an object.
    const Json context = body.contains("selection_context") && body["selection_context"].is_object()
                             ? body["selection_context"]
                             : Json::object();
    // The caller may give another count than the ids sent, for example 40 shown but 38 mailed. It
    // only fills {{anzahl_auswahl}} and has no effect on limits or results.
    QString selectionCount = QString::number(ids.size());
    if (context.contains("selection_count") && context["selection_count"].is_number_integer())
      selectionCount = QString::number(context["selection_count"].get<qint64>());
    const QString practiceName = oneLine(readableText(engine_.serviceRow(QStringLiteral("office"), office), "name"));
    const QHash<qint64, Recipient> recipients = recipientsOf(body);
    // One id for the whole call, written into the metadata of each of its mails, ties them
    // together.
    const QString batch = QUuid::createUuid().toString(QUuid::WithoutBraces);

    int sent = 0, failed = 0, skippedUnsubscribed = 0, skippedPostal = 0;
    for (const qint64 id : ids) {
      const Json patient = engine_.serviceRow(QStringLiteral("patient"), id);
      // Another practice's patient gets nothing and is not told apart from
      // a missing one.
      if (patient.is_null() || officeOf(patient) != office || flagOf(patient, "deleted", false)) {
        ++failed;
        continue;
      }
      // Tested before the unsubscribe flag: a patient with both counts as postal, and
      // ignore_unsubscribe does not lift this one.
      if (flagOf(patient, "postal_dispatch", false)) {
        ++skippedPostal;
        continue;
      }
      // A patient row without the flag counts as subscribed.
      if (!flagOf(patient, "newsletter_enabled", true) && !ignoreUnsubscribe) {
        ++skippedUnsubscribed;
        continue;
      }
      // value() gives a default Recipient for an id the request has no entry for; its empty
      // address is then caught by the check below.
      const Recipient r = recipients.value(id);
      if (!MailDelivery::usableAddress(r.email)) {
        ++failed;
        continue;
      }
      const QString gender = patientGender(patient);
      // The values are plain text here. Whether they need escaping depends on the place they go
      // to, which fill decides.
      const std::pair<const char*, QString> values[] = {
          {"{{anrede_lieb}}", informalGreetingWord(gender)},
          {"{{anrede_formell}}", greetingOf(true, gender, r.firstName, r.lastName)},
          {"{{patient_vollname}}", (r.firstName + QLatin1Char(' ') + r.lastName).trimmed()},
          {"{{patient_vorname}}", r.firstName},
          {"{{patient_nachname}}", r.lastName},
          {"{{praxis_name}}", practiceName},
          {"{{anzahl_auswahl}}", selectionCount},
          {"{{statistik_zeitraum}}", oneLine(textOf(context, "time_range_label"))},
          {"{{statistik_altersgruppe}}", oneLine(textOf(context, "age_group_label"))},
          {"{{statistik_geschlecht}}", oneLine(textOf(context, "gender_label"))},
      };
      // Only the inserted values are escaped, never the text around them, so the writer's own
      // markup survives while a name like "A & B" enters HTML as "A &amp; B". Subject and plain
      // text take the values unescaped.
      auto fill = [&](QString t, bool escape) {
        for (const auto& [placeholder, value] : values)
          t.replace(QLatin1String(placeholder), escape ? escHtml(value) : value);
        return t;
      };
      MailDelivery::DirectMail mail;
      mail.office = office;
      mail.patientId = id;
      // A message a person writes to one patient is no selection mail.
      mail.kind = ignoreUnsubscribe ? QStringLiteral("patient_message") : QStringLiteral("statistics_direct_send");
      mail.to = r.email;
      // Folded after filling, because the subject itself can hold a line break too.
      mail.subject = oneLine(fill(subject, false));
      if (html) {
        mail.htmlContent = fill(text, true);
        // Made from the filled markup; plainOfHtml turns the entities fill wrote back into plain
        // characters, so the text alternative shows "A & B" again.
        mail.text = plainOfHtml(mail.htmlContent);
        // The stored fields get the text with its placeholders unfilled, so names from the request
        // do not enter them.
        mail.storedHtmlContent = text;
        mail.storedText = plainOfHtml(text);
      } else {
        mail.text = fill(text, false);
        mail.storedText = text;
      }
      mail.storedSubject = subject;
      // The value as the patient's row holds it, not the address from the request that the mail
      // goes to.
      mail.storedRecipient = patient.contains("email") ? patient["email"] : Json();
      mail.metadata = Json{{"batch_id", toStd(batch)}, {"is_html", html}, {"selection_context", context}};
      if (ignoreUnsubscribe) mail.metadata["ignore_unsubscribe"] = true;
      // Depends on the number of distinct ids, not on ignore_unsubscribe: a selection of one
      // patient can carry appointments too, a larger one never does.
      if (ids.size() == 1) {
        const QList<CalendarFeedEvent> events = calendarEventsOf(office, id, body, practiceName);
        if (!events.isEmpty()) {
          mail.attachments.append({QStringLiteral("Termine.ics"), QStringLiteral("text/calendar; charset=utf-8"),
                                   calendarFeedIcs(events, QDateTime::currentDateTimeUtc())});
          // Lists the appointments that made it into the attachment, which can be fewer than the
          // request named.
          Json named = Json::array();
          for (const CalendarFeedEvent& e : events) named.push_back(e.appointmentId);
          mail.metadata["calendar_appointment_ids"] = named;
        }
      }
      const MailDelivery::DirectOutcome outcome = delivery_.deliverNow(call, QStringLiteral("send_selection_email"), mail);
      if (outcome.delivered) {
        ++sent;
      } else {
        ++failed;
      }
    }
    const int skipped = skippedUnsubscribed + skippedPostal;
    log(QStringLiteral("📨 local backend: selection e-mail: %1 sent, %2 skipped, %3 failed").arg(sent).arg(skipped).arg(failed));
    // "ok" needs at least one sent mail and no failure: 3 sent and 2 skipped is ok, while 5
    // skipped and none sent is not.
    return ok(Json{{"ok", sent > 0 && failed == 0},
                   {"sent", sent},
                   {"skipped", skipped},
                   {"failed", failed},
                   {"skipped_unsubscribed", skippedUnsubscribed},
                   {"skipped_postal", skippedPostal}});
  }

  // The calendar events of a message to one patient that names
  // appointments ("calendar_appointment_ids"): those of that patient and
  // practice that are not deleted or cancelled; any other id is left out.
  QList<CalendarFeedEvent> calendarEventsOf(qint64 office, qint64 patientId, const Json& body,
                                            const QString& practiceName) {
    QList<CalendarFeedEvent> out;
    if (!body.contains("calendar_appointment_ids") || !body["calendar_appointment_ids"].is_array()) return out;
    QSet<qint64> seen;
    for (const Json& v : body["calendar_appointment_ids"]) {
      // Unlike patient_ids, a wrong entry here is passed over and does not refuse the request.
      if (!v.is_number_integer() || seen.contains(v.get<qint64>())) continue;
      const qint64 appointmentId = v.get<qint64>();
      seen.insert(appointmentId);
      const Json a = engine_.serviceRow(QStringLiteral("appointment"), appointmentId);
      // The patient is compared as well as the office, so an appointment of another patient of the
      // same practice cannot get into this mail. The prefix test covers every status that begins
      // with "canceled".
      if (a.is_null() || officeOf(a) != office || idOf(a, "patient_id") != patientId || flagOf(a, "deleted", false) ||
          textOf(a, "status").startsWith(QLatin1String("canceled")))
        continue;
      const QDateTime start = QDateTime::fromString(textOf(a, "start"), Qt::ISODateWithMs);
      const QDateTime end = QDateTime::fromString(textOf(a, "end"), Qt::ISODateWithMs);
      if (!start.isValid() || !end.isValid()) continue;
      // Grows from "Termin" over "Termin bei <practice>" to "Termin bei <practice> (<first
      // name>)", depending on which names can be read.
      QString summary = practiceName.isEmpty() ? QStringLiteral("Termin") : QStringLiteral("Termin bei ") + practiceName;
      if (const auto therapist = idOf(a, "therapist_id")) {
        const QString name = oneLine(readableText(engine_.serviceRow(QStringLiteral("therapist"), *therapist), "first_name"));
        if (!name.isEmpty()) summary += QStringLiteral(" (") + name + QLatin1Char(')');
      }
      out.append({appointmentId, start.toUTC(), end.toUTC(), summary});
    }
    return out;
  }

  // Preview and send share the same checks and the same sorting of patients into groups, so the
  // preview's counts follow the rules of a real run. Preview returns before anything is delivered;
  // send handles one batch per call and reports how many are left.
  HttpReply requestConsents(const FunctionCall& call) {
    if (call.caller.role != Caller::Role::User || !call.caller.officeId)
      return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
    const qint64 office = *call.caller.officeId;
    const QString mode = textOf(call.body, "mode");
    if (mode != QLatin1String("preview") && mode != QLatin1String("send"))
      return refused(400, "invalid_request", "Der Modus muss preview oder send sein.");
    if (!practiceSendsMessages(engine_, office))
      return refused(409, "messaging_disabled", "Die Praxis versendet keine Nachrichten.");
    // Index 0 is the informal form, 1 the formal one; an empty slot means the default template.
    std::optional<ConsentTemplate> overrides[2];
    if (call.body.contains("templates")) {
      const Json& t = call.body["templates"];
      if (!t.is_object()) return refused(400, "invalid_request", "Die Vorlagen (templates) müssen ein Objekt sein.");
      for (auto it = t.begin(); it != t.end(); ++it) {
        const bool formal = it.key() == "formal";
        if (!formal && it.key() != "informal") return refused(400, "invalid_request", "Diese Anrede ist unbekannt.");
        const QString s = oneLine(textOf(it.value(), "subject"));
        const QString b = textOf(it.value(), "body_text").trimmed();
        // Measured after trimming; 300 and 20000 characters are still accepted. One bad template
        // refuses the whole request, before any mail goes out.
        if (s.isEmpty() || b.isEmpty() || s.size() > 300 || b.size() > 20000)
          return refused(400, "invalid_request", "Betreff und Text fehlen oder sind zu lang.");
        overrides[formal ? 1 : 0] = ConsentTemplate{s, b};
      }
    }
    auto templateOf = [&](bool formal) {
      return overrides[formal ? 1 : 0] ? *overrides[formal ? 1 : 0] : defaultConsentTemplate(formal);
    };

    const QHash<qint64, Recipient> recipients = recipientsOf(call.body);
    QList<qint64> ids = recipients.keys();
    // A QHash gives its keys in no fixed order. Sorting makes the batch and the preview's sample
    // patient predictable: lowest id first.
    std::sort(ids.begin(), ids.end());
    const QSet<qint64> recent = recentlyRequested(office);
    int missing = 0, noEmail = 0, postal = 0, unsubscribed = 0, recently = 0;
    QList<qint64> sendable;
    for (const qint64 id : ids) {
      const Recipient& r = recipients[id];
      // Patients without open documents, like those of another practice below, appear in no count
      // at all.
      if (r.documents.isEmpty()) continue;
      const Json patient = engine_.serviceRow(QStringLiteral("patient"), id);
      if (patient.is_null() || officeOf(patient) != office || flagOf(patient, "deleted", false)) continue;
      ++missing;
      // The first reason that applies wins, so each patient is counted once and missing equals the
      // sum of the other groups: 10 missing may be 1 without address, 2 postal, 1 unsubscribed, 3
      // recent and 3 sendable.
      if (!MailDelivery::usableAddress(r.email)) ++noEmail;
      else if (flagOf(patient, "postal_dispatch", false)) ++postal;
      else if (!flagOf(patient, "newsletter_enabled", true)) ++unsubscribed;
      else if (recent.contains(id)) ++recently;
      else sendable << id;
    }
    Json answer{{"ok", true},          {"missing", missing}, {"sendable", sendable.size()},
                {"no_email", noEmail}, {"postal", postal},   {"unsubscribed", unsubscribed},
                {"recently_requested", recently}};

    auto greetingFor = [&](qint64 id, const Recipient& r) {
      const QString gender = patientGender(engine_.serviceRow(QStringLiteral("patient"), id));
      // The formal greeting already includes the name; the informal one is a word plus the first
      // name, trimmed for the case that the first name is empty.
      return r.formal ? greetingOf(true, gender, r.firstName, r.lastName)
                      : (informalGreetingWord(gender) + QLatin1Char(' ') + r.firstName).trimmed();
    };
    if (mode == QLatin1String("preview")) {
      Json samples = Json::array();
      // At most one sample for each form of address, filled with the values of the first sendable
      // patient who uses it; a form nobody uses gives no sample.
      for (const bool formal : {true, false}) {
        int count = 0;
        std::optional<qint64> first;
        for (const qint64 id : sendable)
          if (recipients[id].formal == formal) {
            ++count;
            if (!first) first = id;
          }
        if (!first) continue;
        const Recipient& r = recipients[*first];
        const ConsentTemplate t = templateOf(formal);
        const QString greeting = greetingFor(*first, r);
        const QString documents = r.documents.join(QStringLiteral(", "));
        samples.push_back(Json{{"form", formal ? "formal" : "informal"},
                               {"count", count},
                               {"patient_name", toStd((r.firstName + QLatin1Char(' ') + r.lastName).trimmed())},
                               {"recipient_email", toStd(r.email)},
                               {"subject", toStd(fillConsent(t.subject, greeting, documents, r.appointment))},
                               {"body_text", toStd(fillConsent(t.body, greeting, documents, r.appointment))},
                               // No patient portal answers here: the mail carries no link.
                               {"cta_message", ""},
                               {"cta_label", ""},
                               {"greeting", toStd(greeting)},
                               {"documents", toStd(documents)},
                               {"appointment", toStd(r.appointment)},
                               {"subject_template", toStd(t.subject)},
                               {"body_template", toStd(t.body)}});
      }
      answer["samples"] = samples;
      return ok(answer);
    }

    int sent = 0, failed = 0;
    // With 45 sendable and a batch size of 20, this call tries 20 and reports 25 remaining.
    const int batch = std::min<int>(int(sendable.size()), limits_.batchSize);
    for (int i = 0; i < batch; ++i) {
      const qint64 id = sendable[i];
      const Recipient& r = recipients[id];
      const Json patient = engine_.serviceRow(QStringLiteral("patient"), id);
      const ConsentTemplate t = templateOf(r.formal);
      const QString greeting = greetingFor(id, r);
      const QString documents = r.documents.join(QStringLiteral(", "));
      MailDelivery::DirectMail mail;
      mail.office = office;
      mail.patientId = id;
      mail.kind = QStringLiteral("consent_request");
      mail.to = r.email;
      mail.subject = oneLine(fillConsent(t.subject, greeting, documents, r.appointment));
      mail.text = fillConsent(t.body, greeting, documents, r.appointment);
      // As with the selection mails, the template is what goes into the stored fields, not the
      // filled text with greeting and documents.
      mail.storedSubject = t.subject;
      mail.storedText = t.body;
      mail.storedRecipient = patient.contains("email") ? patient["email"] : Json();
      mail.metadata = Json{{"formal", r.formal}};
      const auto outcome = delivery_.deliverNow(call, QStringLiteral("request_patient_consents"), mail);
      outcome.delivered ? ++sent : ++failed;
    }
    answer["sent"] = sent;
    answer["failed"] = failed;
    // Counts only patients not tried in this call; a failed one shows up under failed and not
    // here.
    answer["remaining"] = int(sendable.size()) - batch;
    // Replaces the true set above. A run with nobody to write to stays ok, unlike an empty result
    // of sendSelection.
    answer["ok"] = failed == 0;
    log(QStringLiteral("📨 local backend: consent requests: %1 sent, %2 failed, %3 remaining")
            .arg(sent)
            .arg(failed)
            .arg(int(sendable.size()) - batch));
    return ok(answer);
  }

 private:
  // The patients a delivered consent request went to within the pause.
  QSet<qint64> recentlyRequested(qint64 office) {
    QSet<qint64> out;
    // The pause in microseconds. The cast comes first so that the whole product is computed in 64
    // bits: 30 days are 2,592,000,000,000, far beyond a 32-bit int.
    const qint64 since = nowMicros() - qint64(limits_.requestPauseDays) * 24 * 3600 * 1000000;
    const QString cutoff = timestampText(since);
    for (const Json& row : engine_.serviceRowsOfOffice(QStringLiteral("sent_email"), office)) {
      if (textOf(row, "template_identifier") != QLatin1String("consent_request")) continue;
      // A request that was not delivered, or whose row is deleted, does not start the pause, so
      // that patient can be asked again at once.
      if (textOf(row, "status") != QLatin1String("sent") || flagOf(row, "deleted", false)) continue;
      // Both texts are the server's own UTC stamps: they sort as they read.
      if (textOf(row, "sent_at") < cutoff) continue;
      if (const auto id = idOf(row, "patient_id")) out.insert(*id);
    }
    return out;
  }

  Engine& engine_;
  MailDelivery& delivery_;
  MailingLimits limits_;
};

}  // namespace

// Both registered functions share one Mailings object, which lives as long as either of them is
// kept. The engine and the delivery are held by reference only and must outlive the registry's
// entries; the limits are copied and fixed from here on.
void installMailingFunctions(FunctionRegistry& functions, Engine& engine, MailDelivery& delivery, MailingLimits limits) {
  auto mailings = std::make_shared<Mailings>(engine, delivery, limits);
  functions.add(QStringLiteral("send_selection_email"),
                FunctionEntry{[mailings](const FunctionCall& c) { return mailings->sendSelection(c); }});
  functions.add(QStringLiteral("request_patient_consents"),
                FunctionEntry{[mailings](const FunctionCall& c) { return mailings->requestConsents(c); }});
}

}  // namespace tolvane::backend
