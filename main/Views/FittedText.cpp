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

std::vector<std::string> wrappedText(platform::Canvas& canvas, const std::string& text, const platform::FontSpec& font,
                                     double width, size_t lines)
{
    std::vector<std::string> wrapped;
    size_t at = 0;
    while (at < text.size() && wrapped.size() < lines) {
        if (wrapped.size() + 1 == lines) {
            wrapped.push_back(fittedText(canvas, text.substr(at), font, width));
            break;
        }
        // The longest run of whole words from here that fits; at least one word.
        size_t end = text.find(' ', at);
        if (end == std::string::npos)
            end = text.size();
        for (size_t next = end; next < text.size();) {
            size_t after = text.find(' ', next + 1);
            if (after == std::string::npos)
                after = text.size();
            if (canvas.textWidth(text.substr(at, after - at), font) > width)
                break;
            end = next = after;
        }
        wrapped.push_back(fittedText(canvas, text.substr(at, end - at), font, width));
        at = end;
        while (at < text.size() && text[at] == ' ')
            ++at;
    }
    return wrapped;
}
