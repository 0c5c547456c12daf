#pragma once

#include <QColor>
#include <QImage>
#include <QRect>

#include <functional>
#include <string>

#include "platform/desktop/Canvas.h"

// Real pixels for the view tests: a drawing rendered offscreen at 2x (what a view leaves
// unpainted shows magenta), saved as <name>.png in the working folder for people to look at.
QImage render(const std::string& name, int width, int height, const std::function<void(platform::Canvas&)>& draw);

// Pixels of a region (in points) matching a test.
int countPixels(const QImage& image, QRect points, const std::function<bool(const QColor&)>& match);

bool near(const QColor& c, int r, int g, int b, int tolerance = 6);
