// The practice's two connection tiles and their rules: the bank link's and
// the sender domain's status with chip, colour and tooltip, the buttons of
// each status (busy, and none on the editor page), the own domain from the
// form's addresses, the one-click answer and the DNS records, the token
// and records dialogs; and the documents tab's sub-tabs and print templates.
#include "practice/masterdata/ConnectionDialogs.h"
#include "practice/masterdata/ConnectionRules.h"
#include "practice/masterdata/ConnectionTiles.h"
#include "practice/masterdata/OfficeMasterDataForm.h"
#include "practice/settings/DocumentsTab.h"

#include "model/Office.h"
#include "practice/OfficeViewModel.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/fields/FormTextField.h"
#include "ui/text/ThemedText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include "core/ServiceLocator.h"
#include "core/tests/EventDrain.h"

#include <gtest/gtest.h>

namespace tolvane::practice {
namespace {

using tolvane::testing::drainPostedEvents;

// Every rule and tile that depends on time gets this fixed moment handed in, so the cases right at
// the 48-hour limit give the same result whenever the tests run.
const DateTime kNow = DateTime::utc(2026, 3, 10, 12, 0);

// Builds a read-only office row in which every argument left out stays absent, which is different
// from an empty text. The order is bank status, start of the link, domain status, domain, so the
// domain tests pass std::nullopt twice before their own status.
std::shared_ptr<const Office> officeWith(std::optional<QString> bank, std::optional<DateTime> started = std::nullopt,
                                         std::optional<QString> domainStatus = std::nullopt,
                                         std::optional<QString> domain = std::nullopt) {
  Office o;
  o.id = 7;
  o.bankConnectionStatus = std::move(bank);
  o.bankConnectionStartedAt = started;
  o.emailDomainStatus = std::move(domainStatus);
  o.emailDomain = std::move(domain);
  return std::make_shared<const Office>(std::move(o));
}

// Only "pending" depends on time. It holds while the start is less than 48 hours before now: 47 h
// is still "Wird verbunden", exactly 48 h already falls back to "Nicht verbunden". A start in the
// future counts as running, and a missing start counts as not connected. Statuses are compared
// with their case, so "Connected" is an unknown text and falls back too.
TEST(ConnectionRules, TheBankStatusFollowsTheStatusAndHowLongAgoTheLinkStarted) {
  // The colours are written out as numbers and not taken from connectionToneColor, so the test
  // fails both when a status gets the wrong tone and when a tone changes its colour.
  const QColor green(0x31, 0x88, 0x43), teal(0x00, 0x8E, 0xA8), red(0xC3, 0x4A, 0x36);
  struct Case {
    const char* name;
    std::shared_ptr<const Office> office;
    const char* label;
    QColor color;
    const char* tooltip;
  };
  // Shared by every row that falls back to "Nicht verbunden", whatever the cause: an expired or
  // missing start, an unknown status or no office at all.
  const char* none = "Noch kein Bankkonto verbunden.";
  const std::vector<Case> cases = {
      {"connected", officeWith("connected"), "Verbunden", green,
       "Bankkonto ist verbunden – Umsätze werden automatisch importiert."},
      {"pending, started 47 h ago", officeWith("pending", kNow.addSeconds(-47 * 3600)), "Wird verbunden", teal,
       "Anbindung gestartet – schließe die Anmeldung bei deiner Bank ab."},
      {"pending, started in the future", officeWith("pending", kNow.addSeconds(3600)), "Wird verbunden", teal,
       "Anbindung gestartet – schließe die Anmeldung bei deiner Bank ab."},
      {"pending, started exactly 48 h ago", officeWith("pending", kNow.addSeconds(-48 * 3600)), "Nicht verbunden", red,
       none},
      {"pending, started 49 h ago", officeWith("pending", kNow.addSeconds(-49 * 3600)), "Nicht verbunden", red, none},
      {"pending without a start", officeWith("pending"), "Nicht verbunden", red, none},
      {"error", officeWith("error"), "Fehler", red, "Letzter Konto-Abruf fehlgeschlagen. Bitte Konto neu verbinden."},
      {"another text", officeWith("Connected"), "Nicht verbunden", red, none},
      {"no practice", nullptr, "Nicht verbunden", red, none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the "no practice" row get() yields a null pointer, so bankConnectionStatus has to accept
    // null and answer as for an unconnected office.
    const ConnectionStatus s = bankConnectionStatus(c.office.get(), kNow);
    EXPECT_EQ(s.label, QString::fromUtf8(c.label));
    EXPECT_EQ(connectionToneColor(s.tone), c.color);
    EXPECT_EQ(s.tooltip, QString::fromUtf8(c.tooltip));
  }
}

// The Cloudflare flag changes nothing but the tooltip of "pending". The last row sets it without
// any status and still expects the plain "not connected" answer. An unknown status such as
// "verified" is treated like a missing one.
TEST(ConnectionRules, TheDomainStatusFollowsTheStatusAndNamesCloudflareWhenItSetTheRecords) {
  struct Case {
    std::optional<QString> status;
    bool cloudflare;
    const char* label;
    ConnectionTone tone;
    const char* tooltip;
  };
  const std::vector<Case> cases = {
      {QStringLiteral("connected"), false, "Verbunden", ConnectionTone::connected,
       "Eigene Domain ist verifiziert – E-Mails werden über deine Domain versendet."},
      {QStringLiteral("pending"), true, "Wird verbunden", ConnectionTone::inProgress,
       "DNS-Einträge über Cloudflare gesetzt – die Domain wird automatisch verifiziert."},
      {QStringLiteral("pending"), false, "Wird verbunden", ConnectionTone::inProgress,
       "DNS-Einträge ausstehend – sobald sie aktiv sind, wird die Domain automatisch verifiziert."},
      {QStringLiteral("error"), false, "Fehler", ConnectionTone::problem,
       "Verifizierung fehlgeschlagen. Bitte DNS-Einträge prüfen."},
      {QStringLiteral("verified"), false, "Nicht verbunden", ConnectionTone::problem,
       "Noch keine eigene Absender-Domain verbunden."},
      {std::nullopt, true, "Nicht verbunden", ConnectionTone::problem, "Noch keine eigene Absender-Domain verbunden."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status.value_or(QStringLiteral("none")).toStdString());
    // The temporary office is destroyed at the end of this statement, while the status is compared
    // on the next one. The returned status must therefore hold its own texts and not point into
    // the office.
    const ConnectionStatus s = emailDomainStatus(officeWith(std::nullopt, std::nullopt, c.status).get(), c.cloudflare);
    // The extra parentheses are needed because the preprocessor does not see braces as grouping
    // and would split the macro's arguments at the commas inside them.
    EXPECT_EQ(s, (ConnectionStatus{QString::fromUtf8(c.label), c.tone, QString::fromUtf8(c.tooltip)}));
  }
}

TEST(ConnectionRules, TheOwnDomainComesFromTheEmailElseTheWebAddress) {
  struct Case {
    const char* email;
    const char* website;
    std::optional<QString> domain;
  };
  const std::vector<Case> cases = {
      {"", "https://www.x.de/a", QStringLiteral("x.de")},
      {"", "http://praxis-sonne.de/kontakt/team", QStringLiteral("praxis-sonne.de")},
      {"Info@Praxis-Sonne.DE", "https://www.anders.de", QStringLiteral("praxis-sonne.de")},
      {"a@b@Physio.Example", "", QStringLiteral("physio.example")},
      {"praxis", "", std::nullopt},
      {"praxis", "praxis", std::nullopt},
      {"", "", std::nullopt},
      {"info@localhost", "www.praxis.de", QStringLiteral("praxis.de")},
      {"kontakt@gmx.de", "", QStringLiteral("gmx.de")},  // refused by the connect, not here
  };
  for (const Case& c : cases)
    EXPECT_EQ(ownDomainOfPractice(QString::fromUtf8(c.email), QString::fromUtf8(c.website)), c.domain)
        << c.email << " / " << c.website;
  // This check is separate from finding the domain and ignores case, so it also works on a name
  // that has not been put in lower case by ownDomainOfPractice.
  EXPECT_TRUE(isPublicFreeMailDomain(QStringLiteral("GMX.de")));
  EXPECT_TRUE(isPublicFreeMailDomain(QStringLiteral("web.de")));
  EXPECT_FALSE(isPublicFreeMailDomain(QStringLiteral("praxis-sonne.de")));
}

TEST(ConnectionRules, OnlyASupportedHttpsAnswerOffersTheOneClickSetUp) {
  struct Case {
    const char* name;
    Json data;
    DomainConnectInfo info;
    const char* unavailable;
  };
  // The general text. It is also what domainConnectUnavailableText returns for an answer without a
  // reason, as the supported row shows; only "template_not_enabled" gets its own wording, with
  // "Dein DNS-Anbieter" standing in where no provider is named.
  const char* plain = "Dein DNS-Anbieter unterstützt die automatische Verbindung nicht. Bitte die DNS-Einträge selbst "
                      "eintragen.";
  const std::vector<Case> cases = {
      {"supported https", Json{{"supported", true}, {"url", "https://dc.example/apply"}, {"provider_name", "IONOS"}},
       {QStringLiteral("https://dc.example/apply"), QStringLiteral("IONOS"), std::nullopt}, plain},
      {"supported but http", Json{{"supported", true}, {"url", "http://dc.example/apply"}, {"provider_name", ""}},
       {std::nullopt, std::nullopt, QStringLiteral("no_domain_connect")}, plain},
      {"not enabled yet", Json{{"supported", false}, {"reason", "template_not_enabled"}, {"provider_name", "IONOS"}},
       {std::nullopt, QStringLiteral("IONOS"), QStringLiteral("template_not_enabled")},
       "IONOS schaltet die automatische Verbindung für Tolvane gerade frei. Bis dahin bitte die DNS-Einträge selbst "
       "eintragen."},
      {"not enabled, no provider", Json{{"reason", "template_not_enabled"}},
       {std::nullopt, std::nullopt, QStringLiteral("template_not_enabled")},
       "Dein DNS-Anbieter schaltet die automatische Verbindung für Tolvane gerade frei. Bis dahin bitte die "
       "DNS-Einträge selbst eintragen."},
      {"no map", Json::array(), {std::nullopt, std::nullopt, QStringLiteral("no_domain_connect")}, plain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DomainConnectInfo info = parseDomainConnectInfo(c.data);
    EXPECT_EQ(info, c.info);
    EXPECT_EQ(domainConnectUnavailableText(info), QString::fromUtf8(c.unavailable));
  }
}

TEST(ConnectionRules, DnsRecordsAreTheListsMapsInOrderAndNothingElse) {
  const Json list = Json::array({Json{{"type", "TXT"}, {"name", "_dmarc"}, {"value", "v=DMARC1"}},
                                 Json{{"type", "MX"}, {"priority", 10}}});
  const QList<Json> records = parseDnsRecords(list);
  ASSERT_EQ(records.size(), 2);
  EXPECT_EQ(records[0]["name"], Json("_dmarc"));
  EXPECT_EQ(records[1]["priority"], Json(10));
  // A single record outside a list is not taken as a list of one. It gives no records, just as a
  // null value does, and neither input raises an error.
  EXPECT_TRUE(parseDnsRecords(Json{{"type", "TXT"}}).isEmpty());
  EXPECT_TRUE(parseDnsRecords(Json()).isEmpty());
}

// ---- the tiles ----

struct ButtonSeen {
  QString label;
  // True when the button has a press handler; see seen() below, which reads it from there.
  bool enabled;
  bool operator==(const ButtonSeen&) const = default;
};
// GoogleTest prints values through this operator, so a failed comparison shows the label and
// "(off)" instead of raw bytes.
std::ostream& operator<<(std::ostream& os, const ButtonSeen& b) { return os << b.label.toStdString() << (b.enabled ? "" : " (off)"); }

// A button counts as enabled exactly when its onPressed handler is set. The pointer is
// dereferenced at once, so callers check for null first.
ButtonSeen seen(const ui::AppButton* b) { return {b->params().label, bool(b->params().onPressed)}; }

// While busy the button stays in place but loses its handler, and its text depends on what it
// would do: "Bitte warten…" when disconnecting, "Öffne…" when connecting. A pending link still
// offers "Konto verbinden", so an interrupted bank login can be started again. Without handlers
// there is no button, which is how the editor page shows the status alone.
TEST(ConnectionTiles, TheBankTileOffersTheButtonOfItsStatus) {
  const auto action = [] {};
  struct Case {
    const char* name;
    std::shared_ptr<const Office> office;
    bool busy;
    bool actions;
    std::optional<ButtonSeen> button;
  };
  const std::vector<Case> cases = {
      {"connected", officeWith("connected"), false, true, ButtonSeen{"Bankverbindung trennen", true}},
      {"connected, busy", officeWith("connected"), true, true, ButtonSeen{"Bitte warten…", false}},
      {"pending", officeWith("pending", kNow.addSeconds(-47 * 3600)), false, true, ButtonSeen{"Konto verbinden", true}},
      {"error", officeWith("error"), false, true, ButtonSeen{"Konto verbinden", true}},
      {"none, busy", officeWith(std::nullopt), true, true, ButtonSeen{"Öffne…", false}},
      {"editor page", officeWith("connected"), false, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BankTileParams p;
    p.office = c.office;
    p.busy = c.busy;
    p.now = kNow;
    if (c.actions) p.onConnect = p.onDisconnect = action;
    BankConnectionTile tile(p);
    ASSERT_NE(tile.chip(), nullptr);
    // The chip is held against the tile's own status, not against fixed texts, which the rule
    // tests above already pin down. This way the check is only about the chip and the status
    // agreeing.
    EXPECT_EQ(tile.chip()->params().label, tile.status().label);
    EXPECT_EQ(tile.chip()->params().tooltip, tile.status().tooltip);
    EXPECT_EQ(tile.chip()->params().chipColor, connectionToneColor(tile.status().tone));
    if (c.button) {
      // ASSERT leaves the whole test on failure, so the null pointer is never read, but the
      // remaining cases are then not run either.
      ASSERT_NE(tile.button(), nullptr);
      EXPECT_EQ(seen(tile.button()), *c.button);
    } else {
      EXPECT_EQ(tile.button(), nullptr);
    }
  }
}

// Busy takes the handler from the buttons that change the connection, while "DNS-Einträge" stays
// usable because it only shows the records. That button appears in the pending and error rows
// where showDns is set. The sender line needs both the connected status and a domain that is not
// empty: a present but empty QString gives no line.
TEST(ConnectionTiles, TheDomainTileOffersTheButtonsOfItsStatus) {
  const auto action = [] {};
  struct Case {
    const char* name;
    std::shared_ptr<const Office> office;
    bool busy;
    bool showDns;
    bool actions;
    QList<ButtonSeen> buttons;
    std::optional<QString> senderLine;
  };
  const std::vector<Case> cases = {
      {"not connected", officeWith(std::nullopt, std::nullopt, QStringLiteral("unknown")), false, false, true,
       {{"Domain verbinden", true}}, std::nullopt},
      {"not connected, busy", officeWith(std::nullopt), true, false, true, {{"Bitte warten…", false}}, std::nullopt},
      {"pending after Cloudflare", officeWith(std::nullopt, std::nullopt, QStringLiteral("pending")), false, false, true,
       {{"Automatisch verbinden", true}, {"Domain entfernen", true}}, std::nullopt},
      {"pending, manual, busy", officeWith(std::nullopt, std::nullopt, QStringLiteral("pending")), true, true, true,
       {{"Automatisch verbinden", false}, {"DNS-Einträge", true}, {"Domain entfernen", false}}, std::nullopt},
      {"error", officeWith(std::nullopt, std::nullopt, QStringLiteral("error")), false, true, true,
       {{"Automatisch verbinden", true}, {"DNS-Einträge", true}, {"Domain entfernen", true}}, std::nullopt},
      {"connected", officeWith(std::nullopt, std::nullopt, QStringLiteral("connected"), QStringLiteral("praxis.de")),
       false, false, true, {{"Domain entfernen", true}}, QStringLiteral("Absender-Domain: praxis.de")},
      {"connected without a domain", officeWith(std::nullopt, std::nullopt, QStringLiteral("connected"), QString()),
       false, false, true, {{"Domain entfernen", true}}, std::nullopt},
      {"editor page", officeWith(std::nullopt, std::nullopt, QStringLiteral("pending")), false, true, false, {},
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EmailDomainTileParams p;
    p.office = c.office;
    p.busy = c.busy;
    p.showDnsRecordsButton = c.showDns;
    if (c.actions) p.onConnectDomain = p.onConnectDomainAutomatically = p.onShowDnsRecords = p.onRemoveDomain = action;
    EmailDomainTile tile(p);
    QList<ButtonSeen> buttons;
    // Collected in the tile's order, so the comparison below also fails when the right buttons
    // appear in a different order.
    for (const ui::AppButton* b : tile.buttons()) buttons << seen(b);
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(tile.chip()->params().tooltip, tile.status().tooltip);
    if (c.senderLine) {
      ASSERT_NE(tile.senderLine(), nullptr);
      // The cast is not checked at run time; it holds only as long as the sender line really is a
      // ThemedText.
      EXPECT_EQ(static_cast<ui::ThemedText*>(tile.senderLine())->text(), *c.senderLine);
    } else {
      EXPECT_EQ(tile.senderLine(), nullptr);
    }
  }
}

TEST(ConnectionTiles, ATileFollowsANewRowAndTheConfigurationCanHideIt) {
  BankTileParams p;
  p.office = officeWith(std::nullopt);
  p.now = kNow;
  p.onConnect = p.onDisconnect = [] {};
  MasterDataFormParams form;
  form.bank = p;
  // Hiding wins over data: a hidden tile is not created at all, so its accessor returns null. The
  // second form further down shows the same for the bank, whose parameters are still set there.
  form.hidden.emailDomain = true;
  OfficeMasterDataForm shown(form);
  EXPECT_EQ(shown.emailDomainTile(), nullptr);
  ASSERT_NE(shown.bankTile(), nullptr);
  EXPECT_EQ(shown.bankTile()->button()->params().label, QStringLiteral("Konto verbinden"));
  p.office = officeWith("connected");
  shown.setConnections(p, {});
  // No event loop runs inside the test, so anything the form has posted for later is delivered
  // here, before the tile is looked at.
  drainPostedEvents();
  // The tile is fetched from the form again instead of through a kept pointer, so the check holds
  // whether setConnections updates the old tile or builds a new one.
  EXPECT_EQ(shown.bankTile()->status().label, QStringLiteral("Verbunden"));
  EXPECT_EQ(shown.bankTile()->button()->params().label, QStringLiteral("Bankverbindung trennen"));

  // Filled by position: bank first, emailDomain second.
  form.hidden = {true, false};
  OfficeMasterDataForm other(form);
  EXPECT_EQ(other.bankTile(), nullptr);
  EXPECT_NE(other.emailDomainTile(), nullptr);
  // Without the configuration service neither is hidden.
  ServiceLocator empty;
  const HiddenConnections none = hiddenConnections(empty);
  EXPECT_FALSE(none.bank);
  EXPECT_FALSE(none.emailDomain);
}

TEST(ConnectionDialogs, TheTokenIsEnteredHiddenAndTheRecordsShowEveryValueInAFixedWidthFont) {
  CloudflareTokenDialog dialog;
  auto* field = static_cast<ui::FormTextField*>(dialog.tokenField());
  ASSERT_NE(field->lineEdit(), nullptr);
  EXPECT_EQ(field->lineEdit()->echoMode(), QLineEdit::Password);
  // One key event carries the whole text. A QLineEdit inserts the text of a key press it does not
  // know as a command, so the blanks at both ends reach the field as if typed, and token() has to
  // remove them.
  QKeyEvent typed(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QStringLiteral(" cf-4711 "));
  QApplication::sendEvent(field->lineEdit(), &typed);
  drainPostedEvents();
  EXPECT_EQ(dialog.token(), QStringLiteral("cf-4711")) << "handed on trimmed";
  // The four steps of making the token, in their order.
  QStringList steps;
  // The steps are found through the object name of their container, which therefore has to stay
  // the same. findChildren returns the lines in the order they were added, so the comparison
  // covers the sequence as well as the wording.
  for (const ui::ThemedText* line :
       dialog.findChild<QWidget*>(QStringLiteral("cloudflare-token-steps"))->findChildren<ui::ThemedText*>())
    steps << line->text();
  EXPECT_EQ(steps, (QStringList{
                       QStringLiteral("1. Auf \"Token bei Cloudflare erstellen\" tippen und anmelden."),
                       QStringLiteral("2. Bei \"API-Token-Vorlagen\" die Vorlage \"Edit zone DNS\" wählen (enthält "
                                      "Zone:Read + DNS:Edit — genau diese Rechte werden gebraucht)."),
                       QStringLiteral("3. Unter \"Zone Resources\" deine Domain auswählen (Include → Specific zone → "
                                      "deine Domain)."),
                       QStringLiteral("4. Token erstellen, kopieren und hier einfügen.")}));

  // The two records differ on purpose: the priority arrives as a number and must show as "10", and
  // the type "txt" in lower case must show as "TXT".
  DnsRecordsPanel panel({Json{{"type", "MX"}, {"name", "send"}, {"value", "feedback.example"}, {"priority", 10}},
                         Json{{"type", "txt"}, {"name", "_dmarc"}, {"value", "v=DMARC1; p=none"}}});
  QStringList texts;
  // Stays false if no label shows the value, so the final check fails for a missing value as well
  // as for a wrong font.
  bool fixed = false;
  for (const QLabel* label : panel.findChildren<QLabel*>()) {
    texts << label->text();
    // QFontInfo describes the font that was really chosen, while QFont only holds the request, so
    // the system running the test needs a fixed-width font installed.
    if (label->text() == QStringLiteral("v=DMARC1; p=none")) fixed = QFontInfo(label->font()).fixedPitch();
  }
  for (const char* shown :
       {"Typ:", "Name:", "Wert:", "Priorität:", "MX", "send", "feedback.example", "10", "_dmarc", "TXT"})
    EXPECT_TRUE(texts.contains(QString::fromUtf8(shown))) << shown;
  EXPECT_EQ(texts.count(QStringLiteral("Priorität:")), 1);  // the TXT record has none
  EXPECT_TRUE(fixed);
}

// ---- documents tab ----

OfficeDocument officeDocument(qint64 id, const char* type, DateTime created, bool deleted = false) {
  OfficeDocument d;
  d.id = id;
  d.type = QString::fromUtf8(type);
  d.createdAt = created;
  d.deleted = deleted;
  return d;
}

// A type counts when it starts with "general" in exactly that case, so "generalx" and
// "general_letter" are in, "General" and "consent" are out. Document 3 would be the newest but is
// deleted. The rest are sorted by creation time, latest first: 2 (now), 1 (60 s ago), 6 (120 s
// ago).
TEST(DocumentsTabRules, PrintTemplatesAreTheLiveGeneralDocumentsNewestFirst) {
  OfficeState s;
  s.documents = {officeDocument(1, "general", kNow.addSeconds(-60)), officeDocument(2, "generalx", kNow),
                 officeDocument(3, "general", kNow.addSeconds(60), true), officeDocument(4, "consent", kNow),
                 officeDocument(5, "General", kNow), officeDocument(6, "general_letter", kNow.addSeconds(-120))};
  QList<qint64> ids;
  // The id is optional in OfficeDocument; it can be read directly here because officeDocument()
  // sets it on each one.
  for (const OfficeDocument& d : printTemplatesOf(s)) ids << *d.id;
  EXPECT_EQ(ids, (QList<qint64>{2, 1, 6}));
}

// The argument says whether the window is wider than high. Without that, the first two tabs drop
// out and the two form tabs remain in their order. One list gathers keys and the other labels, so
// both are covered; they are not interchangeable, as the key "anamnesebogen" belongs to the label
// "Anamnesebögen".
TEST(DocumentsTabRules, TheTemplateAndConsentTabsNeedAWindowWiderThanHigh) {
  QStringList wide, narrow;
  for (const DocumentsSubTab& t : documentsSubTabs(true)) wide << t.key;
  for (const DocumentsSubTab& t : documentsSubTabs(false)) narrow << t.label;
  EXPECT_EQ(wide, (QStringList{"druckvorlagen", "einwilligungen", "anamnesebogen", "untersuchungsbogen"}));
  EXPECT_EQ(narrow, (QStringList{"Anamnesebögen", "Untersuchungsbögen"}));
  EXPECT_EQ(documentsPanelKey(4), QStringLiteral("dokumente-tabs-4"));
}

}  // namespace
}  // namespace tolvane::practice
