#pragma once
// Why a desktop service failed where the user sees nothing of it: the media controls could not
// be offered on the session bus, files could not be handed to a player already running; and
// what the window-state guard undid or moved.
// Off by default; QT_LOGGING_RULES="tw.desktop=true" turns it on.

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
