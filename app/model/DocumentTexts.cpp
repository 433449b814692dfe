/*
 * Builds the text pieces of invoices and letters and turns HTML mails into readable plain text.
 * The recipient functions share one pattern: the patient record first, then the prescription, then
 * a fixed fallback, moving on only when a line comes out empty. For mails, emailBodyToText is the
 * entry and hands bodies with the practice's own layout to practiceEmailToText. Both strip markup
 * with patterns whose order matters. Nothing is kept between calls except compiled patterns.
 */
#include "model/DocumentTexts.h"

#include "core/Json.h"
#include "core/JsonRead.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstdlib>

namespace tolvane {

namespace {

QString trimmedText(const std::optional<QString>& value) { return value.value_or(QString()).trimmed(); }

// Leaves out empty parts so that no stray separator appears: "Hauptstr." with no house number
// gives "Hauptstr." without a trailing blank.
QString joinNonEmpty(const QStringList& parts, const QString& separator) {
  QStringList kept;
  for (const QString& p : parts)
    if (!p.isEmpty()) kept.append(p);
  return kept.join(separator);
}

QString twoDigits(int value) { return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0')); }

QRegularExpression caseless(const QString& pattern) {
  return QRegularExpression(pattern, QRegularExpression::CaseInsensitiveOption);
}

// Runs after the tags are stripped. Decoded earlier, "&lt;b&gt;" would turn into "<b>" and be
// removed as a tag although the writer meant it as text.
QString decodeEntities(QString text) {
  text.replace(QStringLiteral("&nbsp;"), QStringLiteral(" "));
  text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
  text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
  text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
  text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
  text.replace(QStringLiteral("&#039;"), QStringLiteral("'"));
  return text;
}

// Three or more line feeds become two, so at most one empty line separates paragraphs.
QString collapseLineFeeds(QString text) {
  static const QRegularExpression many(QStringLiteral("\\n{3,}"));
  text.replace(many, QStringLiteral("\n\n"));
  return text;
}

}  // namespace

QString invoiceAmountText(qint64 cents) { return formatCentsDecimal(cents); }

// Day and month are padded to two digits and the year to four: 5 March 2024 gives "05.03.2024".
QString formatGermanDate(const DateTime& value) {
  return QStringLiteral("%1.%2.%3").arg(twoDigits(value.day()), twoDigits(value.month())).arg(value.year(), 4, 10,
                                                                                              QLatin1Char('0'));
}

QString paymentTermText(const DateTime& invoiceDate, std::optional<qint64> paymentReminderAfterDays) {
  // A term beyond any calendar is still a date, not an overflow.
  const std::optional<int> days =
      paymentReminderAfterDays ? std::optional<int>(int(std::clamp<qint64>(*paymentReminderAfterDays, -1, 36500)))
                               : std::nullopt;
  // The clamp runs on 64 bits before the cast to int, so a huge value cannot wrap: 50000 becomes
  // 36500 and -7 becomes -1. A missing term is passed on as missing, not as 0.
  return paymentDueText(invoiceDate, days);
}

QString invoiceBasisText(const QStringList& prescriptionDates, const std::optional<QString>& doctor) {
  return prescriptionBasisText(prescriptionDates, doctor);
}

// Both pointers may be null. The result is never empty, since the patient number of the invoice is
// the last resort.
QString invoiceRecipientName(const Patient* patient, const Prescription* prescription, const Invoice& invoice) {
  if (patient) {
    // Trimming the joined name removes the blank left by an empty first or last name, and makes a
    // patient without either count as nameless.
    const QString name = (patient->firstName + QLatin1Char(' ') + patient->lastName).trimmed();
    if (!name.isEmpty()) return name;
  }
  if (prescription) {
    const QString name = joinNonEmpty({trimmedText(prescription->firstName), trimmedText(prescription->lastName)},
                                      QStringLiteral(" "));
    if (!name.isEmpty()) return name;
  }
  return QStringLiteral("Patient ") + QString::number(invoice.patientId);
}

// A title wins over the gender, which is looked at only when no title is stored.
QString invoiceRecipientSalutation(const Patient* patient) {
  if (!patient) return {};
  const QString title = trimmedText(patient->title);
  if (!title.isEmpty()) {
    // Stored titles are the value names of TitleType; older rows hold the words.
    const QString key = title.toLower();
    if (key == QLatin1String("herr")) return QStringLiteral("Herr");
    if (key == QLatin1String("frau")) return QStringLiteral("Frau");
    if (key == QLatin1String("dr") || key == QLatin1String("dr.")) return QStringLiteral("Dr.");
    if (key == QLatin1String("profdr") || key == QLatin1String("prof. dr.")) return QStringLiteral("Prof. Dr.");
    if (key == QLatin1String("drmed") || key == QLatin1String("dr. med.")) return QStringLiteral("Dr. med.");
    if (key == QLatin1String("prof") || key == QLatin1String("prof.")) return QStringLiteral("Prof.");
    // An explicit "no title" ends here with an empty salutation and does not fall through to the
    // gender.
    if (key == QLatin1String("empty") || key == QLatin1String("keine angaben")) return {};
    // Unknown titles are printed as stored, with their own capitals, since key was lowered only
    // for comparing.
    return title;
  }
  const QString gender = trimmedText(patient->gender).toLower();
  if (gender == QLatin1String("male") || gender == QLatin1String("mann") ||
      gender == QString::fromUtf8("männlich"))
    return QStringLiteral("Herr");
  if (gender == QLatin1String("female") || gender == QLatin1String("frau") || gender == QLatin1String("weiblich"))
    return QStringLiteral("Frau");
  return {};
}

// The source is chosen for the line as a whole: street and house number are never mixed from
// patient and prescription.
QString invoiceRecipientStreetLine(const Patient* patient, const Prescription* prescription) {
  if (patient) {
    const QString line =
        joinNonEmpty({trimmedText(patient->street), trimmedText(patient->houseNumber)}, QStringLiteral(" "));
    if (!line.isEmpty()) return line;
  }
  if (prescription) {
    const QString line = joinNonEmpty(
        {trimmedText(prescription->patientStreet), trimmedText(prescription->patientHouseNumber)}, QStringLiteral(" "));
    if (!line.isEmpty()) return line;
  }
  return QStringLiteral("-");
}

// Chosen separately from the street line, by the same order.
QString invoiceRecipientPlaceLine(const Patient* patient, const Prescription* prescription) {
  if (patient) {
    const QString line = joinNonEmpty({trimmedText(patient->zip), trimmedText(patient->city)}, QStringLiteral(" "));
    if (!line.isEmpty()) return line;
  }
  if (prescription) {
    const QString line = joinNonEmpty(
        {trimmedText(prescription->patientZipCode), trimmedText(prescription->patientCity)}, QStringLiteral(" "));
    if (!line.isEmpty()) return line;
  }
  return QStringLiteral("-");
}

// Returns a copy with the wanted flag, leaving the caller's office untouched.
Office officeForLetter(const Office& office, bool ownStationery) {
  if (office.usesOwnLetterStationery == ownStationery) return office;
  OfficeChanges changes;
  changes.usesOwnLetterStationery = ownStationery;
  return office.copyWith(changes);
}

// Both marks are required and matched with exact case, so a mail starting with "<!DOCTYPE html>"
// takes the general path.
bool isRenderedPracticeEmail(const QString& body) {
  return body.contains(QStringLiteral("class=\"wrap\"")) && body.contains(QStringLiteral("<!doctype html>"));
}

QString practiceEmailToText(const QString& html) {
  QString text = html;
  // Head, hidden spans and comments go first with their content. Once the tags are stripped, their
  // inner text could no longer be told from the visible text. [\s\S] is used because a dot does
  // not match line breaks, and the lazy *? stops at the first closing tag.
  text.remove(caseless(QStringLiteral("<head[\\s\\S]*?</head>")));
  text.remove(caseless(QStringLiteral("<span[^>]*display\\s*:\\s*none[^>]*>[\\s\\S]*?</span>")));
  text.remove(QRegularExpression(QStringLiteral("<!--[\\s\\S]*?-->")));
  // Breaks and block ends must become line feeds before the general tag removal deletes them.
  text.replace(caseless(QStringLiteral("<br\\s*/?>")), QStringLiteral("\n"));
  text.replace(caseless(QStringLiteral("</(p|h1|tr|div)\\s*>")), QStringLiteral("\n"));
  // Keeps neighbouring table cells apart: "Betrag</td><td>12" gives "Betrag 12", not "Betrag12".
  text.replace(caseless(QStringLiteral("</td\\s*>")), QStringLiteral(" "));
  text.remove(QRegularExpression(QStringLiteral("<[^>]+>")));
  text = decodeEntities(text);
  static const QRegularExpression blanks(QStringLiteral("[ \\t]+"));
  QStringList lines = text.split(QLatin1Char('\n'));
  // Comes after decoding, so blanks from &nbsp; are merged too, and before the line feeds are
  // collapsed, so lines holding only blanks count as empty.
  for (QString& line : lines) line = line.replace(blanks, QStringLiteral(" ")).trimmed();
  return collapseLineFeeds(lines.join(QLatin1Char('\n'))).trimmed();
}

// Plain text passes through here as well; without tags or entities only its runs of line feeds and
// its outer blanks change.
QString emailBodyToText(const QString& body) {
  if (isRenderedPracticeEmail(body)) return practiceEmailToText(body);
  QString text = body;
  // Style and script blocks go with their content, which would otherwise show up as text.
  text.remove(caseless(QStringLiteral("<style[\\s\\S]*?</style>")));
  text.remove(caseless(QStringLiteral("<script[\\s\\S]*?</script>")));
  text.replace(caseless(QStringLiteral("<br\\s*/?>")), QStringLiteral("\n"));
  text.replace(QStringLiteral("</p>"), QStringLiteral("\n"), Qt::CaseInsensitive);
  text.replace(QStringLiteral("</div>"), QStringLiteral("\n"), Qt::CaseInsensitive);
  text.remove(QRegularExpression(QStringLiteral("<[^>]+>")));
  // Unlike the practice layout, single lines keep their inner blanks and indentation; only the
  // whole text is trimmed.
  return collapseLineFeeds(decodeEntities(text)).trimmed();
}

}  // namespace tolvane
