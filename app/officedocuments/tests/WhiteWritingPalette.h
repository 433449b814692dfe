#pragma once
// The program's palette writes white on its teal pages: while it lives, the
// application's window text is white; the tests' palette comes back at the
// end.

#include <QApplication>
#include <QPalette>

namespace tolvane::officedocs {

class WhiteWritingPalette {
 public:
  WhiteWritingPalette() : before_(QApplication::palette()) {
    QPalette program = before_;
    program.setColor(QPalette::WindowText, Qt::white);
    QApplication::setPalette(program);
  }
  ~WhiteWritingPalette() { QApplication::setPalette(before_); }
  WhiteWritingPalette(const WhiteWritingPalette&) = delete;
  WhiteWritingPalette& operator=(const WhiteWritingPalette&) = delete;

 private:
  QPalette before_;
};

}  // namespace tolvane::officedocs
