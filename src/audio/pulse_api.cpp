/*
 * Binds the PulseAudio client library at run time, so the program has no link-time need of it and
 * still starts where it is not installed. The first call to pulseApi opens the library and looks
 * up the functions one by one into a static table; later calls only hand out the result. A table
 * with a gap is never handed out, so callers check one pointer instead of each function.
 */
#include "pulse_api.h"

#include "log.h"

#include <dlfcn.h>

#include <mutex>

namespace {

// F is deduced from the slot, so the cast takes the type the library's header declares. The
// compiler cannot check that name belongs to that slot: a mismatched pair still resolves and then
// calls the wrong function.
template <typename F>
bool resolve(void *library, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(dlsym(library, name));
    return slot != nullptr;
}

} // namespace

// Loaded once, on the first open, and kept: unloading a library whose threads may linger is not
// worth the few pages.
const PulseApi *pulseApi()
{
    static std::once_flag once;
    static PulseApi api;
    static bool loaded = false;
    // Threads that arrive during the first load wait here until it ends. A failed load also uses
    // up the flag, so it is not tried again in this run.
    std::call_once(once, [] {
        void *library = dlopen("libpulse.so.0", RTLD_LAZY | RTLD_LOCAL);
        if (!library) {
            qCInfo(lcAudio, "no sound server client library: %s", dlerror());
            return;
        }
        PulseApi &a = api;
        // The chain stops at the first missing name: without pa_stream_flush, streamCork and the
        // slots after it stay null and loaded is false. A new member of PulseApi needs its line
        // here, or it stays null while loaded is true.
        loaded = resolve(library, "pa_threaded_mainloop_new", a.mainloopNew)
            && resolve(library, "pa_threaded_mainloop_free", a.mainloopFree)
            && resolve(library, "pa_threaded_mainloop_start", a.mainloopStart)
            && resolve(library, "pa_threaded_mainloop_stop", a.mainloopStop)
            && resolve(library, "pa_threaded_mainloop_lock", a.lock)
            && resolve(library, "pa_threaded_mainloop_unlock", a.unlock)
            && resolve(library, "pa_threaded_mainloop_wait", a.wait)
            && resolve(library, "pa_threaded_mainloop_signal", a.signal)
            && resolve(library, "pa_threaded_mainloop_get_api", a.mainloopApi)
            && resolve(library, "pa_proplist_new", a.proplistNew)
            && resolve(library, "pa_proplist_sets", a.proplistSets)
            && resolve(library, "pa_proplist_free", a.proplistFree)
            && resolve(library, "pa_context_new_with_proplist", a.contextNew)
            && resolve(library, "pa_context_set_state_callback", a.contextSetStateCallback)
            && resolve(library, "pa_context_connect", a.contextConnect)
            && resolve(library, "pa_context_get_state", a.contextGetState)
            && resolve(library, "pa_context_disconnect", a.contextDisconnect)
            && resolve(library, "pa_context_unref", a.contextUnref)
            && resolve(library, "pa_context_errno", a.contextErrno)
            && resolve(library, "pa_strerror", a.strerror)
            && resolve(library, "pa_stream_new_with_proplist", a.streamNew)
            && resolve(library, "pa_stream_set_state_callback", a.streamSetStateCallback)
            && resolve(library, "pa_stream_set_write_callback", a.streamSetWriteCallback)
            && resolve(library, "pa_stream_connect_playback", a.streamConnect)
            && resolve(library, "pa_stream_get_state", a.streamGetState)
            && resolve(library, "pa_stream_write", a.streamWrite)
            && resolve(library, "pa_stream_flush", a.streamFlush)
            && resolve(library, "pa_stream_cork", a.streamCork)
            && resolve(library, "pa_stream_disconnect", a.streamDisconnect)
            && resolve(library, "pa_stream_unref", a.streamUnref)
            && resolve(library, "pa_operation_unref", a.operationUnref);
        if (!loaded)
            qCWarning(lcAudio, "the sound server client library lacks a function it needs");
    });
    // Read without a lock: call_once has returned, so the writes made inside it are visible to
    // this thread.
    return loaded ? &api : nullptr;
}
