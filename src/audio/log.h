#pragma once
// Why something failed in the audio layer, where the user sees no more than that it did.
// Off by default; QT_LOGGING_RULES="tw.audio=true" turns it on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAudio)
