/*
 * Builds, changes and formats the progress value that the synchronisation card shows. Each change
 * in the notifier derives a new SyncProgress from the current one through copyWith and hands it to
 * replace, which stores it and signals. Until start makes the value active, update, advance and
 * finish return without a signal. The free functions only turn a value into a fraction or display
 * text.
 */
#include "data/sync/SyncProgress.h"

#include <algorithm>
#include <utility>

namespace tolvane {

SyncProgress SyncProgress::copyWith(std::optional<QString> newDetail, std::optional<int> newDone,
                                    std::optional<int> newTotal, std::optional<bool> newCountsRecords,
                                    std::optional<bool> newActive) const {
  SyncProgress next = *this;
  if (newDetail) next.detail = std::move(newDetail);
  if (newDone) next.done = *newDone;
  if (newTotal) next.total = *newTotal;
  if (newCountsRecords) next.countsRecords = *newCountsRecords;
  if (newActive) next.active = *newActive;
  next.title = QString::fromUtf8(kTitle);
  return next;
}

QString SyncProgress::toString() const {
  // The three texts go into one arg call, which fills %4 to %6 in a single pass: a detail that
  // itself contains "%6" stays as it is instead of being taken for a placeholder.
  return QStringLiteral("SyncProgress(active: %1, done: %2, total: %3, title: %4, detail: %5, countsRecords: %6)")
      .arg(active ? QStringLiteral("true") : QStringLiteral("false"))
      .arg(done)
      .arg(total)
      .arg(title, detail ? *detail : QStringLiteral("null"),
           countsRecords ? QStringLiteral("true") : QStringLiteral("false"));
}

std::optional<double> progressFraction(const SyncProgress& progress) {
  if (progress.total <= 0) return std::nullopt;
  return std::clamp(double(progress.done) / double(progress.total), 0.0, 1.0);
}

QString progressDetailLine(const SyncProgress& progress) {
  return progress.detail ? *progress.detail : QString::fromUtf8(SyncProgress::kDefaultDetail);
}

QString progressCountsLine(const SyncProgress& progress) {
  if (progress.countsRecords) {
    return formatGroupedInt(progress.done) + QStringLiteral(" von ") + formatGroupedInt(progress.total) +
           QStringLiteral(" Datensätzen");
  }
  return QString::number(progress.done) + QStringLiteral(" / ") + QString::number(progress.total);
}

QString formatGroupedInt(qint64 value) {
  const bool negative = value < 0;
  // Through the unsigned magnitude so that the smallest value does not overflow.
  const quint64 magnitude = negative ? quint64(0) - quint64(value) : quint64(value);
  const QString digits = QString::number(magnitude);
  QString out;
  out.reserve(digits.size() + digits.size() / 3 + 1);
  if (negative) out += QLatin1Char('-');
  for (qsizetype i = 0; i < digits.size(); ++i) {
    const qsizetype fromEnd = digits.size() - i;
    // For 1234567 the dots go before index 1 (six digits left) and index 4 (three left), giving
    // 1.234.567; i > 0 keeps 123 from becoming .123.
    if (i > 0 && fromEnd % 3 == 0) out += QLatin1Char('.');
    out += digits[i];
  }
  return out;
}

SyncProgressNotifier::SyncProgressNotifier(QObject* parent) : QObject(parent) {}

void SyncProgressNotifier::start(std::optional<QString> detail, int total) {
  SyncProgress next = value_.copyWith(std::nullopt, 0, total, false, true);
  // A start sets the detail as given, also to none.
  next.detail = std::move(detail);
  replace(std::move(next));
}

void SyncProgressNotifier::update(std::optional<QString> detail, int total) {
  if (!value_.active || total < 1) return;
  SyncProgress next = value_.copyWith(std::nullopt, 0, total, true);
  // Assigned directly because copyWith would take none as "keep the old line".
  next.detail = std::move(detail);
  replace(std::move(next));
}

void SyncProgressNotifier::advance(int steps, std::optional<QString> detail) {
  if (!value_.active) return;
  // In 64 bits: a large step must not overflow before it is clamped.
  const qint64 sum = qint64(value_.done) + qint64(steps);
  // std::clamp needs its upper bound not below the lower, hence the max for a negative total. With
  // done 40 of 41, five steps give 41; with total 0, done stays 0.
  const int done = int(std::clamp<qint64>(sum, 0, std::max(0, value_.total)));
  replace(value_.copyWith(std::move(detail), done));
}

void SyncProgressNotifier::finish() {
  if (!value_.active) return;
  replace(value_.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, false));
}

void SyncProgressNotifier::replace(SyncProgress next) {
  // Stored before the signal, so slots that read value() already see the new state.
  value_ = std::move(next);
  Q_EMIT changed();
}

}  // namespace tolvane
