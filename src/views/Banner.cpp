// The status banner: a scrolling label that says whether the automation is on, or asks for keys.
#include "views/MainWindow.h"

namespace tappero {

namespace {

struct Palette {
    ui::Color on, off, choose;
};

// The light skins get lime, red and yellow; the others aqua, navy and blue.
Palette PaletteFor(const std::string& skinName) {
    if (skinName == "AutumnSky (internal)" || skinName == "Black Box (internal)")
        return {0x00FF00, 0x0000FF, 0x00FFFF};
    return {0xFFFF00, 0x800000, 0xFF0000};
}

}  // namespace

void MainWindow::tmr4Timer() {
    // From 0 the banner runs 0, -2, ..., -216, then re-enters at 215: a full pass is 216 ticks.
    const int left = sLabel5->Left();
    sLabel5->SetLeft(left <= -215 ? 215 : left - 2);

    CollectChosenKey();

    const Palette palette = PaletteFor(sSkinManager1.SkinName());
    // Runs after the hand-off, which may just have shown the window again.
    if (!Visible()) return;
    if (elevatedNoticeStands_) {
        sLabel5->SetCaption(kElevatedGameBanner);
        sLabel5->SetFontColor(palette.choose);
    } else if (sButton3->Caption() == kChooseKey && sButton4->Caption() == kChooseKey) {
        sLabel5->SetCaption("ВЫБЕРИТЕ КЛАВИШИ");
        sLabel5->SetFontColor(palette.choose);
    } else if (sButton1->Enabled()) {
        sLabel5->SetCaption("ВЫКЛЮЧЕН");
        sLabel5->SetFontColor(palette.off);
    } else {
        sLabel5->SetCaption("ВКЛЮЧЕН");
        sLabel5->SetFontColor(palette.on);
    }
}

}  // namespace tappero
