// The default catalogue imports against the local backend: names taken
// once, deleted namesakes imported again, the sport import's two sources,
// and a wrongly typed catalogue value ending the import.
#include "data/repositories/DefaultCatalogueImport.h"

#include "../../data/tests/RepositoryFixture.h"
#include "core/JsonRead.h"
#include "data/repositories/EntityRepository.h"
#include "model/Catalogue.h"

namespace tolvane::practice {
namespace {

using tolvane::testing::await;

// Runs both catalogue imports straight on the entity repository, without a page or view model. The
// catalogue rows are put into the backend, the practice's own treatments are added through the
// repository, and each import gets the present list from live(). That list has to be read anew
// before every run, because the import judges by it what is already there. The tests then compare
// the returned count with the treatments that exist afterwards.
class CatalogueImportTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
  }
  void catalogueRow(Json row) { fx.backend().insertRow(QStringLiteral("default_treatment"), std::move(row)); }
  // Adds a treatment of the own practice, 60 minutes at 5400 cents, values that differ from the
  // catalogue rows so that a copy shows where it came from. With deleted set it is added and then
  // soft-deleted.
  Treatment stored(const QString& name, const QString& type = QStringLiteral("physiotherapie"), bool deleted = false,
                   std::optional<QString> shortName = std::nullopt) {
    NewTreatmentFields f;
    f.name = name;
    f.shortName = std::move(shortName);
    f.duration = 60;
    f.priceCents = 5400;
    f.officeId = office();
    f.therapyType = type;
    const std::optional<Treatment> t = await(entities().add(newTreatment(f)));
    EXPECT_TRUE(t);
    // The expectation before does not end the function, so a failed add has to be kept away from
    // the access to the id.
    if (t && deleted) {
      EXPECT_TRUE(await(entities().softDelete<Treatment>(*t->id)));
    }
    return t.value_or(Treatment{});
  }
  // Soft-deleted treatments are left out, which is why a deleted namesake does not count as
  // present for the import.
  QList<Treatment> live() { return entities().getAll<Treatment>(); }
  std::optional<Treatment> named(const QString& name) {
    for (const Treatment& t : live())
      if (t.name == name) return t;
    return std::nullopt;
  }
};

// Of six rows two are imported. "Krankengymnastik" is new and "Massage" has only a deleted
// namesake; the second spelling, the name in use for sport, the blank name and the deleted "Fango"
// are skipped.
TEST_F(CatalogueImportTest, CatalogueNamesAreTakenOnceAndDeletedNamesakesComeBack) {
  catalogueRow({{"name", "Krankengymnastik"}, {"short_name", "KG"}, {"duration", 20}, {"price_cents", 2600}, {"deleted", false}});
  // The same name after trimming and ignoring case. The row before it wins, so the duration stays
  // 20 and does not become 30.
  catalogueRow({{"name", " krankengymnastik "}, {"duration", 30}, {"deleted", false}});
  catalogueRow({{"name", "Massage"}, {"short_name", "MA"}, {"deleted", false}});  // no duration: 20
  catalogueRow({{"name", "Manuelle Therapie"}, {"deleted", false}});
  catalogueRow({{"name", "   "}, {"deleted", false}});
  catalogueRow({{"name", "Fango"}, {"deleted", true}});
  stored(QStringLiteral("Massage"), QStringLiteral("physiotherapie"), true);
  // A live namesake of another therapy type also counts as present.
  stored(QStringLiteral("manuelle therapie"), QStringLiteral("sporttherapie"));

  EXPECT_EQ(await(importDefaultTreatmentCatalogue(entities(), live(), office())), 2);
  ASSERT_TRUE(named(QStringLiteral("Krankengymnastik")));
  EXPECT_EQ(named(QStringLiteral("Krankengymnastik"))->duration, 20);
  ASSERT_TRUE(named(QStringLiteral("Massage")));
  EXPECT_EQ(named(QStringLiteral("Massage"))->duration, 20);
  EXPECT_EQ(named(QStringLiteral("Massage"))->therapyType, QStringLiteral("physiotherapie"));
  EXPECT_EQ(named(QStringLiteral("Massage"))->officeId, office());
  EXPECT_FALSE(named(QStringLiteral("Fango")));
  // The two imported treatments and the live "manuelle therapie"; the deleted "Massage" is not
  // counted.
  EXPECT_EQ(live().size(), 3);
  // Run again with the updated list: nothing new.
  EXPECT_EQ(await(importDefaultTreatmentCatalogue(entities(), live(), office())), 0);
}

// The practice's own sport-like treatments are copied first, and the catalogue is asked only when
// that adds nothing. The row with the blank name is skipped although its short name is sport-like.
TEST_F(CatalogueImportTest, SportImportCopiesOwnSportLikeTreatmentsBeforeTheCatalogue) {
  catalogueRow({{"name", "Gerätetraining"}, {"deleted", false}});  // no duration: 30, no price: 0
  catalogueRow({{"name", "Krankengymnastik am Gerät"}, {"short_name", "KGG"}, {"duration", 45}, {"deleted", false}});
  catalogueRow({{"name", "Krankengymnastik"}, {"short_name", "KG"}, {"deleted", false}});
  catalogueRow({{"name", "  "}, {"short_name", "KGG"}, {"deleted", false}});
  stored(QStringLiteral("Krankengymnastik am Gerät"), QStringLiteral("physiotherapie"), false, QStringLiteral("KGG"));

  // The first source adds one: the catalogue is not read.
  backend::FaultRule refuse;
  // Every read of the catalogue now fails with status 500, so the import's result of 1 can only
  // come from the practice's own treatment.
  refuse.pathPattern = QStringLiteral("^/rest/v1/default_treatment");
  refuse.status = 500;
  fx.addFault(refuse);
  EXPECT_EQ(await(importSportTherapyDefaults(entities(), office(), live())), 1);
  fx.clearFaults();
  QList<Treatment> sport = treatmentsOfKind(live(), AppointmentType::sporttherapie);
  ASSERT_EQ(sport.size(), 1);
  EXPECT_EQ(sport[0].name, QStringLiteral("Krankengymnastik am Gerät"));
  EXPECT_EQ(sport[0].shortName, QStringLiteral("KGG"));
  // 60 minutes come from the own treatment; the catalogue's row of the same name has 45.
  EXPECT_EQ(sport[0].duration, 60);
  EXPECT_EQ(sport[0].priceCents, 5400);

  // Then the copy exists: the catalogue's sport-like rows are tried.
  EXPECT_EQ(await(importSportTherapyDefaults(entities(), office(), live())), 1);
  sport = treatmentsOfKind(live(), AppointmentType::sporttherapie);
  ASSERT_EQ(sport.size(), 2);
  EXPECT_EQ(sport[1].name, QStringLiteral("Gerätetraining"));
  EXPECT_EQ(sport[1].duration, 30);
  EXPECT_EQ(sport[1].priceCents, 0);
  // Now both sources hold nothing new: the copy and "Gerätetraining" exist, and plain
  // "Krankengymnastik" is not sport-like.
  EXPECT_EQ(await(importSportTherapyDefaults(entities(), office(), live())), 0);
}

// The rows are handled one after the other and not as a whole: "MT" is stored before the text "20"
// in the next row throws, and it stays stored.
TEST_F(CatalogueImportTest, ATextWhereANumberBelongsEndsTheImport) {
  catalogueRow({{"name", "MT"}, {"duration", 20}, {"deleted", false}});
  catalogueRow({{"name", "KG"}, {"duration", "20"}, {"deleted", false}});
  EXPECT_THROW(await(importDefaultTreatmentCatalogue(entities(), live(), office())), EntityReadError);
  EXPECT_TRUE(named(QStringLiteral("MT")));
  EXPECT_FALSE(named(QStringLiteral("KG")));
}

}  // namespace
}  // namespace tolvane::practice
