// The answers card and the form renderer as they come: built without being
// shown they ask the backend nothing and run no timer.

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "records/anamnesis/AnamnesisCardHost.h"
#include "records/anamnesis/AnamnesisFormRenderer.h"
#include "ui/feedback/TextController.h"

#include "../../data/tests/RequestRecorder.h"

#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

// Puts an answers card, a form renderer and a progress bar on a page that is never shown, then
// checks that the page has no active timer and the recorder saw no request. The connection count
// is read only after the page is destroyed, so teardown is covered too.
TEST(AnamnesisLifecycle, BuiltWithoutShowingAsksNothingAndRunsNoTimer) {
  tolvane::testing::RequestRecorder recorder;
  ServiceLocator locator;
  locator.registerSingleton<BackendClient>(recorder.client());
  ui::TextController occupation;
  {
    QWidget page;
    auto* layout = new QVBoxLayout(&page);
    shell::AnamnesisEditHolder holder;
    shell::AnamnesisCardParams card;
    card.patientId = 7;
    card.editHolder = &holder;
    layout->addWidget(createAnamnesisCardFor(locator, card));
    AnamnesisField text;
    text.id = "occupation";
    text.label = QString::fromUtf8("Links – Beugung");
    // Both labels share the text before the dash, the same label pattern that the field table test
    // uses for a row.
    AnamnesisField second = text;
    second.id = "b";
    second.label = QString::fromUtf8("Links – Streckung");
    AnamnesisFormRendererParams form;
    form.fields = {text, second};
    // The second field has no controller in this map, so both widgets must be built with one
    // missing.
    form.textControllers = {{"occupation", &occupation}};
    form.compact = true;
    layout->addWidget(new AnamnesisFormRenderer(form));
    layout->addWidget(new AnswerProgressBar(form.fields, form.textControllers, {}, true));
    EXPECT_EQ(tolvane::testing::activeTimers(&page), QStringList());
    EXPECT_EQ(recorder.requests(), QStringList());
  }
  EXPECT_EQ(recorder.connections(), 0);
}

}  // namespace
}  // namespace tolvane::records
