#pragma once
// Opening the sound device takes long on some desktops (a sound server or session bus to
// reach), and nothing the windows do needs it. The program entry begins it on the audio layer's
// own output thread once the application object exists (earlier, its library loading would hold
// up Qt's own plugins); FormCreate takes the result where it opens the output, so a failure is
// still reported there, before the window shows.

// Begins the device check of BASS_Init on the output's thread and returns at once. Call at most
// once, from the user-interface thread, before the main window exists.
void beginAudioStart();

// BASS_Init(-1, 44100, 0, no window, no class id): the result of the begun check (waiting for
// it, as long as the sound server takes to answer), or of one made now when none was begun. No
// output here belongs to a window, so none is named. The user-interface thread.
bool finishAudioStart();
