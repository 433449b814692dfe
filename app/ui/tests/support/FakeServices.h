#pragma once
// Recording fakes of the services the kit looks up: the error reporter and
// the guide's hint service.
#include "ui/ErrorReporter.h"
#include "ui/guide/TolHint.h"

#include <QList>
#include <QStringList>

namespace tolvane::ui::testing {

class RecordingReporter : public ErrorReporter {
 public:
  struct Message {
    QString message;
    ReportLevel level;
    ReportScope scope;
  };
  QList<Message> messages;
  void captureMessage(const QString& message, ReportLevel level, const ReportScope& scope) override {
    messages.append({message, level, scope});
  }
  QStringList exceptions;  // the texts of the reported exceptions
  void captureException(const QString&, const QString& value, const ReportScope&) override { exceptions.append(value); }
};

class FakeHintService : public TolHintService {
 public:
  QList<TolHint> shown;
  int warnings = 0;
  bool formal = false;
  QList<LockedTap> taps;
  QList<RecentSearch> searches;
  bool show(const TolHint& hint) override {
    shown.append(hint);
    return true;
  }
  void countWarning() override { ++warnings; }
  QString addressed(const QString& informal, const QString& formalText) const override {
    return formal ? formalText : informal;
  }
  QList<LockedTap>& recentLockedTaps() override { return taps; }
  QList<RecentSearch>& recentSearches() override { return searches; }
};

}  // namespace tolvane::ui::testing
