// Image bytes of a picked file: a PDF's first page at 200 dpi as PNG, an
// empty file told by toast, other files as they are. (A damaged PDF is not
// loaded here: the PDF library leaks on it under the leak checker.)
#include "ui/images/PickedImage.h"

#include "ui/components/FilePickArea.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"
#include "UiTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <gtest/gtest.h>

namespace tolvane::ui {
namespace {

using PickToasts = tolvane::testing::KindTextToasts;

QByteArray a4Pdf() {
  QBuffer buffer;
  buffer.open(QIODevice::WriteOnly);
  {
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter p(&writer);
    p.drawText(200, 200, QStringLiteral("Rezept"));
    writer.newPage();
  }
  return buffer.data();
}

// What the picker answers for the bytes of the picked file.
std::optional<QByteArray> pickedFrom(const std::optional<QByteArray>& bytes, QStringList* offered = nullptr,
                                     std::shared_ptr<PickToasts> toasts = std::make_shared<PickToasts>()) {
  setFilePickerForTesting([&](const QStringList& extensions) -> std::optional<PickedFile> {
    if (offered) *offered = extensions;
    if (!bytes) return std::nullopt;
    return PickedFile{QStringLiteral("scan.pdf"), *bytes};
  });
  QWidget screen;
  const std::optional<QByteArray> got = tolvane::testing::await(pickImageBytes(&screen, toasts));
  setFilePickerForTesting({});
  return got;
}

TEST(PickedImage, APdfGivesItsFirstPageAt200Dpi) {
  const std::optional<QByteArray> png = pickedFrom(a4Pdf());
  ASSERT_TRUE(png);
  QImage page;
  ASSERT_TRUE(page.loadFromData(*png, "PNG"));
  EXPECT_NEAR(page.width(), 1654, 2);  // 210 mm at 200 dpi
  EXPECT_NEAR(page.height(), 2339, 2);
  // A page without a background of its own is white paper.
  EXPECT_EQ(page.pixelColor(page.width() - 5, page.height() - 5), QColor(Qt::white));
}

TEST(PickedImage, WhatOtherBytesGive) {
  struct Case {
    const char* name;
    std::optional<QByteArray> bytes;
    std::optional<QByteArray> answer;
    QStringList toasts;
  };
  const QByteArray tiff("II*\0 a tiff picture", 19);
  const QList<Case> cases = {
      {"cancelled", std::nullopt, std::nullopt, {}},
      {"empty", QByteArray(), std::nullopt, {QStringLiteral("error: Datei konnte nicht gelesen werden.")}},
      {"a TIFF as it is", tiff, tiff, {}},
  };
  for (const Case& c : cases) {
    auto toasts = std::make_shared<PickToasts>();
    QStringList offered;
    EXPECT_EQ(pickedFrom(c.bytes, &offered, toasts), c.answer) << c.name;
    EXPECT_EQ(offered, (QStringList{"pdf", "jpg", "jpeg", "png"})) << c.name;
    EXPECT_EQ(toasts->shown, c.toasts) << c.name;
  }
}

}  // namespace
}  // namespace tolvane::ui
