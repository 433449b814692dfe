#pragma once
// The view model of the personal-data page on the practice's device: the
// patient's answers filled from the record, the first-name completion and
// title guess, the postal-code and street look-up, the insurer names
// offered, and saving the answers as a proposal for the practice's
// review, with the optional recommendation. While it lives a
// patient-facing screen counts as open. UI thread only.

#include "core/Stream.h"
#include "model/MasterDataProposal.h"
#include "model/Office.h"
#include "model/Patient.h"
#include "questionnaires/anamnesis/SubmissionSaving.h"
#include "ui/BaseViewModel.h"
#include "ui/address/AddressService.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class ServiceLocator;
}
namespace tolvane::ui {
class FirstNameSource;
}

namespace tolvane::questionnaires {

struct PatientQuestionnaireState {
  MasterDataAnswers answers;
  std::optional<QString> firstNameSuggestion;
  QList<ui::PostalLocality> localitySuggestions;
  QList<ui::StreetSuggestion> streetSuggestions;
  QStringList insuranceSuggestions;
  QString referralName;
  QString referralPhone;
  QString referralEmail;
  // The birth date as typed, while it is being typed (the answers hold the
  // date only once the text names a real day).
  std::optional<QString> birthDateText;
  // What the practice bills: statutory insurance offered only with
  // statutory billing, private insurance unless the practice bills only
  // statutory insurers.
  bool statutoryAvailable = true;
  bool privateAvailable = true;
  bool operator==(const PatientQuestionnaireState&) const = default;
};

class PatientQuestionnaireViewModel : public ui::BaseViewModel<PatientQuestionnaireState> {
 public:
  struct Sources {
    std::shared_ptr<ui::AddressService> address;  // none: no look-up
    std::shared_ptr<ui::FirstNameSource> firstNames;  // none: no completion or guess
    std::function<Stream<std::optional<Office>>()> office;
    std::function<void(bool opened)> patientScreen;
    SubmissionStore store;
    std::function<QDate()> today;  // none: the system's date
    static Sources from(ServiceLocator& locator);
  };

  PatientQuestionnaireViewModel(std::shared_ptr<const PatientWithDetails> patient, Sources sources,
                            std::shared_ptr<ui::ToastService> toast);
  ~PatientQuestionnaireViewModel() override;
  void dispose() override;

  ui::ToastService& toasts() const { return toast(); }
  qint64 patientId() const;
  const Json& initialProposal() const { return initial_; }
  Json buildProposal() const { return masterDataProposal(state().answers); }
  bool changed() const { return buildProposal() != initial_; }

  // Every edit of the page's fields.
  void edit(const std::function<void(MasterDataAnswers&)>& change);
  void setFirstName(const QString& text);
  void acceptFirstNameSuggestion();
  // After the first-name field lost the focus: Herr or Frau (and the
  // gender, unless one is set) when no title is set.
  void guessTitleFromFirstName();
  void setBirthDateText(const QString& text);
  void setPostalCode(const QString& text);
  void selectLocality(const ui::PostalLocality& locality);
  void setStreet(const QString& text);
  void selectStreet(const ui::StreetSuggestion& street);
  void setInsuranceType(const std::optional<QString>& type);
  void updateInsurerSuggestions();
  void setReferral(const QString& name, const QString& phone, const QString& email);

  // Why the answers cannot go to the practice as they are (the rules of the
  // practice's own patient forms, with their messages), or none.
  std::optional<QString> refusal() const;

  // True when stored or nothing changed, false on a failure, none while a
  // save runs (or when the answers are refused: see `refusal`).
  QCoro::Task<std::optional<bool>> saveProposal();
  // Logged only when it fails; the fields are cleared once stored.
  QCoro::Task<void> saveReferral();

 private:
  std::shared_ptr<const PatientWithDetails> patient_;
  Sources sources_;
  std::shared_ptr<MasterDataSaver> saver_;
  Json initial_;
  bool screenOpen_ = false;
};

}  // namespace tolvane::questionnaires
