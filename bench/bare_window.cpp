// The peer the meter's CPU is measured against: a Qt window of the meter's size, shown and
// doing nothing.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle("Sonvale");
    window.resize(760, 230);
    window.show();
    return app.exec();
}
