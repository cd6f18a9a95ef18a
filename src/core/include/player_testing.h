#pragma once
// Hooks for tests; the player itself never calls them.

// How long one second of the delay bar lasts in the advance's wait, in milliseconds, for every
// wait started from now on (1000, real time, unless a test sets it). The silence the device
// plays out after a song's end is waited for in real time either way.
void twSetAdvanceSecondMs(int ms);
