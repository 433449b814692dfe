#pragma once
// The body frame of list pages: the content on the frosted card with an
// optional footer that sits below the content while everything fits and
// floats over the content's bottom right once the content fills the
// height. The card's height is measured after each layout and applied in
// the next pass, only when it changed. UI thread only.
#include "ui/cards/Cards.h"

#include <QWidget>

#include <optional>

namespace tolvane::ui {

class FloatingHeaderPage : public QWidget {
  Q_OBJECT
 public:
  FloatingHeaderPage(QWidget* content, QWidget* footer = nullptr, std::optional<int> sidePadding = std::nullopt,
                     bool dark = false, QWidget* parent = nullptr);
  bool overflowing() const { return overflowing_; }
  std::optional<double> cardHeight() const { return cardHeight_; }
  QWidget* card() const { return card_; }
  QWidget* content() const { return content_; }
  QWidget* footer() const { return footer_; }
  AppCardLook cardLook() const;
  int sidePadding() const;
  int bottomPadding() const;

 protected:
  void resizeEvent(QResizeEvent*) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void relayout();
  void scheduleRelayout();
  QWidget* content_;
  QWidget* footer_;
  std::optional<int> sidePadding_;
  bool dark_;
  QWidget* card_;
  FloatingHeaderPageScope* scope_;
  std::optional<double> cardHeight_;
  bool overflowing_ = false;
  bool relayoutQueued_ = false;
};

}  // namespace tolvane::ui
