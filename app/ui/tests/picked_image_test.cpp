// Image bytes of a picked file: a PDF's first page at 200 dpi as PNG, an
// empty file told by toast, other files as they are. (A damaged PDF is not
// loaded here: the PDF library leaks on it under the leak checker.)
#include "ui/images/PickedImage.h"

#include "ui/components/FilePickArea.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"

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

TEST(PickedImage, APdfGivesItsFirstPageAt200Dpi) {
  const PickedImageOutcome outcome = pickedImageOutcome(a4Pdf());
  ASSERT_TRUE(outcome.bytes);
  QImage page;
  ASSERT_TRUE(page.loadFromData(*outcome.bytes, "PNG"));
  EXPECT_NEAR(page.width(), 1654, 2);  // 210 mm at 200 dpi
  EXPECT_NEAR(page.height(), 2339, 2);
}

TEST(PickedImage, WhatOtherBytesGive) {
  struct Case {
    const char* name;
    QByteArray bytes;
    std::optional<QByteArray> answer;
    std::optional<QString> error;
  };
  const QByteArray tiff("II*\0 a tiff picture", 19);
  const QList<Case> cases = {
      {"empty", QByteArray(), std::nullopt, QStringLiteral("Datei konnte nicht gelesen werden.")},
      {"a TIFF as it is", tiff, tiff, std::nullopt},
  };
  for (const Case& c : cases) {
    const PickedImageOutcome o = pickedImageOutcome(c.bytes);
    EXPECT_EQ(o.bytes, c.answer) << c.name;
    EXPECT_EQ(o.error, c.error) << c.name;
  }
}

TEST(PickedImage, ThePickerOffersPdfAndImagesAndToastsAFailure) {
  QStringList offered;
  QByteArray next;
  setFilePickerForTesting([&](const QStringList& extensions) -> std::optional<PickedFile> {
    offered = extensions;
    return PickedFile{QStringLiteral("scan.pdf"), next};
  });
  QWidget screen;
  PickToasts toasts;
  next = QByteArray();
  EXPECT_EQ(pickImageBytes(&screen, toasts), std::nullopt);
  EXPECT_EQ(offered, (QStringList{"pdf", "jpg", "jpeg", "png"}));
  EXPECT_EQ(toasts.shown, QStringList{QStringLiteral("error: Datei konnte nicht gelesen werden.")});
  next = a4Pdf();
  const std::optional<QByteArray> png = pickImageBytes(&screen, toasts);
  ASSERT_TRUE(png);
  EXPECT_TRUE(png->startsWith("\x89PNG"));
  setFilePickerForTesting({});
}

}  // namespace
}  // namespace tolvane::ui
