#pragma once

#include <string>
#include <vector>

#include "platform/desktop/Canvas.h"

// The text, cut short with an ellipsis where it would be wider than `width` in `font`.
std::string fittedText(platform::Canvas& canvas, std::string text, const platform::FontSpec& font, double width);

// The text in lines no wider than `width` in `font`, at most `lines` of them, broken between
// words; a word wider than a line, or what is left over for the last line, is cut short as
// fittedText cuts it.
std::vector<std::string> wrappedText(platform::Canvas& canvas, const std::string& text, const platform::FontSpec& font,
                                     double width, size_t lines);
