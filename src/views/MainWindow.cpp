#include "views/MainWindow.h"

#include "model/IniFile.h"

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
const char* const kCreditsCaption = "Tappero v1.10\r\nсайт проекта";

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
    : ui::TForm(kMainWindowClass, "ZelmarTappero1", 472, 418),
      program(program_),
      elevatedGame(program_.os.elevation) {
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
    StyleList(*sComboBox4, "50", DelayItems());
    sComboBox4->SetHint(kDelayHint);
    sComboBox4->SetEnabled(false);

    sButton6 = &Add<ui::TButton>(nullptr, "sButton6", {5, 233, 205, 35});
    sButton6->SetCaption("Выход из программы");

    sComboBox3 = &Add<ui::TComboBox>(nullptr, "sComboBox3", {155, 112, 55, 21});
    StyleList(*sComboBox3, "50", DelayItems());
    sComboBox3->SetHint(kDelayHint);

    sPanel1 = &Add<ui::TPanel>(nullptr, "sPanel1", {5, 273, 205, 45});
    sPanel1->SetCaption(kCreditsCaption);
    sPanel1->SetAnchors(akLeft | akBottom);

    // The key mailbox: a chosen key arrives here as decimal text; "nule" means none.
    sPanel3 = &Add<ui::TPanel>(nullptr, "sPanel3", {224, 368, 41, 41});
    sPanel3->SetCaption("nule");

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
    StyleList(*sComboBox5, "Autumn", {"Autumn", "LikeOpera", "Pulsar", "Black"});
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
    auto click = [this](void (MainWindow::*handler)()) {
        return [this, handler](ui::TControl&) { (this->*handler)(); };
    };
    auto mouse = [this](void (MainWindow::*handler)()) {
        return [this, handler](ui::TControl&, ui::MouseButton, int, int) { (this->*handler)(); };
    };
    auto timer = [this](void (MainWindow::*handler)()) {
        return [this, handler] { (this->*handler)(); };
    };
    auto keyPress = [this](ui::TControl&, char16_t& key) { sComboBox1KeyPress(key); };

    OnMouseDown = [this](ui::MouseButton, int, int) { FormMouseDown(); };
    // The main window's close box ends the program, as the exit button does.
    OnClose = [this] { program.Terminate(); };

    sLabel5->OnMouseDown = mouse(&MainWindow::sLabel5MouseDown);
    sImage1->OnMouseDown = mouse(&MainWindow::FormMouseDown);
    sPanel2->OnMouseDown = mouse(&MainWindow::FormMouseDown);

    sImage2->OnClick = click(&MainWindow::sImage2Click);
    for (ui::TImage* help : {sImage200, sImage201, sImage3}) {
        help->OnClick = click(&MainWindow::sImage3Click);
        help->OnMouseEnter = click(&MainWindow::sImage3MouseEnter);
    }
    sImage3->OnMouseLeave = click(&MainWindow::sImage3MouseLeave);

    sButton1->OnClick = click(&MainWindow::sButton1Click);
    sButton2->OnClick = click(&MainWindow::sButton2Click);
    sButton3->OnClick = click(&MainWindow::sButton3Click);
    sButton4->OnClick = click(&MainWindow::sButton4Click);
    sButton5->OnClick = click(&MainWindow::sButton5Click);
    sButton6->OnClick = click(&MainWindow::sButton6Click);
    sButton7->OnClick = click(&MainWindow::sButton7Click);
    sButton8->OnClick = click(&MainWindow::sButton8Click);
    sButton9->OnClick = click(&MainWindow::sButton9Click);
    sPanel1->OnClick = click(&MainWindow::sPanel1Click);

    sCheckBox1->OnMouseUp = mouse(&MainWindow::sCheckBox1MouseUp);
    sCheckBox2->OnMouseUp = mouse(&MainWindow::sCheckBox1MouseUp);
    sCheckBox3->OnMouseUp = mouse(&MainWindow::sCheckBox3MouseUp);
    sCheckBox4->OnMouseUp = mouse(&MainWindow::sCheckBox4MouseUp);

    sComboBox3->OnChange = click(&MainWindow::sComboBox3Change);
    sComboBox4->OnChange = click(&MainWindow::sComboBox3Change);
    sComboBox5->OnChange = click(&MainWindow::sComboBox5Change);
    for (ui::TComboBox* list : {sComboBox3, sComboBox4, sComboBox5}) list->OnKeyPress = keyPress;

    tmr1->OnTimer = timer(&MainWindow::tmr1Timer);
    tmr2->OnTimer = timer(&MainWindow::tmr2Timer);
    tmr3->OnTimer = timer(&MainWindow::tmr3Timer);
    tmr4->OnTimer = timer(&MainWindow::tmr4Timer);
    tmr5->OnTimer = timer(&MainWindow::tmr5Timer);
    tmr6->OnTimer = timer(&MainWindow::tmr6Timer);
    tmr7->OnTimer = timer(&MainWindow::tmr7Timer);
    tmr8->OnTimer = timer(&MainWindow::tmr8Timer);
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

    ComputeDataPaths(program);
    PrepareSoundCues(program);
    SettingsStartupStep(program);
}

void MainWindow::FormMouseDown() {
    if (View()) View()->BeginMove();
}

void MainWindow::sButton6Click() { program.Terminate(); }

void MainWindow::sComboBox1KeyPress(char16_t& key) { key = 0; }

void MainWindow::sComboBox3Change() {
    // Both delays are taken each time, whichever list changed; a text that is not a number
    // stops here, so a bad right-hand text leaves the left delay already taken and saves nothing.
    auto convert = [](const std::string& text) {
        int32_t value = 0;
        if (!TryStrToInt(text, value)) throw Error("'" + text + "' is not a valid integer value");
        return value;
    };
    program.settings.Delay = convert(sComboBox3->Text());
    program.settings.Delay2 = convert(sComboBox4->Text());
    SaveSettings(program);
}

void MainWindow::sCheckBox1MouseUp() {
    ApplySettingsToUi(program);
    SaveSettings(program);
}

void MainWindow::sImage2Click() { LoadSettings(program); }

void MainWindow::sPanel1Click() { program.os.desktop.ShellOpen(kCreditsUrl, "", "", platform::SW_SHOW); }

}  // namespace tappero
