// The status banner: a scrolling label that says whether the automation is on, or asks the user
// for something, in the colours of the skin in force.
#include "model/KeyName.h"
#include "views/MainWindow.h"

namespace tappero {

namespace {

const char* BannerText(Status status) {
    switch (status) {
        case Status::NeedsAdmin: return kElevatedGameBanner;
        case Status::ChooseKeys: return "ВЫБЕРИТЕ КЛАВИШИ";
        case Status::Off: return "ВЫКЛЮЧЕН";
        case Status::On: return "ВКЛЮЧЕН";
    }
    return "";
}

ui::Color BannerColor(Status status, const SkinInfo& skin) {
    switch (status) {
        case Status::On: return skin.bannerOn;
        case Status::Off: return skin.bannerOff;
        default: return skin.bannerAsk;
    }
}

}  // namespace

// Also the moment a key chosen in the key chooser is collected.
void MainWindow::BannerTick() {
    // From 0 the banner runs 0, -2, ..., -216, then re-enters at 215: a full pass is 216 ticks.
    const int left = sLabel5->Left();
    sLabel5->SetLeft(left <= -215 ? 215 : left - 2);

    model.CollectPostedKey();

    // After the collection, which may just have shown the window again.
    if (!Visible()) return;
    const Status status = model.CurrentStatus();
    sLabel5->SetCaption(BannerText(status));
    sLabel5->SetFontColor(BannerColor(status, InfoOf(model.skin)));
}

}  // namespace tappero
