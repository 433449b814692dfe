// Routing of statutory payers through the insurers' directory: link ranks,
// the data and paper acceptance offices, the failures and their texts,
// directory addresses, paper destinations and the sender block.

#include "billing/gkv/GkvRouting.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

GkvPayerDirectoryEntry link(const char* kind, const char* target, std::optional<QString> delivery,
                            std::optional<QString> billingCode, std::optional<QString> state = std::nullopt) {
  GkvPayerDirectoryEntry e;
  e.kind = QString::fromLatin1(kind);
  e.targetIk = QString::fromLatin1(target);
  e.dataDelivery = std::move(delivery);
  e.billingCode = std::move(billingCode);
  e.state = std::move(state);
  return e;
}

const QString s(const char* text) { return QString::fromLatin1(text); }

TEST(GkvLinkRank, RanksTheLinksBillingCodeAgainstThePractices) {
  const struct {
    std::optional<QString> linkCode;
    const char* practiceCode;
    int rank;
  } cases[] = {
      {std::nullopt, "26", 0}, {s("99"), "26", 0}, {s("26"), "26", 3}, {s("20"), "26", 2}, {s("20"), "20", 3},
      {s("20"), "31", -1},     {s("00"), "31", 1}, {s("00"), "00", 3}, {s("31"), "26", -1}, {s("20"), "", -1},
  };
  for (const auto& c : cases)
    EXPECT_EQ(gkvLinkRank(link("03", "1", std::nullopt, c.linkCode), s(c.practiceCode)), c.rank)
        << c.linkCode.value_or(s("none")).toStdString() << " vs " << c.practiceCode;
}

GkvPayerIndex indexOf(QList<GkvPayerDirectoryEntry> links) {
  GkvPayer payer;
  payer.ik = s("101234567");
  payer.name = s("AOK Musterland");
  payer.links = std::move(links);
  GkvPayer bare;
  bare.ik = s("102345678");
  bare.name = s("Ohne Verweise");
  return GkvPayerIndex::build({payer, bare}, QDate(2026, 3, 10));
}

TEST(GkvPayerRouting, ChoosesTheBestRankedLinkOfEachKindForThePracticesState) {
  const auto route = [](const char* data, std::optional<const char*> paper = std::nullopt) {
    return GkvPayerRouteResult(GkvPayerRoute{s(data), paper ? std::optional<QString>(s(*paper)) : std::nullopt});
  };
  const struct {
    const char* what;
    QList<GkvPayerDirectoryEntry> links;
    const char* practiceCode;
    std::optional<QString> state;
    GkvPayerRouteResult expected;
  } cases[] = {
      {"\"20\" for all states beats \"00\" for a practice code 26",
       {link("03", "900000001", s("07"), s("00")), link("03", "900000002", s("07"), s("20"), s("99"))}, "26", s("05"),
       route("900000002")},
      {"for a practice code 31 only the \"00\" link applies",
       {link("03", "900000001", s("07"), s("00")), link("03", "900000002", s("07"), s("20"), s("99"))}, "31", s("05"),
       route("900000001")},
      {"a links without code or \"99\" ranks lowest but applies",
       {link("03", "900000003", std::nullopt, std::nullopt)}, "31", std::nullopt, route("900000003")},
      // Lower ranks are not tried again: the best-ranked link of another
      // state beside a usable "00" link asks for the state although it is set.
      {"the practice's own code for another state shadows a usable \"00\" link",
       {link("03", "900000001", s("30"), s("26"), s("09")), link("03", "900000002", s("07"), s("00"))}, "26", s("05"),
       GkvPayerRouteResult(GkvPayerRouteFailure::stateRequired)},
      {"of two best-ranked links the first of the practice's state",
       {link("03", "900000001", s("07"), s("26"), s("09")), link("03", "900000002", s("07"), s("26"), s("05")),
        link("03", "900000003", s("07"), s("26"))},
       "26", s("05"), route("900000002")},
      {"without a state only links for every state fit",
       {link("03", "900000001", s("07"), s("26"), s("09")), link("03", "900000002", s("07"), s("26"), s("99"))}, "26",
       std::nullopt, route("900000002")},
      {"without a state and every link naming one", {link("03", "900000001", s("07"), s("26"), s("09"))}, "26",
       std::nullopt, GkvPayerRouteResult(GkvPayerRouteFailure::stateRequired)},
      {"a data delivery 28 does not decrypt", {link("03", "900000001", s("28"), s("26"))}, "26", s("05"),
       GkvPayerRouteResult(GkvPayerRouteFailure::noDecryptingPoint)},
      {"a link for another provider group does not apply", {link("03", "900000001", s("07"), s("31"))}, "26", s("05"),
       GkvPayerRouteResult(GkvPayerRouteFailure::noDecryptingPoint)},
      {"a paper link alone gives no route", {link("09", "900000009", s("28"), s("26"))}, "26", s("05"),
       GkvPayerRouteResult(GkvPayerRouteFailure::noDecryptingPoint)},
      {"a paper office with data delivery 28",
       {link("03", "900000001", s("07"), s("26")), link("09", "900000009", s("28"), s("26"))}, "26", s("05"),
       route("900000001", "900000009")},
      {"data delivery 07 is no paper office",
       {link("03", "900000001", s("07"), s("26")), link("09", "900000009", s("07"), s("26"))}, "26", s("05"),
       route("900000001")},
      {"the paper office of the best rank and state",
       {link("03", "900000001", s("07"), s("00")), link("09", "900000008", s("21"), s("00")),
        link("09", "900000009", s("26"), s("20"), s("05"))},
       "26", s("05"), route("900000001", "900000009")},
  };
  for (const auto& c : cases) {
    const GkvPayerIndex index = indexOf(c.links);
    EXPECT_EQ(routeGkvPayer(index, s(" 101234567 "), s(c.practiceCode), c.state), c.expected) << c.what;
  }
  const GkvPayerIndex index = indexOf({link("03", "900000001", s("07"), s("00"))});
  EXPECT_EQ(routeGkvPayer(index, s("109999999"), s("26"), s("05")), GkvPayerRouteResult(GkvPayerRouteFailure::unknownPayer));
  EXPECT_EQ(routeGkvPayer(index, s("102345678"), s("26"), s("05")), GkvPayerRouteResult(GkvPayerRouteFailure::unknownPayer));
  EXPECT_EQ(routeGkvPayer(GkvPayerIndex::empty(), s("101234567"), s("26"), s("05")),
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
    const GkvRouteFailureMessage m = gkvRouteFailureMessage(c.failure, s("101234567"), s("26"));
    EXPECT_EQ(m.field, QString::fromUtf8(c.field));
    EXPECT_EQ(m.message, QString::fromUtf8(c.text));
  }
}

TEST(GkvPracticeCodes, TheStateComesFromTheSettingElseFromThePostalCode) {
  Office office;
  office.gkvBillingCode = s(" 26 ");
  office.gkvState = s("5");
  office.zip = s("80331");
  EXPECT_EQ(gkvPracticeBillingCode(office), "26");
  EXPECT_EQ(gkvPracticeStateCode(office), s("05"));
  office.gkvState.reset();
  EXPECT_EQ(gkvPracticeStateCode(office), s("09"));  // Munich: Bavaria
  office.zip.reset();
  EXPECT_EQ(gkvPracticeStateCode(office), std::nullopt);
  EXPECT_EQ(gkvPracticeBillingCode(Office{}), "");
}

TEST(GkvDirectoryAddress, TakesKindTwoThenThreeThenOneWithZipAndCity) {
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
       GkvPaperAddress{s("Annahme AOK"), s(""), s("10119"), s("Berlin")}},
      {"kind 3 when no kind 2 is complete", Json::array({addresses[1], addresses[2], addresses[3]}),
       GkvPaperAddress{s("Annahme AOK"), QString::fromUtf8("Großkundenweg 3"), s("10117"), s("Berlin")}},
      {"kind 1 last", Json::array({addresses[0], addresses[1]}),
       GkvPaperAddress{s("Annahme AOK"), s("Hausanschrift 1"), s("10115"), s("Berlin")}},
      {"none complete", Json::array({addresses[3]}), std::nullopt},
      {"not a list", Json::object(), std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(pickDirectoryAddress(c.addresses, s(" Annahme AOK ")), c.expected) << c.what;
  // Without a name there is no address to send to.
  EXPECT_EQ(pickDirectoryAddress(addresses, s("  ")), std::nullopt);
}

TEST(GkvPaperDestinations, ThePaperOfficeThenACompleteAddressThenTheInsurer) {
  const GkvPaperAddress address{s(" Annahme  Nord "), s("Postfach 1"), s(" 20095 "), s(" HAMBURG  Mitte")};
  const GkvPaperAddress incomplete{s("Annahme Nord"), s(""), s(""), s("Hamburg")};
  const struct {
    const char* what;
    std::optional<QString> paperIk;
    std::optional<GkvPaperAddress> address;
    const char* key;
    const char* label;
  } cases[] = {
      {"a paper office with its address", s(" 109900019 "), address, "paper:109900019", "Annahme  Nord"},
      {"a paper office without address", s("109900019"), std::nullopt, "paper:109900019", "Annahmestelle IK 109900019"},
      {"a blank paper office and a complete address", s("  "), address, "address:annahme nord|20095|hamburg mitte",
       "Annahme  Nord"},
      {"an incomplete address", std::nullopt, incomplete, "insurer:101234567", "AOK Musterland"},
      {"nothing", std::nullopt, std::nullopt, "insurer:101234567", "AOK Musterland"},
  };
  for (const auto& c : cases) {
    const GkvPaperDestination d = gkvPaperDestination(s("101234567"), s("AOK Musterland"), c.paperIk, c.address);
    EXPECT_EQ(d.key, QString::fromUtf8(c.key)) << c.what;
    EXPECT_EQ(d.label, QString::fromUtf8(c.label)) << c.what;
    EXPECT_EQ(d.address, c.address) << c.what;  // the address stays in every case
    EXPECT_EQ(d.paperOfficeIk.has_value(), QString::fromUtf8(c.key).startsWith(QLatin1String("paper:"))) << c.what;
  }
  EXPECT_EQ(normalizeAddressPart(QString::fromUtf8("  Bad\t Homburg \n v. d. Höhe ")), QString::fromUtf8("bad homburg v. d. höhe"));
}

TEST(GkvPaperAddressForm, AnAddressIsCompleteWithNameZipAndCity) {
  EXPECT_TRUE((GkvPaperAddress{s("A"), s(""), s("1"), s("B")}.isComplete()));
  EXPECT_FALSE((GkvPaperAddress{s("A"), s("Weg 1"), s(" "), s("B")}.isComplete()));
  EXPECT_FALSE((GkvPaperAddress{s(" "), s("Weg 1"), s("1"), s("B")}.isComplete()));
  EXPECT_EQ((GkvPaperAddress{s(" A "), s(" Weg 1 "), s(" 1 "), s(" B ")}.toMap()),
            Json::parse(R"({"name": "A", "street": "Weg 1", "zip": "1", "city": "B"})"));
}

TEST(GkvSenderBlock, JoinsTheTrimmedPartsOfThePracticeRow) {
  Office office;
  office.ik = s(" 123456789 ");
  office.name = s("Praxis am See");
  office.street = s(" Seeweg ");
  office.houseNumber = s(" 4a");
  office.zip = s("12345");
  office.city = s("  ");
  office.invoiceIban = s(" DE02 1203 0000 0000 2020 51 ");
  const GkvSenderData sender = GkvSenderData::fromOffice(office);
  EXPECT_EQ(sender, (GkvSenderData{s("123456789"), s("Praxis am See"), s("Seeweg 4a"), s("12345"), s(""), s(""),
                                   s(""), s("DE02 1203 0000 0000 2020 51"), s("")}));
  EXPECT_EQ(GkvSenderData::fromOffice(Office{}), GkvSenderData{});
}

}  // namespace
}  // namespace tolvane
