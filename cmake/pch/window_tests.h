// Headers every window test reads: precompiled once per folder of window tests (TW_PCH).
#include <QtTest/QtTest>
#include <QtWidgets/QtWidgets>
