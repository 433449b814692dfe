#pragma once
// The page base of screens built on a view model. The page creates its view
// model when it is built (from the factory it is given), draws `render()`
// from the view model's state at once and again on every `changed()`, and
// disposes the view model in its destructor before its child widgets go.
// The view model keeps a pointer to the page as its context for toasts.
//
// The page takes the keyboard focus when shown. Escape asks `handleEscape()`
// first; when that declines, the page is left through the kit's route
// interface (the nearest route container, which asks the page's pop check).
// Other keys pass on.
// UI thread only.

#include "ui/BaseViewModel.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::ui {

class ViewModelPage : public QWidget {
  Q_OBJECT

 public:
  ~ViewModelPage() override;

  ViewModelBase* viewModel() const { return model_.get(); }

 protected:
  ViewModelPage(ServiceLocator& locator, QWidget* parent);

  // Creates the view model (once) and draws its first state.
  void attachViewModel(std::unique_ptr<ViewModelBase> model);
  // Draws the current state of the view model.
  virtual void render() = 0;
  // Escape: true when the page took it (the default takes nothing).
  virtual bool handleEscape() { return false; }

  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<ViewModelBase> model_;
};

// The page with its view model's type: `model()` and `state()` typed.
template <class VM>
class ViewModelPageOf : public ViewModelPage {
 public:
  VM& model() const { return *static_cast<VM*>(viewModel()); }
  decltype(auto) state() const { return model().state(); }

 protected:
  using Factory = std::function<std::unique_ptr<VM>()>;
  ViewModelPageOf(ServiceLocator& locator, QWidget* parent) : ViewModelPage(locator, parent) {}
  // Called from the subclass constructor, where render() can already run.
  void build(const Factory& factory) { attachViewModel(factory()); }
};

}  // namespace tolvane::ui
