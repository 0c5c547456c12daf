#pragma once

#include <QByteArray>
#include <QString>

// A file's name as the system holds it is bytes, not necessarily text. These carry such names
// through text (JSON, messages) and back without losing a byte.
namespace platform {

// `path` made absolute from `workingFolder` (itself absolute), with "." and ".." taken out and
// no doubled or trailing slash, byte for byte. ".." is taken lexically: it drops the name
// before it, whatever that name links to.
QByteArray absolutePath(const QByteArray& path, const QByteArray& workingFolder);

// The name as text: what is UTF-8 in it decoded, and each byte that is not written as the lone
// code unit U+DC80..U+DCFF (a JSON writer escapes it as "\udcXX"), the convention Python's
// file names use too. `nameFromText` gives back the bytes exactly.
QString nameAsText(const QByteArray& name);
QByteArray nameFromText(const QString& text);

}  // namespace platform
