#include "support/Pixels.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cstdlib>
#include <filesystem>

#include "platform/desktop/QtCanvas.h"

QImage render(const std::string& name, int width, int height, const std::function<void(platform::Canvas&)>& draw)
{
    QImage image(width * 2, height * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2.0);
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        platform::QtCanvas canvas(painter);
        draw(canvas);
    }
    const std::string path = (std::filesystem::current_path() / (name + ".png")).string();
    EXPECT_TRUE(image.save(QString::fromStdString(path))) << path;
    return image;
}

int countPixels(const QImage& image, QRect points, const std::function<bool(const QColor&)>& match)
{
    int count = 0;
    for (int y = points.top() * 2; y < (points.top() + points.height()) * 2; ++y)
        for (int x = points.left() * 2; x < (points.left() + points.width()) * 2; ++x)
            if (match(image.pixelColor(x, y)))
                ++count;
    return count;
}

bool near(const QColor& c, int r, int g, int b, int tolerance)
{
    return std::abs(c.red() - r) <= tolerance && std::abs(c.green() - g) <= tolerance &&
           std::abs(c.blue() - b) <= tolerance;
}
