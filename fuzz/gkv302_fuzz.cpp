// Stored §302 interchanges as any bytes: reading and checking them never
// fails, and a Latin-1 text released into a segment splits back into the
// same text.
#include "billing/gkv302/Gkv302Reader.h"
#include "billing/gkv302/Gkv302Syntax.h"
#include "billing/gkv302/Gkv302Validator.h"

#include "FuzzSupport.h"

#include <cstdlib>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  const QByteArray bytes = fuzz::bytes(data, size);
  // Stored texts are read as Latin-1 (one byte, one character) and as UTF-8.
  for (const QString& text : {QString::fromLatin1(bytes), QString::fromUtf8(bytes)}) {
    GkvBillingRun run;
    run.edifactText = text;
    (void)readGkv302Invoices(GkvSenderData{}, run,
                             [](const QString& ik) -> std::optional<QString> { return ik; });
    (void)splitEdifactSegments(text);
    (void)validateGkv302File(text);
  }

  const QString value = transliterateToLatin1(QString::fromUtf8(bytes));
  Gkv302MessageWriter writer;
  writer.writeSegment(QStringLiteral("NAD"), {{value}, {QStringLiteral("x")}});
  const QList<EdifactSegment> back = splitEdifactSegments(writer.text());
  if (back.size() != 1 || back[0].component(1) != value || back[0].component(2) != QLatin1String("x")) {
    std::fprintf(stderr, "a released text does not split back: %s\n", writer.text().toUtf8().constData());
    std::abort();
  }
  return 0;
}
