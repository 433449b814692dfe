#include "questionnaires/editor/FormPreviewDialog.h"

#include "records/anamnesis/AnamnesisFormFill.h"
#include "records/anamnesis/AnamnesisFormRenderer.h"
#include "shell/page/PageFrame.h"
#include "ui/feedback/TextController.h"
#include "ui/routes/Routes.h"
#include "ui/theme/Icons.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace tolvane::questionnaires {

namespace {

const QStringList& painCharacterChoices() {
  static const QStringList all = {QStringLiteral("stechend"), QStringLiteral("ziehend"), QStringLiteral("brennend"),
                                  QStringLiteral("dumpf"), QStringLiteral("drückend")};
  return all;
}

}  // namespace

QString formPreviewTitle(const QString& name) {
  return name.isEmpty() ? QStringLiteral("Vorschau") : QStringLiteral("Vorschau · ") + name;
}

ComplaintPreviewBlock::ComplaintPreviewBlock(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("complaint-preview"));
  column_ = new QVBoxLayout(this);
  column_->setContentsMargins(0, 0, 0, 0);
  addEntry();
}

ComplaintPreviewBlock::~ComplaintPreviewBlock() = default;

void ComplaintPreviewBlock::addEntry() {
  entries_ << ComplaintTryOut{};
  descriptions_.push_back(std::make_unique<ui::TextController>());
  rebuild();
}

void ComplaintPreviewBlock::removeEntry(int index) {
  if (index < 0 || index >= entries_.size()) return;
  entries_.removeAt(index);
  descriptions_.erase(descriptions_.begin() + index);
  rebuild();
}

void ComplaintPreviewBlock::setPainLevel(int index, double value) {
  if (index < 0 || index >= entries_.size()) return;
  entries_[index].painLevel = int(std::lround(value));
}

void ComplaintPreviewBlock::togglePainCharacter(int index, const QString& character) {
  if (index < 0 || index >= entries_.size()) return;
  QStringList& set = entries_[index].painCharacters;
  if (!set.removeOne(character)) set << character;
}

void ComplaintPreviewBlock::rebuild() {
  while (QLayoutItem* item = column_->takeAt(0)) {
    if (QWidget* w = item->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete item;
  }
  QPointer<ComplaintPreviewBlock> self(this);
  for (int i = 0; i < entries_.size(); ++i) {
    const ComplaintTryOut& e = entries_[i];
    auto* card = new QFrame;
    card->setObjectName(QStringLiteral("complaint-%1").arg(i));
    card->setFrameShape(QFrame::StyledPanel);
    auto* l = new QVBoxLayout(card);
    auto* head = new QHBoxLayout;
    head->addWidget(new QLabel(QStringLiteral("Beschwerde %1").arg(i + 1)), 1);
    if (entries_.size() >= 2) {
      auto* remove = new QPushButton(QStringLiteral("Entfernen"));
      remove->setObjectName(QStringLiteral("complaint-remove-%1").arg(i));
      connect(remove, &QPushButton::clicked, this, [self, i] {
        if (self) QTimer::singleShot(0, self, [self, i] {
          if (self) self->removeEntry(i);
        });
      });
      head->addWidget(remove);
    }
    l->addLayout(head);
    auto* description = new QLineEdit(descriptions_[std::size_t(i)]->text());
    description->setPlaceholderText(QStringLiteral("Beschreibung"));
    ui::TextController* controller = descriptions_[std::size_t(i)].get();
    connect(description, &QLineEdit::textEdited, controller, &ui::TextController::setText);
    l->addWidget(description);
    auto* duration = new QLineEdit(e.duration);
    duration->setPlaceholderText(QStringLiteral("Seit wann?"));
    connect(duration, &QLineEdit::textEdited, this, [self, i](const QString& t) {
      if (self && i < self->entries_.size()) self->entries_[i].duration = t;
    });
    l->addWidget(duration);
    auto* level = new QSlider(Qt::Horizontal);
    level->setRange(0, 10);
    level->setValue(e.painLevel);
    connect(level, &QSlider::valueChanged, this, [self, i](int v) {
      if (self) self->setPainLevel(i, v);
    });
    l->addWidget(new QLabel(QStringLiteral("Schmerzstärke")));
    l->addWidget(level);
    auto* kinds = new QHBoxLayout;
    for (const QString& c : painCharacterChoices()) {
      auto* chip = new QCheckBox(c);
      chip->setChecked(e.painCharacters.contains(c));
      connect(chip, &QCheckBox::toggled, this, [self, i, c] {
        if (self) self->togglePainCharacter(i, c);
      });
      kinds->addWidget(chip);
    }
    l->addLayout(kinds);
    auto* operated = new QCheckBox(QStringLiteral("Operiert"));
    operated->setChecked(e.operated);
    connect(operated, &QCheckBox::toggled, this, [self, i](bool on) {
      if (self && i < self->entries_.size()) self->entries_[i].operated = on;
    });
    l->addWidget(operated);
    column_->addWidget(card);
  }
  auto* add = new QPushButton(QStringLiteral("+ Weitere Beschwerde"));
  add->setObjectName(QStringLiteral("complaint-add"));
  connect(add, &QPushButton::clicked, this, [self] {
    if (self) QTimer::singleShot(0, self, [self] {
      if (self) self->addEntry();
    });
  });
  column_->addWidget(add, 0, Qt::AlignLeft);
}

FormPreviewDialog::FormPreviewDialog(QString name, QList<AnamnesisField> fields, bool showComplaints,
                                     bool isExamination, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("anamnesis_form_preview"));
  fill_ = new records::AnamnesisFormFill(this);
  AnamnesisForm form;
  form.name = name;
  form.fields = anamnesisFieldsText(fields);
  fill_->loadForm(form);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  if (isExamination)
    column->addWidget(new QLabel(QStringLiteral("Antippen zum Auswählen — probier den Bogen aus.")));
  if (!isExamination && showComplaints) {
    complaints_ = new ComplaintPreviewBlock;
    column->addWidget(complaints_);
  }
  QPointer<FormPreviewDialog> self(this);
  if (!fill_->fields().isEmpty()) {
    records::AnamnesisFormRendererParams params = fill_->rendererParams(isExamination);
    params.title = name;
    params.onChanged = [self](const QString& id, Json value) {
      if (self) self->setAnswer(id, std::move(value));
    };
    renderer_ = new records::AnamnesisFormRenderer(std::move(params));
    column->addWidget(renderer_);
  }
  column->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(content);

  counter_ = new records::AnswerProgressBar(fill_->fields(), fill_->textControllers(), fill_->values(), false);
  counter_->setObjectName(QStringLiteral("preview-counter"));
  for (const auto& controller : fill_->textControllers())
    if (controller)
      connect(controller, &ui::TextController::changed, this, [self] {
        if (self) self->counter_->setAnswers(self->fill_->values());
      });

  shell::PageFrameConfig config;
  config.pageId = QStringLiteral("anamnesis_form_preview");
  config.pageTitle = formPreviewTitle(name);
  config.primaryLabel = QStringLiteral("Schließen");
  config.onPrimary = [self] {
    if (self) ui::closeCurrentRoute(self);
  };
  config.onBack = config.onPrimary;
  config.barLeading = counter_;  // beside the title would take the title's place
  config.primaryIcon = ui::icons::close;
  config.pageBody = scroll;
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(new shell::PageFrame(std::move(config), nullptr, this));
}

// The answers and every text controller go with the page.
FormPreviewDialog::~FormPreviewDialog() = default;

const QMap<QString, Json>& FormPreviewDialog::answers() const { return fill_->values(); }

void FormPreviewDialog::setAnswer(const QString& fieldId, Json value) {
  fill_->setValue(fieldId, std::move(value));
  if (renderer_) renderer_->setAnswers(fill_->values(), {});
  counter_->setAnswers(fill_->values());
}

QString FormPreviewDialog::counterText() const { return counter_->text(); }

}  // namespace tolvane::questionnaires
