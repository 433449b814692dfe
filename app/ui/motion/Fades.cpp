/*
 * Starts an animation between two values, with a time scaled by their distance.
 */
#include "ui/motion/Fades.h"

#include "ui/theme/Motion.h"

#include <QVariantAnimation>

#include <cmath>

namespace tolvane::ui {

bool fadeTowards(QVariantAnimation* animation, double from, double to, int fullMs) {
  animation->stop();
  // From 0.25 to 1 with 200 ms asks for 150 ms.
  const int ms = motionDuration(int(std::lround(std::abs(to - from) * fullMs)));
  if (ms <= 0) return false;
  animation->setDuration(ms);
  animation->setStartValue(from);
  animation->setEndValue(to);
  animation->start();
  return true;
}

}  // namespace tolvane::ui
