#pragma once
// The domains of public free-mail providers: an address there can never be
// a practice's own sender domain. Lower case.
#include <QSet>
#include <QString>

namespace tolvane {

const QSet<QString>& publicFreeMailDomains();

}  // namespace tolvane
