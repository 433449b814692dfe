#pragma once
// The set-up of the tests that work on the practice's office: signed in
// against the local backend, the data services wired, the toasts recorded
// and the office loaded, as a settings screen finds it after the start.

#include "../../../data/tests/RepositoryFixture.h"
#include "data/repositories/CurrentPracticeService.h"
#include "ui/tests/support/RecordingToasts.h"

#include <memory>

namespace tolvane::testing {

class OfficeTest : public RepositoryTest {
 protected:
  using RepositoryTest::RepositoryTest;

  // A failed load ends the set-up: call it through ASSERT_NO_FATAL_FAILURE.
  void openOffice() {
    signIn();
    wire();
    toasts = std::make_shared<RecordingToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    ASSERT_TRUE(await(offices().loadOffice()).has_value());
  }

  std::shared_ptr<RecordingToasts> toasts;
};

} // namespace tolvane::testing
