#pragma once
// The C library keeps memory the program freed for its own reuse; after a big playlist is
// cleared or shrunk that is hundreds of megabytes the system never gets back. Window thread.

class QObject;

// Hands what is free back to the system now. Costs a few milliseconds for a large heap.
void returnFreedMemory();
// The same, once a second has passed without another call: for removals that come one per
// key repeat. owner keeps the timer.
void returnFreedMemorySoon(QObject *owner);
