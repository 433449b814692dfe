#pragma once
// The patient's record views for a page under test that only needs their
// cards: every store call answers "nothing stored". A test derives from it
// and makes the cards it looks at.

#include "shell/PatientRecordViews.h"

namespace tolvane::testing {

class InertRecordStore : public shell::PatientRecordViews {
 public:
  QCoro::Task<std::optional<QString>> uploadAvatar(qint64, qint64, QByteArray, QString) override { co_return std::nullopt; }
  QCoro::Task<bool> removeAvatar(qint64, qint64, QString) override { co_return false; }
  QCoro::Task<std::optional<PatientImage>> storePicture(qint64, qint64, QByteArray) override { co_return std::nullopt; }
  QCoro::Task<bool> reloadMedia(qint64) override { co_return false; }
  QCoro::Task<bool> storeVideo(qint64, qint64, QByteArray, QString) override { co_return false; }
  QCoro::Task<std::optional<PatientImage>> fileDocument(qint64, qint64, QByteArray, QString, QString) override {
    co_return std::nullopt;
  }
  QCoro::Task<bool> withdrawMedium(qint64) override { co_return false; }
};

}  // namespace tolvane::testing
