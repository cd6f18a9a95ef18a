#include "logging.h"

// Warnings and above only by default, and nothing logs above info: silent unless asked.
Q_LOGGING_CATEGORY(lcDesktop, "tw.desktop", QtCriticalMsg)
