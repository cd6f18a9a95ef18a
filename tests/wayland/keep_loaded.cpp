// Qt's Wayland client brings up EGL, which loads the system's GL driver (Mesa's software one on
// a machine without a GPU); the driver leaks a little and is unloaded again before LeakSanitizer
// reports at exit, so the report shows an unnamed module that no suppression can match and the
// test fails on a library that is not ours. Keeping every library loaded for the life of the
// process lets the report name the driver, and tests/sanitizer/lsan.supp lists it.
#include <dlfcn.h>

extern "C" int dlclose(void *) noexcept
{
    return 0;
}
