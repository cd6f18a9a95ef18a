#include "logging.h"

// Only critical messages pass by default, and this layer writes none: its warnings are for
// whoever turns the category on.
Q_LOGGING_CATEGORY(lcPlaylist, "tw.playlist", QtCriticalMsg)
