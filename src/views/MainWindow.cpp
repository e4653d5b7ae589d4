#include "views/MainWindow.h"

#include "model/KeyName.h"
#include "views/KeyChooser.h"
#include "views/Program.h"

namespace tappero {

using ui::akBottom;
using ui::akLeft;
using ui::akTop;
using ui::Pace;

namespace {

constexpr ui::Color kLabelColor = 0xF6EDD2;
constexpr ui::Color kListBackColor = 0xF1EEE4;
constexpr ui::Color kRed = 0x0000FF;

const char* const kDelayHint =
    "Задержка в миллисекундах между кликами\r\n\r\n1мс - Не рекомендуется!\r\n10мс - Нормальная задержка.";

// Ours: the credits panel names the program and points to its home page.
const char* const kCreditsCaption = "Tappero v" TAPPERO_VERSION_TEXT "\r\nсайт проекта";

std::vector<std::string> DelayItems() {
    return {"1",   "10",  "20",  "30",  "40",  "50",  "60",  "70",  "80",  "90",
            "100", "150", "200", "250", "300", "350", "400", "450", "500", "550",
            "600", "650", "700", "750", "800", "850", "900", "950", "1000"};
}

// The delay and skin lists share one look: light background, black Tahoma text. The text is set
// before the items so that no list item counts as selected, as the window is designed.
void StyleList(ui::TComboBox& list, const std::string& text, std::vector<std::string> items) {
    list.SetText(text);
    list.SetItems(std::move(items));
    list.SetBackColor(kListBackColor);
    list.SetFontColor(ui::clBlack);
}

void StyleLabel(ui::TLabel& label, const std::string& caption) {
    label.SetCaption(caption);
    label.SetFontColor(kLabelColor);
}

}  // namespace

MainWindow::MainWindow(Program& program_)
    : ui::TForm(kMainWindowClass, "ZelmarTappero1", 472, 418), program(program_), model(program_.model) {
    IsMainWindow = true;
    BuildControls();
    BindEvents();
}

void MainWindow::BuildControls() {
    SetCaption("ZelmarTappero1");

    // Main page, in the order of the window's design: later windowed controls stack above
    // earlier ones, so the settings panel, made last, slides over everything.
    sLabel5 = &Add<ui::TLabel>(nullptr, "sLabel5", {0, 176, 215, 25});
    sLabel5->SetCaption("ВЫКЛЮЧЕН");
    sLabel5->SetFont({"Arial", 15, true, kRed});

    sImage2 = &Add<ui::TImage>(nullptr, "sImage2", {190, 177, 20, 20});
    sImage2->SetPicture("floppy");
    sImage2->Stretch = true;
    sImage2->SetHint("Загрузить настройки?");
    sImage2->Hide();

    sLabel2 = &Add<ui::TLabel>(nullptr, "sLabel2", {8, 136, 99, 13});
    StyleLabel(*sLabel2, "Click правой кнопки");
    sLabel1 = &Add<ui::TLabel>(nullptr, "sLabel1", {8, 96, 93, 13});
    StyleLabel(*sLabel1, "Click левой кнопки");

    sImage1 = &Add<ui::TImage>(nullptr, "sImage1", {0, 0, 215, 64});
    sImage1->SetPicture("header");

    // The help icon's two pictures wait off-screen; the icon on the settings panel copies them.
    sImage200 = &Add<ui::TImage>(nullptr, "sImage200", {312, 328, 24, 24});
    sImage200->SetPicture("help");
    sImage201 = &Add<ui::TImage>(nullptr, "sImage201", {344, 328, 24, 24});
    sImage201->SetPicture("help_hover");

    sButton4 = &Add<ui::TButton>(nullptr, "sButton4", {5, 152, 145, 21});
    sButton4->SetCaption(kChooseKey);
    sButton4->SetEnabled(false);
    sButton3 = &Add<ui::TButton>(nullptr, "sButton3", {5, 112, 145, 21});
    sButton3->SetCaption(kChooseKey);
    sButton2 = &Add<ui::TButton>(nullptr, "sButton2", {115, 64, 91, 25});
    sButton2->SetCaption("ВЫКЛЮЧИТЬ");
    sButton2->SetEnabled(false);
    sButton1 = &Add<ui::TButton>(nullptr, "sButton1", {9, 64, 91, 25});
    sButton1->SetCaption("ВКЛЮЧИТЬ");
    sButton5 = &Add<ui::TButton>(nullptr, "sButton5", {5, 202, 205, 25});
    sButton5->SetCaption("Настройки");

    sCheckBox2 = &Add<ui::TCheckBox>(nullptr, "sCheckBox2", {132, 134, 80, 15});
    sCheckBox2->SetCaption("Включено");
    sCheckBox1 = &Add<ui::TCheckBox>(nullptr, "sCheckBox1", {132, 94, 71, 15});
    sCheckBox1->SetCaption("Включено");
    sCheckBox1->SetChecked(true);

    sComboBox4 = &Add<ui::TComboBox>(nullptr, "sComboBox4", {155, 152, 55, 21});
    StyleList(*sComboBox4, model.delay2Text, DelayItems());
    sComboBox4->SetHint(kDelayHint);
    sComboBox4->SetEnabled(false);

    sButton6 = &Add<ui::TButton>(nullptr, "sButton6", {5, 233, 205, 35});
    sButton6->SetCaption("Выход из программы");

    sComboBox3 = &Add<ui::TComboBox>(nullptr, "sComboBox3", {155, 112, 55, 21});
    StyleList(*sComboBox3, model.delayText, DelayItems());
    sComboBox3->SetHint(kDelayHint);

    sPanel1 = &Add<ui::TPanel>(nullptr, "sPanel1", {5, 273, 205, 45});
    sPanel1->SetCaption(kCreditsCaption);
    sPanel1->SetAnchors(akLeft | akBottom);

    sPanel2 = &Add<ui::TPanel>(nullptr, "sPanel2", {238, 64, 223, 204});
    sPanel2->SetAnchors(akLeft | akTop | akBottom);

    // Settings panel; it waits beyond the right edge until "Настройки" slides it in.
    sLabel3 = &Add<ui::TLabel>(sPanel2, "sLabel3", {9, 65, 87, 21});
    StyleLabel(*sLabel3, "Скин программы:");
    sImage3 = &Add<ui::TImage>(sPanel2, "sImage3", {192, 32, 24, 24});
    sImage3->SetPicture("help");
    sLabel4 = &Add<ui::TLabel>(sPanel2, "sLabel4", {9, 7, 110, 21});
    StyleLabel(*sLabel4, "Вкл/Выкл программы:");
    sCheckBox3 = &Add<ui::TCheckBox>(sPanel2, "sCheckBox3", {9, 34, 76, 21});
    sCheckBox3->SetCaption("Fast AWP");
    sComboBox5 = &Add<ui::TComboBox>(sPanel2, "sComboBox5", {104, 65, 111, 21});
    StyleList(*sComboBox5, model.skinText, SkinListNames());
    sCheckBox4 = &Add<ui::TCheckBox>(sPanel2, "sCheckBox4", {9, 92, 149, 17});
    sCheckBox4->SetCaption("Автозагрузка настроек");
    sButton9 = &Add<ui::TButton>(sPanel2, "sButton9", {104, 34, 80, 21});
    sButton9->SetCaption("Key");
    sButton8 = &Add<ui::TButton>(sPanel2, "sButton8", {135, 7, 80, 21});
    sButton8->SetCaption("F6");
    sButton7 = &Add<ui::TButton>(sPanel2, "sButton7", {9, 169, 205, 25});
    sButton7->SetCaption("Сохранить и выйти");
    sButton7->SetEnabled(false);
    sButton7->SetAnchors(akLeft | akBottom);

    tmr1 = &AddTimer("tmr1", Pace::Fast, false);
    tmr2 = &AddTimer("tmr2", Pace::Fast, true);
    tmr3 = &AddTimer("tmr3", Pace::Fast, true);
    tmr4 = &AddTimer("tmr4", Pace::Display, true);
    tmr5 = &AddTimer("tmr5", Pace::Fast, false);
    tmr6 = &AddTimer("tmr6", Pace::Display, false);
    tmr7 = &AddTimer("tmr7", Pace::Display, false);
    tmr8 = &AddTimer("tmr8", Pace::Fast, false);
}

void MainWindow::BindEvents() {
    auto click = [](std::function<void()> action) {
        return [action = std::move(action)](ui::TControl&) { action(); };
    };
    auto mouse = [](std::function<void()> action) {
        return [action = std::move(action)](ui::TControl&, ui::MouseButton, int, int) { action(); };
    };
    auto tick = [](std::function<void()> action) { return action; };

    OnMouseDown = [this](ui::MouseButton, int, int) { BeginMove(); };
    // The main window's close box ends the program, as the exit button does.
    OnClose = [this] { model.Quit(); };

    sLabel5->OnMouseDown = mouse([this] {
        if (!model.BannerClicked()) BeginMove();
    });
    sImage1->OnMouseDown = mouse([this] { BeginMove(); });
    sPanel2->OnMouseDown = mouse([this] { BeginMove(); });

    sImage2->OnClick = click([this] { model.LoadSettings(); });
    // The help icon shows its hover picture while the pointer is on it.
    for (ui::TImage* help : {sImage200, sImage201, sImage3}) {
        help->OnClick = click([this] { ShowFastAwpExplanation(); });
        help->OnMouseEnter = click([this] { sImage3->SetPicture(sImage201->Picture()); });
    }
    sImage3->OnMouseLeave = click([this] { sImage3->SetPicture(sImage200->Picture()); });

    sButton1->OnClick = click([this] { model.SwitchByButton(true); });
    sButton2->OnClick = click([this] { model.SwitchByButton(false); });
    sButton3->OnClick = click([this] { RequestKey(KeySlot::LeftClick); });
    sButton4->OnClick = click([this] { RequestKey(KeySlot::RightClick); });
    sButton5->OnClick = click([this] { OpenSettingsPanel(); });
    sButton6->OnClick = click([this] { model.Quit(); });
    sButton7->OnClick = click([this] { CloseSettingsPanel(); });
    sButton8->OnClick = click([this] { RequestKey(KeySlot::OnOff); });
    sButton9->OnClick = click([this] { RequestKey(KeySlot::FastAwp); });
    sPanel1->OnClick = click([this] { model.OpenCredits(); });

    // A tick takes effect at once; the release of a mouse button over the box (any button) is
    // what refreshes, saves or sounds.
    auto channels = click([this] { model.TickChannels(sCheckBox1->Checked(), sCheckBox2->Checked()); });
    sCheckBox1->OnToggled = channels;
    sCheckBox2->OnToggled = channels;
    sCheckBox1->OnMouseUp = mouse([this] { model.ChannelBoxReleased(); });
    sCheckBox2->OnMouseUp = mouse([this] { model.ChannelBoxReleased(); });
    sCheckBox3->OnToggled = click([this] { model.TickFastAwp(sCheckBox3->Checked()); });
    sCheckBox3->OnMouseUp = mouse([this] { model.FastAwpBoxReleased(); });
    sCheckBox4->OnToggled = click([this] { model.TickAutoLoad(sCheckBox4->Checked()); });
    sCheckBox4->OnMouseUp = mouse([this] { model.AutoLoadBoxReleased(); });

    auto delays = click([this] { model.ChooseDelays(sComboBox3->Text(), sComboBox4->Text()); });
    sComboBox3->OnChange = delays;
    sComboBox4->OnChange = delays;
    sComboBox5->OnChange = click([this] { model.ChooseSkin(sComboBox5->Text()); });
    // The lists take no typing: only their items are delays and skins.
    for (ui::TComboBox* list : {sComboBox3, sComboBox4, sComboBox5})
        list->OnKeyPress = [](ui::TControl&, char16_t& key) { key = 0; };

    tmr1->OnTimer = tick([this] { model.LeftChannelTick(); });
    tmr5->OnTimer = tick([this] { model.RightChannelTick(); });
    tmr2->OnTimer = tick([this] { model.OnOffHotkeyTick(); });
    tmr3->OnTimer = tick([this] { model.FastAwpHotkeyTick(); });
    tmr8->OnTimer = tick([this] { model.FollowUpTick(); });
    tmr4->OnTimer = tick([this] { BannerTick(); });
    tmr6->OnTimer = tick([this] { SlideIn(); });
    tmr7->OnTimer = tick([this] { SlideOut(); });
}

void MainWindow::FormCreate() {
    SetCaption(kAppTitle);

    // The credits panel and the settings panel hang on the bottom edge; shrinking the window
    // from its design size would move the one and shrink the other, so both are put back.
    const int panel2Height = sPanel2->Height();
    const int panel1Top = sPanel1->Top();
    SetWidth(223);
    SetHeight(352);
    sPanel2->SetHeight(panel2Height);
    sPanel1->SetTop(panel1Top);

    model.FindDataFolder();
    model.PrepareCues();
    model.SettingsStartupStep();
}

void MainWindow::Refresh() {
    const Model& m = model;
    // The main page keeps "Выберите клавишу" for a missing key: the banner asks for keys by it.
    sButton3->SetCaption(m.NameOfKey(m.settings.Key));
    sButton4->SetCaption(m.NameOfKey(m.settings.Key2));
    sButton3->SetHint(m.ClicksOwnTrigger(false) ? m.OwnTriggerNotice() : "");
    sButton4->SetHint(m.ClicksOwnTrigger(true) ? m.OwnTriggerNotice() : "");
    sButton8->SetCaption(HotkeyCaption(m.NameOfKey(m.settings.globalkey)));
    sButton9->SetCaption(HotkeyCaption(m.NameOfKey(m.settings.fastawpkey)));

    sCheckBox1->SetChecked(m.leftEnabled);
    sButton3->SetEnabled(m.leftEnabled);
    sComboBox3->SetEnabled(m.leftEnabled);
    sComboBox3->SetText(m.delayText);
    sCheckBox2->SetChecked(m.rightEnabled);
    sButton4->SetEnabled(m.rightEnabled);
    sComboBox4->SetEnabled(m.rightEnabled);
    sComboBox4->SetText(m.delay2Text);
    sCheckBox3->SetChecked(m.fastAwp);
    sCheckBox4->SetChecked(m.autoLoad);
    sComboBox5->SetText(m.skinText);
    sSkinManager1.SetSkinName(InfoOf(m.skin).lookName);

    // The input ticks run only while the automation is on.
    for (ui::TTimer* t : {tmr1, tmr5, tmr8}) t->SetEnabled(m.on);
    sButton1->SetEnabled(!m.on);
    sButton2->SetEnabled(m.on);
    sImage2->SetVisible(m.loadOffer);
}

void MainWindow::BeginMove() {
    if (View()) View()->BeginMove();
}

void MainWindow::RequestKey(KeySlot slot) {
    model.RequestKey(slot);
    program.Form2->Show();
}

// The explanation box also sets the feature; no cue here.
void MainWindow::ShowFastAwpExplanation() {
    const int answer = model.os.desktop.MessageBox(model.FastAwpExplanation(), "Информация",
                                                   platform::MB_YESNOCANCEL | platform::MB_ICONINFORMATION |
                                                       platform::MB_DEFBUTTON3 | platform::MB_TOPMOST);
    model.AnswerFastAwpExplanation(answer);
}

std::string HotkeyCaption(const std::string& name) { return name == kChooseKey ? "Key" : name; }

}  // namespace tappero
