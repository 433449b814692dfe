// The complaint pages: the new complaint's input, its change test and its
// save; the complaints page's tabs and the card actions with their
// messages; the body picture's marks and the card "Beschwerden".
#include "records/ComplaintPages.h"
#include "records/ComplaintsBodyMapCard.h"

#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/ToastsByKind.h"
#include "ui/paper/BodyMapHoverCard.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace tolvane::records {
namespace {

using Toasts = tolvane::testing::ToastsByKind;

// Tests the complaint pages from view model to widget against in-memory sources. The fixture feeds
// complaints and patients through streams, records every write and decides by flags whether it
// succeeds, while a toast recorder keeps the messages sorted by kind. Tests with streams add a
// list first and then process events, because the pages take it over from the event loop. Below
// the pages, the body picture, its canvas and the card with the open marks are checked by pixels,
// mouse events and the routes they push.
StrokePoint pt(double x, double y) { return QPointF(x, y); }

// Without strokes the drawing holds an empty array, which the pages treat as a complaint without
// marks.
PainArea complaint(qint64 id, bool completed, Json strokes = Json::array()) {
  PainArea c;
  c.id = id;
  c.patientId = 4;
  c.description = QStringLiteral("Beschwerde %1").arg(id);
  c.isCompleted = completed;
  c.data = Json{{"strokes", std::move(strokes)}};
  return c;
}

// The source lambdas capture this, so the fixture must outlive each view model or page built on
// it. Tests declare it first, and it is then destroyed last.
struct Fixture {
  std::shared_ptr<Toasts> toasts = std::make_shared<Toasts>();
  // The latest value is replayed to a listener that subscribes after it was added, so adding and
  // subscribing can come in either order.
  StreamController<QList<PainArea>> complaints{Replay::Latest};
  StreamController<std::optional<PatientWithDetails>> patient{Replay::Latest};
  QList<NewComplaint> created;
  QList<QPair<qint64, bool>> completedWrites;
  QList<qint64> deleted;
  bool writesSucceed = true;
  bool createSucceeds = true;
  bool slowCreate = false;

  // Only the sources common to these tests are filled in; the therapist test adds its own
  // watchTherapists to the returned copy.
  ComplaintSources sources() {
    ComplaintSources s;
    s.watchComplaints = [this](qint64) { return complaints.stream(); };
    s.watchPatient = [this](qint64) { return patient.stream(); };
    // The call is recorded before the result is given, so a test can tell a refused write from one
    // that was never tried.
    s.setCompleted = [this](qint64 id, bool done) -> QCoro::Task<bool> {
      completedWrites << qMakePair(id, done);
      co_return writesSucceed;
    };
    s.softDelete = [this](qint64 id) -> QCoro::Task<bool> {
      deleted << id;
      co_return writesSucceed;
    };
    // The captured this lives in the lambda object and not in the coroutine frame, so the sources
    // have to stay alive until a slow create has finished.
    s.create = [this](NewComplaint c) -> QCoro::Task<Result<PainArea>> {
      // The slow path really suspends, for 50 ms, and leaves the view model in its saving state
      // meanwhile. The complaint is recorded only after the wait.
      if (slowCreate) {
        QTimer t;
        t.setSingleShot(true);
        t.start(50);
        co_await qCoro(t).waitForTimeout();
      }
      created << c;
      if (!createSucceeds) co_return Error::refused(QStringLiteral("nein"));
      PainArea stored;
      stored.id = 99;
      co_return stored;
    };
    s.currentOfficeId = [] { return std::optional<qint64>(3); };
    return s;
  }
};

TEST(CreateComplaint, TellsUnsavedChangesOnlyForRealInput) {
  struct Case {
    const char* name;
    std::function<void(CreateComplaintViewModel&)> act;
    bool unsaved;
  };
  // The pain level starts at 5 and 4.6 rounds to 5, so moving the slider away and back is no
  // change. The same holds for a duration set and cleared and a character toggled twice: the
  // comparison is with the initial input, not with whether something was touched.
  const Case cases[] = {
      {"untouched", [](CreateComplaintViewModel&) {}, false},
      {"only blanks in the description", [](CreateComplaintViewModel& c) { c.description().setText(QStringLiteral("   ")); }, false},
      {"slider away from 5 and back", [](CreateComplaintViewModel& c) { c.setPainLevel(8); c.setPainLevel(4.6); }, false},
      {"operated switched on", [](CreateComplaintViewModel& c) { c.setOperated(true); }, true},
      {"a description", [](CreateComplaintViewModel& c) { c.description().setText(QStringLiteral("Zerrung")); }, true},
      {"a mark", [](CreateComplaintViewModel& c) { c.addPoint(pt(0.2, 0.3)); }, true},
      {"a duration", [](CreateComplaintViewModel& c) { c.setDuration(QStringLiteral("1–4 Wochen")); }, true},
      {"a duration chosen and cleared", [](CreateComplaintViewModel& c) { c.setDuration(QStringLiteral("1–4 Wochen")); c.setDuration(std::nullopt); }, false},
      {"a character chosen twice", [](CreateComplaintViewModel& c) { c.togglePainCharacter(QStringLiteral("dumpf")); c.togglePainCharacter(QStringLiteral("dumpf")); }, false},
  };
  for (const Case& c : cases) {
    // Each case gets a fresh fixture and view model, so no input carries over to the next one.
    Fixture f;
    CreateComplaintViewModel viewModel(4, f.sources(), f.toasts);
    c.act(viewModel);
    EXPECT_EQ(viewModel.hasUnsavedChanges(), c.unsaved) << c.name;
  }
}

TEST(CreateComplaint, KeepsTheChosenCharactersInOrderAndRoundsThePainLevel) {
  Fixture f;
  CreateComplaintViewModel viewModel(4, f.sources(), f.toasts);
  // The second stechend takes the first one away again, and ziehend goes to the end: dumpf,
  // ziehend remain in the order they were chosen.
  for (const char* c : {"stechend", "dumpf", "stechend", "ziehend"}) viewModel.togglePainCharacter(QString::fromUtf8(c));
  EXPECT_EQ(viewModel.state().input.painCharacters, (QStringList{"dumpf", "ziehend"}));
  viewModel.setPainLevel(6.5);
  EXPECT_EQ(viewModel.state().input.painLevel, 7) << "halves away from zero";
  viewModel.addPoint(pt(0.1, 0.1));
  // The empty point is the separator that ends a stroke; clearing must remove it together with the
  // points.
  viewModel.addPoint(std::nullopt);
  viewModel.clearDrawing();
  EXPECT_TRUE(viewModel.state().input.strokes.isEmpty());
}

TEST(CreateComplaint, SavesWhatWasEnteredOrRefusesAnEmptyComplaint) {
  struct Case {
    const char* name;
    QString description;
    StrokePoints marks;
    bool stored;
    const char* data;  // the drawing sent, when stored
  };
  // A complaint needs a description that is more than blanks or at least one real point.
  // Separators alone are no mark, so the last case is refused although its list of points is not
  // empty.
  const Case cases[] = {
      {"only a description", QStringLiteral("  Bandscheibenvorfall "), {}, true, R"({"v":1,"strokeWidth":18,"strokes":[]})"},
      {"only marks", QString(), {pt(0.25, 0.5), pt(0.3, 0.5), std::nullopt}, true,
       R"({"v":1,"strokeWidth":18,"strokes":[[{"x":0.25,"y":0.5},{"x":0.3,"y":0.5}]]})"},
      {"neither, though a pain level is set", QStringLiteral("   "), {}, false, nullptr},
      {"only separators", QString(), {std::nullopt, std::nullopt}, false, nullptr},
  };
  for (const Case& c : cases) {
    Fixture f;
    CreateComplaintViewModel viewModel(4, f.sources(), f.toasts);
    viewModel.description().setText(c.description);
    for (const StrokePoint& p : c.marks) viewModel.addPoint(p);
    // Pain level and operated are set in every case, also in the refused ones, to show that they
    // do not make a complaint by themselves.
    viewModel.setPainLevel(8);
    viewModel.setOperated(true);
    const bool stored = QCoro::waitFor(viewModel.save());
    EXPECT_EQ(stored, c.stored) << c.name;
    if (!c.stored) {
      EXPECT_TRUE(f.created.isEmpty()) << c.name;
      // Missing input is reported as a refusal and not as an error, and it is found before the
      // create source is called.
      EXPECT_EQ(f.toasts->refusals, QStringList{QStringLiteral("Bitte Beschreibung oder Beschwerde angeben.")}) << c.name;
      EXPECT_FALSE(viewModel.state().isSaving) << c.name;
      continue;
    }
    ASSERT_EQ(f.created.size(), 1) << c.name;
    const NewComplaint& sent = f.created[0];
    EXPECT_EQ(sent.description, c.description.trimmed()) << c.name;
    // The expected drawing also fixes the key order, because the dumped text is compared. The
    // separator that ends the only stroke adds no empty stroke after it.
    EXPECT_EQ(sent.data.dump(), c.data) << c.name;
    EXPECT_EQ(sent.painLevel, 8) << c.name;
    EXPECT_TRUE(sent.operated) << c.name;
    // The office comes from currentOfficeId, which the fixture sets to 3; the patient is the 4
    // given to the view model.
    EXPECT_EQ(sent.officeId, 3) << c.name;
    EXPECT_EQ(sent.patientId, 4) << c.name;
    EXPECT_EQ(f.toasts->infos, QStringList{QStringLiteral("Beschwerde gespeichert.")}) << c.name;
    EXPECT_FALSE(viewModel.hasUnsavedChanges()) << c.name << ": a stored complaint leaves without the discard question";
  }
}

TEST(CreateComplaint, AFailedSaveKeepsTheInputForAnotherTry) {
  Fixture f;
  f.createSucceeds = false;
  CreateComplaintViewModel viewModel(4, f.sources(), f.toasts);
  viewModel.description().setText(QStringLiteral("Zerrung"));
  // A failed create must reset the saving state and leave the input unsaved, otherwise the user
  // could neither try again nor be asked before leaving.
  EXPECT_FALSE(QCoro::waitFor(viewModel.save()));
  EXPECT_EQ(f.toasts->errors, QStringList{QStringLiteral("Speichern fehlgeschlagen.")});
  EXPECT_FALSE(viewModel.state().isSaving);
  EXPECT_TRUE(viewModel.hasUnsavedChanges());
  EXPECT_EQ(viewModel.description().text(), QStringLiteral("Zerrung"));
}

TEST(CreateComplaint, ASecondSaveWhileSavingDoesNothing) {
  Fixture f;
  f.slowCreate = true;
  CreateComplaintViewModel viewModel(4, f.sources(), f.toasts);
  viewModel.description().setText(QStringLiteral("Zerrung"));
  // A QCoro task starts running when it is called, not when it is awaited. The first save
  // therefore already waits in the slow create when the next line reads the state.
  QCoro::Task<bool> first = viewModel.save();
  EXPECT_TRUE(viewModel.state().isSaving);
  // The second call returns false at once and leaves the running save alone, so only one complaint
  // is created in the end.
  EXPECT_FALSE(QCoro::waitFor(viewModel.save()));
  EXPECT_TRUE(QCoro::waitFor(std::move(first)));
  EXPECT_EQ(f.created.size(), 1);
}

TEST(ComplaintsPageModel, SplitsTheTabsAndNamesThePatient) {
  Fixture f;
  ComplaintsViewModel viewModel(4, f.sources(), f.toasts);
  // Until the patient has arrived, the title does without a name.
  EXPECT_EQ(complaintsPageTitle(viewModel.state().patient.get()), QStringLiteral("Beschwerden"));
  // The ids are deliberately not sorted: the open tab must keep the order 3, 1 of the list and
  // only leave out the completed 2.
  f.complaints.add({complaint(3, false), complaint(2, true), complaint(1, false)});
  PatientWithDetails p;
  p.patient.firstName = QStringLiteral("Klaus");
  p.patient.lastName = QStringLiteral("Voß");
  f.patient.add(p);
  QCoreApplication::processEvents();
  EXPECT_EQ(viewModel.state().open().size(), 2);
  EXPECT_EQ(viewModel.state().open()[0].id, 3) << "newest first, as the list came";
  EXPECT_EQ(viewModel.state().completed().size(), 1);
  // A name ending in ß takes the bare apostrophe, without a further s.
  EXPECT_EQ(complaintsPageTitle(viewModel.state().patient.get()), QStringLiteral("Klaus Voß' Beschwerden"));
  f.complaints.addError(std::make_exception_ptr(std::runtime_error("gone")));
  QCoreApplication::processEvents();
  EXPECT_EQ(viewModel.state().complaints.size(), 3) << "a stream error keeps the last list";
}

TEST(ComplaintsPageModel, TheTherapistChipOpensTheAssignedTherapistsPage) {
  Fixture f;
  StreamController<TherapistItems> therapists{Replay::Latest};
  ComplaintSources s = f.sources();
  s.watchTherapists = [&therapists] { return therapists.stream(); };
  // The view model gets the changed copy of the sources; the patient stream still comes from the
  // fixture.
  ComplaintsViewModel viewModel(4, s, f.toasts);
  auto lena = std::make_shared<TherapistWithDetails>();
  lena->therapist.id = 7;
  lena->therapist.firstName = QStringLiteral("Lena");
  auto tom = std::make_shared<TherapistWithDetails>();
  tom->therapist.id = 8;
  therapists.add(TherapistItems(QList<Shared<TherapistWithDetails>>{lena, tom}));
  struct Case {
    const char* name;
    bool withPatient;
    std::optional<qint64> assigned;
    std::optional<qint64> opens;
  };
  // The cases share one view model and the stream keeps its last patient, so the one without a
  // patient has to run first. Therapist 9 is not in the list of 7 and 8 and thus must not be
  // opened.
  for (const Case& c : {Case{"no patient yet", false, 7, std::nullopt}, Case{"no therapist", true, std::nullopt, std::nullopt},
                        Case{"assigned", true, 7, 7}, Case{"a therapist the practice no longer has", true, 9, std::nullopt}}) {
    if (c.withPatient) {
      PatientWithDetails p;
      p.patient.therapistId = c.assigned;
      f.patient.add(p);
    }
    QCoreApplication::processEvents();
    const auto route = assignedTherapistRoute(viewModel.state(), viewModel.therapists());
    // No route and a route without a therapist count alike here: both give an empty id.
    EXPECT_EQ(route && route->therapist ? route->therapist->therapist.id : std::nullopt, c.opens) << c.name;
    if (route) EXPECT_EQ(route->existingTherapists.size(), 2) << c.name;
  }
}

TEST(ComplaintsPageModel, ClosesReopensAndDeletesWithTheirMessages) {
  struct Case {
    const char* name;
    bool remove;
    bool completed;
    bool succeeds;
    const char* info;
    const char* error;
  };
  const Case cases[] = {
      {"close", false, false, true, "Beschwerde abgeschlossen.", nullptr},
      {"reopen", false, true, true, "Beschwerde wieder aktiviert.", nullptr},
      {"close fails", false, false, false, nullptr, "Beschwerde konnte nicht aktualisiert werden."},
      {"delete", true, false, true, "Beschwerde gelöscht.", nullptr},
      {"delete fails", true, true, false, nullptr, "Beschwerde konnte nicht gelöscht werden."},
  };
  for (const Case& c : cases) {
    Fixture f;
    f.writesSucceed = c.succeeds;
    ComplaintsViewModel viewModel(4, f.sources(), f.toasts);
    const PainArea target = complaint(7, c.completed);
    // Toggling writes the opposite of the complaint's present state, so closing sends true and
    // reopening sends false.
    QCoro::waitFor(c.remove ? viewModel.deleteComplaint(target) : viewModel.toggleComplaintCompleted(target));
    if (c.remove) {
      EXPECT_EQ(f.deleted, QList<qint64>{7}) << c.name;
    } else {
      ASSERT_EQ(f.completedWrites.size(), 1) << c.name;
      EXPECT_EQ(f.completedWrites[0].second, !c.completed) << c.name;
    }
    // Both message lists are compared in every case, so a success that also shows an error, or a
    // failure that also reports success, is caught.
    EXPECT_EQ(f.toasts->infos, c.info ? QStringList{QString::fromUtf8(c.info)} : QStringList{}) << c.name;
    EXPECT_EQ(f.toasts->errors, c.error ? QStringList{QString::fromUtf8(c.error)} : QStringList{}) << c.name;
  }
  Fixture f;
  ComplaintsViewModel viewModel(4, f.sources(), f.toasts);
  PainArea unsaved = complaint(1, false);
  // Without an id there is no row to write to, so neither action may reach the sources.
  unsaved.id.reset();
  QCoro::waitFor(viewModel.toggleComplaintCompleted(unsaved));
  QCoro::waitFor(viewModel.deleteComplaint(unsaved));
  EXPECT_TRUE(f.completedWrites.isEmpty() && f.deleted.isEmpty()) << "a complaint without id is left alone";
}

TEST(ComplaintCardTexts, ShowTheSetFieldsOnly) {
  PainArea c;
  EXPECT_EQ(ComplaintCard::textLines(c), QStringList{QStringLiteral("Ohne Beschreibung")});
  c.description = QStringLiteral("Zerrung");
  c.complaintDuration = QStringLiteral("1–4 Wochen");
  // Zero is a level that was set and gets its line; only an absent level is left out, as in the
  // empty complaint above.
  c.painLevel = 0;
  c.painCharacter = {QStringLiteral("stechend"), QStringLiteral("dumpf")};
  EXPECT_EQ(ComplaintCard::textLines(c), (QStringList{"Zerrung", "Seit: 1–4 Wochen", "Schmerzstärke: 0/10", "stechend, dumpf"}));
  // A duration that already begins with the word seit becomes the line itself, with a capital
  // letter and single spaces. Others get the prefix with a colon. Seitenstechen merely starts with
  // the same letters, so the whole word has to be compared.
  const struct {
    const char* duration;
    const char* line;
  } durations[] = {{"seit einigen Wochen", "Seit einigen Wochen"},
                   {"Seit  2019", "Seit 2019"},
                   {"  3 Monaten ", "Seit: 3 Monaten"},
                   {"Seitenstechen", "Seit: Seitenstechen"}};
  for (const auto& d : durations) {
    PainArea p;
    p.description = QStringLiteral("Zerrung");
    p.complaintDuration = QString::fromUtf8(d.duration);
    EXPECT_EQ(ComplaintCard::textLines(p), (QStringList{"Zerrung", QString::fromUtf8(d.line)})) << d.duration;
  }
}

TEST(ComplaintsPageWidget, ListsEachTabAndRunsTheCardActions) {
  Fixture f;
  // The page takes ownership of the view model, whose sources still point into the fixture
  // declared before it.
  ComplaintsPage page(std::make_unique<ComplaintsViewModel>(4, f.sources(), f.toasts));
  page.resize(900, 800);
  // Before the first list arrives, the completed tab already shows its empty text.
  EXPECT_TRUE(page.completedList()->showsEmptyText());
  EXPECT_EQ(page.completedList()->emptyText(), QStringLiteral("Keine abgeschlossenen Beschwerden"));
  f.complaints.add({complaint(3, false, Json::parse(R"([[{"x":0.25,"y":0.3},{"x":0.26,"y":0.35}]])")), complaint(2, true)});
  QCoreApplication::processEvents();
  ASSERT_EQ(page.openList()->cards().size(), 1);
  ASSERT_EQ(page.completedList()->cards().size(), 1);
  EXPECT_TRUE(page.openList()->cards()[0]->showsPicture());
  EXPECT_FALSE(page.completedList()->cards()[0]->showsPicture()) << "a complaint without marks shows no body picture";
  // The button is found by its object name, so renaming it in the card breaks this lookup.
  auto* reopen = page.completedList()->cards()[0]->findChild<QPushButton*>(QStringLiteral("complaintToggle"));
  ASSERT_NE(reopen, nullptr);
  EXPECT_TRUE(reopen->text().endsWith(QStringLiteral("Wieder aktivieren")));
  reopen->click();
  QCoreApplication::processEvents();
  ASSERT_EQ(f.completedWrites.size(), 1);
  // Complaint 2 was completed, so the click has to write false for it.
  EXPECT_EQ(f.completedWrites[0], qMakePair(qint64(2), false));
}

TEST(BodyMapPicture, MarksShowTheRedSilhouetteOnlyOnTheBody) {
  const QSize size(364, 500);
  BodyMapLook look{QColor(Qt::white), QColor(0xC3, 0x4A, 0x36), 18};
  // A stroke across the front's chest and one far outside the body.
  const StrokePoints marks{pt(0.22, 0.30), pt(0.28, 0.30), std::nullopt, pt(0.02, 0.02), pt(0.05, 0.02)};
  const QImage image = bodyMapImage(size, marks, look);
  EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
  // Takes fractions of the picture, the same units as the strokes: 0.25 and 0.30 give pixel 91,
  // 150 in the 364 by 500 image.
  const auto at = [&](double x, double y) { return image.pixelColor(int(x * size.width()), int(y * size.height())); };
  EXPECT_EQ(at(0.25, 0.30).rgb(), look.marked.rgb()) << "marked body";
  EXPECT_EQ(at(0.25, 0.30).alpha(), 255);
  // Pixel 91, 200 lies on the body 50 pixels below the stroke and must keep the plain body colour.
  EXPECT_EQ(at(0.25, 0.40).rgb(), QColor(Qt::white).rgb()) << "unmarked body";
  EXPECT_EQ(at(0.035, 0.02).alpha(), 0) << "a mark beside the body stays invisible";
  // The same spot without marks is white, which shows that the colour checked above comes from the
  // stroke.
  EXPECT_EQ(bodyMapImage(size, {}, look).pixelColor(int(0.25 * 364), 150).rgb(), QColor(Qt::white).rgb());
}

TEST(BodyMapCanvasWidget, ReportsDragsOnlyWhenEditable) {
  for (const bool editable : {true, false}) {
    StrokePoints reported;
    BodyMapCanvas::Params p;
    p.editable = editable;
    p.height = 500;
    p.onPoint = [&reported](const StrokePoint& point) { reported << point; };
    BodyMapCanvas canvas(std::move(p));
    // Only the height is given; the box takes its width from the picture's proportions.
    EXPECT_EQ(canvas.boxSize(), QSize(364, 500));
    const auto send = [&canvas](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
      QMouseEvent e(type, at, canvas.mapToGlobal(at), button, held, {});
      QApplication::sendEvent(&canvas, &e);
    };
    send(QEvent::MouseButtonPress, QPointF(91, 125), Qt::LeftButton, Qt::LeftButton);
    // A move event names no button of its own; the held left button is what makes it part of a
    // drag.
    send(QEvent::MouseMove, QPointF(182, 250), Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPointF(182, 250), Qt::LeftButton, Qt::NoButton);
    if (!editable) {
      EXPECT_TRUE(reported.isEmpty());
      continue;
    }
    // Press, move and release give two points and the closing separator. In the 364 by 500 box 91,
    // 125 is a quarter of both sides and 182, 250 is half; the tolerance allows for the rounded
    // box width.
    ASSERT_EQ(reported.size(), 3);
    EXPECT_NEAR(reported[0]->x(), 0.25, 0.01);
    EXPECT_NEAR(reported[0]->y(), 0.25, 0.01);
    EXPECT_NEAR(reported[1]->x(), 0.5, 0.01);
    EXPECT_FALSE(reported[2].has_value()) << "the drag's end closes the stroke";
  }
}

TEST(ComplaintsCard, SummarisesAndJoinsTheOpenMarks) {
  // With no complaints at all the summary is empty, not a count of zero.
  EXPECT_EQ(complaintsCardSummary({}), QString());
  EXPECT_EQ(complaintsCardSummary({complaint(1, false)}), QStringLiteral("1 aktive Beschwerde"));
  EXPECT_EQ(complaintsCardSummary({complaint(1, false), complaint(2, false), complaint(3, true)}),
            QStringLiteral("2 aktive Beschwerden · 1 abgeschlossen"));
  EXPECT_EQ(complaintsCardSummary({complaint(3, true)}), QStringLiteral("1 abgeschlossen"));
  const Json a = Json::parse(R"([[{"x":0.1,"y":0.1},{"x":0.2,"y":0.2}]])");
  const Json b = Json::parse(R"([[{"x":0.5,"y":0.5}]])");
  // Completed complaint 3 is left out, and complaint 2, which has no strokes, adds no second
  // separator. One separator stands between the marks of 1 and 4, so that no line joins them, and
  // none follows the last.
  EXPECT_EQ(complaintsCardMarks({complaint(1, false, a), complaint(2, false), complaint(3, true, b), complaint(4, false, b)}),
            (StrokePoints{pt(0.1, 0.1), pt(0.2, 0.2), std::nullopt, pt(0.5, 0.5)}));
}

TEST(ComplaintsCard, OpensTheComplaintsOrTheNewComplaintAndFindsMarksUnderTheMouse) {
  struct Case {
    const char* name;
    QList<PainArea> complaints;
    const char* route;
  };
  const Json chest = Json::parse(R"([[{"x":0.2,"y":0.3},{"x":0.3,"y":0.3}]])");
  // Only an empty list leads straight to the new complaint; a patient with nothing but completed
  // ones still gets the list.
  const Case cases[] = {
      {"no complaints", {}, "CreateComplaintRoute"},
      {"only completed ones", {complaint(1, true)}, "ComplaintsRoute"},
      {"open ones", {complaint(1, false, chest), complaint(2, false, chest)}, "ComplaintsRoute"},
  };
  for (const Case& c : cases) {
    StreamController<QList<PainArea>> rows{Replay::Latest};
    // The list is added before the card exists, so the card depends on the stream replaying it.
    rows.add(c.complaints);
    QStringList pushed;
    ComplaintsBodyMapCard::Params p;
    p.patientId = 4;
    p.complaints = rows.stream();
    p.pushRoute = [&pushed](const shell::RouteObject& r) { pushed << r.name; };
    ComplaintsBodyMapCard card(std::move(p));
    card.resize(420, 640);
    card.show();
    QCoreApplication::processEvents();
    card.openComplaints();
    EXPECT_EQ(pushed, QStringList{QString::fromUtf8(c.route)}) << c.name;
    if (c.complaints.size() == 2) {
      ASSERT_NE(card.picture(), nullptr);
      // The mark runs along y 150; the pointer is 10 pixels below it at x 90.9. That is still
      // within the 22 pixels at which a mark is hit, so the card need not be touched exactly on
      // the stroke.
      const QPointF onMark = card.picture()->mapToGlobal(QPointF(0.25 * 363.6, 0.3 * 500 + 10));
      EXPECT_EQ(card.complaintsAt(onMark).size(), 2) << "two complaints at the same spot";
      card.showHoverTooltip(onMark);
      EXPECT_NE(card.tooltip(), nullptr);
      card.showHoverTooltip(card.picture()->mapToGlobal(QPointF(300, 480)));
      EXPECT_EQ(card.tooltip(), nullptr) << "away from every mark the tooltip goes";
      EXPECT_FALSE(card.showComplaintsDialog(card.picture()->mapToGlobal(QPointF(-5, 10)))) << "outside the picture";
    }
  }
}

// The mouse over a mark shows the body map's hover card beside the pointer
// with one line per complaint there; leaving every mark removes it.
TEST(ComplaintsCard, TheMouseOverAMarkShowsTheHoverCardBesideThePointer) {
  const Json chest = Json::parse(R"([[{"x":0.2,"y":0.3},{"x":0.3,"y":0.3}]])");
  StreamController<QList<PainArea>> rows{Replay::Latest};
  PainArea back = complaint(1, false, chest);
  back.description = QStringLiteral("Rücken");
  back.complaintDuration = QStringLiteral("3 Wochen");
  PainArea bare = complaint(2, false, chest);
  // A complaint without description still gets its own line in the hover card, with the substitute
  // text.
  bare.description = QString();
  rows.add({back, bare});
  ComplaintsBodyMapCard::Params p;
  p.patientId = 4;
  p.complaints = rows.stream();
  QWidget window;
  window.resize(480, 700);
  auto* card = new ComplaintsBodyMapCard(std::move(p), &window);
  card->resize(420, 640);
  window.show();
  QCoreApplication::processEvents();
  ASSERT_NE(card->picture(), nullptr);
  // Rounds to pixel 91, 160, because the hover card is later compared in whole pixels.
  const QPoint onMark = QPointF(0.25 * 363.6, 0.3 * 500 + 10).toPoint();
  // No button is held: hovering alone must bring up the card.
  QMouseEvent move(QEvent::MouseMove, QPointF(onMark), card->picture()->mapToGlobal(QPointF(onMark)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(card->picture(), &move);
  // The search starts at the window, as the hover card need not be a child of the complaints card.
  auto* hover = window.findChild<ui::BodyMapHoverCard*>();
  ASSERT_NE(hover, nullptr);
  EXPECT_TRUE(hover->isVisible());
  EXPECT_EQ(hover->lines(), (QStringList{QStringLiteral("Rücken · seit 3 Wochen"), QStringLiteral("Ohne Beschreibung")}));
  const QPoint pointerInWindow = card->picture()->mapTo(&window, onMark);
  // The card stands 14 pixels right of the pointer and 10 above it, measured in the window's
  // coordinates.
  EXPECT_EQ(hover->geometry().topLeft(), pointerInWindow + QPoint(14, -10));

  const QPoint away(300, 480);
  QMouseEvent leave(QEvent::MouseMove, QPointF(away), card->picture()->mapToGlobal(QPointF(away)), Qt::NoButton,
                    Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(card->picture(), &leave);
  QCoreApplication::processEvents();
  EXPECT_EQ(card->tooltip(), nullptr);
}

}  // namespace
}  // namespace tolvane::records
