/*
 * Carries one device run across a process boundary: toArguments() flattens a ChildArgs into option
 * and value pairs, and runChild() parses them back and drives a Device from opening its file to
 * closing it. The option names are spelled out in both functions and must agree. The exit code is
 * 0 for a full run, 1 for an exception on the way and 2 for arguments that do not parse.
 */
#include "CrashChild.h"

#include "CrashHarness.h"

#include "core/Log.h"

#include <QCommandLineParser>

#include <cstdio>
#include <exception>

namespace tolvane::crash {

QString deviceKey() { return QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff"); }

QStringList ChildArgs::toArguments() const {
  QStringList out{QStringLiteral("--url"),      baseUrl,      QStringLiteral("--anon"), anonKey,
                  QStringLiteral("--email"),    email,        QStringLiteral("--password"), password,
                  QStringLiteral("--db"),       databasePath, QStringLiteral("--key"), key,
                  QStringLiteral("--tag"),      writeTag,     QStringLiteral("--writes"), QString::number(writes),
                  QStringLiteral("--office"),   QString::number(officeId)};
  // An empty old key is left out altogether; runChild() then reads an empty value and hands the
  // device std::nullopt.
  if (!oldKey.isEmpty()) out << QStringLiteral("--old-key") << oldKey;
  return out;
}

int runChild(const QStringList& arguments) {
  QCommandLineParser parser;
  const QStringList names{QStringLiteral("url"), QStringLiteral("anon"),   QStringLiteral("email"),
                          QStringLiteral("password"), QStringLiteral("db"), QStringLiteral("key"),
                          QStringLiteral("old-key"),  QStringLiteral("tag"), QStringLiteral("writes"),
                          QStringLiteral("office")};
  for (const QString& n : names) parser.addOption(QCommandLineOption(n, n, n));
  // A flag without a value, registered because parse() fails on options it does not know.
  parser.addOption(QCommandLineOption(QStringLiteral("crash-child")));
  if (!parser.parse(arguments)) {
    std::fprintf(stderr, "crash child: %s\n", parser.errorText().toUtf8().constData());
    return 2;
  }
  ChildArgs a;
  a.baseUrl = parser.value(QStringLiteral("url"));
  a.anonKey = parser.value(QStringLiteral("anon"));
  a.email = parser.value(QStringLiteral("email"));
  a.password = parser.value(QStringLiteral("password"));
  a.databasePath = parser.value(QStringLiteral("db"));
  a.key = parser.value(QStringLiteral("key"));
  a.oldKey = parser.value(QStringLiteral("old-key"));
  a.writeTag = parser.value(QStringLiteral("tag"));
  a.writes = parser.value(QStringLiteral("writes")).toInt();
  a.officeId = parser.value(QStringLiteral("office")).toLongLong();
  try {
    Device device(BackendSettings{QUrl(a.baseUrl), a.anonKey, std::chrono::milliseconds(30000)}, a.databasePath,
                  a.key, a.oldKey.isEmpty() ? std::nullopt : std::optional<QString>(a.oldKey));
    // The order matters: synchronise() builds the locator from the database that open() made, and
    // writeBurst() takes its repository from that locator.
    device.open();
    device.signIn(a.email, a.password);
    device.synchronise();
    device.writeBurst(a.writeTag, a.writes, a.officeId);
    device.close();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "crash child failed: %s\n", e.what());
    return 1;
  }
  return 0;
}

}  // namespace tolvane::crash
