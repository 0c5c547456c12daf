// Saves a picture of the whole X screen named by DISPLAY, every monitor, or of a rectangle of
// it: screen_grab OUT.png [X Y WIDTH HEIGHT]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2 && argc != 6) {
        std::fprintf(stderr, "usage: screen_grab OUT.png [X Y WIDTH HEIGHT]\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    // Every monitor of the screen, not the primary one alone; or the rectangle asked for.
    const QRect all = argc == 6 ? QRect(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]))
                                : screen->virtualGeometry();
    const QRect own = screen->geometry();
    const QPixmap picture = screen->grabWindow(0, all.x() - own.x(), all.y() - own.y(), all.width(), all.height());
    if (!picture.save(QString::fromLocal8Bit(argv[1])))
        return 1;
    return 0;
}
