#pragma once
// The cards of the prescription page around the sheet: follow-up
// prescription, the back side with the doctor consultations, the
// video-therapy exclusion, the corrections and the treatment abort; the
// "Verwaltung" section; the hints card and the notice cards. Each is built
// from values and callbacks; the overview rebuilds a card when what it
// shows changed. UI thread only.

#include "appointments/PrescriptionNotices.h"
#include "model/FeatureEnums.h"
#include "model/Prescription.h"
#include "prescriptions/form/page/PrescriptionPageContent.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane {

// "Folgerezept" with its switch.
QWidget* makeFollowUpCard(bool followUp, std::function<void(bool)> onChanged, QWidget* parent = nullptr);

// One tile per correction, each with a menu "Rücksprache" / "Ohne
// Rücksprache" and "Entfernen"; the actions name the entry by its key.
class CorrectionEntriesList : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void(PrescriptionCorrectionKey, bool consulted)> setConsulted;
    std::function<void(PrescriptionCorrectionKey)> remove;
  };
  CorrectionEntriesList(QList<PrescriptionCorrection> entries, Actions actions, QWidget* parent = nullptr);
  QList<QWidget*> tiles() const { return tiles_; }
  // The menu of tile `index`: awaits the choice and runs it.
  QCoro::Task<void> openMenu(int index);

 private:
  QList<PrescriptionCorrection> entries_;
  Actions actions_;
  QList<QWidget*> tiles_;
};

struct BackSideCardActions {
  std::function<void(DoctorConsultKind)> openConsult;
  std::function<void(bool)> setVideoTherapyExcluded;
  CorrectionEntriesList::Actions corrections;
  std::function<void()> openAbort;
  std::function<void()> undoAbort;
  std::function<void()> print;
};
// "Rückseite der Verordnung" of a stored statutory prescription.
QWidget* makeBackSideCard(const Prescription& prescription, BackSideCardActions actions, QWidget* parent = nullptr);

struct AdminSectionParams {
  std::optional<qint64> prescriptionId;
  AdminSectionPlan plan;
  std::function<void()> reopenBilling;
  std::function<void()> remove;
};
// "Verwaltung": the change history, "Abschluss aufheben", "Löschen".
QWidget* makeAdminSection(AdminSectionParams params, QWidget* parent = nullptr);

// "Hinweise" with one row per hint; null without rows.
QWidget* makeHintsCard(const QList<HintRow>& rows, std::function<void(HintAction)> onAction, QWidget* parent = nullptr);

// "Fristen" / "Fristen und Hinweise"; null without notices.
QWidget* makeDeadlinesCard(const QList<PrescriptionNotice>& notices, QWidget* parent = nullptr);
// "Heilmittel prüfen"; null without findings.
QWidget* makeRemedyCheckCard(const QList<RemedyLimitNotice>& findings, QWidget* parent = nullptr);
// "Neues Rezept": with a scan action and not prefilled, "Rezept jetzt scannen".
QWidget* makeNewPrescriptionHint(bool prefilled, std::function<void()> onScan, QWidget* parent = nullptr);
// "Kein aktives Rezept" with its text (noActivePrescriptionText).
QWidget* makeNoActivePrescriptionHint(const QString& text, QWidget* parent = nullptr);

}  // namespace tolvane
