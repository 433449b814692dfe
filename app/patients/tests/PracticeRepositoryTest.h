#pragma once
// The repository tests of the patients area over the local backend and the
// real encrypted database: signed in, the data layer wired with the
// prescription read model, the practice row loaded, and a small practice of
// one physiotherapist (Tina Muster) and the treatments KG and MT.
#include "../../data/tests/RepositoryFixture.h"
#include "WizardTestSupport.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/StreamCombiner.h"
#include "db/TableDaos.h"

namespace tolvane::patients::repotest {

class PracticeRepositoryTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    using tolvane::testing::await;
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(toasts);
    locator.registerSingleton<PrescriptionRepository>(std::make_shared<PrescriptionRepository>(
        entities(), joins(), combiner, *locator.get<db::PrescriptionDao>(), *locator.get<db::AppointmentDao>()));
    ASSERT_TRUE(await(offices().loadOffice()));
    Therapist t;
    t.firstName = QStringLiteral("Tina");
    t.lastName = QStringLiteral("Muster");
    t.active = true;
    t.officeId = office();
    t.roles = QStringLiteral("physiotherapist");
    tina = await(entities().add(t)).value();
    kg = addTreatment("KG");
    mt = addTreatment("MT");
  }

  Treatment addTreatment(const char* name) {
    Treatment tr;
    tr.name = QString::fromUtf8(name);
    tr.duration = 30;
    tr.officeId = office();
    return tolvane::testing::await(entities().add(tr)).value();
  }

  std::shared_ptr<wizardtest::RecordingToasts> toasts = std::make_shared<wizardtest::RecordingToasts>();
  StreamCombiner combiner;
  Therapist tina;
  Treatment kg;
  Treatment mt;
};

}  // namespace tolvane::patients::repotest
