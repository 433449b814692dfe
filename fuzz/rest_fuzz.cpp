// The backend's REST engine: the query text with its filters, orders,
// selections and ranges, the Prefer and Range headers, and the JSON bodies
// of inserts, upserts, updates and procedures. The input is
//   <byte: method and caller><path>\n<query>\n<header lines>\n\n<body>
// Every answer is an HTTP reply, a refusal a 4xx; nothing may crash.
#include "BackendFuzzSupport.h"
#include "FuzzSupport.h"


#include <cstdio>
#include <cstdlib>

using namespace tolvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::BackendHarness& backend = fuzz::BackendHarness::forInput();
  if (size == 0) return 0;
  static const QByteArray methods[] = {"GET", "POST", "PATCH", "DELETE", "HEAD"};
  const QByteArray method = methods[data[0] % 5];
  const backend::Caller& caller = (data[0] / 5) % 2 ? backend.service() : backend.member();
  const QByteArray input = fuzz::bytes(data + 1, size - 1);

  const qsizetype headEnd = input.indexOf("\n\n");
  const QByteArray head = headEnd < 0 ? input : input.left(headEnd);
  const QByteArray body = headEnd < 0 ? QByteArray() : input.mid(headEnd + 2);
  const QList<QByteArray> lines = head.split('\n');
  const QString path = QString::fromUtf8(lines.value(0));
  const QString query = QString::fromUtf8(lines.value(1));
  backend::HeaderList headers;
  for (qsizetype i = 2; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) headers.append({lines[i].left(colon).trimmed(), lines[i].mid(colon + 1).trimmed()});
  }
  const backend::Actor actor{QStringLiteral("Fuzz"), QStringLiteral("admin"), QStringLiteral("fuzz")};
  const backend::HttpReply reply = backend.engine().handle(caller, actor, method, path, query, headers, body);
  // A 500 is a request the engine failed to check: every refusal of bad
  // input is a 4xx with its reason.
  if (reply.status >= 500) {
    std::fprintf(stderr, "rest fuzz: status %d: %s\n", reply.status, reply.body.constData());
    for (const QString& line : backend.log()) std::fprintf(stderr, "  log: %s\n", line.toUtf8().constData());
    std::abort();
  }
  return 0;
}
