#pragma once
// The practice page (OfficeRoute) and its tab "Benutzer und Geräte": the
// users page with the tabs "Benutzer", "Einladungen", "Geräte" and "Rollen
// und Rechte", all drawn from the OfficeViewModel's state. The tab is offered
// to administrators only; for everybody else the practice area shows what
// the shell shows for areas that are not built yet. UI thread only.

#include "practice/OfficeViewModel.h"
#include "practice/UsersRules.h"
#include "ui/ViewModelPage.h"
#include "ui/feedback/TextController.h"

#include <QPointer>
#include <QWidget>

class QVBoxLayout;

namespace tolvane::capture {
class CameraFacility;
}

namespace tolvane::ui {
class BackdropTabHeader;
class PageTabController;
}

namespace tolvane::practice {

// The kept state of the users tab: no sort at start, descending, the two
// texts of the local-user form (cleared only after a successful creation).
struct UsersSectionState {
  UsersSortColumn sortColumn = UsersSortColumn::none;
  bool ascending = false;
  ui::TextController firstName;
  ui::TextController lastName;
};

// One tab's content: rebuilt from each new state of the view model.
class OfficeTabView : public QWidget {
  Q_OBJECT
 public:
  OfficeTabView(OfficeViewModel& model, QWidget* parent = nullptr);
  virtual void setState(const OfficeState& state) = 0;

 protected:
  // Replaces the dynamic part of the tab.
  void replaceContent(QWidget* content);
  OfficeViewModel& model_;
  QVBoxLayout* host_ = nullptr;
  QPointer<QWidget> content_;
};

class UsersSection : public OfficeTabView {
  Q_OBJECT
 public:
  // The PIN and picture actions take their services from `locator`.
  UsersSection(OfficeViewModel& model, ServiceLocator& locator, QWidget* parent = nullptr);
  void setState(const OfficeState& state) override;
  UsersSectionState& sectionState() { return state_; }
  void sortBy(UsersSortColumn column, bool ascending);
  // Presses "Empfang erstellen".
  void createLocalUser();
  // The rows shown now.
  QList<UserListEntry> rows() const { return rows_; }
  // Below this width the role stands under the name.
  static constexpr int kNarrowWidth = 600;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* roleCell(const UserListEntry& entry, const UserRowActions& actions);
  void placeRolesForWidth();
  ServiceLocator* locator_;
  UsersSectionState state_;
  QList<QPointer<QWidget>> rolesUnderNames_;
  QPointer<QWidget> table_;
  OfficeState last_;
  QList<UserListEntry> rows_;
  QWidget* form_ = nullptr;
};

class InvitationList : public OfficeTabView {
  Q_OBJECT
 public:
  explicit InvitationList(OfficeViewModel& model, QWidget* parent = nullptr);
  void setState(const OfficeState& state) override;
  QWidget* form() const { return form_; }

 private:
  QWidget* form_ = nullptr;
  QWidget* progress_ = nullptr;
  QWidget* roleHost_ = nullptr;
  std::optional<UserRole> shownRole_;
};

class DevicesTab : public OfficeTabView {
  Q_OBJECT
 public:
  explicit DevicesTab(OfficeViewModel& model, QWidget* parent = nullptr);
  void setState(const OfficeState& state) override;
};

class RolePermissionMatrix : public OfficeTabView {
  Q_OBJECT
 public:
  explicit RolePermissionMatrix(OfficeViewModel& model, QWidget* parent = nullptr);
  void setState(const OfficeState& state) override;
};

// The four tabs of "Benutzer und Geräte". Its tab bar answers links to
// the section "benutzer" ("praxis:geraete" arrives as "benutzer:geraete").
class UsersPage : public QWidget {
  Q_OBJECT
 public:
  static inline const QString kSectionKey = QStringLiteral("benutzer");
  static inline const QStringList kTabKeys{QStringLiteral("benutzer"), QStringLiteral("einladungen"),
                                           QStringLiteral("geraete"), QStringLiteral("rechte")};
  UsersPage(OfficeViewModel& model, ServiceLocator& locator, QWidget* parent = nullptr);
  void setState(const OfficeState& state);
  ui::BackdropTabHeader* tabs() const { return tabs_; }
  UsersSection* usersSection() const { return users_; }
  InvitationList* invitations() const { return invitations_; }
  DevicesTab* devices() const { return devices_; }
  RolePermissionMatrix* rights() const { return rights_; }
  void openTab(int index);

 private:
  OfficeViewModel& model_;
  ui::BackdropTabHeader* tabs_ = nullptr;
  UsersSection* users_ = nullptr;
  InvitationList* invitations_ = nullptr;
  DevicesTab* devices_ = nullptr;
  RolePermissionMatrix* rights_ = nullptr;
  std::optional<OfficeState> shown_;  // what the tabs were last built from
};

// The picture actions of a practice user (an admin's click on the picture);
// "Foto aufnehmen" only with `cameras`.
QCoro::Task<void> changeProfileImage(OfficeViewModel& model, QWidget* page, UserProfile profile,
                                     std::shared_ptr<capture::CameraFacility> cameras);

// What decides the practice page's tabs: who acts, which rights are held,
// the room switch and the open connections badge.
struct OfficePageShape {
  bool admin = false;
  bool mayChangeSettings = false;
  bool mayViewHistory = false;
  bool roomsOn = false;
  int openConnections = 0;
  int missingServices = 0;  // empty service categories (badge of "Leistungen")
  bool operator==(const OfficePageShape&) const = default;
};

struct OfficePageTab {
  QString label;
  QString key;
  std::optional<int> badge;
  bool operator==(const OfficePageTab&) const = default;
};
// "Stammdaten", "Räume" (rooms on), "Benutzer und Geräte" (admin),
// "Dokumente & Bögen", "Leistungen", and "Einstellungen" — "Historie" with
// only the right to view the history, missing with neither right.
QList<OfficePageTab> officePageTabs(const OfficePageShape& shape);

class OfficeSettingsTabs;
class MasterDataTab;
class DocumentsTab;

// The practice page: the frame's tab bar of the area "praxis", one tab per
// section key; a pending link into the area selects its tab once the page
// is laid out and is consumed there. Shown to everybody; the tabs follow
// the role, the rights and the room switch.
class OfficePage : public ui::ViewModelPageOf<OfficeViewModel> {
  Q_OBJECT
 public:
  static inline const QString kAreaKey = QStringLiteral("praxis");
  explicit OfficePage(ServiceLocator& locator, OfficeViewModel::Hooks hooks = {}, QWidget* parent = nullptr);
  UsersPage* usersPage() const { return usersPage_; }
  OfficeSettingsTabs* settingsTabs() const { return settingsTabs_; }
  MasterDataTab* masterDataTab() const { return masterDataTab_; }
  const QList<OfficePageTab>& tabs() const { return tabs_; }
  ui::PageTabController* tabController() const;

 protected:
  void render() override;
  // The frame with the tabs that the role, the rights and the room switch give (again when they change).
  void arrangeForAccess();

 private:
  OfficePageShape shapeNow() const;
  // A link into the users page ("benutzer:…") first selects its frame tab;
  // the users page's own bar takes the link from there.
  void followUsersLink();
  ServiceLocator& locator_;
  QVBoxLayout* outer_ = nullptr;
  QPointer<QWidget> body_;
  UsersPage* usersPage_ = nullptr;
  OfficeSettingsTabs* settingsTabs_ = nullptr;
  // The services page outlives a rebuild of the tabs (an import running in it goes on).
  QPointer<QWidget> servicesPage_;
  MasterDataTab* masterDataTab_ = nullptr;
  QPointer<DocumentsTab> documentsTab_;
  std::optional<OfficePageShape> builtFor_;
  QList<OfficePageTab> tabs_;
};

// Registers the page of OfficeRoute in the page registry.
void registerOfficePage(ServiceLocator& locator);

}  // namespace tolvane::practice
