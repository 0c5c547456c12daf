// Saves a picture of the whole X screen named by DISPLAY: screen_grab OUT.png
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: screen_grab OUT.png\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 1;
    // Every monitor of the screen, not the primary one alone.
    const QRect all = screen->virtualGeometry();
    const QRect own = screen->geometry();
    const QPixmap picture = screen->grabWindow(0, all.x() - own.x(), all.y() - own.y(), all.width(), all.height());
    if (!picture.save(QString::fromLocal8Bit(argv[1])))
        return 1;
    return 0;
}
