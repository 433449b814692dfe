// Which therapists a treatment kind and a patient's gender wish admit.
#include "appointments/TherapistPredicates.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

TEST(TherapistPredicates, GenderWishRefusesOnlyTheOppositeGender) {
  struct Case {
    std::optional<QString> wish;
    std::optional<QString> gender;
    bool admitted;
  };
  // A clash takes two known, opposite genders. An unknown or diverse gender passes any wish, and a
  // wish other than female or male, such as "egal", counts as no wish.
  const QList<Case> cases = {
      {QStringLiteral("female"), QStringLiteral("male"), false}, {QStringLiteral("female"), std::nullopt, true},
      {QStringLiteral("female"), QStringLiteral("female"), true}, {QStringLiteral("female"), QStringLiteral("diverse"), true},
      {QStringLiteral("male"), QStringLiteral("female"), false},  {std::nullopt, QStringLiteral("male"), true},
      {QStringLiteral("egal"), QStringLiteral("male"), true},
  };
  for (const Case& c : cases) {
    Patient p;
    p.preferredTherapistGender = c.wish;
    EXPECT_EQ(acceptsTherapistGender(p, c.gender), c.admitted)
        << c.wish.value_or("-").toStdString() << " / " << c.gender.value_or("-").toStdString();
  }
}

TEST(TherapistPredicates, TreatmentKindsPickTheirTherapistsInOrder) {
  // Roles are one comma-separated string, so a therapist can hold several.
  auto therapist = [](qint64 id, const char* roles) {
    Therapist t;
    t.id = id;
    t.roles = QString::fromLatin1(roles);
    return t;
  };
  // Therapist 3 holds two roles and must turn up under both treatment kinds, which rules out
  // comparing the whole role string.
  const QList<Therapist> team = {therapist(1, "physiotherapist"), therapist(2, "sport_therapist"),
                                 therapist(3, "heilpraktiker,physiotherapist")};
  auto ids = [](const QList<Therapist>& list) {
    QList<qint64> out;
    for (const Therapist& t : list) out << *t.id;
    return out;
  };
  // The result keeps the order of the team list.
  EXPECT_EQ(ids(therapistsOfType(team, AppointmentType::physiotherapie)), (QList<qint64>{1, 3}));
  EXPECT_EQ(ids(therapistsOfType(team, AppointmentType::sporttherapie)), (QList<qint64>{2}));
  EXPECT_EQ(ids(therapistsOfType(team, AppointmentType::heilpraktiker)), (QList<qint64>{3}));
  // Without a treatment kind nobody is filtered out.
  EXPECT_EQ(ids(therapistsOfType(team, std::nullopt)), (QList<qint64>{1, 2, 3}));
}

}  // namespace
}  // namespace tolvane
