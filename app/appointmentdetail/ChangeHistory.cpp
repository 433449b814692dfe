/*
 * Turns audit rows into readable lines and lists them in a dialog. openChangeHistory shows the
 * dialog with a loading text at once, then launches a coroutine that awaits loadChangeHistory.
 * That query passes its rows to changeHistoryEntries, which filters and sorts them, and
 * changeHistoryLine words each entry. The dialog may close during the wait, so the coroutine
 * reaches its widgets through QPointer.
 */
#include "appointmentdetail/ChangeHistory.h"

#include "appointments/TimeFormats.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::appointmentdetail {

namespace {

// A missing key, a null and a value that isn't a string all read as empty text.
QString textOf(const Json& row, const char* key) {
  const auto it = row.find(key);
  return it != row.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

QString operationWord(const QString& operation) {
  if (operation == QLatin1String("insert")) return QStringLiteral("Angelegt");
  if (operation == QLatin1String("delete")) return QStringLiteral("Gelöscht");
  // Any other operation, an empty one included, reads as a change.
  return QStringLiteral("Geändert");
}

}  // namespace

QList<ChangeHistoryEntry> changeHistoryEntries(const Json& rows) {
  QList<ChangeHistoryEntry> out;
  if (!rows.is_array()) return out;
  for (const Json& row : rows) {
    if (!row.is_object()) continue;
    ChangeHistoryEntry e;
    try {
      e.at = DateTime::parse(textOf(row, "created_at"));
    } catch (...) {
      // Without a readable time the row has no place in the order, so it is left out and the rest
      // still load.
      continue;
    }
    e.actor = textOf(row, "actor_name").trimmed();
    e.operation = textOf(row, "operation");
    if (const auto changes = row.find("changes"); changes != row.end() && changes->is_object())
      for (auto it = changes->begin(); it != changes->end(); ++it) {
        const QString key = QString::fromStdString(it.key());
        // A row that changed just these columns stays in the list, with no fields to name.
        if (key == QLatin1String("id") || key == QLatin1String("updated_at") || key == QLatin1String("created_at") ||
            key == QLatin1String("office_id"))
          continue;
        e.fields << key;
      }
    e.fields.sort();
    out << e;
  }
  // Newest first: 10:00 comes before 09:00, and rows with the same time keep the order they came
  // in.
  std::stable_sort(out.begin(), out.end(),
                   [](const ChangeHistoryEntry& a, const ChangeHistoryEntry& b) { return b.at.isBefore(a.at); });
  return out;
}

QString changeHistoryLine(const ChangeHistoryEntry& entry) {
  QStringList parts{formatDateTime(entry.at.toLocal())};
  if (!entry.actor.isEmpty()) parts << entry.actor;
  QString what = operationWord(entry.operation);
  // Fields follow updates alone. A deletion without an actor gives "05.03.2025 09:00 · Gelöscht",
  // even if its row lists changes.
  if (entry.operation == QLatin1String("update") && !entry.fields.isEmpty())
    what += QStringLiteral(": ") + entry.fields.join(QStringLiteral(", "));
  parts << what;
  return parts.join(QStringLiteral(" · "));
}

QCoro::Task<QList<ChangeHistoryEntry>> loadChangeHistory(std::shared_ptr<BackendClient> client, QString table,
                                                         qint64 recordId) {
  // The descending order decides which rows survive the limit: of 250 rows the 50 oldest are cut.
  // Client and table are taken by value, so they live in the coroutine's frame across the wait.
  const Json rows = co_await client->from(QStringLiteral("audit_log"))
                        .select(QStringLiteral("*"))
                        .eq(QStringLiteral("table_name"), table)
                        .eq(QStringLiteral("record_id"), recordId)
                        .order(QStringLiteral("created_at"), SortOrder::Desc)
                        .limit(200)
                        .execute();
  co_return changeHistoryEntries(rows);
}

void openChangeHistory(QWidget* context, std::shared_ptr<BackendClient> client, QString table, qint64 recordId) {
  auto* body = new QWidget;
  body->setObjectName(QStringLiteral("change-history"));
  auto* l = new QVBoxLayout(body);
  l->setContentsMargins(0, 0, 0, 0);
  auto* loading = new QLabel(QStringLiteral("Wird geladen..."), body);
  loading->setWordWrap(true);
  l->addWidget(loading);
  ui::AppDialogParams p;
  p.title = QStringLiteral("Historie");
  p.kind = ui::DialogAlertKind::panel;
  p.body = body;
  p.confirmLabel = QStringLiteral("Schließen");
  p.showConfirm = true;
  p.cancelLabel = QString();
  ui::AppDialog::open(context, std::move(p));
  if (!client) {
    loading->setText(QStringLiteral("Die Historie konnte nicht geladen werden."));
    return;
  }
  QPointer<QWidget> target(body);
  QPointer<QLabel> status(loading);
  // The lambda captures nothing and takes all it needs as parameters. Parameters are kept in the
  // coroutine's frame, while captures would go with the closure when this function returns, before
  // the answer is there.
  const auto load = [](std::shared_ptr<BackendClient> c, QString t, qint64 id, QPointer<QWidget> into,
                       QPointer<QLabel> note) -> QCoro::Task<void> {
    QList<ChangeHistoryEntry> entries;
    try {
      entries = co_await loadChangeHistory(std::move(c), std::move(t), id);
    } catch (...) {
      // A failed load replaces the loading text, so the reader can tell it from an empty history.
      if (note) note->setText(QStringLiteral("Die Historie konnte nicht geladen werden."));
      co_return;
    }
    // Checked after the wait, since the dialog and its labels may have been deleted meanwhile.
    if (!into || !note) co_return;
    if (entries.isEmpty()) {
      note->setText(QStringLiteral("Noch keine Änderungen aufgezeichnet."));
      co_return;
    }
    note->hide();
    for (const ChangeHistoryEntry& e : entries) {
      auto* line = new QLabel(changeHistoryLine(e), into);
      line->setWordWrap(true);
      into->layout()->addWidget(line);
    }
  };
  ui::launch(load(std::move(client), std::move(table), recordId, target, status), body);
}

}  // namespace tolvane::appointmentdetail
