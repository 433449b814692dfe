#pragma once
// The progress of a synchronisation run, shown as a card over the whole
// window while the practice's data are loaded. The synchronisation engine is
// the only writer of `SyncProgressNotifier`; everybody else only reads it
// (`active` means the application is busy).

#include <QObject>
#include <QString>

#include <optional>

namespace tolvane {

struct SyncProgress {
  static constexpr const char* kTitle = "Synchronisiere Daten";
  static constexpr const char* kDefaultDetail = "Daten werden synchronisiert...";

  bool active = false;
  // Steps or records done so far, never below 0.
  int done = 0;
  // Steps or records expected.
  int total = 0;
  QString title = QString::fromUtf8(kTitle);
  // The line under the title; none shows `kDefaultDetail`.
  std::optional<QString> detail;
  // True: done/total count records; false: they count steps (one per table loader).
  bool countsRecords = false;

  // Fields not given keep their values. A detail of none keeps the current
  // one, so a detail once set can be replaced but not cleared. The title is
  // always the fixed one.
  SyncProgress copyWith(std::optional<QString> newDetail = std::nullopt, std::optional<int> newDone = std::nullopt,
                        std::optional<int> newTotal = std::nullopt, std::optional<bool> newCountsRecords = std::nullopt,
                        std::optional<bool> newActive = std::nullopt) const;

  bool operator==(const SyncProgress&) const = default;
  QString toString() const;
};

// done / total clamped to 0..1 when total > 0; none (indeterminate) otherwise.
std::optional<double> progressFraction(const SyncProgress& progress);
// The detail line, or the default text when there is none.
QString progressDetailLine(const SyncProgress& progress);
// "1.234 von 25.000 Datensätzen" when counting records, else "3 / 41".
QString progressCountsLine(const SyncProgress& progress);
// Decimal digits with "." between groups of three from the right:
// 7 → "7", 1234 → "1.234", 1234567 → "1.234.567". Meant for values ≥ 0;
// a negative value keeps its sign in front of the grouped digits.
QString formatGroupedInt(qint64 value);

// Holds the one current progress value. Every operation that changes it
// replaces the whole value and then emits `changed()` (synchronously, to
// every connected slot), so a reader never sees a half-changed value.
// UI thread only.
class SyncProgressNotifier : public QObject {
  Q_OBJECT
 public:
  explicit SyncProgressNotifier(QObject* parent = nullptr);

  const SyncProgress& value() const { return value_; }
  bool isActive() const { return value_.active; }

  // Shows the card counting steps: done 0 of `total`. Also restarts a shown
  // progress (back to counting steps).
  void start(std::optional<QString> detail, int total);
  // Switches a shown progress to counting records: done 0 of `total`.
  // Nothing while hidden or when total < 1.
  void update(std::optional<QString> detail, int total);
  // done += steps, clamped to 0..total; a given detail replaces the line.
  // Nothing while hidden.
  void advance(int steps = 1, std::optional<QString> detail = std::nullopt);
  // Hides the card; the other fields stay. Nothing while hidden.
  void finish();

 Q_SIGNALS:
  void changed();

 private:
  void replace(SyncProgress next);

  SyncProgress value_;
};

}  // namespace tolvane
