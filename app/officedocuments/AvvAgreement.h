#pragma once
// The data processing agreement between the practice and the software's
// provider: its version, its text (assets/legal/avv.json, the provider's
// firm and address from the settings), what the practice page's card
// shows for a confirmation, and the agreement as a PDF. Pure except where
// the text is read.

#include "data/repositories/OfficeMailSettings.h"
#include "model/Office.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::officedocs {

inline constexpr const char* kCurrentAvvVersion = "2026-11-05";
inline constexpr const char* kCurrentAvvVersionLabel = "November 2026";

bool isCurrentAvvVersion(const AvvAcceptance& acceptance);

struct AvvSection {
  QString title;
  QStringList paragraphs;
};
struct AvvText {
  QString heading;
  QString subtitle;
  QString parties;
  QList<AvvSection> sections;
};
// "{developer}" in the parties paragraph becomes the provider's firm and
// address (the neutral wording when neither is set).
AvvText avvTextFrom(const QByteArray& json, const QString& providerFirm, const QString& providerAddress);
// From the assets and the settings.
AvvText avvText();

// What the card shows for a confirmation (none: still loading).
struct AvvCardView {
  std::optional<QString> chip;  // "Bestätigt", "Offen"
  QString stateText;
  bool emphasised = false;
  bool offersConfirmation = false;  // "Bestätigen" beside a filled "PDF drucken"
  bool operator==(const AvvCardView&) const = default;
};
AvvCardView avvCardView(const std::optional<AvvAcceptance>& acceptance);

struct AvvPdfInput {
  std::optional<DateTime> confirmedAt;
  std::optional<QString> version;
  bool ownStationery = false;
  QByteArray logo;
  std::optional<Office> office;
  QString practiceName;
};
// A4 pages: letterhead, heading, the practice and confirmation boxes, the
// parties and sections, "Seite N von M" on every page.
QByteArray buildAvvPdf(const AvvPdfInput& input, const AvvText& text);
// Long dashes and typographic quotes as the PDF's fonts write them.
QString avvPdfText(const QString& text);

}  // namespace tolvane::officedocs
