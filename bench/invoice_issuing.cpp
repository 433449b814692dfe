// Cost of issuing one invoice as the editor's "Rechnung erstellen" runs it,
// against the local backend on a loopback port: a draft of 12 positions,
// saved through the data layer into a real SQLCipher file, is numbered and
// issued by the backend, its PDF laid out by the real invoice layout and
// stored, and mailed by `send_invoice_email`. Two paths in one run,
// alternated round by round:
//
// - held: the PDF is drawn from the rows the editor holds (the program's
//   path);
// - re-read: every row the PDF needs is read from the backend again (the
//   path issuing took before it was handed the editor's rows).
//
// Each prints the median time of the issue and the requests it sent (with
// the paths of the first issue on stderr):
//
//   INVOICE ISSUING held_ms=<median> held_requests=<n> reread_ms=<median> reread_requests=<n>
//
//   bench_invoice_issuing [rounds]      (default 10)
//
// Runs on the offscreen platform unless QT_QPA_PLATFORM says otherwise; the
// fonts are Debian's Roboto (fonts-roboto).

#include "Goal.h"
#include "billing/InvoiceDocumentService.h"
#include "billing/InvoiceNumberService.h"
#include "billing/editor/InvoiceIssuing.h"
#include "core/ServiceLocator.h"
#include "core/tests/TaskWait.h"
#include "data/client/BackendClient.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/UsageEvents.h"
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "model/FileCipher.h"
#include "model/Invoice.h"
#include "server/LocalBackendFixture.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFontDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tolvane;

namespace {

const QString kBenchKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
constexpr int kPositions = 12;

QString methodOf(const QNetworkReply& reply) {
  switch (reply.operation()) {
    case QNetworkAccessManager::GetOperation: return QStringLiteral("GET");
    case QNetworkAccessManager::PostOperation: return QStringLiteral("POST");
    case QNetworkAccessManager::PutOperation: return QStringLiteral("PUT");
    case QNetworkAccessManager::DeleteOperation: return QStringLiteral("DELETE");
    case QNetworkAccessManager::HeadOperation: return QStringLiteral("HEAD");
    default: return QString::fromLatin1(reply.request().attribute(QNetworkRequest::CustomVerbAttribute).toByteArray());
  }
}

struct IssuingPractice {
  backend::LocalBackendFixture fx;
  BackendClient client{BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}};
  QTemporaryDir dir;
  std::unique_ptr<db::AppDatabase> database = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
  ServiceLocator locator;
  qint64 patient = 0;
  int requests = 0;
  QStringList paths;

  IssuingPractice() {
    FieldCipher::install(kBenchKey);
    FileCipher::install(kBenchKey);
    database->open(dir.filePath(QStringLiteral("issuing.db")), kBenchKey);
    locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
    db::registerTableAccessObjects(locator, *database);
    testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password));
    registerDataLayerServices(locator);
    fx.backend().updateRow("office", fx.officeId(),
                           Json{{"name", "Praxis am Markt"}, {"street", "Marktplatz"}, {"house_number", "1"},
                                {"zip", "12345"}, {"city", "Musterstadt"}, {"invoice_iban", "DE02120300000000202051"},
                                {"invoice_bic", "BYLADEM1001"}, {"messaging_enabled", true}});
    patient = fx.backend()
                  .insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Eva"}, {"last_name", "Roth"},
                                             {"email", "eva@example.org"}, {"street", "Lindenweg 3"}, {"zip", "10115"},
                                             {"city", "Berlin"}})["id"]
                  .get<qint64>();
    QObject::connect(client.network(), &QNetworkAccessManager::finished, &client, [this](QNetworkReply* reply) {
      ++requests;
      paths << methodOf(*reply) + QStringLiteral(" ") + reply->url().path();
    });
  }
  ~IssuingPractice() { locator.reset(); }

  // A draft as the editor saves it: the invoice, then its positions.
  qint64 savedDraft() {
    EntityRepository& entities = *locator.get<EntityRepository>();
    Invoice draft;
    draft.officeId = fx.officeId();
    draft.patientId = patient;
    draft.status = QStringLiteral("draft");
    draft.totalCents = kPositions * 2500;
    draft.serviceDates = QStringLiteral("[\"2026-12-01\",\"2026-12-08\",\"2026-12-15\"]");
    const std::optional<Invoice> stored = testing::await(entities.add(draft));
    if (!stored || !stored->id) throw std::runtime_error("the draft was not stored");
    QList<InvoiceItem> items;
    for (int i = 0; i < kPositions; ++i) {
      InvoiceItem item;
      item.invoiceId = *stored->id;
      item.officeId = fx.officeId();
      item.description = QStringLiteral("Krankengymnastik 25 Min.");
      item.unitPriceCents = 2500;
      item.totalCents = 2500;
      items << item;
    }
    if (!testing::await(locator.get<ChildTableRepository>()->replaceChildren(*stored->id, items)))
      throw std::runtime_error("the positions were not stored");
    return *stored->id;
  }

  // One issue; its milliseconds, with the requests it sent counted.
  double issue(bool held, int& sent) {
    const qint64 id = savedDraft();
    const QPointer<BackendClient> c(&client);
    auto documents = std::make_shared<InvoiceDocumentService>(
        InvoiceDocumentService::backendLoader(c), InvoiceDocumentService::backendStore(c),
        [](InvoicePdfInputs inputs, InvoiceLayoutChoice layout) -> QCoro::Task<QByteArray> {
          co_return renderInvoiceDocument(inputs, layout);
        });
    documents->setPictureLoader(InvoiceDocumentService::backendPictures(c));
    InvoiceIssuing issuing(c, std::make_shared<InvoiceNumberService>(c), documents, std::make_shared<TrackingService>(c));
    InvoiceIssueRequest request;
    request.invoiceId = id;
    request.patientName = QStringLiteral("Eva Roth");
    // The editor's rows of the draft it has just saved (read here before
    // the clock starts; the editor has them in hand).
    if (held) request.held = testing::await(InvoiceDocumentService::backendLoader(c)(id));
    requests = 0;
    paths.clear();
    QElapsedTimer timer;
    timer.start();
    const Result<QString> outcome = testing::await(issuing.issueAndSend(request));
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    // The last answers' signals may still be queued.
    for (int i = 0; i < 10; ++i) QCoreApplication::processEvents();
    if (!outcome.hasValue()) throw std::runtime_error(outcome.error().text.toStdString());
    sent = requests;
    return ms;
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 10;
  for (const char* cut : {"Regular", "Medium", "Bold", "Italic"})
    QFontDatabase::addApplicationFont(
        QStringLiteral("/usr/share/fonts/truetype/roboto/unhinted/RobotoTTF/Roboto-%1.ttf").arg(QLatin1String(cut)));
  try {
    IssuingPractice practice;
    int heldRequests = 0;
    int rereadRequests = 0;
    practice.issue(true, heldRequests);  // warm up: fonts opened, connections made
    practice.issue(false, rereadRequests);
    std::vector<double> held;
    std::vector<double> reread;
    for (int r = 0; r < rounds; ++r) {
      held.push_back(practice.issue(true, heldRequests));
      if (r == 0) std::fprintf(stderr, "held:\n  %s\n", qPrintable(practice.paths.join(QStringLiteral("\n  "))));
      reread.push_back(practice.issue(false, rereadRequests));
      if (r == 0) std::fprintf(stderr, "re-read:\n  %s\n", qPrintable(practice.paths.join(QStringLiteral("\n  "))));
    }
    const double issued = median(held);
    std::printf("INVOICE ISSUING held_ms=%.1f held_requests=%d reread_ms=%.1f reread_requests=%d rounds=%d%s\n", issued,
                heldRequests, median(reread), rereadRequests, rounds,
                qPrintable(tolvane::bench::verdict(QStringLiteral("an invoice issued under 1 s (the program's path)"),
                                                   issued < 1000, QStringLiteral("%1 ms").arg(issued, 0, 'f', 1))));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "invoice issuing bench failed: %s\n", e.what());
    return 1;
  }
  return 0;
}
