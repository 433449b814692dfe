#include "CalendarVideoOffer.h"

#include "../OneTimeHints.h"

#include <QCoro/QCoroTimer>

#include <chrono>

namespace tolvane::access {

QString calendarVideoHintId() { return QStringLiteral("onboarding_calendar_video"); }

namespace {

QCoro::Task<void> defaultPause() {
  using namespace std::chrono_literals;
  auto sleep = QCoro::sleepFor(300ms);  // named: GCC 12 frees co_await temporaries twice
  co_await std::move(sleep);
}

void call(const std::function<void()>& f) {
  if (f) f();
}

// Resumes the guide hints when the offer ends, however it ends.
struct ResumeGuideHints {
  const std::function<void()>& resume;
  ~ResumeGuideHints() { call(resume); }
};

}  // namespace

QCoro::Task<void> offerCalendarVideo(CalendarVideoOffer offer) {
  if (!offer.hints) co_return;
  const QString hint = calendarVideoHintId();
  if (offer.hints->wasSeen(hint)) co_return;
  call(offer.suspendGuideHints);
  const ResumeGuideHints resumeAtEnd{offer.resumeGuideHints};
  while (offer.blockerUp && offer.blockerUp()) {
    if (offer.pause) {
      co_await offer.pause();
    } else {
      co_await defaultPause();
    }
  }
  const QPointer<QWidget> context = offer.rootContext ? offer.rootContext() : nullptr;
  if (!context) co_return;
  offer.hints->markSeen(hint);
  if (context && offer.showDialog) co_await offer.showDialog(context.data());
}

}  // namespace tolvane::access
