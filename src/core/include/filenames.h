#pragma once
// File names as this system's bytes, as given from outside (the command line, "Open with").
// Window thread; reads the working folder, nothing more.

#include <QByteArray>

// name made absolute against the working folder, byte for byte; an absolute name as it is.
QByteArray absoluteFileName(const QByteArray &name);
