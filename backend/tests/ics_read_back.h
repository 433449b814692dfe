#pragma once
// Reads a calendar file back as a calendar program would: the package
// python3-icalendar parses it. Debian's python3-icalendar lives beside the
// system interpreter; a python3 earlier on PATH (a per-user install) would
// not see it.

#include <QByteArray>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::backend::testing {

struct IcsReadBack {
  bool parserMissing = false;
  QString error;  // empty when the file parsed
  // One line per event: "SUMMARY|UID|DTSTART|DTEND", the times as ISO text.
  QStringList events;
};

inline IcsReadBack readIcsBack(const QByteArray& ics) {
  const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                               : QStringLiteral("python3");
  QProcess check;
  check.start(python, {QStringLiteral("-c"), QStringLiteral(
      "import sys\n"
      "try:\n"
      "    import icalendar\n"
      "except ImportError:\n"
      "    print('missing'); sys.exit(3)\n"
      "cal = icalendar.Calendar.from_ical(sys.stdin.buffer.read())\n"
      "for e in cal.walk('VEVENT'):\n"
      "    print('|'.join([str(e.get('SUMMARY')), str(e.get('UID')),\n"
      "                    e.decoded('DTSTART').isoformat(), e.decoded('DTEND').isoformat()]))\n")});
  IcsReadBack out;
  if (!check.waitForStarted()) {
    out.error = QStringLiteral("python3 did not start");
    return out;
  }
  check.write(ics);
  check.closeWriteChannel();
  if (!check.waitForFinished(30000)) {
    out.error = QStringLiteral("python3 did not finish");
    return out;
  }
  if (check.exitCode() == 3) {
    out.parserMissing = true;
    return out;
  }
  if (check.exitCode() != 0) {
    out.error = QString::fromUtf8(check.readAllStandardError());
    return out;
  }
  out.events = QString::fromUtf8(check.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  return out;
}

}  // namespace tolvane::backend::testing
