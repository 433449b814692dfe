// Routing of statutory payers through the insurers' directory: link ranks,
// the data and paper acceptance offices, the failures and their texts,
// directory addresses, paper destinations and the sender block.

#include "billing/gkv/GkvRouting.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Delivery and billing code have no default, so a case must write std::nullopt where the directory
// names none. That keeps an absent value apart from a written one such as "99".
GkvPayerDirectoryEntry routingLink(const char* kind, const char* target, std::optional<QString> delivery,
                            std::optional<QString> billingCode, std::optional<QString> state = std::nullopt) {
  GkvPayerDirectoryEntry e;
  e.kind = QString::fromLatin1(kind);
  e.targetIk = QString::fromLatin1(target);
  e.dataDelivery = std::move(delivery);
  e.billingCode = std::move(billingCode);
  e.state = std::move(state);
  return e;
}

// Latin-1 is enough for plain ASCII. Texts with umlauts or dashes go through QString::fromUtf8,
// because Latin-1 would read each byte of such a character on its own.
const QString routingText(const char* text) { return QString::fromLatin1(text); }

// Equality is judged ahead of the wider codes: "20" against "20" and "00" against "00" give 3, not
// 2 or 1. Otherwise "20" ranks 2 for practice code 26 but does not apply to 31, "00" ranks 1, and
// a link without code or with "99" ranks 0. Only -1 rules a link out, so 0 is a usable rank and
// must not be read as false.
TEST(GkvLinkRank, RanksTheLinksBillingCodeAgainstThePractices) {
  const struct {
    // No value is a link without a billing code. The empty practice code in the last case is a
    // practice without one, to which a "20" link does not apply.
    std::optional<QString> linkCode;
    const char* practiceCode;
    int rank;
  } cases[] = {
      {std::nullopt, "26", 0}, {routingText("99"), "26", 0}, {routingText("26"), "26", 3}, {routingText("20"), "26", 2}, {routingText("20"), "20", 3},
      {routingText("20"), "31", -1},     {routingText("00"), "31", 1}, {routingText("00"), "00", 3}, {routingText("31"), "26", -1}, {routingText("20"), "", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gkvLinkRank(routingLink("03", "1", std::nullopt, c.linkCode), routingText(c.practiceCode)), c.rank)
        << c.linkCode.value_or(routingText("none")).toStdString() << " vs " << c.practiceCode;
}

// Two payers go into the index: 101234567 carries the links under test, 102345678 has none. The
// date is fixed, so the outcome does not depend on the day the test runs.
GkvPayerIndex indexOf(QList<GkvPayerDirectoryEntry> links) {
  GkvPayer payer;
  payer.ik = routingText("101234567");
  payer.name = routingText("AOK Musterland");
  payer.links = std::move(links);
  GkvPayer bare;
  bare.ik = routingText("102345678");
  bare.name = routingText("Ohne Verweise");
  return GkvPayerIndex::build({payer, bare}, QDate(2026, 3, 10));
}

// Rank is settled first, the state only among the links of the best rank: for practice code 26 a
// "26" link of rank 3 hides a "00" link of rank 1, even when only the "00" link fits the state.
// Data offices (kind "03") and paper offices (kind "09") are chosen separately, so the two may
// come from different ranks. A missing paper office is no failure, a missing data office is.
TEST(GkvPayerRouting, ChoosesTheBestRankedLinkOfEachKindForThePracticesState) {
  // Without a second argument the expected paper office is absent, not an empty text, so such a
  // case also checks that no paper office was chosen.
  const auto route = [](const char* data, std::optional<const char*> paper = std::nullopt) {
    return GkvPayerRouteResult(GkvPayerRoute{routingText(data), paper ? std::optional<QString>(routingText(*paper)) : std::nullopt});
  };
  const struct {
    const char* what;
    QList<GkvPayerDirectoryEntry> links;
    const char* practiceCode;
    // No value means the practice's state is unknown. Then a link fits if it carries "99" or names
    // no state.
    std::optional<QString> state;
    GkvPayerRouteResult expected;
  } cases[] = {
      {"\"20\" for all states beats \"00\" for a practice code 26",
       {routingLink("03", "900000001", routingText("07"), routingText("00")), routingLink("03", "900000002", routingText("07"), routingText("20"), routingText("99"))}, "26", routingText("05"),
       route("900000002")},
      {"for a practice code 31 only the \"00\" link applies",
       {routingLink("03", "900000001", routingText("07"), routingText("00")), routingLink("03", "900000002", routingText("07"), routingText("20"), routingText("99"))}, "31", routingText("05"),
       route("900000001")},
      {"a links without code or \"99\" ranks lowest but applies",
       {routingLink("03", "900000003", std::nullopt, std::nullopt)}, "31", std::nullopt, route("900000003")},
      // Lower ranks are not tried again: the best-ranked link of another
      // state beside a usable "00" link asks for the state although it is set.
      {"the practice's own code for another state shadows a usable \"00\" link",
       {routingLink("03", "900000001", routingText("30"), routingText("26"), routingText("09")), routingLink("03", "900000002", routingText("07"), routingText("00"))}, "26", routingText("05"),
       GkvPayerRouteResult(GkvPayerRouteFailure::stateRequired)},
      {"of two best-ranked links the first of the practice's state",
       {routingLink("03", "900000001", routingText("07"), routingText("26"), routingText("09")), routingLink("03", "900000002", routingText("07"), routingText("26"), routingText("05")),
        routingLink("03", "900000003", routingText("07"), routingText("26"))},
       "26", routingText("05"), route("900000002")},
      {"without a state only links for every state fit",
       {routingLink("03", "900000001", routingText("07"), routingText("26"), routingText("09")), routingLink("03", "900000002", routingText("07"), routingText("26"), routingText("99"))}, "26",
       std::nullopt, route("900000002")},
      {"without a state and every link naming one", {routingLink("03", "900000001", routingText("07"), routingText("26"), routingText("09"))}, "26",
       std::nullopt, GkvPayerRouteResult(GkvPayerRouteFailure::stateRequired)},
      {"a data delivery 28 does not decrypt", {routingLink("03", "900000001", routingText("28"), routingText("26"))}, "26", routingText("05"),
       GkvPayerRouteResult(GkvPayerRouteFailure::noDecryptingPoint)},
      {"a link for another provider group does not apply", {routingLink("03", "900000001", routingText("07"), routingText("31"))}, "26", routingText("05"),
       GkvPayerRouteResult(GkvPayerRouteFailure::noDecryptingPoint)},
      {"a paper link alone gives no route", {routingLink("09", "900000009", routingText("28"), routingText("26"))}, "26", routingText("05"),
       GkvPayerRouteResult(GkvPayerRouteFailure::noDecryptingPoint)},
      {"a paper office with data delivery 28",
       {routingLink("03", "900000001", routingText("07"), routingText("26")), routingLink("09", "900000009", routingText("28"), routingText("26"))}, "26", routingText("05"),
       route("900000001", "900000009")},
      {"data delivery 07 is no paper office",
       {routingLink("03", "900000001", routingText("07"), routingText("26")), routingLink("09", "900000009", routingText("07"), routingText("26"))}, "26", routingText("05"),
       route("900000001")},
      {"the paper office of the best rank and state",
       {routingLink("03", "900000001", routingText("07"), routingText("00")), routingLink("09", "900000008", routingText("21"), routingText("00")),
        routingLink("09", "900000009", routingText("26"), routingText("20"), routingText("05"))},
       "26", routingText("05"), route("900000001", "900000009")},
  };
  for (const auto& c : cases) {
    // The index is rebuilt for each case, so the links of one case cannot reach the next.
    const GkvPayerIndex index = indexOf(c.links);
    // The payer's number is passed with blanks around it although the index holds it without them,
    // so the lookup has to trim.
    EXPECT_EQ(routeGkvPayer(index, routingText(" 101234567 "), routingText(c.practiceCode), c.state), c.expected) << c.what;
  }
  // This link would serve practice code 26 in any state, so the failures below come from the payer
  // alone.
  const GkvPayerIndex index = indexOf({routingLink("03", "900000001", routingText("07"), routingText("00"))});
  EXPECT_EQ(routeGkvPayer(index, routingText("109999999"), routingText("26"), routingText("05")), GkvPayerRouteResult(GkvPayerRouteFailure::unknownPayer));
  // A payer that is listed without any link counts as unknown, while one whose links do not fit
  // gives noDecryptingPoint, as in the cases above.
  EXPECT_EQ(routeGkvPayer(index, routingText("102345678"), routingText("26"), routingText("05")), GkvPayerRouteResult(GkvPayerRouteFailure::unknownPayer));
  EXPECT_EQ(routeGkvPayer(GkvPayerIndex::empty(), routingText("101234567"), routingText("26"), routingText("05")),
            GkvPayerRouteResult(GkvPayerRouteFailure::unknownPayer));
}

TEST(GkvPayerRouting, EachFailureNamesItsFieldAndText) {
  const struct {
    GkvPayerRouteFailure failure;
    const char* field;
    const char* text;
  } cases[] = {
      {GkvPayerRouteFailure::unknownPayer, "recipient_ik",
       "Der Kostenträger 101234567 steht nicht im Kassenverzeichnis — Datenannahmestelle unbekannt."},
      {GkvPayerRouteFailure::noDecryptingPoint, "recipient_ik",
       "Für den Kostenträger 101234567 nennt das Kassenverzeichnis keine Datenannahmestelle für Abrechnungscode 26."},
      {GkvPayerRouteFailure::stateRequired, "gkv_state",
       "Die Datenannahmestelle hängt vom Bundesland ab — bitte das Bundesland der Praxis in den GKV-Einstellungen "
       "angeben."},
  };
  for (const auto& c : cases) {
    // Payer and billing code are handed over for every failure, though the texts use them
    // differently: noDecryptingPoint names both, unknownPayer only the payer and stateRequired
    // neither.
    const GkvRouteFailureMessage m = gkvRouteFailureMessage(c.failure, routingText("101234567"), routingText("26"));
    EXPECT_EQ(m.field, QString::fromUtf8(c.field));
    EXPECT_EQ(m.message, QString::fromUtf8(c.text));
  }
}

// The setting wins over the postal code: "5" becomes "05" while 80331 alone would give "09". The
// single digit is filled up to two because the links carry their states in that form.
TEST(GkvPracticeCodes, TheStateComesFromTheSettingElseFromThePostalCode) {
  Office office;
  office.gkvBillingCode = routingText(" 26 ");
  office.gkvState = routingText("5");
  office.zip = routingText("80331");
  EXPECT_EQ(gkvPracticeBillingCode(office), "26");
  EXPECT_EQ(gkvPracticeStateCode(office), routingText("05"));
  office.gkvState.reset();
  EXPECT_EQ(gkvPracticeStateCode(office), routingText("09"));  // Munich: Bavaria
  // With neither setting nor postal code the state is absent. A missing billing code comes back as
  // an empty text instead, so callers have to test the two differently.
  office.zip.reset();
  EXPECT_EQ(gkvPracticeStateCode(office), std::nullopt);
  EXPECT_EQ(gkvPracticeBillingCode(Office{}), "");
}

// The kind decides, not the place in the list, and an entry without zip or city is passed over
// rather than ending the search. In the first case entry 3 drops out for its empty zip, entry 4 of
// the same kind is taken, and its number 10119 comes back as text.
TEST(GkvDirectoryAddress, TakesKindTwoThenThreeThenOneWithZipAndCity) {
  // The cases pick entries by position, counted from 0, so a new entry belongs at the end.
  const Json addresses = Json::parse(R"([
    "not a map",
    {"kind": "1", "street": "Hausanschrift 1", "zip": "10115", "city": "Berlin"},
    {"kind": " 3 ", "street": "Großkundenweg 3", "zip": "10117", "city": "Berlin"},
    {"kind": "2", "street": "Postfach 2", "zip": "", "city": "Berlin"},
    {"kind": "2", "zip": 10119, "city": " Berlin "}
  ])");
  const struct {
    const char* what;
    Json addresses;
    std::optional<GkvPaperAddress> expected;
  } cases[] = {
      {"kind 2 with zip and city, street absent", addresses,
       GkvPaperAddress{routingText("Annahme AOK"), routingText(""), routingText("10119"), routingText("Berlin")}},
      {"kind 3 when no kind 2 is complete", Json::array({addresses[1], addresses[2], addresses[3]}),
       GkvPaperAddress{routingText("Annahme AOK"), QString::fromUtf8("Großkundenweg 3"), routingText("10117"), routingText("Berlin")}},
      {"kind 1 last", Json::array({addresses[0], addresses[1]}),
       GkvPaperAddress{routingText("Annahme AOK"), routingText("Hausanschrift 1"), routingText("10115"), routingText("Berlin")}},
      {"none complete", Json::array({addresses[3]}), std::nullopt},
      {"not a list", Json::object(), std::nullopt},
  };
  // The name is not part of the directory entries; it is passed in, trimmed and put into the
  // address that was chosen.
  for (const auto& c : cases) EXPECT_EQ(pickDirectoryAddress(c.addresses, routingText(" Annahme AOK ")), c.expected) << c.what;
  // Without a name there is no address to send to.
  EXPECT_EQ(pickDirectoryAddress(addresses, routingText("  ")), std::nullopt);
}

// The prefix of the key tells the three sorts of destination apart, so an office and an insurer
// can never share a key even if their numbers were alike.
TEST(GkvPaperDestinations, ThePaperOfficeThenACompleteAddressThenTheInsurer) {
  // The doubled blanks and capitals show how key and label differ. The key is normalised to
  // "annahme nord|20095|hamburg mitte", so different spellings of one office fall together, while
  // the label is only trimmed and keeps its inner blanks. The street does not enter the key.
  const GkvPaperAddress address{routingText(" Annahme  Nord "), routingText("Postfach 1"), routingText(" 20095 "), routingText(" HAMBURG  Mitte")};
  const GkvPaperAddress incomplete{routingText("Annahme Nord"), routingText(""), routingText(""), routingText("Hamburg")};
  const struct {
    const char* what;
    std::optional<QString> paperIk;
    std::optional<GkvPaperAddress> address;
    const char* key;
    const char* label;
  } cases[] = {
      {"a paper office with its address", routingText(" 109900019 "), address, "paper:109900019", "Annahme  Nord"},
      {"a paper office without address", routingText("109900019"), std::nullopt, "paper:109900019", "Annahmestelle IK 109900019"},
      {"a blank paper office and a complete address", routingText("  "), address, "address:annahme nord|20095|hamburg mitte",
       "Annahme  Nord"},
      {"an incomplete address", std::nullopt, incomplete, "insurer:101234567", "AOK Musterland"},
      {"nothing", std::nullopt, std::nullopt, "insurer:101234567", "AOK Musterland"},
  };
  for (const auto& c : cases) {
    const GkvPaperDestination d = gkvPaperDestination(routingText("101234567"), routingText("AOK Musterland"), c.paperIk, c.address);
    EXPECT_EQ(d.key, QString::fromUtf8(c.key)) << c.what;
    EXPECT_EQ(d.label, QString::fromUtf8(c.label)) << c.what;
    EXPECT_EQ(d.address, c.address) << c.what;  // the address stays in every case
    // The office number is set exactly when it gave the key; the blank one in the third case
    // counts as none.
    EXPECT_EQ(d.paperOfficeIk.has_value(), QString::fromUtf8(c.key).startsWith(QLatin1String("paper:"))) << c.what;
  }
  // Tabs and line breaks count as blanks: a run of them becomes one space, the ends are cut and
  // letters are lowered, while dots stay.
  EXPECT_EQ(normalizeAddressPart(QString::fromUtf8("  Bad\t Homburg \n v. d. Höhe ")), QString::fromUtf8("bad homburg v. d. höhe"));
}

TEST(GkvPaperAddressForm, AnAddressIsCompleteWithNameZipAndCity) {
  // The extra parentheses are needed: the preprocessor does not group by braces and would split
  // the macro's argument at the commas. An empty street does not make an address incomplete.
  EXPECT_TRUE((GkvPaperAddress{routingText("A"), routingText(""), routingText("1"), routingText("B")}.isComplete()));
  EXPECT_FALSE((GkvPaperAddress{routingText("A"), routingText("Weg 1"), routingText(" "), routingText("B")}.isComplete()));
  EXPECT_FALSE((GkvPaperAddress{routingText(" "), routingText("Weg 1"), routingText("1"), routingText("B")}.isComplete()));
  // The blanks are still in the address when it is built; toMap cuts them as it writes the parts
  // out.
  EXPECT_EQ((GkvPaperAddress{routingText(" A "), routingText(" Weg 1 "), routingText(" 1 "), routingText(" B ")}.toMap()),
            Json::parse(R"({"name": "A", "street": "Weg 1", "zip": "1", "city": "B"})"));
}

TEST(GkvSenderBlock, JoinsTheTrimmedPartsOfThePracticeRow) {
  Office office;
  office.ik = routingText(" 123456789 ");
  office.name = routingText("Praxis am See");
  // Street and house number are trimmed one by one and joined with a single space, which gives
  // "Seeweg 4a".
  office.street = routingText(" Seeweg ");
  office.houseNumber = routingText(" 4a");
  office.zip = routingText("12345");
  office.city = routingText("  ");
  // Only the ends are trimmed; the blanks inside the IBAN stay.
  office.invoiceIban = routingText(" DE02 1203 0000 0000 2020 51 ");
  const GkvSenderData sender = GkvSenderData::fromOffice(office);
  EXPECT_EQ(sender, (GkvSenderData{routingText("123456789"), routingText("Praxis am See"), routingText("Seeweg 4a"), routingText("12345"), routingText(""), routingText(""),
                                   routingText(""), routingText("DE02 1203 0000 0000 2020 51"), routingText("")}));
  // Joining two absent parts must not leave a lone space in the street, or this comparison would
  // fail.
  EXPECT_EQ(GkvSenderData::fromOffice(Office{}), GkvSenderData{});
}

}  // namespace
}  // namespace tolvane
