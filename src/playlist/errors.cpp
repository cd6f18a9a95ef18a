/*
 * Gives the missing-row error its text and index, and leaves messages ending in '.' or ')' without
 * an addition.
 */
#include "errors.h"

ListIndexError::ListIndexError(int index)
    : std::runtime_error(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString()),
      m_index(index)
{
}

QString withFullStop(const QString &message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}
