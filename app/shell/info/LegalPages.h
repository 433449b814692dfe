#pragma once
// The privacy page (PrivacyRoute, "Datenschutzerklärung") and the terms
// page (TermsRoute, "Nutzungsbedingungen"): the accounts area's text
// blocks in a scrolling card over the page background. Landscape: a title
// row above the card; portrait: the back button and the title float on a
// translucent panel over the top of the card. UI thread only.
#include "shell/routing/RoutePages.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane::shell {

enum class LegalText { privacy, terms };

// The column of a text's blocks; the accounts area registers its block
// renderer (unset: the page shows an empty card).
using LegalTextRenderer = std::function<QWidget*(LegalText which)>;
void setLegalTextRenderer(LegalTextRenderer renderer);
// The flight tag of the page of `which` ("privacy", "terms"): the entry it
// opens from carries the same tag.
QString legalPageFlightTag(LegalText which);

class LegalTextPage : public QWidget {
  Q_OBJECT
 public:
  explicit LegalTextPage(LegalText which, QWidget* parent = nullptr);
  QString title() const;
  bool showsTitleRow() const { return titleRow_ != nullptr; }
  bool showsFloatingTitle() const { return floating_ != nullptr; }
  // Where the text starts below the card's top.
  int textTop() const;

 protected:
  void resizeEvent(QResizeEvent*) override;

 private:
  void rebuild();
  LegalText which_;
  std::optional<bool> builtPortrait_;
  QWidget* content_ = nullptr;
  QPointer<QWidget> titleRow_;
  QPointer<QWidget> floating_;
  QPointer<QWidget> card_;
};

RoutePageBuilder privacyPageBuilder();
RoutePageBuilder termsPageBuilder();

}  // namespace tolvane::shell
