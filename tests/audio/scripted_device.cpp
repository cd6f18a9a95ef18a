#include "scripted_device.h"

// Never destroyed: a device left closing on its own may still write to it as the process ends.
Script &script = *new Script;
