#pragma once
// Opening the sound device takes long on some desktops (a sound server or session bus to
// reach), and nothing the windows do needs it. The program entry begins it on a thread once the
// application object exists (earlier, its library loading would hold up Qt's own plugins);
// FormCreate takes the result where it opens the output, so a failure is still reported there,
// before the window shows.

// Begins BASS_Init(-1, 44100, 0, no window, no class id) on a thread. Call at most once, from
// the user-interface thread, before the main window exists.
void beginAudioStart();

// The result of the begun start (waiting for it), or, when none was begun, of
// BASS_Init(-1, 44100, 0, window, no class id) called now.
bool finishAudioStart(void *window);
