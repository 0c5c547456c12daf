#include "support/ForeignNames.h"

#include <QGlyphRun>
#include <QTextBoundaryFinder>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <limits>

const std::vector<ForeignName>& foreignNames()
{
    static const std::vector<ForeignName> names = {
        {"markup", "<b>B</b> & <a href=\"a.b\">link</a> <img src=\"/tmp/picture.png\">"},
        {"a right-to-left mark at its end", "Player 2\u200F"},
        {"a right-to-left override", "\u202EPlayer"},
        {"Hebrew letters", "\u05E0\u05D2\u05DF \u05E9\u05DE\u05E2"},
        {"an isolate left open after a stray close", "\u2069\u2067\u05E0\u05D2\u05DF 2"},
        {"line breaks and a tab", "Line one\nLine two\r\n\tand more"},
        {"a long title", "Symphony No. 9 in D minor, Op. 125 \u2018Choral\u2019: IV. Presto \u2013 Allegro assai "
                         "(live at the Royal Albert Hall, 2012)"},
        {"3,000 characters", std::string(3000, 'W')},
    };
    return names;
}

QString asLabelShows(const QString& text, Qt::TextFormat format)
{
    if (format == Qt::PlainText || (format == Qt::AutoText && !Qt::mightBeRichText(text)))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

QString withoutDirectionControls(const QString& text)
{
    QString out;
    for (const QChar c : text)
        if (!(c >= QChar(0x202A) && c <= QChar(0x202E)) && !(c >= QChar(0x2066) && c <= QChar(0x2069)))
            out += c;
    return out;
}

int characterCount(const QString& text)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

QString namesLetters(const std::string& name)
{
    QString line;
    bool inBreak = false;
    for (const QChar c : withoutDirectionControls(QString::fromStdString(name))) {
        const bool isBreak = c.category() == QChar::Other_Control;
        if (!isBreak)
            line += c;
        else if (!inBreak)
            line += u' ';
        inBreak = isBreak;
    }
    return line;
}

testing::AssertionResult showsName(const QString& shown, const std::string& name, int longest)
{
    const QString letters = namesLetters(name);
    const QString start = shown.endsWith(QChar(0x2026)) ? shown.chopped(1) : QString();
    if (characterCount(shown) > longest)
        return testing::AssertionFailure() << characterCount(shown) << " characters, over " << longest;
    if (shown == letters || (!start.isEmpty() && letters.startsWith(start)))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "shows \"" << shown.toStdString() << "\" of \"" << letters.toStdString()
                                       << "\"";
}

testing::AssertionResult oursReadsInOrder(const QString& line, qsizetype before, qsizetype after, const QFont& font)
{
    QTextLayout layout(line, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine laid = layout.createLine();
    laid.setLineWidth(std::numeric_limits<int>::max() / 4);
    layout.endLayout();
    // Where each character's glyph is drawn; a character drawn as no glyph (a control) is
    // passed over.
    const auto xOf = [&](qsizetype i) {
        const QList<QGlyphRun> runs = layout.glyphRuns(static_cast<int>(i), 1);
        for (const QGlyphRun& run : runs)
            if (!run.positions().isEmpty())
                return run.positions().front().x();
        return std::numeric_limits<double>::quiet_NaN();
    };
    double lastOurs = -std::numeric_limits<double>::infinity();
    const auto inOrder = [&](qsizetype from, qsizetype to) -> testing::AssertionResult {
        for (qsizetype i = from; i < to; ++i) {
            const double x = xOf(i);
            if (std::isnan(x))
                continue;
            if (x < lastOurs)
                return testing::AssertionFailure() << "character " << i << " of ours is drawn at " << x
                                                   << ", left of the one before it, at " << lastOurs;
            lastOurs = x;
        }
        return testing::AssertionSuccess();
    };
    if (auto result = inOrder(0, before); !result)
        return result;
    const double prefixEnd = lastOurs;
    double nameLeft = std::numeric_limits<double>::infinity(), nameRight = -nameLeft;
    for (qsizetype i = before; i < line.size() - after; ++i)
        if (const double x = xOf(i); !std::isnan(x)) {
            nameLeft = std::min(nameLeft, x);
            nameRight = std::max(nameRight, x);
        }
    if (nameLeft < prefixEnd)
        return testing::AssertionFailure() << "the name reaches left of the text before it: " << nameLeft << " < "
                                           << prefixEnd;
    lastOurs = std::max(lastOurs, nameRight);
    return inOrder(line.size() - after, line.size());
}
