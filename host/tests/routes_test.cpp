// With every area registered as the program registers them, nothing the
// user can open shows the page "Diese Ansicht ist noch nicht gebaut.": every
// route of the route table a link can open (the main scaffold's tabs among
// them) and every route the program's sources open has its page or dialog,
// and every opener that would fall back to that page is there.

#include "AreaRegistrations.h"
#include "capture/CaptureRegistration.h"
#include "questionnaires/flow/FlowSteps.h"
#include "hooks/CalendarHooks.h"
#include "shell/ProcessState.h"
#include "shell/routing/RoutePages.h"
#include "shell/routing/RouteTable.h"
#include "shell/scaffold/RecordNavigation.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace tolvane::host {
namespace {

// The checkout's root: the tests' data folder is host/tests/data.
QString checkoutRoot() { return QDir::cleanPath(QStringLiteral(TOLVANE_TEST_DATA) + QStringLiteral("/../../..")); }

class RoutesTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // As a run that offers the bank test page (its only way in).
    qputenv("TOLVANE_BANK_TEST_PAGE", "1");
    installAreaRegistrations();
    shell::installArea(capture::captureArea(nullptr));  // the scanner's dialog, as the program adds it
  }
  // Every entry of the table, the main scaffold's tabs among them.
  static QList<shell::RouteEntry> entries() {
    QList<shell::RouteEntry> out;
    const std::function<void(const QList<shell::RouteEntry>&)> walk = [&](const QList<shell::RouteEntry>& level) {
      for (const shell::RouteEntry& entry : level) {
        if (!entry.name.isEmpty()) out << entry;  // the "*" entry only leads back to "/"
        walk(entry.children);
      }
    };
    walk(shell::appRouteTable().routes());
    return out;
  }
};

TEST_F(RoutesTest, EveryRouteALinkCanOpenShowsABuiltPage) {
  // A route that needs its record is opened only by code that hands it one
  // (the next test); by its path alone it leads to the calendar.
  QStringList names;
  QStringList notBuilt;
  for (const shell::RouteEntry& entry : entries()) {
    names << entry.name;
    const bool needsRecord = entry.guardLetters().contains(QLatin1Char('R')) && !entry.defaultArgs;
    if (!needsRecord && !shell::opensBuiltPage(entry.name)) notBuilt << entry.name;
  }
  ASSERT_TRUE(names.contains(QStringLiteral("CommunicationRoute")));  // a tab of the main scaffold
  ASSERT_TRUE(names.contains(QStringLiteral("AiScannerRoute")));
  EXPECT_TRUE(notBuilt.isEmpty()) << notBuilt.join(QStringLiteral(", ")).toStdString();
}

TEST_F(RoutesTest, EveryRouteTheProgramOpensShowsABuiltPage) {
  // Menu entries, buttons and links open a route by building its object
  // ("InvoiceDetailRoute(args)"): every route the sources build that way.
  QSet<QString> known;
  for (const shell::RouteEntry& entry : entries()) known.insert(entry.name);
  static const QRegularExpression built(QStringLiteral(R"re(\b([A-Z]\w*Route)\s*\()re"));
  const QString root = checkoutRoot();
  ASSERT_TRUE(QFileInfo::exists(root + QStringLiteral("/app/shell/routing/RouteTable.cpp"))) << root.toStdString();
  QSet<QString> opened;
  QStringList notBuilt;
  for (const char* folder : {"app", "host"}) {
    QDirIterator files(root + QLatin1Char('/') + QLatin1String(folder), {QStringLiteral("*.cpp"), QStringLiteral("*.h")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = files.next();
      const QString relative = QDir(root).relativeFilePath(path);
      if (relative.contains(QStringLiteral("/tests/")) || relative.startsWith(QStringLiteral("app/shell/routing/")))
        continue;
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
      for (auto it = built.globalMatch(QString::fromUtf8(file.readAll())); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (!known.contains(name) || opened.contains(name)) continue;
        opened.insert(name);
        if (!shell::opensBuiltPage(name)) notBuilt << relative + QStringLiteral(": ") + name;
      }
    }
  }
  ASSERT_TRUE(opened.contains(QStringLiteral("InvoiceDetailRoute")));
  EXPECT_TRUE(notBuilt.isEmpty()) << notBuilt.join(QStringLiteral(", ")).toStdString();
}

TEST_F(RoutesTest, EveryOpenerThatWouldShowTheNotBuiltPageIsRegistered) {
  // Menu entries and buttons that open these: "Erneut senden" of an invoice
  // and an appointment's held mail (review), the held-mail toasts (by id),
  // a waiting list's row (the finder or the prescription page),
  // the calendar's list mode and the steps of a questionnaire run. (The
  // help assistant's opener comes with the signed-in services.)
  struct Case {
    const char* what;
    bool registered;
  };
  const Case cases[] = {
      {"review of a held e-mail", shell::hasHeldMailReviewOpener()},
      {"held e-mail by its id", bool(shell::heldMailOpener())},
      {"a patient's planning from the waiting list", bool(shell::patientPlanningOpener())},
      {"list of all appointments", bool(calendarListBodyFactory())},
      {"questionnaire step: documents", questionnaires::hasFlowStep(questionnaires::FlowStepKind::documents)},
      {"questionnaire step: personal data", questionnaires::hasFlowStep(questionnaires::FlowStepKind::personalData)},
      {"questionnaire step: anamnesis", questionnaires::hasFlowStep(questionnaires::FlowStepKind::anamnesis)},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.registered) << c.what;
}

}  // namespace
}  // namespace tolvane::host
