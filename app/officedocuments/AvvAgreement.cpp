/*
 * Builds the agreement's text from JSON, decides what the card shows for an acceptance, and lays
 * the same text out as a PDF. avvText reads the asset and the settings and hands both to
 * avvTextFrom, which either gives a complete AvvText or throws std::runtime_error, so callers
 * never get half a contract. The card and the PDF share no state: avvCardView compares the stored
 * version with kCurrentAvvVersion, while buildAvvPdf prints whatever version and date it is given.
 */
#include "officedocuments/AvvAgreement.h"

#include "core/Json.h"
#include "core/SecureKeyStore.h"
#include "documents/PdfEngine.h"
#include "documents/PdfLayoutContext.h"
#include "model/DocumentTexts.h"
#include "officedocuments/SenderLines.h"
#include "shell/StartupSettings.h"
#include "ui/theme/Assets.h"

#include <QFile>
#include <QProcessEnvironment>

#include <stdexcept>

namespace tolvane::officedocs {

namespace {

using namespace documents;

const QColor kGrey{0x87, 0x9A, 0x97};

// Throws with the key's name when the key is absent or holds something other than a string. An
// array entry that is no object ends here too, because find on it gives end().
QString stringOf(const Json& o, const char* key) {
  const auto it = o.find(key);
  if (it == o.end() || !it->is_string()) throw std::runtime_error(std::string("avv text: no text under ") + key);
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

// An exact string match, with no ordering of versions: a missing version and a different one both
// count as not current. Changing kCurrentAvvVersion therefore reopens the card for practices that
// confirmed the previous text.
bool isCurrentAvvVersion(const AvvAcceptance& acceptance) {
  return acceptance.version && *acceptance.version == QLatin1String(kCurrentAvvVersion);
}

AvvText avvTextFrom(const QByteArray& json, const QString& providerFirm, const QString& providerAddress) {
  // With exceptions switched off, broken JSON comes back as a discarded value. That is no object,
  // so it ends in the same throw as a wrong top level.
  const Json root = Json::parse(json.toStdString(), nullptr, false);
  if (!root.is_object()) throw std::runtime_error("avv text: not an object");
  // Blank parts are left out before joining, so no stray comma appears: firm " A " with address
  // "B" gives "A, B", and firm "A" with a blank address gives "A".
  QStringList provider;
  if (!providerFirm.trimmed().isEmpty()) provider << providerFirm.trimmed();
  if (!providerAddress.trimmed().isEmpty()) provider << providerAddress.trimmed();
  AvvText text;
  text.heading = QStringLiteral("Vertrag über die Auftragsverarbeitung");
  text.subtitle = QStringLiteral("nach Art. 28 Abs. 3 DSGVO — Stand: ") + QLatin1String(kCurrentAvvVersionLabel);
  text.parties = stringOf(root, "parties");
  text.parties.replace(QStringLiteral("{developer}"), provider.isEmpty() ? QStringLiteral("dem Anbieter der Software")
                                                                         : provider.join(QStringLiteral(", ")));
  const auto sections = root.find("sections");
  if (sections == root.end() || !sections->is_array()) throw std::runtime_error("avv text: no sections");
  for (const Json& s : *sections) {
    AvvSection section;
    section.title = stringOf(s, "title");
    const auto paragraphs = s.find("paragraphs");
    if (paragraphs == s.end() || !paragraphs->is_array()) throw std::runtime_error("avv text: a section without text");
    for (const Json& p : *paragraphs) {
      if (!p.is_string()) throw std::runtime_error("avv text: a paragraph that is no text");
      section.paragraphs << QString::fromStdString(p.get<std::string>());
    }
    text.sections << section;
  }
  return text;
}

AvvText avvText() {
  QFile file(ui::assetPath(QStringLiteral("legal/avv.json")));
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("avv text: cannot read legal/avv.json");
  const shell::SignInSettings s =
      shell::signInSettings(QProcessEnvironment::systemEnvironment(), SecureKeyStore::defaultConfigFile());
  return avvTextFrom(file.readAll(), s.developerFirm, s.developerAddress);
}

AvvCardView avvCardView(const std::optional<AvvAcceptance>& acceptance) {
  AvvCardView view;
  // No acceptance means not read yet and gives neither chip nor confirmation. An acceptance that
  // was read but has no version is a different case and falls through to "Offen" below.
  if (!acceptance) {
    view.stateText = QStringLiteral("Stand wird geladen …");
    return view;
  }
  const QString label = QLatin1String(kCurrentAvvVersionLabel);
  if (isCurrentAvvVersion(*acceptance)) {
    view.chip = QStringLiteral("Bestätigt");
    view.stateText = QStringLiteral("Fassung ") + label + QStringLiteral(" bestätigt");
    // The date is optional even for a confirmed version; without it the sentence reads "Fassung
    // November 2026 bestätigt."
    if (acceptance->acceptedAt) view.stateText += QStringLiteral(" am ") + formatGermanDate(*acceptance->acceptedAt);
    view.stateText += QLatin1Char('.');
    return view;
  }
  view.chip = QStringLiteral("Offen");
  view.emphasised = true;
  view.offersConfirmation = true;
  if (!acceptance->version) {
    view.stateText = QStringLiteral(
        "Noch nicht bestätigt. Der Vertrag gehört zur Datenschutz-Dokumentation der Praxis (Art. 28 DSGVO).");
  } else {
    // The new version appears with its label, the confirmed one as its raw stored string, since a
    // label exists just for the current version.
    view.stateText = QStringLiteral("Neue Fassung (") + label +
                     QStringLiteral(") — bitte lesen und bestätigen. Bestätigt ist die Fassung vom ") +
                     *acceptance->version + QLatin1Char('.');
  }
  return view;
}

QString avvPdfText(const QString& text) {
  // Three characters are swapped one for one, the long dash and the two German quotation marks, so
  // „Praxis“ becomes "Praxis" in straight quotes. Other characters, umlauts among them, pass
  // through unchanged.
  QString out = text;
  out.replace(QChar(0x2014), QLatin1Char('-'));
  out.replace(QChar(0x201E), QLatin1Char('"'));
  out.replace(QChar(0x201C), QLatin1Char('"'));
  return out;
}

QByteArray buildAvvPdf(const AvvPdfInput& input, const AvvText& text) {
  // Works on a copy of the office. Without one, an office is made from the practice name so that
  // the letterhead still has a source.
  Office office = input.office ? *input.office : officeFromSenderLine(input.practiceName, std::nullopt);
  QByteArray logo = input.logo;
  // The flag in the input overrides the office's own setting and drops a logo that was passed
  // along, so both must be settled before the layout is created from them.
  if (input.ownStationery) {
    office.usesOwnLetterStationery = true;
    logo.clear();
  }
  const PdfLayoutContext layout = PdfLayoutContext::create(office, logo);
  const auto style = [&layout](double size, bool bold = false, std::optional<QColor> color = std::nullopt) {
    return layout.textStyle({.size = size, .bold = bold, .color = color});
  };
  // Contract texts go through avvPdfText here. The info boxes below don't use this helper and have
  // to call avvPdfText themselves.
  const auto line = [](const QString& t, const PdfTextStyle& s, PdfTextAlign align = PdfTextAlign::left) {
    return pdfText(avvPdfText(t), s, PdfTextOptions{.align = align});
  };
  // Points per millimetre: 72 points to an inch of 25.4 mm, so the gap of 8 * mm is about 22.7
  // points.
  constexpr double mm = 72.0 / 25.4;

  QList<PdfBlock> body{layout.letterhead(), pdfGap(0, 8 * mm), line(text.heading, style(16, true)), pdfGap(0, 4),
                       line(text.subtitle, style(9, false, kGrey))};
  QList<PdfBlock> boxes;
  const QString name = input.practiceName.trimmed();
  if (!name.isEmpty()) boxes << layout.infoBox(avvPdfText(QStringLiteral("Verantwortlicher: ") + name));
  // Needs both version and date. The version isn't compared with the current one, so a
  // confirmation of an earlier text is printed with its own version under the present wording.
  if (input.version && input.confirmedAt)
    boxes << layout.infoBox(avvPdfText(QStringLiteral("Bestätigt am ") + formatGermanDate(*input.confirmedAt) +
                                       QStringLiteral(" (Fassung ") + *input.version + QStringLiteral(").")));
  if (!boxes.isEmpty()) body << pdfGap(0, 8) << pdfWrap(boxes, 6, 6);
  body << pdfGap(0, 14) << line(text.parties, style(10)) << pdfGap(0, 12);
  for (const AvvSection& section : text.sections) {
    body << line(section.title, style(10.5, true)) << pdfGap(0, 4);
    for (const QString& p : section.paragraphs) body << line(p, style(10)) << pdfGap(0, 6);
    body << pdfGap(0, 8);
  }

  PdfPageRun run;
  run.theme = layout.pageTheme(pdfpage::a4, false);
  run.body = body;
  const PdfTextStyle footStyle = style(7.5, false, kGrey);
  // Called with page number and page total, so page 2 of 5 reads "Seite 2 von 5". The style is
  // captured by value, which keeps the footer independent of the local layout and style helper.
  run.footer = [footStyle](int page, int pages) {
    PdfBoxOptions rule;
    rule.height = 0.5;
    rule.decoration.fill = kGrey;
    return pdfColumn({pdfBox(rule), pdfGap(0, 4),
                      pdfText(QStringLiteral("Seite %1 von %2").arg(page).arg(pages), footStyle,
                              PdfTextOptions{.align = PdfTextAlign::right})},
                     {.cross = PdfCrossAxis::stretch});
  };
  PdfDocumentPlan plan;
  plan.title = QStringLiteral("Vertrag über die Auftragsverarbeitung");
  plan.runs << run;
  return writePdfDocument(plan);
}

}  // namespace tolvane::officedocs
