// Build-time helper of the Debian package: renders the window icon's SVG into a square PNG of
// the hicolor theme's raster sizes, with the same renderer that draws it in the window.
//
//   labelimport-render-icon SVG SIZE PNG
#include <QCoreApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    bool sizeRead = false;
    const int size = arguments.size() == 4 ? arguments.at(2).toInt(&sizeRead) : 0;
    if (!sizeRead || size <= 0) {
        std::fputs("usage: labelimport-render-icon SVG SIZE PNG\n", stderr);
        return 2;
    }
    QSvgRenderer renderer(arguments.at(1));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "labelimport-render-icon: cannot read %s\n", argv[1]);
        return 1;
    }
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    renderer.render(&painter);
    painter.end();
    if (!image.save(arguments.at(3), "PNG")) {
        std::fprintf(stderr, "labelimport-render-icon: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
