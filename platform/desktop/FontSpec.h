#pragma once

namespace platform {

enum class FontWeight { regular, medium, semibold, bold };

// A size of the desktop's system font, in points (one point is one logical pixel).
struct FontSpec {
    double size = 13.0;
    FontWeight weight = FontWeight::regular;
    bool monospacedDigits = false;  // digits of one width, so changing readings do not jitter

    bool operator==(const FontSpec&) const = default;
};

}  // namespace platform
