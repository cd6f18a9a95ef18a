#pragma once
// Lets QCOMPARE show playlist entries that differ.
#include "m3u.h"

#include <QTest>

inline char *toString(const M3uEntry &entry)
{
    return QTest::toString(entry.title + QStringLiteral(" | ") + entry.path);
}
