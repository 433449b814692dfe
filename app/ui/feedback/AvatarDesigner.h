#pragma once
// The drawn avatar a person may have instead of a photograph: the screens
// with a photo sheet (the users page, the therapist page) offer "Avatar
// erstellen" when a designer is installed (the help area installs it),
// and hand the accepted picture to their own upload.
#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

struct AvatarDesignRequest {
  QString accentColor;  // "#" and six lower-case hexadecimal digits
  std::optional<QColor> dialogColor;
  std::optional<QColor> buttonColor;
  QString colorNoun = QStringLiteral("Therapeutenfarbe");
  // Receives the accepted picture after the dialog has closed.
  std::function<QCoro::Task<void>(QByteArray)> onApply;
};

// "#" and the colour's six lower-case hexadecimal digits.
QString avatarAccentText(const QColor& color);

using AvatarDesigner = std::function<QCoro::Task<void>(QWidget* context, AvatarDesignRequest request)>;
void setAvatarDesigner(AvatarDesigner designer);
// None until the help area has installed one: then nothing is offered.
const AvatarDesigner& avatarDesigner();

}  // namespace tolvane::ui
