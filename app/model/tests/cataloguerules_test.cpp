/*
 * Checks the catalogue's treatment functions: building a treatment from named fields, telling
 * sport treatments from others, filtering by kind and billing number, sorting, formatting the
 * co-payment and reading a default row from JSON. Most cases start from ruleTreatment, which goes
 * through newTreatment, and then change single members before asking a predicate. List results are
 * reduced to names, so one comparison covers both membership and order. The tests share no state,
 * as each builds its own treatments.
 */
#include "core/JsonRead.h"
#include "model/Catalogue.h"
#include "model/FeatureEnums.h"
#include "model/StoredEnums.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

// Fills the fields that the cases don't vary, so a test states only what it is about. The default
// type matters: a treatment with a sport-like name is a sport candidate only while its type is
// physiotherapy.
Treatment ruleTreatment(const QString& name, const std::optional<QString>& shortName = std::nullopt,
                    const QString& therapyType = QStringLiteral("physiotherapie")) {
  NewTreatmentFields f;
  f.name = name;
  f.shortName = shortName;
  f.duration = 20;
  f.officeId = 1;
  f.therapyType = therapyType;
  return newTreatment(f);
}

// The number is set on the finished treatment, so the text reaches the sort exactly as written,
// outer blanks included.
Treatment withBg(const QString& name, const std::optional<QString>& bg) {
  Treatment t = ruleTreatment(name);
  t.bgPositionNumber = bg;
  return t;
}

QStringList treatmentNames(const QList<Treatment>& list) {
  QStringList out;
  for (const Treatment& t : list) out << t.name;
  return out;
}

// The type is trimmed and lower-cased on construction, and fields left unset end up in a defined
// state: flags are false, while prices, co-payment and position number stay empty instead of
// becoming 0.
TEST(CatalogueRulesTest, NamedConstructionFillsFlagsAndNormalisesTheType) {
  NewTreatmentFields f;
  f.name = QStringLiteral("KGG");
  f.therapyType = QStringLiteral(" Sporttherapie ");
  const Treatment t = newTreatment(f);
  EXPECT_EQ(t.therapyType, QStringLiteral("sporttherapie"));
  EXPECT_FALSE(t.id.has_value());
  // An empty optional fails this comparison, so the flag has to be present and false, not just
  // absent.
  EXPECT_EQ(t.withoutTherapist, std::optional<bool>(false));
  EXPECT_FALSE(t.initialConsultation || t.patientBookable || t.deleted);
  EXPECT_FALSE(t.gkvCoPaymentCents || t.bgPriceCents || t.selfPayPriceCents || t.positionNumber);
}

// Either name is enough: "Krankengymnastik" gives false with the short name "KG" but true with
// "KGG". The spellings with "ä" and "ae" count alike.
TEST(CatalogueRulesTest, SportLookingNames) {
  struct Case {
    const char* name;
    std::optional<QString> shortName;
    bool expected;
  };
  const std::vector<Case> cases = {
      {"Krankengymnastik am Gerät", QStringLiteral("KG"), true},
      {"Krankengymnastik", QStringLiteral("KGG"), true},
      {"Geraetetraining", std::nullopt, true},
      {"Gerätetraining", std::nullopt, true},
      {"Medizinische Sporttherapie", QStringLiteral("MST"), true},
      {"Funktionstraining", QStringLiteral("Sporttherapie"), true},
      {"Manuelle Therapie", QStringLiteral("MT"), false},
      {"Krankengymnastik", QStringLiteral("KG"), false},
      // The name and the short name are joined with a blank: no word across them.
      {"K", QStringLiteral("GG"), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(looksLikeSportTherapy(QString::fromUtf8(c.name), c.shortName), c.expected);
  }
}

// Each step changes one property of a candidate. Deletion ends candidacy, and so does having the
// sport type already. isSportTreatment goes by the type and ignores deletion;
// isActiveSportTreatment also wants the treatment not deleted.
TEST(CatalogueRulesTest, SportCandidatesAreLivePhysiotherapyTreatments) {
  Treatment kgg = ruleTreatment(QStringLiteral("Gerätetraining"), QStringLiteral("KGG"));
  EXPECT_TRUE(isSportTherapyCandidate(kgg));
  Treatment deleted = kgg;
  deleted.deleted = true;
  EXPECT_FALSE(isSportTherapyCandidate(deleted));
  const Treatment sport = ruleTreatment(QStringLiteral("Gerätetraining"), QStringLiteral("KGG"), QStringLiteral("sporttherapie"));
  EXPECT_FALSE(isSportTherapyCandidate(sport));
  EXPECT_TRUE(isActiveSportTreatment(sport));
  Treatment deletedSport = sport;
  deletedSport.deleted = true;
  EXPECT_TRUE(isSportTreatment(deletedSport));
  EXPECT_FALSE(isActiveSportTreatment(deletedSport));
}

// Asking for heilpraktiker gives the same list as physiotherapie, so only sport treatments are
// kept apart here. Input order is kept, and the initial consultation passes the kind filter;
// withoutInitialConsultation is what drops it.
TEST(CatalogueRulesTest, TreatmentsOfKindAndInitialConsultations) {
  Treatment first = ruleTreatment(QStringLiteral("Erstbefundung"));
  first.initialConsultation = true;
  // The empty braces pass an empty optional as the short name, not an empty text.
  const QList<Treatment> all = {ruleTreatment(QStringLiteral("KG")), ruleTreatment(QStringLiteral("KGG"), {}, QStringLiteral("sporttherapie")),
                                first};
  EXPECT_EQ(treatmentNames(treatmentsOfKind(all, AppointmentType::sporttherapie)), QStringList{QStringLiteral("KGG")});
  const QStringList physio{QStringLiteral("KG"), QStringLiteral("Erstbefundung")};
  EXPECT_EQ(treatmentNames(treatmentsOfKind(all, AppointmentType::physiotherapie)), physio);
  EXPECT_EQ(treatmentNames(treatmentsOfKind(all, AppointmentType::heilpraktiker)), physio);
  const QStringList withoutFirst{QStringLiteral("KG"), QStringLiteral("KGG")};
  EXPECT_EQ(treatmentNames(withoutInitialConsultation(all)), withoutFirst);
}

// The two number filters are independent, so a treatment with "X0501" and "8107" matches both.
// privateOnly needs both numbers to be absent.
TEST(CatalogueRulesTest, BillingFilter) {
  struct Case {
    std::optional<QString> gkv, bg;
    bool all, gkvMatch, bgMatch, privateMatch;
  };
  const std::vector<Case> cases = {
      {std::nullopt, std::nullopt, true, false, false, true},
      {QStringLiteral("X0501"), std::nullopt, true, true, false, false},
      {std::nullopt, QStringLiteral("8107"), true, false, true, false},
      {QStringLiteral("X0501"), QStringLiteral("8107"), true, true, true, false},
      // Blanks only count as no number.
      {QStringLiteral("  "), QStringLiteral("   "), true, false, false, true},
  };
  for (const Case& c : cases) {
    Treatment t = ruleTreatment(QStringLiteral("T"));
    t.positionNumber = c.gkv;
    t.bgPositionNumber = c.bg;
    SCOPED_TRACE(c.gkv.value_or("-").toStdString() + " / " + c.bg.value_or("-").toStdString());
    EXPECT_EQ(matchesBillingFilter(t, TreatmentBillingFilter::all), c.all);
    EXPECT_EQ(matchesBillingFilter(t, TreatmentBillingFilter::gkv), c.gkvMatch);
    EXPECT_EQ(matchesBillingFilter(t, TreatmentBillingFilter::bg), c.bgMatch);
    EXPECT_EQ(matchesBillingFilter(t, TreatmentBillingFilter::privateOnly), c.privateMatch);
  }
}

// Numbers compare by value, so 99 precedes 8107 although it would follow it as text. "8107" and
// "8107 " tie, which leaves 8107-a ahead of 8107-b as in the input. Text without leading digits
// comes after the numbers, and missing or blank numbers share the end in input order.
TEST(CatalogueRulesTest, BgSortIsStableWithNumberedFirst) {
  const QList<Treatment> input = {
      withBg(QStringLiteral("none-1"), std::nullopt), withBg(QStringLiteral("8107-a"), QStringLiteral("8107")),
      withBg(QStringLiteral("blank"), QStringLiteral("  ")), withBg(QStringLiteral("99"), QStringLiteral(" 99")),
      withBg(QStringLiteral("8107-b"), QStringLiteral("8107 ")), withBg(QStringLiteral("8107x"), QStringLiteral("8107x")),
      withBg(QStringLiteral("none-2"), std::nullopt), withBg(QStringLiteral("text"), QStringLiteral("abc"))};
  const QStringList expected{QStringLiteral("99"),     QStringLiteral("8107-a"), QStringLiteral("8107-b"),
                             QStringLiteral("8107x"),  QStringLiteral("text"),   QStringLiteral("none-1"),
                             QStringLiteral("blank"),  QStringLiteral("none-2")};
  EXPECT_EQ(treatmentNames(sortByBgPositionNumber(input)), expected);
}

// The leading digits decide first, then the rest without regard to case or blanks. "007" therefore
// equals "7". The 21-digit value exceeds 64 bits and must still come out larger than 9, so a plain
// integer conversion would not do.
TEST(CatalogueRulesTest, CompareByLeadingNumber) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  };
  const std::vector<Case> cases = {
      {"99", "8107", -1},      {"8107", "8107a", -1}, {"8107 A", "8107a", 0}, {"12", "abc", -1},
      {"abc", "12", 1},        {" Abc ", "abc", 0},   {"007", "7", 0},        {"123456789012345678901", "9", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    const int r = compareByLeadingNumber(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
    // Only the sign is checked, so the function may return any magnitude: 7 becomes 1 - 0 = 1, and
    // -7 becomes 0 - 1 = -1.
    EXPECT_EQ((r > 0) - (r < 0), c.sign);
  }
}

// Amounts are in cents. No amount and a zero amount differ: the first gives an empty label, the
// second "frei", as does a negative one.
TEST(CatalogueRulesTest, CoPaymentLabel) {
  EXPECT_EQ(coPaymentLabel(std::nullopt), QString());
  EXPECT_EQ(coPaymentLabel(0), QStringLiteral("frei"));
  EXPECT_EQ(coPaymentLabel(-5), QStringLiteral("frei"));
  EXPECT_EQ(coPaymentLabel(296), QStringLiteral("2,96 €"));
  EXPECT_EQ(coPaymentLabel(123456), QStringLiteral("1.234,56 €"));
}

// Trimming depends on the column: name and position number lose their outer blanks, the short name
// keeps its own, and a blank number becomes none. The office id comes from the argument, not from
// the row.
TEST(CatalogueRulesTest, TreatmentFromDefaultRow) {
  const Json full = {{"name", " Krankengymnastik "}, {"short_name", "KG "},      {"duration", 20},
                     {"duration_private", 25},        {"price_cents", 2450},     {"without_therapist", false},
                     {"patient_bookable", true},      {"position_number", " X0501 "}, {"gkv_co_payment_cents", 296},
                     {"bg_position_number", "  "}};
  const std::optional<Treatment> t = treatmentFromDefaultRow(full, 7);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->name, QStringLiteral("Krankengymnastik"));
  EXPECT_EQ(t->shortName, QStringLiteral("KG "));
  EXPECT_EQ(t->durationPrivate, 25);
  EXPECT_EQ(t->priceCents, 2450);
  EXPECT_TRUE(t->patientBookable);
  EXPECT_EQ(t->positionNumber, QStringLiteral("X0501"));
  EXPECT_FALSE(t->bgPositionNumber);
  EXPECT_EQ(t->gkvCoPaymentCents, 296);
  EXPECT_EQ(t->officeId, 7);
  EXPECT_EQ(t->therapyType, QStringLiteral("physiotherapie"));
  EXPECT_FALSE(t->id || t->bgPriceCents || t->selfPayPriceCents || t->initialConsultation || t->deleted);

  // With only a name, duration and price get defaults, but the co-payment stays empty. A 0 there
  // would be labelled "frei" by coPaymentLabel.
  const std::optional<Treatment> bare = treatmentFromDefaultRow(Json{{"name", "MT"}}, 7);
  ASSERT_TRUE(bare);
  EXPECT_EQ(bare->duration, 20);
  EXPECT_EQ(bare->priceCents, 0);
  EXPECT_FALSE(bare->durationPrivate || bare->gkvCoPaymentCents || bare->shortName);

  // A missing or blank name yields no treatment and no exception, so a caller can skip such a row.
  EXPECT_FALSE(treatmentFromDefaultRow(Json{{"name", "   "}}, 7));
  EXPECT_FALSE(treatmentFromDefaultRow(Json{{"duration", 20}}, 7));
  // A column of the wrong type throws, even if its text could be read as a number, like "20".
  EXPECT_THROW(treatmentFromDefaultRow(Json{{"name", "KG"}, {"duration", "20"}}, 7), EntityReadError);
  EXPECT_THROW(treatmentFromDefaultRow(Json{{"name", "KG"}, {"price_cents", "12,50"}}, 7), EntityReadError);
}

}  // namespace
}  // namespace tolvane
