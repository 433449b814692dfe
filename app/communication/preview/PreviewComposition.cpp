/*
 * Composes the data a branded mail preview is drawn from. Placeholders are filled with sample
 * values or the practice's own, the text is cut into text, table and callout blocks, and the
 * practice's details, brand colour and footer note are added. buildTemplatePreview runs this whole
 * path and ends in composeBrandedEmail, which can also be given finished blocks. Apart from
 * constant samples and patterns nothing is kept between calls.
 */
#include "communication/preview/PreviewComposition.h"

#include "communication/preview/MailHtml.h"
#include "model/Communication.h"

#include <QRegularExpression>
#include <QStringList>

#include <algorithm>

namespace tolvane::communication {

namespace {

// The sample values have no entry for this marker, so it survives applySampleValues unless an
// override names it, and is resolved when the blocks are built.
constexpr const char* kTasks = "{{aufgaben}}";
// These strings are built during start-up, so a static initialiser in another source file must not
// call the sample functions.
const QString kSampleFirst = QStringLiteral("Jonas");
const QString kSampleLast = QStringLiteral("Berger");
const QString kSampleTherapist = QStringLiteral("Tina Hoffmann");
const QString kSamplePractice = QStringLiteral("Praxis am Park");

bool inKeys(const QString& key, std::initializer_list<const char*> keys) {
  for (const char* k : keys)
    if (key == QLatin1String(k)) return true;
  return false;
}
// Decides on the footer note only when composeBrandedEmail is not told explicitly whether the mail
// is about appointments.
bool isAppointmentMailKey(const QString& key) {
  return inKeys(key, {"new_appointments", "appointment_changes", "appointment_reminder", "open_appointments_reminder",
                      "booking_decision"});
}
bool isInvoiceMailKey(const QString& key) {
  return inKeys(key, {"invoice", "invoice_reminder", "invoice_dunning", "invoice_wrong_amount", "invoice_overpaid"});
}

// Finds a closing phrase anywhere in a paragraph and in any case. "ü" and "u" are both accepted,
// but the "ß" is required, so "Grüsse" does not match.
const QRegularExpression& closingPhrasePattern() {
  static const QRegularExpression pattern(
      QStringLiteral("(viele gr[üu]ße|mit freundlichen gr[üu]ßen|herzliche gr[üu]ße|beste gr[üu]ße|liebe gr[üu]ße|"
                     "dein team|euer team|danke und|mfg)"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern;
}

// Two or more line breaks separate paragraphs. Where buildBodyBlocks joins them again it uses
// exactly two, so longer gaps shrink.
QStringList paragraphsOf(const QString& text) { return text.split(QRegularExpression(QStringLiteral("\\n{2,}"))); }

// Collects the blocks while a body is cut up. appendText may run twice, before and after the
// appointment table; `placed` carries over between the calls so that the callout goes in only
// once.
struct Blocks {
  QList<PreviewBlock> list;
  std::optional<PreviewCallout> tasks;
  bool placed = false;

  void appendText(const QString& text) {
    if (tasks && text.contains(QLatin1String(kTasks))) {
      // Only the first marker becomes the callout, later ones just vanish:
      // "A{{aufgaben}}B{{aufgaben}}C" gives A, callout, B, C.
      const QStringList parts = text.split(QLatin1String(kTasks));
      for (qsizetype i = 0; i < parts.size(); ++i) {
        if (i > 0 && !placed) {
          list << PreviewCalloutBlock{*tasks};
          placed = true;
        }
        list << PreviewTextBlock{parts[i]};
      }
      return;
    }
    // Without a callout the marker is removed, so the reader does not see the raw placeholder.
    list << PreviewTextBlock{QString(text).remove(QLatin1String(kTasks))};
  }
};

}  // namespace

const PlaceholderValues& previewSampleValues() {
  static const PlaceholderValues values = {
      {QStringLiteral("{{anrede_lieb}}"), QStringLiteral("Lieber")},
      {QStringLiteral("{{anrede_formell}}"), QStringLiteral("Sehr geehrter Herr ") + kSampleLast},
      {QStringLiteral("{{patient_vollname}}"), kSampleFirst + QLatin1Char(' ') + kSampleLast},
      {QStringLiteral("{{patient_vorname}}"), kSampleFirst},
      {QStringLiteral("{{patient_nachname}}"), kSampleLast},
      {QStringLiteral("{{termin_datum}}"), QStringLiteral("24.03.2026")},
      {QStringLiteral("{{termin_uhrzeit}}"), QStringLiteral("14:30")},
      {QStringLiteral("{{terminliste}}"), sampleAppointmentListText()},
      {QStringLiteral("{{praxis_name}}"), kSamplePractice},
      {QStringLiteral("{{therapeut_name}}"), kSampleTherapist},
      {QStringLiteral("{{rechnungsnummer}}"), QStringLiteral("R-2026-104")},
      {QStringLiteral("{{offener_betrag}}"), QStringLiteral("86,00 €")},
      {QStringLiteral("{{anzahl_auswahl}}"), QStringLiteral("42")},
      {QStringLiteral("{{statistik_zeitraum}}"), QStringLiteral("Letzte 12 Monate")},
      {QStringLiteral("{{statistik_altersgruppe}}"), QStringLiteral("25-34")},
      {QStringLiteral("{{statistik_geschlecht}}"), QStringLiteral("Männlich")},
  };
  return values;
}

QString previewSampleRecipientName() { return kSampleFirst + QLatin1Char(' ') + kSampleLast; }

QString previewSampleRecipientAddress() {
  return kSampleFirst.toLower() + QLatin1Char('.') + kSampleLast.toLower() + QStringLiteral("@beispiel.de");
}

// The text that fills {{terminliste}}. buildTemplatePreview also passes it on as the list to look
// for, which is how the filled list is found and replaced by a table. The rows of
// sampleAppointmentRows show the same dates, times and therapist and must be changed with it.
QString sampleAppointmentListText() {
  return QStringLiteral("24.03.2026, 14:30 Uhr (") + kSampleTherapist + QStringLiteral(")\n31.03.2026, 15:00 Uhr (") +
         kSampleTherapist + QLatin1Char(')');
}

QList<PreviewAppointmentRow> sampleAppointmentRows(const QString& templateKey) {
  // Only the mail about new appointments marks its rows with a status.
  const EmailAppointmentStatus status = templateKey == QLatin1String("new_appointments")
                                            ? EmailAppointmentStatus::newAppointment
                                            : EmailAppointmentStatus::none;
  return {{QStringLiteral("Di"), QStringLiteral("24.03.2026"), QStringLiteral("14:30 Uhr"), kSampleTherapist, status,
           std::nullopt},
          {QStringLiteral("Di"), QStringLiteral("31.03.2026"), QStringLiteral("15:00 Uhr"), kSampleTherapist, status,
           std::nullopt}};
}

PreviewCallout patientTasksCallout(bool formal) {
  return {std::nullopt,
          formal ? QStringLiteral("Bitte füllen Sie den Anamnesebogen aus und vervollständigen Sie Ihre Daten.")
                 : QStringLiteral("Bitte fülle den Anamnesebogen aus und vervollständige deine Daten."),
          QStringLiteral("Jetzt ausfüllen"), QString::fromLatin1(kPatientAppUrl)};
}

QString applySampleValues(const QString& text, const PlaceholderValues& overrides) {
  if (text.isEmpty()) return text;
  // A copy, so that overrides do not alter the shared samples. An override replaces the sample of
  // the same placeholder in its place; an unknown placeholder is added at the end.
  PlaceholderValues values = previewSampleValues();
  for (const QPair<QString, QString>& override_ : overrides) {
    auto it = std::find_if(values.begin(), values.end(),
                           [&override_](const auto& v) { return v.first == override_.first; });
    if (it != values.end()) it->second = override_.second;
    else values.append(override_);
  }
  QString out = text;
  // The replacements run one after the other in list order, so a value that itself contains a
  // placeholder further down the list has that one filled too.
  for (const auto& [placeholder, value] : values) out.replace(placeholder, value);
  return out;
}

// Cuts a filled text into blocks in three passes: the appointment list becomes a table, the
// callout is placed, and blank text blocks are dropped. Without a marker in the text, a given
// callout goes before the closing phrase, or to the end if there is none.
QList<PreviewBlock> buildBodyBlocks(const QString& text, const std::optional<PreviewCallout>& tasks,
                                    const std::optional<QString>& listText, const QList<PreviewAppointmentRow>& rows) {
  Blocks b;
  b.tasks = tasks;
  const QString list = listText.value_or(QString()).trimmed();
  QString rest = text;
  // The table needs both rows and the literal list in the text; otherwise the list stays as
  // ordinary text. Only its first occurrence is replaced, and what follows it is handled as the
  // rest.
  if (!list.isEmpty() && !rows.isEmpty() && text.contains(list)) {
    const qsizetype at = text.indexOf(list);
    b.appendText(text.left(at));
    b.list << PreviewAppointmentTable{rows, list};
    rest = text.mid(at + list.size());
  }
  b.appendText(rest);
  if (tasks && !b.placed) {
    qsizetype closing = -1;
    // Searches from the end, so that a phrase such as "danke und" in an earlier text block does
    // not pull the callout up while a later block has a closing.
    for (qsizetype i = b.list.size() - 1; i >= 0 && closing < 0; --i)
      if (const auto* t = std::get_if<PreviewTextBlock>(&b.list[i]))
        for (const QString& p : paragraphsOf(t->text))
          if (closingPhrasePattern().match(p).hasMatch()) {
            // The break leaves only the paragraph loop; the block loop ends because `closing` is
            // no longer negative.
            closing = i;
            break;
          }
    if (closing < 0) {
      b.list << PreviewCalloutBlock{*tasks};
    } else {
      const QStringList paragraphs = paragraphsOf(std::get<PreviewTextBlock>(b.list[closing]).text);
      // Stops at the first paragraph with a closing phrase, which exists because the search above
      // chose this block. For "Hallo", "Text", "Viele Grüße" it ends at 2: the first two stay
      // before the callout, the greeting follows it.
      qsizetype first = 0;
      while (!closingPhrasePattern().match(paragraphs[first]).hasMatch()) ++first;
      // If the closing is the block's first paragraph, the leading text here is empty and is
      // dropped by the filter below.
      const QList<PreviewBlock> replacement = {
          PreviewTextBlock{paragraphs.mid(0, first).join(QStringLiteral("\n\n"))}, PreviewCalloutBlock{*tasks},
          PreviewTextBlock{paragraphs.mid(first).join(QStringLiteral("\n\n"))}};
      b.list.removeAt(closing);
      // removeAt has shifted the following blocks down, so inserting at closing + i puts the three
      // parts in order where the old block stood.
      for (qsizetype i = 0; i < replacement.size(); ++i) b.list.insert(closing + i, replacement[i]);
    }
  }
  QList<PreviewBlock> out;
  for (const PreviewBlock& block : b.list) {
    const auto* t = std::get_if<PreviewTextBlock>(&block);
    // Cutting leaves blank pieces, for instance when a marker starts the text. Blocks that are
    // kept are not trimmed.
    if (t && t->text.trimmed().isEmpty()) continue;
    out << block;
  }
  return out;
}

std::optional<PreviewFooterNote> appointmentCancelNote(bool formal, bool patientApp) {
  if (patientApp)
    return PreviewFooterNote{
        formal ? QStringLiteral("Sie können einen Termin nicht wahrnehmen? Sagen Sie ihn in der Tolvane-App ab oder rufen "
                                "Sie uns rechtzeitig an.")
               : QStringLiteral("Du kannst einen Termin nicht wahrnehmen? Sag ihn in der Tolvane-App ab oder ruf uns "
                                "rechtzeitig an."),
        QStringLiteral("Tolvane-App"), QString::fromLatin1(kPatientAppUrl)};
  return PreviewFooterNote{formal ? QStringLiteral("Sie können einen Termin nicht wahrnehmen? Rufen Sie uns bitte "
                                                   "rechtzeitig an.")
                                  : QStringLiteral("Du kannst einen Termin nicht wahrnehmen? Ruf uns bitte rechtzeitig an."),
                           std::nullopt, std::nullopt};
}

// Offers a reply before a call, and gives no note when neither would reach the practice.
std::optional<PreviewFooterNote> invoiceQuestionNote(bool formal, bool repliesReach, bool hasPhone) {
  if (repliesReach)
    return PreviewFooterNote{formal ? QStringLiteral("Fragen zur Rechnung? Antworten Sie einfach auf diese E-Mail.")
                                    : QStringLiteral("Fragen zur Rechnung? Antworte einfach auf diese E-Mail."),
                             std::nullopt, std::nullopt};
  if (hasPhone)
    return PreviewFooterNote{formal ? QStringLiteral("Fragen zur Rechnung? Rufen Sie uns an.")
                                    : QStringLiteral("Fragen zur Rechnung? Ruf uns an."),
                             std::nullopt, std::nullopt};
  return std::nullopt;
}

bool repliesReachPractice(const std::optional<QString>& practiceEmail, const std::optional<QString>& domain,
                          const std::optional<QString>& domainStatus) {
  // The sender-domain set-up writes "pending", "connected" or "error";
  // "connected" is the domain that sends (and "verified", the hosted
  // service's own word, is taken as the same).
  const QString status = domainStatus.value_or(QString()).trimmed().toLower();
  // A missing status becomes an empty string and ends here as well.
  if (status != QLatin1String("connected") && status != QLatin1String("verified")) return false;
  const QString d = domain.value_or(QString()).trimmed().toLower();
  if (d.isEmpty()) return false;
  const QString address = practiceEmail.value_or(QString()).trimmed().toLower();
  const QString suffix = QLatin1Char('@') + d;
  return address.size() >= suffix.size() && address.endsWith(suffix);
}

QString normalizeBrandColor(const std::optional<Office>& practice) {
  QString t = practice ? practice->brandColor.value_or(QString()).trimmed() : QString();
  t.remove(QLatin1Char('#'));
  static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]+$"));
  // Of eight digits the first two are dropped, as in Qt's #AARRGGBB form where alpha leads:
  // "#ff235B53" ends up as "#235b53".
  if (t.size() == 8 && hex.match(t).hasMatch()) t = t.mid(2);
  // Any other length, such as the short "#abc", and a missing practice give the default colour, so
  // callers always receive "#" and six digits.
  if (t.size() != 6 || !hex.match(t).hasMatch()) return QStringLiteral("#06675f");
  return QLatin1Char('#') + t.toLower();
}

PlaceholderValues practiceSampleOverrides(const std::optional<Office>& practice) {
  const QString name = practice ? practice->name.value_or(QString()).trimmed() : QString();
  // Without a practice name there is no override, and the sample name stays in the text.
  if (name.isEmpty()) return {};
  return {{QStringLiteral("{{praxis_name}}"), name}};
}

BrandedEmailPreview composeBrandedEmail(bool formal, const std::optional<Office>& practice,
                                        const QList<PreviewBlock>& blocks, const QString& heading,
                                        const QString& templateKey, std::optional<bool> appointmentMail) {
  // An explicit flag outranks the template key, and the appointment case is tested before the
  // invoice case: with true even an invoice key gets the cancellation note, with false an
  // appointment key gets none.
  const bool appointment = appointmentMail.value_or(isAppointmentMailKey(templateKey));
  BrandedEmailPreview p;
  if (practice) {
    p.practiceName = practice->name.value_or(QString()).trimmed();
    p.logoUrl = practice->invoiceLogoUrl;
    p.phone = practice->phoneNumber;
    p.website = practice->website;
  }
  p.brandColor = normalizeBrandColor(practice);
  p.kind = templateKey;
  p.heading = heading;
  p.blocks = blocks;
  if (appointment) {
    // The app is mentioned only when online booking is switched on; an unset value or no practice
    // counts as off.
    p.footerNote = appointmentCancelNote(formal, practice && practice->onlineBookingEnabled.value_or(false));
  } else if (isInvoiceMailKey(templateKey)) {
    const bool reach = practice && repliesReachPractice(practice->email, practice->emailDomain,
                                                        practice->emailDomainStatus);
    // A number made up only of spaces counts as no phone, so the note does not invite a call.
    const bool phone = practice && !practice->phoneNumber.value_or(QString()).trimmed().isEmpty();
    p.footerNote = invoiceQuestionNote(formal, reach, phone);
  }
  p.showCredit = false;
  p.creditText = QString::fromLatin1(kDefaultCreditText);
  return p;
}

BrandedEmailPreview buildTemplatePreview(const QString& text, bool formal, EmailBodyFormat format,
                                         const std::optional<Office>& practice, const PlaceholderValues& overrides,
                                         const QString& heading, const QString& templateKey) {
  // Values are filled in before the body is cut, because buildBodyBlocks looks for the finished
  // appointment list and not for its placeholder.
  const QString body = applySampleValues(text, overrides);
  QList<PreviewBlock> blocks;
  if (format == EmailBodyFormat::html) {
    // An HTML body stays one block and carries its plain-text form along; a blank one becomes an
    // empty div.
    blocks << PreviewHtmlBlock{body.trimmed().isEmpty() ? QStringLiteral("<div></div>") : body, heldMailPlainText(body)};
  } else {
    // The callout is made only when the body holds the marker, so on this path it lands at the
    // marker and not before the closing phrase.
    const std::optional<PreviewCallout> tasks =
        body.contains(QLatin1String(kTasks)) ? std::optional(patientTasksCallout(formal)) : std::nullopt;
    blocks = buildBodyBlocks(body, tasks, sampleAppointmentListText(), sampleAppointmentRows(templateKey));
  }
  return composeBrandedEmail(formal, practice, blocks, applySampleValues(heading, overrides), templateKey);
}

QString convertBodyFormat(const QString& text, EmailBodyFormat from, EmailBodyFormat to) {
  // Equal formats return the text untouched, so HTML is not escaped a second time. A blank text
  // turned into HTML comes back empty.
  if (from == to) return text;
  return to == EmailBodyFormat::html ? plainTextToHtml(text) : heldMailPlainText(text);
}

}  // namespace tolvane::communication
