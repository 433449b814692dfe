#pragma once
// The analysing view of the capture dialogs: the captured picture filling
// its box (cropped to cover, corners of 32), the analysis overlay with the
// dialog's texts over it, and the round "Spiegeln" button in the top right
// corner, which flips only the preview (left out without a callback).

#include <QByteArray>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace tolvane::capture {

class AnalysisProgressMessages;

class CapturedPicture : public QWidget {
  Q_OBJECT
 public:
  explicit CapturedPicture(QWidget* parent = nullptr) : QWidget(parent) {}
  void setPicture(const QByteArray& bytes);
  void setMirrored(bool on);
  bool mirrored() const { return mirrored_; }
  bool hasPicture() const { return !image_.isNull(); }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
  bool mirrored_ = false;
};

class CaptureAnalysisView : public QWidget {
  Q_OBJECT
 public:
  CaptureAnalysisView(QStringList messages, std::function<void()> onToggleMirror, QWidget* parent = nullptr);
  CapturedPicture* picture() const { return picture_; }
  AnalysisProgressMessages* overlay() const { return overlay_; }
  QWidget* mirrorButton() const { return mirror_; }
  // The overlay's texts and the one shown now.
  QStringList messages() const;
  QString message() const;

 private:
  CapturedPicture* picture_ = nullptr;
  AnalysisProgressMessages* overlay_ = nullptr;
  QWidget* mirror_ = nullptr;
};

}  // namespace tolvane::capture
