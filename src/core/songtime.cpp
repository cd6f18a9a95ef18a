// Lengths and times as the read-outs show them.

#include "player.h"

#include <QFile>

#include <climits>
#include <cmath>

int wholeSeconds(double seconds)
{
    // nearbyint under the default rounding mode sends halves to the even neighbour.
    const double rounded = std::nearbyint(seconds);
    if (!(rounded > INT_MIN))
        return INT_MIN; // NaN too
    return rounded > INT_MAX ? INT_MAX : int(rounded);
}

int songSeconds(const QString &path)
{
    return songSeconds(QFile::encodeName(path));
}

int songSeconds(const QByteArray &file)
{
    // What a temporary stream would tell, without making one; safe from any thread.
    return wholeSeconds(twAudioFileSeconds(file.constData()));
}

QString formatTime(int seconds)
{
    if (seconds < 0)
        return QStringLiteral("--:--");
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
