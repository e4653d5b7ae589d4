// The looks of the skinned controls, one table row per built-in skin. Every colour the skinned
// layer draws with comes from here, so a skin is complete when its row is.
#pragma once

#include <string>

#include "widgets/Widgets.h"

namespace tappero::ui {



constexpr Color Rgb(int r, int g, int b) {
    return static_cast<Color>(r) | (static_cast<Color>(g) << 8) | (static_cast<Color>(b) << 16);
}

// A face: vertical gradient from top to bottom, its outline and the text drawn on it.
struct Face {
    Color top, bottom, border, text;
};

struct SkinLook {
    const char* name;
    Face window;          // client background; border: outer frame line; text: plain labels
    Color frameInner;     // bevel line just inside the outer frame line
    Face title;           // title bar of the active window; border: line under it
    Face titleInactive;   // title bar while another window is active
    Face titleButtonHot;  // minimise box under the pointer; text: its glyph
    Face closeHot;        // close box under the pointer
    Face panel;
    Face button, buttonHot, buttonPressed, buttonDisabled;
    Face checkBox;     // the box; text: the caption beside it
    Face checkBoxHot;  // the box under the pointer
    Color checkMark;
    Color disabledText;  // captions of disabled check boxes, labels and combo boxes
    Face combo;          // text field (a control's own background colour wins)
    Face comboArrow;     // drop-down button; text: the arrow
    Face comboDisabled;
    Face list;          // drop-down list; border and text
    Face listSelected;  // the item under the pointer or keyboard
    Face edit;
    Face groupBox;  // top/bottom: the box's tint; border: its outline; text: its caption
    Color focus;    // keyboard focus outline
    Color hintBack, hintText;
    int radius;  // corner rounding of buttons, panels and boxes, pixels at 96 DPI
};

// The look for a skin name; an unknown name gets the first skin ("AutumnSky (internal)").
const SkinLook& SkinByName(const std::string& name);
// The plain look used while the skin manager is switched off.
const SkinLook& PlainSkin();

// From a (t = 0) to b (t = 1), each channel rounded: the skins' shades and the gradients' rows.
Color Mix(Color a, Color b, double t);
// WCAG contrast ratio of two colours (1 .. 21).
double Contrast(Color a, Color b);
// Black or white, whichever stands out more against the colour.
Color HaloFor(Color text);

}  // namespace tappero::ui
