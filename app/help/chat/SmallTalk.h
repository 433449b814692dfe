#pragma once
// What a typed chat message says besides a question: an insult, a
// greeting, the command to send Tol back to its place, a complaint about
// its hints, praise, thanks, or a question about what is new. Pure
// functions of the text; the chat decides what each one does.
#include <QString>
#include <QStringList>

namespace tolvane::help {

// Lower case, words split at anything but a–z, the German and a few other
// accented letters, apostrophe and hyphen; joined by single spaces with a
// space before and after.
QString normaliseUtterance(const QString& text);
// The words of a normalised text.
QStringList utteranceWords(const QString& normalised);

bool isInsult(const QString& message);
bool isGreeting(const QString& message);
bool isGoBackCommand(const QString& message);
bool isHintComplaint(const QString& message);
bool isPraise(const QString& message);
bool isThanks(const QString& message);
bool isPureThanks(const QString& message);
bool asksWhatsNew(const QString& message);
// Building blocks over a normalised text.
bool isPraisePhrase(const QString& normalised);
bool hasNegation(const QString& normalised);

// Tol's replies on the device.
QString goBackReply();       // "Jawohl! Ich gehe zurück an meinen Platz."
QString hintComplaintReply();  // the question whether to speak up less
QString praiseReply();
QString pureThanksReply();

}  // namespace tolvane::help
