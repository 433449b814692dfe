#pragma once
// quietWindow: holds a stream back only while its values keep coming.
//
// A value after a quiet time (nothing came in the last `window`) goes on in
// the next turn of the event loop: a single change is not kept waiting, and
// the values of one turn (a transaction that touched several tables) still
// fold into one. A value that comes within `window` of the one before is
// held, and the newest held value goes once `window` has passed without
// another; a burst that never pauses goes at the latest `kQuietBurstHold`
// windows after its first held value, so that it is seen while it lasts.
// The end passes the held value first; cancelling drops it.
//
// `window` is asked on every value, so that a caller can widen it for a
// while (an initial load) or narrow it; 0 ms passes every value in the
// next turn. With `QuietStart::afterWindow` the start of listening counts
// as a change: values within the window after it are held (a listener that
// does its own first run as it starts, whose first changes belong to the
// same burst). With `QuietStart::firstAtOnce` the first value goes on in
// the turn it comes, while it comes (a value a frame waits for, whose inputs
// all came in that turn); the window counts from it as from any other, so
// the values after it are held as before.

#include "core/Stream.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tolvane {

inline constexpr int kQuietBurstHold = 4;

enum class QuietStart { quiet, afterWindow, firstAtOnce };

namespace detail {
Subscription listenQuiet(AnySink out, std::function<std::chrono::milliseconds()> window, QuietStart start,
                         const AnySource& upstream);
}  // namespace detail

// For a caller that has narrowed the window its quiet windows ask for (an
// initial load that ended): a value that one of this thread's quiet windows
// holds goes when the window now in force says, not only when the wider one
// it was held by has passed.
void quietWindowsNarrowed();

template <class T>
Stream<T> quietWindow(const Stream<T>& stream, std::function<std::chrono::milliseconds()> window,
                      QuietStart start = QuietStart::quiet) {
  auto win = std::make_shared<const std::function<std::chrono::milliseconds()>>(std::move(window));
  auto upstream = std::make_shared<const detail::AnySource>(detail::anySource(stream));
  return Stream<T>([upstream, win, start](detail::Sink<T> sink) {
    return detail::listenQuiet(detail::eraseSink(std::move(sink)), [win] { return (*win)(); }, start, *upstream);
  });
}

template <class T>
Stream<T> quietWindow(const Stream<T>& stream, std::chrono::milliseconds window, QuietStart start = QuietStart::quiet) {
  return quietWindow(stream, std::function<std::chrono::milliseconds()>([window] { return window; }), start);
}

}  // namespace tolvane
