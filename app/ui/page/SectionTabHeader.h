#pragma once
// The tabbed layout of section pages: a frosted header with the tabs over
// a rounded body that shows the selected tab in front of a faint picture
// of the section. Inside another such header, or when asked, the tabs
// become a segmented choice floating over the body. The header opens the
// tab that an application-wide request names. UI thread only.
#include "ui/cards/Cards.h"
#include "ui/page/PageRules.h"
#include "ui/page/PageTabs.h"
#include "ui/scopes/Scope.h"
#include "ui/scopes/Scopes.h"

#include <QImage>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QStackedWidget;

namespace tolvane::ui {

class SegmentedChoice;

struct SectionTab {
  QString label;
  std::optional<IconGlyph> icon;
};

struct BackdropTabHeaderParams {
  QList<SectionTab> tabs;
  QList<QWidget*> views;  // one per tab, taken over
  QList<std::optional<NavBadge>> tabBadges;  // by tab index; missing: none
  std::optional<QColor> bodyColor;  // none: secondary
  std::optional<QString> backdropImage;  // asset path
  int initialIndex = 0;
  std::function<void(int)> onTabChanged;
  QString pageKey;
  QStringList tabKeys;
  CardCornerRadii headerRadius;
  bool compact = false;
  TabRequestSource* requests = nullptr;  // none: the registered source
};

// What a header gives its views is the height of its floating tab switch,
// as the top inset of the bar over their content (TopInsetScope). The
// offset of the nearest enclosing section header; 0 outside any.
double sectionHeaderOffsetOf(const QWidget* context);

class BackdropTabHeader : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kBackdropFadeMs = 350;
  explicit BackdropTabHeader(BackdropTabHeaderParams params, QWidget* parent = nullptr);
  const BackdropTabHeaderParams& params() const { return params_; }
  // Compact when asked or inside another header.
  bool compactForm() const;
  SectionHeaderGeometry layoutGeometry() const;
  PageTabController* controller() const { return controller_; }
  PageTabStrip* tabBar() const { return tabBar_; }
  SegmentedChoice* segmentedChoice() const { return segmented_; }
  QWidget* headerPanel() const { return panel_; }
  QWidget* body() const { return body_; }
  QStackedWidget* views() const { return stack_; }
  // A new picture cross-fades from the old one.
  void setBackdropImage(std::optional<QString> asset);
  QVariantAnimation* backdropFade() const { return fade_; }
  bool hasBackdropImage() const { return !image_.isNull(); }

 protected:
  bool event(QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  friend class SectionBody;
  void arrange();
  void followRequest();
  void scheduleFollow();
  TabRequestSource* requests() const;
  BackdropTabHeaderParams params_;
  PageTabController* controller_;
  QWidget* panel_;
  QWidget* body_;
  QStackedWidget* stack_;
  TopInsetScope* offsetScope_;
  PageTabStrip* tabBar_ = nullptr;
  SegmentedChoice* segmented_ = nullptr;
  QImage image_, previous_;
  QVariantAnimation* fade_;
  double fadeProgress_ = 1;
  bool followQueued_ = false;
};

// The child below the enclosing header's floating switch, plus 16.
class SectionContentInset : public QWidget {
  Q_OBJECT
 public:
  explicit SectionContentInset(QWidget* child, QWidget* parent = nullptr);
  int topInset() const;

 protected:
  bool event(QEvent* e) override;

 private:
  void refresh();
  QPointer<TopInsetScope> scope_;
};

// The child filling the area with a filled button 24 from the right and
// the bottom over it.
class FloatingActionArea : public QWidget {
  Q_OBJECT
 public:
  FloatingActionArea(QWidget* child, QString label, IconGlyph icon, std::function<void()> onPressed,
                     QWidget* parent = nullptr);
  QWidget* button() const { return button_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  QWidget* child_;
  QWidget* button_;
};

}  // namespace tolvane::ui
