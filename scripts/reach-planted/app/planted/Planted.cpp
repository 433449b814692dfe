/*
 * main() builds a Page, whose constructor connects changed() to onChanged(), then calls tabled()
 * through the pointer held in the handlers() table.
 */
#include "Planted.h"

namespace planted {

int usedByTheProgram(int x) { return x + 1; }

int helperOfOnlyTested(int x) { return x * 2; }

int onlyTested(int x) { return helperOfOnlyTested(x) + usedByTheProgram(x); }

int kept(int x) { return x; }

int initialCount() { return 3; }

int tabled(int x) { return x - 1; }

const Handler* handlers() {
  static const Handler table[] = {{"tabled", &tabled}};
  // Static storage keeps this pointer valid after the return; the table has one entry and no end
  // marker.
  return table;
}

Page::Page(QWidget* parent) : QWidget(parent) {
  connect(this, &Page::changed, this, &Page::onChanged);
  refresh();
  (void)usedByTheProgram(1);
}

void Page::refresh() { update(); }

void Page::refreshOnlyInTests() {
  count_ = 0;
  update();
}

void Page::paintEvent(QPaintEvent*) {}

// setCount() emits nothing, so this slot does not set itself off again.
void Page::onChanged() { setCount(count_ + 1); }

int OnlyInTests::answer() const { return 42; }

void OnlyInTests::poke() {}

namespace {
class FrameCard : public QWidget {
 public:
  explicit FrameCard(FramedInTests* frame) : QWidget(frame), frame_(frame) {}

 private:
  FramedInTests* frame_;
};
}  // namespace

FramedInTests::FramedInTests(QWidget* parent) : QWidget(parent), card_(new FrameCard(this)) {}

}  // namespace planted

int main() {
  planted::Page page;
  // The first entry holds tabled(), so the result is 0 - 1 = -1.
  return planted::handlers()->run(0);
}
