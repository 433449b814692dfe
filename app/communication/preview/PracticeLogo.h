#pragma once
// The practice's logo for a mail preview, from its stored address: a data
// address is decoded at once; an object of the practice's own storage loads
// through the kit's image cache, with the session's rights; any other
// address (another host, a local file) is never fetched. The image reaches
// `done` only while `owner` lives; nothing reaches it when the logo cannot
// be loaded.

#include <QImage>
#include <QObject>
#include <QString>

#include <functional>

namespace tolvane::communication {

void loadPracticeLogo(QObject* owner, const QString& url, std::function<void(const QImage&)> done);

}  // namespace tolvane::communication
