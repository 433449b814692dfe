#pragma once
// The host of the absence dialogs' tests: a shown widget the dialogs open
// on, the dialog open on it, a picture of it for looking at
// (TOLVANE_TEST_RENDER_DIR), and a therapist to enter an absence for.

#include "core/tests/EventDrain.h"
#include "model/Staff.h"
#include "ui/feedback/Dialog.h"
#include "ui/theme/Theme.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QWidget>

namespace tolvane::absencetest {

inline Therapist absenceTherapist(qint64 id, const char* first, qint64 color = 0) {
  Therapist t;
  t.id = id;
  t.firstName = QString::fromUtf8(first);
  t.lastName = QStringLiteral("Muster");
  t.color = color;
  return t;
}

class AbsenceDialogsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::applyTheme(*qApp);
    host.resize(1000, 800);
    host.show();
  }
  ui::AppDialog* open() {
    testing::drainPostedEvents();
    for (ui::AppDialog* d : host.findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
    return nullptr;
  }
  void snapshot(const char* name) {
    if (!qEnvironmentVariableIsSet("TOLVANE_TEST_RENDER_DIR")) return;
    testing::drainPostedEvents();
    host.grab().save(QDir(qEnvironmentVariable("TOLVANE_TEST_RENDER_DIR")).filePath(QString::fromUtf8(name)));
  }
  QWidget host;
};

}  // namespace tolvane::absencetest
