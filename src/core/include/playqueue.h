#pragma once
// The play queue: titles to play before the playlist's order resumes, the first next. The queue
// is active exactly while it holds a title; nothing else says so.
//
// Window thread only.

#include "textlist.h"

class PlayQueue : public TextList {
    Q_OBJECT
public:
    using TextList::TextList;

    bool active() const { return count() > 0; }
    // Takes the first title off; throws ListIndexError(0) when the queue is empty.
    QString takeFirst();
};
