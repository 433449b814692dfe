/*
 * Builds one wizard page per test from the bench's locator and plain sources, with the set-up
 * steps included and the start mode preset. SetUp registers the recorder's client and lets
 * adjustSources change the sources before the page is constructed from both. A test then moves
 * with goTo, which writes the view model's state and lays the page out, and reads the result
 * through texts() or footer().
 */
#pragma once
// The wizard's page for a set-up run on its own locator, laid out at a
// size, with its visible texts and a picture for a look (TOLVANE_SHOT_DIR):
// what the step page tests share.
#include "onboarding/OnboardingPage.h"

#include "../../data/tests/RequestRecorder.h"
#include "OnboardingTestSupport.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <gtest/gtest.h>

namespace tolvane::onboarding::testing {

class StepPageFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::applyTheme(*qApp);
    ui::setReduceMotionOverride(true);
    bench.locator.registerSingleton<BackendClient>(recorder.client());
    OnboardingViewModel::Sources sources = bench.sources();
    adjustSources(sources);
    shown = std::make_unique<OnboardingPage>(
        bench.locator, PageInputs{.includeSetup = true, .presetStartMode = StartMode::own}, [] {}, sources);
  }
  void TearDown() override { ui::setReduceMotionOverride(std::nullopt); }
  virtual void adjustSources(OnboardingViewModel::Sources&) {}

  OnboardingViewModel& viewModel() { return shown->model(); }
  void goTo(OnboardingStep step) {
    // The step has to be in the state's list: indexOf gives -1 for one that is not, and that would
    // become the current index.
    viewModel().update({.currentIndex = int(viewModel().state().steps.indexOf(step)), .officeId = 7});
    layOut();
  }
  void layOut(QSize size = QSize(1000, 1100)) {
    shown->resize(size);
    shown->show();
    // Handling events can post new ones, hence several rounds. processEvents alone does not run
    // deferred deletes, so replaced widgets would still turn up in texts() without the explicit
    // send.
    for (int i = 0; i < 5; ++i) {
      QApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
  }
  QStringList texts() {
    QStringList out;
    for (auto* l : shown->findChildren<QLabel*>())
      if (l->isVisibleTo(shown.get())) out << l->text();
    for (auto* t : shown->findChildren<ui::ThemedText*>())
      if (t->isVisibleTo(shown.get())) out << t->text();
    return out;
  }
  // The footer's labels, a disabled one marked " (aus)".
  QStringList footer() {
    QStringList out;
    for (const FooterButton& b : footerPlan(viewModel(), false).buttons) out << b.label + (b.enabled ? "" : " (aus)");
    return out;
  }
  void shot(const QString& name) {
    const QString folder = qEnvironmentVariable("TOLVANE_SHOT_DIR");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    shown->grab().save(QDir(folder).filePath(name));
  }

  tolvane::testing::RequestRecorder recorder;
  ViewModelBench bench;
  std::unique_ptr<OnboardingPage> shown;
};

}  // namespace tolvane::onboarding::testing
