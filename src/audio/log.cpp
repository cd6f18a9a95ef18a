#include "log.h"

// Only critical messages by default: the warnings that say why are asked for.
Q_LOGGING_CATEGORY(lcAudio, "tw.audio", QtCriticalMsg)
