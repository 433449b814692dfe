#pragma once
// Fades that can turn round halfway: a hover badge, a hover button, the
// search field's completion bubble. UI thread only.

class QVariantAnimation;

namespace tolvane::ui {

// Runs `animation` from `from` to `to` over the share of `fullMs` that the
// distance takes (a fade turned round halfway takes half the time), under
// reduce motion over 0 ms. Answers false and starts nothing when that comes
// to 0 ms; the caller then shows `to` at once.
bool fadeTowards(QVariantAnimation* animation, double from, double to, int fullMs);

}  // namespace tolvane::ui
