/*
 * Shows the practice's documents and forms as one panel of sub tabs, four in landscape and two in
 * portrait. setState keeps copies of the lists and passes them to the list widgets that exist at
 * that moment; rebuild replaces the whole panel and fills the new lists from those copies, so they
 * are complete again after the window has changed shape. Resize and show events and an event
 * filter on the window all lead to followWindowShape, which decides whether a rebuild is due.
 */
#include "practice/settings/DocumentsTab.h"

#include "core/Log.h"
#include "officedocuments/AvvAgreementCard.h"
#include "officedocuments/import/PracticeDocumentImport.h"
#include "officedocuments/lists/GeneralDocuments.h"
#include "officedocuments/lists/LegalTextList.h"
#include "officedocuments/requests/ConsentRequests.h"
#include "practice/OfficeViewModel.h"
#include "practice/settings/FormListTable.h"
#include "ui/Launch.h"
#include "practice/settings/SettingsTab.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RouteObject.h"
#include "core/ServiceLocator.h"
#include "ui/Launch.h"
#include "ui/feedback/Toast.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kAddIcon{0xE145};
constexpr ui::IconGlyph kTemplateIcon{0xE8AD};   // print
constexpr ui::IconGlyph kConsentIcon{0xE8E8};    // verified user
constexpr ui::IconGlyph kAnamnesisIcon{0xF1C3};  // assignment
constexpr ui::IconGlyph kExaminationIcon{0xE85D};
constexpr ui::IconGlyph kUploadIcon{0xE2C6};  // file upload

// Keys not named here get the examination icon, which is how "untersuchungsbogen" comes by it. A
// new sub tab needs its own line.
ui::IconGlyph subTabIcon(const QString& key) {
  if (key == QLatin1String("druckvorlagen")) return kTemplateIcon;
  if (key == QLatin1String("einwilligungen")) return kConsentIcon;
  if (key == QLatin1String("anamnesebogen")) return kAnamnesisIcon;
  return kExaminationIcon;
}

// A list inset by 16 on either side.
QWidget* inset(QWidget* child) {
  // The layout makes `child` a child of the box, so it is deleted along with it.
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(16, 0, 16, 0);
  row->addWidget(child);
  return box;
}

}  // namespace

QWidget* DocumentsTab::agreementBody() {
  // The data processing agreement belongs to the practice's privacy
  // documentation, beside its consent documents.
  try {
    // Created first although it is placed last in the column: an exception while its text is
    // fetched then leaves the try before the box exists.
    auto* card = new officedocs::AvvAgreementCard(officedocs::AvvCardPorts::from(model_.serviceLocator()),
                                                  officedocs::avvText());
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("einwilligungen"));
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 16, 0, 16);
    column->setSpacing(16);
    // The sections below share one toast service, the registered one or a fallback made here.
    const std::shared_ptr<ui::ToastService> toasts = model_.serviceLocator().isRegistered<ui::ToastService>()
                                                         ? model_.serviceLocator().get<ui::ToastService>()
                                                         : std::make_shared<ui::AppToastService>();
    column->addWidget(new officedocs::PracticeDocumentImportSection(
        officedocs::PracticeDocumentImportPorts::from(model_.serviceLocator()), toasts, box));
    column->addWidget(new officedocs::ConsentRequestCard(
        officedocs::ConsentRequestPorts::from(model_.serviceLocator()), toasts, box));
    legalTexts_ = new officedocs::LegalTextList({}, box);
    // Filled at once, because after a rebuild no new setState call has to follow.
    legalTexts_->setDocuments(documents_);
    column->addWidget(legalTexts_);
    column->addWidget(card);
    return scrollingTabContent(box);
  } catch (const std::exception& e) {
    // A failure costs this sub tab alone: it shows the placeholder, and rebuild goes on with the
    // others.
    log(QStringLiteral("❌ AVV text not readable: ") + QString::fromUtf8(e.what()));
    return notBuiltBody(QStringLiteral("einwilligungen"));
  }
}

QWidget* DocumentsTab::templatesBody() {
  templates_ = new officedocs::GeneralDocumentList(officedocs::GeneralDocumentPorts::from(model_.serviceLocator()));
  templates_->setObjectName(QStringLiteral("druckvorlagen"));
  // printTemplatesOf takes a whole state but reads only its documents, so a temporary state with
  // just those is enough.
  OfficeState shown;
  shown.documents = documents_;
  templates_->setDocuments(printTemplatesOf(shown));
  return scrollingTabContent(templates_);
}

QList<OfficeDocument> printTemplatesOf(const OfficeState& state) {
  QList<OfficeDocument> out;
  for (const OfficeDocument& d : state.documents)
    if (!d.deleted && d.type.startsWith(QLatin1String("general"))) out << d;
  // The arguments are swapped to put the newest first: a document from Tuesday comes before one
  // from Monday. Equal times keep their incoming order.
  std::stable_sort(out.begin(), out.end(),
                   [](const OfficeDocument& a, const OfficeDocument& b) { return b.createdAt.isBefore(a.createdAt); });
  return out;
}

QList<DocumentsSubTab> documentsSubTabs(bool landscape) {
  QList<DocumentsSubTab> tabs;
  if (landscape)
    tabs << DocumentsSubTab{QStringLiteral("Druckvorlagen"), QStringLiteral("druckvorlagen")}
         << DocumentsSubTab{QStringLiteral("Einwilligungen"), QStringLiteral("einwilligungen")};
  tabs << DocumentsSubTab{QStringLiteral("Anamnesebögen"), QStringLiteral("anamnesebogen")}
       << DocumentsSubTab{QStringLiteral("Untersuchungsbögen"), QStringLiteral("untersuchungsbogen")};
  return tabs;
}

// The number of tabs is part of the name: "dokumente-tabs-4" in landscape, "dokumente-tabs-2" in
// portrait.
QString documentsPanelKey(int shownTabs) { return QStringLiteral("dokumente-tabs-") + QString::number(shownTabs); }

DocumentsTab::DocumentsTab(OfficeViewModel& model, OpenFormEditor openEditor, QWidget* parent)
    : QWidget(parent), model_(model), openEditor_(std::move(openEditor)) {
  setObjectName(QStringLiteral("documents-tab"));
  if (!openEditor_) {
    openEditor_ = [](QWidget* context, AnamnesisFormKind kind) {
      shell::AnamnesisFormEditorRouteArgs args;
      args.formKind = kind;  // no form: a new one; it reaches the list through the state
      [[maybe_unused]] auto pushed = shell::pushRouteFrom(context, shell::AnamnesisFormEditorRoute(std::move(args)));
    };
  }
  auto* l = new QVBoxLayout(this);
  l->setContentsMargins(0, 0, 0, 0);
  // Has to be set before rebuild, which chooses the sub tabs by it. The tab may not be in its
  // final window yet; showEvent checks the shape again.
  landscape_ = !ui::isPortrait(this);
  rebuild();
}

void DocumentsTab::setState(const OfficeState& state) {
  // The lists that show the state come with their own areas.
  documents_ = state.documents;
  // The document lists belong to landscape sub tabs and may not exist. The copy in documents_ is
  // kept either way, for the next rebuild.
  if (legalTexts_) legalTexts_->setDocuments(documents_);
  if (templates_) templates_->setDocuments(printTemplatesOf(state));
  anamnesisForms_ = state.anamnesisForms;
  examinationForms_ = state.examinationForms;
  if (anamnesisList_) anamnesisList_->setForms(anamnesisForms_);
  if (examinationList_) examinationList_->setForms(examinationForms_);
}

FormListTable* DocumentsTab::formList(AnamnesisFormKind kind) const {
  return kind == AnamnesisFormKind::anamnesis ? anamnesisList_.data() : examinationList_.data();
}

// Gives null for an unknown key and for "einwilligungen", which has no action button.
QWidget* DocumentsTab::actionButton(const QString& key) const {
  for (const auto& [k, button] : actions_)
    if (k == key) return button;
  return nullptr;
}

void DocumentsTab::openFormEditor(AnamnesisFormKind kind) {
  if (openEditor_) openEditor_(this, kind);
}

void DocumentsTab::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  followWindowShape();
}

void DocumentsTab::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The window's shape decides, not the tab's: follow the window's resizes.
  if (window() != watchedWindow_) {
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = window();
    if (watchedWindow_ != this) watchedWindow_->installEventFilter(this);
  }
  followWindowShape();
}

bool DocumentsTab::eventFilter(QObject* watched, QEvent* event) {
  if (watched == watchedWindow_ && event->type() == QEvent::Resize) followWindowShape();
  // The event is only observed and goes on to its normal handling.
  return QWidget::eventFilter(watched, event);
}

void DocumentsTab::followWindowShape() {
  const bool landscape = !ui::isPortrait(this);
  // A resize that keeps the orientation ends here, so the panel is not replaced while someone
  // drags the window's edge.
  if (landscape == landscape_ && built_) return;
  landscape_ = landscape;
  rebuild();
}

void DocumentsTab::rebuild() {
  built_ = true;
  // The old panel is hidden at once, so that it takes no room beside the new one, and deleted
  // later from the event loop, because a rebuild can start in the middle of event handling.
  if (panel_) {
    panel_->hide();
    panel_->deleteLater();
  }
  // The stored buttons belong to the old panel and must not be handed out any more.
  actions_.clear();
  const QList<DocumentsSubTab> tabs = documentsSubTabs(landscape_);
  ui::BackdropTabHeaderParams p;
  // The callbacks below hold this guarded pointer and do nothing once the tab is gone.
  QPointer<DocumentsTab> self(this);
  for (const DocumentsSubTab& tab : tabs) {
    p.tabs << ui::SectionTab{tab.label, subTabIcon(tab.key)};
    p.tabKeys << tab.key;
    // Stays empty for the two document sub tabs. A value means the sub tab gets a form list and a
    // button that creates a form of that kind.
    std::optional<AnamnesisFormKind> creates;
    QString label;
    if (tab.key == QLatin1String("anamnesebogen")) {
      creates = AnamnesisFormKind::anamnesis;
      label = QStringLiteral("Anamnesebogen erstellen");
    } else if (tab.key == QLatin1String("untersuchungsbogen")) {
      creates = AnamnesisFormKind::examination;
      label = QStringLiteral("Untersuchungsbogen erstellen");
    }
    QWidget* body = nullptr;
    if (creates) {
      FormListHooks hooks;
      const AnamnesisFormKind listKind = *creates;
      hooks.open = [self, listKind](QWidget* context, const AnamnesisForm& form) {
        if (!self) return;
        // openStored_ is read at the click, so a handler set after the build still takes effect;
        // without one the form opens in the editor.
        if (self->openStored_)
          self->openStored_(context, form);
        else
          openFormInEditor(context, form, listKind);
      };
      OfficeViewModel* office = &model_;
      hooks.deleteForm = [self, office](AnamnesisForm form) {
        if (self) ui::launch(office->deleteForm(std::move(form)), self.data());
      };
      auto* list = new FormListTable(*creates, std::move(hooks));
      // The kept forms go in right away. The conditional below yields the member itself, so the
      // assignment stores the new list where setState and formList look for it.
      list->setForms(*creates == AnamnesisFormKind::anamnesis ? anamnesisForms_ : examinationForms_);
      (*creates == AnamnesisFormKind::anamnesis ? anamnesisList_ : examinationList_) = list;
      body = scrollingTabContent(list);
    } else {
      // agreementBody and templatesBody also set legalTexts_ and templates_, which setState
      // refreshes later.
      body = tab.key == QLatin1String("einwilligungen") ? agreementBody()
             : tab.key == QLatin1String("druckvorlagen") ? templatesBody()
                                                         : notBuiltBody(tab.key);
    }
    if (creates) {
      const AnamnesisFormKind kind = *creates;
      auto* area = new ui::FloatingActionArea(inset(body), label, kAddIcon, [self, kind] {
        if (self) self->openFormEditor(kind);
      });
      actions_ << qMakePair(tab.key, area->button());
      p.views << area;
    } else if (tab.key == QLatin1String("druckvorlagen")) {
      // templates_ is looked up at the click and serves as the context of the upload.
      auto* area = new ui::FloatingActionArea(inset(body), QStringLiteral("Dokument hochladen"), kUploadIcon, [self] {
        if (self && self->templates_) ui::launch(self->templates_->upload(), self->templates_.data());
      });
      actions_ << qMakePair(tab.key, area->button());
      p.views << area;
    } else {
      p.views << inset(body);
    }
  }
  p.backdropImage = QStringLiteral("assets/images/background/office.webp");
  p.pageKey = QStringLiteral("dokumente");
  panel_ = new ui::BackdropTabHeader(std::move(p), this);
  panel_->setObjectName(documentsPanelKey(int(tabs.size())));
  layout()->addWidget(panel_);
}

}  // namespace tolvane::practice
