// The settings panel: it waits beyond the right edge, slides in over the main page while the
// window shrinks, and slides out to the left while the window grows back.
#include <array>

#include "views/MainWindow.h"

namespace tappero {

namespace {
// Closed and open outer heights: with the credits panel, and without it once settings were
// loaded (loading takes the credits panel's 50 pixels away).
constexpr int kClosedWithCredits = 352, kOpenWithCredits = 300;
constexpr int kClosedWithoutCredits = 302, kOpenWithoutCredits = 250;
constexpr int kRestingLeft = 238, kOpenLeft = -3, kGoneLeft = -238;

// What the open panel covers and hides: the settings and exit buttons, the row labels, the banner.
std::array<ui::TControl*, 5> MainPageControls(MainWindow& f) {
    return {f.sButton5, f.sButton6, f.sLabel1, f.sLabel2, f.sLabel5};
}
}  // namespace

void MainWindow::OpenSettingsPanel() {
    tmr6->SetEnabled(true);
    tmr7->SetEnabled(false);
    sPanel1->BringToFront();
    sButton5->SetEnabled(false);
    sButton7->SetEnabled(false);
    for (ui::TControl* c : MainPageControls(*this)) c->Hide();
}

void MainWindow::SlideIn() {
    const bool credits = sPanel1->Visible();
    int left = sPanel2->Left();
    if (left <= kOpenLeft &&
        !((Height() > kOpenWithCredits && credits) || (Height() > kOpenWithoutCredits && !credits))) {
        tmr6->SetEnabled(false);
        sButton7->SetEnabled(true);
        return;
    }
    // Fast while far away, then slower as it settles.
    if (left > 50)
        left -= 20;
    else if (left > 20)
        left -= 5;
    else if (left > kOpenLeft)
        left -= 1;
    sPanel2->SetLeft(left);
    if (Height() > kOpenWithCredits && credits) SetHeight(Height() - 2);
    if (Height() > kOpenWithoutCredits && !credits) SetHeight(Height() - 2);
}

// Nothing is saved here: every setting on the panel was saved when it changed.
void MainWindow::CloseSettingsPanel() {
    tmr6->SetEnabled(false);
    tmr7->SetEnabled(true);
    sPanel1->BringToFront();
    sButton5->SetEnabled(false);
    sButton7->SetEnabled(false);
    for (ui::TControl* c : MainPageControls(*this)) c->Show();
}

void MainWindow::SlideOut() {
    const bool credits = sPanel1->Visible();
    int left = sPanel2->Left();
    if (left <= kGoneLeft &&
        !((Height() < kClosedWithCredits && credits) || (Height() < kClosedWithoutCredits && !credits))) {
        SetHeight(credits ? kClosedWithCredits : kClosedWithoutCredits);
        sPanel2->SetLeft(kRestingLeft);
        tmr7->SetEnabled(false);
        sButton5->SetEnabled(true);
        return;
    }
    if (left > -180)
        left -= 20;
    else if (left > -200)
        left -= 5;
    else if (left > kGoneLeft)
        left -= 1;
    sPanel2->SetLeft(left);
    if (Height() < kClosedWithCredits && credits) SetHeight(Height() + 2);
    if (Height() < kClosedWithoutCredits && !credits) SetHeight(Height() + 2);
}

// Loaded settings need no credits panel: the window loses its 50 pixels. The settings panel
// hangs on the bottom edge, so it and its close button are put back where they belong.
void MainWindow::DropCredits() {
    const int button7Top = sButton7->Top();
    const int panel2Height = sPanel2->Height();
    sPanel1->Hide();
    SetHeight(Height() - 50);
    sPanel2->SetHeight(panel2Height + 9);
    sButton7->SetTop(button7Top);
    sButton7->SetHeight(35);
}

}  // namespace tappero
