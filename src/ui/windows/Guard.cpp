/*
 * Shows a caught exception's text, read as UTF-8, in the error dialog.
 */
#include "Guard.h"

#include "Dialogs.h"
#include "errors.h"

#include <QString>

void showEscapedError(const std::exception &e, QWidget *owner)
{
    dialogs().showError(owner, withFullStop(QString::fromUtf8(e.what())));
}
