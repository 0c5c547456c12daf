#include "Views/FittedText.h"

std::string fittedText(platform::Canvas& canvas, std::string text, const platform::FontSpec& font, double width)
{
    if (canvas.textWidth(text, font) <= width)
        return text;
    const std::string ellipsis = "\u2026";
    while (!text.empty() && canvas.textWidth(text + ellipsis, font) > width) {
        // One whole UTF-8 character: its continuation bytes, then its lead byte.
        while (!text.empty()) {
            const auto byte = static_cast<unsigned char>(text.back());
            text.pop_back();
            if ((byte & 0xC0) != 0x80)
                break;
        }
    }
    return text + ellipsis;
}
