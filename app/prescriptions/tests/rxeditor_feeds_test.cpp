// What the prescription editor's feeds derive: the last accident insurer,
// the paid amount from bank transactions, the reminder facts, the office's
// statutory switch and the locality take-over.
#include "RxEditorSupport.h"

#include "ui/fields/NameCompletion.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using rxtesting::RxEditorHost;
using rxtesting::rxStored;

// Checks what the editor derives from delivered rows by calling its feed handlers directly, with
// records built in memory by the small helpers here. A test delivers rows through an on...
// handler, or writes them into the state with update() and then calls the matching recompute
// method, and reads the derived value from state(). Invoice facts need watchInvoiceData() first,
// then the invoices, and last the transactions or mails that refer to them. The tests of typed
// text also depend on start(), since some fields are followed only from then on.
Prescription withInsurer(qint64 id, const DateTime& date, std::optional<qint64> insurer, bool deleted = false) {
  Prescription p;
  p.id = id;
  p.date = date;
  p.accidentInsurerId = insurer;
  p.deleted = deleted;
  return p;
}

TEST(RxEditorFeeds, TheLastAccidentInsurerIsTheNewestPrescriptionsHigherIdOnOneDate) {
  const DateTime day = DateTime::local(2026, 2, 1);
  // All three share one date, so the highest prescription id decides: 9, with insurer 200. Neither
  // the order in the list nor the higher insurer id 300 counts.
  EXPECT_EQ(PrescriptionDetailViewModel::lastAccidentInsurerIdOf(
                {withInsurer(5, day, 100), withInsurer(9, day, 200), withInsurer(7, day, 300)}),
            200);
  // Prescription 9 is the newest but deleted, and 7 has the higher id on the shared date but names
  // no insurer. Both are passed over, which leaves 5 with insurer 100.
  EXPECT_EQ(PrescriptionDetailViewModel::lastAccidentInsurerIdOf(
                {withInsurer(5, day, 100), withInsurer(9, day.addDays(3), 200, true), withInsurer(7, day, std::nullopt)}),
            100);
  EXPECT_EQ(PrescriptionDetailViewModel::lastAccidentInsurerIdOf({}), std::nullopt);
}

TEST(RxEditorFeeds, ANewPrescriptionOfAnAssociationTakesTheLastAccidentInsurer) {
  RxEditorHost host;
  auto editor = host.newEditor();
  AccidentInsurer bg;
  bg.id = 200;
  bg.name = QStringLiteral("BG Bau");
  editor->onAccidentInsurers({bg});
  PrescriptionWithDetails earlier;
  earlier.prescription = withInsurer(9, DateTime::local(2026, 1, 2), 200);
  // 7 is the id of the patient the host opens the editor with.
  earlier.prescription.edit().patientId = 7;
  editor->onPatientPrescriptions({earlier});
  EXPECT_EQ(editor->state().lastAccidentInsurerId, 200);
  // The last insurer is only remembered at this point. It becomes the prescription's own once the
  // insurance type is set to the association.
  EXPECT_EQ(editor->state().accidentInsurerId, std::nullopt);
  editor->setInsuranceType(InsuranceType::professionalAssociation);
  EXPECT_EQ(editor->state().accidentInsurerId, 200);
}

Invoice invoiceOf(qint64 id, qint64 prescriptionId, const QString& status) {
  Invoice i;
  i.id = id;
  i.prescriptionId = prescriptionId;
  i.status = status;
  return i;
}

// The amount is in euros, as a double, while the editor's result is in cents. By default the
// transfer counts as matched to the invoice.
BankTransaction transfer(double euros, qint64 invoiceId, const QString& matching = QStringLiteral("matched")) {
  BankTransaction t;
  t.amount = euros;
  t.matchedInvoiceId = invoiceId;
  t.matchingStatus = matching;
  return t;
}

TEST(RxEditorFeeds, BankTransactionsOfTheInvoiceGiveThePaidCents) {
  RxEditorHost host;
  auto editor = host.storedEditor();
  // Names the prescription whose invoices count. Invoice 8 below belongs to 51, so its status
  // "paid" must not make hasPaidInvoice true.
  editor->watchInvoiceData(50);
  editor->onInvoices({invoiceOf(9, 50, "issued"), invoiceOf(8, 51, "paid")});
  ASSERT_TRUE(editor->state().prescriptionInvoice);
  EXPECT_EQ(editor->state().prescriptionInvoice->id, 9);
  EXPECT_TRUE(editor->state().hasBilledInvoice);
  EXPECT_FALSE(editor->state().hasPaidInvoice);

  // Only the first transfer counts: the second has another matching status and the third belongs
  // to invoice 8. 19.99 has no exact double, so the cents have to be rounded; cut off, they could
  // come to 1998 instead of 1999.
  editor->update([&](PrescriptionEditorState& next) { next.bankTransactions = {transfer(19.99, 9), transfer(5.0, 9, "other_output"), transfer(3.0, 8)}; });
  editor->recomputeBankPaidCents();
  EXPECT_EQ(editor->state().bankPaidCents, 1999);
  // A payment and its return add up to zero, which is given as no paid amount and not as 0 cents.
  editor->update([&](PrescriptionEditorState& next) { next.bankTransactions = {transfer(19.99, 9), transfer(-19.99, 9)}; });
  // Called by hand because update() here only replaces the list.
  editor->recomputeBankPaidCents();
  EXPECT_EQ(editor->state().bankPaidCents, std::nullopt);
}

SentEmail mailOf(const QString& templateName, const QString& provider, const QString& status, qint64 invoiceId) {
  SentEmail m;
  m.templateIdentifier = templateName;
  m.provider = provider;
  m.status = status;
  // The invoice id is kept as text in the metadata, "9" and not the number 9, so the editor has to
  // match it in that form.
  m.metadata = Json{{"invoice_id", QString::number(invoiceId).toStdString()}};
  m.createdAt = DateTime::local(2026, 3, 1);
  return m;
}

TEST(RxEditorFeeds, APendingDunningLetterCountsAPendingDunningMailNot) {
  RxEditorHost host;
  auto editor = host.storedEditor();
  editor->watchInvoiceData(50);
  // Invoice 9 has to be known before the mails are looked at, since they are tied to it by their
  // metadata.
  editor->onInvoices({invoiceOf(9, 50, "issued")});
  // A dunning mail that is still pending has not gone out and so gives no date. The pending letter
  // below does count, with its creation time as the date.
  editor->update([&](PrescriptionEditorState& next) { next.sentEmails = {mailOf("invoice_dunning", "resend", "pending", 9)}; });
  editor->recomputeMessageFacts();
  EXPECT_EQ(editor->state().lastDunningAt, std::nullopt);
  // The reminder's template name has capitals and a trailing blank and is still recognised, so the
  // comparison ignores both.
  editor->update([&](PrescriptionEditorState& next) { next.sentEmails = {mailOf("invoice_dunning", "letter", "pending", 9), mailOf("Invoice_Reminder ", "resend", "sent", 9)}; });
  editor->recomputeMessageFacts();
  EXPECT_EQ(editor->state().lastDunningAt, DateTime::local(2026, 3, 1));
  EXPECT_TRUE(editor->state().reminderSent);
}

TEST(RxEditorFeeds, AnOfficeWithoutTheStatutorySwitchKeepsStatutoryFeatures) {
  RxEditorHost host;
  auto editor = host.storedEditor();
  // Nothing is set on this office, so the checks below show the defaults: statutory and private
  // insurance offered, scans read by the ai engine.
  Office office;
  editor->onOffice(office);
  EXPECT_TRUE(editor->state().gkvEnabled);
  EXPECT_TRUE(editor->state().privateInsuranceOffered);
  EXPECT_EQ(editor->state().scanEngine, PrescriptionScanEngine::ai);
  // Only an explicit false turns the statutory features off, and isStatutoryPrescription() then
  // answers no as well.
  office.gkvEnabled = false;
  office.scanEngine = QStringLiteral("ocr");
  editor->onOffice(office);
  EXPECT_FALSE(editor->state().gkvEnabled);
  EXPECT_EQ(editor->state().scanEngine, PrescriptionScanEngine::ocr);
  EXPECT_FALSE(editor->isStatutoryPrescription());
}

// Typing the code the prescription stands on fills nothing: its own, or,
// where it names none, the patient's; another code fills the city and asks
// for the street.
TEST(RxEditorFeeds, ATypedPostalCodeFillsTheCityAndAsksForTheStreet) {
  for (const bool ownCode : {true, false}) {
    SCOPED_TRACE(ownCode ? "the prescription's own code" : "the patient's code");
    RxEditorHost host;
    PrescriptionWithDetails stored = rxStored();
    Patient patient = rxtesting::rxPatient();
    if (ownCode) {
      stored.prescription.edit().patientZipCode = QStringLiteral("10115");
    } else {
      // With no code of its own the prescription stands on the patient's, so the same typed code
      // must be taken as unchanged here too.
      stored.prescription.edit().patientZipCode.reset();
      patient.zip = QStringLiteral("10115");
    }
    auto editor = host.storedEditor(stored, patient);
    QList<RxField> focus;
    // Gathers the requests in a list, so the comparison below also shows that the street was asked
    // for exactly once.
    QObject::connect(editor.get(), &PrescriptionDetailViewModel::focusRequested, [&](RxField f) { focus << f; });

    editor->field(RxField::patientZipCode).setText("10115");  // the stored code
    editor->onLocalities({{"10115", "Berlin"}});
    EXPECT_EQ(editor->text(RxField::patientCity), "");
    EXPECT_TRUE(focus.isEmpty());

    editor->field(RxField::patientZipCode).setText("20095");
    editor->onLocalities({{"20095", "Hamburg"}});
    EXPECT_EQ(editor->text(RxField::patientCity), "Hamburg");
    EXPECT_EQ(focus, QList<RxField>{RxField::patientStreet});

    // An empty answer clears the suggestions of the one before.
    editor->onLocalities({});
    EXPECT_TRUE(editor->state().localitySuggestions.isEmpty());
  }
}

// The look-up answers after the user went on into the city, on either
// side of the form: the typed city stays, and so does the focus.
TEST(RxEditorFeeds, AnAnswerArrivingWhileTheCityIsTypedLeavesItAsTyped) {
  // Pairs a postal code field with the city it fills; what names the side in a failure message.
  struct Side {
    const char* what;
    RxField zip;
    RxField city;
  };
  for (const Side& side : {Side{"patient", RxField::patientZipCode, RxField::patientCity},
                           Side{"issuing practice", RxField::officeZipCode, RxField::officeCity}}) {
    RxEditorHost host;
    auto editor = host.storedEditor(rxStored());
    editor->start();  // the page shown: its fields are followed
    QList<RxField> focus;
    QObject::connect(editor.get(), &PrescriptionDetailViewModel::focusRequested, [&](RxField f) { focus << f; });
    editor->field(side.zip).setText("20095");
    // Typed after the code but before its answer, so the answer "Hamburg" meets a city that the
    // user has already begun.
    editor->field(side.city).setText("Hamb");
    editor->onLocalities({{"20095", "Hamburg"}});
    EXPECT_EQ(editor->text(side.city), "Hamb") << side.what;
    EXPECT_TRUE(focus.isEmpty()) << side.what;
    // A new postal code fills it again.
    editor->field(side.zip).setText("80331");
    editor->onLocalities({{"80331", "München"}});
    EXPECT_EQ(editor->text(side.city), "München") << side.what;
  }
}

// A source with one name of each gender. The lists are members because the getters return
// references, which have to stay valid after the call.
class TwoFirstNames : public ui::FirstNameSource {
 public:
  const QStringList& maleFirstNames() const override { return male_; }
  const QStringList& femaleFirstNames() const override { return female_; }
  bool isMaleFirstName(const QString& n) const override { return male_.contains(n); }
  bool isFemaleFirstName(const QString& n) const override { return female_.contains(n); }

 private:
  QStringList male_{"Johannes"};
  QStringList female_{"Johanna"};
};

TEST(RxEditorFeeds, TypingOffersInsurersOfTheInsuranceAndCompletesTheFirstName) {
  RxEditorHost host;
  PrescriptionDetailArgs args;
  args.patient.patient = rxtesting::rxPatient();
  PrescriptionDetailSources sources;
  sources.firstNames = std::make_shared<TwoFirstNames>();
  auto editor = host.editor(args, sources);
  editor->field(RxField::firstName).setText("Joh");
  EXPECT_EQ(editor->state().firstNameSuggestion, std::nullopt);  // no listener before the first show
  editor->start();
  editor->setInsuranceType(InsuranceType::law);
  // The comparison ignores case and takes the beginning of the name: "bkk p" finds the three
  // insurers whose names go on with a P.
  editor->field(RxField::insuranceCompany).setText("bkk p");
  EXPECT_EQ(editor->state().insuranceSuggestions, (QStringList{"BKK Pfalz", "BKK ProVita", "BKK Public"}));
  // The field still holds "bkk p", but among the private insurers nothing matches it.
  editor->setInsuranceType(InsuranceType::private_);
  EXPECT_TRUE(editor->state().insuranceSuggestions.isEmpty());
  // Blanks around the typed name are no part of it.
  editor->field(RxField::insuranceCompany).setText(" hallesche ");
  EXPECT_EQ(editor->state().insuranceSuggestions, (QStringList{"Hallesche"}));
  // "Johan" begins both names of the source; the male one is offered here.
  editor->field(RxField::firstName).setText("Johan");
  EXPECT_EQ(editor->state().firstNameSuggestion, "Johannes");
}

}  // namespace
}  // namespace tolvane
