#pragma once
// A tab bar that a link can point into: placed inside the scope of a tab
// controller (the nearest widget up the tree that carries one), it selects
// the tab the pending area link names and consumes the link when the
// link's own area is its area key. UI thread only.
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tolvane::ui {
class PageTabController;
}

namespace tolvane::shell {

class PendingAreaLink;

// The tab controller carried by `context` or its nearest ancestor that
// carries one (a frame in tab mode, for instance), or null.
ui::PageTabController* tabControllerInScope(const QWidget* context);

class AreaTabTarget : public QWidget {
  Q_OBJECT
 public:
  // `sectionKeys` has one key per tab, in tab order. `pending` null: the
  // process-wide pending link.
  AreaTabTarget(QString areaKey, QStringList sectionKeys, std::function<void(int)> onSelected, QWidget* child,
                QWidget* parent = nullptr, PendingAreaLink* pending = nullptr);
  const QString& areaKey() const { return areaKey_; }

 private:
  void apply();

  QString areaKey_;
  QStringList sectionKeys_;
  std::function<void(int)> onSelected_;
  QPointer<PendingAreaLink> pending_;
};

}  // namespace tolvane::shell
