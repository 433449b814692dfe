#pragma once
// The page base of screens built on a view model. The page creates its view
// model when it is built (from the factory it is given) and disposes it in
// its destructor before its child widgets go. Nothing is drawn before the
// page's first show: then the view model is activated (its timers start) and
// `render()` draws its state, and again on every `changed()` after that —
// also while the page is hidden again, so it is current when it comes back.
// A page may therefore build its widgets after `build()` in its constructor.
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

namespace tolvane::ui {

class ViewModelPage : public QWidget {
  Q_OBJECT

 public:
  ~ViewModelPage() override;

  ViewModelBase* viewModel() const { return model_.get(); }

 protected:
  explicit ViewModelPage(QWidget* parent);

  // Creates the view model (once); its state is drawn at the first show.
  void attachViewModel(std::unique_ptr<ViewModelBase> model);
  // Whether the page was shown once (and `render()` ran).
  bool hasRendered() const { return rendered_; }
  // Draws the current state of the view model.
  virtual void render() = 0;
  // Escape: true when the page took it (the default takes nothing).
  virtual bool handleEscape() { return false; }

  void keyPressEvent(QKeyEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  std::unique_ptr<ViewModelBase> model_;
  bool rendered_ = false;
};

// The page with its view model's type: `model()` and `state()` typed.
template <class VM>
class ViewModelPageOf : public ViewModelPage {
 public:
  VM& model() const { return *static_cast<VM*>(viewModel()); }
  decltype(auto) state() const { return model().state(); }

 protected:
  using Factory = std::function<std::unique_ptr<VM>()>;
  explicit ViewModelPageOf(QWidget* parent) : ViewModelPage(parent) {}
  // Called from the subclass constructor; render() waits for the first show.
  void build(const Factory& factory) { attachViewModel(factory()); }
};

}  // namespace tolvane::ui
