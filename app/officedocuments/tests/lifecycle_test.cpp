// The area's pages and cards as they come: built without showing, the
// agreement card and a document view ask the backend nothing and run no
// timer; the card reads the confirmation only once it is shown.
#include "officedocuments/AvvAgreementCard.h"
#include "officedocuments/DocumentAppendix.h"
#include "officedocuments/DocumentBlockView.h"
#include "officedocuments/editor/PracticeDocumentEditor.h"
#include "officedocuments/import/PracticeDocumentImport.h"
#include "officedocuments/lists/GeneralDocuments.h"
#include "officedocuments/requests/ConsentRequests.h"

#include "../../data/tests/RequestRecorder.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "ui/feedback/Toast.h"

#include <QApplication>
#include <gtest/gtest.h>

namespace tolvane::officedocs {
namespace {

// Builds cards, a document view and the editor page without showing them and checks that they stay
// passive. Each test registers the recorder's client as the BackendClient, so ports and
// dependencies taken from the locator lead to the recorder. The widgets live in an inner scope:
// events are run, then timers, requests and state are read while they exist. The connection count
// is read after that scope, so it covers their destruction too.
TEST(OfficeDocumentsCreation, BuiltWithoutShowingTheyAskNothingAndRunNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  locator.registerSingleton<BackendClient>(recorder.client());
  {
    QWidget window;
    int reads = 0;
    AvvCardPorts ports = AvvCardPorts::from(locator);
    // Replaces the port taken from the locator. The outer lambda is not a coroutine, so the count
    // rises as soon as the port is called, even if the returned task is never awaited.
    ports.read = [&reads]() -> QCoro::Task<AvvAcceptance> {
      ++reads;
      return []() -> QCoro::Task<AvvAcceptance> { co_return AvvAcceptance{}; }();
    };
    auto* card = new AvvAgreementCard(ports, avvText(), &window);
    DocumentViewInput in;
    in.type = QStringLiteral("datenschutz");
    in.text = composeDocumentText(QStringLiteral("datenschutz"), {}, std::nullopt);
    in.appendix = documentAppendixBlocks(in.type);
    auto* view = new DocumentView(in, &window);
    // Work that a constructor only queued shows up once events run; several rounds also reach work
    // queued by other queued work.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(tolvane::testing::activeTimers(card), QStringList());
    EXPECT_EQ(tolvane::testing::activeTimers(view), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
    EXPECT_EQ(reads, 0);
    // With no answer read, the card stays at its loading text.
    EXPECT_EQ(card->view().stateText, QStringLiteral("Stand wird geladen …"));
  }
  EXPECT_EQ(recorder.connections(), 0);
}

TEST(OfficeDocumentsCreation, TheTextEditorBuiltWithoutShowingAsksNothing) {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  locator.registerSingleton<BackendClient>(recorder.client());
  // The editor's dependencies are taken from the locator, so the toast service has to be
  // registered before them; the cards in the next test get theirs as an argument.
  locator.registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  {
    shell::PracticeDocumentEditorRouteArgs args;
    args.docType = QString::fromLatin1(kConsentType);
    PracticeDocumentEditorPage page(args, PracticeDocumentEditorDependencies::from(locator));
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
    EXPECT_FALSE(page.model().isActive());
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  EXPECT_EQ(recorder.connections(), 0);
}

TEST(OfficeDocumentsCreation, TheConsentAndTemplateCardsBuiltWithoutShowingAskNothing) {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  locator.registerSingleton<BackendClient>(recorder.client());
  auto toasts = std::make_shared<ui::AppToastService>();
  {
    QWidget window;
    auto* templates = new GeneralDocumentList(GeneralDocumentPorts::from(locator), {}, &window);
    auto* import = new PracticeDocumentImportSection(PracticeDocumentImportPorts::from(locator), toasts, &window);
    auto* requests = new ConsentRequestCard(ConsentRequestPorts::from(locator), toasts, &window);
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The three pointers have different types, so the list's element type is spelled out to make
    // them convert to QWidget*.
    for (QWidget* w : std::initializer_list<QWidget*>{templates, import, requests})
      EXPECT_EQ(tolvane::testing::activeTimers(w), QStringList()) << w->objectName().toStdString();
    EXPECT_EQ(recorder.requests(), QStringList());
    // No preview and no loading: the model has neither a result nor a read under way.
    EXPECT_FALSE(requests->model().state().preview);
    EXPECT_FALSE(requests->model().state().loading);
  }
  EXPECT_EQ(recorder.connections(), 0);
}

}  // namespace
}  // namespace tolvane::officedocs
