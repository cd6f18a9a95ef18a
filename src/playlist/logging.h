#pragma once
// Why a playlist or pointer file could not be read or written, beyond the words the user sees.
// Off by default: QT_LOGGING_RULES="tw.playlist=true" turns it on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcPlaylist)
