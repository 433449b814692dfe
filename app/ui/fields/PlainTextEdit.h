#pragma once
// The multi-line plain text input of the kit: a QPlainTextEdit whose paste
// and drop take the offered plain text and nothing else. Qt's own paste
// reads the first of the formats a clipboard offers without looking whether
// there is one (an empty clipboard, or one whose owner offers no format,
// crashed the field on Ctrl+V), and takes a markdown table or list into a
// plain document as frames. Every multi-line field of the kit and the
// screens' own multi-line inputs use it. UI thread only.

#include <QPlainTextEdit>

namespace tolvane::ui {

class PlainTextEdit : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit PlainTextEdit(QWidget* parent = nullptr);
  explicit PlainTextEdit(const QString& text, QWidget* parent = nullptr);

 protected:
  bool canInsertFromMimeData(const QMimeData* source) const override;
  void insertFromMimeData(const QMimeData* source) override;
};

}  // namespace tolvane::ui
