#pragma once
// The sound server's client library, opened at run time: the functions the output uses, by
// name. Any thread; the first call loads the library, blocking for as long as that takes.

#include <pulse/pulseaudio.h>

struct PulseApi
{
    decltype(&pa_threaded_mainloop_new) mainloopNew;
    decltype(&pa_threaded_mainloop_free) mainloopFree;
    decltype(&pa_threaded_mainloop_start) mainloopStart;
    decltype(&pa_threaded_mainloop_stop) mainloopStop;
    decltype(&pa_threaded_mainloop_lock) lock;
    decltype(&pa_threaded_mainloop_unlock) unlock;
    decltype(&pa_threaded_mainloop_wait) wait;
    decltype(&pa_threaded_mainloop_signal) signal;
    decltype(&pa_threaded_mainloop_get_api) mainloopApi;
    decltype(&pa_proplist_new) proplistNew;
    decltype(&pa_proplist_sets) proplistSets;
    decltype(&pa_proplist_free) proplistFree;
    decltype(&pa_context_new_with_proplist) contextNew;
    decltype(&pa_context_set_state_callback) contextSetStateCallback;
    decltype(&pa_context_connect) contextConnect;
    decltype(&pa_context_get_state) contextGetState;
    decltype(&pa_context_disconnect) contextDisconnect;
    decltype(&pa_context_unref) contextUnref;
    decltype(&pa_context_errno) contextErrno;
    decltype(&pa_strerror) strerror;
    decltype(&pa_stream_new_with_proplist) streamNew;
    decltype(&pa_stream_set_state_callback) streamSetStateCallback;
    decltype(&pa_stream_set_write_callback) streamSetWriteCallback;
    decltype(&pa_stream_connect_playback) streamConnect;
    decltype(&pa_stream_get_state) streamGetState;
    decltype(&pa_stream_write) streamWrite;
    decltype(&pa_stream_flush) streamFlush;
    decltype(&pa_stream_cork) streamCork;
    decltype(&pa_stream_disconnect) streamDisconnect;
    decltype(&pa_stream_unref) streamUnref;
    decltype(&pa_operation_unref) operationUnref;
};

// The library's functions, or nullptr where it or one of them is missing.
const PulseApi *pulseApi();
