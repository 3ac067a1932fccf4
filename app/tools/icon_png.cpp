// Build tool: writes the program icon as a PNG of the given size for the icon
// theme. Whole multiples of the drawn size keep its pixels sharp; other sizes
// are smoothed down from a sharp enlargement.
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s ICON.xpm SIZE OUT.png\n", argv[0]);
        return 2;
    }
    QImage icon(QString::fromLocal8Bit(argv[1]));
    int size = std::atoi(argv[2]);
    if (icon.isNull() || icon.width() != icon.height() || size <= 0) {
        std::fprintf(stderr, "%s: cannot make a %s pixel icon of %s\n", argv[0], argv[2], argv[1]);
        return 1;
    }
    int drawn = icon.width();
    int multiple = (2 * size + drawn - 1) / drawn;
    QImage sharp = icon.scaled(drawn * multiple, drawn * multiple, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QImage out = size % drawn == 0 ? icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                   : sharp.scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (!out.save(QString::fromLocal8Bit(argv[3]), "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[3]);
        return 1;
    }
    return 0;
}
