#pragma once
// The practice's e-mails as the backend stores them: a branded HTML
// document (brand-coloured header with heading, body, footer with the
// practice's contact, credit line), read back into a preview model that
// the preview view draws and the message dialogs show as text. The reading
// uses an HTML5 parser; it never reports an error: a body that is not such
// a document gives no preview.

#include <QList>
#include <QString>

#include <optional>
#include <variant>

namespace tolvane::communication {

enum class EmailAppointmentStatus { newAppointment, moved, canceled, none };
// "NEU", "VERSCHOBEN", "ABGESAGT", "" for none.
QString emailAppointmentStatusLabel(EmailAppointmentStatus status);

struct PreviewAppointmentRow {
  QString weekday;  // "Di"
  QString date;     // "24.03.2026"
  QString time;     // "14:30 Uhr"
  std::optional<QString> detail;
  EmailAppointmentStatus status = EmailAppointmentStatus::none;
  std::optional<QString> previous;  // the earlier date and time, without "vorher"
  // "Di, 24.03.2026, 14:30 Uhr (bei Tina) – Verschoben, vorher 25.03.2026, 10:00 Uhr"
  QString toText() const;
  bool operator==(const PreviewAppointmentRow&) const = default;
};

struct PreviewCallout {
  std::optional<QString> title;
  QString description;
  QString buttonLabel;
  QString href;
  bool operator==(const PreviewCallout&) const = default;
};

struct PreviewTextBlock {
  QString text;  // paragraphs separated by "\n\n"
  bool operator==(const PreviewTextBlock&) const = default;
};
struct PreviewHtmlBlock {
  QString html;  // the element's outer HTML
  QString text;
  bool operator==(const PreviewHtmlBlock&) const = default;
};
struct PreviewCalloutBlock {
  PreviewCallout callout;
  bool operator==(const PreviewCalloutBlock&) const = default;
};
struct PreviewAppointmentTable {
  QList<PreviewAppointmentRow> rows;
  QString text;  // the rows' text forms, one per line
  bool operator==(const PreviewAppointmentTable&) const = default;
};
using PreviewBlock = std::variant<PreviewTextBlock, PreviewHtmlBlock, PreviewCalloutBlock, PreviewAppointmentTable>;

struct PreviewFooterNote {
  QString text;
  std::optional<QString> linkText;
  std::optional<QString> href;
  bool operator==(const PreviewFooterNote&) const = default;
};

inline constexpr const char* kDefaultCreditText = "Termine verwaltet mit Tolvane";

struct BrandedEmailPreview {
  QString practiceName;
  QString brandColor;
  std::optional<QString> logoUrl;
  std::optional<QString> phone;
  std::optional<QString> website;
  std::optional<QString> kind;
  std::optional<QString> kicker;
  QString heading;
  QList<PreviewBlock> blocks;
  std::optional<PreviewFooterNote> footerNote;
  bool showCredit = false;
  QString creditText = QString::fromLatin1(kDefaultCreditText);
  // The mail as text: the blocks, then "—" with the footer lines, then the
  // credit line when shown.
  QString toPlainText() const;
  bool operator==(const BrandedEmailPreview&) const = default;
};

// The web domain the credit line names.
inline constexpr const char* kProductWebDomain = "tolvane.example";
// A website without a leading http(s):// (any case) and one trailing "/".
QString websiteDisplayText(const QString& website);
// Title (when not empty), description, and "label: address", one per line.
QString calloutPlainText(const PreviewCallout& callout);
// "<credit> – <product domain>".
QString creditLineText(const QString& creditText);

// Holds both "class=\"wrap\"" and "<!doctype html>" exactly as written.
bool isBrandedEmailHtml(const QString& body);
// The preview of a branded document; none without an `h1` whose parent
// carries `bgcolor`.
std::optional<BrandedEmailPreview> parseBrandedEmail(const QString& html);
// The title above a mail's heading by its kind; "Nachricht" for none or
// an unknown one.
QString emailKindTitle(const std::optional<QString>& kind);

}  // namespace tolvane::communication
