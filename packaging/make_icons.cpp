// Build step: renders the logo as the square PNG icons of the hicolor theme.
// Usage: make-icons LOGO OUTPUT-FOLDER SIZE...  (writes OUTPUT-FOLDER/SIZExSIZE/apps/veltro.png)
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <algorithm>
#include <cstdio>

namespace {

// The logo file may hold several frames; the largest gives the sharpest icons.
QImage largestFrame(const QString& path) {
    QImageReader reader(path);
    QImage best;
    do {
        const QImage frame = reader.read();
        if (!frame.isNull() && frame.width() * frame.height() > best.width() * best.height()) {
            best = frame;
        }
    } while (reader.jumpToNextImage());
    return best;
}

// Centres the logo on a transparent square so that scaling keeps its proportions.
QImage squared(const QImage& logo) {
    const int side = std::max(logo.width(), logo.height());
    QImage square(side, side, QImage::Format_ARGB32_Premultiplied);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((side - logo.width()) / 2, (side - logo.height()) / 2, logo);
    painter.end();
    return square;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);  // loads the image-format plugins (.ico)
    if (argc < 4) {
        std::fprintf(stderr, "usage: make-icons LOGO OUTPUT-FOLDER SIZE...\n");
        return 2;
    }
    const QImage logo = largestFrame(QString::fromLocal8Bit(argv[1]));
    if (logo.isNull()) {
        std::fprintf(stderr, "make-icons: cannot read %s\n", argv[1]);
        return 1;
    }
    const QImage square = squared(logo);
    const QDir out(QString::fromLocal8Bit(argv[2]));
    for (int i = 3; i < argc; ++i) {
        const int size = QString::fromLocal8Bit(argv[i]).toInt();
        if (size <= 0) {
            std::fprintf(stderr, "make-icons: bad size %s\n", argv[i]);
            return 2;
        }
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        const QString file = out.filePath(folder + QStringLiteral("/veltro.png"));
        if (!out.mkpath(folder) ||
            !square.scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                 .convertToFormat(QImage::Format_ARGB32)
                 .save(file, "PNG")) {
            std::fprintf(stderr, "make-icons: cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
