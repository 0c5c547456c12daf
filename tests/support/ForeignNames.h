#pragma once

#include <gtest/gtest.h>

#include <QFont>
#include <QString>

#include <ostream>
#include <string>
#include <vector>

// Texts in a failure's message as the text they hold.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// Names another program may give its devices, streams, itself or its files, as hostile as it
// likes, and what a text of the meter's must still show of them.
struct ForeignName {
    const char* what;
    std::string name;
};

// Markup, right-to-left marks, overrides, letters and isolates, line breaks, 3,000 characters.
const std::vector<ForeignName>& foreignNames();

// What a Qt label or tooltip shows of `text` in `format`, left to decide whether it is markup
// by default: the text itself, or where Qt takes it for markup, the text that markup shows (a
// picture as U+FFFC).
QString asLabelShows(const QString& text, Qt::TextFormat format = Qt::AutoText);

// The name's letters as a line shows them: its line breaks, tabs and other controls as a
// space (a run of them, one), without its direction controls.
QString namesLetters(const std::string& name);
// Whether `shown` (direction controls left out) shows the name's letters, whole or cut short
// (their start and an ellipsis), in at most `longest` characters.
testing::AssertionResult showsName(const QString& shown, const std::string& name, int longest);
// The text without direction controls.
QString withoutDirectionControls(const QString& text);
// Characters as a reader counts them.
int characterCount(const QString& text);

// Whether `line`, laid out left to right as the meter's widgets lay it out in `font`, shows its
// first `before` and last `after` characters (the meter's own) in their order, left to right,
// the first before and the last after everything between them (the name). Says where not.
testing::AssertionResult oursReadsInOrder(const QString& line, qsizetype before, qsizetype after,
                                          const QFont& font);
