#pragma once
// A row of the compact catalogue lists (portrait windows): title, an
// optional subtitle under it, the price at the end and a delete button that
// shows while the pointer is over the row. Delete first asks its question;
// only a confirmation runs the deletion. A tap elsewhere on the row opens
// the entry. UI thread only.
#include "ui/feedback/Dialog.h"

#include <QWidget>

#include <functional>

namespace tolvane::ui {

class IconActionButton;

struct CompactCatalogRowParams {
  QString key;  // object name, e.g. "treatment_12"
  QString title;
  QString subtitle;  // not shown when empty
  QString priceText;
  std::function<void()> onTap;
  QString deleteTitle;
  QString deleteMessage;
  std::function<void()> onDelete;  // after the confirmation
  // Shows the question (unset: showAppDialog).
  std::function<void(QWidget*, AppDialogParams)> ask;
};

class CompactCatalogRow : public QWidget {
  Q_OBJECT
 public:
  explicit CompactCatalogRow(CompactCatalogRowParams params, QWidget* parent = nullptr);
  const CompactCatalogRowParams& params() const { return params_; }
  IconActionButton* deleteButton() const { return delete_; }
  bool deleteShown() const;
  // What the delete button does: the question with "Löschen" / "Abbrechen".
  void askDelete();

 protected:
  void enterEvent(QEnterEvent*) override;
  void leaveEvent(QEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void paintEvent(QPaintEvent*) override;

 private:
  void setHovered(bool hovered);
  CompactCatalogRowParams params_;
  IconActionButton* delete_;
  bool hovered_ = false;
};

}  // namespace tolvane::ui
