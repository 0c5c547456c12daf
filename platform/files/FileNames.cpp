/*
 * Makes paths absolute by their text alone, and converts file names between bytes and QString
 * without loss. Decoding copies well-formed UTF-8 in runs and escapes each other byte as a lone
 * low surrogate; encoding finds those units and turns them back. The round trip relies on the
 * strict UTF-8 check, since a sequence it wrongly accepted would be decoded to something else.
 */
#include "platform/files/FileNames.h"

#include <QByteArrayList>

namespace platform {

namespace {

constexpr char16_t escapedByte = 0xDC00;

// The length of the well-formed UTF-8 sequence at `at`, 0 where there is none: no overlong
// form, no surrogate, nothing past U+10FFFF.
qsizetype sequenceAt(const QByteArray& bytes, qsizetype at)
{
    // Past the end this gives 0, which is no continuation byte, so a sequence cut short counts as
    // malformed.
    const auto byte = [&](qsizetype i) { return i < bytes.size() ? static_cast<unsigned char>(bytes[i]) : 0u; };
    const unsigned lead = byte(at);
    const auto follows = [&](qsizetype i, unsigned low = 0x80, unsigned high = 0xBF) {
        return byte(i) >= low && byte(i) <= high;
    };
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return follows(at + 1) ? 2 : 0;
    if (lead >= 0xE0 && lead <= 0xEF) {
        // E0 80 80 would be overlong and ED A0 80 the surrogate U+D800, hence the narrower second
        // byte.
        const unsigned low = lead == 0xE0 ? 0xA0 : 0x80, high = lead == 0xED ? 0x9F : 0xBF;
        return follows(at + 1, low, high) && follows(at + 2) ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned low = lead == 0xF0 ? 0x90 : 0x80, high = lead == 0xF4 ? 0x8F : 0xBF;
        return follows(at + 1, low, high) && follows(at + 2) && follows(at + 3) ? 4 : 0;
    }
    return 0;
}

}  // namespace

QByteArray absolutePath(const QByteArray& path, const QByteArray& workingFolder)
{
    QByteArrayList parts;
    for (const QByteArray& part : (path.startsWith('/') ? path : workingFolder + '/' + path).split('/')) {
        if (part.isEmpty() || part == ".")
            continue;
        if (part == "..") {
            // At the root ".." has nothing to drop: "/a/../../b" becomes "/b".
            if (!parts.isEmpty())
                parts.removeLast();
            continue;
        }
        parts << part;
    }
    return "/" + parts.join('/');
}

QString nameAsText(const QByteArray& name)
{
    QString text;
    qsizetype run = 0;  // where the UTF-8 not yet decoded begins
    for (qsizetype at = 0; at < name.size();) {
        const qsizetype length = sequenceAt(name, at);
        if (length > 0) {
            at += length;
            continue;
        }
        text += QString::fromUtf8(name.mid(run, at - run));
        // Bytes below 0x80 always pass the check, so only 0x80 to 0xFF get here: 0xE9 becomes
        // U+DCE9.
        text += QChar(static_cast<char16_t>(escapedByte + static_cast<unsigned char>(name[at])));
        run = ++at;
    }
    return text + QString::fromUtf8(name.mid(run));
}

QByteArray nameFromText(const QString& text)
{
    QByteArray name;
    qsizetype run = 0;
    for (qsizetype at = 0; at < text.size(); ++at) {
        const char16_t unit = text[at].unicode();
        // A lone low surrogate from 0xDC80 stands for a byte; one after a high surrogate is half
        // of a character.
        const bool paired = at > 0 && text[at - 1].isHighSurrogate();
        // U+10080, for one, is D800 DC80: its second unit is in the escape range but must stay
        // with its run.
        if (unit < escapedByte + 0x80 || unit > escapedByte + 0xFF || paired)
            continue;
        name += text.mid(run, at - run).toUtf8();
        name += static_cast<char>(unit - escapedByte);
        run = at + 1;
    }
    return name + text.mid(run).toUtf8();
}

}  // namespace platform
