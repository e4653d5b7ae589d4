/* A window that stands in for a game: it covers the screen and prints every mouse button press
 * and release and every key it receives, one line each, with the time on the monotonic clock that
 * every process of the machine shares:
 *     press 1 12345.678901
 *     key 3 12345.700000
 * It prints "ready" once its window shows. It ends when its standard input closes.
 *
 * With --managed it is an ordinary top-level window titled "game" that the window manager places
 * and gives the focus, as it does a game's (under a Wayland compositor, through Xwayland); without
 * it, an override-redirect window that no window manager touches. */
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <time.h>
#include <unistd.h>

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

int main(int argc, char** argv) {
    const int managed = argc > 1 && strcmp(argv[1], "--managed") == 0;
    Display* d = XOpenDisplay(NULL);
    if (!d) {
        fprintf(stderr, "observer: no display\n");
        return 1;
    }
    int screen = DefaultScreen(d);
    XSetWindowAttributes attributes = {0};
    attributes.event_mask = ButtonPressMask | ButtonReleaseMask | KeyPressMask | KeyReleaseMask | StructureNotifyMask;
    attributes.background_pixel = BlackPixel(d, screen);
    attributes.override_redirect = managed ? False : True;
    Window w = XCreateWindow(d, RootWindow(d, screen), 0, 0, (unsigned)DisplayWidth(d, screen),
                             (unsigned)DisplayHeight(d, screen), 0, CopyFromParent, InputOutput, CopyFromParent,
                             CWEventMask | CWBackPixel | CWOverrideRedirect, &attributes);
    XStoreName(d, w, managed ? "game" : "observer");
    XClassHint hint = {"game", "TapperoTestGame"};
    XSetClassHint(d, w, &hint);
    XMapWindow(d, w);
    /* Below every other window, so that the program's own window stays visible over it. */
    if (!managed) XLowerWindow(d, w);
    XFlush(d);
    struct pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            double t = Now();
            if (e.type == MapNotify) printf("ready\n");
            if (e.type == ButtonPress) printf("press %u %.6f\n", e.xbutton.button, t);
            if (e.type == ButtonRelease) printf("release %u %.6f\n", e.xbutton.button, t);
            if (e.type == KeyPress || e.type == KeyRelease) {
                const char* name = XKeysymToString(XLookupKeysym(&e.xkey, 0));
                printf("%s %s %.6f\n", e.type == KeyPress ? "key" : "keyup", name ? name : "?", t);
            }
        }
        /* Written when the queue is empty: a write per event would make a fast click stream wait
         * for the reader. */
        fflush(stdout);
        if (poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) break;
        }
    }
    XCloseDisplay(d);
    return 0;
}
