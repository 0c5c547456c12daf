#include "Views/ForeignText.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <QTextLayout>

#include <algorithm>
#include <optional>
#include <vector>

#include "Views/FittedText.h"

namespace {

constexpr QChar firstStrongIsolate(0x2068);
constexpr QChar popDirectionalIsolate(0x2069);
constexpr QChar popDirectionalFormatting(0x202C);
constexpr QChar ellipsis(0x2026);

enum class Cut { end, middle };

// Line breaks, tabs and the other control characters, a run of them as one space: what would
// start a new line or paragraph (or, in a menu item, the column of its key) stays on this one.
QString oneLine(const QString& name)
{
    QString line;
    line.reserve(name.size());
    bool inBreak = false;
    for (const QChar c : name) {
        const QChar::Category category = c.category();
        const bool isBreak = category == QChar::Other_Control || category == QChar::Separator_Line ||
                             category == QChar::Separator_Paragraph;
        if (!isBreak)
            line += c;
        else if (!inBreak)
            line += u' ';
        inBreak = isBreak;
    }
    return line;
}

// Where each character ends, as a reader counts characters: a letter with its accents, an emoji
// with its joiners and modifiers.
std::vector<qsizetype> characterEnds(const QString& text)
{
    std::vector<qsizetype> ends;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0; at = finder.toNextBoundary())
        ends.push_back(at);
    return ends;
}

QString withoutTrailingSpaces(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

// At most `longest` characters, the ellipsis one of them.
QString inCharacters(const QString& text, int longest, Cut cut)
{
    const std::vector<qsizetype> ends = characterEnds(text);
    const auto count = static_cast<int>(ends.size());
    if (count <= longest)
        return text;
    const int kept = std::max(longest - 1, 0);
    const auto startOf = [&](int character) { return character == 0 ? qsizetype(0) : ends[character - 1]; };
    if (cut == Cut::end)
        return withoutTrailingSpaces(text.left(startOf(kept))) + ellipsis;
    const int tail = kept / 2;
    return text.left(startOf(kept - tail)) + ellipsis + text.mid(startOf(count - tail));
}

// The desktop's font, in a program that shows its texts there; none in one that shows none.
std::optional<QFontMetricsF> desktopFont()
{
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return std::nullopt;
    return QFontMetricsF(QGuiApplication::font());
}

// How wide `characters` characters of average width are in `font`.
qreal widthOf(int characters, const QFontMetricsF& font)
{
    return characters * font.averageCharWidth();
}

// At most `longest` characters, and where there is a desktop, as wide as that many of average
// width in its font: a name of wide letters (or of one character as wide as a word) is cut
// sooner.
QString shortened(const QString& text, int longest, Cut cut)
{
    QString shown = inCharacters(text, longest, cut);
    const std::optional<QFontMetricsF> font = desktopFont();
    if (!font || font->horizontalAdvance(shown) <= widthOf(longest, *font))
        return shown;
    shown = font->elidedText(shown, cut == Cut::end ? Qt::ElideRight : Qt::ElideMiddle, widthOf(longest, *font));
    if (cut == Cut::end && shown.endsWith(ellipsis))
        shown = withoutTrailingSpaces(shown.chopped(1)) + ellipsis;
    return shown;
}

// Whether the text could turn the text around it: a right-to-left letter or digit, or a
// control of direction (the marks are letters of their direction).
bool turnsText(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirPDF:
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI:
        case QChar::DirPDI: return true;
        default: break;
        }
    }
    return false;
}

// The text's own embeddings, overrides and isolates, each closed inside it: a closing control
// that closes nothing of the text's is left out (it would close the isolate around it), and
// what is left open is closed at its end.
QString balanced(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    std::vector<bool> open;  // for each opened: whether it is an isolate
    for (const QChar c : text) {
        switch (c.direction()) {
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirRLE:
        case QChar::DirRLO: open.push_back(false); break;
        case QChar::DirLRI:
        case QChar::DirRLI:
        case QChar::DirFSI: open.push_back(true); break;
        case QChar::DirPDF:
            if (open.empty() || open.back())
                continue;
            open.pop_back();
            break;
        case QChar::DirPDI:
            // It closes its isolate and every embedding opened inside that.
            if (std::find(open.begin(), open.end(), true) == open.end())
                continue;
            while (!open.back())
                open.pop_back();
            open.pop_back();
            break;
        default: break;
        }
        out += c;
    }
    for (auto opened = open.rbegin(); opened != open.rend(); ++opened)
        out += *opened ? popDirectionalIsolate : popDirectionalFormatting;
    return out;
}

QString isolated(const QString& text)
{
    return turnsText(text) ? firstStrongIsolate + balanced(text) + popDirectionalIsolate : text;
}

}  // namespace

std::string foreignText(const std::string& name, int longest)
{
    return isolated(shortened(oneLine(QString::fromStdString(name)), longest, Cut::end)).toStdString();
}

std::string foreignPath(const std::string& path, int longest)
{
    return isolated(shortened(oneLine(QString::fromStdString(path)), longest, Cut::middle)).toStdString();
}

std::string foreignText(platform::Canvas& canvas, const std::string& name, const platform::FontSpec& font,
                        double width)
{
    const std::string line = oneLine(QString::fromStdString(name)).toStdString();
    return isolated(QString::fromStdString(fittedText(canvas, line, font, width))).toStdString();
}

bool cutShort(const std::string& name, int longest)
{
    const QString line = oneLine(QString::fromStdString(name));
    return shortened(line, longest, Cut::end) != line;
}

std::string wholeForeignText(const std::string& name)
{
    const QString text = inCharacters(oneLine(QString::fromStdString(name)), longestWhole, Cut::end);
    const QFont font = QGuiApplication::font();
    QTextLayout layout(text, font);
    QTextOption wrapping;
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrapping);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(widthOf(longestName, QFontMetricsF(font)));
        lines << text.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    if (lines.size() > wholeLines) {
        lines.resize(wholeLines);
        lines.back() = inCharacters(lines.back() + ellipsis, characterEnds(lines.back()).size(), Cut::end);
    }
    for (QString& line : lines)
        line = isolated(line);
    return lines.join(u'\n').toStdString();
}
