#include "planted/Planted.h"

namespace tolvane {

QCoro::Task<bool> book(int id);
QCoro::Task<void> pause();

// The waitlist's old form: the booking closes the page, then the member.
QCoro::Task<void> PlantedPage::bookAndForget(int id) {
  QPointer<PlantedPage> self(this);
  // The member's address handed on before the waits declares no local of its name.
  const ServiceLocator* where = &locator_;
  (void)where;
  const bool asked = co_await book(id);
  if (!self || !asked) co_return;
  const bool booked = co_await book(id + 1);
  if (booked) locator_.toString();  // planted: a member after the wait
  render();  // planted: a member function after the wait
  this->render();  // planted: this after the wait
  self->render();  // planted: the QPointer used unchecked
}

QCoro::Task<void> PlantedPage::guardedForms(int id) {
  QPointer<PlantedPage> self(this);
  const std::shared_ptr<bool> alive = alive_;
  co_await book(id);
  if (!self) co_return;
  count_ = 1;
  co_await book(id);
  if (self) render();
  if (self && count_ > 0) {
    render();
  }
  co_await book(id);
  const bool shown = self && self->count_ > 0;
  (void)shown;
  co_await book(id);
  if (!*alive) co_return;
  render();
  co_await book(id);
  if (!self) {
    co_return;
  }
  render();
  switch (id) {
    case 1: co_await book(id); break;
    case 2: render(); break;
    default: break;
  }
  render();  // planted: after the switch whose first case waits
  co_await book(id);
  // A lambda made after the wait runs later, when it is called.
  auto later = [this] { render(); };
  (void)later;
}

QCoro::Task<void> PlantedPage::loops() {
  QPointer<PlantedPage> self(this);
  for (int i = 0; i < count_; ++i) {  // planted: the head runs again after the wait of the round before
    co_await pause();
  }
  while (self) {
    co_await pause();
    if (!self) co_return;
    render();
  }
}

QCoro::Task<bool> PlantedPage::writes() {
  QPointer<PlantedPage> self(this);
  count_ = co_await book(1);  // planted: the member is written after the wait
  try {
    co_await book(2);
    if (!self) co_return false;
  } catch (...) {
    render();  // planted: the catch is reached from inside the wait
  }
  co_return true;
}

QCoro::Task<void> PlantedPage::lambdas() {
  auto waits = [this]() -> QCoro::Task<void> {
    co_await pause();
    render();  // planted: a lambda coroutine's object after its wait
  };
  auto checks = [self = QPointer<PlantedPage>(this), this]() -> QCoro::Task<void> {
    co_await pause();
    if (!self) co_return;
    render();
  };
  co_await waits();
  co_await checks();
}

QCoro::Task<void> PlantedPage::exempted() {
  co_await pause();
  render();  // liveness: the planted owner outlives every wait
  render();  // planted: a marker without its reason exempts nothing, liveness:
}

QCoro::Task<void> PlantedService::poll() {
  co_await pause();
  ++polls_;
}

QCoro::Task<void> PlantedPlain::run() {
  co_await pause();
  ++runs_;
}

void PlantedView::setParams(PlantedParams params) {
  params_ = std::move(params);
  onTap_ = params_.print;
}

void PlantedView::press() {
  if (params_.print) params_.print();  // planted: the callback the print replaces
  params_.open(params_.count);  // planted: a kept callback with its argument
  if (onTap_) onTap_();  // planted: a kept std::function member
  callStored(params_.print);
  callStored(params_.open, params_.count);
  const int count = params_.count;
  (void)count;
}

}  // namespace tolvane
