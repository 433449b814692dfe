// The slots other areas fill: a page asks and gets nothing while no area
// filled the slot, the filled slot gets what the page hands it, an empty
// registration takes it away again; a therapist's page opens only while
// the page that asked for it lives.

#include "hooks/PrescriptionSections.h"
#include "hooks/QuestionnaireStart.h"
#include "hooks/SentMessageOpening.h"
#include "hooks/TherapistOpening.h"

#include "core/SharedItems.h"
#include "core/tests/TaskWait.h"

#include <gtest/gtest.h>

#include <QLabel>

#include <memory>

namespace tolvane {
namespace {

TEST(Hooks, ASlotAnswersOnlyWhileAnAreaFillsIt) {
  QWidget page;

  // A prescription section under its own key only.
  const QString key = QStringLiteral("co_payment");
  EXPECT_FALSE(hasPrescriptionSection(key));
  EXPECT_EQ(buildPrescriptionSection(key, {}, &page), nullptr);
  QStringList built;
  registerPrescriptionSection(key, [&](PrescriptionSectionHost host, QWidget* parent) -> QWidget* {
    built << QStringLiteral("first %1").arg(host.facts().statutory);
    return new QLabel(QStringLiteral("Zuzahlung"), parent);
  });
  PrescriptionSectionHost host;
  host.facts = [] {
    PrescriptionSectionFacts facts;
    facts.statutory = true;
    return facts;
  };
  QWidget* section = buildPrescriptionSection(key, host, &page);
  ASSERT_NE(section, nullptr);
  EXPECT_EQ(section->parent(), &page);
  EXPECT_EQ(buildPrescriptionSection(QStringLiteral("other"), host, &page), nullptr);
  EXPECT_FALSE(hasPrescriptionSection(QStringLiteral("other")));
  registerPrescriptionSection(key, [&](PrescriptionSectionHost, QWidget* parent) -> QWidget* {
    built << QStringLiteral("second");
    return new QWidget(parent);
  });
  EXPECT_NE(buildPrescriptionSection(key, host, &page), nullptr);
  EXPECT_EQ(built, (QStringList{QStringLiteral("first 1"), QStringLiteral("second")}));
  registerPrescriptionSection(key, {});
  EXPECT_FALSE(hasPrescriptionSection(key));
  EXPECT_EQ(buildPrescriptionSection(key, host, &page), nullptr);
  EXPECT_EQ(built.size(), 2);

  // A sent message opens only through a registered opener, and says so.
  SentEmail message;
  message.id = 12;
  EXPECT_FALSE(openSentMessage(&page, message, QStringLiteral("Eva Meier")));
  QStringList opened;
  registerSentMessageOpener([&](QWidget* context, const SentEmail& m, const QString& name) {
    EXPECT_EQ(context, &page);
    opened << QStringLiteral("%1 %2").arg(*m.id).arg(name);
  });
  EXPECT_TRUE(openSentMessage(&page, message, QStringLiteral("Eva Meier")));
  EXPECT_EQ(opened, QStringList{QStringLiteral("12 Eva Meier")});
  registerSentMessageOpener({});
  EXPECT_FALSE(openSentMessage(&page, message, QStringLiteral("Eva Meier")));
  EXPECT_EQ(opened.size(), 1);

  // A questionnaire starts only for a stored patient over a live page.
  auto stored = std::make_shared<PatientWithDetails>();
  stored->patient.id = 7;
  const auto unsaved = std::make_shared<PatientWithDetails>();
  QuestionnaireStartRequest request;
  request.patient = stored;
  request.prescriptionId = 70;
  startQuestionnaire(&page, request);  // no start registered: nothing, no fault
  EXPECT_FALSE(hasQuestionnaireStarter());
  QStringList started;
  registerQuestionnaireStarter([&](QPointer<QWidget> context, QuestionnaireStartRequest r) {
    started << QStringLiteral("%1 %2 %3").arg(context == &page).arg(*r.patient->patient.id).arg(r.prescriptionId.value_or(0));
  });
  EXPECT_TRUE(hasQuestionnaireStarter());
  auto closed = std::make_unique<QWidget>();
  QPointer<QWidget> closedPage(closed.get());
  closed.reset();
  struct Case {
    const char* what;
    QPointer<QWidget> context;
    std::shared_ptr<const PatientWithDetails> patient;
  };
  const Case refused[] = {
      {"no patient", &page, nullptr},
      {"a patient not yet stored", &page, unsaved},
      {"a closed page", closedPage, stored},
  };
  for (const Case& c : refused) {
    QuestionnaireStartRequest r = request;
    r.patient = c.patient;
    startQuestionnaire(c.context, r);
    EXPECT_TRUE(started.isEmpty()) << c.what;
  }
  startQuestionnaire(&page, request);
  EXPECT_EQ(started, QStringList{QStringLiteral("1 7 70")});
  registerQuestionnaireStarter({});
  startQuestionnaire(&page, request);
  EXPECT_EQ(started.size(), 1);
}

TEST(TherapistOpening, OpensTheTherapistOfTheFirstListOnlyWhileThePageLives) {
  const auto person = [](qint64 id, const char* first) {
    TherapistWithDetails t;
    t.therapist.id = id;
    t.therapist.firstName = QString::fromUtf8(first);
    return t;
  };
  const TherapistItems team = shareEach(QList<TherapistWithDetails>{person(3, "Tina"), person(4, "Paul")});
  QList<std::pair<const QWidget*, TherapistDetailTarget>> opened;
  const auto open = [&](const QWidget* from, const TherapistDetailTarget& target) { opened.append({from, target}); };

  // The list arrives after the call: Tina's page with the whole team.
  auto page = std::make_unique<QWidget>();
  {
    StreamController<TherapistItems> list(Replay::Latest);
    QCoro::Task<void> opening = showTherapistDetailById(page.get(), 3, list.stream(), open);
    list.add(team);
    testing::await(std::move(opening));
  }
  ASSERT_EQ(opened.size(), 1);
  EXPECT_EQ(opened[0].first, page.get());
  ASSERT_NE(opened[0].second.therapist, nullptr);
  EXPECT_EQ(opened[0].second.therapist->therapist.firstName, QStringLiteral("Tina"));
  EXPECT_EQ(opened[0].second.existingTherapists.size(), 2);

  // An id the list does not hold, and a page closed before the list came, open nothing.
  {
    StreamController<TherapistItems> list(Replay::Latest);
    QCoro::Task<void> opening = showTherapistDetailById(page.get(), 99, list.stream(), open);
    list.add(team);
    testing::await(std::move(opening));
  }
  {
    StreamController<TherapistItems> list(Replay::Latest);
    QCoro::Task<void> opening = showTherapistDetailById(page.get(), 4, list.stream(), open);
    page.reset();
    list.add(team);
    testing::await(std::move(opening));
  }
  EXPECT_EQ(opened.size(), 1);
}

}  // namespace
}  // namespace tolvane
