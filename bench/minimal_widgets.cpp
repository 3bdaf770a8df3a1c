// The floor for start-up time: the least a Qt widgets program does before its
// first paint (QApplication, one label, show). bench/run starts it beside the
// program and divides the program's time to its first painted values by this.
#include <QApplication>
#include <QLabel>
#include <QPaintEvent>
#include <QTimer>

#include <cstdio>

namespace {
class FirstPaintLabel : public QLabel
{
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QLabel::paintEvent(event);
        if (reported)
            return;
        reported = true;
        // Reported after the paint is done, as the program does.
        QTimer::singleShot(0, this, [] {
            std::printf("first-paint\n");
            std::fflush(stdout);
            QApplication::exit(0);
        });
    }

private:
    bool reported = false;
};
} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    FirstPaintLabel label(QStringLiteral("first paint"));
    label.resize(1000, 700);
    label.show();
    return QApplication::exec();
}
