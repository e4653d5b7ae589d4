// The pointer and the keyboard on a window's controls, as any platform's window feeds them in.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "widgets/FormInput.h"

namespace tappero::ui {
namespace {

// What a platform window would be asked to do, recorded.
class RecordingPeer : public InputPeer {
public:
    std::vector<std::string> redrawn;
    int hotChanges = 0;
    bool mouse = false;
    std::vector<bool> blinks;
    int caretIndex = 2;
    int caretAskedAt = -1;
    void Redraw(const TControl& c) override { redrawn.push_back(c.Name()); }
    void HotChanged() override { ++hotChanges; }
    void CaptureMouse() override { mouse = true; }
    void ReleaseMouse() override { mouse = false; }
    bool HasMouse() const override { return mouse; }
    int CaretIndexAt(const TComboBox&, int x) override {
        caretAskedAt = x;
        return caretIndex;
    }
    void BlinkCaret(bool on) override { blinks.push_back(on); }
};

// A 200 x 150 client area: a button, a check box, a combo box of twelve items, a panel with a
// button inside, an image, and a button parked beyond the right edge.
class Window : public TForm {
public:
    Window() : TForm("TTest", "Test", 200 + 2 * kFrameBorder, 150 + kTitleHeight + kFrameBorder) {
        button = &Add<TButton>(nullptr, "button", {10, 10, 50, 20});
        check = &Add<TCheckBox>(nullptr, "check", {10, 40, 50, 15});
        combo = &Add<TComboBox>(nullptr, "combo", {10, 60, 80, 21});
        panel = &Add<TPanel>(nullptr, "panel", {100, 10, 80, 80});
        inner = &Add<TButton>(panel, "inner", {5, 5, 40, 20});
        image = &Add<TImage>(nullptr, "image", {10, 100, 20, 20});
        parked = &Add<TButton>(nullptr, "parked", {300, 10, 50, 20});
        std::vector<std::string> items;
        for (int i = 1; i <= 12; ++i) items.push_back(std::to_string(i * 10));
        combo->SetItems(items);
        for (TControl* c : {button, inner, parked}) c->OnClick = [this](TControl& s) { clicks.push_back(s.Name()); };
        for (TControl* c : {static_cast<TControl*>(button), static_cast<TControl*>(check)})
            c->OnMouseUp = [this](TControl& s, MouseButton, int, int) { mouseUps.push_back(s.Name()); };
        combo->OnChange = [this](TControl&) { changes.push_back(combo->Text()); };
        image->OnMouseEnter = [this](TControl&) { imageEvents.push_back("enter"); };
        image->OnMouseLeave = [this](TControl&) { imageEvents.push_back("leave"); };
        OnMouseDown = [this](MouseButton, int x, int y) { backgroundPresses.push_back({x, y}); };
    }
    TButton *button, *inner, *parked;
    TCheckBox* check;
    TComboBox* combo;
    TPanel* panel;
    TImage* image;
    std::vector<std::string> clicks, mouseUps, changes, imageEvents;
    std::vector<std::pair<int, int>> backgroundPresses;
};

class FormInputTest : public ::testing::Test {
protected:
    void Click(int x, int y, MouseButton b = MouseButton::Left) {
        input.ButtonDown(b, x, y);
        input.ButtonUp(b, x, y);
    }
    void Key(uint16_t key, bool shift = false) { input.KeyDown(key, false, shift); }
    Window w;
    RecordingPeer peer;
    FormInput input{w, peer};
};

TEST_F(FormInputTest, ThePointer_MakesTheTopmostControlHot_AndImagesHearItEnterAndLeave) {
    input.PointerMove(20, 15);
    EXPECT_EQ(input.Hot(), w.button);
    input.PointerMove(110, 20);  // the button inside the panel, not the panel
    EXPECT_EQ(input.Hot(), w.inner);
    input.PointerMove(150, 80);
    EXPECT_EQ(input.Hot(), w.panel);
    input.PointerMove(15, 105);
    input.PointerMove(195, 145);
    EXPECT_EQ(input.Hot(), nullptr);
    EXPECT_EQ(w.imageEvents, (std::vector<std::string>{"enter", "leave"}));
    EXPECT_EQ(peer.hotChanges, 5);
    EXPECT_EQ(peer.redrawn, (std::vector<std::string>{"button", "button", "inner", "inner", "panel", "panel",
                                                      "image", "image"}));
}

TEST_F(FormInputTest, APress_BecomesAClick_OnlyWhenTheSameButtonIsReleasedOverTheSameControl) {
    input.ButtonDown(MouseButton::Left, 20, 15);
    EXPECT_TRUE(peer.mouse);
    EXPECT_EQ(input.PressedLook(), w.button);
    input.PointerMove(150, 140);  // off it: drawn up again, still held
    EXPECT_EQ(input.PressedLook(), nullptr);
    input.PointerMove(20, 15);
    EXPECT_EQ(input.PressedLook(), w.button);
    input.ButtonUp(MouseButton::Left, 20, 15);
    EXPECT_FALSE(peer.mouse);
    EXPECT_EQ(w.clicks, (std::vector<std::string>{"button"}));

    input.ButtonDown(MouseButton::Left, 20, 15);
    input.ButtonUp(MouseButton::Left, 150, 140);        // released elsewhere
    input.ButtonDown(MouseButton::Left, 20, 15);
    input.ButtonUp(MouseButton::Right, 20, 15);         // another button
    Click(20, 15, MouseButton::Right);                  // a right click is no click
    EXPECT_EQ(w.clicks, (std::vector<std::string>{"button"}));
    EXPECT_EQ(w.mouseUps, (std::vector<std::string>{"button", "button"}));
}

TEST_F(FormInputTest, DisabledControls_SwallowThePress_AndTheBackgroundGetsItsOwn) {
    w.button->SetEnabled(false);
    Click(20, 15);
    EXPECT_FALSE(peer.mouse);
    EXPECT_TRUE(w.clicks.empty());
    EXPECT_TRUE(w.backgroundPresses.empty());

    Click(150, 140);
    EXPECT_EQ(w.backgroundPresses, (std::vector<std::pair<int, int>>{{150, 140}}));
    // A background handler that starts moving the window takes the mouse: the press is over.
    w.OnMouseDown = [this](MouseButton, int, int) { peer.mouse = false; };
    input.ButtonDown(MouseButton::Left, 150, 140);
    EXPECT_EQ(input.Pressed(), nullptr);
}

TEST_F(FormInputTest, ACheckBox_TogglesOnTheLeftButtonOnly_AndTheSpaceBarTogglesItWithoutItsHandler) {
    Click(20, 45);
    EXPECT_TRUE(w.check->Checked());
    Click(20, 45, MouseButton::Right);
    EXPECT_TRUE(w.check->Checked());
    EXPECT_EQ(w.mouseUps, (std::vector<std::string>{"check", "check"}));
    EXPECT_EQ(input.Focused(), w.check);  // the left press focused it
    Key(vk::Space);
    EXPECT_FALSE(w.check->Checked());
    EXPECT_EQ(w.mouseUps.size(), 2u);
}

TEST_F(FormInputTest, Tab_VisitsTheFocusableControlsThatCanBeSeen_InOrder_AndShiftTabGoesBack) {
    auto visit = [&](bool shift) {
        std::vector<std::string> names;
        for (int i = 0; i < 5; ++i) {
            Key(vk::Tab, shift);
            names.push_back(input.Focused()->Name());
        }
        return names;
    };
    EXPECT_EQ(visit(false), (std::vector<std::string>{"button", "check", "combo", "inner", "button"}));
    EXPECT_TRUE(input.ShowFocus());
    EXPECT_EQ(visit(true), (std::vector<std::string>{"inner", "combo", "check", "button", "inner"}));

    w.check->SetEnabled(false);
    w.panel->Hide();
    input.ControlChanged(*w.panel, Prop::Visible);
    EXPECT_EQ(input.Focused(), nullptr);  // the focused button went away with its panel
    EXPECT_EQ(visit(false), (std::vector<std::string>{"button", "combo", "button", "combo", "button"}));
}

TEST_F(FormInputTest, TheFocusedButton_IsPressedBySpaceOrEnter_ButNotWithAlt) {
    Key(vk::Tab);
    Key(vk::Space);
    Key(vk::Return);
    input.KeyDown(vk::Return, true, false);
    EXPECT_EQ(w.clicks, (std::vector<std::string>{"button", "button"}));
}

TEST_F(FormInputTest, ThePressedControl_ThatGoesAway_KeepsNoHoverPressOrFocus) {
    input.PointerMove(110, 20);
    input.ButtonDown(MouseButton::Left, 110, 20);
    ASSERT_EQ(input.Focused(), w.inner);
    w.inner->SetEnabled(false);
    input.ControlChanged(*w.inner, Prop::Enabled);
    EXPECT_EQ(input.Hot(), nullptr);
    EXPECT_EQ(input.Pressed(), nullptr);
    EXPECT_EQ(input.Focused(), nullptr);
}

// ---- combo boxes and their list ----

TEST_F(FormInputTest, APressOnTheText_PlacesTheCaret_WhichBlinksWhileTheWindowHasTheFocus) {
    input.WindowFocus(true);
    Click(30, 70);
    EXPECT_EQ(peer.caretAskedAt, 20);
    EXPECT_EQ(w.combo->CaretPos(), 0);  // the text is empty: nowhere else to go
    EXPECT_EQ(input.FocusedLook(), w.combo);
    EXPECT_TRUE(input.CaretOn());
    input.WindowFocus(false);
    EXPECT_EQ(input.FocusedLook(), nullptr);
    EXPECT_EQ(peer.blinks, (std::vector<bool>{true, false}));
    EXPECT_FALSE(input.List().IsOpen());
}

TEST_F(FormInputTest, TypedCharacters_GoToTheFocusedComboBox_ButNotTabs) {
    Click(30, 70);
    input.Char(u'7');
    input.Char(u'\t');
    input.Char(u'5');
    EXPECT_EQ(w.combo->Text(), "75");
    EXPECT_EQ(w.changes, (std::vector<std::string>{"7", "75"}));
}

TEST_F(FormInputTest, TheArrow_OpensTheList_AtTheItemTheBoxHolds_AndTheKeysMoveAndPick) {
    w.combo->SetText("100");  // item 9: the list scrolls to show it
    Click(85, 70);
    DropDown& list = input.List();
    ASSERT_TRUE(list.IsOpen());
    EXPECT_EQ(list.Combo(), w.combo);
    EXPECT_EQ(list.Hot(), 9);
    EXPECT_EQ(list.VisibleCount(), 8);
    EXPECT_EQ(list.Top(), 2);

    struct Step {
        uint16_t key;
        int hot, top;
    };
    for (const Step s : {Step{vk::Down, 10, 3}, Step{vk::End, 11, 4}, Step{vk::Home, 0, 0}, Step{vk::Up, 0, 0},
                         Step{vk::Next, 7, 0}, Step{vk::Next, 11, 4}, Step{vk::Prior, 4, 4}}) {
        Key(s.key);
        EXPECT_EQ(list.Hot(), s.hot) << s.key;
        EXPECT_EQ(list.Top(), s.top) << s.key;
    }
    Key(vk::Return);
    EXPECT_FALSE(list.IsOpen());
    EXPECT_EQ(w.combo->Text(), "50");
    EXPECT_EQ(w.changes, (std::vector<std::string>{"50"}));
}

TEST_F(FormInputTest, TheList_ClosesWithoutAChoice_OnEscapeF4APressOrItsBoxChanging) {
    int changed = 0;
    input.List().OnChanged = [&] { ++changed; };
    Click(30, 70);  // focus the box
    for (auto close : std::vector<std::function<void()>>{
             [&] { Key(vk::Escape); }, [&] { Key(vk::F4); }, [&] { input.ButtonDown(MouseButton::Left, 150, 140); },
             [&] { input.WindowFocus(false); },
             [&] {
                 w.combo->SetItems({"1", "2"});
                 input.ControlChanged(*w.combo, Prop::Items);
             }}) {
        Key(vk::F4);
        ASSERT_TRUE(input.List().IsOpen());
        close();
        EXPECT_FALSE(input.List().IsOpen());
    }
    EXPECT_TRUE(w.changes.empty());
    EXPECT_GE(changed, 10);  // the view heard of every opening and closing
}

TEST_F(FormInputTest, TheWheelAndThePointer_ScrollAndPickInTheList) {
    Click(85, 70);
    DropDown& list = input.List();
    list.Wheel(-2);  // down six items, but only four can go
    EXPECT_EQ(list.Top(), 4);
    list.Wheel(1);
    EXPECT_EQ(list.Top(), 1);
    list.Hover(5);
    EXPECT_EQ(list.Hot(), 5);
    list.Hover(12);  // past the end: nothing
    EXPECT_EQ(list.Hot(), 5);
    list.Pick(3);
    EXPECT_FALSE(list.IsOpen());
    EXPECT_EQ(w.changes, (std::vector<std::string>{"40"}));
}

TEST_F(FormInputTest, AnEmptyList_DoesNotOpen) {
    w.combo->SetItems({});
    Click(85, 70);
    EXPECT_FALSE(input.List().IsOpen());
}

// A real window as every platform's form window is one: what it was asked to do, in order.
class RecordingWindow : public WindowView, public RecordingPeer {
public:
    explicit RecordingWindow(TForm& form) : WindowView(form), input(form, *this) { form.SetView(this); }
    ~RecordingWindow() override { form_.SetView(nullptr); }
    FormInput input;
    bool made = true;
    std::vector<std::string> steps;
    // The window writes a place of its own back to the form, as after the user moved it.
    void WriteBack(int left) {
        writingBack_ = true;
        form_.SetLeft(left);
        writingBack_ = false;
    }

    FormInput& Input() override { return input; }
    bool HasWindow() const override { return made; }
    void ApplyBounds() override { steps.push_back("apply"); }
    void PlaceFirstTime() override { steps.push_back("place"); }
    void SetShown(bool shown) override {
        steps.push_back(std::string(shown ? "show" : "hide") + (input.List().IsOpen() ? "+list" : ""));
    }
    void ShowCaption() override { steps.push_back("caption"); }
    void ControlChanged(TControl&, Prop) override {}
    void BeginMove() override {}
    void Invalidate() override { steps.push_back("repaint"); }
};

TEST(WindowView, AFormsChangesBecomeTheWindowsStepsInOrder) {
    Window form;
    RecordingWindow w(form);
    form.OnShow = [&] { w.steps.push_back("OnShow"); };
    form.Show();                 // the show handler first, then placed once, then shown
    w.input.List().Open(*form.combo);
    form.Hide();                 // the open list closes before the window goes
    EXPECT_FALSE(w.input.List().IsOpen());
    form.Show();                 // shown again where it was
    form.SetLeft(40);
    w.WriteBack(60);             // the window's own move is not applied back to it
    form.SetCaption("Other");
    w.FormChanged(Prop::Font);   // anything else repaints
    EXPECT_EQ(w.steps, (std::vector<std::string>{"OnShow", "place", "show", "hide", "OnShow", "show", "apply",
                                                 "caption", "repaint"}));

    Window later;                // before the system's window is made, nothing is asked of it
    RecordingWindow unmade(later);
    unmade.made = false;
    later.Show();
    later.SetCaption("x");
    EXPECT_TRUE(unmade.steps.empty());
    EXPECT_FALSE(later.FirstShowDone);  // placed when it is first shown for real
}

}  // namespace
}  // namespace tappero::ui
