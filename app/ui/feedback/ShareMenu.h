#pragma once
// The output menu ("Senden / Drucken") of every page that produces a
// document: the menu model (pure), the button that opens its floating
// panel above or below itself, and `closeAllShareMenus` for the device lock.
#include "ui/theme/Icons.h"

#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

struct ShareMenuAction {
  IconGlyph icon;
  QString label;
  QString subtitle;
  std::function<void()> onTap;  // none when disabled
  std::optional<QString> disabledReason;
  bool isPrint = false;

  bool enabled() const { return bool(onTap); }
  static ShareMenuAction print(std::function<void()> onTap, QString subtitle,
                               std::optional<QString> disabledReason = std::nullopt);
  static ShareMenuAction download(std::function<void()> onTap,
                                  QString subtitle = QStringLiteral("Als PDF speichern"),
                                  std::optional<QString> disabledReason = std::nullopt);
  static ShareMenuAction email(std::function<void()> onTap, QString subtitle = QStringLiteral("An den Patienten"),
                               QString label = QStringLiteral("Per E-Mail senden"),
                               std::optional<QString> disabledReason = std::nullopt);
};

struct ShareMenuSection {
  QString title;
  QList<ShareMenuAction> actions;
};

class ShareMenu {
 public:
  // Without sections, one section titled sectionTitle (or documentName)
  // holds the actions; only sections with an action are kept.
  ShareMenu(QString documentName, QList<ShareMenuAction> actions = {},
            std::optional<QList<ShareMenuSection>> sections = std::nullopt,
            std::optional<QString> sectionTitle = std::nullopt, bool busy = false,
            std::optional<QString> lockReason = std::nullopt, QString label = QStringLiteral("Senden / Drucken"),
            IconGlyph icon = icons::share);

  const QList<ShareMenuSection>& sections() const { return sections_; }
  QList<ShareMenuAction> allActions() const;
  bool disabled() const;
  bool busy() const { return busy_; }
  const std::optional<QString>& lockReason() const { return lockReason_; }
  // "Wird erstellt …" while busy; the single action's label; else the label.
  QString shownLabel() const;
  IconGlyph shownIcon() const;
  // One action runs directly: no panel, no divider, no chevron.
  bool isSingleAction() const { return allActions().size() == 1; }
  // The first print entry that can run (the shell's Ctrl+P), when enabled.
  std::optional<ShareMenuAction> printAction() const;

 private:
  QString label_;
  IconGlyph icon_;
  QList<ShareMenuSection> sections_;
  std::optional<QString> lockReason_;
  bool busy_;
};

// Width of the panel: window − 32 within 0 … 300.
int shareMenuPanelWidth(int windowWidth);
// Where the panel opens for a button (both in window coordinates) inside
// `bounds`, the part of the window on the screen: 8 above the button,
// right edges aligned, when its content fits there; else 8 below it when it
// fits there; else on the side with more room, as high as that room allows
// (the content scrolls then). It keeps 8 from every edge of the bounds.
QRect shareMenuPanelPlacement(const QRect& button, int wantedHeight, int width, const QRect& bounds);
// The part of the window that lies on its screen's available area, in
// window coordinates.
QRect shareMenuPanelBounds(const QWidget* window);

class ShareMenuButton : public QWidget {
  Q_OBJECT
 public:
  ShareMenuButton(ShareMenu menu, bool compact = false, QWidget* parent = nullptr);
  ~ShareMenuButton() override;
  const ShareMenu& menu() const { return menu_; }
  void setMenu(ShareMenu menu);
  void press();
  // The chevron's turn in degrees (it turns by half a turn in 200 ms).
  double chevronAngle() const { return chevronAngle_; }
  bool isPanelOpen() const { return panel_ != nullptr; }
  QWidget* panel() const { return panel_; }
  void hidePanel();
  QSize sizeHint() const override;
  // Open menus of the application.
  static int openCount();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showPanel();
  void choose(const ShareMenuAction& action);
  void turnChevron(bool open);
  ShareMenu menu_;
  bool compact_;
  QPointer<QWidget> panel_;
  // Where the focus stood when the panel took it; it goes back there when
  // the panel closes.
  QPointer<QWidget> focusBack_;
  QVariantAnimation* turn_;
  double chevronAngle_ = 0;  // 0 closed, 180 open
};

// The button as a page places it: inside a LockedButton with the menu's
// lock reason when it has one.
QWidget* makeShareMenuButton(ShareMenu menu, bool compact = false, QWidget* parent = nullptr);

// Closes every open output menu (the device lock calls it).
void closeAllShareMenus();

}  // namespace tolvane::ui
