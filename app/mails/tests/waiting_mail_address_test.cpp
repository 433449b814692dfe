// Which of a patient's mails still wait on another address when the
// address is corrected, and how the question reads.

#include "mails/WaitingMailAddress.h"

#include <gtest/gtest.h>

namespace tolvane::mails {
namespace {

// The default metadata makes a pending mail count as held. Rows that need another reason to wait,
// or none, pass their own metadata.
SentEmail mail(qint64 id, qint64 patient, const char* status, const char* to, Json metadata = Json{{"hold_kind", "invoice"}}) {
  SentEmail m;
  m.id = id;
  m.patientId = patient;
  m.status = QString::fromLatin1(status);
  m.recipientEmail = QString::fromLatin1(to);
  m.metadata = std::move(metadata);
  return m;
}

// Each row that must stay out differs from a waiting one in what its remark names, so a wrong id
// in the result points to the condition that failed.
TEST(WaitingMailAddress, OnlyThePatientsMailsThatStillWaitOnAnotherAddress) {
  QList<SentEmail> mails;
  mails << mail(1, 7, "pending", "eva.roht@example.org");              // held: waits
  // Padding and capitals in the status must not hide a failed mail.
  mails << mail(2, 7, " Failed ", "eva.roht@example.org");             // failed: waits
  mails << mail(3, 7, "sent", "eva.roht@example.org");                 // went out
  mails << mail(4, 8, "pending", "eva.roht@example.org");              // another patient's
  // The same address in capitals and with blanks around it is no other address, so there is
  // nothing to change.
  mails << mail(5, 7, "pending", " EVA.ROTH@example.org ");            // already the new address
  mails << mail(6, 7, "failed", "eva.roht@example.org", Json{{"ignored", true}});  // set aside
  mails << mail(7, 7, "pending", "eva.roht@example.org", Json::object());         // no kind that is held
  // The letter and the deleted mail below are otherwise built like row 1, which waits.
  SentEmail letter = mail(8, 7, "pending", "eva.roht@example.org");
  letter.provider = QStringLiteral("letter");
  mails << letter;
  SentEmail deleted = mail(9, 7, "pending", "eva.roht@example.org");
  deleted.deleted = true;
  mails << deleted;
  SentEmail unsaved = mail(10, 7, "pending", "eva.roht@example.org");
  // A mail without an id cannot be updated later. The loop below also relies on its absence, as it
  // dereferences the id of each mail returned.
  unsaved.id.reset();
  mails << unsaved;

  QList<qint64> ids;
  for (const SentEmail& m : mailsWaitingOnOtherAddress(mails, 7, QStringLiteral("eva.roth@example.org"))) ids << *m.id;
  // The comparison includes the order: the result keeps that of the input.
  EXPECT_EQ(ids, (QList<qint64>{1, 2}));
  // A blank address gives no mails, although rows 1 and 2 would differ from it.
  EXPECT_TRUE(mailsWaitingOnOtherAddress(mails, 7, QStringLiteral("  ")).isEmpty());
}

// The cases cover the singular, the plural and a blank name, which turns into "diesen Patienten".
// The address is passed with blanks around it and must appear trimmed in the message.
TEST(WaitingMailAddress, TheQuestionCountsTheMailsAndNamesTheNewAddress) {
  const struct {
    int count;
    const char* name;
    const char* message;
  } cases[] = {
      {1, "Eva Roth",
       "Eine E-Mail an Eva Roth wartet noch auf den Versand an die bisherige Adresse. Soll sie an "
       "„eva@example.org“ gehen?"},
      {3, "Eva Roth",
       "3 E-Mails an Eva Roth warten noch auf den Versand an die bisherige Adresse. Sollen sie an "
       "„eva@example.org“ gehen?"},
      {2, " ",
       "2 E-Mails an diesen Patienten warten noch auf den Versand an die bisherige Adresse. Sollen sie an "
       "„eva@example.org“ gehen?"},
  };
  for (const auto& c : cases) {
    const ui::AppDialogParams p =
        waitingMailAddressQuestion(c.count, QString::fromUtf8(c.name), QStringLiteral(" eva@example.org "));
    EXPECT_EQ(p.message, QString::fromUtf8(c.message));
    EXPECT_EQ(p.confirmLabel, QStringLiteral("Übernehmen"));
    EXPECT_EQ(p.cancelLabel, QStringLiteral("Nicht ändern"));
  }
}

}  // namespace
}  // namespace tolvane::mails
