#pragma once
// Rows the communication tests share: the branded mail of the test data and
// the patient Eva Roth with her address in Ulm.

#include "model/Communication.h"
#include "model/Patient.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace tolvane::communication::testrows {

// The branded mail of the test data (`file`, its HTML body) with its subject.
inline SentEmail brandedMail(const QString& file) {
  QFile f(file);
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  SentEmail m;
  m.subject = QStringLiteral("Ihre Termine haben sich geändert");
  m.body = QString::fromUtf8(f.readAll());
  return m;
}

// Eva Roth, female, at Lindenweg 4 in 89073 Ulm; no id and no practice.
inline Patient evaRoth() {
  Patient p;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Roth");
  p.gender = QStringLiteral("female");
  p.street = QStringLiteral("Lindenweg");
  p.houseNumber = QStringLiteral("4");
  p.zip = QStringLiteral("89073");
  p.city = QStringLiteral("Ulm");
  return p;
}

}  // namespace tolvane::communication::testrows
