#pragma once
// Lets QCOMPARE show playlist entries that differ.
#include "m3u.h"

#include <QTest>

inline char *toString(const M3uEntry &entry)
{
    return QTest::toString(entry.title + QStringLiteral(" | ") + entry.path
                           + QStringLiteral(" | cp1252 %1%2").arg(entry.codec.cp1252Title).arg(entry.codec.cp1252Path));
}
