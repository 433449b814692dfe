/*
 * Builds the list of default templates from two compiled-in tables, picks the text a practice or
 * message shows, and adds the defaults a practice lacks. Text selection compares a stored body
 * with the shipped ones: an unchanged body follows the wanted form of address, an edited one is
 * shown as it is. Seeding runs in a fixed order: find the practice, read its rows, work out what
 * is missing, then write it. Reading and writing are not one step, so the writer itself must cope
 * with rows that appear in between.
 */
#include "data/services/DefaultEmailTemplates.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "model/Communication.h"
#include "model/DefaultTemplateBodies.h"
#include "model/Salutations.h"

#include <QRegularExpression>
#include <QSet>

#include <array>
#include <string_view>

namespace tolvane {

namespace {

// Titles and bodies are joined by index alone, so a swapped entry would give a template another
// one's text; this check turns that into a build error. The comparison uses string views because
// comparing the raw pointers would compare addresses.
constexpr bool bodiesFollowTitleTable() {
  for (std::size_t i = 0; i < kDefaultBodies.size(); ++i) {
    if (std::string_view(kDefaultBodies[i].identifier) != std::string_view(kDefaultTemplateTitles[i].first))
      return false;
  }
  return true;
}
static_assert(kDefaultBodies.size() == kDefaultTemplateTitles.size(), "one body per default template");
static_assert(bodiesFollowTitleTable(), "the bodies must follow the identifier and title table");

const QString kTemplatesTable = QString::fromLatin1(EmailTemplate::kTable);

// Collects the text values of one column. Rows that are no objects and values that are missing or
// null are passed over, and an answer that is no array gives the empty set.
QSet<QString> textValues(const Json& rows, const char* column) {
  QSet<QString> out;
  if (!rows.is_array()) return out;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    const auto it = row.find(column);
    if (it != row.end() && it->is_string()) out.insert(fromStd(it->get<std::string>()));
  }
  return out;
}

}  // namespace

const QList<DefaultEmailTemplate>& defaultEmailTemplates() {
  // The list is built on the first call and kept until the program ends, so the returned reference
  // stays valid. Initialising a local static is thread-safe.
  static const QList<DefaultEmailTemplate> list = [] {
    QList<DefaultEmailTemplate> l;
    for (std::size_t i = 0; i < kDefaultBodies.size(); ++i) {
      l.append(DefaultEmailTemplate{QString::fromUtf8(kDefaultTemplateTitles[i].first),
                                    QString::fromUtf8(kDefaultTemplateTitles[i].second),
                                    QString::fromUtf8(kDefaultBodies[i].informal),
                                    QString::fromUtf8(kDefaultBodies[i].formal)});
    }
    return l;
  }();
  return list;
}

std::optional<DefaultEmailTemplate> defaultTemplateForTitle(const QString& title) {
  for (const DefaultEmailTemplate& t : defaultEmailTemplates())
    if (t.title == title) return t;
  return std::nullopt;
}

QString effectiveTemplateText(const DefaultEmailTemplate& fallback, const QList<EmailTemplate>& stored, bool formal) {
  const QString shipped = formal ? fallback.formalBody : fallback.informalBody;
  // A stored row still holding a shipped text shows the text of the form of
  // address: the practice starts with the informal one stored.
  const auto own = [&](const EmailTemplate& t) {
    // Example: a practice that still stores the informal birthday text gets the formal one when
    // `formal` is true. After an edit its own text is returned for both forms.
    return isShippedTemplateBody(fallback.identifier.toStdString(), t.body.toStdString()) ? shipped : t.body;
  };
  // Two separate passes let an identifier match win wherever it stands: if the first row matches
  // by title and the second by identifier, the second is used.
  for (const EmailTemplate& t : stored)
    if (!t.deleted && t.identifier == fallback.identifier) return own(t);
  for (const EmailTemplate& t : stored)
    if (!t.deleted && t.title == fallback.title) return own(t);
  return shipped;
}

QString storedTemplateText(const EmailTemplate& stored, bool formal) {
  std::optional<DefaultEmailTemplate> shipped = defaultEmailTemplate(stored.identifier.trimmed());
  // The title is tried only when the identifier names no default. If neither does, the body is
  // returned unchanged, as there is no other form to switch to.
  if (!shipped) shipped = defaultTemplateForTitle(stored.title);
  if (!shipped || !isShippedTemplateBody(shipped->identifier.toStdString(), stored.body.toStdString()))
    return stored.body;
  return formal ? shipped->formalBody : shipped->informalBody;
}

bool isHtmlTemplateText(const QString& text) {
  // The pattern is compiled once and may match anywhere: "Hallo <b>Anna</b>" is HTML, while "a <
  // b" and "<3" are not, since a letter must follow the bracket directly.
  static const QRegularExpression tag(QString::fromLatin1(kHtmlTagPattern));
  return tag.match(text.trimmed()).hasMatch();
}

QString practiceTemplateText(const DefaultEmailTemplate& fallback, const QList<EmailTemplate>& stored,
                             const std::optional<QString>& patientSalutation) {
  // An unset salutation takes the informal text, like every value that does not parse as formal.
  return effectiveTemplateText(fallback, stored, parseSalutation(patientSalutation) == Salutation::formal);
}

std::optional<DefaultEmailTemplate> defaultEmailTemplate(const QString& identifier) {
  for (const auto& t : defaultEmailTemplates())
    if (t.identifier == identifier) return t;
  return std::nullopt;
}

QString templateDisplayName(const QString& identifier) {
  const QString id = identifier.trimmed();
  if (const std::optional<DefaultEmailTemplate> known = defaultEmailTemplate(id)) return known->title;
  return messageKindLabel(id);
}

QString coPaymentRequestDocumentTitle(const DateTime& date) {
  // Converting comes before reading the day: late in the evening in UTC it can already be the next
  // day locally. Padding then turns day 3 into "03".
  const DateTime local = date.toLocal();
  return QStringLiteral("Zahlungsaufforderung Zuzahlung vom %1.%2.%3")
      .arg(local.day(), 2, 10, QLatin1Char('0'))
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.year(), 4, 10, QLatin1Char('0'));
}

QList<EmailTemplate> missingDefaultEmailTemplates(qint64 officeId, const Json& existingRows) {
  const QSet<QString> identifiers = textValues(existingRows, "identifier");
  const QSet<QString> titles = textValues(existingRows, "title");
  QList<EmailTemplate> out;
  for (const auto& d : defaultEmailTemplates()) {
    // One match is enough to skip a default. A practice's own template titled "Geburtstagsgruß"
    // blocks that default even under another identifier.
    if (identifiers.contains(d.identifier) || titles.contains(d.title)) continue;
    EmailTemplate t;
    t.officeId = officeId;
    t.identifier = d.identifier;
    t.title = d.title;
    // Storing the informal text does not fix the form of address, because effectiveTemplateText()
    // swaps an unchanged body when the formal one is wanted.
    t.body = d.informalBody;
    t.deleted = false;
    out.append(t);
  }
  return out;
}

EmailTemplateWriter backendEmailTemplateWriter(QPointer<BackendClient> client) {
  return ownedCoroutine([client](QList<EmailTemplate> templates) -> QCoro::Task<void> {
    // The inner coroutine takes client and templates as parameters, since parameters are copied
    // into its frame. Captures would stay in the closure object, which may be gone when the
    // coroutine resumes.
    return [](QPointer<BackendClient> client, QList<EmailTemplate> templates) -> QCoro::Task<void> {
      if (!client) throw std::runtime_error("backend client is gone");
      Json rows = Json::array();
      for (const auto& t : templates) {
        Json row = t.toJson();
        row.erase("id");  // the backend gives the id
        rows.push_back(std::move(row));
      }
      try {
        // Existing rows are ignored, not overwritten; otherwise a late seed could replace a text
        // the practice has edited since the read.
        const PostgrestQuery query = client->from(kTemplatesTable)
                                         .upsert(std::move(rows), QStringLiteral("office_id,identifier"),
                                                 /*ignoreDuplicates=*/true);
        QCoro::Task<Json> writing = query.execute();
        co_await std::move(writing);
      } catch (const PostgrestException& e) {
        // Another device wrote the same default first: nothing is left to do.
        if (e.code() != QLatin1String("23505")) throw;
      }
    }(client, std::move(templates));
  });
}

QCoro::Task<void> seedDefaultEmailTemplates(EmailTemplateSeeding seeding) {
  try {
    if (!seeding.currentOfficeId) throw std::runtime_error("no current practice");
    QCoro::Task<qint64> officeLookup = seeding.currentOfficeId();
    const qint64 officeId = co_await std::move(officeLookup);
    // Checked after the lookup, because the client can be destroyed while that is awaited.
    if (!seeding.client) throw std::runtime_error("backend client is gone");
    // A filter on deletion here would bring back a default whose title the practice had removed
    // under another identifier.
    const PostgrestQuery query = seeding.client->from(kTemplatesTable)
                                     .select(QStringLiteral("identifier,title"))
                                     .eq(QStringLiteral("office_id"), officeId);
    QCoro::Task<Json> reading = query.execute();
    const Json existing = co_await std::move(reading);
    const QList<EmailTemplate> missing = missingDefaultEmailTemplates(officeId, existing);
    // With nothing missing it ends here, so repeated runs neither write nor log success.
    if (missing.isEmpty()) co_return;
    EmailTemplateWriter write = seeding.write ? seeding.write : backendEmailTemplateWriter(seeding.client);
    QCoro::Task<void> writing = write(missing);
    co_await std::move(writing);
    log(QStringLiteral("✅ Default E-Mail Vorlagen erstellt."));
  } catch (...) {
    // C++ exceptions carry no stack trace; the line holds the error alone.
    log(QStringLiteral("⚠️ Default E-Mail Vorlagen konnten nicht erstellt werden: ") +
        exceptionText(std::current_exception()));
  }
}

}  // namespace tolvane
