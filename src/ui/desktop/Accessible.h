#pragma once
// What assistive technology sees of the windows beyond Qt's own: the bars take a value set from
// outside as the user's own move of the thumb, read-outs are named by their captions and read
// out their value, and the two tool windows are windows rather than anonymous panels.

// Installs the interfaces once per process; later calls do nothing.
void installAccessibility();
