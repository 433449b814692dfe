// The lists of the appointment page's other tabs: fee positions and their
// stored rows, the appointments without prescription, the examination
// form a start offers, and the picture shrink before an upload.

#include "appointmentdetail/DetailTabLists.h"
#include "appointmentdetail/PictureUpload.h"

#include "DetailTestSupport.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

namespace tolvane::appointmentdetail {
namespace {

using namespace testing;

// Code and price are derived from the id, so a row stays recognisable after sorting: id 2 gives
// code "2" and 2000 cents.
AppointmentHeilpraktikerItem tabItem(qint64 id, qint64 sortOrder, bool deleted = false) {
  AppointmentHeilpraktikerItem i;
  i.id = id;
  i.appointmentId = 5;
  i.officeId = 1;
  i.type = QStringLiteral("GebüH");
  i.code = QString::number(id);
  i.name = QStringLiteral("Position %1").arg(id);
  i.priceCents = 1000 * id;
  i.sortOrder = sortOrder;
  i.deleted = deleted;
  return i;
}

TEST(HeilpraktikerPositions, ReadBySortOrderWithoutDeletedAndStoredByIndex) {
  // The sort orders are 2, 0, 1 and 1, and the row with id 3 is deleted. What remains sorts to 0,
  // 1, 2, which are the ids 2, 4, 1. Row 3 shares its sort order with row 4, so keeping it would
  // show in the size.
  const QList<HeilpraktikerPosition> read = positionsFromItems({tabItem(1, 2), tabItem(2, 0), tabItem(3, 1, true), tabItem(4, 1)});
  ASSERT_EQ(read.size(), 3);
  EXPECT_EQ(read[0].id, std::optional<qint64>(2));
  EXPECT_EQ(read[1].id, std::optional<qint64>(4));
  EXPECT_EQ(read[2].id, std::optional<qint64>(1));

  const QList<AppointmentHeilpraktikerItem> rows = itemsFromPositions(read, 5, 1);
  ASSERT_EQ(rows.size(), 3);
  for (int i = 0; i < rows.size(); ++i) {
    // The rows are built as new ones: the stored id is not carried over, and the position in the
    // list becomes the sort order.
    EXPECT_EQ(rows[i].id, std::nullopt);
    EXPECT_EQ(rows[i].sortOrder, i);
    EXPECT_EQ(rows[i].appointmentId, 5);
    EXPECT_FALSE(rows[i].deleted);
  }
  EXPECT_EQ(rows[0].code, QStringLiteral("2"));
}

TEST(HeilpraktikerPositions, CodeAndPriceTexts) {
  // The fields are id, type, code, name, price in cents and the analog flag. The flag adds an "a"
  // directly behind the code.
  HeilpraktikerPosition analog{std::nullopt, QStringLiteral("GOÄ"), QStringLiteral("1"), QStringLiteral("Beratung"), 0, true};
  EXPECT_EQ(positionCodeText(analog), QStringLiteral("GOÄ 1a"));
  analog.isAnalog = false;
  EXPECT_EQ(positionCodeText(analog), QStringLiteral("GOÄ 1"));
  // Cents are split into euros and two padded digits without a thousands separator: 1234567 gives
  // 12345 and 67, while 5 gives 0 and 05.
  EXPECT_EQ(positionPriceText(1234567), QStringLiteral("12345,67 €"));
  EXPECT_EQ(positionPriceText(5), QStringLiteral("0,05 €"));
}

TEST(OrphanAppointments, LiveOnesEarliestFirstAndThePastPlannedCount) {
  PrescriptionWithDetails orphan;
  Appointment late = appointmentAt(1, DateTime::local(2025, 3, 12, 9, 0));
  Appointment pastPlanned = appointmentAt(2, DateTime::local(2025, 3, 3, 9, 0));
  Appointment pastDone = appointmentAt(3, DateTime::local(2025, 3, 4, 9, 0));
  pastDone.status = QStringLiteral("completed");
  Appointment gone = appointmentAt(4, DateTime::local(2025, 3, 2, 9, 0));
  gone.deleted = true;
  // The deleted appointment has the earliest start, so it would come first if it were not filtered
  // out. The input order is mixed on purpose of the sort: the starts are the 12th, 3rd, 2nd and
  // 4th.
  orphan.appointments = {late, pastPlanned, gone, pastDone};
  const QList<Appointment> rows = orphanRows(orphan);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].id, std::optional<qint64>(2));
  EXPECT_EQ(rows[2].id, std::optional<qint64>(1));
  // The deleted appointment starts before the planned one and its status was left untouched, so a
  // count of 1 also shows that deleted rows are not counted.
  EXPECT_EQ(orphanPastPlanned(orphan, fixedNow()), 1);
}

// A form without a gender is meant for every patient. The fields are raw JSON text, so a test can
// also pass text that does not parse.
AnamnesisForm form(qint64 id, std::optional<QString> gender, QString fields = QStringLiteral("[{\"type\":\"text\"}]")) {
  AnamnesisForm f;
  f.id = id;
  f.formKind = QStringLiteral("examination");
  f.patientGender = std::move(gender);
  f.fields = std::move(fields);
  return f;
}

// The id is dereferenced unchecked, so each form passed in must have one.
QList<qint64> ids(const QList<AnamnesisForm>& forms) {
  QList<qint64> out;
  for (const auto& f : forms) out << *f.id;
  return out;
}

TEST(ExaminationStart, FormsForThePatientsGender) {
  const AnamnesisForm all = form(1, std::nullopt);
  const AnamnesisForm female = form(2, QStringLiteral("female"));
  const AnamnesisForm male = form(3, QStringLiteral("male"));
  EXPECT_EQ(ids(examinationFormsFor({all, female}, QStringLiteral("male"))), (QList<qint64>{1}));
  // A filter that leaves nothing gives every form.
  EXPECT_EQ(ids(examinationFormsFor({male}, QStringLiteral("female"))), (QList<qint64>{3}));
  // Without a patient gender nothing is filtered, and the forms keep their order.
  EXPECT_EQ(ids(examinationFormsFor({female, male}, std::nullopt)), (QList<qint64>{2, 3}));
}

TEST(ExaminationStart, GenderTextsBeyondTheStoredNames) {
  const AnamnesisForm all = form(1, std::nullopt);
  const AnamnesisForm female = form(2, QStringLiteral("female"));
  const AnamnesisForm male = form(3, QStringLiteral("male"));
  // Case and surrounding blanks do not matter, and German words and initials are understood. A
  // text that names neither gender switches the filter off: "divers" gives 1, 2, 3, where
  // filtering by it literally would leave form 1 alone.
  const struct {
    const char* gender;
    QList<qint64> offered;
  } cases[] = {
      {"Female", {1, 2}}, {" weiblich ", {1, 2}}, {"W", {1, 2}},     {"frau", {1, 2}},
      {"MALE", {1, 3}},   {"männlich", {1, 3}},   {"m", {1, 3}},     {"Herr", {1, 3}},
      {"divers", {1, 2, 3}}, {"unbekannt", {1, 2, 3}}, {"", {1, 2, 3}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ids(examinationFormsFor({all, female, male}, QString::fromUtf8(c.gender))), c.offered) << c.gender;
}

TEST(ExaminationStart, OnlyInfoAndDrawingFieldsOpenTheReview) {
  // One field that takes an answer is enough, here the yesno behind the info. Text that is not
  // valid JSON counts as having no such field.
  EXPECT_TRUE(examinationRecordsAnswers(form(1, std::nullopt, QStringLiteral("[{\"type\":\"info\"},{\"type\":\"yesno\"}]"))));
  EXPECT_FALSE(examinationRecordsAnswers(form(1, std::nullopt, QStringLiteral("[{\"type\":\"info\"},{\"type\":\"drawing\"}]"))));
  EXPECT_FALSE(examinationRecordsAnswers(form(1, std::nullopt, QStringLiteral("kaputt"))));
}

// The format is detected from the bytes, and the size is read without decoding the picture in this
// helper. The check is an EXPECT because an ASSERT cannot be used in a function that returns a
// value.
QSize jpegSize(const QByteArray& bytes) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  EXPECT_EQ(reader.format(), QByteArray("jpeg"));
  return reader.size();
}

TEST(PictureUpload, ShrinksLargePicturesReencodesSmallOnesAndRefusesOtherFiles) {
  const auto large = shrinkPictureForUpload(pngBytes(4000, 3000));
  ASSERT_TRUE(large);
  // The longer side comes down to 1600 and the ratio stays: 4000 x 3000 times 0.4 is 1600 x 1200.
  EXPECT_EQ(jpegSize(*large), QSize(1600, 1200));
  const auto small = shrinkPictureForUpload(pngBytes(1200, 800));
  ASSERT_TRUE(small);
  // The size is unchanged, yet the PNG input still comes out as JPEG, which jpegSize checks.
  EXPECT_EQ(jpegSize(*small), QSize(1200, 800));
  EXPECT_FALSE(shrinkPictureForUpload(QByteArray("%PDF-1.4 no picture")));
  EXPECT_EQ(pictureStoragePath(1, 7, QStringLiteral("u")), QStringLiteral("patients/1/7/u.jpg"));
}

}  // namespace
}  // namespace tolvane::appointmentdetail
