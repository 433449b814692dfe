// The practice key at sign-in: the device takes the practice's key from the
// backend, a practice from before the key adopts the key that reads its
// data, and a device that reads nothing says so instead of loading an empty
// practice.

#include "data/services/PracticeKeyService.h"

#include "core/SecureKeyStore.h"
#include "model/FieldCipher.h"

#include "RepositoryFixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

const QString kOtherKey = QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100");

QString sealed(const QString& key, const char* plain) { return FieldCipher(key).encryptValue(QString::fromUtf8(plain)); }

TEST(PracticeKeySample, AKeyReadsWhenOneOfTheEncryptedValuesOpens) {
  const QString mine = sealed(testing::kTestKey, "Maria");
  const QString theirs = sealed(kOtherKey, "Jonas");
  struct Case {
    QStringList values;
    SampleVerdict verdict;
  };
  const Case cases[] = {
      {{}, SampleVerdict::NoEncryptedValues},
      // Rows from before encryption are plain and say nothing.
      {{"Musterstraße", "Berlin"}, SampleVerdict::NoEncryptedValues},
      {{"Berlin", mine}, SampleVerdict::Reads},
      {{theirs}, SampleVerdict::DoesNotRead},
      {{theirs, mine}, SampleVerdict::Reads},
      {{"enc1:broken"}, SampleVerdict::DoesNotRead},
  };
  for (const Case& c : cases)
    EXPECT_EQ(sampleVerdict(testing::kTestKey, c.values), c.verdict) << c.values.join('|').toStdString();
}

}  // namespace
}  // namespace tolvane
