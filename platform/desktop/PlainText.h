#pragma once

#include <QString>

namespace platform {

// A text for what Qt shows as markup whenever the text looks like markup (tooltips, labels and
// message boxes left to decide, Qt::mightBeRichText): the text itself where Qt takes it as
// plain, else markup that shows it as it is, its line breaks kept. A name with "<b>" in it then
// shows "<b>", not bold.
QString plainText(const QString& text);

}  // namespace platform
