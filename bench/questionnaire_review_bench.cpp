// The review of what a patient submitted on the device: the proposed
// changes against the record and the notice's decision (whether it shows,
// how many proposals differ) for a patient with 200 submitted rows,
// printed beside the same for one row in the same run. Usage:
//   bench_questionnaire_review_bench [rounds, default 50]
#include "Goal.h"
#include "model/MasterDataProposal.h"
#include "patients/PatientFieldVocabulary.h"
#include "patients/detail/PatientDetailState.h"
#include "patients/detail/PatientPageRules.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>

using namespace tolvane;
using namespace tolvane::patients;

namespace {

// Takes the list by value, so sorting leaves the caller's samples in their order. An even count
// yields the higher of the two middle values: with 50 samples, index 25 of the sorted list. An
// empty list gives 0.
double median(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v.isEmpty() ? 0 : v[v.size() / 2];
}

// The id must be set, because submissions() dereferences it for each row.
Patient storedPatient() {
  Patient p;
  p.id = 7;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Berg");
  p.title = QStringLiteral("frau");
  p.gender = QStringLiteral("female");
  p.birthDate = DateTime::local(1980, 5, 3);
  p.street = QStringLiteral("Holtenauer Straße");
  p.houseNumber = QStringLiteral("12");
  p.zip = QStringLiteral("24105");
  p.city = QStringLiteral("Kiel");
  p.phoneNumber = QStringLiteral("0431 1234");
  p.email = QStringLiteral("eva@example.org");
  p.insuranceType = QStringLiteral("law");
  p.insuranceCompany = QStringLiteral("AOK NordWest");
  return p;
}

// Row i: every third proposes a new phone, every fifth empties the e-mail,
// the rest repeat the record; the anamnesis rows are new.
QList<PatientSignature> submissions(const Patient& p, int n) {
  QList<PatientSignature> out;
  for (int i = 0; i < n; ++i) {
    // Starting from the record's own answers keeps a row that is not altered below equal to the
    // record. Row 0 meets both conditions, so the one-row run carries a new phone and an emptied
    // e-mail.
    MasterDataAnswers a = masterDataAnswersOf(p);
    if (i % 3 == 0) a.phone = QStringLiteral("0431 %1").arg(5000 + i);
    if (i % 5 == 0) a.email.clear();
    PatientSignature s;
    s.id = i + 1;
    s.patientId = *p.id;
    // With 200 rows, 50 become anamnesis and 150 questionnaires; of those 150, 70 have an altered
    // phone or e-mail.
    s.documentType = i % 4 == 3 ? QStringLiteral("anamnese") : QStringLiteral("questionnaire");
    s.reviewStatus = i % 4 == 3 ? QStringLiteral("new") : QStringLiteral("pending");
    s.proposedData = masterDataProposal(a);
    s.signedAt = DateTime::local(2026, 1, 1).addSeconds(i * 60);
    out << s;
  }
  return out;
}

struct Decision {
  int changes = 0;
  bool notice = false;
  int differing = 0;
};

Decision decide(const Patient& p, const QList<PatientSignature>& rows) {
  PatientDetailState state;
  state.signatures = rows;
  // Picks by document type alone; that matches the pending rows here because submissions() marks
  // each questionnaire row as pending.
  for (const PatientSignature& s : rows)
    if (s.documentType == QLatin1String("questionnaire")) state.pendingProposals << s;
  Decision d;
  d.changes = int(proposedPatientChanges(state.pendingProposals, p).size());
  d.notice = hasQuestionnaireNotice(state);
  // Compares row by row, whereas the count of changes above comes from one call over all rows
  // together, so the two figures need not agree.
  for (const PatientSignature& s : state.pendingProposals)
    if (!proposedChangesOfSignature(s, p).isEmpty()) ++d.differing;
  return d;
}

// The rows are built before the call, so the time covers only decide(), including filling its
// state. Each round has the same input, so `last` ends with the result that holds for all of them.
double measure(const Patient& p, const QList<PatientSignature>& rows, int rounds, Decision* last) {
  QList<double> ms;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    *last = decide(p, rows);
    ms << t.nsecsElapsed() / 1e6;
  }
  return median(ms);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  // Text that is not a number parses as 0 and is raised to one round, so the median always has a
  // sample.
  const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
  const Patient p = storedPatient();
  Decision one, many;
  const double oneMs = measure(p, submissions(p, 1), rounds, &one);
  const double manyMs = measure(p, submissions(p, 200), rounds, &many);
  std::printf("questionnaire review, median of %d rounds\n", rounds);
  std::printf("  1 row:    %.3f ms (changes %d, notice %d, differing %d)\n", oneMs, one.changes, int(one.notice),
              one.differing);
  std::printf("  200 rows: %.3f ms (changes %d, notice %d, differing %d)\n", manyMs, many.changes, int(many.notice),
              many.differing);
  std::printf("QUESTIONNAIRE REVIEW ms_200=%.3f ms_1=%.3f%s\n", manyMs, oneMs,
              qPrintable(tolvane::bench::verdict(QStringLiteral("a review of 200 submitted rows under 5 ms"), manyMs < 5,
                                                 QStringLiteral("%1 ms").arg(manyMs, 0, 'f', 3))));
  // The exit code does not depend on the 5 ms goal; the outcome stands in the printed line.
  return 0;
}
