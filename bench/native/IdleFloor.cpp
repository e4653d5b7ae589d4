// What an X11 window that animates a banner strip costs at the least, for the bench to set the
// program's idle figure against: a window of the main window's size, right of where the main
// window shows, whose only work is to draw a 217 x 25 strip with a line of text moving 2 pixels,
// 60 times a second (cairo into memory, one XPutImage, one flush, a sleep in ppoll to the next
// frame's absolute deadline), as the status banner does. With --cover it maps a black window over
// the whole screen and does nothing, as a full-screen game over the program's window would.
//     tappero_idle_floor [--cover]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>
#include <poll.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

namespace {

long long NowUs() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

}  // namespace

int main(int argc, char** argv) {
    const bool cover = argc > 1 && std::strcmp(argv[1], "--cover") == 0;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 1;
    const int screen = DefaultScreen(d);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = cover;
    attributes.background_pixel = BlackPixel(d, screen);
    const int width = cover ? DisplayWidth(d, screen) : 220, height = cover ? DisplayHeight(d, screen) : 280;
    const Window window = XCreateWindow(d, RootWindow(d, screen), cover ? 0 : 1000, cover ? 0 : 100, width,
                                        height, 0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWOverrideRedirect | CWBackPixel, &attributes);
    XClassHint hint{const_cast<char*>("tappero_idle_floor"), const_cast<char*>("TTapperoIdleFloor")};
    XSetClassHint(d, window, &hint);
    XMapRaised(d, window);
    XFlush(d);
    if (cover) {
        for (;;) pause();
    }

    constexpr int kStripW = 217, kStripH = 25;
    cairo_surface_t* strip = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kStripW, kStripH);
    XImage image{};
    image.width = kStripW, image.height = kStripH, image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(cairo_image_surface_get_data(strip));
    image.byte_order = LSBFirst, image.bitmap_unit = 32, image.bitmap_bit_order = LSBFirst,
    image.bitmap_pad = 32;
    image.depth = 24, image.bits_per_pixel = 32, image.bytes_per_line = cairo_image_surface_get_stride(strip);
    image.red_mask = 0xFF0000, image.green_mask = 0xFF00, image.blue_mask = 0xFF;
    XInitImage(&image);
    const GC gc = XCreateGC(d, window, 0, nullptr);

    // Looked up once, as a program keeps its fonts.
    cairo_font_face_t* face =
        cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    pollfd connection{ConnectionNumber(d), POLLIN, 0};
    long long next = NowUs();
    int left = 0;
    for (;;) {
        while (XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
        }
        const long long now = NowUs();
        if (now >= next) {
            left = left <= -215 ? 215 : left - 2;
            cairo_t* cr = cairo_create(strip);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.2);
            cairo_paint(cr);
            cairo_set_source_rgb(cr, 0.9, 0.1, 0.1);
            cairo_set_font_face(cr, face);
            cairo_set_font_size(cr, 15);
            cairo_move_to(cr, 60 + left, 18);
            cairo_show_text(cr, "ВКЛЮЧЕН");
            cairo_destroy(cr);
            cairo_surface_flush(strip);
            XPutImage(d, window, gc, &image, 0, 0, 0, 176, kStripW, kStripH);
            XFlush(d);
            next += 16667;
            if (next < now) next = now + 16667;
        }
        const long long wait = next - NowUs();
        if (wait <= 0) continue;
        const timespec timeout{static_cast<time_t>(wait / 1000000), static_cast<long>(wait % 1000000) * 1000};
        ppoll(&connection, 1, &timeout, nullptr);
    }
}
