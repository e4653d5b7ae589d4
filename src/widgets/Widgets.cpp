#include "widgets/Widgets.h"

#include <algorithm>

#include "platform/Changes.h"
#include "platform/Utf8.h"

namespace tappero::ui {

namespace {
std::function<void(const std::exception&)> g_errorSink;
}  // namespace

void SetErrorSink(std::function<void(const std::exception&)> sink) { g_errorSink = std::move(sink); }

void Fire(const std::function<void()>& handler) {
    if (!handler) return;
    if (!g_errorSink) {
        handler();
        return;
    }
    try {
        handler();
    } catch (const std::exception& e) {
        g_errorSink(e);
    }
}

// ---- TControl ----

TControl::TControl(TForm& form, TControl* parent, std::string name, Kind kind, Rect bounds)
    : form_(form), parent_(parent), name_(std::move(name)), kind_(kind), bounds_(bounds) {
    if (parent_) parent_->children_.push_back(this);
}

void TControl::Changed(Prop prop) {
    platform::NoteChange();
    if (form_.view_) form_.view_->ControlChanged(*this, prop);
}

void TControl::SetBounds(Rect r) {
    if (r == bounds_) return;
    const int dw = r.width - bounds_.width;
    const int dh = r.height - bounds_.height;
    bounds_ = r;
    Changed(Prop::Bounds);
    if (dw != 0 || dh != 0) ApplyAnchors(children_, dw, dh);
}

void TControl::SetVisible(bool v) {
    if (v == visible_) return;
    visible_ = v;
    Changed(Prop::Visible);
}

bool TControl::Showing() const {
    for (const TControl* c = this; c; c = c->parent_)
        if (!c->visible_) return false;
    return true;
}

void TControl::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    Changed(Prop::Enabled);
}

void TControl::SetCaption(const std::string& v) {
    if (v == caption_) return;
    caption_ = v;
    Changed(Prop::Caption);
}

void TControl::SetHint(const std::string& v) {
    if (v == hint_) return;
    hint_ = v;
    Changed(Prop::Hint);
}

void TControl::SetFont(const Font& f) {
    if (f == font_) return;
    font_ = f;
    Changed(Prop::Font);
}

void TControl::SetFontColor(Color c) {
    if (c == font_.color) return;
    font_.color = c;
    Changed(Prop::FontColor);
}

void TControl::BringToFront() {
    auto& siblings = parent_ ? parent_->children_ : form_.children_;
    auto it = std::find(siblings.begin(), siblings.end(), this);
    if (it == siblings.end() || it + 1 == siblings.end()) return;
    siblings.erase(it);
    siblings.push_back(this);
    Changed(Prop::ZOrder);
}

void TControl::MouseDown(MouseButton button, int x, int y) {
    if (OnMouseDown) Fire([&] { OnMouseDown(*this, button, x, y); });
}

void TControl::MouseUp(MouseButton button, int x, int y) {
    if (OnMouseUp) Fire([&] { OnMouseUp(*this, button, x, y); });
}

void TControl::Click() {
    if (!enabled_ || !Showing()) return;
    if (OnClick) Fire([&] { OnClick(*this); });
}

// ---- TImage ----

void TImage::SetPicture(const std::string& picture) {
    if (picture == picture_) return;
    picture_ = picture;
    Changed(Prop::Picture);
}

void TImage::MouseEnter() {
    if (OnMouseEnter) Fire([&] { OnMouseEnter(*this); });
}

void TImage::MouseLeave() {
    if (OnMouseLeave) Fire([&] { OnMouseLeave(*this); });
}

// ---- TCheckBox ----

void TCheckBox::SetChecked(bool v) {
    if (v == checked_) return;
    checked_ = v;
    Changed(Prop::Checked);
}

void TCheckBox::MouseUp(MouseButton button, int x, int y) {
    if (!Enabled()) return;
    if (button == MouseButton::Left) Toggle();
    TControl::MouseUp(button, x, y);
}

void TCheckBox::KeyToggle() {
    if (Enabled()) Toggle();
}

void TCheckBox::Toggle() {
    SetChecked(!checked_);
    if (OnToggled) Fire([&] { OnToggled(*this); });
}

// ---- TComboBox ----

void TComboBox::SetItems(std::vector<std::string> items) {
    items_ = std::move(items);
    itemIndex_ = -1;
    Changed(Prop::Items);
}

void TComboBox::SetText(const std::string& v) {
    auto it = std::find(items_.begin(), items_.end(), v);
    itemIndex_ = it == items_.end() ? -1 : static_cast<int>(it - items_.begin());
    if (v == text_) return;
    text_ = v;
    caret_ = std::min(caret_, Utf8Length(text_));
    Changed(Prop::Text);
}

void TComboBox::SetCaretPos(int pos) {
    caret_ = std::clamp(pos, 0, Utf8Length(text_));
    Changed(Prop::Text);
}

void TComboBox::UserChangedText(std::string text, int caret) {
    SetText(text);
    caret_ = std::clamp(caret, 0, Utf8Length(text_));
    if (OnChange) Fire([&] { OnChange(*this); });
}

void TComboBox::SelectItem(int index) {
    if (!Enabled() || index < 0 || index >= static_cast<int>(items_.size())) return;
    UserChangedText(items_[index], Utf8Length(items_[index]));
    itemIndex_ = index;
}

void TComboBox::KeyPress(char16_t key) {
    if (!Enabled()) return;
    if (OnKeyPress) Fire([&] { OnKeyPress(*this, key); });
    if (key == 0) return;
    if (key == 8) {  // Backspace
        if (caret_ == 0) return;
        UserChangedText(Utf8Erase(text_, caret_ - 1), caret_ - 1);
        return;
    }
    if (key < 32) return;
    UserChangedText(Utf8Insert(text_, caret_, key), caret_ + 1);
}

void TComboBox::KeyDown(uint16_t vk) {
    if (!Enabled()) return;
    if (OnKeyDown) Fire([&] { OnKeyDown(*this, vk); });
    const int len = Utf8Length(text_);
    switch (vk) {
        case 0x2E:  // Delete
            if (caret_ < len) UserChangedText(Utf8Erase(text_, caret_), caret_);
            break;
        case 0x25: SetCaretPos(caret_ - 1); break;  // Left
        case 0x27: SetCaretPos(caret_ + 1); break;  // Right
        case 0x24: SetCaretPos(0); break;           // Home
        case 0x23: SetCaretPos(len); break;         // End
        default: break;
    }
}

// ---- TEdit ----

void TEdit::SetText(const std::string& v) {
    if (v == text_) return;
    text_ = v;
    Changed(Prop::Text);
}

void TEdit::KeyDown(uint16_t vk) {
    if (OnKeyDown) Fire([&] { OnKeyDown(*this, vk); });
}

// ---- TTimer ----

void TTimer::SetEnabled(bool v) {
    if (v == enabled_) return;
    enabled_ = v;
    platform::NoteChange();
}

void TTimer::Tick() {
    if (enabled_ && OnTimer) Fire(OnTimer);
}

// ---- TSkinManager ----

void TSkinManager::SetSkinName(const std::string& name) {
    if (name == skinName_) return;
    skinName_ = name;
    platform::NoteChange();
    if (OnChanged) OnChanged();
}

void TSkinManager::SetActive(bool v) {
    if (v == active_) return;
    active_ = v;
    platform::NoteChange();
    if (OnChanged) OnChanged();
}

// ---- TForm ----

TForm::TForm(std::string className, std::string name, int clientWidth, int clientHeight)
    : className_(std::move(className)),
      name_(std::move(name)),
      bounds_{0, 0, clientWidth + 2 * kFrameBorder, clientHeight + kTitleHeight + kFrameBorder} {}

TForm::~TForm() {
    if (view_) view_->FormDestroyed();
}

void TForm::Changed(Prop prop) {
    platform::NoteChange();
    if (view_) view_->FormChanged(prop);
}

void TForm::SetCaption(const std::string& v) {
    if (v == caption_) return;
    caption_ = v;
    Changed(Prop::Caption);
}

void TForm::SetLeft(int v) {
    if (v == bounds_.left) return;
    bounds_.left = v;
    Changed(Prop::Bounds);
}

void TForm::SetTop(int v) {
    if (v == bounds_.top) return;
    bounds_.top = v;
    Changed(Prop::Bounds);
}

void TForm::SetWidth(int v) {
    if (v == bounds_.width) return;
    const int dw = v - bounds_.width;
    bounds_.width = v;
    Resized(dw, 0);
    Changed(Prop::Bounds);
}

void TForm::SetHeight(int v) {
    if (v == bounds_.height) return;
    const int dh = v - bounds_.height;
    bounds_.height = v;
    Resized(0, dh);
    Changed(Prop::Bounds);
}

void TForm::Resized(int dw, int dh) { ApplyAnchors(children_, dw, dh); }

void TForm::Show() {
    if (visible_) return;
    visible_ = true;
    platform::NoteChange();
    // The show handler prepares the window (size, place, contents) before it appears, so the
    // view shows it once, already right.
    if (OnShow) Fire(OnShow);
    if (visible_ && view_) view_->FormChanged(Prop::Visible);
}

void TForm::Hide() {
    if (!visible_) return;
    visible_ = false;
    Changed(Prop::Visible);
}

void TForm::Close() {
    if (OnClose) Fire(OnClose);
    Hide();
}

TControl* TForm::FindComponent(const std::string& name) const {
    for (const auto& c : controls_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

void TForm::SetView(FormView* view) { view_ = view; }

void TForm::MouseDown(MouseButton button, int x, int y) {
    if (OnMouseDown) Fire([&] { OnMouseDown(button, x, y); });
}

TTimer& TForm::AddTimer(std::string name, Pace pace, bool enabled) {
    timers_.push_back(std::make_unique<TTimer>(std::move(name), pace, enabled));
    return *timers_.back();
}

void TForm::Register(std::unique_ptr<TControl> c) {
    if (!c->Parent()) children_.push_back(c.get());
    controls_.push_back(std::move(c));
}

void ApplyAnchors(const std::vector<TControl*>& children, int dw, int dh) {
    for (TControl* c : children) {
        Rect r = c->Bounds();
        const unsigned a = c->Anchors();
        if (dw != 0) {
            if ((a & akRight) && (a & akLeft))
                r.width += dw;
            else if (a & akRight)
                r.left += dw;
        }
        if (dh != 0) {
            if ((a & akBottom) && (a & akTop))
                r.height += dh;
            else if (a & akBottom)
                r.top += dh;
        }
        c->SetBounds(r);
    }
}

int CentredOver(int start, int outer, int inner) {
    const int n = inner - outer;
    const int half = (n >= 0 ? n : n - 1) / 2;  // n / 2 rounded down, negatives included
    if (n % 2 == 0 || half % 2 == 0) return start - half;
    return start - (half + 1);
}

}  // namespace tappero::ui
