// The practice's master data: the pure rules (address line, grid columns,
// checks in their order, the twenty-column update, the unsaved test, the
// postal-code table at each range edge), the card grid's placement, the
// editor's address take-over with a counting lookup, the save against the
// local backend, and the tab and the editor drawn offscreen for a look.
#include "practice/UsersPage.h"
#include "ui/layout/MasonryLayout.h"
#include "practice/masterdata/MasterDataRules.h"
#include "practice/masterdata/MasterDataTab.h"
#include "practice/masterdata/OfficeDetailViewModel.h"
#include "practice/masterdata/OfficeDetailPage.h"
#include "practice/masterdata/OfficeMasterDataForm.h"
#include "practice/settings/DocumentsTab.h"
#include "practice/settings/FormListTable.h"
#include "ui/text/TextComponents.h"
#include "ui/text/ThemedText.h"
#include "ui/buttons/Buttons.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/SectionTabHeader.h"

#include "../../data/tests/RepositoryFixture.h"
#include "PracticeShots.h"
#include "ui/tests/support/OfficeTest.h"
#include "ui/tests/support/RecordingToasts.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/PublicConfigService.h"
#include "data/sync/SyncManager.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/FormTextField.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Motion.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace tolvane::practice {
namespace {

using tolvane::testing::drainPostedEvents;

using tolvane::testing::await;
using tolvane::testing::runUntil;
using testing::RecordingToasts;
using testing::Shown;
using Field = MasterDataField;

// The practice name is filled in because a blank one is refused before any other check and would
// hide the case under test. Given values are written afterwards, so they may replace it. Every
// other field stays empty.
MasterDataTexts textsWith(std::initializer_list<std::pair<Field, const char*>> values) {
  MasterDataTexts t;
  t[std::size_t(indexOf(Field::name))] = QStringLiteral("Praxis Sonne");
  for (const auto& [f, v] : values) t[std::size_t(indexOf(f))] = QString::fromUtf8(v);
  return t;
}

// The comma stands only between a street part and a place part that both exist, so a lone city or
// a lone street carries no stray separator.
TEST(MasterDataRules, AddressLineLeavesOutEmptyParts) {
  EXPECT_EQ(masterDataAddressLine("Hauptstr.", "5", "12345", "Musterstadt"), "Hauptstr. 5, 12345 Musterstadt");
  EXPECT_EQ(masterDataAddressLine("", "", "", "Musterstadt"), "Musterstadt");
  EXPECT_EQ(masterDataAddressLine("Hauptstr.", "", "", ""), "Hauptstr.");
  EXPECT_EQ(masterDataAddressLine("", "", "", ""), "");
}

// Both limits belong to the wider layout: 700 already gives two columns and 1100 already gives
// three.
TEST(MasterDataRules, GridColumnsFollowTheWidth) {
  for (const auto& [width, columns] : std::vector<std::pair<int, int>>{{699, 1}, {700, 2}, {1099, 2}, {1100, 3}})
    EXPECT_EQ(masterDataColumnCount(width), columns) << width;
}

// Only the first failing check is reported. The cases fix the order: name, phone or fax, e-mail, a
// loaded practice, and only then the identifiers. Several cases break two rules at once, so
// swapping two checks changes the message and fails here.
TEST(MasterDataRules, ChecksComeInTheirOrderWithTheirToasts) {
  struct Case {
    MasterDataTexts texts;
    bool loaded;
    std::optional<MasterDataRefusal> expected;
  };
  // Three reasons to refuse meet in this case: a blank name, a broken e-mail and no loaded
  // practice. The name must win.
  MasterDataTexts blankName = textsWith({{Field::email, "kaputt"}});
  // Index 0 is the place of the name. A name of blanks counts as no name.
  blankName[0] = QStringLiteral("   ");
  // An empty expectation means that saving may go on. "1234 5678" has nine characters but eight
  // digits and is refused. The billing code and the tariff code belong together: "22" alone is
  // refused for the missing tariff code, "12345" alone for the missing billing code, and both
  // empty is fine. For 123456780 the digits 3 to 8, weighted 2 and 1 in turn with digit sums, give
  // 6+4+1+6+5+8 = 30, so the check digit is 0 and 123456789 fails.
  const std::vector<Case> cases = {
      {blankName, false, MasterDataRefusal{MasterDataToast::denied, "Bitte gib einen Praxisnamen ein."}},
      {textsWith({{Field::email, "kaputt"}}), false,
       MasterDataRefusal{MasterDataToast::denied, "Bitte eine gültige E-Mail-Adresse eingeben."}},
      {textsWith({{Field::email, "juergen@"}}), true,
       MasterDataRefusal{MasterDataToast::denied, "Bitte eine gültige E-Mail-Adresse eingeben."}},
      {textsWith({{Field::phoneNumber, "030 ABC xyz"}, {Field::email, "juergen@"}}), true,
       MasterDataRefusal{MasterDataToast::denied, "Bitte eine gültige Telefonnummer eingeben."}},
      {textsWith({{Field::fax, "Fax"}}), true,
       MasterDataRefusal{MasterDataToast::denied, "Bitte eine gültige Telefonnummer eingeben."}},
      {textsWith({{Field::phoneNumber, " 030 1234567 "}, {Field::fax, "030 1234568"}}), true, std::nullopt},
      {textsWith({{Field::ik, "12"}}), false,
       MasterDataRefusal{MasterDataToast::error, "Praxis konnte nicht gespeichert werden (keine Praxis geladen)."}},
      {textsWith({{Field::ik, "12345678"}}), true,
       MasterDataRefusal{MasterDataToast::warning, "Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."}},
      {textsWith({{Field::ik, "1234567890"}}), true,
       MasterDataRefusal{MasterDataToast::warning, "Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."}},
      {textsWith({{Field::ik, "1234 5678"}}), true,
       MasterDataRefusal{MasterDataToast::warning, "Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."}},
      {textsWith({{Field::gkvBillingCode, "22"}}), true,
       MasterDataRefusal{MasterDataToast::denied, "Das Tarifkennzeichen besteht aus genau 5 Ziffern."}},
      {textsWith({{Field::gkvTariffCode, "12345"}}), true,
       MasterDataRefusal{MasterDataToast::denied, "Der Abrechnungscode besteht aus genau 2 Ziffern (z. B. 22)."}},
      {textsWith({{Field::ik, "461234567"}}), true,
       MasterDataRefusal{MasterDataToast::warning, "Das Institutionskennzeichen (IK) ist ungültig: Die Prüfziffer stimmt nicht."}},
      {textsWith({{Field::ik, "123456789"}}), true,
       MasterDataRefusal{MasterDataToast::warning, "Das Institutionskennzeichen (IK) ist ungültig: Die Prüfziffer stimmt nicht."}},
      {textsWith({{Field::invoiceIban, "DE89370400440532013001"}}), true,
       MasterDataRefusal{MasterDataToast::warning, "Bitte eine gültige IBAN eingeben (Länge oder Prüfziffer stimmt nicht)."}},
      {textsWith({{Field::invoiceIban, "DE89 3704 0044 0532 0130"}}), true,
       MasterDataRefusal{MasterDataToast::warning, "Bitte eine gültige IBAN eingeben (Länge oder Prüfziffer stimmt nicht)."}},
      {textsWith({{Field::ik, " 123456780 "}, {Field::gkvBillingCode, "22"}, {Field::gkvTariffCode, "12345"}, {Field::email, "a@b.de"},
                  {Field::invoiceIban, " DE89 3704 0044 0532 0130 00 "}}),
       true, std::nullopt},
      {textsWith({}), true, std::nullopt},
  };
  // The number in a failure message counts from 0 in the list above.
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(masterDataRefusal(cases[i].texts, cases[i].loaded), cases[i].expected) << "case " << i;
}

TEST(MasterDataRules, TheUpdateCarriesTwentyColumns) {
  // The update only trims and converts. 123456789 has a wrong check digit and still passes
  // through, so masterDataRefusal() has to run before this result is written.
  Json fields = masterDataUpdate(textsWith({{Field::zip, " 10115 "}, {Field::street, "  "}, {Field::fax, " "}, {Field::ik, "123456789 "}}));
  // The size is read before any column, because operator[] on a non-const Json inserts a missing
  // key as null. Looking up an absent column first would raise the count.
  EXPECT_EQ(fields.size(), 20u);
  // The state is not typed by anyone. It is derived from the trimmed postal code, here 10115.
  EXPECT_EQ(fields["federal_state"], Json("BE"));
  EXPECT_EQ(fields["zip"], Json("10115"));
  EXPECT_EQ(fields["street"], Json(""));       // empty text stays text
  EXPECT_EQ(fields["phone_number"], Json(""));
  EXPECT_TRUE(fields["fax"].is_null());         // empty means not given
  EXPECT_TRUE(fields["invoice_vat_id"].is_null());
  EXPECT_TRUE(fields["google_maps_url"].is_null());
  EXPECT_EQ(fields["ik"], Json("123456789"));
  // No state belongs to 05000, so the column becomes null and the postal code alone does not stop
  // the update.
  EXPECT_TRUE(masterDataUpdate(textsWith({{Field::zip, "05000"}}))["federal_state"].is_null());
}

TEST(MasterDataRules, BlanksAtTheEndAreNoChange) {
  Office office;
  office.id = 1;
  office.name = QStringLiteral("Praxis Sonne");
  office.city = QStringLiteral("Berlin ");
  // The blank at the end matters. The texts come from this very office and nothing was typed, yet
  // the office counts as changed, because the stored "12345 " is compared untrimmed. The city's
  // stored blank makes no difference, as the check after the correction shows.
  office.gkvTariffCode = QStringLiteral("12345 ");
  MasterDataTexts typed = masterDataTextsOf(office);
  EXPECT_TRUE(masterDataDiffers(office, typed)) << "the stored tariff code is compared as it is";
  office.gkvTariffCode = QStringLiteral("12345");
  typed = masterDataTextsOf(office);
  typed[std::size_t(indexOf(Field::name))] += QStringLiteral("  ");
  // The office has no fax number. Typing a blank into an absent value is no change either.
  typed[std::size_t(indexOf(Field::fax))] = QStringLiteral(" ");
  EXPECT_FALSE(masterDataDiffers(office, typed));
  typed[std::size_t(indexOf(Field::invoiceIban))] = QStringLiteral("DE02");
  EXPECT_TRUE(masterDataDiffers(office, typed));
}

// Each range is tested at its first and last code, so a limit moved by one is noticed. nullptr
// stands for a code without a state, such as the gap from 14200 to 14399 between BE and BB.
TEST(MasterDataRules, PostalCodesPlaceTheirStateAtEveryRangeEdge) {
  const std::vector<std::pair<const char*, const char*>> edges = {
      {"10000", "BE"}, {"14199", "BE"}, {"14200", nullptr}, {"14399", nullptr}, {"14400", "BB"}, {"16999", "BB"},
      {"00999", nullptr}, {"01000", "SN"}, {"02999", "SN"}, {"03000", "BB"}, {"03999", "BB"}, {"04000", "SN"},
      {"04999", "SN"}, {"05000", nullptr}, {"05999", nullptr}, {"06000", "ST"}, {"06999", "ST"}, {"07000", "TH"},
      {"07999", "TH"}, {"08000", "SN"}, {"09999", "SN"}, {"17000", "MV"}, {"19999", "MV"}, {"20000", "HH"},
      {"22999", "HH"}, {"23000", "SH"}, {"25999", "SH"}, {"26000", "NI"}, {"27999", "NI"}, {"28000", "HB"},
      {"28999", "HB"}, {"29000", "NI"}, {"31999", "NI"}, {"32000", "NW"}, {"33999", "NW"}, {"34000", "HE"},
      {"36999", "HE"}, {"37000", "NI"}, {"38999", "NI"}, {"39000", "ST"}, {"39999", "ST"}, {"40000", "NW"},
      {"53999", "NW"}, {"54000", "RP"}, {"56999", "RP"}, {"57000", "NW"}, {"59999", "NW"}, {"60000", "HE"},
      {"65999", "HE"}, {"66000", "SL"}, {"66999", "SL"}, {"67000", "RP"}, {"67999", "RP"}, {"68000", "BW"},
      {"79999", "BW"}, {"80000", "BY"}, {"87999", "BY"}, {"88000", "BW"}, {"89999", "BW"}, {"90000", "BY"},
      {"97999", "BY"}, {"98000", "TH"}, {"99999", "TH"}, {"D-10115", "BE"}, {" 10 115 ", "BE"}, {"1011", nullptr},
      {"101155", nullptr}};
  // The last entries show how the input is read: everything but digits is dropped, so "D-10115"
  // and " 10 115 " both become 10115. Exactly five digits must remain, so 1011 and 101155 have no
  // state.
  for (const auto& [zip, code] : edges) {
    const std::optional<QString> got = federalStateCodeForZip(QString::fromLatin1(zip));
    if (code) {
      EXPECT_EQ(got, std::optional<QString>(QString::fromLatin1(code))) << zip;
    } else {
      EXPECT_FALSE(got) << zip << " gave " << got.value_or(QString()).toStdString();
    }
  }
  EXPECT_FALSE(federalStateCodeForZip(std::nullopt));
}

// A card with a known height. The layout has nothing else to go by, which makes the positions in
// the test below computable by hand.
class FixedHeight : public QWidget {
 public:
  explicit FixedHeight(int h) : h_(h) {}
  QSize sizeHint() const override { return {100, h_}; }
 private:
  int h_;
};

// At width 800 there are two columns of (800 - 16) / 2 = 392. The first card fills column 0 down
// to 116 with the gap, the next two fill column 1 to 132, so the fourth goes to column 0 at y =
// 116 and ends at 166, the height of the whole grid.
TEST(MasonryLayoutTest, EachCardGoesIntoTheShortestColumn) {
  QWidget host;
  auto* grid = new ui::MasonryLayout(masterDataColumnCount, 16, &host);
  // The host owns the grid, and the cards become its children when they are added, so nothing is
  // deleted by hand.
  for (int h : {100, 50, 50, 50}) grid->addWidget(new FixedHeight(h));
  grid->setGeometry(QRect(0, 0, 800, 1000));
  EXPECT_EQ(grid->placedColumns(), (QList<int>{0, 1, 1, 0}));
  EXPECT_EQ(grid->itemAt(3)->geometry(), QRect(0, 116, 392, 50));
  EXPECT_EQ(grid->heightForWidth(800), 166);
  grid->setGeometry(QRect(0, 0, 699, 1000));
  EXPECT_EQ(grid->placedColumns(), (QList<int>{0, 0, 0, 0}));
  grid->setGeometry(QRect(0, 0, 1100, 1000));
  // With three columns the fourth card finds columns 1 and 2 equally high. On a tie the column
  // further left wins.
  EXPECT_EQ(grid->placedColumns(), (QList<int>{0, 1, 2, 1}));
}

// The lookup function counted: a locality request answers one place of
// the asked code ("Berlin" for 10115), a street request two equal names.
struct CountingLookup {
  int localityRequests = 0;
  int streetRequests = 0;
  ui::FunctionInvoker invoker() {
    // This lambda is no coroutine itself. It hands the pointer and the body to a static one, whose
    // parameters are copied into the coroutine frame. If the lambda were the coroutine, its
    // capture would be gone once the lambda object was destroyed.
    return [this](QString, std::optional<Json> body) { return call(this, body.value_or(Json())); };
  }
  static QCoro::Task<FunctionResponse> call(CountingLookup* self, Json body) {
    FunctionData d;
    // The body's type decides which counter rises. The counters rise before the answer is made, so
    // a test can wait for the request and then drain the events that deliver its answer.
    if (body["type"] == "locality") {
      ++self->localityRequests;
      const std::string code = body["postal_code"].get<std::string>();
      d.json = Json{{"ok", true},
                    {"results", Json::array({Json{{"postalCode", code},
                                                  {"name", code == "10115" ? "Berlin" : "Ort " + code},
                                                  {"municipality", Json{{"key", "1"}}}}})}};
    } else {
      ++self->streetRequests;
      d.json = Json{{"ok", true}, {"results", Json::array({Json{{"name", "Invalidenstraße"}}, Json{{"name", "Invalidenstraße"}}})}};
    }
    // Nothing is awaited here, so the answer is complete as soon as the call returns.
    co_return FunctionResponse{200, d};
  }
};

// Runs the editor against the local backend for saving, but against the counting lookup for
// addresses. Only the number and timing of lookups can thus be checked exactly.
class MasterDataTest : public tolvane::testing::OfficeTest {
 protected:
  void SetUp() override {
    // A fatal failure inside openOffice() would only leave that function. The macro makes SetUp()
    // stop as well, so no test body runs without an office.
    ASSERT_NO_FATAL_FAILURE(openOffice());
    // The override holds for the whole process. TearDown() takes it back so that later tests see
    // the ordinary setting.
    ui::setReduceMotionOverride(true);
  }
  void TearDown() override { ui::setReduceMotionOverride(std::nullopt); }
  // Returns a copy which a test may change freely without touching the stored practice. It needs a
  // loaded practice, since the result of currentOffice() is dereferenced unchecked.
  Office stored() {
    Office o = *offices().currentOffice();
    return o;
  }
  // The editor keeps an invoker that points to the fixture's lookup, and its context is the
  // fixture's widget. Both outlive it, because the tests hold the editor in a local variable.
  std::unique_ptr<OfficeDetailViewModel> editor(Office office, std::optional<QString> focus = std::nullopt) {
    OfficeDetailViewModel::Hooks hooks;
    hooks.address = std::make_shared<ui::AddressService>(lookup.invoker(), std::chrono::milliseconds(1));
    auto vm = std::make_unique<OfficeDetailViewModel>(locator, std::move(office), std::move(focus), hooks);
    vm->setContext(&pageWidget);
    return vm;
  }
  CountingLookup lookup;
  QWidget pageWidget;
};

TEST_F(MasterDataTest, ANewPostalCodeFillsTheCityOnceAndTheSameCodeAgainStartsNoLookup) {
  Office office = stored();
  office.zip = QStringLiteral("80331");
  office.city = QStringLiteral("München");
  auto vm = editor(office);
  std::optional<MasterDataField> focused;
  vm->onFocusRequest = [&](MasterDataField f) { focused = f; };
  drainPostedEvents();
  EXPECT_EQ(lookup.localityRequests, 0) << "opening the page starts no lookup";

  // The blank at the end is part of the test. The take-over writes the clean "10115" back into the
  // field, which changes the text a second time. That change must be recognised as the same code,
  // or each answer would start the next lookup.
  vm->field(Field::zip).setText(QStringLiteral("10115 "));
  ASSERT_TRUE(runUntil([&] { return vm->field(Field::city).text() == QStringLiteral("Berlin"); }));
  EXPECT_EQ(vm->field(Field::zip).text(), QStringLiteral("10115"));
  // With the city filled in, the next thing to type is the street, so the focus is sent there.
  EXPECT_EQ(focused, Field::street);
  drainPostedEvents();
  EXPECT_EQ(lookup.localityRequests, 1) << "writing the code back is no new lookup";

  // Streets of the taken-over locality, one entry per name.
  vm->field(Field::street).setText(QStringLiteral("Inv"));
  ASSERT_TRUE(runUntil([&] { return !vm->state().streetSuggestions.isEmpty(); }));
  EXPECT_EQ(vm->state().streetSuggestions, (QList<ui::StreetSuggestion>{{QStringLiteral("Invalidenstraße")}}));
  // Choosing a street closes the suggestions and moves on to the house number. Writing the name
  // into the field must not open a new list.
  vm->selectStreet(vm->state().streetSuggestions.first());
  EXPECT_EQ(vm->field(Field::street).text(), QStringLiteral("Invalidenstraße"));
  EXPECT_TRUE(vm->state().streetSuggestions.isEmpty());
  EXPECT_EQ(focused, Field::houseNumber);
}

// The look-up answers after the user went on into "Ort": what is typed
// there stays, and the focus stays where the user types.
TEST_F(MasterDataTest, AnAnswerArrivingWhileTheCityIsTypedLeavesItAsTyped) {
  Office office = stored();
  office.zip = QStringLiteral("80331");
  office.city = QStringLiteral("München");
  auto vm = editor(office);
  std::optional<MasterDataField> focused;
  vm->onFocusRequest = [&](MasterDataField f) { focused = f; };
  vm->field(Field::zip).setText(QStringLiteral("10115"));
  // Typed before the event loop has run, so the answer meets a city that is no longer the one the
  // lookup started with. Only an untouched city may be replaced.
  vm->field(Field::city).setText(QStringLiteral("Ber"));
  ASSERT_TRUE(runUntil([&] { return lookup.localityRequests >= 1; }));
  drainPostedEvents();
  EXPECT_EQ(vm->field(Field::city).text(), QStringLiteral("Ber"));
  // Moving the focus now would pull the user out of the city field in the middle of a word.
  EXPECT_NE(focused, Field::street);
}

TEST_F(MasterDataTest, TypingTheStoredPostalCodeAgainKeepsTheCity) {
  Office office = stored();
  office.zip = QStringLiteral("10115");
  office.city = QStringLiteral("Berlin-Mitte");
  auto vm = editor(office);
  // The incomplete code in between makes the second text a real change, so the lookup does run.
  // Its answer is "Berlin", but the code equals the stored one and the more precise "Berlin-Mitte"
  // stays.
  vm->field(Field::zip).setText(QStringLiteral("1011"));
  vm->field(Field::zip).setText(QStringLiteral("10115"));
  // Waiting for the request keeps the test honest: the city must survive an answer, not merely the
  // lack of one.
  ASSERT_TRUE(runUntil([&] { return lookup.localityRequests >= 1; }));
  drainPostedEvents();
  EXPECT_EQ(vm->field(Field::city).text(), QStringLiteral("Berlin-Mitte"));
}

TEST_F(MasterDataTest, SavingWritesTheColumnsAndTheStateCodeToTheBackend) {
  auto vm = editor(stored());
  EXPECT_FALSE(vm->hasUnsavedChanges());
  // The blanks around the name must be gone in the stored row, while the emptied fax field must
  // arrive as null.
  vm->field(Field::name).setText(QStringLiteral(" Praxis am Park "));
  vm->field(Field::zip).setText(QStringLiteral("10115"));
  vm->field(Field::fax).setText(QString());
  vm->field(Field::invoiceIban).setText(QStringLiteral("DE02120300000000202051"));
  EXPECT_TRUE(vm->hasUnsavedChanges());
  LogCapture logs;
  EXPECT_TRUE(await(vm->save()));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Praxis erfolgreich gespeichert."}));
  // Read from the backend itself. The local copy follows only after more events, which is why the
  // name is awaited separately below.
  const Json row = backendRow(QStringLiteral("office"), office());
  EXPECT_EQ(row["name"], Json("Praxis am Park"));
  EXPECT_EQ(row["federal_state"], Json("BE"));
  EXPECT_TRUE(row["fax"].is_null());
  ASSERT_TRUE(runUntil([&] { return offices().currentOffice()->name == QStringLiteral("Praxis am Park"); }));
  // Bank details must not reach the log, not even on a successful save.
  EXPECT_FALSE(logs.contains(QStringLiteral("DE02120300000000202051")));
}

TEST_F(MasterDataTest, ARefusedOrFailedSaveWritesNothingAndSaysSo) {
  auto vm = editor(stored());
  vm->field(Field::ik).setText(QStringLiteral("12345678"));
  const Result<void> refused = await(vm->save());
  ASSERT_FALSE(refused);
  // The error carries the same sentence as the toast, so a caller can show or test it without
  // knowing the toast.
  EXPECT_EQ(refused.error(),
            Error::refused(QStringLiteral("Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen.")));
  EXPECT_EQ(toasts->last(), (Shown{"warning", "Das Institutionskennzeichen (IK) muss aus genau 9 Ziffern bestehen."}));

  Office other = stored();
  other.id = 999999;  // no such row: nothing is updated
  auto missing = editor(other);
  // The update of a row that does not exist changes nothing. This must be reported as a failure,
  // as the user would otherwise believe the data to be stored.
  const Result<void> failed = await(missing->save());
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind, ErrorKind::internal);
  EXPECT_EQ(toasts->last(), (Shown{"error", "Fehler beim Speichern der Praxis."}));

  auto none = std::make_unique<OfficeDetailViewModel>(locator, std::nullopt, std::nullopt);
  none->setContext(&pageWidget);
  EXPECT_FALSE(none->hasUnsavedChanges());
  // The name is needed to get past the first check. Without it the refusal would be about the
  // blank name and not about the missing practice.
  none->field(Field::name).setText(QStringLiteral("X"));
  EXPECT_FALSE(await(none->save()));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Praxis konnte nicht gespeichert werden (keine Praxis geladen)."}));
}

TEST_F(MasterDataTest, ASecondSaveWhileOneRunsIsIgnored) {
  auto vm = editor(stored());
  vm->field(Field::city).setText(QStringLiteral("Potsdam"));
  // The task runs up to its first suspension when it is created, so saving() is already true
  // before anything is awaited.
  QCoro::Task<Result<void>> first = vm->save();
  EXPECT_TRUE(vm->saving());
  const Result<void> second = await(vm->save());
  ASSERT_FALSE(second);
  // The ignored save still returns an error, so its caller cannot take it for a success. It shows
  // no toast of its own, and the success toast appears once.
  EXPECT_EQ(second.error().kind, ErrorKind::cancelled);
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_EQ(std::count(toasts->shown.begin(), toasts->shown.end(), Shown{"info", "Praxis erfolgreich gespeichert."}), 1);
}

TEST_F(MasterDataTest, LeavingTheEditorAsksOnlyWhileAValueDiffers) {
  OfficeDetailPage page(locator, stored(), std::nullopt);
  page.show();
  drainPostedEvents();
  // Without a requested field the editor opens with the focus in the practice name.
  EXPECT_TRUE(runUntil([&] { return page.focusWidget() == page.form()->textField(Field::name)->input(); }));
  EXPECT_TRUE(ui::askPopCheck(&page));
  page.model().field(Field::name).setText(page.model().field(Field::name).text() + QStringLiteral("   "));
  EXPECT_TRUE(ui::askPopCheck(&page)) << "blanks at the end are no change";
  EXPECT_EQ(page.guard()->pendingQuestion(), nullptr);
  page.model().field(Field::invoiceBic).setText(QStringLiteral("BYLADEM1001"));
  // false holds the page back and leaves a question pending. The checks above returned true
  // without any question, because trailing blanks do not count.
  EXPECT_FALSE(ui::askPopCheck(&page));
  EXPECT_NE(page.guard()->pendingQuestion(), nullptr);
}

TEST_F(MasterDataTest, ThePrivatePracticeFormHasNoStatutoryIdentifiersAndFieldsOpenTheEditor) {
  Office office = stored();
  office.insuranceScope = QStringLiteral("private_only");
  // The form receives bare pointers to these controllers. They are declared before it and so are
  // destroyed after it.
  std::array<ui::TextController, kMasterDataFieldCount> controllers;
  controllers[std::size_t(indexOf(Field::street))].setText(QStringLiteral("Hauptstr."));
  controllers[std::size_t(indexOf(Field::city))].setText(QStringLiteral("Musterstadt"));
  QStringList opened;
  MasterDataFormParams p;
  p.office = std::make_shared<const Office>(office);
  for (int i = 0; i < kMasterDataFieldCount; ++i) p.fields[std::size_t(i)] = &controllers[std::size_t(i)];
  p.onEdit = [&] { opened << "edit"; };
  p.onEditVatId = [&] { opened << "vat"; };
  OfficeMasterDataForm form(std::move(p));
  // A practice that bills privately has neither the IK nor the tariff code in its form, so field()
  // returns null for them. The VAT number stays. Code that asks for a field by name has to allow
  // for null.
  EXPECT_EQ(form.field(Field::ik), nullptr);
  EXPECT_EQ(form.field(Field::gkvTariffCode), nullptr);
  EXPECT_NE(form.field(Field::invoiceVatId), nullptr);
  ASSERT_NE(form.addressRow(), nullptr);
  form.resize(800, 900);
  form.show();
  drainPostedEvents();
  // The press and the release go straight to the given widget, without a search for what lies
  // under the pointer. On release the set of held buttons is already empty, as with a real click.
  const auto click = [](QWidget* w) {
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
  };
  click(form.field(Field::invoiceVatId));
  click(form.addressRow());
  click(form.field(Field::email));
  // The VAT number has a callback of its own. The address row and the e-mail field share the
  // general one.
  EXPECT_EQ(opened, (QStringList{"vat", "edit", "edit"}));
}

TEST_F(MasterDataTest, TheTabAndTheEditorAsTheUserSeesThem) {
  Json fields = Json{{"name", "Praxis Sonne"}, {"street", "Hauptstr."}, {"house_number", "5"}, {"zip", "12345"},
                     {"city", "Musterstadt"}, {"email", "info@praxis-sonne.de"}, {"phone_number", "030 1234567"},
                     {"invoice_iban", "DE02120300000000202051"}, {"ik", "123456780"}};
  // Stored through the repository before the page is built. The page still shows it only after its
  // streams have delivered, hence the two waits below.
  ASSERT_TRUE(await(offices().updateOffice(office(), fields)));
  OfficePage page(locator);
  page.resize(1200, 900);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.masterDataTab() && page.masterDataTab()->form(); }));
  ASSERT_TRUE(runUntil([&] { return page.state().office && page.state().office->name == QStringLiteral("Praxis Sonne"); }));
  shootPractice(page, QStringLiteral("masterdata-tab.png"));
  // The four cards of the form ("Bilder" last), the meetings card and the
  // reception desk's two ("Praxis-QR-Code", "Thekendisplay").
  EXPECT_EQ(page.masterDataTab()->form()->grid()->placedColumns().size(), 7);
  EXPECT_TRUE(page.masterDataTab()->form()->practiceImageTile());
  EXPECT_TRUE(page.masterDataTab()->meetingsCard());

  // The field to focus is given by its name as text. The editor must turn it into the VAT field
  // and put the focus there instead of into the practice name.
  OfficeDetailPage editorPage(locator, stored(), QStringLiteral("invoiceVatId"));
  editorPage.resize(1200, 900);
  editorPage.show();
  drainPostedEvents();
  ASSERT_NE(editorPage.form()->textField(Field::invoiceVatId), nullptr);
  EXPECT_TRUE(runUntil([&] { return editorPage.focusWidget() == editorPage.form()->textField(Field::invoiceVatId)->input(); }));
  shootPractice(editorPage, QStringLiteral("masterdata-editor.png"));
  editorPage.model().field(Field::city).setText(QStringLiteral("Musterstadt  "));
  EXPECT_FALSE(editorPage.model().hasUnsavedChanges());
}

// The number of tabs depends on whether the window is wider than high. At 1200 by 800 there are
// four, at 700 by 900 only the two form lists. The panel is replaced on a change, so a pointer
// from tab->panel() must not be kept across a resize.
TEST_F(MasterDataTest, TheDocumentsTabFollowsTheWindowsShapeAndCreatesFormsOfItsKind) {
  OfficeViewModel viewModel(locator);
  QList<AnamnesisFormKind> opened;
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* tab = new DocumentsTab(viewModel, [&](QWidget*, AnamnesisFormKind kind) { opened << kind; }, &window);
  column->addWidget(tab);
  window.resize(1200, 800);
  window.show();
  drainPostedEvents();
  ASSERT_NE(tab->panel(), nullptr);
  EXPECT_EQ(tab->panel()->objectName(), QStringLiteral("dokumente-tabs-4"));
  EXPECT_EQ(tab->panel()->params().tabKeys.first(), QStringLiteral("druckvorlagen"));
  EXPECT_NE(tab->actionButton(QStringLiteral("druckvorlagen")), nullptr);  // "Dokument hochladen"
  shootPractice(window, QStringLiteral("documents-tab.png"));

  // Higher than wide: only the two form lists, in a panel built afresh.
  QPointer<ui::BackdropTabHeader> wide = tab->panel();
  window.resize(700, 900);
  drainPostedEvents();
  EXPECT_EQ(tab->panel()->objectName(), QStringLiteral("dokumente-tabs-2"));
  EXPECT_EQ(tab->panel()->params().tabKeys, (QStringList{"anamnesebogen", "untersuchungsbogen"}));
  // The old panel is removed by a deferred deletion, which this call carries out explicitly. Only
  // then does the guarded pointer become null.
  drainPostedEvents(tolvane::testing::Deletions::run);
  EXPECT_TRUE(wide.isNull());

  for (const char* key : {"anamnesebogen", "untersuchungsbogen"}) {
    // The buttons are looked up anew because those of the wide panel went away with it. Each must
    // pass on the kind of its own list.
    auto* button = qobject_cast<ui::AppButton*>(tab->actionButton(QString::fromLatin1(key)));
    ASSERT_NE(button, nullptr) << key;
    button->click();
  }
  EXPECT_EQ(opened, (QList<AnamnesisFormKind>{AnamnesisFormKind::anamnesis, AnamnesisFormKind::examination}));
}

// A free function with the question taken by value, so the text lives in the coroutine frame. The
// answer is a pointer and is read when the coroutine runs, which lets the test change its mind
// between two presses.
QCoro::Task<bool> recordedAnswer(QStringList* asked, const bool* answer, QString question) {
  asked->append(question);
  co_return *answer;
}

// The second cell counts the entries in the stored JSON, two here. Unreadable JSON counts as 0 and
// must not break the row. Only the anamnesis kind shows a default type, with "-" when there is
// none.
TEST(FormListTable, CellsByKind) {
  AnamnesisForm form;
  form.name = QStringLiteral("Erstaufnahme");
  form.fields = QStringLiteral(R"([{"id":"a","label":"Beruf"},{"id":"b","label":"Sport"}])");
  struct Case {
    const char* name;
    std::optional<QString> defaultType;
    QString fields;
    AnamnesisFormKind kind;
    QStringList cells;
  };
  const QList<Case> cases = {
      {"no default", std::nullopt, form.fields, AnamnesisFormKind::anamnesis, {"Erstaufnahme", "2", "-"}},
      {"a default", QStringLiteral("heilpraktiker"), form.fields, AnamnesisFormKind::anamnesis,
       {"Erstaufnahme", "2", label(AppointmentType::heilpraktiker)}},
      {"unreadable fields", std::nullopt, QStringLiteral("{kaputt"), AnamnesisFormKind::anamnesis,
       {"Erstaufnahme", "0", "-"}},
      {"examination: no default column", QStringLiteral("heilpraktiker"), form.fields, AnamnesisFormKind::examination,
       {"Erstaufnahme", "2"}},
  };
  for (const Case& c : cases) {
    AnamnesisForm f = form;
    f.defaultForType = c.defaultType;
    f.fields = c.fields;
    EXPECT_EQ(formListCells(f, c.kind), c.cells) << c.name;
  }
  // One column more than the text cells above, 2 + 1 and 3 + 1. The rows end in a cell that can be
  // pressed to delete.
  EXPECT_EQ(formListColumns(AnamnesisFormKind::examination).size(), 3);
  EXPECT_EQ(formListColumns(AnamnesisFormKind::anamnesis).size(), 4);
}

TEST_F(MasterDataTest, TheFormListsOpenTheirFormsAndDeleteAfterAsking) {
  OfficeViewModel viewModel(locator);
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* tab = new DocumentsTab(viewModel, {}, &window);
  QStringList opened;
  tab->setOpenStoredForm([&](QWidget*, const AnamnesisForm& f) { opened << f.name; });
  column->addWidget(tab);
  window.resize(1200, 800);
  window.show();
  drainPostedEvents();
  FormListTable* list = tab->formList(AnamnesisFormKind::anamnesis);
  ASSERT_NE(list, nullptr);
  ASSERT_NE(list->rows().emptyLine(), nullptr);
  auto* empty = qobject_cast<ui::IconMessage*>(list->rows().emptyLine());
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->text()->text(),
            QStringLiteral("Noch keine ") + pluralLabel(AnamnesisFormKind::anamnesis) + QStringLiteral("."));
  // The empty state stands in place of the table: no column titles above it.
  auto* header = list->findChild<ui::ListTableHeader*>();
  ASSERT_NE(header, nullptr);
  // isHidden() asks for the header's own state. isVisible() would also be false just because the
  // list stands in a tab that is not open, and would prove nothing.
  EXPECT_TRUE(header->isHidden());

  OfficeState state;
  AnamnesisForm a;
  a.id = 7;
  a.name = QStringLiteral("Erstaufnahme");
  state.anamnesisForms = {a};
  tab->setState(state);
  ASSERT_EQ(list->rows().rows().size(), 1);
  EXPECT_FALSE(header->isHidden());
  // The row's callback is called directly, so the list need not be on screen.
  list->rows().rows()[0]->params().onTap();
  EXPECT_EQ(opened, QStringList{"Erstaufnahme"});

  QStringList asked;
  QList<AnamnesisForm> deleted;
  FormListHooks hooks;
  hooks.deleteForm = [&](AnamnesisForm f) { deleted << f; };
  bool answer = false;
  hooks.confirmDelete = [&asked, &answer](QWidget*, QString title, QString message) {
    return recordedAnswer(&asked, &answer, title + QStringLiteral(" | ") + message);
  };
  // A table of its own with recording hooks, apart from the one in the tab. Its question can be
  // answered without a dialog.
  FormListTable own(AnamnesisFormKind::examination, hooks);
  own.setForms({a});
  // The last cell of a row holds the delete action. The answer comes through a coroutine, so the
  // events are drained before the result is looked at.
  own.rows().rows()[0]->params().cells.last().onPressed();
  drainPostedEvents();
  EXPECT_TRUE(deleted.isEmpty()) << "Abbrechen deletes nothing";
  answer = true;
  own.rows().rows()[0]->params().cells.last().onPressed();
  drainPostedEvents();
  ASSERT_EQ(deleted.size(), 1);
  EXPECT_EQ(deleted[0].id, 7);
  EXPECT_EQ(asked.first(), label(AnamnesisFormKind::examination) +
                               QStringLiteral(" löschen | Bogen \"Erstaufnahme\" wirklich löschen?"));
  // Index 2 is the anamnesis list with its one form, index 3 the examination list, which is still
  // empty.
  tab->panel()->views()->setCurrentIndex(2);
  drainPostedEvents();
  shootPractice(window, QStringLiteral("documents-form-list.png"));
  tab->panel()->views()->setCurrentIndex(3);
  drainPostedEvents();
  shootPractice(window, QStringLiteral("documents-form-list-empty.png"));
}

TEST_F(MasterDataTest, TheConsentSubTabShowsTheLegalTextsOfTheState) {
  OfficeViewModel viewModel(locator);
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* tab = new DocumentsTab(viewModel, {}, &window);
  column->addWidget(tab);
  window.resize(1200, 800);
  window.show();
  drainPostedEvents();
  // The label is found once and read again after setState(), so it has to be updated in place.
  // Replacing it would leave this pointer dangling.
  auto* subtitle = tab->findChild<QLabel*>(QStringLiteral("legal-text-subtitle-einwilligung"));
  ASSERT_NE(subtitle, nullptr);
  EXPECT_EQ(subtitle->text(), QStringLiteral("Standardtext"));
  OfficeState state;
  OfficeDocument own;
  own.id = 1;
  own.type = QStringLiteral("einwilligung");
  own.content = QStringLiteral("Unsere Einwilligung");
  state.documents = {own};
  // Only the text whose type matches the document changes to "Eigener Text". The data protection
  // text keeps the standard one.
  tab->setState(state);
  EXPECT_EQ(subtitle->text(), QStringLiteral("Eigener Text"));
  EXPECT_EQ(tab->findChild<QLabel*>(QStringLiteral("legal-text-subtitle-datenschutz"))->text(),
            QStringLiteral("Standardtext"));
}

TEST_F(MasterDataTest, ThePrintTemplatesSubTabListsTheStatesPdfsNewestFirst) {
  OfficeViewModel viewModel(locator);
  QWidget window;
  auto* column = new QVBoxLayout(&window);
  auto* tab = new DocumentsTab(viewModel, {}, &window);
  column->addWidget(tab);
  window.resize(1280, 720);
  window.show();
  drainPostedEvents();
  EXPECT_NE(tab->findChild<QWidget*>(QStringLiteral("general-documents-empty")), nullptr);
  OfficeState state;
  // Documents 1 and 2 have a "general_" type and belong in the list. Document 3 is a consent and
  // must stay out although it is the newest. By date, 2 May comes before 1 May, so "Hausordnung"
  // precedes "Anfahrt".
  for (int i = 1; i <= 3; ++i) {
    OfficeDocument d;
    d.id = i;
    d.type = i == 3 ? QStringLiteral("einwilligung") : QStringLiteral("general_17000000000%1").arg(i);
    d.title = i == 1 ? QStringLiteral("Anfahrt") : QStringLiteral("Hausordnung");
    d.createdAt = DateTime::utc(2026, 5, i);
    state.documents << d;
  }
  tab->setState(state);
  // Running the deferred deletions removes widgets of the earlier state, so the search by name
  // below cannot find leftovers.
  drainPostedEvents(tolvane::testing::Deletions::run);
  QStringList titles;
  for (QLabel* title : tab->findChildren<QLabel*>(QStringLiteral("general-document-title"))) titles << title->text();
  EXPECT_EQ(titles, (QStringList{"Hausordnung", "Anfahrt"}));
  shootPractice(window, QStringLiteral("documents-print-templates.png"));
  // The consent sub-tab: the import, the signature requests, the texts.
  tab->panel()->views()->setCurrentIndex(1);
  for (int i = 0; i < 30; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  EXPECT_NE(tab->findChild<QWidget*>(QStringLiteral("consent-request-card")), nullptr);
  EXPECT_NE(tab->findChild<QWidget*>(QStringLiteral("practice-document-import-action")), nullptr);
  shootPractice(window, QStringLiteral("documents-consents.png"));
}

TEST_F(MasterDataTest, TheFloatingButtonOfATabOpenedLaterStandsAboveThePagesBarAndTakesTheClick) {
  OfficePage page(locator);
  page.resize(1184, 688);
  page.show();
  ASSERT_TRUE(runUntil([&] { return page.findChild<DocumentsTab*>() != nullptr; }));
  // Several rounds are needed because one event can post the next: data arrives, the page rebuilds
  // its tabs, and the new widgets are laid out.
  const auto settle = [] {
    for (int i = 0; i < 30; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      drainPostedEvents();
    }
  };
  settle();  // the practice row arrives and the page builds its tabs for it
  DocumentsTab* tab = nullptr;
  // Opens one tab after another until the documents tab is visible. The pointer is fetched again
  // after each step, since the page may have rebuilt its tabs in between.
  for (int i = 0; i < page.tabController()->tabCount(); ++i) {
    page.tabController()->animateTo(i);
    settle();
    tab = page.findChild<DocumentsTab*>();
    if (tab && tab->isVisible()) break;
  }
  ASSERT_TRUE(tab && tab->isVisible());
  tab->panel()->controller()->animateTo(int(tab->panel()->params().tabKeys.indexOf(QStringLiteral("anamnesebogen"))));
  settle();
  QWidget* button = tab->actionButton(QStringLiteral("anamnesebogen"));
  ASSERT_TRUE(button && button->isVisible());
  // childAt() returns the topmost widget at the middle of the button, the one a click would reach.
  // It may be a part inside the button, so a descendant counts as a hit too. Anything else would
  // be lying over the button.
  QWidget* hit = page.childAt(button->mapTo(&page, button->rect().center()));
  EXPECT_TRUE(hit == button || button->isAncestorOf(hit)) << (hit ? hit->metaObject()->className() : "nothing");
}

TEST_F(MasterDataTest, ThePracticesPublicConfigurationHidesTheBankTileAndTheRowsStatusesReachTheTiles) {
  // Changed in the backend directly, so the practice has to be loaded again before the local copy
  // knows of it.
  fx.backend().updateRow("office", office(),
                         Json{{"hide_bank_connection", true}, {"email_domain", "praxis-sonne.de"},
                              {"email_domain_status", "connected"}});
  ASSERT_TRUE(await(offices().loadOffice()).has_value());
  // The configuration arrives after the page was built.
  auto config = std::make_shared<PublicConfigService>(client);
  locator.registerSingleton<PublicConfigService>(config);
  OfficePage page(locator);
  page.resize(1200, 900);
  page.show();
  ASSERT_TRUE(runUntil([&] {
    return page.masterDataTab() && page.masterDataTab()->form() && page.masterDataTab()->form()->emailDomainTile() &&
           page.masterDataTab()->form()->emailDomainTile()->status().label == QStringLiteral("Verbunden");
  }));
  // The practice row already asks to hide the bank connection, but the tile stays until the public
  // configuration has been loaded.
  EXPECT_NE(page.masterDataTab()->form()->bankTile(), nullptr);
  await(config->load());
  ASSERT_TRUE(config->hideBankConnection());
  // The form is checked for null again because it can be rebuilt when the configuration arrives.
  // For the same reason the domain tile is fetched anew afterwards and not kept from before.
  ASSERT_TRUE(runUntil([&] { return page.masterDataTab()->form() && !page.masterDataTab()->form()->bankTile(); }));
  ASSERT_NE(page.masterDataTab()->form()->emailDomainTile(), nullptr);
  EmailDomainTile* domain = page.masterDataTab()->form()->emailDomainTile();
  ASSERT_NE(domain->senderLine(), nullptr);
  ASSERT_NE(domain->button(QStringLiteral("Domain entfernen")), nullptr);
  shootPractice(page, QStringLiteral("masterdata-tiles.png"));
}

// Tab walks the editor's fields in the address card's reading order, then
// the contact card's and the invoice card's, whatever column a card stands in.
TEST_F(MasterDataTest, TabWalksTheEditorsFieldsInTheirOrder) {
  OfficeDetailPage editorPage(locator, stored(), std::nullopt);
  editorPage.resize(1200, 900);
  editorPage.show();
  // QApplication::focusWidget() reports a widget only while one of the application's windows is
  // active.
  editorPage.activateWindow();
  drainPostedEvents();
  using F = Field;
  const QList<F> expected{F::name,          F::zip,          F::city,        F::street,         F::houseNumber,
                          F::email,         F::phoneNumber,  F::fax,         F::website,        F::googleMapsUrl,
                          F::invoiceOwnerName, F::invoiceTaxNumber, F::invoiceVatId, F::ik,   F::gkvBillingCode,
                          F::gkvTariffCode, F::invoiceBankName, F::invoiceIban, F::invoiceBic};
  // Leads from the input that holds the focus back to its field. All inputs must exist before the
  // walk begins.
  QHash<QWidget*, F> inputs;
  for (F f : expected) {
    ASSERT_NE(editorPage.form()->textField(f), nullptr) << masterDataLabel(f).toStdString();
    inputs.insert(editorPage.form()->textField(f)->input(), f);
  }
  QWidget* first = editorPage.form()->textField(F::name)->input();
  first->setFocus(Qt::TabFocusReason);
  drainPostedEvents();
  QList<F> walked{F::name};
  // Every focusable widget once round, the fields noted as they come.
  for (int step = 0; step < 200 && walked.size() < expected.size(); ++step) {
    QWidget* before = QApplication::focusWidget();
    ASSERT_NE(before, nullptr);
    // Sent to whichever widget has the focus, so Qt moves on by the real tab order and not by the
    // order of this list.
    QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
    QApplication::sendEvent(before, &tab);
    drainPostedEvents();
    QWidget* now = QApplication::focusWidget();
    // Back at the name means that the round is complete. The limit of 200 steps ends the loop if
    // the walk gets caught among other widgets.
    if (now == first) break;
    // Buttons and other stops between the fields are passed over. Only the order of the fields is
    // compared, and a field visited twice would show up twice.
    if (inputs.contains(now)) walked << inputs.value(now);
  }
  // Compared by label, so a failure prints readable names in place of enum values.
  QStringList names;
  for (F f : walked) names << masterDataLabel(f);
  QStringList want;
  for (F f : expected) want << masterDataLabel(f);
  EXPECT_EQ(names, want);
}

}  // namespace
}  // namespace tolvane::practice
