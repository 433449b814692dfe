#pragma once
// The frame the sign-in pages share: a light card of content width 320
// centred in the page, inside a scroll area for low windows; and the small
// pieces of their cards (busy indicator, wait hint). UI thread only.

class QColor;
class QLabel;
class QProgressBar;
class QWidget;

namespace tolvane::ui {
struct LabeledTextFieldParams;
}

namespace tolvane::access {

inline constexpr int kLoginCardContentWidth = 320;

// Puts `content` into the card and the card into `page`'s centre.
void setCentredCard(QWidget* page, QWidget* content);
// The fields' look on the light card: a light tint and a thin border.
void styleSignInField(ui::LabeledTextFieldParams& params, const QWidget* context);
// Buttons take the card's width.
void widenButton(QWidget* button);
// An indeterminate progress bar, 4 high.
QProgressBar* busyIndicator();
// The small centred hint below a cooldown part's buttons (hidden), in the
// card's ink.
QLabel* waitHintLabel(const QColor& ink);

}  // namespace tolvane::access
