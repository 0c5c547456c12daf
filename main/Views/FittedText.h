#pragma once

#include <string>

#include "platform/ui/Canvas.h"

// The text, cut short with an ellipsis where it would be wider than `width` in `font`.
std::string fittedText(platform::Canvas& canvas, std::string text, const platform::FontSpec& font, double width);
