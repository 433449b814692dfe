#pragma once
// The master-data tab's own section cards: "Kontakt & Adresse",
// "Terminpräferenz", "Versicherung", "Datenschutz & Einwilligungen" and
// "Verwaltung", each with a read view and, in edit mode, its inputs; and
// the rules they draw by, free of widgets. The sections write nothing
// themselves: every change goes through the view model. UI thread only.
#include "model/FeatureEnums.h"
#include "model/Patient.h"
#include "model/PatientRecords.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QDate>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane::ui {
class AppCard;
}

namespace tolvane::patients {

class PatientDetailViewModel;

// ---- rules

// The places of the inputs in the page's keyboard order.
namespace focusorder {
inline constexpr double email = 4.1, phone = 4.2, zip = 8, city = 9, street = 10, houseNumber = 11, doctor = 11.5,
                        availability = 12, therapist = 13, insuranceType = 15, insuranceCompany = 16,
                        insuranceNumber = 17, beihilfe = 17.2, coPaymentExempt = 17.3, exemptUntil = 17.4,
                        insuredPerson = 17.5;
}

// E-mail and phone are marked together, only while both are empty.
bool contactFieldsMarked(bool highlight, const QString& phone, const QString& email);
// "Telefon oder E-Mail erforderlich" while both are empty.
std::optional<QString> phoneOrEmailMessage(const QString& phone, const QString& email);

// Which insurance rows the section shows.
struct InsuranceRows {
  bool insuranceNumber = false;
  bool beihilfe = false;
  bool coPaymentExempt = false;
  bool exemptUntil = false;
  bool operator==(const InsuranceRows&) const = default;
};
InsuranceRows insuranceRowsFor(std::optional<InsuranceType> type, bool statutoryBilling, bool coPaymentExempt);
// 31 December three years after `today`'s year.
QDate latestExemptionDate(const QDate& today);
QString insuranceTypeLabel(InsuranceType type);

// Of the therapists the patient's gender preference admits (all without a
// patient), the active ones, plus the patient's current one; order kept.
QList<Therapist> selectableTherapists(const QList<Therapist>& therapists, const Patient* patient);

// "datenschutz" → "Datenschutzerklärung", "einwilligung" →
// "Einwilligungserklärung", "honorarvereinbarung" → "Honorarvereinbarung";
// another kind as it stands.
QString consentDocumentLabel(const QString& kind);
struct ConsentChip {
  QString label;
  QString tooltip;
  QColor colour;
};
ConsentChip consentChipFor(ConsentStatus status, bool warnings, bool confirmedOnPaper);
// The newest live signature of the kind has no stored picture.
bool consentConfirmedOnPaper(const QString& kind, const QList<PatientSignature>& signatures);
struct ConsentSummary {
  int openCount = 0;
  bool needsAttention = false;
  int badge = 0;  // 0 for a therapist
};
ConsentSummary consentSummary(const QList<ConsentStatus>& statuses, bool actsAsTherapist);

// ---- sections

// The common frame of a section: its card with the content, built again
// when the edit mode, the marks or the section's own shape change, and on
// every change outside edit mode (the read view shows the values as they
// stand).
class MasterDataSection : public QWidget {
  Q_OBJECT
 public:
  void refresh();
  QWidget* content() const { return content_; }

 protected:
  MasterDataSection(PatientDetailViewModel& viewModel, QString objectName, QString title, QString subtitle,
                    QWidget* parent = nullptr);
  virtual QWidget* buildContent() = 0;
  // What forces a rebuild in edit mode beside the mode and the marks.
  virtual QString shapeKey() const { return {}; }
  // The card's badge and highlight (the consent section's).
  virtual std::optional<int> badge() const { return std::nullopt; }
  virtual bool highlighted() const { return false; }
  // Runs after every refresh, rebuilt or not.
  virtual void afterRefresh() {}

  PatientDetailViewModel& viewModel_;
  QString title_, subtitle_;
  QVBoxLayout* outer_ = nullptr;
  QPointer<QWidget> card_;
  QPointer<QWidget> content_;
  bool built_ = false;
  bool builtEditMode_ = false;
  bool builtHighlight_ = false;
  QString builtShape_;
};

class PatientContactSection : public MasterDataSection {
  Q_OBJECT
 public:
  explicit PatientContactSection(PatientDetailViewModel& viewModel, QWidget* parent = nullptr);

 protected:
  QWidget* buildContent() override;
  QString shapeKey() const override;
};

class PatientPreferenceSection : public MasterDataSection {
  Q_OBJECT
 public:
  explicit PatientPreferenceSection(PatientDetailViewModel& viewModel, QWidget* parent = nullptr);
  // How often the therapist choice opened itself on a request.
  int pickerOpenings() const { return openings_; }

 protected:
  QWidget* buildContent() override;
  QString shapeKey() const override;
  void afterRefresh() override;

 private:
  bool openScheduled_ = false;
  int openings_ = 0;
};

class PatientInsuranceSection : public MasterDataSection {
  Q_OBJECT
 public:
  explicit PatientInsuranceSection(PatientDetailViewModel& viewModel, QWidget* parent = nullptr);

 protected:
  QWidget* buildContent() override;
  QString shapeKey() const override;
};

class PatientConsentSection : public MasterDataSection {
  Q_OBJECT
 public:
  explicit PatientConsentSection(PatientDetailViewModel& viewModel, QWidget* parent = nullptr);
  QList<ConsentStatus> statuses() const;
  ConsentSummary summary() const;

 protected:
  QWidget* buildContent() override;
  QString shapeKey() const override;
  std::optional<int> badge() const override;
  bool highlighted() const override;
};

// "Empfehlungen": the people the patient recommended in a questionnaire,
// each with a chip "Offen"/"Kontaktiert" that toggles the mark; shown only
// while the patient has a referral, emphasised while one is open.
class PatientReferralSection : public MasterDataSection {
  Q_OBJECT
 public:
  explicit PatientReferralSection(PatientDetailViewModel& viewModel, QWidget* parent = nullptr);
  int openCount() const;

 protected:
  QWidget* buildContent() override;
  QString shapeKey() const override;
  std::optional<int> badge() const override;
  bool highlighted() const override;
  void afterRefresh() override;
};

class PatientAdminSection : public MasterDataSection {
  Q_OBJECT
 public:
  PatientAdminSection(PatientDetailViewModel& viewModel, std::function<void()> onDelete, QWidget* parent = nullptr);

 protected:
  QWidget* buildContent() override;
  QString shapeKey() const override;

 private:
  std::function<void()> onDelete_;
};

}  // namespace tolvane::patients
