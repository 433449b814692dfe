// A drawn avatar as the team member's picture: a PNG is taken as the photo,
// bytes that are no picture are refused and leave the form's photo alone.
#include "OnboardingTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <gtest/gtest.h>

namespace tolvane::onboarding {
namespace {

QByteArray avatarPng() {
  QImage image(24, 32, QImage::Format_ARGB32);
  image.fill(QColor(0x2a, 0x9d, 0x8f));
  QByteArray bytes;
  QBuffer buffer(&bytes);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(TeamAvatar, ADrawnAvatarBecomesTheMembersPhoto) {
  testing::ViewModelBench bench;
  auto viewModel = bench.make({.includeSetup = true});
  viewModel->useFormAvatar(avatarPng());
  ASSERT_TRUE(viewModel->state().formImageBytes);
  EXPECT_EQ(viewModel->state().formImageExtension, "png");
  EXPECT_FALSE(QImage::fromData(*viewModel->state().formImageBytes).isNull());
  const QByteArray kept = *viewModel->state().formImageBytes;
  viewModel->useFormAvatar("kein Bild");
  EXPECT_EQ(viewModel->state().formImageBytes, std::optional<QByteArray>(kept));
}

}  // namespace
}  // namespace tolvane::onboarding
