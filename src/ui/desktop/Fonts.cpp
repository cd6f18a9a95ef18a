#include "Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

#include <fontconfig/fontconfig.h>

#include <thread>

namespace {
// Joined by the first registration, or at exit if no window was ever built.
struct FontStart
{
    std::thread thread;
    ~FontStart() { finish(); }
    void finish()
    {
        if (thread.joinable())
            thread.join();
    }
};

FontStart &fontStart()
{
    static FontStart start;
    return start;
}
} // namespace

void beginFontStart()
{
    // Parsing the configuration and its caches is most of what the first font lookup costs;
    // Qt's own later call finds it done. fontconfig is thread-safe for this.
    fontStart().thread = std::thread([] { FcInit(); });
}

void registerWindowFonts()
{
    static const bool done = [] {
        fontStart().finish();
        const QString folder = QStringLiteral("/usr/share/wine/fonts/");
        const QStringList files = {QStringLiteral("tahoma.ttf"), QStringLiteral("tahomabd.ttf"),
                                   QStringLiteral("ms_sans_serif.ttf")};
        for (const QString &file : files) {
            if (QFile::exists(folder + file))
                QFontDatabase::addApplicationFont(folder + file);
        }
        return true;
    }();
    Q_UNUSED(done);
}

QFont windowFont(const QString &family, int pointSize)
{
    static const QString arial = QStringLiteral("Arial");
    static const bool hasArial = QFontDatabase::hasFamily(arial);
    static const QString liberation = QStringLiteral("Liberation Sans");
    static const bool hasLiberation = QFontDatabase::hasFamily(liberation);
    QFont font(family == arial && !hasArial && hasLiberation ? liberation : family);
    font.setPointSize(pointSize);
    return font;
}

QFont windowFont(const QString &family, int pointSize, qreal scale)
{
    if (qFuzzyCompare(scale, 1.0) || QFontDatabase::isSmoothlyScalable(family))
        return windowFont(family, pointSize);
    static const QString tahoma = QStringLiteral("Tahoma");
    static const bool hasTahoma = QFontDatabase::hasFamily(tahoma);
    return windowFont(hasTahoma ? tahoma : QStringLiteral("Arial"), pointSize);
}
