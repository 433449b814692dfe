// Questionnaire forms on the server: one live form of a practice and kind
// is the default of an appointment type, whichever client writes.
#include "backend_fixture.h"

namespace tolvane::backend::testing {
namespace {

class AnamnesisFormRulesTest : public BackendTest {
 protected:
  Json form(const char* name, const char* kind, Json defaultType) {
    return Json{{"office_id", fx.officeId()}, {"name", name},          {"fields", "[]"},
                {"form_kind", kind},          {"default_for_type", defaultType}, {"deleted", false}};
  }
  int insert(const Json& row) {
    return send("POST", QStringLiteral("/rest/v1/anamnesis_form"), row, token).status;
  }
  int patch(qint64 id, const Json& change) {
    return send("PATCH", QStringLiteral("/rest/v1/anamnesis_form?id=eq.%1").arg(id), change, token).status;
  }
};

TEST_F(AnamnesisFormRulesTest, ASecondLiveDefaultOfOneKindIsRefused) {
  const qint64 first = add("anamnesis_form", form("Physio", "anamnesis", "physiotherapie"), token)["id"].get<qint64>();
  const struct {
    const char* name;
    Json row;
    int status;
  } cases[] = {
      {"same kind and type", form("Zweiter", "anamnesis", "physiotherapie"), 409},
      {"padded type", form("Zweiter", "anamnesis", " physiotherapie "), 409},
      {"another type", form("Sport", "anamnesis", "sporttherapie"), 201},
      {"no default", form("Ohne", "anamnesis", nullptr), 201},
      {"another kind", form("Befund", "examination", "physiotherapie"), 201},
  };
  for (const auto& c : cases) EXPECT_EQ(insert(c.row), c.status) << c.name;

  // The same form keeps its default through an update.
  EXPECT_EQ(patch(first, Json{{"name", "Physio neu"}}), 200);
  // A deleted form's default counts no more: the second form may take it
  // once the first one is gone, and a deleted second one stays deletable.
  Json second = form("Zweiter", "anamnesis", nullptr);
  const qint64 other = add("anamnesis_form", second, token)["id"].get<qint64>();
  EXPECT_EQ(patch(other, Json{{"default_for_type", "physiotherapie"}}), 409);
  EXPECT_EQ(patch(first, Json{{"default_for_type", nullptr}}), 200) << "clearing first";
  EXPECT_EQ(patch(other, Json{{"default_for_type", "physiotherapie"}}), 200);
  EXPECT_EQ(patch(first, Json{{"default_for_type", "physiotherapie"}, {"deleted", true}}), 200);
}

}  // namespace
}  // namespace tolvane::backend::testing
