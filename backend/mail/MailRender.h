#pragma once
// The branded HTML of a practice's e-mail to a patient, as the application
// reads it back for its previews: a lower-case "<!doctype html>", a wrapper
// table of class "wrap" whose first row names the practice, a header cell
// in the brand colour (its `bgcolor`) holding an optional kicker `p` and
// the `h1`, the body cell in the next row (paragraphs, an appointment table
// whose cells carry class "dt", a call-to-action table), the footer cell in
// the row after it (logo, phone link, website link, a closing note in a `p`
// of 13 px), the credit line of class "tv-credit" and a hidden preheader.
// Every text is escaped; addresses are only taken when they are http(s),
// tel: or mailto: links.

#include "core/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::backend {

struct BrandedAppointmentRow {
  QString weekday;   // "Di"
  QString date;      // "24.03.2026"
  QString time;      // "14:30 Uhr"
  QString detail;    // e.g. "bei Tina"
  QString previous;  // the earlier date and time of a moved appointment
  QString status;    // "new", "moved", "canceled" or empty
  Json toJson() const;
};

struct BrandedCallout {
  QString title;
  QString message;
  QString linkLabel;
  QString url;
};

struct BrandedMail {
  QString practiceName;
  QString brandColor;  // "#rrggbb"; anything else: the default colour
  QString logoUrl;
  QString phone;
  QString website;
  QString kicker;
  QString heading;
  QString text;  // the body as plain text: paragraphs split at blank lines
  // The practice's own markup, placed as the body in place of `text`'s
  // paragraphs (scripts and styles removed); empty: the paragraphs.
  QString htmlContent;
  // Shown as the appointment table in place of the text's appointment lines
  // (those matching the application's appointment line pattern).
  QList<BrandedAppointmentRow> appointments;
  std::optional<BrandedCallout> callout;
  QString footerNote;
  QString creditText = QStringLiteral("Termine verwaltet mit Tolvane");
};

inline constexpr const char* kDefaultBrandColor = "#235b53";

QString renderBrandedMail(const BrandedMail& mail);

// "#rrggbb" in lower case for "#RGB", "#RRGGBB" or the same without "#";
// empty for anything else.
QString normalisedBrandColor(const QString& text);

// Whether a line of a mail's text names an appointment in the form the
// application scans ("- 24.03.2026, 14:30 Uhr …", optionally behind a
// one-word label and a colon).
bool isAppointmentLine(const QString& line);

// A row's text as the server can show it: trimmed, and empty for a value
// the application stored encrypted ("enc1:…"), which the server cannot read
// and which must never reach a patient as it is.
QString readableText(const Json& row, const char* key);

// The practice's branding from its office row (its readable fields only).
BrandedMail brandedMailOfPractice(const Json& office);

// Greetings of a patient's mail, as the application's letters greet.
// "male", "female" or empty from a patient row's `gender`.
QString patientGender(const Json& patient);
// Whether the patient is addressed with "Sie": the patient's own choice,
// else the practice's policy (`patient_salutation` "formal").
bool addressesFormally(const Json& patient, const Json& office);
// "Sehr geehrte Frau Roth" / "Sehr geehrter Herr Roth" / "Guten Tag Eva
// Roth", or informally "Liebe Eva" / "Lieber Jan" / "Hallo Eva"; without
// the names the server cannot read: "Guten Tag" and "Hallo".
// "Liebe", "Lieber" or "Hallo" by gender.
QString informalGreetingWord(const QString& gender);
QString greetingOf(bool formal, const QString& gender, const QString& firstName, const QString& lastName);
// The text with its opening line "Guten Tag," or "Hallo," (the greeting the
// server writes when it cannot read the names) greeting the patient by
// name, in the same form; any other text unchanged.
QString withNamedGreeting(const QString& text, const QString& gender, const QString& firstName,
                          const QString& lastName);
// A name the application hands for one mail (`key` of the request's body),
// which the server cannot read: on one line, at most 100 characters, never
// an encrypted value; empty otherwise.
QString handedMailName(const Json& body, const char* key);

// The end of a patient's mail: "Mit freundlichen Grüßen" (or "Viele
// Grüße") and the practice's name, "Ihr Praxisteam" ("Dein Praxisteam")
// without one.
QString mailClosing(bool formal, const QString& practiceName);

// "1.234,56 €", as the practice's papers write amounts.
QString mailEuroText(qint64 cents);

// An image address a patient's mail program can load: https or http to a
// host that is neither this machine nor a private network's.
bool isPublicImageUrl(const QString& url);
// The bucket and object path of a link to this server's own file storage
// ("…/storage/v1/object/public/<bucket>/<path>", also "sign/"), or nothing.
std::optional<std::pair<QString, QString>> ownStorageObjectOf(const QString& url);

}  // namespace tolvane::backend
