#pragma once
// The toolbars of list pages: search field and "create" in one row
// (SearchAddRow) or in a floating frosted bar (SearchAddBar, inside a
// FlexBlock whose side margins follow the window width). Ctrl+N / Meta+N
// runs the create action, also while typing in the search field; without a
// create action there is neither button nor shortcut. The create button
// carries its hero tag as the property "heroTag" for the shell's page
// flight. UI thread only.
#include "ui/feedback/TextController.h"
#include "ui/fields/NameCompletion.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;

namespace tolvane::ui {

class AppSearchField;

inline constexpr const char* kHeroTagProperty = "heroTag";

// 128 on a window wider than 800, 64 wider than 500, else 16.
int flexBlockMargin(int windowWidth);

class FlexBlock : public QWidget {
  Q_OBJECT
 public:
  explicit FlexBlock(QWidget* child, QWidget* parent = nullptr);
  int sideMargin() const;
  QWidget* panel() const { return panel_; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void applyMargins();
  QWidget* panel_;
};

struct SearchAddRowParams {
  QString heroTag;  // e.g. "patient_null"
  QString createLabel;
  std::function<void()> onCreate;
  QPointer<TextController> searchController;
  std::function<void()> onFilter;
  bool autofocus = false;
  std::function<void(const QString&)> onSearchSubmitted;
  SearchCompleter completer;
  std::optional<QString> searchHelp;
};

class SearchAddRow : public QWidget {
  Q_OBJECT
 public:
  explicit SearchAddRow(SearchAddRowParams params, QWidget* parent = nullptr);
  AppSearchField* searchField() const { return search_; }
  QWidget* createButton() const { return create_; }  // null without onCreate

 private:
  AppSearchField* search_;
  QWidget* create_ = nullptr;
};

struct SearchAddBarParams {
  QString heroTag;
  QString createLabel;
  std::function<void()> onCreate;
  QPointer<TextController> searchController;
  std::function<void()> onFilter;
  std::function<void(const QString&)> onSearchSubmitted;
  std::optional<QString> searchHelp;
};

class SearchAddBar : public QWidget {
  Q_OBJECT
 public:
  explicit SearchAddBar(SearchAddBarParams params, QWidget* parent = nullptr);
  AppSearchField* searchField() const { return search_; }
  FlexBlock* block() const { return block_; }
  QWidget* createButton() const { return create_; }
  // The labelled button on a window wider than 700, else the icon button.
  bool createLabelled() const { return labelled_; }

 protected:
  void resizeEvent(QResizeEvent*) override;
  void showEvent(QShowEvent*) override;

 private:
  void syncButton();
  SearchAddBarParams params_;
  AppSearchField* search_;
  FlexBlock* block_ = nullptr;
  QHBoxLayout* row_ = nullptr;
  QWidget* create_ = nullptr;
  bool labelled_ = false;
};

}  // namespace tolvane::ui
