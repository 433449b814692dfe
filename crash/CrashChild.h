#pragma once
// The device of the crash tests, a process of its own: brings the local file
// to its key, opens it, signs in, synchronises every table and then writes a
// burst through the repositories — until the test kills it.

#include <QStringList>

namespace tolvane::crash {

// Field cipher and database key of the device (the data tests' key).
QString deviceKey();

// The arguments of one device run, as given on its command line.
struct ChildArgs {
  QString baseUrl;
  QString anonKey;
  QString email;
  QString password;
  QString databasePath;
  QString key;
  QString oldKey;  // empty: none
  QString writeTag;  // the burst's patients are named "<tag>-<n>"
  int writes = 0;
  qint64 officeId = 0;
  QStringList toArguments() const;
};

// `arguments`: the program's own (argv[0], "--crash-child", then
// ChildArgs::toArguments()). 0 when everything ran.
int runChild(const QStringList& arguments);

// The daily run of the automatic patient mails on a data folder at a time
// (`--patient-mails-child <folder> <ISO time>`), killed by the test.
int runPatientMailsChild(const QStringList& arguments);

}  // namespace tolvane::crash
