#pragma once
// Every handler (click, key, scroll, timer, window creation) runs inside guarded(): an
// exception that escapes is shown in the error box and the program goes on with the next event.

#include <exception>
#include <utility>

class QWidget;

void showEscapedError(const std::exception &e, QWidget *owner);

template <class F>
void guarded(QWidget *owner, F &&handler)
{
    try {
        std::forward<F>(handler)();
    } catch (const std::exception &e) {
        showEscapedError(e, owner);
    }
}
