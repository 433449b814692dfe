/*
 * Checks the catalogue types: treatments, Heilpraktiker service blocks and their items, health and
 * accident insurers, and GKV tariffs. Rows are read with fromJson, and the tests pin which keys
 * are required, which fall back to a default and which values raise EntityReadError. Where toJson
 * is checked, its output has a fixed set of keys, with null for values that are not set.
 */
#include "core/JsonRead.h"
#include "model/Catalogue.h"

#include <gtest/gtest.h>

#include <functional>

namespace tolvane {
namespace {

// The smallest row a treatment accepts: StrictReadsFail removes each of the three keys in turn and
// expects an error.
Json treatmentRow() { return Json{{"name", "KG"}, {"duration", 20}, {"office_id", 3}}; }

TEST(CatalogueTest, NormalizeTherapyType) {
  struct Case {
    std::optional<QString> text;
    const char* expected;
  };
  const std::vector<Case> cases = {
      {QStringLiteral(" Sporttherapie "), "sporttherapie"},
      {QStringLiteral("SPORTTHERAPIE"), "sporttherapie"},
      {QStringLiteral("heilpraktiker"), "physiotherapie"},
      {QStringLiteral("sport therapie"), "physiotherapie"},
      {QString(), "physiotherapie"},
      {std::nullopt, "physiotherapie"},
  };
  // Surrounding blanks and case are ignored, but a blank inside the word is not. Whatever does not
  // match, null and absent text included, becomes physiotherapie instead of raising.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.value_or(QStringLiteral("(none)")).toStdString());
    EXPECT_EQ(normalizeTherapyType(c.text), QLatin1String(c.expected));
  }
}

TEST(CatalogueTest, TreatmentCamelCaseKeysDefaultsAndWrite) {
  Json row = treatmentRow();
  // Adds camelCase keys to the row, and the BG position number in both spellings with different
  // values, to show which one is used.
  row.update(Json{{"priceCents", 4500},
                  {"bg_position_number", "BG1"},
                  {"bgPositionNumber", "alt"},
                  {"therapyType", " Sporttherapie "}});
  const Treatment t = Treatment::fromJson(row);
  EXPECT_EQ(t.priceCents, 4500);
  EXPECT_EQ(t.bgPositionNumber, QStringLiteral("BG1"));  // snake_case wins
  EXPECT_EQ(t.therapyType, "sporttherapie");
  EXPECT_FALSE(t.initialConsultation);
  EXPECT_FALSE(t.patientBookable);
  // Has three states, unlike the two flags above: absent stays undecided and is written as null,
  // not as false.
  EXPECT_FALSE(t.withoutTherapist.has_value());

  const Json out = t.toJson();
  std::vector<std::string> keys;
  for (auto it = out.begin(); it != out.end(); ++it) keys.push_back(it.key());
  const std::vector<std::string> expected = {
      "id", "name", "short_name", "duration", "office_id", "duration_private", "price_cents", "bg_price_cents",
      "self_pay_price_cents", "position_number", "gkv_co_payment_cents", "bg_position_number",
      "initial_consultation", "therapy_type", "without_therapist", "patient_bookable", "deleted"};
  // The order is checked too, and every key is present although the row gave only a few of them.
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(out["price_cents"], 4500);
  EXPECT_TRUE(out["without_therapist"].is_null());

  // A held value outside the two types is normalised on the way out.
  Treatment odd = t;
  // Assigned directly, so the normalising done by fromJson is bypassed; toJson has to apply it
  // again.
  odd.therapyType = QStringLiteral("Heilpraktiker");
  EXPECT_EQ(odd.toJson()["therapy_type"], "physiotherapie");

  EXPECT_EQ(Treatment::fromJson(treatmentRow()).priceCents, 0);
}

TEST(CatalogueTest, StrictReadsFail) {
  struct Case {
    const char* name;
    std::function<void()> read;
  };
  // Returns a fresh row with one key removed, so the cases cannot influence each other.
  auto without = [](const char* key) {
    Json r = treatmentRow();
    r.erase(key);
    return r;
  };
  const std::vector<Case> cases = {
      {"treatment without name", [&] { Treatment::fromJson(without("name")); }},
      {"treatment without duration", [&] { Treatment::fromJson(without("duration")); }},
      {"treatment without office", [&] { Treatment::fromJson(without("office_id")); }},
      {"price as text", [&] {
         Json r = treatmentRow();
         // A treatment takes its price only as a number, whereas a block item below accepts the
         // text "4500".
         r["price_cents"] = "12";
         Treatment::fromJson(r);
       }},
      {"block without name", [] { HeilpraktikerServiceBlock::fromJson(Json{{"office_id", 1}}); }},
      {"block item unparsable block", [] { HeilpraktikerServiceBlockItem::fromJson(Json{{"block_id", "x"}, {"office_id", 1}}); }},
      {"accident insurer without office", [] { AccidentInsurer::fromJson(Json{{"name", "BG BAU"}}); }},
      {"insurer valid_from not ISO", [] { HealthInsurer::fromJson(Json{{"valid_from", "bald"}}); }},
      {"insurer valid_from not text", [] { HealthInsurer::fromJson(Json{{"valid_from", 20240101}}); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each read drops its result, so only the error counts. It must be EntityReadError; another
    // exception type fails the case.
    EXPECT_THROW(c.read(), EntityReadError);
  }
}

TEST(CatalogueTest, BlockItemsInsurersAndTariffs) {
  const auto item = HeilpraktikerServiceBlockItem::fromJson(
      Json{{"block_id", "4"}, {"office_id", 1}, {"price_cents", "4500"}, {"sort_order", 2.5}, {"code", 269}});
  EXPECT_EQ(item.blockId, 4);
  EXPECT_EQ(item.priceCents, 4500);
  EXPECT_EQ(item.sortOrder, 0);  // a decimal counts as absent
  EXPECT_EQ(item.code, "269");

  const auto insurer = HealthInsurer::fromJson(Json{{"name", "AOK"}, {"valid_from", "2024-01-01T00:00:00Z"}});
  // A health insurer without an office is accepted and gets office 0, while an accident insurer
  // without one raises.
  EXPECT_EQ(insurer.officeId, 0);
  // A UTC time stays UTC and only gains the milliseconds.
  EXPECT_EQ(insurer.toJson()["valid_from"], "2024-01-01T00:00:00.000Z");
  EXPECT_TRUE(insurer.toJson()["valid_to"].is_null());

  // Defaults to true, unlike the treatment flags above, so the next line needs an explicit false
  // to show that the key is read at all.
  EXPECT_TRUE(GkvTariff::fromJson(Json::object()).coPaymentApplicable);
  EXPECT_FALSE(GkvTariff::fromJson(Json{{"co_payment_applicable", false}}).coPaymentApplicable);
  // Even a tariff read from an empty object is written with its ten keys.
  EXPECT_EQ(GkvTariff::fromJson(Json::object()).toJson().size(), 10u);

  const auto bg = AccidentInsurer::fromJson(Json{{"office_id", 2}, {"name", "BG BAU"}, {"zip", "10115"}});
  // Compares the exact text, which fixes key order, the nulls for absent values and the zip as
  // text rather than a number.
  EXPECT_EQ(bg.toJson().dump(),
            R"({"id":null,"office_id":2,"name":"BG BAU","ik":null,"street":null,"house_number":null,)"
            R"("zip":"10115","city":null,"email":null,"deleted":false})");
}

}  // namespace
}  // namespace tolvane
