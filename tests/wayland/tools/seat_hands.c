/* A person's hands at a Wayland desktop: a client on the compositor's seat with a virtual keyboard
 * (zwp_virtual_keyboard_v1, an evdev/pc105/us keymap uploaded to it) and a virtual pointer
 * (zwlr_virtual_pointer_v1). The compositor treats their input as it treats a real keyboard's
 * and mouse's: it goes to the focused window, native or Xwayland, and Xwayland passes it on as
 * the seat's own devices, never as XTest. A virtual keyboard's keys do not move the modifiers in
 * the compositor: the client keeps the keymap's state itself and sends the modifiers after each
 * key, as a keyboard driver would (so Alt+Tab reaches the compositor's bindings).
 *
 * Commands on standard input, one a line:
 *     key <keysym name> down|up      (names as xkbcommon reads them: f, F6, Alt_L, Tab)
 *     button <1|2|3> down|up
 *     move <x> <y>                   (absolute, in the layout of a WIDTH x HEIGHT output)
 * After each it prints the times on the monotonic clock just before it was sent and when the
 * compositor had taken it (a round trip): "done <sent> <taken>"; "error <what>" otherwise.
 * It prints "ready" once both devices exist.
 *
 *     seat_hands [WIDTH HEIGHT]      (1280 800 by default) */
#define _GNU_SOURCE
#include <linux/input-event-codes.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

static struct wl_seat* seat;
static struct zwp_virtual_keyboard_manager_v1* keyboardManager;
static struct zwlr_virtual_pointer_manager_v1* pointerManager;

static double Now(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

static uint32_t Millis(void) { return (uint32_t)(Now() * 1000.0); }

static void Global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, wl_seat_interface.name) == 0 && !seat)
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    else if (strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
        keyboardManager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    else if (strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        pointerManager = wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1);
}

static void GlobalRemove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener kRegistry = {Global, GlobalRemove};

/* The keymap text in a sealed memory file, as wl_keyboard hands keymaps out. */
static int KeymapFile(const char* text, size_t size) {
    int fd = memfd_create("seat-hands-keymap", MFD_CLOEXEC);
    if (fd < 0) return -1;
    size_t done = 0;
    while (done < size) {
        ssize_t n = write(fd, text + done, size - done);
        if (n <= 0) {
            close(fd);
            return -1;
        }
        done += (size_t)n;
    }
    return fd;
}

/* The evdev code of the first key whose first level gives this keysym. */
static int EvdevCode(struct xkb_keymap* keymap, xkb_keysym_t keysym) {
    for (xkb_keycode_t code = xkb_keymap_min_keycode(keymap); code <= xkb_keymap_max_keycode(keymap); ++code) {
        const xkb_keysym_t* syms = NULL;
        int count = xkb_keymap_key_get_syms_by_level(keymap, code, 0, 0, &syms);
        for (int i = 0; i < count; ++i)
            if (syms[i] == keysym) return (int)code - 8;
    }
    return -1;
}

int main(int argc, char** argv) {
    const uint32_t width = argc > 2 ? (uint32_t)atoi(argv[1]) : 1280, height = argc > 2 ? (uint32_t)atoi(argv[2]) : 800;
    struct wl_display* display = wl_display_connect(NULL);
    if (!display) {
        fprintf(stderr, "seat_hands: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, NULL);
    wl_display_roundtrip(display);
    if (!seat || !keyboardManager || !pointerManager) {
        fprintf(stderr, "seat_hands: the compositor offers no seat, virtual keyboard or virtual pointer\n");
        return 1;
    }
    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    struct xkb_rule_names names = {"evdev", "pc105", "us", "", ""};
    struct xkb_keymap* keymap = context ? xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS) : NULL;
    char* text = keymap ? xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1) : NULL;
    if (!text) {
        fprintf(stderr, "seat_hands: no evdev/pc105/us keymap\n");
        return 1;
    }
    const size_t size = strlen(text) + 1;
    int fd = KeymapFile(text, size);
    if (fd < 0) {
        fprintf(stderr, "seat_hands: cannot hold the keymap\n");
        return 1;
    }
    struct xkb_state* xkbState = xkb_state_new(keymap);
    struct zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(keyboardManager, seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd, (uint32_t)size);
    close(fd);
    struct zwlr_virtual_pointer_v1* pointer = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager, seat);
    if (wl_display_roundtrip(display) < 0) {
        fprintf(stderr, "seat_hands: the compositor refused the devices\n");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);

    char line[256];
    while (fgets(line, sizeof line, stdin)) {
        char what[32] = "", which[64] = "", state[16] = "";
        if (sscanf(line, "%31s %63s %15s", what, which, state) < 2) continue;
        const int down = strcmp(state, "down") == 0;
        const double sent = Now();
        if (strcmp(what, "key") == 0) {
            const xkb_keysym_t keysym = xkb_keysym_from_name(which, XKB_KEYSYM_NO_FLAGS);
            const int code = keysym == XKB_KEY_NoSymbol ? -1 : EvdevCode(keymap, keysym);
            if (code < 0) {
                printf("error unknown key %s\n", which);
                fflush(stdout);
                continue;
            }
            zwp_virtual_keyboard_v1_key(keyboard, Millis(), (uint32_t)code,
                                        down ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
            if (xkb_state_update_key(xkbState, (xkb_keycode_t)code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP) != 0)
                zwp_virtual_keyboard_v1_modifiers(keyboard, xkb_state_serialize_mods(xkbState, XKB_STATE_MODS_DEPRESSED),
                                                  xkb_state_serialize_mods(xkbState, XKB_STATE_MODS_LATCHED),
                                                  xkb_state_serialize_mods(xkbState, XKB_STATE_MODS_LOCKED),
                                                  xkb_state_serialize_layout(xkbState, XKB_STATE_LAYOUT_EFFECTIVE));
        } else if (strcmp(what, "button") == 0) {
            const int n = atoi(which);
            const uint32_t button = n == 1 ? BTN_LEFT : n == 2 ? BTN_MIDDLE : BTN_RIGHT;
            zwlr_virtual_pointer_v1_button(pointer, Millis(), button,
                                           down ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else if (strcmp(what, "move") == 0) {
            zwlr_virtual_pointer_v1_motion_absolute(pointer, Millis(), (uint32_t)atoi(which), (uint32_t)atoi(state),
                                                    width, height);
            zwlr_virtual_pointer_v1_frame(pointer);
        } else {
            printf("error %s", line);
            fflush(stdout);
            continue;
        }
        if (wl_display_roundtrip(display) < 0) {
            printf("error the compositor went away\n");
            fflush(stdout);
            return 1;
        }
        printf("done %.6f %.6f\n", sent, Now());
        fflush(stdout);
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    zwlr_virtual_pointer_v1_destroy(pointer);
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    free(text);
    xkb_state_unref(xkbState);
    xkb_keymap_unref(keymap);
    xkb_context_unref(context);
    return 0;
}
