#pragma once

#include <string>

#include "platform/desktop/Canvas.h"

// A name that comes from elsewhere, made safe to show inside the meter's own texts: a device's,
// an application's or a stream's as the sound server tells it, a file's as the file system has
// it. Another program may call itself anything: markup, line breaks, right-to-left letters and
// direction controls, thousands of characters. Shown, the name stays one name on one line, no
// wider than a name needs, and leaves the text around it as it reads:
// - line breaks, tabs and the other control characters become spaces (a run of them, one);
// - it is cut short with an ellipsis, at a whole character;
// - where it holds a right-to-left letter or a direction control of its own, it is isolated
//   (FSI … PDI, with its own controls closed inside), so it keeps its own direction and cannot
//   turn the meter's left-to-right text around it. A name without any reads the same either
//   way, and is left as it is.
// Markup is not made harmless here: every widget that shows these texts is told they are plain
// (platform/desktop/PlainText.h), and a menu doubles an "&" where it makes the item.

// How much of a name a text shows: at most this many characters and, in a program that shows
// its texts on a desktop (a Qt GUI application), no wider in the desktop's font than as many
// characters of average width. Room for any real device's or program's name; a line of it fits
// on any screen.
constexpr int longestName = 64;

// The name as a text shows it, at most `longest` characters (and as wide as that many).
std::string foreignText(const std::string& name, int longest = longestName);
// A path as a text shows it, cut in its middle where it is long: its start and its file tell
// the most.
std::string foreignPath(const std::string& path, int longest = longestName);
// The name as a text drawn on `canvas` in `font` shows it, at most `width` wide.
std::string foreignText(platform::Canvas& canvas, const std::string& name, const platform::FontSpec& font,
                        double width);
// Whether foreignText(name, longest) leaves part of the name out.
bool cutShort(const std::string& name, int longest = longestName);
// The whole name, for a tooltip that shows what a shorter text left out: in lines as wide as a
// name may be in the desktop's font, broken after a space where it has one, each line isolated
// as above; up to `longestWhole` characters in at most `wholeLines` lines, more than any real
// name needs. In a Qt GUI application only.
constexpr int longestWhole = 1000;
constexpr int wholeLines = 24;
std::string wholeForeignText(const std::string& name);
