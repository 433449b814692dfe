#pragma once
// The profile page (ProfileRoute, the main scaffold's "Profil"): who is
// signed in with the buttons of the access kind, the links to privacy,
// terms and licences, and the rating link when one is configured
// (`rating_url`). Sections of areas that do not exist yet (feedback,
// publisher, version line, working time, the guide's tip setting) join
// when their areas land. UI thread only.

#include "access/profile/ProfileViewModel.h"
#include "ui/ViewModelPage.h"

#include <QStringList>

#include <functional>

class QVBoxLayout;

namespace tolvane::access {

class ProfilePage : public ui::ViewModelPageOf<ProfileViewModel> {
  Q_OBJECT
 public:
  ProfilePage(ServiceLocator& locator, std::shared_ptr<AccessSessionService> access,
              ProfileViewModel::Hooks hooks = {}, QString ratingUrl = {}, QWidget* parent = nullptr);

  // The labels of the shown buttons and links, in page order.
  QStringList buttonLabels() const;
  // Presses the button or link with this label; false when there is none or it is disabled.
  bool press(const QString& label);
  bool isButtonEnabled(const QString& label) const;
  bool showsPinWarning() const;
  QString signedInText() const;
  // The object names of the page's sections, top to bottom.
  QStringList sectionNames() const;

 protected:
  void render() override;
  QWidget* signedInCard();
  QWidget* legalLinksCard();

 private:
  QString ratingUrl_;
  QWidget* content_ = nullptr;
  QVBoxLayout* host_ = nullptr;
};

// An action another area offers in the profile's card "Debug", which only
// administrators see; `run` gets the page (for its toasts and dialogs).
struct ProfileDebugAction {
  QString label;
  std::function<void(QWidget* page)> run;
};
// Adds (or, by its label, replaces) an action.
void registerProfileDebugAction(ProfileDebugAction action);

// The card "Debug" is a developer's tool: the program a practice runs (an
// optimised build) never shows it, to anybody.
#ifdef NDEBUG
inline constexpr bool kDeveloperBuild = false;
#else
inline constexpr bool kDeveloperBuild = true;
#endif
bool profileShowsDebugCard(UserRole role, bool anyAction, bool developerBuild);

}  // namespace tolvane::access
