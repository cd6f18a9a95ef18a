#pragma once

// SDL is opened at run time rather than linked: Debian's build brings some thirty libraries with
// it (sound servers, codecs, window systems) that would otherwise be mapped and relocated before
// the first line of main, and held while nothing plays.
//
// Every user holds a use while it has anything of SDL's (an open device); calls
// through the table are safe while the caller holds one.

#include <SDL.h>

struct SdlApi
{
    decltype(&SDL_SetMainReady) SetMainReady;
    decltype(&SDL_SetHint) SetHint;
    decltype(&SDL_InitSubSystem) InitSubSystem;
    decltype(&SDL_QuitSubSystem) QuitSubSystem;
    decltype(&SDL_Quit) Quit;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice;
    decltype(&SDL_LockAudioDevice) LockAudioDevice;
    decltype(&SDL_UnlockAudioDevice) UnlockAudioDevice;
    decltype(&SDL_GetAudioDeviceStatus) GetAudioDeviceStatus;
    decltype(&SDL_GetError) GetError;
    decltype(&SDL_TLSCleanup) TLSCleanup;
};

// Loads SDL if it is not loaded and counts a use; null (and no use) when it cannot be loaded,
// which callers treat as no sound device.
const SdlApi *acquireSdl();
// Ends a use taken by acquireSdl, dropping what SDL keeps for the calling thread.
void releaseSdl();
// Unloads SDL when nobody uses it. The start-up check of the device loads it, and nothing needs
// it again until something plays.
void unloadIdleSdl();
// Drops what SDL keeps for the calling thread (its error text), if SDL is loaded.
void sdlThreadDone();
