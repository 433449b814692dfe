#pragma once
// A planted area for scripts/check-reach-test: names only its test reaches
// beside names the program reaches in the ways the check must see.

#include <QObject>
#include <QWidget>

namespace planted {

int usedByTheProgram(int x);
int onlyTested(int x);
int helperOfOnlyTested(int x);
int kept(int x);
int initialCount();

class Page : public QWidget {
  Q_OBJECT

 public:
  explicit Page(QWidget* parent = nullptr);
  int count() const { return count_; }
  void setCount(int count) { count_ = count; }
  void refresh();
  void refreshOnlyInTests();

 Q_SIGNALS:
  void changed();
  void neverEmitted();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void onChanged();
  int count_ = 0;
  int start_ = initialCount();
};

class OnlyInTests {
 public:
  int answer() const;
  void poke();
};

// Only the test builds it; its card, which it alone makes, names it back.
class FramedInTests : public QWidget {
 public:
  explicit FramedInTests(QWidget* parent = nullptr);
  QWidget* card() const { return card_; }

 private:
  QWidget* card_;
};

struct Handler {
  const char* name;
  int (*run)(int);
};

int tabled(int x);
const Handler* handlers();

}  // namespace planted
