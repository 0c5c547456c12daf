#pragma once

namespace platform {

// An opaque-or-not colour: red, green, blue and alpha from 0 to 1.
struct Rgba {
    double r = 0.0;
    double g = 0.0;
    double b = 0.0;
    double a = 1.0;

    static constexpr Rgba grey(double white, double alpha = 1.0) { return {white, white, white, alpha}; }
    static constexpr Rgba rgb(double red, double green, double blue, double alpha = 1.0)
    {
        return {red, green, blue, alpha};
    }

    bool operator==(const Rgba&) const = default;
};

inline constexpr Rgba black = Rgba::grey(0.0);

// The system's red and yellow as the dark appearance shows them.
inline constexpr Rgba systemRed = Rgba::rgb(1.0, 0.271, 0.227);
inline constexpr Rgba systemYellow = Rgba::rgb(1.0, 0.839, 0.039);

}  // namespace platform
