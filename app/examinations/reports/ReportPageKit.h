#pragma once
// Pieces the report editor and the therapy report share.

class QLabel;
class QWidget;

namespace tolvane::examinations {

// A kit button cannot change its label: a new one takes the old one's place.
QWidget* replaceButton(QWidget* old, QWidget* replacement);
// A page's title over the page it came from: 1.4 times the label's size,
// half-bold.
void setPageTitleFont(QLabel* label);

}  // namespace tolvane::examinations
