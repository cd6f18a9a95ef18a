#pragma once
// Medians of timed runs, for the window benchmarks.

#include <QApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <vector>

inline double medianOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Median milliseconds of `runs` timed calls of `body`, each after `setup`, after one warm-up.
// The event loop runs inside the timing: the views catch up as they would on screen.
inline double medianMs(int runs, const std::function<void()> &setup, const std::function<void()> &body)
{
    std::vector<double> ms;
    for (int i = 0; i <= runs; ++i) {
        setup();
        QElapsedTimer t;
        t.start();
        body();
        QApplication::processEvents();
        if (i > 0)
            ms.push_back(t.nsecsElapsed() / 1e6);
    }
    return medianOf(ms);
}
