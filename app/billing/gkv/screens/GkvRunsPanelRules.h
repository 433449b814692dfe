#pragma once
// The headless rules of what the runs tab ("GKV-Abrechnung") shows above
// and in its rows: whether the practice's IK is missing, the grouping of
// the candidates per acceptance office and insurer, each candidate's chip
// with its reasons, the labels of "abrechnen" and "Alle abrechnen" (none
// while nothing is ready), and the run rows' chips.

#include "billing/gkv/screens/GkvBundleRules.h"
#include "billing/gkv/screens/GkvRunRules.h"
#include "model/Invoice.h"
#include "model/Office.h"

#include <QColor>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

enum class GkvChipTone { tealBlue, green, orangeRed };
QColor gkvChipColour(GkvChipTone tone);

struct GkvChipLook {
  QString label;
  GkvChipTone tone = GkvChipTone::tealBlue;
  QString tooltip;  // empty: no tooltip
  bool operator==(const GkvChipLook&) const = default;
  QString toString() const;
};

// No practice row or a blank IK.
bool gkvPracticeLacksIk(const std::optional<Office>& office);

// The candidates per destination and, inside, per insurer, each in order of
// first appearance (the candidates keep their order too).
QList<GkvBundleOfficeGroup> gkvRunsPanelGroups(const QList<GkvBillingCandidate>& candidates,
                                               const GkvDestinationResolver& resolve);

// "Bereit" (green, or teal blue with a warning) or "Angaben fehlen" (orange
// red); the tooltip holds every finding's message, one a line.
GkvChipLook gkvCandidateChip(const GkvBillingCandidate& candidate);
// What keeps a candidate from being billed: the messages of its errors, one
// a line, shown under its row; empty for a ready candidate.
QString gkvCandidateRefusal(const GkvBillingCandidate& candidate);
// The treatment dates over all positions.
qsizetype gkvCandidateTreatmentCount(const GkvBillingCandidate& candidate);

// "IK 101 · 2 Rezepte", or "2 Rezepte · Kostenträger-IK unbekannt".
QString gkvInsurerCardSubtitle(const GkvBundleInsurerGroup& group);
// "2 abrechnen (50,00 €)" over the ready candidates; none when none is ready.
std::optional<QString> gkvInsurerBillLabel(const GkvBundleInsurerGroup& group);
// "Annahmestelle IK 1099 · 2 Kassen · 3 Rezepte".
QString gkvAcceptanceOfficeCardSubtitle(const GkvBundleOfficeGroup& group);
// "Alle abrechnen (2 Kassen, 75,00 €)" over the insurers with a ready
// candidate; none when none is ready.
std::optional<QString> gkvAcceptanceOfficeBillLabel(const GkvBundleOfficeGroup& group);

// "3 Läufe" (also for one), "Noch keine Abrechnung erstellt" without runs.
QString gkvRunsCardSubtitle(qsizetype runs);
// The status chip: label, colour and the test indicator as tooltip.
GkvChipLook gkvRunStatusChip(const GkvBillingRun& run);
// The correction chip of a run whose processing code is not "01" (blank
// counts as "01"); none otherwise.
std::optional<GkvChipLook> gkvRunProcessingChip(const GkvBillingRun& run);

}  // namespace tolvane
