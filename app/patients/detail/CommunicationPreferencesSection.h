#pragma once
// The body of the patient settings sheet: the patient's wishes for the
// therapist's gender, the automatic e-mails, letters, the deceased mark,
// the anamnesis form and the form of address. It shows the patient as the
// sheet shows it (stored values with the pending choices merged in) and
// reports every change through `setSetting` with the column's key; the
// sheet builds it anew after every change. UI thread only.

#include "core/Json.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace tolvane::patients {

struct CommunicationPreferencesInputs {
  std::shared_ptr<const PatientWithDetails> patient;
  // The practice has a single therapist: no therapist-gender switches.
  bool hideTherapistGender = false;
  QList<AnamnesisForm> anamnesisForms;
  std::function<void(const QString& key, Json value)> setSetting;
};

// The anamnesis form the choice shows: the patient's when a live template
// has that id, else the default entry (-1).
qint64 shownAnamnesisFormId(const Patient& patient, const QList<AnamnesisForm>& forms);
// "formal" or "informal" as stored, else "office" (the practice's setting).
QString shownSalutation(const Patient& patient);

class CommunicationPreferencesSection : public QWidget {
  Q_OBJECT

 public:
  explicit CommunicationPreferencesSection(CommunicationPreferencesInputs inputs, QWidget* parent = nullptr);

 private:
  CommunicationPreferencesInputs inputs_;
};

}  // namespace tolvane::patients
