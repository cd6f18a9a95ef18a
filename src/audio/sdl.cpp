#include "sdl.h"

#include "log.h"

#include <dlfcn.h>
#include <malloc.h>

#include <mutex>

namespace {

std::mutex g_mutex;
// ---- guarded by g_mutex
void *g_library = nullptr;
SdlApi g_api;
int g_uses = 0;

template <typename F>
bool resolve(void *library, const char *name, F &slot)
{
    slot = reinterpret_cast<F>(dlsym(library, name));
    return slot != nullptr;
}

bool load()
{
    // Lazy: of SDL's own imports only the few the audio path calls are ever looked up. Local:
    // its symbols stay out of the program's lookup scope.
    void *library = dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_LOCAL);
    if (!library) {
        qCWarning(lcAudio, "cannot load SDL: %s", dlerror());
        return false;
    }
    SdlApi &a = g_api;
    const bool ok = resolve(library, "SDL_SetMainReady", a.SetMainReady)
        && resolve(library, "SDL_SetHint", a.SetHint)
        && resolve(library, "SDL_InitSubSystem", a.InitSubSystem)
        && resolve(library, "SDL_QuitSubSystem", a.QuitSubSystem)
        && resolve(library, "SDL_Quit", a.Quit)
        && resolve(library, "SDL_OpenAudioDevice", a.OpenAudioDevice)
        && resolve(library, "SDL_PauseAudioDevice", a.PauseAudioDevice)
        && resolve(library, "SDL_CloseAudioDevice", a.CloseAudioDevice)
        && resolve(library, "SDL_LockAudioDevice", a.LockAudioDevice)
        && resolve(library, "SDL_UnlockAudioDevice", a.UnlockAudioDevice)
        && resolve(library, "SDL_GetAudioDeviceStatus", a.GetAudioDeviceStatus)
        && resolve(library, "SDL_GetError", a.GetError)
        && resolve(library, "SDL_TLSCleanup", a.TLSCleanup);
    if (!ok) {
        dlclose(library);
        return false;
    }
    g_library = library;
    return true;
}

} // namespace

const SdlApi *acquireSdl()
{
    std::lock_guard lock(g_mutex);
    if (!g_library && !load())
        return nullptr;
    ++g_uses;
    return &g_api;
}

void releaseSdl()
{
    std::lock_guard lock(g_mutex);
    if (!g_library || g_uses == 0)
        return;
    g_api.TLSCleanup();
    --g_uses;
}

void unloadIdleSdl()
{
    std::lock_guard lock(g_mutex);
    if (!g_library || g_uses > 0)
        return;
    g_api.TLSCleanup();
    g_api.Quit();
    dlclose(g_library);
    g_library = nullptr;
    // What the sound system allocated while it was up is free now; hand the pages back.
    malloc_trim(0);
}

void sdlThreadDone()
{
    std::lock_guard lock(g_mutex);
    if (g_library)
        g_api.TLSCleanup();
}
