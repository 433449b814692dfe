/*
 * Builds the practice page and, inside it, the users page with its tabs for users, invitations,
 * devices and rights, and runs the flow for changing a user's picture. State flows down:
 * OfficePage::render arranges the tabs for the current rights and data and passes the OfficeState
 * on, UsersPage hands it to the tabs whose part of it changed, and those rebuild their content.
 * Clicks go back as coroutines on the shared OfficeViewModel. Because a rebuild can replace the
 * widget that was clicked, callbacks capture guarded pointers, the model and copies of the row's
 * data.
 */
#include "practice/UsersPage.h"

#include "capture/dialog/PhotoCaptureDialog.h"
#include "practice/insurers/GkvImportPage.h"

#include "access/ActiveAccess.h"
#include "access/PermissionModel.h"
#include "access/profile/ProfileRules.h"
#include "appointments/TherapistSchedule.h"
#include "core/ServiceLocator.h"
#include "model/EnumInfo.h"
#include "practice/DeviceRules.h"
#include "practice/PinPrompts.h"
#include "practice/PracticeUserAccounts.h"
#include "practice/catalogue/LeistungenPage.h"
#include "appointments/TherapistRoles.h"
#include "practice/masterdata/MasterDataTab.h"
#include "data/services/PublicConfigService.h"
#include "practice/settings/DocumentsTab.h"
#include "practice/masterdata/OfficeDetailPage.h"
#include "practice/rooms/RoomsPage.h"
#include "practice/settings/SettingsRules.h"
#include "practice/settings/SettingsTab.h"
#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "shell/page/AreaTabTarget.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RoutePages.h"
#include "ui/buttons/Buttons.h"
#include "ui/cards/Cards.h"
#include "ui/components/ImageFilePicker.h"
#include "ui/feedback/AvatarDesigner.h"
#include "ui/feedback/ChoiceDialogs.h"
#include "ui/feedback/Dialog.h"
#include "ui/fields/LabeledTextField.h"
#include "ui/fields/SelectField.h"
#include "ui/fields/TherapistChip.h"
#include "ui/images/Avatars.h"
#include "ui/images/CircularProgress.h"
#include "ui/images/SupabaseImage.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/Launch.h"
#include "ui/page/TableView.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Theme.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kPeopleIcon{0xE7EF};
constexpr ui::IconGlyph kPersonAddIcon{0xE7FE};
constexpr ui::IconGlyph kDevicesIcon{0xE1B1};
constexpr ui::IconGlyph kRevealIcon{0xE8F4};
constexpr ui::IconGlyph kRightsIcon{0xEF3D};
constexpr ui::IconGlyph kSortUp{0xE5D8};
constexpr ui::IconGlyph kSortDown{0xE5DB};

// The choices of both role selects, in the order they are offered.
const QList<UserRole> kRoles{UserRole::admin, UserRole::therapist, UserRole::receptionist};

// Callers reach the layout through w->layout(); where they cast it to QVBoxLayout they rely on the
// type created here.
QWidget* column(QWidget* parent, int spacing, QMargins margins = {}) {
  auto* w = new QWidget(parent);
  auto* l = new QVBoxLayout(w);
  l->setContentsMargins(margins);
  l->setSpacing(spacing);
  return w;
}

// An empty onPressed gives a disabled button, which is how the tables show an action that is not
// available for a row. The params are passed without a move, so p.onPressed can still be tested
// after the button is built. The tooltip doubles as the object name.
ui::IconActionButton* iconButton(ui::IconGlyph icon, const QString& tooltip, std::function<void()> onPressed) {
  ui::IconButtonParams p;
  p.icon = icon;
  p.tooltip = tooltip;
  p.onPressed = std::move(onPressed);
  p.iconSize = 20;
  auto* b = new ui::IconActionButton(p);
  b->setObjectName(tooltip);
  b->setToolTip(tooltip);
  b->setEnabled(bool(p.onPressed));
  return b;
}

ui::AppButton* textButton(const QString& label, std::optional<ui::IconGlyph> icon, std::function<void()> onPressed,
                          ui::ButtonKind kind = ui::ButtonKind::filled) {
  ui::ButtonParams p;
  p.label = label;
  p.icon = icon;
  p.onPressed = std::move(onPressed);
  auto* b = new ui::AppButton(kind, p);
  b->setObjectName(label);
  return b;
}

// Only the controller's address is handed over: the typed text belongs to the caller's controller
// and can be read or cleared there without touching the field.
ui::LabeledTextField* textField(const QString& hint, ui::TextController& controller,
                                std::optional<ui::IconGlyph> icon = std::nullopt) {
  ui::LabeledTextFieldParams p;
  p.hint = hint;
  p.controller = &controller;
  p.leadingIcon = icon;
  auto* f = new ui::LabeledTextField(p);
  f->setObjectName(hint);
  return f;
}

// The chosen value reaches onChanged as an optional, and each caller decides what an empty choice
// means: the users table ignores it, the invitation form falls back to receptionist.
QWidget* roleSelect(std::optional<UserRole> value, std::function<void(std::optional<UserRole>)> onChanged) {
  ui::SelectField<UserRole>::Params p;
  p.options.label = QStringLiteral("Rolle");
  p.options.onDarkSurface = true;
  p.items = kRoles;
  p.value = value;
  p.itemLabel = [](const UserRole& r) { return access::roleLabel(r); };
  p.onChanged = std::move(onChanged);
  auto* f = new ui::SelectField<UserRole>(p);
  f->setObjectName(QStringLiteral("Rolle"));
  return f;
}

// Stands in for a table that would have no rows.
QWidget* emptyNote(const QString& text, ui::IconGlyph icon) {
  auto* w = new QWidget;
  auto* row = new QHBoxLayout(w);
  row->setContentsMargins(16, 16, 16, 16);
  row->setSpacing(8);
  row->addWidget(new ui::AppIcon(icon, 20));
  auto* t = new ui::BodyText(text);
  t->setObjectName(QStringLiteral("emptyNote"));
  row->addWidget(t, 1);
  return w;
}

// A column sharing the width by weight, shown from a table width.
ui::TableColumn shareColumn(const QString& header, double flex, int minTableWidth = 0, QWidget* headerWidget = nullptr) {
  ui::TableColumn c;
  c.header = header;
  c.flex = flex;
  c.minTableWidth = minTableWidth;
  c.headerWidget = headerWidget;
  return c;
}
ui::TableColumn fixedColumn(int width, const QString& header = {}) {
  ui::TableColumn c;
  c.header = header;
  c.width = width;
  return c;
}

// A confirmation; the action runs when confirmed.
QCoro::Task<void> confirmThen(QPointer<QWidget> page, QString title, QString message, QString confirmLabel,
                              std::function<void()> action) {
  ui::AppDialogParams p;
  p.title = std::move(title);
  p.message = std::move(message);
  p.confirmLabel = std::move(confirmLabel);
  p.cancelLabel = QStringLiteral("Abbrechen");
  p.destructive = true;
  QCoro::Task<std::optional<bool>> asking = ui::showAppDialog(page, std::move(p));
  const std::optional<bool> answer = co_await std::move(asking);
  // The answer is an optional, so a dialog closed without one compares unequal to true and counts
  // as a no. The action is also dropped when the page went away while the question was open.
  if (answer == true && page) action();
}

// The sortable header cell of the users table.
class SortHeader : public QWidget {
 public:
  // The flags are fixed for the life of the header. A click reports the wanted order through
  // onSort, and the redraw that follows builds a new header with the new flags.
  SortHeader(const QString& label, bool active, bool ascending, std::function<void(bool)> onSort)
      : onSort_(std::move(onSort)), active_(active), ascending_(ascending) {
    setObjectName(QStringLiteral("sort:") + label);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(new ui::SmallTitleText(label));
    if (active) row->addWidget(new ui::AppIcon(ascending ? kSortUp : kSortDown, 16));
    row->addStretch(1);
    setCursor(Qt::PointingHandCursor);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent*) override {
    // The first click sorts ascending, the next one turns the order.
    if (onSort_) onSort_(active_ ? !ascending_ : true);
  }

 private:
  std::function<void(bool)> onSort_;
  bool active_;
  bool ascending_;
};

}  // namespace

// ---- the tab base --------------------------------------------------------------

OfficeTabView::OfficeTabView(OfficeViewModel& model, QWidget* parent) : QWidget(parent), model_(model) {
  // Subclasses add their lasting widgets, such as a form and the stretch, to this layout in their
  // constructors. The part that changes with the state is put in at index 0 by replaceContent and
  // so stands above them.
  host_ = new QVBoxLayout(this);
  host_->setContentsMargins(16, 8, 16, 16);
  host_->setSpacing(8);
}

void OfficeTabView::replaceContent(QWidget* content) {
  if (content_) {
    // Out of the tab at once (a lookup of its children finds only the new
    // content); deleted later, since a click inside it may be what runs now.
    content_->hide();
    // Losing its parent also takes the old widget out of the layout, so the old and the new
    // content never stand in it together.
    content_->setParent(nullptr);
    content_->deleteLater();
  }
  content_ = content;
  host_->insertWidget(0, content);
}

// ---- "Benutzer" --------------------------------------------------------------------

UsersSection::UsersSection(OfficeViewModel& model, ServiceLocator& locator, QWidget* parent)
    : OfficeTabView(model, parent), locator_(&locator) {
  // Built once, outside the replaceable content, so half-typed names survive each redraw of the
  // table above.
  form_ = new QWidget(this);
  form_->setObjectName(QStringLiteral("localUserForm"));
  auto* row = new QHBoxLayout(form_);
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(16);
  row->addWidget(textField(QStringLiteral("Vorname"), state_.firstName, ui::icons::person), 1);
  row->addWidget(textField(QStringLiteral("Nachname"), state_.lastName), 1);
  QPointer<UsersSection> self(this);
  auto* create = textButton(QStringLiteral("Empfang erstellen"), kPersonAddIcon, [self] {
    if (self) self->createLocalUser();
  });
  create->setToolTip(QStringLiteral("Empfang ohne E-Mail: meldet sich nur per PIN am Sperrbildschirm an."));
  row->addWidget(create);
  host_->addWidget(form_);
  host_->addStretch(1);
}

void UsersSection::createLocalUser() {
  QPointer<UsersSection> self(this);
  // Names are trimmed but not checked for being empty here; the Result from the model decides what
  // happens to the fields.
  const QString first = state_.firstName.text().trimmed();
  const QString last = state_.lastName.text().trimmed();
  ui::launch(model_.createLocalUser(first, last), this, [self](const Result<void>& created) {
    // After a failure the typed names stay in the form, ready for another try.
    if (!created) return;
    self->state_.firstName.clear();
    self->state_.lastName.clear();
  });
}

// The sort order lives in this section and not in OfficeState, so UsersPage would see no change to
// pass on. The table is therefore redrawn here from the last state received.
void UsersSection::sortBy(UsersSortColumn column, bool ascending) {
  state_.sortColumn = column;
  state_.ascending = ascending;
  setState(last_);
}

void UsersSection::setState(const OfficeState& s) {
  // Kept for sortBy, which has to redraw without a new state from outside.
  last_ = s;
  const bool admin = model_.isCurrentUserAdmin();
  const bool demo = model_.isDemoPractice();
  const std::optional<QString> own = model_.ownAccountId();
  form_->setVisible(admin);
  rows_ = usersTableRows(s.users, s.therapists, state_.sortColumn, state_.ascending);
  // These entries point into the table that is about to be replaced; the loop below fills the list
  // again with the new rows' widgets.
  rolesUnderNames_.clear();
  if (rows_.isEmpty()) {
    replaceContent(emptyNote(QStringLiteral("Keine Benutzer vorhanden."), kPeopleIcon));
    return;
  }
  QPointer<UsersSection> self(this);
  OfficeViewModel* model = &model_;
  ServiceLocator* locator = locator_;
  ui::TableViewParams table;
  // Captures by reference because it is called only while this method runs. The callback inside it
  // outlives the method and so captures the guarded pointer and the column by value.
  const auto sortHeader = [&](const QString& label, UsersSortColumn column) {
    return new SortHeader(label, state_.sortColumn == column, state_.ascending, [self, column](bool ascending) {
      if (self) self->sortBy(column, ascending);
    });
  };
  // The two share columns split what the fixed ones leave, in the ratio 3 to 2: of 600 pixels left
  // over, the name gets 360 and the role 240, spacing aside. The role column needs a table width
  // of 600; below that the role has to be read under the name.
  table.columns = {shareColumn(QString(), 3, 0, sortHeader(QStringLiteral("Benutzer"), UsersSortColumn::name)),
                   shareColumn(QString(), 2, 600, sortHeader(QStringLiteral("Rolle"), UsersSortColumn::role)),
                   fixedColumn(40), fixedColumn(40), fixedColumn(40)};
  for (const UserListEntry& entry : rows_) {
    // The rules for the whole row are settled once here. The cells below only follow the result,
    // so a change to who may do what belongs in userRowActions.
    const UserRowActions actions = userRowActions(entry, admin, demo, own);
    // Name, picture and access.
    ui::UserAvatarParams avatar;
    avatar.name = entry.name();
    avatar.initials = entry.initials();
    avatar.imageUrl = entry.picture();
    avatar.subtitle = entry.accessText();
    // Devices are matched through the account's uuid, so a row without a user account gets no
    // count.
    if (entry.isUser()) avatar.subtitle += deviceCountSuffix(countUserDevices(s.devices, entry.user->uuid));
    if (entry.therapist) avatar.ringColor = ui::therapistColor(entry.therapist->color, true);
    // Only an admin can open the picture flow, and only for a row with a user account, since the
    // picture is stored in the user's profile.
    if (admin && entry.isUser()) {
      // A copy for the click handler: entry refers into rows_, which the next setState replaces.
      const UserProfile profile = *entry.user;
      avatar.onTap = [self, model, profile, locator] {
        if (self)
          ui::launch(changeProfileImage(*model, self->window(), profile, capture::cameraFacilityOf(*locator)), self);
      };
    }
    auto* avatarWidget = new ui::UserAvatar(avatar);
    avatarWidget->setObjectName(QStringLiteral("user:") + entry.name());
    // On narrow windows the role stands under the name, indented past the picture.
    auto* name = column(nullptr, 4);
    name->layout()->addWidget(avatarWidget);
    // The role is built twice per row, here and for its own column, because a widget can have only
    // one parent. placeRolesForWidth decides whether this one is visible.
    QWidget* under = roleCell(entry, actions);
    under->setProperty("roleUnderName", true);
    auto* underRow = new QWidget;
    auto* underLayout = new QHBoxLayout(underRow);
    underLayout->setContentsMargins(42, 0, 0, 0);
    underLayout->addWidget(under);
    name->layout()->addWidget(underRow);
    rolesUnderNames_.append(underRow);
    QWidget* role = roleCell(entry, actions);
    // PIN actions.
    QWidget* pin = nullptr;
    // A pointer that stays null still takes its place in the row, so the five entries keep
    // matching the five columns.
    QWidget* reveal = nullptr;
    if (actions.pinButton) {
      pin = iconButton(ui::icons::password, *actions.pinButton, [self, entry, locator] {
        if (!self) return;
        // A row that has a therapist gets the therapist's PIN set, even if it has a user account
        // too. showRevealedPin prefers the therapist in the same way, so both buttons act on the
        // same record. The other branch relies on the row having a user.
        if (entry.therapist)
          ui::launch(promptSetTherapistPin(*locator, self->window(), *entry.therapist), self);
        else
          ui::launch(promptSetUserPin(*locator, self->window(), *entry.user), self);
      });
    }
    if (actions.revealPin) {
      reveal = iconButton(kRevealIcon, QStringLiteral("PIN anzeigen"), [self, entry, locator] {
        if (self) ui::launch(showRevealedPin(*locator, self->window(), PinTarget{entry.user, entry.therapist}), self);
      });
    }
    // Delete.
    std::function<void()> onDelete;
    // Otherwise onDelete stays empty and iconButton disables the button. Reading *entry.user
    // relies on canManage being granted only to rows with a user account.
    if (actions.canManage) {
      const UserProfile profile = *entry.user;
      onDelete = [self, model, profile] {
        if (!self) return;
        // The question hangs on the window, not on the table, so a redraw while it is open does
        // not take it away. The action needs only the model and the id, and neither depends on
        // this row still existing.
        ui::launch(confirmThen(self->window(), QStringLiteral("Benutzer löschen"), deleteUserQuestion(profile),
                               QStringLiteral("Löschen"), [model, id = profile.id] { ui::launch(model->deleteUser(id), model); }),
                   self);
      };
    }
    // The own row's button stays, disabled, and says why.
    const bool ownRow = entry.isUser() && own && entry.user->uuid == *own;
    QWidget* remove = iconButton(ui::icons::deleteIcon,
                                 ownRow ? QStringLiteral("Du kannst deinen eigenen Benutzer nicht löschen.")
                                        : QStringLiteral("Benutzer löschen"),
                                 onDelete);
    // The order must match table.columns above.
    table.rows.append(QList<QWidget*>{name, role, pin, reveal, remove});
  }
  auto* view = new ui::TableView(std::move(table));
  view->setObjectName(QStringLiteral("usersTable"));
  table_ = view;
  replaceContent(view);
  // Comes after the new rows are in place: their roles under the names have not been fitted to the
  // current width yet, and without a resize nothing else would do it.
  placeRolesForWidth();
}

// Gives a select where the user can be managed and a plain label elsewhere. A choice in the select
// is sent to the model at once, without a confirmation; an empty choice is ignored.
QWidget* UsersSection::roleCell(const UserListEntry& entry, const UserRowActions& actions) {
  if (entry.isUser() && actions.canManage) {
    OfficeViewModel* model = &model_;
    const UserProfile profile = *entry.user;
    return roleSelect(entry.role(), [model, profile](std::optional<UserRole> chosen) {
      if (chosen) ui::launch(model->changeUserRole(profile, *chosen), model);
    });
  }
  auto* label = new ui::BodyText(access::roleLabel(entry.role()));
  label->setObjectName(QStringLiteral("roleLabel"));
  return label;
}

// Exactly kNarrowWidth does not count as narrow. The list holds guarded pointers, so rows that
// have since been deleted are skipped.
void UsersSection::placeRolesForWidth() {
  const bool narrow = width() < kNarrowWidth;
  for (const QPointer<QWidget>& w : rolesUnderNames_)
    if (w) w->setVisible(narrow);
  // Showing or hiding the second line changes the height of the rows, so the layout has to ask the
  // table for its size again.
  if (table_) table_->updateGeometry();
}

void UsersSection::resizeEvent(QResizeEvent* event) {
  OfficeTabView::resizeEvent(event);
  placeRolesForWidth();
}

// ---- "Einladungen" -------------------------------------------------------------------

InvitationList::InvitationList(OfficeViewModel& model, QWidget* parent) : OfficeTabView(model, parent) {
  // The fields write into controllers owned by the model, which is why inviteUser needs no
  // arguments: it finds the names and the address there.
  form_ = new QWidget(this);
  form_->setObjectName(QStringLiteral("invitationForm"));
  auto* row = new QHBoxLayout(form_);
  row->setContentsMargins(0, 8, 0, 0);
  row->setSpacing(16);
  row->addWidget(textField(QStringLiteral("Vorname"), model.inviteFirstName(), ui::icons::person), 2);
  row->addWidget(textField(QStringLiteral("Nachname"), model.inviteLastName()), 2);
  row->addWidget(textField(QStringLiteral("E-Mail"), model.inviteEmail(), ui::icons::mail), 3);
  // A fixed place for the role select, which setState swaps for a new one when the role changes,
  // so the form around it can stay.
  roleHost_ = new QWidget(form_);
  auto* roleLayout = new QVBoxLayout(roleHost_);
  roleLayout->setContentsMargins(0, 0, 0, 0);
  row->addWidget(roleHost_, 2);
  OfficeViewModel* m = &model;
  row->addWidget(textButton(QStringLiteral("Einladen"), kPersonAddIcon, [m] { ui::launch(m->inviteUser(), m); }));
  progress_ = new ui::CircularProgress(0, std::nullopt, 4, this);
  progress_->setObjectName(QStringLiteral("inviting"));
  // From top to bottom the tab shows the list put in at index 0, the form or the progress ring,
  // and the free space.
  host_->addWidget(form_);
  host_->addWidget(progress_, 0, Qt::AlignHCenter);
  host_->addSpacing(16);
  host_->addStretch(1);
}

void InvitationList::setState(const OfficeState& s) {
  // Form and ring take turns: while an invitation is being sent the form is hidden, so it cannot
  // be submitted a second time.
  form_->setVisible(!s.inviting);
  progress_->setVisible(s.inviting);
  // The select is rebuilt only when the model's role differs from the one shown; other changes of
  // state leave it alone, even while its list is open.
  if (shownRole_ != s.inviteRole) {
    shownRole_ = s.inviteRole;
    QLayoutItem* old = roleHost_->layout()->takeAt(0);
    // takeAt returns null while the host is still empty. The layout item does not own its widget,
    // so both are released: the item at once, the select later, since its own change handler may
    // be what is running now.
    if (old && old->widget()) old->widget()->deleteLater();
    delete old;
    OfficeViewModel* m = &model_;
    roleHost_->layout()->addWidget(roleSelect(s.inviteRole, [m](std::optional<UserRole> chosen) {
      // A cleared select still leaves the invitation with a role.
      m->setInviteRole(chosen.value_or(UserRole::receptionist));
    }));
  }
  if (s.invitations.isEmpty()) {
    replaceContent(emptyNote(QStringLiteral("Noch keine Einladungen"), kPersonAddIcon));
    return;
  }
  QPointer<InvitationList> self(this);
  OfficeViewModel* model = &model_;
  ui::TableViewParams table;
  table.columns = {shareColumn(QStringLiteral("Einladungen"), 1), fixedColumn(40)};
  for (const OfficeInvitation& invitation : s.invitations) {
    auto* email = new ui::BodyText(invitation.email);
    email->setObjectName(QStringLiteral("invitation:") + invitation.email);
    std::function<void()> onDelete;
    // An invitation without an id cannot be named to the model, so its delete button stays
    // disabled.
    if (invitation.id) {
      onDelete = [self, model, invitation] {
        if (!self) return;
        ui::launch(confirmThen(self->window(), QStringLiteral("Einladung löschen"),
                               QStringLiteral("Möchtest du die Einladung ") + invitation.email +
                                   QStringLiteral(" wirklich löschen?"),
                               QStringLiteral("Löschen"),
                               [model, id = *invitation.id] { ui::launch(model->deleteInvitation(id), model); }),
                   self);
      };
    }
    table.rows.append(QList<QWidget*>{email, iconButton(ui::icons::deleteIcon, QStringLiteral("Einladung löschen"), onDelete)});
  }
  auto* view = new ui::TableView(std::move(table));
  view->setObjectName(QStringLiteral("invitationsTable"));
  replaceContent(view);
}

// ---- "Geräte" ------------------------------------------------------------------------------

DevicesTab::DevicesTab(OfficeViewModel& model, QWidget* parent) : OfficeTabView(model, parent) { host_->addStretch(1); }

void DevicesTab::setState(const OfficeState& s) {
  const bool admin = model_.isCurrentUserAdmin();
  // Marks the device this program runs on; both the second line and the actions of a row depend on
  // it.
  const QString ownKey = model_.thisDeviceKey();
  QWidget* inner = nullptr;
  if (s.devices.isEmpty()) {
    inner = emptyNote(QStringLiteral("Noch kein Gerät angemeldet."), kDevicesIcon);
  } else {
    QPointer<DevicesTab> self(this);
    OfficeViewModel* model = &model_;
    // Taken once before the loop, so that all rows are judged against the same moment.
    const DateTime now = DateTime::now();
    ui::TableViewParams table;
    // The optional columns appear as the table widens: at 800 pixels "Konto" is shown and "Zuletzt
    // aktiv" is not, from 900 on both are. The status has no minimum width and stays on narrow
    // windows.
    table.columns = {shareColumn(QStringLiteral("Gerät"), 2), shareColumn(QStringLiteral("Konto"), 2, 700),
                     shareColumn(QStringLiteral("Zuletzt aktiv"), 1, 900), shareColumn(QStringLiteral("Status"), 1),
                     fixedColumn(40), fixedColumn(40)};
    for (const access::OfficeDevice& device : s.devices) {
      const QString title = deviceTitle(device);
      auto* name = column(nullptr, 2);
      name->setObjectName(QStringLiteral("device:") + device.deviceKey);
      ui::TextOptions oneLine;
      oneLine.maxLines = 1;
      oneLine.overflow = ui::TextOverflow::ellipsis;
      name->layout()->addWidget(new ui::BodyText(title, oneLine));
      const QString second = deviceSecondLine(device, ownKey);
      if (!second.isEmpty()) {
        auto* secondLine = new ui::SmallText(second);
        secondLine->setObjectName(QStringLiteral("secondLine"));
        name->layout()->addWidget(secondLine);
      }
      auto* account = new ui::BodyText(deviceAccountLabel(device, s.users));
      account->setObjectName(QStringLiteral("account"));
      auto* lastSeen = new ui::SmallText(deviceLastSeenText(device));
      const DeviceStatus status = deviceStatus(device, now);
      ui::Pill* chip = ui::makeStatusChip(status.label, status.colour);
      chip->setToolTip(status.explanation);
      chip->setObjectName(QStringLiteral("status"));
      auto* statusCell = new QWidget;
      auto* statusRow = new QHBoxLayout(statusCell);
      statusRow->setContentsMargins(0, 0, 0, 0);
      statusRow->addWidget(chip);
      statusRow->addStretch(1);
      // Either action may be missing; its pointer then stays null and only holds the place in the
      // row.
      const DeviceRowActions actions = deviceRowActions(device, ownKey, admin);
      QWidget* signOut = nullptr;
      QWidget* remove = nullptr;
      if (actions.signOut) {
        // Device and title are copied into the handler, so the request names the device that was
        // clicked even if the list is redrawn while the question is open.
        signOut = iconButton(ui::icons::logout, QStringLiteral("Abmelden und Daten löschen"), [self, model, device, title] {
          if (!self) return;
          ui::launch(confirmThen(self->window(), QStringLiteral("Gerät abmelden und Daten löschen?"),
                                 signOutDialogText(title), QStringLiteral("Abmelden und löschen"),
                                 [model, device] { ui::launch(model->requestDeviceSignOut(device), model); }),
                     self);
        });
      }
      if (actions.remove) {
        remove = iconButton(ui::icons::deleteIcon, QStringLiteral("Aus der Liste entfernen"), [self, model, device, title] {
          if (!self) return;
          ui::launch(confirmThen(self->window(), QStringLiteral("Gerät entfernen?"), removeDialogText(title),
                                 QStringLiteral("Entfernen"),
                                 [model, device] { ui::launch(model->removeDevice(device), model); }),
                     self);
        });
      }
      table.rows.append(QList<QWidget*>{name, account, lastSeen, statusCell, signOut, remove});
    }
    auto* view = new ui::TableView(std::move(table));
    view->setObjectName(QStringLiteral("devicesTable"));
    inner = view;
  }
  ui::AppCardParams card;
  card.title = QStringLiteral("Geräte");
  card.subtitle = QStringLiteral("Wer ist eingeloggt — Fernabmeldung bei Verlust");
  card.titleIcon = kDevicesIcon;
  card.padding = QMargins(16, 16, 16, 16);
  // Empty or not, the list sits in the same card, so the heading stays when the last device goes.
  replaceContent(new ui::AppCard(card, inner));
}

// ---- "Rollen und Rechte" ------------------------------------------------------------------------

RolePermissionMatrix::RolePermissionMatrix(OfficeViewModel& model, QWidget* parent) : OfficeTabView(model, parent) {
  host_->addStretch(1);
}

void RolePermissionMatrix::setState(const OfficeState& s) {
  // Without an office or without stored permissions this is empty, and
  // access::rolePermissionsFromDocument has to supply the values shown.
  const std::optional<Json> document = s.office ? s.office->rolePermissions : std::nullopt;
  const bool editable = model_.isCurrentUserAdmin();
  OfficeViewModel* model = &model_;
  auto* body = column(nullptr, 8);
  auto* intro = new ui::BodyText(QStringLiteral(
      "Admins dürfen immer alles. Für Empfang und Therapeuten gilt der Standard; hier lässt er sich enger oder weiter fassen."));
  body->layout()->addWidget(intro);
  ui::TableViewParams table;
  table.columns = {shareColumn(QStringLiteral("Recht"), 1), fixedColumn(96, QStringLiteral("Admin")),
                   fixedColumn(96, QStringLiteral("Empfang")), fixedColumn(96, QStringLiteral("Therapeut"))};
  const RolePermissions reception = access::rolePermissionsFromDocument(UserRole::receptionist, document);
  const RolePermissions therapist = access::rolePermissionsFromDocument(UserRole::therapist, document);
  // The rows come from the enum itself, so a new permission shows up here without a change to this
  // loop; it needs its key, label and explanation in the access rules.
  for (OfficePermission permission : enumValues<OfficePermission>()) {
    auto* label = column(nullptr, 2);
    label->setObjectName(QStringLiteral("right:") + access::permissionKey(permission));
    label->layout()->addWidget(new ui::BodyText(access::permissionLabel(permission)));
    ui::TextOptions muted;
    QColor tone = ui::onPrimaryColor(this);
    // 190 of 255 is about three quarters opaque, which sets the explanation back behind the label.
    tone.setAlpha(190);
    muted.color = tone;
    label->layout()->addWidget(new ui::SmallText(access::permissionExplanation(permission), muted));
    auto* lock = new ui::AppIcon(ui::icons::lock, 18);
    lock->setToolTip(QStringLiteral("Admins dürfen immer alles."));
    // Used only inside this pass of the loop, hence the captures by reference. The handler it
    // creates lives on in the checkbox and takes role, permission and model by value. Someone who
    // is not an admin gets no handler and a disabled box.
    const auto box = [&](UserRole role, bool value) {
      std::function<void(bool)> onChanged;
      if (editable)
        onChanged = [model, role, permission](bool next) {
          ui::launch(model->setRolePermission(role, permission, next), model);
        };
      auto* b = new ui::CheckboxRow(value, onChanged);
      b->setObjectName(QStringLiteral("%1:%2").arg(storedName(role), access::permissionKey(permission)));
      b->setEnabled(editable);
      return b;
    };
    table.rows.append(QList<QWidget*>{label, lock, box(UserRole::receptionist, reception.can(permission)),
                       box(UserRole::therapist, therapist.can(permission))});
  }
  auto* view = new ui::TableView(std::move(table));
  view->setObjectName(QStringLiteral("rightsTable"));
  body->layout()->addWidget(view);
  // Offered only while something differs from the standard, and only to those who may change it.
  if (editable && access::hasRolePermissionOverrides(document)) {
    // Holds because body was made by column(), whose layout is a QVBoxLayout; QLayout itself has
    // no addSpacing.
    static_cast<QVBoxLayout*>(body->layout())->addSpacing(8);
    body->layout()->addWidget(textButton(QStringLiteral("Standard wiederherstellen"), std::nullopt,
                                         [model] { ui::launch(model->resetRolePermissions(), model); }, ui::ButtonKind::outline));
  }
  static_cast<QVBoxLayout*>(body->layout())->addSpacing(16);
  ui::AppCardParams card;
  card.title = QStringLiteral("Rollen und Rechte");
  card.subtitle = QStringLiteral("Was Empfang und Therapeuten dürfen");
  card.titleIcon = kRightsIcon;
  card.padding = QMargins(16, 16, 16, 16);
  replaceContent(new ui::AppCard(card, body));
}

// ---- the users page ------------------------------------------------------------------------------

UsersPage::UsersPage(OfficeViewModel& model, ServiceLocator& locator, QWidget* parent) : QWidget(parent), model_(model) {
  // Created without a parent; each section is wrapped by scrollingTabContent and passed to the tab
  // header further down.
  users_ = new UsersSection(model, locator);
  users_->setObjectName(QStringLiteral("benutzer"));
  invitations_ = new InvitationList(model);
  invitations_->setObjectName(QStringLiteral("einladungen"));
  devices_ = new DevicesTab(model);
  devices_->setObjectName(QStringLiteral("geraete"));
  rights_ = new RolePermissionMatrix(model);
  rights_->setObjectName(QStringLiteral("rechte"));
  ui::BackdropTabHeaderParams p;
  // Tabs, views and kTabKeys are matched by position. The devices tab must stay at index 2, since
  // onTabChanged and openTab test for that number.
  p.tabs = {ui::SectionTab{QStringLiteral("Benutzer"), kPeopleIcon},
            ui::SectionTab{QStringLiteral("Einladungen"), kPersonAddIcon},
            ui::SectionTab{QStringLiteral("Geräte"), kDevicesIcon},
            ui::SectionTab{QStringLiteral("Rollen und Rechte"), kRightsIcon}};
  p.views = {scrollingTabContent(users_), scrollingTabContent(invitations_), scrollingTabContent(devices_),
             scrollingTabContent(rights_)};
  p.backdropImage = QStringLiteral("assets/images/background/office.webp");
  p.pageKey = kSectionKey;
  p.tabKeys = kTabKeys;
  OfficeViewModel* m = &model;
  // The model is asked for the devices when their tab is opened, not when the page is built.
  p.onTabChanged = [m](int index) {
    if (index == 2) ui::launch(m->startDevices(), m);
  };
  tabs_ = new ui::BackdropTabHeader(std::move(p), this);
  tabs_->setObjectName(QStringLiteral("benutzer-tabs"));
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  l->addWidget(tabs_);
}

void UsersPage::setState(const OfficeState& s) {
  // Each tab is rebuilt only when what it shows changed: the part of the
  // state it reads, compared by the state's own equality.
  const OfficeState* was = shown_ ? &*shown_ : nullptr;
  // Copies only the fields picked by take into two otherwise default states and compares those. If
  // just the invitations changed, both copies are equal for the other tabs and only the invitation
  // list is redrawn. Before the first state everything counts as changed. A tab that starts to
  // read another field needs it in its take function too, or it will miss that field's changes.
  const auto differs = [&](void (*take)(const OfficeState& from, OfficeState& into)) {
    if (!was) return true;
    OfficeState before, now;
    take(*was, before);
    take(s, now);
    return !(before == now);
  };
  // The devices belong here as well, because the rows show how many devices an account has. In the
  // same way the devices tab below depends on the users for its account labels.
  if (differs([](const OfficeState& f, OfficeState& i) {
        i.users = f.users;
        i.therapists = f.therapists;
        i.devices = f.devices;
      }))
    users_->setState(s);
  if (differs([](const OfficeState& f, OfficeState& i) {
        i.invitations = f.invitations;
        i.inviting = f.inviting;
        i.inviteRole = f.inviteRole;
      }))
    invitations_->setState(s);
  if (differs([](const OfficeState& f, OfficeState& i) {
        i.users = f.users;
        i.devices = f.devices;
      }))
    devices_->setState(s);
  if (differs([](const OfficeState& f, OfficeState& i) { i.office = f.office; })) rights_->setState(s);
  // Must stay last: was points into shown_, and the comparisons above need the previous state.
  shown_ = s;
}

// Used after a rebuild to return to the inner tab that was open. Starting the devices is asked for
// here explicitly as well, so the list is not left waiting for a tab change by hand.
void UsersPage::openTab(int index) {
  tabs_->controller()->jumpTo(index);
  if (index == 2) ui::launch(model_.startDevices(), &model_);
}

// ---- pictures ----------------------------------------------------------------------------------

namespace {
// The accepted avatar becomes the user's picture.
QCoro::Task<void> uploadProfileAvatar(QPointer<OfficeViewModel> model, qint64 userId, QByteArray picture) {
  if (!model) co_return;
  QCoro::Task<bool> uploading = model->accounts().uploadProfileImage(userId, std::move(picture), QStringLiteral("png"));
  const bool ok = co_await std::move(uploading);
  // The model may have gone during the upload; the picture is then stored, but nobody is told.
  if (model) model->reportImageResult(ok);
}
}  // namespace

// Shows the sheet, waits until it has closed and then carries out the one choice made there.
// Uploading and clearing go through the model's accounts and end in reportImageResult. The model
// is guarded and tested again after the waits, since the page and its model can go while a dialog
// is open.
QCoro::Task<void> changeProfileImage(OfficeViewModel& modelRef, QWidget* pageWidget, UserProfile profile,
                                     std::shared_ptr<capture::CameraFacility> cameras) {
  QPointer<QWidget> page(pageWidget);
  QPointer<OfficeViewModel> model(&modelRef);
  const QString initials = userInitials(profile);
  const QString name = access::userDisplayName(profile);
  // An empty address is treated like a missing one, so the sheet offers no deletion and shows the
  // initials.
  const std::optional<QString> picture =
      profile.imageUrl && !profile.imageUrl->isEmpty() ? profile.imageUrl : std::nullopt;
  const QColor onPrimary = ui::onPrimaryColor(page);
  QColor tint = onPrimary;
  tint.setAlphaF(0.15);
  // One builder for three cases: the preview of a user without a picture, the placeholder while a
  // picture loads, and the fallback when loading fails. It captures by value because the image may
  // call it later.
  const auto initialsAvatar = [initials, tint, onPrimary](QWidget* parent) -> QWidget* {
    auto* tile = new ui::InitialsTile(initials, tint, onPrimary, 72, 700, true, parent);
    tile->setFixedSize(220, 220);
    return tile;
  };
  QWidget* preview = nullptr;
  if (picture) {
    ui::SupabaseImageParams image;
    image.url = picture;
    image.width = 220;
    image.height = 220;
    // Half of the 220 pixels, which makes the square picture a circle.
    image.borderRadius = 110;
    image.placeholder = initialsAvatar;
    image.errorBuilder = [initialsAvatar](QWidget* parent, const QString&) { return initialsAvatar(parent); };
    preview = new ui::SupabaseImage(image);
    preview->setFixedSize(220, 220);
  } else {
    preview = initialsAvatar(nullptr);
  }
  // What the sheet chose; it runs after the sheet has closed.
  auto choice = std::make_shared<int>(0);
  ui::PhotoActionSheetParams p;
  p.title = name;
  p.preview = preview;
  p.hasPicture = picture.has_value();
  // The callbacks only note a number: 1 picks a file, 2 deletes, 3 takes a photo, 4 designs an
  // avatar, and 0 means the sheet was closed without a choice. The number is shared through the
  // pointer, so the sheet's copies of the callbacks write to the same place that is read below.
  p.onUpload = [choice] { *choice = 1; };
  // This callback and the two after it are set only where they can work: with a picture to delete,
  // with a camera facility, with an avatar designer registered.
  if (picture) p.onDelete = [choice] { *choice = 2; };
  if (cameras) p.onTakePhoto = [choice] { *choice = 3; };
  if (ui::avatarDesigner()) p.onCreateAvatar = [choice] { *choice = 4; };
  QCoro::Task<void> showing = ui::showPhotoActionSheet(page, std::move(p));
  co_await std::move(showing);
  if (!model || *choice == 0) co_return;
  if (*choice == 4) {
    ui::AvatarDesignRequest design;
    design.accentColor = ui::avatarAccentText(ui::primaryColor(page));
    design.colorNoun = QStringLiteral("Praxisfarbe");
    const qint64 userId = profile.id;
    // The lambda is not a coroutine itself. It passes copies of its captures to
    // uploadProfileAvatar, whose frame keeps them, so the upload does not depend on the lambda
    // still existing.
    design.onApply = [model, userId](QByteArray picture) { return uploadProfileAvatar(model, userId, std::move(picture)); };
    QCoro::Task<void> designing = ui::avatarDesigner()(page, std::move(design));
    co_await std::move(designing);
    co_return;
  }
  if (*choice == 2) {
    // Clearing the address also lets the account service delete the stored picture.
    QCoro::Task<bool> clearing = model->accounts().setProfileImageUrl(profile.id, std::nullopt);
    const bool ok = co_await std::move(clearing);
    if (model) model->reportImageResult(ok, true);
    co_return;
  }
  std::optional<ui::PickedImageFile> file;
  if (*choice == 3) {
    // Without a camera the dialog offers the file pick instead, which opens
    // once the camera's dialog is closed.
    auto picked = std::make_shared<bool>(false);
    QCoro::Task<std::optional<QByteArray>> taking =
        capture::takePhoto(page, cameras, QStringLiteral("Fotografieren"), [picked] { *picked = true; });
    const std::optional<QByteArray> photo = co_await std::move(taking);
    // Closed without a photo: nothing changes.
    if (!model || (!photo && !*picked)) co_return;
    // With a photo in hand the file pick is skipped. Without one, this point is reached only when
    // the dialog asked for the file pick through picked.
    if (photo) file = ui::PickedImageFile{*photo, QStringLiteral("jpg")};
    else file = ui::pickImageFile(page);
  } else {
    file = ui::pickImageFile(page);
  }
  if (!file) {
    model->reportImageResult(false);
    co_return;
  }
  QCoro::Task<bool> uploading = model->accounts().uploadProfileImage(profile.id, file->bytes, file->extension);
  const bool ok = co_await std::move(uploading);
  if (model) model->reportImageResult(ok);
}

// ---- the practice page --------------------------------------------------------------------------------

OfficePage::OfficePage(ServiceLocator& locator, OfficeViewModel::Hooks hooks, QWidget* parent)
    : ViewModelPageOf(parent), locator_(locator) {
  setObjectName(QStringLiteral("OfficeRoute"));
  // Catches links that arrive while the page is open; one that was already pending is picked up at
  // the end of arrangeForAccess.
  connect(&shell::pendingAreaLink(), &ui::TabRequestSource::tabRequestChanged, this, [this] { followUsersLink(); });
  // The public configuration may arrive after the page: the tiles follow it.
  if (locator.isRegistered<PublicConfigService>())
    connect(locator.get<PublicConfigService>().get(), &PublicConfigService::changed, this, [this] {
      if (masterDataTab_) masterDataTab_->setHiddenConnections(hiddenConnections(locator_));
    });
  outer_ = new QVBoxLayout(this);
  outer_->setContentsMargins(0, 0, 0, 0);
  // The model has to exist before arrangeForAccess, which reads the rights and the state from it.
  build([&locator, hooks] { return std::make_unique<OfficeViewModel>(locator, hooks); });
  arrangeForAccess();  // the frame and its tabs stand at once; the state is drawn at the first show
}

// Decides from the shape alone which tabs exist and in what order, so the same shape gives the
// same list. "Stammdaten" is always there, so the list is never empty, which arrangeForAccess
// relies on when it wraps views[0]. Positions vary: for an admin "leistungen" has index 4 with
// rooms and 3 without, which is why tabs are looked up by key.
QList<OfficePageTab> officePageTabs(const OfficePageShape& shape) {
  QList<OfficePageTab> tabs;
  // A count of 0 gives no badge; 3 gives a badge with 3.
  tabs << OfficePageTab{QStringLiteral("Stammdaten"), QStringLiteral("stammdaten"),
                        shape.openConnections >= 1 ? std::optional<int>(shape.openConnections) : std::nullopt};
  if (shape.roomsOn) tabs << OfficePageTab{QStringLiteral("Räume"), QStringLiteral("raeume"), std::nullopt};
  if (shape.admin) tabs << OfficePageTab{QStringLiteral("Benutzer und Geräte"), UsersPage::kSectionKey, std::nullopt};
  tabs << OfficePageTab{QStringLiteral("Dokumente & Bögen"), QStringLiteral("dokumente"), std::nullopt};
  tabs << OfficePageTab{QStringLiteral("Leistungen"), QStringLiteral("leistungen"),
                        shape.missingServices >= 1 ? std::optional<int>(shape.missingServices) : std::nullopt};
  // One tab serves two rights. Whoever may change settings sees it as "Einstellungen", whoever may
  // only view the history sees it as "Historie"; the key is the same, so the tab is found again
  // when the right changes.
  if (shape.mayChangeSettings || shape.mayViewHistory)
    tabs << OfficePageTab{shape.mayChangeSettings ? QStringLiteral("Einstellungen") : QStringLiteral("Historie"),
                          QStringLiteral("einstellungen"), std::nullopt};
  return tabs;
}

namespace {

// The key of the users page has no line of its own and gets its icon from the fallback.
ui::IconGlyph officeTabIcon(const QString& key) {
  if (key == QLatin1String("stammdaten")) return ui::IconGlyph{0xE8D1};
  if (key == QLatin1String("raeume")) return ui::IconGlyph{0xEB4F};
  if (key == QLatin1String("dokumente")) return ui::IconGlyph{0xE873};
  if (key == QLatin1String("leistungen")) return ui::IconGlyph{0xF109};
  if (key == QLatin1String("einstellungen")) return ui::IconGlyph{0xE8B8};
  return kPeopleIcon;
}

}  // namespace

// Gathers everything the tab bar depends on. arrangeForAccess compares the result with the shape
// last built, so something that should add, remove or badge a tab has to become part of it.
OfficePageShape OfficePage::shapeNow() const {
  const OfficeState& s = state();
  OfficePageShape shape;
  shape.admin = model().isCurrentUserAdmin();
  shape.mayChangeSettings = model().can(OfficePermission::officeSettings);
  shape.mayViewHistory = model().can(OfficePermission::viewHistory);
  // Off while no office is loaded or the setting is absent, so the rooms tab can appear only once
  // the office has arrived.
  shape.roomsOn = s.office && s.office->roomManagementEnabled.value_or(false);
  shape.openConnections = openConnectionCount(s.office.get());
  shape.missingServices = emptyServiceCategoryCount(s.therapists, s.treatments, s.serviceBlocks);
  return shape;
}

void OfficePage::render() {
  // The view model's dialogs and toasts belong to this page; then the once-check of the bank import.
  model().setContext(this);
  model().checkBankTransactions();
  // Arranged first, so that the tabs created for a new shape receive the state in the lines below.
  // A pointer is null when its tab is not part of the shape.
  arrangeForAccess();
  if (usersPage_) usersPage_->setState(state());
  if (settingsTabs_) settingsTabs_->setState(state());
  if (masterDataTab_) masterDataTab_->setState(state());
  if (documentsTab_) documentsTab_->setState(state());
}

void OfficePage::arrangeForAccess() {
  const OfficePageShape shape = shapeNow();
  // With an unchanged shape nothing is rebuilt; the existing tabs just receive the new state from
  // render.
  if (builtFor_ != shape) {
    builtFor_ = shape;
    // A rebuild (the practice row arriving, a badge, a right) keeps the tabs shown.
    QString shownKey;
    if (ui::PageTabController* c = tabController(); c && c->index() >= 0 && c->index() < tabs_.size())
      shownKey = tabs_[c->index()].key;
    // The inner tab of the users page is noted now, because the page is replaced together with the
    // frame.
    const int usersTab = usersPage_ ? usersPage_->tabs()->controller()->index() : 0;
    // Taken out of the old frame before that is deleted, since a parent deletes its children. The
    // same page is put into the new frame further down and so keeps what it shows.
    if (servicesPage_) servicesPage_->setParent(nullptr);
    if (body_) {
      // Hidden at once but deleted later, as the change that led here may have started inside this
      // frame.
      body_->hide();
      body_->deleteLater();
    }
    // The old tabs go with the old frame, and the new shape may not have them; render must not
    // find the old pointers.
    usersPage_ = nullptr;
    settingsTabs_ = nullptr;
    masterDataTab_ = nullptr;
    tabs_ = officePageTabs(shape);
    shell::PageFrameConfig config;
    config.pageId = QStringLiteral("OfficeRoute");
    config.pageTitle = QStringLiteral("Praxis");
    QStringList keys;
    QList<QWidget*> views;
    for (const OfficePageTab& tab : tabs_) {
      // Keys, page tabs and views are filled in step, one entry for each tab, since the frame and
      // the link target match them by position.
      keys << tab.key;
      shell::PageTab pageTab{tab.label, officeTabIcon(tab.key)};
      if (tab.badge) pageTab.badge = ui::NavBadge{ui::MainNavBadgeTone::error, tab.badge, std::nullopt};
      config.pageTabs << pageTab;
      QWidget* view = nullptr;
      if (tab.key == UsersPage::kSectionKey) {
        usersPage_ = new UsersPage(model(), locator_);
        view = usersPage_;
      } else if (tab.key == QLatin1String("einstellungen")) {
        settingsTabs_ = new OfficeSettingsTabs(model(), shape.mayChangeSettings, shape.mayViewHistory);
        view = settingsTabs_;
      } else if (tab.key == QLatin1String("stammdaten")) {
        masterDataTab_ = new MasterDataTab(model(), {}, nullptr, hiddenConnections(locator_));
        view = masterDataTab_;
      } else if (tab.key == QLatin1String("raeume")) {
        view = new RoomsPage(locator_);
      } else if (tab.key == QLatin1String("leistungen")) {
        // Created the first time its tab is needed and reused in later rebuilds.
        if (!servicesPage_) servicesPage_ = new LeistungenPage(locator_);
        view = servicesPage_;
      } else if (tab.key == QLatin1String("dokumente")) {
        documentsTab_ = new DocumentsTab(model());
        // Gets its state right here, while the other tabs wait for render.
        documentsTab_->setState(state());
        view = documentsTab_;
      } else {
        view = notBuiltBody(tab.key);
      }
      views << view;
    }
    // Inside the frame's tab scope, so that a link into the area finds the bar.
    views[0] = new shell::AreaTabTarget(kAreaKey, keys, nullptr, views[0]);
    config.tabViews = views;
    // The tab shown before is found again by key. On the first build, or when that tab no longer
    // exists, indexOf gives -1 and the maximum turns it into 0, the first tab.
    config.initialTab = std::max(0, int(keys.indexOf(shownKey)));
    config.tabScopeKey = kAreaKey;
    config.showBackgroundImage = true;
    config.backgroundImage = QStringLiteral("assets/images/background/therapist_male.webp");
    body_ = new shell::PageFrame(std::move(config), nullptr, this);
    outer_->addWidget(body_);
    // The new users page starts on its first tab, so only a later one has to be opened again.
    if (usersPage_ && usersTab > 0) usersPage_->openTab(usersTab);
    // A link that came before the frame existed, or before the users tab did, gets its chance now.
    followUsersLink();
  }
}

void OfficePage::followUsersLink() {
  const auto link = shell::pendingAreaLink().link();
  if (!link || link->area != UsersPage::kSectionKey || !body_) return;
  int index = -1;
  for (int i = 0; i < tabs_.size(); ++i)
    if (tabs_[i].key == UsersPage::kSectionKey) index = i;
  // Without the admin right there is no users tab and the link leads nowhere here. It is looked at
  // again after the next rebuild.
  if (index < 0) return;
  // After the frame, as the area's own tab target does; the timer dies with the frame.
  QPointer<OfficePage> self(this);
  QTimer::singleShot(0, body_.data(), [self, index] {
    ui::PageTabController* controller = self ? self->tabController() : nullptr;
    // Checked when the timer fires, because the bar may have changed since: no move if the tab is
    // already shown or the index lies beyond the bar.
    if (controller && controller->index() != index && index < controller->tabCount()) controller->animateTo(index);
  });
}

// Null before the first frame is built: qobject_cast passes a null pointer through as null.
ui::PageTabController* OfficePage::tabController() const {
  auto* frame = qobject_cast<shell::PageFrame*>(body_.data());
  return frame ? frame->tabController() : nullptr;
}

void registerOfficePage(ServiceLocator& locator) {
  registerCataloguePages(locator);
  // The factory keeps a reference to the locator, so the locator has to outlive the registration.
  // Each request creates a new page with default hooks under the parent named in it.
  shell::registerRoutePage(QString::fromLatin1(shell::OfficeRoute::kName), [&locator](const shell::RoutePageRequest& r) -> QWidget* {
    return new OfficePage(locator, {}, r.parent);
  });
  registerOfficeDetailPage(locator);
  registerGkvImportPage(locator);
}

}  // namespace tolvane::practice
