/*
 * Stores a text file as a named row of gkv_key_list, writing only when the text differs from what
 * the table holds.
 */
#include "reference/GkvKeyListData.h"

#include "core/Log.h"
#include "rest/Engine.h"

#include <QFile>

namespace tolvane::backend {

void installGkvKeyList(Engine& engine, const QString& path) {
  if (path.isEmpty()) return;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    logf(QStringLiteral("⚠️ local backend: key list not loaded: cannot read %1"), path);
    return;
  }
  const QString text = QString::fromUtf8(file.readAll());
  const QString table = QStringLiteral("gkv_key_list");
  const std::string content = text.toStdString();
  for (const Json& row : engine.serviceRows(table)) {
    if (row.value("name", Json()) != Json(kGkvKeyListName.toStdString())) continue;
    // Returning here keeps an unchanged row and its id. A row of this name with other text is
    // deleted and the loop goes on, so the new text is inserted after the old is gone.
    if (row.value("content", Json()) == Json(content)) return;
    engine.serviceDelete(table, row.at("id").get<qint64>(), Actor{});
  }
  engine.serviceInsert(table, Json{{"name", kGkvKeyListName.toStdString()}, {"content", content}}, Actor{});
}

}  // namespace tolvane::backend
