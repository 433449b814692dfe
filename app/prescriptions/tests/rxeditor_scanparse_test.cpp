// The on-device reading of a prescription hands the form the same map an AI
// reading would: the parser's values and an AI answer with the same content
// fill the same fields.
#include "RxEditorSupport.h"

#include "scanreading/PrescriptionTextParser.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using rxtesting::RxEditorHost;

TEST(RxEditorPrefill, TheParsedPageAndTheAiAnswerFillTheSameFields) {
  scanreading::OcrResult page;
  double top = 0.05;
  for (const char* text : {"Heilmittelverordnung Muster 13", "Krankenkasse bzw. Kostenträger AOK",
                           "Versicherten-Nr. A123456789", "Betriebsstätten-Nr. 123456789", "Heilmittel: Krankengymnastik 6",
                           "Diagnose: Lumbalgie nach Sturz", "Therapie 2x pro Woche", "Datum 10.06.2025"}) {
    page.lines << scanreading::OcrLine{QString::fromUtf8(text), 0.05, top, 0.6, 0.02, std::nullopt};
    top += 0.05;
  }
  const Json parsed = scanreading::parsePrescriptionOcr(page, QDateTime(QDate(2025, 6, 15), QTime(9, 0))).values;
  const Json ai = Json::parse(R"({
    "prescription_form_type": "statutory", "insurance_type": "Gesetzlich", "insurance_company": "AOK",
    "insurance_number": "A123456789", "doctor_bsnr": "123456789",
    "treatments": [{"short_name": "KG", "count": 6}], "number_of_appointments": 6,
    "diagnosis": "Lumbalgie nach Sturz", "frequency_per_week_min": 2, "frequency_per_week_max": 2,
    "date": "10.06.2025", "doctor_signature_present": "unknown"})");
  // Same keys and values; the order of the keys is not part of the map.
  EXPECT_EQ(nlohmann::json::parse(parsed.dump()), nlohmann::json::parse(ai.dump())) << parsed.dump();

  RxEditorHost host;
  auto fromParser = host.newEditor();
  fromParser->prefillFromScan(parsed);
  auto fromAi = host.newEditor();
  fromAi->prefillFromScan(ai);
  EXPECT_EQ(fromParser->formFingerprint(), fromAi->formFingerprint());
  EXPECT_EQ(fromParser->text(RxField::insuranceNumber), "A123456789");
}

}  // namespace
}  // namespace tolvane
