#pragma once
// The small widgets the two statutory tabs (hand-over, billing runs) build
// their cards from, their scrolling column, and their yes/no question.

#include "ui/theme/Icons.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace tolvane {

// A label, optionally bold, optionally wrapping.
QLabel* gkvPanelText(const QString& text, bool bold, bool wrap);
// The kit's card with a title, an optional subtitle and the tabs' padding.
QWidget* gkvPanelCard(const QString& title, const std::optional<QString>& subtitle, QWidget* body,
                      QWidget* trailing = nullptr, std::optional<ui::IconGlyph> icon = std::nullopt);
// The kit's spinning indicator beside a text, while a tab loads.
QWidget* gkvLoadingRow(const QString& text);
// A frameless scroll area filling `panel`, and the column of cards in it.
QVBoxLayout* gkvScrollingColumn(QWidget* panel);
// Empties a column before it is built again: its widgets leave it at once
// and are deleted later, since a rebuild may run inside a click of one of
// them.
void gkvClearColumn(QVBoxLayout* column);
// True only for an explicit confirm.
QCoro::Task<bool> gkvConfirm(QPointer<QWidget> context, QString title, QString text, QString confirm,
                             bool destructive = false);

}  // namespace tolvane
