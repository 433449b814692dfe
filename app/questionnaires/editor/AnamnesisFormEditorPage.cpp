#include "questionnaires/editor/AnamnesisFormEditorPage.h"

#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RoutePages.h"
#include "ui/Launch.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace tolvane::questionnaires {

FormEditorStore FormEditorStore::from(ServiceLocator& locator) {
  FormEditorStore s;
  if (locator.isRegistered<EntityRepository>()) {
    std::weak_ptr<EntityRepository> weak = locator.get<EntityRepository>();
    s.add = [weak](AnamnesisForm form) -> QCoro::Task<std::optional<AnamnesisForm>> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<std::optional<AnamnesisForm>> { co_return std::nullopt; }();
      return r->add<AnamnesisForm>(std::move(form));
    };
    s.update = [weak](AnamnesisForm form) -> QCoro::Task<bool> {
      auto r = weak.lock();
      if (!r) return []() -> QCoro::Task<bool> { co_return false; }();
      return r->update<AnamnesisForm>(std::move(form));
    };
    s.allForms = [weak] {
      auto r = weak.lock();
      return r ? r->getAll<AnamnesisForm>() : QList<AnamnesisForm>();
    };
  }
  if (locator.isRegistered<OfficeService>()) {
    std::weak_ptr<OfficeService> office = locator.get<OfficeService>();
    s.currentOfficeId = [office] {
      auto o = office.lock();
      return o ? o->currentOfficeId() : qint64(0);
    };
  }
  s.now = [] { return DateTime::now().toUtc(); };
  return s;
}

namespace {

QString kindLabel(AnamnesisFormKind kind) { return label(kind); }

const QList<AnamnesisFieldType>& fieldTypes() {
  static const QList<AnamnesisFieldType> all = {
      AnamnesisFieldType::text,   AnamnesisFieldType::textarea, AnamnesisFieldType::yesno,
      AnamnesisFieldType::select, AnamnesisFieldType::multiselect, AnamnesisFieldType::number,
      AnamnesisFieldType::date,   AnamnesisFieldType::info,     AnamnesisFieldType::drawing};
  return all;
}

}  // namespace

AnamnesisFormEditorPage::AnamnesisFormEditorPage(std::optional<AnamnesisForm> form, AnamnesisFormKind kind,
                                                 FormEditorStore store, QWidget* parent)
    : QWidget(parent),
      form_(std::move(form)),
      store_(std::move(store)),
      model_(FormEditorModel::forForm(form_ ? &*form_ : nullptr, kind, this)) {
  setObjectName(QStringLiteral("AnamnesisFormEditorRoute"));
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* scroll = scroll_ = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* inner = new QWidget;
  column_ = new QVBoxLayout(inner);
  column_->setContentsMargins(16, 16, 16, 16);
  column_->setSpacing(12);
  scroll->setWidget(inner);

  QPointer<AnamnesisFormEditorPage> self(this);
  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("anamnesis_form_") +
                  (form_ && form_->id ? QString::number(*form_->id) : QStringLiteral("null"));
  config.pageTitle = kindLabel(model_->kind()) + (form_ ? QStringLiteral(" bearbeiten") : QStringLiteral(" erstellen"));
  config.primaryLabel = QStringLiteral("Speichern");
  config.primaryIcon = ui::icons::save;
  config.onPrimary = [self] {
    if (self) ui::launch(self->save(), self);
  };
  config.onBack = [self] {
    if (self) self->leave();
  };
  config.pageBody = scroll;
  outer->addWidget(new shell::PageFrame(std::move(config), nullptr, this));
  new ui::UnsavedChangesGuard(this, [self] { return self && !self->leaving_ && self->model_->isDirty(); });
  if (!model_->unreadableOptionIds().isEmpty())
    QTimer::singleShot(0, this, [self] {
      if (!self || !ui::toastServiceOrNull()) return;
      ui::toastServiceOrNull()->showWarning(
          self.data(), QStringLiteral("Die Auswahlmöglichkeiten von %1 Feld(ern) ließen sich nicht lesen und fehlen.")
                    .arg(self->model_->unreadableOptionIds().size()));
    });
  rebuild();
}

void AnamnesisFormEditorPage::scrollToFieldLater(const QString& fieldId) {
  QPointer<AnamnesisFormEditorPage> self(this);
  QTimer::singleShot(0, this, [self, fieldId] {
    if (!self || !self->scroll_) return;
    if (auto* target = self->findChild<QWidget*>(QStringLiteral("field-header-") + fieldId))
      self->scroll_->ensureWidgetVisible(target, 0, 8);
  });
}

void AnamnesisFormEditorPage::leave() {
  if (leaving_ || !model_->isDirty()) {
    leaving_ = true;
    ui::closeCurrentRoute(this);
    return;
  }
  QPointer<AnamnesisFormEditorPage> self(this);
  ui::AppDialog::open(this, ui::discardChangesDialogParams([self] {
                        if (!self) return;
                        self->leaving_ = true;
                        ui::closeCurrentRoute(self);
                      }));
}

void AnamnesisFormEditorPage::rebuild() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QPointer<AnamnesisFormEditorPage> self(this);
  FormEditorModel* m = model_;
  auto* name = new QLineEdit(m->name());
  name->setObjectName(QStringLiteral("form-name"));
  name->setPlaceholderText(QStringLiteral("Name"));
  connect(name, &QLineEdit::textEdited, m, &FormEditorModel::setName);
  column_->addWidget(new QLabel(QStringLiteral("Name")));
  column_->addWidget(name);
  for (const FormEditorSection& section : m->sections()) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("form-section-") + section.id);
    box->setFrameShape(QFrame::StyledPanel);
    auto* l = new QVBoxLayout(box);
    auto* title = new QLineEdit(section.title);
    const QString sectionId = section.id;
    connect(title, &QLineEdit::textEdited, m, [m, sectionId](const QString& t) { m->renameSection(sectionId, t); });
    l->addWidget(title);
    for (const FormEditorField& f : section.fields) {
      auto* row = new QHBoxLayout;
      auto* labelEdit = new QLineEdit(f.label);
      labelEdit->setObjectName(QStringLiteral("form-field-") + f.id);
      const QString id = f.id;
      connect(labelEdit, &QLineEdit::textEdited, m,
              [m, id](const QString& t) { m->updateField(id, [t](FormEditorField& x) { x.label = t; }); });
      auto* type = new QComboBox;
      for (AnamnesisFieldType t : fieldTypes()) type->addItem(label(t));
      type->setCurrentIndex(int(fieldTypes().indexOf(f.type)));
      connect(type, &QComboBox::currentIndexChanged, this, [self, m, id](int i) {
        if (i < 0) return;
        m->updateField(id, [i](FormEditorField& x) { x.type = fieldTypes()[i]; });
        if (self) QTimer::singleShot(0, self, [self] {
          if (self) self->rebuild();
        });
      });
      auto* required = new QCheckBox(QStringLiteral("Pflichtfeld"));
      required->setChecked(f.required);
      connect(required, &QCheckBox::toggled, m,
              [m, id](bool on) { m->updateField(id, [on](FormEditorField& x) { x.required = on; }); });
      row->addWidget(labelEdit, 3);
      row->addWidget(type, 1);
      row->addWidget(required);
      l->addLayout(row);
      if (f.type == AnamnesisFieldType::select || f.type == AnamnesisFieldType::multiselect) {
        auto* options = new QLineEdit(f.options.join(QStringLiteral(", ")));
        options->setPlaceholderText(QStringLiteral("Auswahlmöglichkeiten, kommagetrennt"));
        connect(options, &QLineEdit::textEdited, m, [m, id](const QString& t) {
          m->updateField(id, [t](FormEditorField& x) { x.options = t.split(QLatin1Char(',')); });
        });
        l->addWidget(options);
      }
    }
    auto* addField = new QPushButton(QStringLiteral("Feld hinzufügen"));
    connect(addField, &QPushButton::clicked, this, [self, m, sectionId] {
      if (!self) return;
      m->addField(sectionId, AnamnesisFieldType::text, DateTime::now().microsecondsSinceEpoch());
      self->rebuild();
    });
    l->addWidget(addField, 0, Qt::AlignLeft);
    column_->addWidget(box);
  }
  auto* addSection = new QPushButton(QStringLiteral("Abschnitt hinzufügen"));
  addSection->setObjectName(QStringLiteral("form-add-section"));
  connect(addSection, &QPushButton::clicked, this, [self, m] {
    if (!self) return;
    m->addSection();
    self->rebuild();
  });
  column_->addWidget(addSection, 0, Qt::AlignLeft);
  column_->addStretch(1);
}

namespace {

QCoro::Task<bool> askInDialog(QPointer<QWidget> context, QString message) {
  if (!context) co_return false;
  ui::AppDialogParams p;
  p.title = QStringLiteral("Standard ersetzen");
  p.message = std::move(message);
  p.confirmLabel = QStringLiteral("Speichern");
  p.cancelLabel = QStringLiteral("Abbrechen");
  auto asking = ui::showAppDialog(context, std::move(p));
  const std::optional<bool> answer = co_await std::move(asking);
  co_return answer.value_or(false);
}

}  // namespace

QCoro::Task<bool> AnamnesisFormEditorPage::save() {
  if (saving_) co_return false;
  ui::ToastService* toasts = ui::toastServiceOrNull();
  if (const FormSaveCheck check = checkFormForSave(*model_); check != FormSaveCheck::ok) {
    if (check == FormSaveCheck::missingLabel) {
      const QString first = model_->firstFieldWithoutLabel();
      model_->setExpandedField(first);
      scrollToFieldLater(first);
    }
    if (toasts) toasts->showPermissionDenied(this, formSaveCheckText(check));
    co_return false;
  }
  saving_ = true;
  QPointer<AnamnesisFormEditorPage> self(this);
  // The other form that is the default of this type loses it first, so
  // that one type never names two defaults.
  std::optional<AnamnesisForm> other;
  if (const std::optional<QString> type = model_->defaultForType()) {
    other = otherDefaultForm(store_.allForms ? store_.allForms() : QList<AnamnesisForm>(),
                             form_ ? form_->id : std::nullopt, *type);
    if (other) {
      const QString message = replaceDefaultMessage(*type, other->name);
      auto asking = askReplaceDefault_ ? askReplaceDefault_(message) : askInDialog(this, message);
      const bool confirmed = co_await std::move(asking);
      if (!self) co_return false;
      if (!confirmed) {
        saving_ = false;
        co_return false;
      }
    }
  }
  const qint64 officeId = store_.currentOfficeId ? store_.currentOfficeId() : 0;
  const DateTime now = store_.now ? store_.now() : DateTime::now();
  const AnamnesisForm row = formToSave(*model_, form_, officeId, now);
  const auto failed = [self, toasts]() -> bool {
    if (!self) return false;
    self->saving_ = false;
    if (toasts) toasts->showError(self.data(), QStringLiteral("Bogen konnte nicht gespeichert werden."));
    return false;
  };
  if (other) {
    AnamnesisForm cleared = *other;
    cleared.defaultForType = std::nullopt;
    cleared.updatedAt = now;
    bool clearedOk = false;
    if (store_.update) {
      auto clearing = store_.update(cleared);
      clearedOk = co_await std::move(clearing);
    }
    // Saving on would leave two defaults of one type (and the server
    // refuses the second one anyway): stop before anything else is written.
    if (!clearedOk) co_return failed();
  }
  bool ok = false;
  std::optional<AnamnesisForm> added;
  if (form_ && store_.update) {
    auto updating = store_.update(row);
    ok = co_await std::move(updating);
  } else if (!form_ && store_.add) {
    auto adding = store_.add(row);
    added = co_await std::move(adding);
    ok = added.has_value();
  }
  if (!ok && other && store_.update) {
    // The form was not stored: the other one gets its default back.
    AnamnesisForm restored = *other;
    restored.updatedAt = now;
    auto restoring = store_.update(restored);
    co_await std::move(restoring);
  }
  if (!self) co_return ok;
  if (!ok) co_return failed();
  if (added) form_ = added;
  saving_ = false;
  model_->markSaved();
  if (toasts) toasts->showInfo(this, kindLabel(model_->kind()) + QStringLiteral(" gespeichert."));
  leaving_ = true;
  QTimer::singleShot(0, this, [self] {
    if (self) ui::closeCurrentRoute(self);
  });
  co_return true;
}

void registerAnamnesisFormEditorPage() {
  shell::registerRoutePage(QString::fromLatin1(shell::AnamnesisFormEditorRoute::kName),
                           [](const shell::RoutePageRequest& r) -> QWidget* {
                             shell::AnamnesisFormEditorRouteArgs args;
                             if (const auto* a = r.route.argsAs<shell::AnamnesisFormEditorRouteArgs>()) args = *a;
                             std::optional<AnamnesisForm> form;
                             if (args.form) form = *args.form;
                             return new AnamnesisFormEditorPage(form, args.formKind,
                                                                FormEditorStore::from(ServiceLocator::instance()),
                                                                r.parent);
                           });
}

}  // namespace tolvane::questionnaires
