/*
 * Turns a patient id into a printable birthday PDF in two separate stages. Loading is asynchronous
 * and gathers the rows, the template and the logo into one BirthdayLetterData. Text and layout
 * then work synchronously on that struct alone, so they need no client. The office id comes from
 * the patient row, which is why the reads run one after the other. A missing patient or office
 * ends the load with no data, while a missing template or logo only leaves its field empty.
 */
#include "communication/letters/BirthdayLetter.h"

#include "communication/LetterPages.h"
#include "communication/letters/LetterImages.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/services/DefaultEmailTemplates.h"
#include "documents/PdfLayoutContext.h"
#include "model/FieldCipher.h"
#include "model/DefaultTemplateBodies.h"
#include "model/Salutations.h"

#include <QRegularExpression>

namespace tolvane::communication {

namespace {

// The arguments are taken by value because a coroutine keeps its own copies across co_await, where
// a reference could dangle. The table name is used twice, for the query and for decrypting the
// row.
QCoro::Task<std::optional<Json>> oneRow(QPointer<BackendClient> client, QString table, qint64 id) {
  if (!client) co_return std::nullopt;
  QCoro::Task<Json> reading = client->from(table).select().eq(QStringLiteral("id"), id).maybeSingle().execute();
  const Json row = co_await std::move(reading);
  if (row.is_null() || !row.is_object()) co_return std::nullopt;
  co_return FieldCipher::instance().decryptRow(table, row);
}

}  // namespace

// An exception from any of the reads, the logo included, lands in the one catch: it is logged and
// the caller gets nullopt, never a half-filled struct.
QCoro::Task<std::optional<BirthdayLetterData>> loadBirthdayLetterData(QPointer<BackendClient> client, qint64 patientId) {
  try {
    QCoro::Task<std::optional<Json>> patientRead = oneRow(client, QStringLiteral("patient"), patientId);
    const std::optional<Json> patient = co_await std::move(patientRead);
    if (!patient) co_return std::nullopt;
    BirthdayLetterData data;
    data.patient = Patient::fromJson(*patient);
    QCoro::Task<std::optional<Json>> officeRead = oneRow(client, QStringLiteral("office"), data.patient.officeId);
    const std::optional<Json> office = co_await std::move(officeRead);
    // The client is a QPointer and can become null while the read is suspended, so it is tested
    // again before the next line dereferences it.
    if (!office || !client) co_return std::nullopt;
    data.office = Office::fromJson(*office);
    QCoro::Task<Json> templateRead = client->from(QStringLiteral("email_templates"))
                                         .select(QStringLiteral("body"))
                                         .eq(QStringLiteral("office_id"), data.patient.officeId)
                                         .eq(QStringLiteral("identifier"), QStringLiteral("birthday"))
                                         .eq(QStringLiteral("deleted"), false)
                                         .execute();
    const Json templates = co_await std::move(templateRead);
    if (templates.is_array())
      for (const Json& row : templates) {
        // The first body that is a string with visible text wins. It is stored untrimmed, and
        // without such a row templateBody stays unset, which leads to the built-in text later.
        const auto body = row.find("body");
        if (body == row.end() || !body->is_string()) continue;
        const QString text = QString::fromStdString(body->get<std::string>());
        if (!text.trimmed().isEmpty()) {
          data.templateBody = text;
          break;
        }
      }
    QCoro::Task<std::optional<QByteArray>> logoRead =
        loadDocumentImage(client, data.office.invoiceLogoUrl.value_or(QString()));
    data.logo = (co_await std::move(logoRead)).value_or(QByteArray());
    co_return data;
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Geburtstagsbrief: Daten nicht geladen: ") + QString::fromUtf8(e.what()));
  }
  co_return std::nullopt;
}

// Picks the wording first and fills the placeholders last, so stored and built-in texts go through
// the same replacement. With neither available, the text passed on is empty.
QString birthdayLetterText(const BirthdayLetterData& data) {
  QString text;
  // The shipped text as the practice starts with it stored is no wording of
  // its own: the letter takes the form of address of its patient.
  if (data.templateBody && !data.templateBody->trimmed().isEmpty() &&
      !isShippedTemplateBody("birthday", data.templateBody->toStdString())) {
    text = *data.templateBody;
  } else if (const std::optional<DefaultEmailTemplate> fallback = defaultEmailTemplate(QStringLiteral("birthday"))) {
    const Salutation form = resolveSalutation(data.office.patientSalutation, data.patient.salutation.toOptional());
    text = form == Salutation::formal ? fallback->formalBody : fallback->informalBody;
  }
  // A name of blanks only counts as missing, so the letter then speaks of "Ihre Praxis".
  const QString name = data.office.name.value_or(QString()).trimmed();
  return fillLetterPlaceholders(data.patient, name.isEmpty() ? QStringLiteral("Ihre Praxis") : name, text);
}

QStringList letterParagraphs(const QString& text) {
  // \s* also matches line breaks, so a run of several blank lines is one separator, and a line
  // holding only spaces counts as blank. Single breaks stay inside their paragraph: "Hallo\n
  // \nAlles Gute\nIhr Team" gives "Hallo" and "Alles Gute\nIhr Team".
  static const QRegularExpression blankLine(QStringLiteral("\\n\\s*\\n"));
  QStringList out;
  for (const QString& paragraph : text.split(blankLine)) {
    const QString trimmed = paragraph.trimmed();
    if (!trimmed.isEmpty()) out << trimmed;
  }
  return out;
}

LetterDocument birthdayLetterDocument(const BirthdayLetterData& data, bool letterhead) {
  // Asking for the letterhead overrides the practice's stationery setting; without it the setting
  // decides.
  const bool ownStationery = letterhead ? false : data.office.usesOwnLetterStationery;
  const documents::PdfLayoutContext context =
      documents::PdfLayoutContext::create(withOwnLetterStationery(data.office, ownStationery), data.logo);
  const Patient* patient = &data.patient;
  const QStringList recipient = {recipientTitleLine(patient), recipientNameLine(patient, data.patient.id.value_or(0), nullptr),
                                 recipientStreetLine(patient, nullptr), recipientCityLine(patient, nullptr)};
  documents::PdfPageRun run;
  run.theme = context.pageTheme();
  run.body = birthdayLetterPage(context, recipient, letterParagraphs(birthdayLetterText(data)));
  // The callback holds its own copy of the context, so it does not depend on the lifetime of the
  // local one.
  run.footer = [context](int page, int count) { return birthdayLetterFooter(context, page, count); };
  const QByteArray pdf = documents::writePdfDocument({QStringLiteral("Geburtstagsgruß"), {run}});
  return {pdf, QStringLiteral("geburtstagsgruss_%1.pdf").arg(data.patient.id.value_or(0))};
}

}  // namespace tolvane::communication
