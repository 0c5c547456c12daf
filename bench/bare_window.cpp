// The peers the meter's CPU is measured against: a Qt window of the meter's size, shown,
// sending its frames to the display as the meter does. Alone it does nothing; given a rate
// (`bare_window 60`), it repaints one level bar's worth of pixels that often, each time in a
// new colour: what a frame costs in Qt here before the meter draws anything.

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

#include "platform/desktop/DisplayPlatform.h"

namespace {

class Bar : public QWidget {
public:
    explicit Bar(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_OpaquePaintEvent); }
    int frames = 0;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QPainter(this).fillRect(event->rect(), QColor::fromHsv((frames * 7) % 360, 200, 200));
    }
};

}  // namespace

int main(int argc, char** argv)
{
    platform::sendFramesThroughTheConnection();
    QApplication app(argc, argv);
    const int framesPerSecond = argc > 1 ? std::atoi(argv[1]) : 0;
    QWidget window;
    window.setWindowTitle("Sonvale");
    window.resize(760, 230);
    Bar bar(&window);
    bar.setGeometry(28, 154, 300, 6);
    window.show();
    QTimer frames;
    frames.setTimerType(Qt::PreciseTimer);
    QObject::connect(&frames, &QTimer::timeout, [&bar] {
        ++bar.frames;
        bar.update();
    });
    if (framesPerSecond > 0)
        frames.start(1000 / framesPerSecond);
    return app.exec();
}
