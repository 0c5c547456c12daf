#pragma once

#include <QAction>
#include <QString>

// A menu item's title as the menu shows it: its mnemonic's "&" left out, "&&" read as "&".
inline QString shownTitle(const QAction* item)
{
    const QString text = item->text();
    QString shown;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}
