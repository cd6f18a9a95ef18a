#include "Guard.h"

#include "Platform.h"
#include "errors.h"

#include <QString>

void showEscapedError(const std::exception &e, QWidget *owner)
{
    platform().showError(owner, withFullStop(QString::fromUtf8(e.what())));
}
