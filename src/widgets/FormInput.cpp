#include "widgets/FormInput.h"

#include <algorithm>
#include <vector>

namespace tappero::ui {

namespace {

bool Contains(const Rect& r, int x, int y) {
    return x >= r.left && y >= r.top && x < r.left + r.width && y < r.top + r.height;
}

Rect Intersect(const Rect& a, const Rect& b) {
    const int left = std::max(a.left, b.left), top = std::max(a.top, b.top);
    const int right = std::min(a.left + a.width, b.left + b.width);
    const int bottom = std::min(a.top + a.height, b.top + b.height);
    if (right <= left || bottom <= top) return {};
    return {left, top, right - left, bottom - top};
}

TControl* HitIn(const std::vector<TControl*>& list, int x, int y) {
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        TControl* c = *it;
        if (!c->Visible() || !Contains(c->Bounds(), x, y)) continue;
        if (TControl* child = HitIn(c->Children(), x - c->Left(), y - c->Top())) return child;
        return c;
    }
    return nullptr;
}

// `c` is `root` or lies inside it.
bool Within(const TControl* c, const TControl& root) {
    for (; c; c = c->Parent())
        if (c == &root) return true;
    return false;
}

}  // namespace

Rect AbsoluteBounds(const TControl& c) {
    Rect r = c.Bounds();
    for (const TControl* p = c.Parent(); p; p = p->Parent()) {
        r.left += p->Left();
        r.top += p->Top();
    }
    return r;
}

void ForEachDescendant(const TControl& c, const std::function<void(const TControl&)>& f) {
    std::vector<const TControl*> stack(c.Children().begin(), c.Children().end());
    while (!stack.empty()) {
        const TControl* d = stack.back();
        stack.pop_back();
        f(*d);
        stack.insert(stack.end(), d->Children().begin(), d->Children().end());
    }
}

Rect VisibleBounds(const TControl& c) {
    Rect r = AbsoluteBounds(c);
    for (const TControl* p = c.Parent(); p; p = p->Parent()) r = Intersect(r, AbsoluteBounds(*p));
    return Intersect(r, {0, 0, c.Form().ClientWidth(), c.Form().ClientHeight()});
}

TControl* HitTest(const TForm& form, int x, int y) { return HitIn(form.Children(), x, y); }

bool Focusable(const TControl& c) {
    switch (c.GetKind()) {
        case Kind::Button:
        case Kind::CheckBox:
        case Kind::ComboBox:
        case Kind::Edit: return true;
        default: return false;
    }
}

Rect ComboArrowBounds(const TComboBox& c) {
    const Rect r = AbsoluteBounds(c);
    constexpr int kInset = 2;
    return {r.left + r.width - kComboArrowWidth - kInset + 1, r.top + kInset, kComboArrowWidth - 1,
            r.height - 2 * kInset};
}

// ---- the open list ----

int DropDown::Count() const { return combo_ ? static_cast<int>(combo_->Items().size()) : 0; }
int DropDown::VisibleCount() const { return std::min(Count(), kMaxVisible); }

void DropDown::Open(TComboBox& combo) {
    Close();
    if (combo.Items().empty()) return;
    combo_ = &combo;
    hot_ = combo.ItemIndex();
    if (hot_ < 0) {
        const auto& items = combo.Items();
        auto it = std::find(items.begin(), items.end(), combo.Text());
        hot_ = it == items.end() ? -1 : static_cast<int>(it - items.begin());
    }
    top_ = 0;
    EnsureVisible(std::max(hot_, 0));
    Changed();
}

void DropDown::Close() {
    if (!combo_) return;
    combo_ = nullptr;
    Changed();
}

void DropDown::ScrollTo(int top) {
    top_ = std::clamp(top, 0, std::max(0, Count() - VisibleCount()));
    Changed();
}

void DropDown::EnsureVisible(int index) {
    if (index < top_)
        ScrollTo(index);
    else if (index >= top_ + VisibleCount())
        ScrollTo(index - VisibleCount() + 1);
}

void DropDown::Hover(int index) {
    if (!combo_ || index < 0 || index >= Count() || index == hot_) return;
    hot_ = index;
    Changed();
}

void DropDown::Key(uint16_t key) {
    if (!combo_) return;
    const int n = Count();
    int next = hot_;
    switch (key) {
        case vk::Down: next = std::min(n - 1, hot_ + 1); break;
        case vk::Up: next = std::max(0, hot_ - 1); break;
        case vk::Next: next = std::min(n - 1, std::max(hot_, 0) + VisibleCount() - 1); break;
        case vk::Prior: next = std::max(0, hot_ - VisibleCount() + 1); break;
        case vk::Home: next = 0; break;
        case vk::End: next = n - 1; break;
        case vk::Return: Pick(hot_); return;
        case vk::Escape:
        case vk::F4: Close(); return;
        default: return;
    }
    hot_ = next;
    EnsureVisible(std::max(hot_, 0));
    Changed();
}

void DropDown::Wheel(int notches) {
    if (combo_) ScrollTo(top_ - notches * 3);
}

void DropDown::Pick(int index) {
    TComboBox* combo = combo_;
    Close();
    if (combo && index >= 0) combo->SelectItem(index);
}

// ---- pointer ----

void FormInput::SetHot(TControl* c) {
    if (c == hot_) return;
    TControl* old = hot_;
    hot_ = c;
    if (old) peer_.Redraw(*old);
    if (c) peer_.Redraw(*c);
    peer_.HotChanged();
    // The image handlers may change pictures or show windows; they run last.
    if (old && old->GetKind() == Kind::Image) static_cast<TImage*>(old)->MouseLeave();
    if (c && c->GetKind() == Kind::Image && hot_ == c) static_cast<TImage*>(c)->MouseEnter();
}

void FormInput::PointerMove(int x, int y) {
    TControl* hit = HitTest(form_, x, y);
    if (pressed_) {
        const bool inside = hit == pressed_;
        if (inside != pressedInside_) {
            pressedInside_ = inside;
            peer_.Redraw(*pressed_);
        }
    }
    SetHot(hit);
}

void FormInput::PointerLeft() {
    if (!pressed_) SetHot(nullptr);
}

void FormInput::ButtonDown(MouseButton button, int x, int y) {
    list_.Close();
    TControl* hit = HitTest(form_, x, y);
    if (hit && !hit->Enabled()) return;  // disabled controls swallow the press
    peer_.CaptureMouse();
    pressed_ = hit;
    pressedButton_ = button;
    pressedInside_ = true;
    if (hit) {
        if (button == MouseButton::Left && Focusable(*hit)) SetFocus(hit);
        peer_.Redraw(*hit);
        const Rect b = AbsoluteBounds(*hit);
        hit->MouseDown(button, x - b.left, y - b.top);
    } else {
        form_.MouseDown(button, x, y);
    }
    // The handler may have started a window move, which takes the mouse away.
    if (!peer_.HasMouse()) {
        pressed_ = nullptr;
        return;
    }
    if (hit && hit == pressed_ && button == MouseButton::Left && hit->GetKind() == Kind::ComboBox &&
        hit->Showing() && hit->Enabled()) {
        auto* combo = static_cast<TComboBox*>(hit);
        if (Contains(ComboArrowBounds(*combo), x, y)) {
            pressed_ = nullptr;
            ToggleList(*combo);
        } else {
            combo->SetCaretPos(peer_.CaretIndexAt(*combo, x - AbsoluteBounds(*combo).left));
            caretOn_ = true;
            UpdateBlink();
        }
    }
}

void FormInput::ButtonUp(MouseButton button, int x, int y) {
    TControl* target = pressed_;
    const bool sameButton = button == pressedButton_;
    pressed_ = nullptr;
    if (peer_.HasMouse()) peer_.ReleaseMouse();
    if (!target || !sameButton) return;
    peer_.Redraw(*target);
    if (HitTest(form_, x, y) != target || !target->Enabled()) return;
    const Rect b = AbsoluteBounds(*target);
    const int cx = x - b.left, cy = y - b.top;
    switch (target->GetKind()) {
        // A check box toggles itself on the left button; combo and edit boxes are not clicked.
        case Kind::CheckBox:
        case Kind::ComboBox:
        case Kind::Edit: target->MouseUp(button, cx, cy); break;
        default:
            if (button == MouseButton::Left) target->Click();
            target->MouseUp(button, cx, cy);
            break;
    }
}

void FormInput::PressLost() {
    if (pressed_) peer_.Redraw(*pressed_);
    pressed_ = nullptr;
}

// ---- keyboard ----

TControl* FormInput::ActiveFocus() const {
    return focused_ && focused_->Showing() && focused_->Enabled() ? focused_ : nullptr;
}

void FormInput::SetFocus(TControl* c) {
    if (c == focused_) return;
    TControl* old = focused_;
    focused_ = c;
    if (old) peer_.Redraw(*old);
    if (c) peer_.Redraw(*c);
    caretOn_ = c && c->GetKind() == Kind::ComboBox;
    UpdateBlink();
}

void FormInput::UpdateBlink() {
    const bool want = focused_ && focused_->GetKind() == Kind::ComboBox && hasFocus_;
    if (want != blinking_) peer_.BlinkCaret(want);
    blinking_ = want;
}

// Controls parked beyond the client area (the closed settings panel) are not reachable.
void FormInput::MoveFocus(bool back) {
    std::vector<TControl*> order;
    for (const auto& c : form_.AllControls()) {
        if (!Focusable(*c) || !c->Showing() || !c->Enabled()) continue;
        const Rect r = VisibleBounds(*c);
        if (r.width > 0 && r.height > 0) order.push_back(c.get());
    }
    if (order.empty()) return;
    auto it = std::find(order.begin(), order.end(), focused_);
    size_t i = it == order.end() ? (back ? order.size() - 1 : 0) : static_cast<size_t>(it - order.begin());
    if (it != order.end()) i = back ? (i + order.size() - 1) % order.size() : (i + 1) % order.size();
    SetFocus(order[i]);
}

void FormInput::ToggleList(TComboBox& combo) {
    if (list_.Combo() == &combo) {
        list_.Close();
        return;
    }
    list_.Open(combo);
}

void FormInput::KeyDown(uint16_t key, bool system, bool shift) {
    if (list_.IsOpen()) {
        list_.Key(key);
        return;
    }
    TControl* f = ActiveFocus();
    if (f && f->GetKind() == Kind::Edit) static_cast<TEdit*>(f)->KeyDown(key);
    if (key == vk::Tab && !system) {
        showFocus_ = true;
        MoveFocus(shift);
        return;
    }
    if (!f || system) return;
    switch (f->GetKind()) {
        case Kind::Button:
            if (key == vk::Space || key == vk::Return) f->Click();
            break;
        case Kind::CheckBox:
            if (key == vk::Space) static_cast<TCheckBox*>(f)->KeyToggle();
            break;
        case Kind::ComboBox: {
            auto* combo = static_cast<TComboBox*>(f);
            if (key == vk::F4) {
                ToggleList(*combo);
                return;
            }
            combo->KeyDown(key);
            caretOn_ = true;
            break;
        }
        default: break;
    }
}

void FormInput::Char(char16_t ch) {
    TControl* f = ActiveFocus();
    if (!f || f->GetKind() != Kind::ComboBox || ch == u'\t' || list_.IsOpen()) return;
    static_cast<TComboBox*>(f)->KeyPress(ch);
}

void FormInput::WindowFocus(bool has) {
    hasFocus_ = has;
    if (!has) list_.Close();
    UpdateBlink();
    if (focused_) peer_.Redraw(*focused_);
}

void FormInput::CaretBlink() {
    caretOn_ = !caretOn_;
    if (focused_) peer_.Redraw(*focused_);
}

// ---- changes ----

void FormInput::ControlChanged(const TControl& c, Prop prop) {
    if (prop != Prop::Visible && !c.Showing()) {
        if (list_.Combo() == &c) list_.Close();
        return;
    }
    if (!c.Showing() || !c.Enabled()) Forget(c);
    if (list_.Combo() == &c && (prop == Prop::Items || prop == Prop::Bounds)) list_.Close();
}

void FormInput::Forget(const TControl& c) {
    if (Within(hot_, c)) SetHot(nullptr);
    if (Within(pressed_, c)) pressed_ = nullptr;
    if (Within(focused_, c) && (!c.Showing() || !focused_->Enabled())) SetFocus(nullptr);
    if (list_.Combo() && Within(list_.Combo(), c)) list_.Close();
}

void WindowView::FormChanged(Prop prop) {
    if (!HasWindow()) return;
    switch (prop) {
        case Prop::Bounds:
            if (!writingBack_) ApplyBounds();
            break;
        case Prop::Visible:
            if (!form_.Visible()) {
                Input().List().Close();
                SetShown(false);
                break;
            }
            if (!form_.FirstShowDone) {
                form_.FirstShowDone = true;
                PlaceFirstTime();
            }
            SetShown(true);
            break;
        case Prop::Caption: ShowCaption(); break;
        default: Invalidate(); break;
    }
}

}  // namespace tappero::ui
