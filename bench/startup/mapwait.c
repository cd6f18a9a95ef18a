/* Starts a program and times it from the outside, as a user sees it: from the launch to the
 * first map of a window that the program's process owns (_NET_WM_PID), then its resident memory
 * a moment later. The program is then ended with SIGTERM.
 * Prints "map_ms=<ms> rss_kb=<kB>", or "map_ms=timeout" / "map_ms=exited ..." and exits 1.
 * Usage: mapwait RSS_DELAY_MS TIMEOUT_MS PROGRAM [ARGS...]  (DISPLAY must be set) */

#define _GNU_SOURCE
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

/* Windows vanish between an event and our request about them: that is no error here. */
static int ignoreErrors(Display *d, XErrorEvent *e)
{
    (void)d;
    (void)e;
    return 0;
}

static long windowPid(Display *d, Window w, Atom pidAtom)
{
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = NULL;
    long pid = -1;
    if (XGetWindowProperty(d, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count,
                           &after, &data) == Success && data) {
        if (type == XA_CARDINAL && format == 32 && count == 1)
            pid = (long)*(unsigned long *)data;
        XFree(data);
    }
    return pid;
}

static long residentKb(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
    FILE *f = fopen(path, "r");
    if (!f)
        return -1;
    char line[256];
    long kb = -1;
    while (fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld", &kb) == 1)
            break;
    fclose(f);
    return kb;
}

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: %s RSS_DELAY_MS TIMEOUT_MS PROGRAM [ARGS...]\n", argv[0]);
        return 2;
    }
    const int rssDelayMs = atoi(argv[1]);
    const double timeoutMs = atof(argv[2]);
    Display *d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "mapwait: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    const Atom pidAtom = XInternAtom(d, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(d);
    /* New top-level windows show up here; each is then watched for its own map, which a
     * reparenting window manager would otherwise hide from the root. */
    XSelectInput(d, root, SubstructureNotifyMask);
    XSync(d, False);

    const double t0 = nowMs();
    const pid_t child = fork();
    if (child < 0)
        return 2;
    if (child == 0) {
        execvp(argv[3], argv + 3);
        _exit(127);
    }

    double mappedAt = -1;
    while (mappedAt < 0) {
        while (XPending(d) && mappedAt < 0) {
            XEvent ev;
            XNextEvent(d, &ev);
            if (ev.type == CreateNotify && ev.xcreatewindow.parent == root) {
                const Window w = ev.xcreatewindow.window;
                XSelectInput(d, w, StructureNotifyMask);
                /* Mapped before we listened (we were not scheduled in time): seen now. */
                XWindowAttributes a;
                if (XGetWindowAttributes(d, w, &a) && a.map_state != IsUnmapped
                    && windowPid(d, w, pidAtom) == child)
                    mappedAt = nowMs();
            } else if (ev.type == MapNotify) {
                if (windowPid(d, ev.xmap.window, pidAtom) == child)
                    mappedAt = nowMs();
            }
        }
        if (mappedAt >= 0)
            break;
        const double left = timeoutMs - (nowMs() - t0);
        int status;
        if (waitpid(child, &status, WNOHANG) == child) {
            printf("map_ms=exited status=%d\n", status);
            return 1;
        }
        if (left <= 0) {
            printf("map_ms=timeout\n");
            kill(child, SIGKILL);
            waitpid(child, NULL, 0);
            return 1;
        }
        struct pollfd p = {ConnectionNumber(d), POLLIN, 0};
        poll(&p, 1, left < 50 ? (int)left + 1 : 50);
    }
    usleep((useconds_t)rssDelayMs * 1000);
    printf("map_ms=%.1f rss_kb=%ld\n", mappedAt - t0, residentKb(child));
    fflush(stdout);
    kill(child, SIGTERM);
    waitpid(child, NULL, 0);
    XCloseDisplay(d);
    return 0;
}
