// The examination form of a long practice template (120 fields: texts,
// numbers in a row/column table, choices with the normal finding, yes/no,
// dates and a drawing, in twelve sections) against a short one (10 fields):
// building the form view's model (sections, answered counts, field tables),
// building the form view itself (laid out and painted once: its first
// screen; the sections below it are built right after, timed on their own),
// and writing the answers a save stores.
// Both forms are printed in the same run. Usage:
//   bench_examination_form_bench [rounds, default 50]
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise.
#include "Goal.h"
#include "examinations/form/ExaminationFormRules.h"
#include "examinations/form/ExaminationFormView.h"
#include "examinations/form/ExaminationValues.h"
#include "ui/feedback/TextController.h"

#include <QApplication>
#include <QPixmap>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>

using namespace tolvane;
using namespace tolvane::examinations;

namespace {

double median(QList<double> v) {
  std::sort(v.begin(), v.end());
  return v.isEmpty() ? 0 : v[v.size() / 2];
}

struct Form {
  QList<AnamnesisField> fields;
  std::vector<std::unique_ptr<ui::TextController>> owned;
  QMap<QString, QPointer<ui::TextController>> controllers;
  QMap<QString, QString> texts;
  QMap<QString, Json> values;
};

Form makeForm(int count) {
  Form f;
  const QStringList choices{QStringLiteral("o. B."), QStringLiteral("gerötet"), QStringLiteral("geschwollen"),
                            QStringLiteral("überwärmt")};
  const QStringList rows{QStringLiteral("Schulter"), QStringLiteral("Ellbogen")};
  const QStringList columns{QStringLiteral("Flexion"), QStringLiteral("Extension")};
  for (int i = 0; i < count; ++i) {
    AnamnesisField x;
    x.id = QStringLiteral("f%1").arg(i);
    x.group = QStringLiteral("Abschnitt %1").arg(i * 12 / std::max(count, 12));
    const int kind = i % 10;
    switch (kind) {
      case 0: case 1: case 2: case 3:
        x.type = AnamnesisFieldType::number;
        x.label = rows[kind / 2] + QStringLiteral(" – ") + columns[kind % 2];
        break;
      case 4: x.type = AnamnesisFieldType::select; x.options = choices; x.label = QStringLiteral("Haut"); break;
      case 5: x.type = AnamnesisFieldType::multiselect; x.options = choices; x.label = QStringLiteral("Narbe"); break;
      case 6: x.type = AnamnesisFieldType::yesno; x.label = QStringLiteral("Ödem"); break;
      case 7: x.type = AnamnesisFieldType::textarea; x.label = QStringLiteral("Befund"); break;
      case 8: x.type = AnamnesisFieldType::date; x.label = QStringLiteral("Seit"); break;
      default:
        x.type = i % 30 == 9 ? AnamnesisFieldType::drawing : AnamnesisFieldType::text;
        x.label = QStringLiteral("Notiz");
        break;
    }
    f.fields << x;
    if (x.type == AnamnesisFieldType::number || x.type == AnamnesisFieldType::text ||
        x.type == AnamnesisFieldType::textarea) {
      const QString text = i % 3 == 0 ? QString() : QStringLiteral("%1").arg(i);
      f.owned.push_back(std::make_unique<ui::TextController>(text));
      f.controllers.insert(x.id, f.owned.back().get());
      f.texts.insert(x.id, text);
    } else if (x.type == AnamnesisFieldType::select && i % 2 == 0) {
      f.values.insert(x.id, "gerötet");
    } else if (x.type == AnamnesisFieldType::yesno) {
      f.values.insert(x.id, true);
    }
  }
  return f;
}

// What the view derives on each build: sections, their counts and tables.
int buildModel(const Form& f) {
  int seen = 0;
  for (const ExaminationFormSection& s : groupExaminationSections(f.fields, QStringLiteral("Bogen"))) {
    for (const AnamnesisField& x : s.fields) {
      const auto c = f.controllers.value(x.id);
      if (isFieldAnswered(x, f.values.value(x.id, Json()), c ? std::optional<QString>(c->text()) : std::nullopt))
        ++seen;
    }
    qsizetype at = 0;
    while (at < s.fields.size()) {
      if (const auto table = collectFieldTable(s.fields, at)) {
        for (const FieldRowGroup& g : *table) at += g.fields.size();
      } else {
        ++at;
      }
    }
    if (!fillEmptyWithNormal(s.fields, f.values).isEmpty()) ++seen;
  }
  return seen;
}

struct Figures {
  double modelMs = 0;
  double answersMs = 0;
  double viewMs = 0;
  double restMs = 0;  // the sections below the first screen, built after its paint
};

Figures measure(int count, int rounds) {
  Form f = makeForm(count);
  QList<double> model, answers, view, rest;
  int sink = 0;
  for (int r = 0; r < rounds; ++r) {
    QElapsedTimer t;
    t.start();
    sink += buildModel(f);
    model << t.nsecsElapsed() / 1e6;
    t.restart();
    sink += int(buildExaminationAnswers(f.fields, f.texts, f.values).size());
    answers << t.nsecsElapsed() / 1e6;
    ExaminationFormViewParams p;
    p.formName = QStringLiteral("Bogen");
    p.fields = f.fields;
    p.textControllers = f.controllers;
    p.values = f.values;
    t.restart();
    {
      // Built, laid out and painted once, as the form opens on screen; its
      // teardown is when the user leaves, outside the clock.
      ExaminationFormView v(p);
      v.resize(1280, 900);
      sink += v.sectionCount() + int(v.grab().isNull());
      view << t.nsecsElapsed() / 1e6;
      t.restart();
      QCoreApplication::processEvents();
      rest << t.nsecsElapsed() / 1e6;
    }
  }
  if (sink < 0) std::puts("");
  return {median(model), median(answers), median(view), median(rest)};
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 50;
  const Figures small = measure(10, rounds);
  const Figures large = measure(120, rounds);
  // The form a user opens is its model and its view; a save writes the
  // answers. Both sums are judged against the same 16 ms, each on its own.
  const double work = large.modelMs + large.answersMs;
  const double opened = work + large.viewMs;
  std::printf("EXAMINATION FORM fields=10 model_ms=%.3f answers_ms=%.3f view_ms=%.2f rest_ms=%.2f\n", small.modelMs,
              small.answersMs, small.viewMs, small.restMs);
  // rest_ms: the sections below the first screen, built right after its
  // paint (they are laid out and painted as they come into view).
  std::printf("EXAMINATION FORM fields=120 model_ms=%.3f answers_ms=%.3f view_ms=%.2f rest_ms=%.2f opened_ms=%.2f "
              "rounds=%d;%s;%s\n",
              large.modelMs, large.answersMs, large.viewMs, large.restMs, opened, rounds,
              qPrintable(bench::verdict(QStringLiteral("model + answers < 16 ms"), work < 16,
                                        QStringLiteral("%1 ms").arg(work, 0, 'f', 3))),
              qPrintable(bench::verdict(QStringLiteral("model + view + answers < 16 ms"), opened < 16,
                                        QStringLiteral("%1 ms, the view built and painted %2 ms of it")
                                            .arg(opened, 0, 'f', 2)
                                            .arg(large.viewMs, 0, 'f', 2))));
  return 0;
}
