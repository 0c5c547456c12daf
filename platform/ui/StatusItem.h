#pragma once

#include <string>

#include "platform/ui/FontSpec.h"

namespace platform {

// The item the meter keeps in the desktop's status area: a title in a font.
class StatusItem {
public:
    virtual ~StatusItem() = default;
    const std::string& title() const { return title_; }
    virtual void setTitle(const std::string& title) { title_ = title; }
    virtual void setFont(const FontSpec& font) { font_ = font; }
    const FontSpec& font() const { return font_; }

private:
    std::string title_;
    FontSpec font_;
};

}  // namespace platform
