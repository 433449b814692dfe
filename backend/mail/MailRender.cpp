/*
 * Turns a practice's data and a mail's plain text into the branded HTML page, and supplies the
 * German phrases that go with it: greetings, closings, euro amounts and status labels. Row values
 * pass through one reader that blanks what the server can't read, so later steps only have to deal
 * with empty fields. Greetings are built by one function and recognised again through that same
 * function, which keeps the neutral and the named form in step. The renderer works from top to
 * bottom, escaping plain values as it inserts them, while links and colours have to match a fixed
 * pattern first. The functions keep no state between calls apart from constant patterns and
 * subnets.
 */
#include "mail/MailRender.h"

#include "rest/FunctionArgs.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

namespace tolvane::backend {

namespace {

QString esc(const QString& text) { return text.toHtmlEscaped(); }

// A missing key, a non-object row and a value that is not a string all give an empty text. The
// type is checked before get, which would throw on a number or null.
QString textOf(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_string() ? fromStd(row[key].get<std::string>()).trimmed()
                                                                      : QString();
}

// Limits a link to four schemes and leaves whitespace, quotes and angle brackets out of the
// accepted characters, because the result ends up inside an href or src attribute. An empty text
// does not match.
bool isSafeLink(const QString& url) {
  static const QRegularExpression scheme(QStringLiteral("^(https?://|mailto:|tel:)[^\\s\"'<>]+$"),
                                         QRegularExpression::CaseInsensitiveOption);
  return scheme.match(url).hasMatch();
}

// Completes a bare host, so "praxis.example" becomes an https link, while a text that already has
// "://" keeps its own scheme. Anything that doesn't end up as http or https, such as an ftp
// address, gives an empty text, and the footer then leaves the line out.
QString websiteUrl(const QString& website) {
  if (website.isEmpty()) return {};
  const QString url = website.contains(QStringLiteral("://")) ? website : QStringLiteral("https://") + website;
  return url.startsWith(QLatin1String("http"), Qt::CaseInsensitive) && isSafeLink(url) ? url : QString();
}

// Each line is escaped before the lines are joined; escaping the joined text would turn the br
// tags into visible characters.
QString paragraphHtml(const QString& paragraph) {
  QStringList lines;
  for (const QString& line : paragraph.split(QLatin1Char('\n'))) lines << esc(line);
  return QStringLiteral("<p style=\"margin:0 0 14px 0;font-size:15px;line-height:22px\">") +
         lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>\n");
}

// An unknown or empty status gives an empty label, so the table cell stays blank rather than
// showing the raw value.
QString statusLabel(const QString& status) {
  if (status == QLatin1String("new")) return QStringLiteral("NEU");
  if (status == QLatin1String("moved")) return QStringLiteral("VERSCHOBEN");
  if (status == QLatin1String("canceled")) return QStringLiteral("ABGESAGT");
  if (status == QLatin1String("confirmed")) return QStringLiteral("BESTÄTIGT");
  if (status == QLatin1String("declined")) return QStringLiteral("ABGELEHNT");
  return {};
}

// The detail and the earlier time share the date cell as small extra lines, so every row keeps
// four cells whether or not these are filled.
QString appointmentTable(const QList<BrandedAppointmentRow>& rows) {
  QString html = QStringLiteral(
      "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
      "style=\"border-collapse:collapse;margin:0 0 16px 0\">\n");
  for (const BrandedAppointmentRow& r : rows) {
    html += QStringLiteral("<tr><td class=\"wd\" style=\"padding:8px 6px;font-weight:bold\">") + esc(r.weekday) +
            QStringLiteral("</td><td class=\"dt\" style=\"padding:8px 6px\"><span>") + esc(r.date) +
            QStringLiteral("</span>");
    if (!r.detail.isEmpty())
      html += QStringLiteral("<br><span style=\"font-size:13px;color:#666666\">") + esc(r.detail) +
              QStringLiteral("</span>");
    if (!r.previous.isEmpty())
      html += QStringLiteral("<br><span style=\"font-size:13px;color:#666666\">vorher ") + esc(r.previous) +
              QStringLiteral("</span>");
    html += QStringLiteral("</td><td class=\"tm\" style=\"padding:8px 6px\">") + esc(r.time) +
            QStringLiteral("</td><td class=\"st\" style=\"padding:8px 6px;font-size:12px\">") +
            esc(statusLabel(r.status)) + QStringLiteral("</td></tr>\n");
  }
  return html + QStringLiteral("</table>\n");
}

// The colour goes into the markup unescaped, so the caller must hand over a normalised one. The
// link is only escaped here, not checked: renderBrandedMail tests it with isSafeLink before
// calling.
QString calloutTable(const BrandedCallout& c, const QString& color) {
  QString html = QStringLiteral(
      "<table role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" style=\"margin:8px 0 16px 0\">"
      "<tr><td style=\"padding:16px;background:#f4f6f6;border-radius:8px\">\n");
  if (!c.title.isEmpty()) html += QStringLiteral("<p style=\"margin:0 0 6px 0;font-weight:bold\">") + esc(c.title) +
                                   QStringLiteral("</p>\n");
  html += QStringLiteral("<p style=\"margin:0 0 12px 0\">") + esc(c.message) + QStringLiteral("</p>\n");
  html += QStringLiteral("<table role=\"presentation\" cellpadding=\"0\" cellspacing=\"0\"><tr><td bgcolor=\"") +
          color + QStringLiteral("\" style=\"border-radius:6px;padding:10px 18px\"><a href=\"") + esc(c.url) +
          QStringLiteral("\" style=\"color:#ffffff;text-decoration:none;font-weight:bold\">") + esc(c.linkLabel) +
          QStringLiteral("</a></td></tr></table>\n</td></tr></table>\n");
  return html;
}

}  // namespace

Json BrandedAppointmentRow::toJson() const {
  return Json{{"weekday", toStd(weekday)}, {"date", toStd(date)},         {"time", toStd(time)},
              {"detail", toStd(detail)},   {"previous", toStd(previous)}, {"status", toStd(status)}};
}

// Gives "#" and six lower-case hex digits, or an empty text for anything else. The short form
// doubles each digit: " #0aF " becomes "0af", then "00aaff", and returns "#00aaff". Four digits
// pass the hex test but fail the length test. A normalised value comes back unchanged, so calling
// this twice does no harm.
QString normalisedBrandColor(const QString& text) {
  QString t = text.trimmed().toLower();
  if (t.startsWith(QLatin1Char('#'))) t.remove(0, 1);
  static const QRegularExpression hex(QStringLiteral("^[0-9a-f]+$"));
  if (!hex.match(t).hasMatch()) return {};
  if (t.size() == 3) t = QString(t[0]) + t[0] + t[1] + t[1] + t[2] + t[2];
  return t.size() == 6 ? QStringLiteral("#") + t : QString();
}

// Recognises a line by its start: an optional bullet, an optional single word with a colon, then
// date, time and "Uhr". "- Neu: 03.02.2025, 9:30 Uhr, Raum 2" matches, since text after "Uhr" is
// free; "Montag, 03.02.2025, 9:30 Uhr" does not, since the word lacks its colon. Only the digit
// counts are checked, not whether the date exists. Whoever writes these lines must keep to this
// form, or the renderer leaves them as plain text.
bool isAppointmentLine(const QString& line) {
  static const QRegularExpression pattern(QStringLiteral(
      "^\\s*[-•]?\\s*(?:[A-Za-zÄÖÜäöüß]+:\\s*)?(\\d{2})\\.(\\d{2})\\.(\\d{4}),\\s*(\\d{1,2}):(\\d{2})\\s*Uhr"));
  return pattern.match(line).hasMatch();
}

// A value with the "enc1:" prefix is one the server can't read; it counts as missing, so it can't
// reach a mail as gibberish.
QString readableText(const Json& row, const char* key) {
  const QString text = textOf(row, key);
  return text.startsWith(QLatin1String("enc1:")) ? QString() : text;
}

// Fills only what the practice's row provides; heading, text, appointments and the rest are left
// to the caller. An unusable colour stays empty here and becomes the default when the mail is
// rendered.
BrandedMail brandedMailOfPractice(const Json& office) {
  BrandedMail m;
  m.practiceName = readableText(office, "name");
  m.brandColor = normalisedBrandColor(readableText(office, "brand_color"));
  m.logoUrl = readableText(office, "invoice_logo_url");
  m.phone = readableText(office, "phone_number");
  m.website = readableText(office, "website");
  return m;
}

// Reduces the accepted spellings to "male" or "female", the two values greetingOf and
// informalGreetingWord compare with. Everything else gives an empty text, which leads to a neutral
// greeting.
QString patientGender(const Json& patient) {
  const QString g = readableText(patient, "gender").toLower();
  if (g == QLatin1String("male") || g == QLatin1String("m") || g == QLatin1String("mann") ||
      g == QStringLiteral("männlich") || g == QLatin1String("maennlich"))
    return QStringLiteral("male");
  if (g == QLatin1String("female") || g == QLatin1String("f") || g == QLatin1String("frau") ||
      g == QLatin1String("weiblich"))
    return QStringLiteral("female");
  return QString();
}

// The patient's own setting wins over the practice's. If neither says "formal", the patient is
// addressed informally.
bool addressesFormally(const Json& patient, const Json& office) {
  const QString own = readableText(patient, "salutation").trimmed().toLower();
  if (own == QLatin1String("formal")) return true;
  if (own == QLatin1String("informal")) return false;
  return readableText(office, "patient_salutation").trimmed().toLower() == QLatin1String("formal");
}

// The title forms need both a known gender and a last name; without them the formal greeting falls
// back to "Guten Tag" with whatever names exist. simplified() removes the gaps that empty names
// leave, so no names at all give exactly "Guten Tag". Informally, a missing first name gives
// "Hallo" whatever the gender. withNamedGreeting relies on these two bare results. The comma is
// added by the caller.
QString greetingOf(bool formal, const QString& gender, const QString& firstName, const QString& lastName) {
  const QString first = firstName.trimmed();
  const QString last = lastName.trimmed();
  if (formal) {
    if (gender == QLatin1String("female") && !last.isEmpty()) return QStringLiteral("Sehr geehrte Frau ") + last;
    if (gender == QLatin1String("male") && !last.isEmpty()) return QStringLiteral("Sehr geehrter Herr ") + last;
    return (QStringLiteral("Guten Tag ") + first + QLatin1Char(' ') + last).simplified();
  }
  if (first.isEmpty()) return QStringLiteral("Hallo");
  return informalGreetingWord(gender) + QLatin1Char(' ') + first;
}

QString informalGreetingWord(const QString& gender) {
  return gender == QLatin1String("female") ? QStringLiteral("Liebe")
         : gender == QLatin1String("male") ? QStringLiteral("Lieber")
                                           : QStringLiteral("Hallo");
}

// Replaces the first line only if it is exactly the nameless greeting, "Guten Tag," or "Hallo,";
// an edited or already named opening stays as written. The form found decides the form used:
// "Hallo,\n\nText" for a female patient Anna becomes "Liebe Anna,\n\nText". Without usable names
// the same neutral greeting comes out again.
QString withNamedGreeting(const QString& text, const QString& gender, const QString& firstName,
                          const QString& lastName) {
  const qsizetype end = text.indexOf(QLatin1Char('\n'));
  const QString line = (end < 0 ? text : text.left(end)).trimmed();
  bool formal = true;
  if (line == greetingOf(true, {}, {}, {}) + QLatin1Char(',')) formal = true;
  else if (line == greetingOf(false, {}, {}, {}) + QLatin1Char(',')) formal = false;
  else return text;
  const QString named = greetingOf(formal, gender, firstName, lastName) + QLatin1Char(',');
  // The rest is taken from the line break onwards, so the blank line after the greeting survives.
  return end < 0 ? named : named + text.mid(end);
}

// Folds line breaks and runs of spaces into single spaces, because the name has to fit into one
// greeting line. A name over 100 characters or one still carrying the "enc1:" prefix is dropped
// whole, not shortened, and the greeting then works without it.
QString handedMailName(const Json& body, const char* key) {
  QString t = functionargs::textOf(body, key);
  t.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
  t = t.simplified();
  return t.size() <= 100 && !t.startsWith(QLatin1String("enc1:")) ? t : QString();
}

// Without a practice name the signature falls back to a team name whose pronoun fits the form of
// address.
QString mailClosing(bool formal, const QString& practiceName) {
  QString name = practiceName.simplified();
  if (name.isEmpty()) name = formal ? QStringLiteral("Ihr Praxisteam") : QStringLiteral("Dein Praxisteam");
  return (formal ? QStringLiteral("Mit freundlichen Grüßen\n") : QStringLiteral("Viele Grüße\n")) + name;
}

// Writes cents the German way: 123456789 becomes "1.234.567,89 €" and -5 becomes "-0,05 €". The
// sign is taken off first, so that division and remainder both work on a positive number.
QString mailEuroText(qint64 cents) {
  const bool negative = cents < 0;
  const qint64 abs = negative ? -cents : cents;
  QString whole = QString::number(abs / 100);
  // Dots go in from right to left, so an insertion doesn't shift the positions still to come:
  // "1234567" gets one at 4, then one at 1. Three digits or fewer get none.
  for (int i = int(whole.size()) - 3; i > 0; i -= 3) whole.insert(i, QLatin1Char('.'));
  return (negative ? QStringLiteral("-") : QString()) + whole + QLatin1Char(',') +
         QStringLiteral("%1").arg(abs % 100, 2, 10, QLatin1Char('0')) + QStringLiteral(" €");
}

// Tells whether a logo link can go into a mail as it is, judged by its scheme and host. The
// recipient's mail program has to load the image, so hosts of a local machine or network are of no
// use.
bool isPublicImageUrl(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid() || (u.scheme() != QLatin1String("https") && u.scheme() != QLatin1String("http"))) return false;
  const QString host = u.host().toLower();
  if (host.isEmpty() || host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost")) ||
      host.endsWith(QLatin1String(".local")))
    return false;
  // Parses only a literal IP address; a host name leaves this null and is judged by its form in
  // the next step.
  const QHostAddress address(host);
  // A name: one of the public DNS has a dot; a bare one names a machine nearby.
  if (address.isNull()) return host.contains(QLatin1Char('.'));
  if (address.isLoopback() || address.isLinkLocal() || address.isUniqueLocalUnicast()) return false;
  static const QList<QPair<QHostAddress, int>> privateNets = {
      QHostAddress::parseSubnet(QStringLiteral("10.0.0.0/8")), QHostAddress::parseSubnet(QStringLiteral("172.16.0.0/12")),
      QHostAddress::parseSubnet(QStringLiteral("192.168.0.0/16")),
      QHostAddress::parseSubnet(QStringLiteral("100.64.0.0/10")), QHostAddress::parseSubnet(QStringLiteral("0.0.0.0/8"))};
  for (const auto& net : privateNets)
    if (address.isInSubnet(net)) return false;
  return true;
}

// Splits a storage link into bucket and object path: "/storage/v1/object/public/logos/7/a.png"
// gives "logos" and "7/a.png". Only the path is looked at, so the query of a link of the "sign"
// kind doesn't end up in the object name.
std::optional<std::pair<QString, QString>> ownStorageObjectOf(const QString& url) {
  const QUrl u(url);
  if (!u.isValid()) return std::nullopt;
  // Decoding comes before the segment check, so that "%2E%2E" is seen as ".." and refused.
  const QString path = u.path(QUrl::FullyDecoded);
  static const QRegularExpression pattern(
      QStringLiteral("/storage/v1/object/(?:public|sign)/([A-Za-z0-9_-]+)/(.+)$"));
  const QRegularExpressionMatch m = pattern.match(path);
  if (!m.hasMatch()) return std::nullopt;
  const QString object = m.captured(2);
  // An empty, "." or ".." segment refuses the whole link; the object path is returned as it
  // stands, without tidying.
  for (const QString& segment : object.split(QLatin1Char('/')))
    if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")) return std::nullopt;
  return std::make_pair(m.captured(1), object);
}

// Builds the page in a fixed order: hidden preview line, practice name, coloured header, body,
// footer, credit. Optional parts that are empty leave no markup behind. Styles sit on the elements
// themselves and the layout uses tables, since many mail programs ignore style sheets.
QString renderBrandedMail(const BrandedMail& mail) {
  // Normalised again because a caller may set the colour without going through
  // brandedMailOfPractice. The result is a hex colour or the default, which is why it's inserted
  // without escaping.
  const QString color =
      normalisedBrandColor(mail.brandColor).isEmpty() ? QString::fromLatin1(kDefaultBrandColor)
                                                      : normalisedBrandColor(mail.brandColor);
  // Inbox lists show the first text of a mail as a preview, so the first line is placed ahead of
  // the visible content in a hidden span.
  QString preheader = mail.text.section(QLatin1Char('\n'), 0, 0).trimmed();
  if (preheader.size() > 90) preheader = preheader.left(90);

  QString html = QStringLiteral(
      "<!doctype html>\n<html lang=\"de\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>");
  html += esc(mail.heading) + QStringLiteral("</title>\n</head>\n<body style=\"margin:0;padding:0;background:#f2f4f5\">\n");
  html += QStringLiteral("<span style=\"display:none;font-size:1px;color:#f2f4f5;max-height:0;overflow:hidden\">") +
          esc(preheader) + QStringLiteral("</span>\n");
  html += QStringLiteral(
      "<table class=\"wrap\" role=\"presentation\" width=\"100%\" cellpadding=\"0\" cellspacing=\"0\" "
      "style=\"max-width:600px;margin:0 auto;font-family:Arial,sans-serif;color:#17302c;background:#ffffff\">\n");
  if (!mail.practiceName.isEmpty())
    html += QStringLiteral("<tr><td style=\"padding:16px 24px;font-size:14px;font-weight:bold\">") +
            esc(mail.practiceName) + QStringLiteral("</td></tr>\n");
  // Header.
  html += QStringLiteral("<tr><td bgcolor=\"") + color +
          QStringLiteral("\" style=\"padding:24px;color:#ffffff\">\n");
  if (!mail.kicker.isEmpty())
    html += QStringLiteral("<p style=\"margin:0 0 6px 0;font-size:12px;letter-spacing:1px;text-transform:uppercase\">") +
            esc(mail.kicker) + QStringLiteral("</p>\n");
  html += QStringLiteral("<h1 style=\"margin:0;font-size:22px;line-height:28px\">") + esc(mail.heading) +
          QStringLiteral("</h1>\n</td></tr>\n");
  // Body: paragraphs, the appointment table where the text lists them.
  html += QStringLiteral("<tr><td style=\"padding:24px\">\n");
  QString normalised = mail.text;
  // Lines are split at "\n" further down; a leftover "\r" would stay at the end of each line.
  normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Makes sure the table appears once, at the first paragraph that lists appointments.
  bool tableShown = mail.appointments.isEmpty();
  // The practice's own markup takes the place of the text and is inserted unescaped, since
  // escaping would show its tags as characters. Neither the paragraphs nor the appointment table
  // appear in this case, while the preview line still comes from the plain text.
  if (!mail.htmlContent.trimmed().isEmpty()) {
    QString own = mail.htmlContent;
    // Whole script and style elements go first, with their content. Taking out the opening tags
    // first would leave that content behind as visible text.
    own.remove(QRegularExpression(QStringLiteral("<(script|style)\\b[\\s\\S]*?</\\1\\s*>"),
                                  QRegularExpression::CaseInsensitiveOption));
    // Catches opening tags that have no matching end tag; only the tag itself is removed.
    own.remove(QRegularExpression(QStringLiteral("<(script|style)\\b[^>]*>"), QRegularExpression::CaseInsensitiveOption));
    html += QStringLiteral("<div>") + own + QStringLiteral("</div>\n");
    // Splitting the emptied text yields one empty paragraph, which the loop skips.
    normalised.clear();
  }
  // Blank lines separate paragraphs, also when they hold spaces or come several in a row.
  for (const QString& raw : normalised.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")))) {
    const QString paragraph = raw.trimmed();
    if (paragraph.isEmpty()) continue;
    if (!mail.appointments.isEmpty()) {
      QStringList kept;
      bool listed = false;
      for (const QString& line : paragraph.split(QLatin1Char('\n'))) {
        if (isAppointmentLine(line)) listed = true;
        else kept << line;
      }
      // The table replaces the listed lines. Other lines of the same paragraph are kept together
      // above it, even those that stood below the list. A later paragraph with appointment lines
      // loses them without a second table, because the first one already holds every row.
      if (listed) {
        if (!kept.isEmpty()) html += paragraphHtml(kept.join(QLatin1Char('\n')));
        if (!tableShown) html += appointmentTable(mail.appointments);
        tableShown = true;
        continue;
      }
    }
    html += paragraphHtml(paragraph);
  }
  // A text without appointment lines (edited away) shows no table.
  if (mail.callout && isSafeLink(mail.callout->url)) html += calloutTable(*mail.callout, color);
  html += QStringLiteral("</td></tr>\n");
  // Footer.
  html += QStringLiteral("<tr><td style=\"padding:20px 24px;background:#f7f8f8;font-size:13px;color:#555555\">\n");
  // The form of a logo sent as an inline part of the mail; isSafeLink doesn't know the cid scheme,
  // so it's matched separately.
  static const QRegularExpression contentId(QStringLiteral("^cid:[A-Za-z0-9._@-]+$"));
  if ((isSafeLink(mail.logoUrl) && mail.logoUrl.startsWith(QLatin1String("http"), Qt::CaseInsensitive)) ||
      contentId.match(mail.logoUrl).hasMatch())
    html += QStringLiteral("<img src=\"") + esc(mail.logoUrl) +
            QStringLiteral("\" alt=\"\" height=\"40\" style=\"display:block;margin:0 0 10px 0\">\n");
  if (!mail.practiceName.isEmpty())
    html += QStringLiteral("<div style=\"font-weight:bold\">") + esc(mail.practiceName) + QStringLiteral("</div>\n");
  // A value the server could not read is no phone number (nor a link).
  if (!mail.phone.isEmpty() && !mail.phone.startsWith(QLatin1String("enc1:"))) {
    // The link keeps digits and plus signs only, so "030 / 123-45" dials "03012345" while the
    // visible text stays as entered. With nothing else left in it, the link needs no escaping.
    QString digits = mail.phone;
    digits.remove(QRegularExpression(QStringLiteral("[^0-9+]")));
    html += QStringLiteral("<div><a href=\"tel:") + digits + QStringLiteral("\" style=\"color:#555555\">") +
            esc(mail.phone) + QStringLiteral("</a></div>\n");
  }
  // The link uses the completed address, the visible text the website as the practice entered it.
  if (const QString url = websiteUrl(mail.website); !url.isEmpty())
    html += QStringLiteral("<div><a href=\"") + esc(url) + QStringLiteral("\" style=\"color:#555555\">") +
            esc(mail.website) + QStringLiteral("</a></div>\n");
  if (!mail.footerNote.isEmpty())
    html += QStringLiteral("<p style=\"margin:12px 0 0 0;font-size:13px;color:#777777\">") + esc(mail.footerNote) +
            QStringLiteral("</p>\n");
  html += QStringLiteral("</td></tr>\n</table>\n");
  html += QStringLiteral(
              "<p class=\"tv-credit\" style=\"text-align:center;font-family:Arial,sans-serif;font-size:11px;"
              "color:#8a9396;margin:12px 0 24px 0\">") +
          esc(mail.creditText) + QStringLiteral("</p>\n</body>\n</html>\n");
  return html;
}

}  // namespace tolvane::backend
