// The media tab of a patient with 500 pictures, videos and documents: the
// tab built over the local rows, then narrowed by a search typed letter by
// letter and by the kind chips, each step drawn again as the tab draws it.
// Prints the work of the tab beside a baseline of the same filter steps
// without the tab (what the drawing adds). Usage:
//   bench_media_tab [rounds, default 10]
#include "BenchMain.h"
#include "PatientPagePractice.h"
#include "records/MediaTabViewModel.h"
#include "records/PatientMediaService.h"
#include "records/PatientMediaTab.h"
#include "ui/feedback/Toast.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>

using namespace tolvane;
using namespace tolvane::bench;
using namespace tolvane::records;

namespace {

constexpr qint64 kPatient = 1;
constexpr int kMedia = 500;

QList<PatientImage> mediaOfPatient() {
  static const char* titles[] = {"Knie links", "Schulter rechts", "Übung Treppe", "Befund MRT", "Röntgen Hüfte"};
  QList<PatientImage> media;
  for (int i = 0; i < kMedia; ++i) {
    PatientImage m;
    m.id = 10000 + i;
    m.patientId = kPatient;
    m.officeId = 1;
    const int kind = i % 5;
    m.mediaType = kind == 3 ? QStringLiteral("document") : kind == 2 ? QStringLiteral("video") : QStringLiteral("image");
    m.imagePath = QStringLiteral("patients/1/%1.%2").arg(i).arg(kind == 3 ? "pdf" : kind == 2 ? "mp4" : "jpg");
    m.imageUrl = m.imagePath;
    m.title = QString::fromUtf8(titles[kind]) + QStringLiteral(" %1").arg(i);
    m.createdAt = DateTime::today().addDays(-i);
    media << m;
  }
  return media;
}

const QStringList kSearch{QStringLiteral("k"), QStringLiteral("kn"), QStringLiteral("kni"), QStringLiteral("knie"),
                          QString()};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  PatientPagePractice practice;
  db::PatientImageDao& dao = *practice.locator.get<db::PatientImageDao>();
  const QList<PatientImage> media = mediaOfPatient();
  dao.insertAllOrReplace(media);
  PatientMediaService service(practice.client, *practice.locator.get<EntityRepository>(), dao);

  std::vector<double> tabMs, baselineMs;
  int shown = 0;
  for (int round = 0; round < rounds; ++round) {
    auto* model = new MediaTabViewModel(service, dao.watchByPatientId(kPatient), kPatient, [] { return qint64(1); },
                                        std::make_shared<ui::AppToastService>());
    shell::PatientMediaTabParams params;
    params.patientId = kPatient;
    PatientMediaTab tab(practice.locator, model, params);
    model->setParent(&tab);
    tab.resize(1200, 800);
    tab.show();  // starts the model: the local rows, and a fetch the closed port refuses
    waitUntil([&] { return model->media().size() == kMedia && !model->loading(); });
    QElapsedTimer timer;
    timer.start();
    {
      ProfiledSection profiled;
      for (const QString& text : kSearch) model->setSearch(text);
      model->toggleKind(QStringLiteral("video"));
      model->toggleKind(QStringLiteral("video"));
      model->flipView();
      model->flipView();
    }
    tabMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    shown = int(model->filtered().size());

    timer.restart();
    int kept = 0;
    for (const QString& text : kSearch) kept += int(filterMedia(media, text, {}).size());
    kept += int(filterMedia(media, QString(), {QStringLiteral("video")}).size());
    kept += int(filterMedia(media, QString(), {}).size());
    baselineMs.push_back(double(timer.nsecsElapsed()) / 1e6);
    if (kept <= 0) std::printf("FAIL the filter kept nothing\n");
  }
  const double ms = medianOf(tabMs);
  std::printf("MEDIA tab ms=%.2f baseline_ms=%.2f media=%d shown=%d rounds=%d%s\n", ms, medianOf(baselineMs), kMedia,
              shown, rounds,
              qPrintable(verdict(QStringLiteral("under 30 ms of work for the tab"), ms < 30.0,
                                 QStringLiteral("%1 ms").arg(ms, 0, 'f', 2))));
  return 0;
}
