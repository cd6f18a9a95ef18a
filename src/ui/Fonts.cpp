/*
 * Registers whichever of three Wine font files exist, and builds fonts by family and size.
 * windowFont does not call registerWindowFonts itself.
 */
#include "Fonts.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>

void registerWindowFonts()
{
    // The static's initialiser runs the lambda on the first call only.
    static const bool done = [] {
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
    // Looked up once, so fonts registered after the first call do not change the choice.
    static const bool hasArial = QFontDatabase::hasFamily(arial);
    static const QString liberation = QStringLiteral("Liberation Sans");
    static const bool hasLiberation = QFontDatabase::hasFamily(liberation);
    // Liberation Sans stands in only when Arial is asked for and missing; other families pass
    // through unchanged.
    QFont font(family == arial && !hasArial && hasLiberation ? liberation : family);
    font.setPointSize(pointSize);
    return font;
}
