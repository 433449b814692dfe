#pragma once
// The set-up of the media tests against the local backend: the file cipher
// installed, signed in, the data services wired, the office loaded, one
// patient in the backend and the media store over the local rows.

#include "../../data/tests/RepositoryFixture.h"

#include "db/TableDaos.h"
#include "model/FileCipher.h"
#include "records/PatientMediaService.h"

#include <memory>

namespace tolvane::records {

class MediaRepositoryTest : public tolvane::testing::RepositoryTest {
 protected:
  // A failed load ends the set-up: call it through ASSERT_NO_FATAL_FAILURE.
  void openPatientMedia(Json patientRow) {
    FileCipher::install(tolvane::testing::kTestKey);
    signIn();
    wire();
    ASSERT_EQ(tolvane::testing::await(offices().loadOffice()), std::optional<qint64>(office()));
    patient = insertBackend("patient", std::move(patientRow));
    service = std::make_unique<PatientMediaService>(client, entities(), dao());
  }
  db::PatientImageDao& dao() { return db::patientImageDao(*database); }

  qint64 patient = 0;
  std::unique_ptr<PatientMediaService> service;
};

}  // namespace tolvane::records
