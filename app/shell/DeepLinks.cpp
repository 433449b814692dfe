/*
 * Lets only texts with the link prefix onto one process-wide stream, created on first use.
 */
#include "shell/DeepLinks.h"

namespace tolvane::shell {

namespace {
StreamController<QString>& controller() {
  static StreamController<QString> links(Replay::Latest);
  return links;
}
}  // namespace

bool isDeepLink(const QString& text) { return text.startsWith(QLatin1String(kDeepLinkPrefix), Qt::CaseSensitive); }

std::optional<QString> singleDeepLinkArgument(const QStringList& arguments) {
  // Two links, or a link beside another argument, give nothing.
  if (arguments.size() != 1 || !isDeepLink(arguments.first())) return std::nullopt;
  return arguments.first();
}

Stream<QString> deepLinks() { return controller().stream(); }

void publishDeepLink(const QString& link) {
  if (isDeepLink(link)) controller().add(link);
}

}  // namespace tolvane::shell
