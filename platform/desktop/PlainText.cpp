#include "platform/desktop/PlainText.h"

#include <QTextDocument>

namespace platform {

QString plainText(const QString& text)
{
    // Plain texts are left as they are: the desktop's own tray may be handed the tooltip, and
    // reads it as it is.
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaped, in a paragraph that keeps its spaces and breaks its lines where the text does;
    // the paragraph's tag is what makes Qt read it as markup.
    QString shown = text.toHtmlEscaped();
    shown.replace(u'\n', QStringLiteral("<br>"));
    return QStringLiteral("<p style=\"white-space:pre-wrap\">") + shown + QStringLiteral("</p>");
}

}  // namespace platform
