#pragma once
// Every sign-in link that reaches the running instance — its own entry
// argument and each one a later start hands over — on one stream that the
// sign-in flow consumes. A link is data: only the application's scheme is
// accepted, and the link (its query carries a one-time code) is never
// logged. UI thread only.

#include "core/Stream.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::shell {

inline constexpr const char* kUrlScheme = "de.velmor.praxis";
// "de.velmor.praxis://", 19 characters, compared case-sensitively.
inline constexpr const char* kDeepLinkPrefix = "de.velmor.praxis://";

bool isDeepLink(const QString& text);
// The link when the arguments (without the program) are exactly one link.
std::optional<QString> singleDeepLinkArgument(const QStringList& arguments);

// The process-wide stream; replays the latest link to a late listener.
Stream<QString> deepLinks();
// Puts a link on the stream; anything that is not a link is dropped.
void publishDeepLink(const QString& link);

}  // namespace tolvane::shell
