// A drag source of another program, for the real-X checks of file drops: a window that, pressed,
// drags the file named on its command line as a list of URIs over the window system's drag and
// drop, and prints "dropped copy" or "dropped none" when the drag ends.
#include <QApplication>
#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>
#include <QWidget>

#include <cstdio>

namespace {

class TDragSource : public QWidget {
public:
    explicit TDragSource(const QString& File) : FFile(File) {}

protected:
    void mousePressEvent(QMouseEvent* E) override {
        if (E->button() != Qt::LeftButton) return;
        auto* drag = new QDrag(this);
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(FFile)});
        drag->setMimeData(data);
        const Qt::DropAction done = drag->exec(Qt::CopyAction);
        std::printf("dropped %s\n", done == Qt::CopyAction ? "copy" : "none");
        std::fflush(stdout);
    }

private:
    QString FFile;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: dragsource FILE\n");
        return 2;
    }
    TDragSource source(QString::fromLocal8Bit(argv[1]));
    source.setWindowTitle(QStringLiteral("Drag source"));
    source.setGeometry(20, 60, 160, 120);
    source.show();
    return app.exec();
}
