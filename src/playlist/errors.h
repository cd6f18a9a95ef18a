#pragma once
// Failures that reach the user through the error box. what() is UTF-8.

#include <QString>
#include <stdexcept>

// A file could not be opened, read, created or written. The message is the user-facing
// text ("File not found" for a missing file).
class IoError : public std::runtime_error {
public:
    explicit IoError(const QString &message) : std::runtime_error(message.toStdString()) {}
};

// A list row that does not exist was read: "List index out of bounds (N)".
class ListIndexError : public std::runtime_error {
public:
    explicit ListIndexError(int index);
    int index() const { return m_index; }

private:
    int m_index;
};

// The error box appends a full stop when the message's last character sorts after '.'.
QString withFullStop(const QString &message);
