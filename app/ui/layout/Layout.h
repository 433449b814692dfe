#pragma once
// Named spacers and padded boxes, page frames and small layout helpers.
// Screens write LargeGap between form rows instead of a number.
#include <QImage>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLayout;

namespace tolvane {
class SyncProgressNotifier;
}

namespace tolvane::ui {

class FixedGap : public QWidget {
 public:
  FixedGap(int width, int height, QWidget* parent = nullptr);
};
#define TOLVANE_GAP(Name, W, H) \
  class Name : public FixedGap { \
   public: \
    explicit Name(QWidget* parent = nullptr) : FixedGap(W, H, parent) {} \
  };
TOLVANE_GAP(VerticalGap4, 0, 4)
TOLVANE_GAP(SmallGap, 0, 8)
TOLVANE_GAP(LargeGap, 0, 16)
TOLVANE_GAP(VerticalGap24, 0, 24)
TOLVANE_GAP(SmallHorizontalGap, 8, 0)
TOLVANE_GAP(LargeHorizontalGap, 16, 0)
#undef TOLVANE_GAP

// The child inside the padding.
class PaddedBox : public QWidget {
 public:
  PaddedBox(QMargins padding, QWidget* child, QWidget* parent = nullptr);
  QMargins padding() const { return contentsMargins(); }
  QWidget* child() const { return child_; }

 private:
  QWidget* child_;
};
#define TOLVANE_PAD(Name, L, T, R, B) \
  class Name : public PaddedBox { \
   public: \
    explicit Name(QWidget* child, QWidget* parent = nullptr) : PaddedBox(QMargins(L, T, R, B), child, parent) {} \
  };
TOLVANE_PAD(VerticalPadding8, 0, 8, 0, 8)
TOLVANE_PAD(VerticalPadding16, 0, 16, 0, 16)
TOLVANE_PAD(TopPadding16, 0, 16, 0, 0)
TOLVANE_PAD(FilterRowInset, 0, 4, 0, 0)
TOLVANE_PAD(BottomPadding8, 0, 0, 0, 8)
TOLVANE_PAD(InsetBox, 0, 0, 0, 16)
TOLVANE_PAD(HorizontalPadding4, 4, 0, 4, 0)
TOLVANE_PAD(ContentPadding, 16, 0, 16, 0)
TOLVANE_PAD(LeadingPadding8, 8, 0, 0, 0)
TOLVANE_PAD(TrailingPadding8, 0, 0, 8, 0)
TOLVANE_PAD(Padding8, 8, 8, 8, 8)
TOLVANE_PAD(PanelCard, 16, 16, 16, 16)
TOLVANE_PAD(PaddedPanel, 24, 24, 24, 24)
#undef TOLVANE_PAD

// The child stretched to the full width.
class FullWidthBox : public PaddedBox {
 public:
  explicit FullWidthBox(QWidget* child, QWidget* parent = nullptr);
};
// The child with an inset of 0 on every side.
class ZeroInsetBox : public PaddedBox {
 public:
  explicit ZeroInsetBox(QWidget* child, QWidget* parent = nullptr) : PaddedBox(QMargins(), child, parent) {}
};
// Clear of the system's insets (none on the desktop) with at least `minimum`.
class SafeAreaBox : public PaddedBox {
 public:
  SafeAreaBox(bool top, QMargins minimum, QWidget* child, QWidget* parent = nullptr);
};

// Empties `layout`: its widgets leave the screen at once and are deleted
// later, since the tap of one of them may be what asked for the new
// content. For layouts of widgets and spacers (a sub-layout's widgets stay).
void clearLayoutLater(QLayout* layout);

// The whole text is exactly n ASCII digits.
bool matchesDigitCount(const QString& text, int n);

// The page's colour (default secondary) with, when asked, the watermark at
// the bottom right of the area starting 48 below the top, tinted primary at
// 50 %; the child over it. A missing watermark file draws nothing.
class PageBackground : public QWidget {
  Q_OBJECT
 public:
  PageBackground(QWidget* child, std::optional<QColor> color = std::nullopt, bool showWatermark = false,
                 QString watermarkAsset = QStringLiteral("assets/images/background/therapist_male.webp"),
                 bool lightIcons = true, QWidget* parent = nullptr);
  QColor color() const;
  bool hasWatermarkImage() const { return !watermark_.isNull(); }
  // Another picture behind the child (a page whose picture follows its tab);
  // the same asset again loads nothing.
  void setWatermarkAsset(const QString& asset);
  const QString& watermarkAsset() const { return watermarkAsset_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  std::optional<QColor> color_;
  bool showWatermark_;
  QImage watermark_;
  QString watermarkAsset_;
};

// Loads an asset image; a missing or unreadable file gives a null image and
// one log line.
QImage loadAssetImage(const QString& asset);

enum class FormPageArrangement { empty, firstOnly, secondOnly, sideBySide, stacked };
FormPageArrangement formPageArrangement(int width, bool hasFirst, bool hasSecond, int breakpoint = 900);

// Section navigation and form side by side from 900 wide, else stacked.
// A part whose content changes (a card filled once its data arrives) is
// laid out again at its new height, also while the page is hidden.
class FormPageLayout : public QWidget {
  Q_OBJECT
 public:
  FormPageLayout(QWidget* first, QWidget* second, int breakpoint = 900, int gap = 16, QWidget* parent = nullptr);
  FormPageArrangement arrangement() const;
  QSize sizeHint() const override;
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  // A child that grows or shrinks asks its parent again: the two are placed anew.
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  void arrange();
  QWidget* first_;
  QWidget* second_;
  int breakpoint_, gap_;
};

// Draws its child fully transparent (still laid out) inside a HideInScope.
class HideInScopeChild : public QWidget {
  Q_OBJECT
 public:
  HideInScopeChild(QWidget* child, double cornerRadius = 0, bool circle = false, QWidget* parent = nullptr);
  bool hidesChild() const;
  QWidget* child() const { return child_; }
  double cornerRadius() const { return radius_; }
  bool circle() const { return circle_; }
  // Looks again (after the widget moved into or out of a scope).
  void refresh();

 protected:
  bool event(QEvent* e) override;

 private:
  QWidget* child_;
  double radius_;
  bool circle_;
};

// The QR code of `data` in white square modules on transparent, size × size,
// with a quiet zone of two modules.
QImage renderQrCode(const QString& data, int size);
class QrCodeBox : public QWidget {
  Q_OBJECT
 public:
  QrCodeBox(QString data, int size, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
};

// Lays the progress card of the initial load over its child while a
// synchronisation is active; the card comes from a factory (without one the
// child is shown alone). Without a given notifier it takes the one installed
// in the kit's services.
class SyncProgressHost : public QWidget {
  Q_OBJECT
 public:
  using CardFactory = std::function<QWidget*(SyncProgressNotifier&, QWidget* parent)>;
  SyncProgressHost(QWidget* child, SyncProgressNotifier* notifier = nullptr, QWidget* parent = nullptr);
  static void setCardFactory(CardFactory factory);
  QWidget* card() const { return card_; }

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void refresh();
  QWidget* child_;
  QPointer<SyncProgressNotifier> notifier_;
  QPointer<QWidget> card_;
};

// Ctrl+N (and Meta+N) runs onNew, also from a text field; without onNew no
// shortcut is installed.
class NewItemShortcut : public PaddedBox {
 public:
  NewItemShortcut(std::function<void()> onNew, QWidget* child, QWidget* parent = nullptr);
  bool hasShortcut() const { return hasShortcut_; }

 private:
  bool hasShortcut_ = false;
};

}  // namespace tolvane::ui
