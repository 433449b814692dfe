#pragma once
// The pure rules of the wizard's setting steps: the sender address and its
// domain, the PIN messages, the no-show fee, and the summary's rows. No
// state of their own; the controller and the step views call them.

#include "onboarding/OnboardingState.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace tolvane::onboarding {

// The public free-mail domains whose addresses cannot become a practice's
// own sender (lower case).
const QSet<QString>& onboardingFreeMailDomains();

// The example shown in hints and messages (a reserved example domain).
inline constexpr const char* kExampleSenderAddress = "mail@praxis-muster.example";

// The practice's own domain for sender addresses: the practice e-mail's
// domain unless it is a free-mail one, else the website's host; none
// without a dot or for a free-mail domain.
std::optional<QString> suggestedSenderDomain(const QString& practiceEmail, const QString& website);
// The practice e-mail, lower-cased and trimmed, when it lies at an own
// domain (what an empty sender field is filled with); else none.
std::optional<QString> senderAddressPrefill(const QString& practiceEmail);
// Why a sender address cannot be connected (the step's message), or none;
// `domain` receives the address's domain when it is usable.
std::optional<QString> senderAddressProblem(const QString& senderAddress, QString* domain = nullptr);

// The PIN step's message for the two fields, or none (both empty, or a
// valid six-digit PIN confirmed).
std::optional<QString> pinErrorFor(const QString& pin, const QString& repeat);

// The fee field's amount when it is at least one cent.
std::optional<qint64> noShowFeeFromText(const QString& text);

struct SummaryRow {
  QString label;
  QString value;
  bool operator==(const SummaryRow&) const = default;
};
// The summary's rows in their order, each only when its answer was given.
QList<SummaryRow> summaryRows(const OnboardingState& state, const QString& practiceName,
                              std::optional<qint64> noShowFeeCents);

}  // namespace tolvane::onboarding
