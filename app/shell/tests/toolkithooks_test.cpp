/*
 * Drives ToolkitHooks through errors, failed builds and event exceptions, and reads the outcome
 * from a recording reporter and the process-wide crash screen flag. A Rig injects the clock, the
 * reporter and the after-next-frame scheduler, so time and frames advance when a test says so.
 * Rendering errors pass through a sliding window; once it is full, the hooks queue a switch that
 * takes effect when the test runs the queued frame. The remaining tests check how stack frames are
 * named and which frame counts as an error's origin.
 */
#include "shell/ToolkitHooks.h"

#include "shell/AppGeneration.h"
#include "shell/ErrorSurface.h"
#include "ui/ErrorReporter.h"

#include <QApplication>
#include <QFileInfo>
#include <QLabel>
#include <QPaintEvent>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

#include <stdexcept>

using namespace tolvane;
using namespace tolvane::shell;
using namespace std::chrono_literals;

namespace {

// One recorded reporter call of whichever kind. A message leaves exceptionType empty, an exception
// leaves message empty, so the filled field tells which method was called.
struct Sent {
  QString message;
  ui::ReportLevel level;
  ui::ReportScope scope;
  QString exceptionType;
};

// Keeps what the hooks report in memory, in call order, so that tests can compare counts and
// contents. Exceptions are stored with level Error, since their calls carry no level of their own.
class HookReporter : public ui::ErrorReporter {
 public:
  void captureMessage(const QString& message, ui::ReportLevel level, const ui::ReportScope& scope) override {
    // Throws before anything is appended, so a failed report leaves no entry in sent. The two
    // exception methods ignore this switch.
    if (failing) throw std::runtime_error("reporting is down");
    sent.append({message, level, scope, {}});
  }
  void captureException(const QString& type, const QString&, const ui::ReportScope& scope) override {
    sent.append({{}, ui::ReportLevel::Error, scope, type});
  }
  void captureCaughtException(std::exception_ptr, const QStringList& frames, const ui::ReportScope& scope) override {
    // The fixed text "caught" sets this path apart from captureException, which stores the type
    // name it was given. The frames are kept apart in lastFrames, where the next call replaces
    // them.
    sent.append({{}, ui::ReportLevel::Error, scope, QStringLiteral("caught")});
    lastFrames = frames;
  }
  QList<Sent> sent;
  QStringList lastFrames;
  bool failing = false;
};

class PaintThrows : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Hooks with a hand-driven clock and frame.
struct Rig {
  // The members above hooks are what its callbacks reach through the Rig pointer. Members are
  // destroyed in reverse order, so hooks goes first and its callbacks never outlive the clock, the
  // reporter or the frame list.
  std::shared_ptr<HookReporter> reporter = std::make_shared<HookReporter>();
  LayoutErrorWindow::TimePoint now{};
  QList<std::function<void()>> frame;
  std::unique_ptr<ToolkitHooks> hooks;

  // The crash screen flag belongs to the whole process, not to the rig. It is cleared here and
  // again in the destructor, because a flag left set by one test would change how the hooks behave
  // in the next.
  Rig() {
    AppGeneration::instance().setCrashScreenShown(false);
    ToolkitHooks::Options o;
    o.clock = [this] { return now; };
    o.reporter = [this] { return reporter; };
    // The callback is stored instead of run, which lets a test look at the state between the
    // decision to switch and the frame after which the switch happens.
    o.afterNextFrame = [this](std::function<void()> f) { frame.append(std::move(f)); };
    hooks = std::make_unique<ToolkitHooks>(std::move(o));
    // An empty handler takes the place of whatever handler the hooks start with, so an error ends
    // in this rig unless a test sets a handler itself.
    hooks->setPreviousHandler({});
  }
  ~Rig() { AppGeneration::instance().setCrashScreenShown(false); }
  void runFrame() {
    // Works on a copy and empties the list first. A callback that schedules another one then adds
    // to the next frame and does not change the list being walked.
    const auto pending = frame;
    frame.clear();
    for (const auto& f : pending) f();
  }
  // A rendering error whose top frame lies in the Qt widgets library and whose second frame lies
  // in tolvane. The origin has to be taken from the second line, which is what the crash report
  // check relies on.
  ToolkitErrorDetails rendering() const {
    ToolkitErrorDetails d;
    d.typeName = QStringLiteral("PaintThrows");
    d.library = ToolkitLibrary::Rendering;
    d.stack = QStringLiteral("QWidget::event(QEvent*) (libQt6Widgets.so.6:43)\n"
                             "tolvane::CalendarGrid::paintEvent(QPaintEvent*) (tolvane:1200)");
    return d;
  }
};

// Declared to return QWidget* so that a lambda returning its call has the type of a page builder.
// It never returns normally.
QWidget* throwingPage(const char* text) { throw PaintThrows(text); }

}  // namespace

// The errors come at 0 s, 4 s and 9 s, so all three are within ten seconds when the last one
// arrives and a single switch is queued.
TEST(ToolkitHooks, ThreeRenderingErrorsWithinTenSecondsSwitchToTheCrashScreenAfterTheNextFrame) {
  Rig rig;
  rig.hooks->onToolkitError(rig.rendering());
  rig.now += 4s;
  rig.hooks->onToolkitError(rig.rendering());
  EXPECT_TRUE(rig.frame.isEmpty());  // two: the application stays
  rig.now += 5s;
  rig.hooks->onToolkitError(rig.rendering());
  ASSERT_EQ(rig.frame.size(), 1);
  EXPECT_FALSE(AppGeneration::instance().crashScreenShown());  // not before the frame
  rig.runFrame();
  EXPECT_TRUE(AppGeneration::instance().crashScreenShown());
  // The switch also empties the window, so the errors that caused it are not counted again.
  EXPECT_EQ(rig.hooks->layoutErrorWindow().size(), 0);
  // One entry for three errors: onToolkitError sent nothing for the single errors, and the only
  // report is the one about the switch.
  ASSERT_EQ(rig.reporter->sent.size(), 1);
  const Sent& crash = rig.reporter->sent[0];
  EXPECT_EQ(crash.message, QStringLiteral("Absturz-Bildschirm angezeigt"));
  EXPECT_EQ(crash.level, ui::ReportLevel::Error);
  EXPECT_EQ(crash.scope.tags.value(QStringLiteral("source")), QStringLiteral("crash_screen"));
  const QVariantMap context = crash.scope.contexts.value(ToolkitHooks::kContextName);
  EXPECT_EQ(context.value(QStringLiteral("library")).toString(), QStringLiteral("rendering"));
  EXPECT_EQ(context.value(QStringLiteral("origin")).toString(), QStringLiteral("tolvane"));

  // A second switch while the crash screen is up sends nothing; further
  // errors register no switch at all.
  rig.hooks->switchToCrashScreen(rig.rendering());
  rig.hooks->onToolkitError(rig.rendering());
  EXPECT_TRUE(rig.frame.isEmpty());
  EXPECT_EQ(rig.reporter->sent.size(), 1);
}

// Traced on the clock, the counted errors fall at 0, 6, 11 and 12 s. At 11 s the first has left
// the window and two remain, so the answer is no. At 12 s those from 6, 11 and 12 s are all
// inside, which makes three.
TEST(ToolkitHooks, OnlyRenderingErrorsInsideTheWindowCount) {
  Rig rig;
  ToolkitErrorDetails widgets = rig.rendering();
  widgets.library = ToolkitLibrary::Widgets;
  ToolkitErrorDetails silent = rig.rendering();
  silent.silent = true;
  // Five rounds are more than the three errors that suffice. If widget errors or silent ones
  // entered the window, a call in this loop or the first rendering error after it would already be
  // fatal.
  for (int i = 0; i < 5; ++i) {
    EXPECT_FALSE(rig.hooks->isFatalLayoutError(widgets));
    EXPECT_FALSE(rig.hooks->isFatalLayoutError(silent));
  }
  EXPECT_FALSE(rig.hooks->isFatalLayoutError(rig.rendering()));
  rig.now += 6s;
  EXPECT_FALSE(rig.hooks->isFatalLayoutError(rig.rendering()));
  rig.now += 5s;  // the first is now 11 s old
  EXPECT_FALSE(rig.hooks->isFatalLayoutError(rig.rendering()));
  rig.now += 1s;
  EXPECT_TRUE(rig.hooks->isFatalLayoutError(rig.rendering()));
}

// The handler counts before it throws. An exception leaving onToolkitError would fail the test, so
// reaching the count check shows that the hooks caught it.
TEST(ToolkitHooks, APreviousHandlerSeesEveryErrorAndItsFailureStaysInside) {
  Rig rig;
  int seen = 0;
  rig.hooks->setPreviousHandler([&seen](const ToolkitErrorDetails&) {
    ++seen;
    throw std::runtime_error("the previous handler fails");
  });
  rig.hooks->onToolkitError(rig.rendering());
  EXPECT_EQ(seen, 1);
}

// Four builds, three of which throw. Two of those throw the same type with different texts, so the
// reporter gets two events: the key is the exception type, not the message.
TEST(ToolkitHooks, AFailedBuildShowsAnErrorSurfaceAndIsReportedOncePerType) {
  Rig rig;
  QWidget screen;
  auto* layout = new QVBoxLayout(&screen);
  QWidget* first = rig.hooks->guardBuild([] { return throwingPage("termine"); }, &screen);
  QWidget* second = rig.hooks->guardBuild([] { return throwingPage("patienten"); }, &screen);
  // The return type is written out because a lambda that only throws would be deduced to return
  // void, which is no widget builder.
  QWidget* other = rig.hooks->guardBuild([]() -> QWidget* { throw std::logic_error("x"); }, &screen);
  QWidget* fine = rig.hooks->guardBuild([] { return new QLabel(QStringLiteral("ok")); }, &screen);
  layout->addWidget(first);
  layout->addWidget(second);
  EXPECT_NE(qobject_cast<ErrorSurface*>(first), nullptr);
  EXPECT_NE(qobject_cast<ErrorSurface*>(second), nullptr);
  EXPECT_NE(qobject_cast<ErrorSurface*>(other), nullptr);
  EXPECT_NE(qobject_cast<QLabel*>(fine), nullptr);
  // The label was created without a parent and is not added to the layout, so the test deletes it
  // itself.
  delete fine;
  EXPECT_EQ(first->parentWidget(), &screen);

  ASSERT_EQ(rig.reporter->sent.size(), 2);
  const Sent& event = rig.reporter->sent[0];
  EXPECT_EQ(event.message, QStringLiteral("Fehlerfläche angezeigt: (anonymous namespace)::PaintThrows"));
  EXPECT_EQ(event.scope.tags.value(QStringLiteral("source")), QStringLiteral("error_surface"));
  const QVariantMap context = event.scope.contexts.value(ToolkitHooks::kContextName);
  EXPECT_EQ(context.value(QStringLiteral("exception_type")).toString(),
            QStringLiteral("(anonymous namespace)::PaintThrows"));
  EXPECT_EQ(context.value(QStringLiteral("library")).toString(), QStringLiteral("widgets"));
  const QStringList stack = context.value(QStringLiteral("stack")).toString().split(QLatin1Char('\n'));
  EXPECT_FALSE(stack.isEmpty());
  // The stack is sent as one text with a line per frame and is cut at kStackLines, which bounds
  // the size of the report.
  EXPECT_LE(stack.size(), ToolkitHooks::kStackLines);
  EXPECT_EQ(rig.reporter->sent[1].message, QStringLiteral("Fehlerfläche angezeigt: std::logic_error"));

  // A reporter that fails changes nothing for the screen.
  rig.reporter->failing = true;
  // Uses a type not reported so far. With a repeated type the report would be skipped and the
  // failing reporter would never be reached.
  QWidget* third = rig.hooks->guardBuild([]() -> QWidget* { throw std::out_of_range("x"); }, &screen);
  EXPECT_NE(qobject_cast<ErrorSurface*>(third), nullptr);
}

// Shows that the event decides the library: exceptions from a paint event count as rendering
// errors and fill the window, those from a key event do not.
TEST(ToolkitHooks, AnExceptionFromAPaintHandlerIsReportedWithFramesAndCounted) {
  Rig rig;
  QWidget widget;
  QPaintEvent paint(QRect(0, 0, 1, 1));
  for (int i = 0; i < 3; ++i) {
    try {
      throw PaintThrows("paint failed");
    } catch (...) {
      // The call passes no exception, so it must stand inside the catch block, where the exception
      // being handled can still be fetched. Each of the three is reported, unlike the build
      // failures, which are reported once per type.
      rig.hooks->onEventException(&widget, &paint);
    }
  }
  ASSERT_EQ(rig.reporter->sent.size(), 3);
  EXPECT_EQ(rig.reporter->sent[0].exceptionType, QStringLiteral("caught"));
  EXPECT_FALSE(rig.reporter->lastFrames.isEmpty());
  EXPECT_EQ(rig.frame.size(), 1);  // the third within the window

  // Key events belong to the widgets library: never fatal.
  Rig keys;
  QEvent key(QEvent::KeyPress);
  for (int i = 0; i < 3; ++i) {
    try {
      throw PaintThrows("key failed");
    } catch (...) {
      keys.hooks->onEventException(&widget, &key);
    }
  }
  EXPECT_TRUE(keys.frame.isEmpty());
}

TEST(ToolkitHooks, DetailsOfTheCurrentExceptionAreDemangledWithFrames) {
  try {
    throw std::invalid_argument("bad value");
  } catch (...) {
    // Must be called while an exception is being handled. The type name comes out in readable C++
    // form, the text is what the exception's what() returns, and the stack is filled as well.
    const ToolkitErrorDetails d = ToolkitErrorDetails::current(ToolkitLibrary::Widgets);
    EXPECT_EQ(d.typeName, QStringLiteral("std::invalid_argument"));
    EXPECT_EQ(d.text, QStringLiteral("bad value"));
    ASSERT_TRUE(d.stack.has_value());
    // Every frame has the "function (module:offset)" form, without folders.
    for (const QString& f : d.frames) {
      EXPECT_TRUE(f.endsWith(QLatin1Char(')'))) << f.toStdString();
      // An opening parenthesis followed by a slash would mean that the module is given with its
      // full path instead of its file name.
      EXPECT_FALSE(f.contains(QStringLiteral(" (/"))) << f.toStdString();
    }
  }
}

namespace {
// Internal linkage: no dynamic symbol names it, whatever the binary exports.
[[gnu::noinline]] QStringList framesSeenFromAFunctionWithoutDynamicSymbol() {
  QStringList frames = captureFrames();
  asm volatile("" ::: "memory");  // no tail call: this function's frame stays on the stack
  return frames;
}
}  // namespace

TEST(ToolkitHooks, AFrameOfAFunctionWithoutDynamicSymbolIsNamedFromTheSymbolTable) {
  QStringList frames = framesSeenFromAFunctionWithoutDynamicSymbol();
  // Under the sanitizers the interceptor of backtrace() leaves one frame of
  // captureFrames itself at the top.
  while (!frames.isEmpty() && frames.front().contains(QStringLiteral("captureFrames"))) frames.removeFirst();
  ASSERT_FALSE(frames.isEmpty());
  // The next frame is the caller of captureFrames, in this test binary,
  // its offset counted from the function's start.
  const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
  const QString prefix = QStringLiteral("(anonymous namespace)::framesSeenFromAFunctionWithoutDynamicSymbol() (") +
                         program + QLatin1Char(':');
  ASSERT_TRUE(frames.front().startsWith(prefix)) << frames.front().toStdString();
  bool number = false;
  // The text after the prefix is the offset and a closing parenthesis. For a frame ending in
  // "(program:37)", mid leaves "37)" and chopped(1) leaves "37", which is then read as a number.
  const qulonglong offset = frames.front().mid(prefix.size()).chopped(1).toULongLong(&number);
  EXPECT_TRUE(number) << frames.front().toStdString();
  // The frame holds the address to return to, which lies behind the call and so past the
  // function's start. A function this short also ends well before 4096 bytes.
  EXPECT_GT(offset, 0u);
  EXPECT_LT(offset, 4096u);
  // The test's own function calls it and is named too.
  EXPECT_TRUE(frames.size() > 1 && frames[1].contains(QStringLiteral("AFrameOfAFunctionWithoutDynamicSymbol")))
      << frames.join(QLatin1Char('\n')).toStdString();
}

TEST(StackFrameOrigin, IsTheFirstLocationOutsideTheCoreLibraries) {
  struct Case {
    const char* stack;
    const char* origin;  // nullptr: none
  };
  // The first row skips the Qt library and stops at libtolvane_app.so, so the later tolvane frame
  // is not reached. The second has only C, C++ and loader libraries and yields none. In the
  // fourth, "(int)" is not taken for a location, and "page.cpp:12:7" is cut to the name before the
  // line and column.
  const Case cases[] = {
      {"QWidget::event(QEvent*) (libQt6Widgets.so.6:43)\nPage::build() (libtolvane_app.so:120)\nmain (tolvane:9)",
       "libtolvane_app.so"},
      {"abort (libc.so.6:10)\n__cxa_throw (libstdc++.so.6:77)\n_start (ld-linux-x86-64.so.2:1)", nullptr},
      {"no locations here\nstill none", nullptr},
      {"f(int) (page.cpp:12:7)", "page.cpp"},
      {"", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stack);
    const auto origin = stackFrameOrigin(QString::fromUtf8(c.stack));
    if (!c.origin) {
      EXPECT_FALSE(origin.has_value());
    } else {
      EXPECT_EQ(origin, QString::fromUtf8(c.origin));
    }
  }
  EXPECT_FALSE(stackFrameOrigin(std::nullopt).has_value());
}

TEST(ToolkitHooks, TheNotifyEntryUsesTheInstalledHooks) {
  Rig rig;
  // Ownership moves from the rig to a shared pointer, as install takes one. The callbacks still
  // point into the rig, so the rig must outlive the hooks; shared is declared after it and is
  // therefore released first.
  auto shared = std::shared_ptr<ToolkitHooks>(rig.hooks.release());
  ToolkitHooks::install(shared);
  QWidget widget;
  QEvent key(QEvent::KeyPress);
  try {
    throw std::runtime_error("x");
  } catch (...) {
    handleEventHandlerException(&widget, &key, std::current_exception());
  }
  // Takes the hooks out of the global place before the rig goes. Left installed, they would be
  // called by later tests with callbacks into a destroyed rig.
  ToolkitHooks::install(nullptr);
  EXPECT_EQ(rig.reporter->sent.size(), 1);
}
