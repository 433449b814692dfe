// A prescription drawn like a paper form (invented values), read by the
// host's real text recognition and the application's reading of it: the
// parser finds the insurer, the insurance number, the birth date, the
// treatment and the date, and the picture's mirror image is never needed.
// The score it reached is printed for the record.

#include "DeviceChannels.h"
#include "capture/OcrService.h"
#include "capture/dialog/DocumentCaptureDialog.h"
#include "shell/routing/RouteArgs.h"
#include "ui/feedback/Dialog.h"

#include "../../../app/capture/tests/CaptureTestSupport.h"

#include "../../../app/core/tests/TaskWait.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <iostream>

namespace tolvane::devices {
namespace {

using testing::await;

QByteArray drawnPrescription(bool mirrored) {
  QImage image(1600, 1100, QImage::Format_RGB32);
  image.fill(Qt::white);
  {
    QPainter painter(&image);
    painter.setPen(Qt::black);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(34);
    painter.setFont(font);
    const QStringList lines = {
        QStringLiteral("Heilmittelverordnung Muster 13"),
        QStringLiteral("Krankenkasse bzw. Kostenträger: AOK Musterland"),
        QStringLiteral("Name, Vorname des Versicherten"),
        QStringLiteral("Beispiel, Erika"),
        QStringLiteral("geb. am 12.05.1961"),
        QStringLiteral("Versicherten-Nr. A123456789"),
        QStringLiteral("Heilmittel: KG 6"),
        QStringLiteral("Diagnose: Lumbalgie"),
        QStringLiteral("Datum 10.06.2025"),
    };
    int y = 90;
    for (const QString& line : lines) {
      painter.drawText(80, y, line);
      y += 105;
    }
  }
  if (mirrored) image = image.mirrored(true, false);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

TEST(PrescriptionScanOnTheDevice, TesseractAndTheParserReadTheDrawnForm) {
  NativeChannels channels;
  registerDeviceChannels(channels);
  capture::OcrService ocr(channels);

  const std::optional<capture::OcrAttempt> attempt = await(ocr.scoreImage(drawnPrescription(false)));
  ASSERT_TRUE(attempt && attempt->parsed);
  std::cout << "drawn prescription: score " << attempt->parsed->score << std::endl;
  const Json& v = attempt->parsed->values;
  EXPECT_TRUE(attempt->parsed->plausible) << v.dump();
  EXPECT_EQ(v.value("insurance_company", std::string()), "AOK") << v.dump();
  EXPECT_EQ(v.value("insurance_number", std::string()), "A123456789") << v.dump();
  EXPECT_EQ(v.value("birth_date", std::string()), "12.05.1961") << v.dump();
  EXPECT_EQ(v.value("date", std::string()), "10.06.2025") << v.dump();
  ASSERT_TRUE(v.contains("treatments")) << v.dump();
  EXPECT_EQ(v["treatments"][0]["short_name"], "KG");
  EXPECT_EQ(v["treatments"][0]["count"], 6);

  // Through the whole reading: the upright picture is plausible at once.
  const capture::PrescriptionOcrOutcome upright = await(ocr.readPrescriptionImage(drawnPrescription(false)));
  EXPECT_EQ(upright.status, PrescriptionScanStatus::recognized);
  // A picture scanned through the paper reads by its mirror image.
  const capture::PrescriptionOcrOutcome flipped = await(ocr.readPrescriptionImage(drawnPrescription(true)));
  EXPECT_EQ(flipped.status, PrescriptionScanStatus::recognized);
  EXPECT_EQ(flipped.values.value("insurance_number", std::string()), "A123456789");
}

// The "KI-Scanner" on a backend without the AI reading: the drawn form is
// read by Tesseract on the device and opens the new-patient page with the
// whole reading (and the picture) in its prefill; the toast names the
// fields the reading missed.
TEST(PrescriptionScanOnTheDevice, TheCaptureDialogReadsThePrescriptionWhenTheAiIsNotOffered) {
  NativeChannels channels;
  registerDeviceChannels(channels);
  auto toasts = std::make_shared<capture::testsupport::RecordingToasts>();
  capture::DocumentCaptureParts parts;
  parts.toasts = toasts;
  parts.capture.toasts = toasts;
  parts.ai = [](QString, Json) -> QCoro::Task<FunctionResponse> {
    FunctionData data;
    data.json = Json{{"ok", false}, {"error", "not_available"}, {"message", "Das Lesen von Dokumenten durch die KI ist hier nicht verfügbar."}};
    throw FunctionException(503, data);
    co_return FunctionResponse();
  };
  parts.readOnDevice = [&channels](QByteArray bytes) -> QCoro::Task<capture::PrescriptionOcrOutcome> {
    capture::OcrService ocr(channels);
    co_return co_await ocr.readPrescriptionImage(std::move(bytes));
  };
  parts.patients = []() -> QCoro::Task<std::optional<PatientItems>> { co_return PatientItems(); };
  parts.prescriptions = []() -> QCoro::Task<std::optional<PrescriptionItems>> { co_return PrescriptionItems(); };
  parts.treatments = []() -> QCoro::Task<QList<Treatment>> { co_return QList<Treatment>(); };
  QList<shell::RouteObject> routes;
  parts.pushRoute = [&routes](shell::RouteObject route) { routes << route; };
  QWidget window;
  window.resize(1000, 800);
  ui::AppDialog* dialog = capture::openDocumentCaptureDialog(&window, std::move(parts));
  await(dialog->findChild<capture::DocumentCaptureDialog*>()->analyseDocument(drawnPrescription(false)));
  ASSERT_EQ(routes.size(), 1);
  const auto* args = routes[0].argsAs<shell::PatientDetailRouteArgs>();
  ASSERT_NE(args, nullptr);
  ASSERT_TRUE(args->prefilledScanData);
  const Json& scan = args->prefilledScanData->value["_prescription_scan"];
  EXPECT_EQ(scan.value("insurance_number", std::string()), "A123456789") << scan.dump();
  EXPECT_TRUE(scan["_scan_image_bytes"].is_binary());
  ASSERT_FALSE(toasts->shown.empty());
  // The drawn form has no ICD-10 code and no number of treatments of its own.
  const QString said = toasts->shown.front().text;
  EXPECT_TRUE(said.startsWith(QStringLiteral("Für diese Praxis ist kein KI-Anbieter eingerichtet. Das Rezept wurde darum auf dem "
                                                 "Gerät gelesen. Nicht erkannt: "))) << said.toStdString();
  EXPECT_TRUE(said.contains(QStringLiteral("ICD-10-Code"))) << said.toStdString();
  EXPECT_FALSE(said.contains(QStringLiteral("Versichertennummer"))) << said.toStdString();
}

}  // namespace
}  // namespace tolvane::devices
