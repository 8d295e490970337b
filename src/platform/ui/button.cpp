/*
 * Creates, draws and tracks the buttons of windows, and turns the polled mouse state into codes
 * and procedure calls. Each window holds a linked list of buttons, newest first, and remembers its
 * hovered and pressed button. win_check_buttons asks the windows in turn, and win_button_check
 * takes a step for one: leave, enter, press or release. A step picks a code and perhaps a
 * procedure, redraws through button_draw and calls the picked procedure last, because it may
 * remove the button or window. Radio groups sit in a fixed table and point to their members, so a
 * button must leave its group before it is freed.
 */
#include "platform/ui/button.h"

#include <algorithm>
#include <limits>

#include "platform/video/draw.h"
#include "platform/ui/input.h"
#include "platform/memory/memory.h"
#include "platform/ui/mouse.h"
#include "platform/ui/window_manager.h"

namespace {

// A slot with member_count 0 is free, and win_make_radio_group takes the first such slot. When its
// last member leaves, a group frees its slot by itself.
RadioGroup g_groups[kRadioGroupCount] = {};
// Id of the window that last handled the mouse, -1 for none. win_button_check uses it to end a
// hover left behind in another window. Holding an id rather than a pointer lets the window be
// looked up again, in case it is gone.
int32_t g_last_hovered_window = -1;

enum class ImageKind { kUp, kDown, kHover, kOther };

bool is_toggle(const Button* b) {
    return b->flags & kButtonToggle;
}
bool is_disabled(const Button* b) {
    return b->flags & kButtonDisabled;
}
bool is_checked(const Button* b) {
    return b->flags & kButtonChecked;
}

// Rectangle edges are inclusive: x0 = 10 and x1 = 29 make a width of 20. The width is also the row
// pitch of the button's images and mask.
int32_t button_width(const Button* b) {
    return b->rect.x1 - b->rect.x0 + 1;
}
int32_t button_height(const Button* b) {
    return b->rect.y1 - b->rect.y0 + 1;
}

// Searches every window, since ids are unique across all of them. owner is written only on
// success, and callers that need no window pass null.
Button* find_button(int32_t id, Window** owner) {
    if (id < 0) return nullptr;
    for (int32_t i = 0; i < win_window_count(); ++i) {
        Window* window = win_window_at(i);
        for (Button* b = window->buttons; b != nullptr; b = b->next) {
            if (b->id != id) continue;
            if (owner != nullptr) *owner = window;
            return b;
        }
    }
    return nullptr;
}

Window* window_of(const Button* button) {
    for (int32_t i = 0; i < win_window_count(); ++i) {
        Window* window = win_window_at(i);
        for (Button* b = window->buttons; b != nullptr; b = b->next) {
            if (b == button) return window;
        }
    }
    return nullptr;
}

// The lowest unused number: with 0, 1 and 3 taken the result is 2. Ids of removed buttons
// therefore come back, and a caller must not keep one after removal.
int32_t next_free_id() {
    int32_t id = 0;
    while (find_button(id, nullptr) != nullptr) ++id;
    return id;
}

// Closes the gap in the member list and clears the freed tail, so that no slot keeps a pointer to
// a button about to be freed. Members A, B, C without B become A, C, null.
void leave_group(Button* button) {
    RadioGroup* group = button->radio_group;
    if (group == nullptr) return;
    int32_t kept = 0;
    for (int32_t i = 0; i < group->member_count; ++i) {
        if (group->members[i] != button) group->members[kept++] = group->members[i];
    }
    for (int32_t i = kept; i < group->member_count; ++i) group->members[i] = nullptr;
    group->member_count = kept;
    if (kept == 0) group->checked_count = 0;
    button->radio_group = nullptr;
}

void lower_counter(Button* button) {
    if (button->radio_group != nullptr) --button->radio_group->checked_count;
}

// Recognises an image by its address, not its contents. If one buffer serves as both up and down
// image, the first test wins and it counts as up.
ImageKind kind_of(const Button* b, const uint8_t* image) {
    if (image == b->up_image || image == b->disabled_up_image) return ImageKind::kUp;
    if (image == b->down_image || image == b->disabled_down_image) return ImageKind::kDown;
    if (image == b->hover_image || image == b->disabled_hover_image) return ImageKind::kHover;
    return ImageKind::kOther;
}

// The image actually shown for a request: checked toggles show down for up,
// disabled buttons their disabled versions.
uint8_t* shown_image(const Button* b, uint8_t* image) {
    // An image already swapped for its disabled version is still recognised by kind, so passing
    // current_image back in gives the right version after the disabled flag has changed either
    // way.
    ImageKind kind = kind_of(b, image);
    if (kind == ImageKind::kUp && is_checked(b)) kind = ImageKind::kDown;
    switch (kind) {
        case ImageKind::kUp:
            return is_disabled(b) ? b->disabled_up_image : b->up_image;
        case ImageKind::kDown:
            return is_disabled(b) ? b->disabled_down_image : b->down_image;
        case ImageKind::kHover:
            return is_disabled(b) ? b->disabled_hover_image : b->hover_image;
        case ImageKind::kOther:
            break;
    }
    // An image that belongs to none of the button's states is shown as it is.
    return image;
}

// Copies the image into the window buffer at the button, within clip.
void blit_image(const Button* b, Window* window, const uint8_t* image, const Rect* clip) {
    Rect area = b->rect;
    // Both bounds and clip are relative to the window, not to the screen.
    Rect bounds{0, 0, window->width - 1, window->height - 1};
    if (clip != nullptr) {
        bounds.x0 = std::max(bounds.x0, clip->x0);
        bounds.y0 = std::max(bounds.y0, clip->y0);
        bounds.x1 = std::min(bounds.x1, clip->x1);
        bounds.y1 = std::min(bounds.y1, clip->y1);
    }
    area.x0 = std::max(area.x0, bounds.x0);
    area.y0 = std::max(area.y0, bounds.y0);
    area.x1 = std::min(area.x1, bounds.x1);
    area.y1 = std::min(area.y1, bounds.y1);
    if (area.x1 < area.x0 || area.y1 < area.y0) return;
    int32_t pitch = button_width(b);
    // Skips the image part that was clipped away. A button at x0 = -4 has area.x0 = 0, so every
    // row starts at image column 0 - (-4) = 4.
    const uint8_t* source =
        image + static_cast<size_t>(area.y0 - b->rect.y0) * pitch + (area.x0 - b->rect.x0);
    uint8_t* target = window->buffer + static_cast<size_t>(area.y0) * window->width + area.x0;
    int32_t width = area.x1 - area.x0 + 1;
    int32_t height = area.y1 - area.y0 + 1;
    if (b->flags & kButtonTransparent) {
        draw_blit_trans(source, width, height, pitch, target, window->width);
    } else {
        draw_blit(source, width, height, pitch, target, window->width);
    }
}

// Up image, which shows down for a checked toggle; on the screen, with sound.
void draw_normal(Button* b, Window* window) {
    button_draw(b, window, b->up_image, true, nullptr, true);
}

bool hit(const Button* b, const Window* window) {
    int32_t x0 = window->rect.x0 + b->rect.x0;
    int32_t y0 = window->rect.y0 + b->rect.y0;
    if (!mouse_in_rect(x0, y0, window->rect.x0 + b->rect.x1, window->rect.y0 + b->rect.y1)) {
        return false;
    }
    // Without a mask the whole rectangle reacts. A mask has one byte per pixel in rows of the
    // button's width, and a zero byte lets the mouse through to the buttons behind.
    if (b->mask == nullptr) return true;
    int32_t x = 0;
    int32_t y = 0;
    mouse_read_position(&x, &y);
    return b->mask[static_cast<size_t>(y - y0) * button_width(b) + (x - x0)] != 0;
}

// -1 stands for no code throughout and is never dispatched.
void queue_code(int32_t code) {
    if (code != -1) input_dispatch_code(code);
}

// A button about to become checked unchecks the other checked members of its group.
void radio_group_step(Button* b) {
    RadioGroup* group = b->radio_group;
    if (group == nullptr) return;
    if (group->checked_count > 0) {
        for (int32_t i = 0; i < group->member_count; ++i) {
            Button* member = group->members[i];
            if (member == b || !is_checked(member)) continue;
            member->flags &= ~kButtonChecked;
            // Members of a group may sit in different windows, so the window of each has to be
            // looked up.
            Window* window = window_of(member);
            if (window != nullptr)
                button_draw(member, window, member->up_image, true, nullptr, true);
            // The unchecked member reports through its own procedure only; its up code is not
            // queued and does not become the code of this poll.
            if (member->up_proc != nullptr) member->up_proc(member->id, member->up_code);
        }
    }
    if (!is_checked(b)) ++group->checked_count;
}

// What one pass of the state machine takes: a code and maybe a procedure.
struct Taken {
    Button* button = nullptr;
    ButtonProc proc = nullptr;
};

void take(Taken* taken, int32_t* code, Button* b, int32_t button_code, ButtonProc proc) {
    *code = button_code;
    taken->button = b;
    taken->proc = proc;
}

void call_taken(const Taken& taken, int32_t* code) {
    if (taken.proc == nullptr) return;
    // Id and flag are read before the call, because the procedure may remove the button.
    int32_t id = taken.button->id;
    bool keep = taken.button->flags & kButtonReturnCodeWithProc;
    taken.proc(id, *code);
    // A procedure consumes the code: with down code 500 and a down procedure the poll returns -1,
    // unless kButtonReturnCodeWithProc is set, which lets 500 through as well.
    if (!keep) *code = -1;
}

// True only in the poll where a press begins. Once a held flag is set the press is an old one, so
// a window is not raised again while the mouse button stays down.
bool fresh_press(int32_t mf) {
    return (mf & (kMouseLeftPressed | kMouseRightPressed)) &&
           !(mf & (kMouseLeftHeld | kMouseRightHeld));
}

// Step of a press on a hovered or pressed button.
void press(Button* b, Window* window, bool right, Taken* taken, int32_t* code) {
    window->hovered_button = b;
    window->pressed_button = b;
    int32_t down_code = right ? b->right_down_code : b->down_code;
    ButtonProc down_proc = right ? b->right_down_proc : b->down_proc;
    // A plain button reports down here and up in release. A toggle changes state once per click:
    // here with kButtonToggleOnPress, otherwise in release.
    if (!is_toggle(b)) {
        radio_group_step(b);
        take(taken, code, b, down_code, down_proc);
    } else if (b->flags & kButtonToggleOnPress) {
        if (is_checked(b)) {
            // A locked toggle that is checked stays checked and reports nothing. In a radio group
            // this keeps a click on the chosen button from clearing the choice.
            if (!(b->flags & kButtonToggleLocked)) {
                lower_counter(b);
                take(taken, code, b, right ? b->right_up_code : b->up_code,
                     right ? b->right_up_proc : b->up_proc);
                b->flags &= ~kButtonChecked;
            }
        } else {
            radio_group_step(b);
            take(taken, code, b, down_code, down_proc);
            b->flags |= kButtonChecked;
        }
    }
    // Every press shows the down image, even for a toggle that changes state only on release or
    // has just been unchecked.
    button_draw(b, window, b->down_image, true, nullptr, true);
}

void release(Button* b, Window* window, bool right, Taken* taken, int32_t* code) {
    window->pressed_button = nullptr;
    window->hovered_button = b;
    int32_t up_code = right ? b->right_up_code : b->up_code;
    ButtonProc up_proc = right ? b->right_up_proc : b->up_proc;
    if (!is_toggle(b)) {
        if (is_checked(b)) lower_counter(b);
        take(taken, code, b, up_code, up_proc);
    } else if (!(b->flags & kButtonToggleOnPress)) {
        if (is_checked(b)) {
            if (!(b->flags & kButtonToggleLocked)) {
                lower_counter(b);
                take(taken, code, b, up_code, up_proc);
                b->flags &= ~kButtonChecked;
            }
        } else {
            radio_group_step(b);
            // A toggle that becomes checked reports its down code, although the mouse button is
            // going up; one that becomes unchecked reports its up code.
            take(taken, code, b, right ? b->right_down_code : b->down_code,
                 right ? b->right_down_proc : b->down_proc);
            b->flags |= kButtonChecked;
        }
    }
    // Without a hover image the up image is needed, since button_draw ignores null and the down
    // image would stay on the screen.
    uint8_t* image = b->hover_image != nullptr ? b->hover_image : b->up_image;
    button_draw(b, window, image, true, nullptr, true);
}

}  // namespace

// ---------------------------------------------------------------- drawing

void button_draw(Button* button, Window* window, uint8_t* image, bool redraw, const Rect* clip,
                 bool sound) {
    if (button == nullptr || window == nullptr || image == nullptr) return;
    ImageKind kind = kind_of(button, image);
    // Repeats the swap in shown_image, so that a checked toggle asked for its up image plays the
    // press sound and not the release sound.
    if (kind == ImageKind::kUp && is_checked(button)) kind = ImageKind::kDown;
    uint8_t* shown = shown_image(button, image);
    // A state without an image draws nothing and keeps current_image, for example a disabled
    // button that has no disabled images.
    if (shown == nullptr) return;
    uint8_t* previous = button->current_image;
    if (redraw) {
        // Set before the repaint, because button_draw_all paints whatever current_image holds.
        button->current_image = shown;
        Rect screen{window->rect.x0 + button->rect.x0, window->rect.y0 + button->rect.y0,
                    window->rect.x0 + button->rect.x1, window->rect.y0 + button->rect.y1};
        win_draw_rect(window, &screen, nullptr);
    } else {
        // Without redraw the image goes into the window buffer only, and the screen is not updated
        // here.
        blit_image(button, window, shown, clip);
        button->current_image = shown;
    }
    // Sounds mark a change: drawing the image that is already shown stays silent.
    if (!sound || previous == shown) return;
    if (kind == ImageKind::kDown && button->press_sound != nullptr) {
        button->press_sound(button->id, button->down_code);
    } else if (kind == ImageKind::kUp && button->release_sound != nullptr) {
        button->release_sound(button->id, button->up_code);
    }
}

void button_draw_all(Window* window, const Rect* clip) {
    if (window == nullptr || window->buttons == nullptr) return;
    // New buttons are put at the head, so drawing from the tail places newer buttons over older
    // ones. The mouse search in win_button_check starts at the head and so meets the top one
    // first.
    Button* tail = window->buttons;
    while (tail->next != nullptr) tail = tail->next;
    for (Button* b = tail; b != nullptr; b = b->prev) {
        if (b->current_image != nullptr) blit_image(b, window, b->current_image, clip);
    }
}

// ---------------------------------------------------------------- creation

int32_t win_add_button(int32_t window_id, int32_t x, int32_t y, int32_t width, int32_t height,
                       int32_t enter_code, int32_t exit_code, int32_t down_code, int32_t up_code,
                       uint8_t* up_image, uint8_t* down_image, uint8_t* hover_image,
                       int32_t flags) {
    Window* window = win_window(window_id);
    if (window == nullptr || window->buffer == nullptr) return -1;
    // The up image is the one a button falls back to, so down or hover images without it are
    // refused.
    if ((down_image != nullptr || hover_image != nullptr) && up_image == nullptr) return -1;
    // A button may stick out of its window: drawing is clipped to the window
    // and the part outside cannot be hit. Its rectangle, also moved by the
    // window's place on the screen, must stay within the coordinate range.
    constexpr int64_t kCoordinateLimit = std::numeric_limits<int32_t>::max() / 2;
    // The sums are made in 64 bits, because x + width could overflow 32 bits before the
    // comparison.
    if (width <= 0 || height <= 0 || x < -kCoordinateLimit || y < -kCoordinateLimit ||
        int64_t{x} + width > kCoordinateLimit || int64_t{y} + height > kCoordinateLimit) {
        return -1;
    }
    auto* b = static_cast<Button*>(internal_malloc(sizeof(Button)));
    if (b == nullptr) return -1;
    *b = Button{};
    uint32_t f = static_cast<uint32_t>(flags);
    // The two toggle variants mean nothing without kButtonToggle and are dropped.
    if (!(f & kButtonToggle)) f &= ~(kButtonToggleOnPress | kButtonToggleLocked);
    b->id = next_free_id();
    // The images remain the caller's: removing a button does not free them, so they must outlive
    // it.
    b->flags = f | kButtonCallerImages;
    b->rect = Rect{x, y, x + width - 1, y + height - 1};
    b->enter_code = enter_code;
    b->exit_code = exit_code;
    b->down_code = down_code;
    b->up_code = up_code;
    b->right_down_code = -1;
    b->right_up_code = -1;
    b->up_image = up_image;
    b->down_image = down_image;
    b->hover_image = hover_image;
    b->next = window->buttons;
    if (window->buttons != nullptr) window->buttons->prev = b;
    window->buttons = b;
    // Puts the up image into the window buffer without a sound or a screen update. Without images
    // current_image stays null and button_draw_all passes the button over.
    button_draw(b, window, up_image, false, nullptr, false);
    return b->id;
}

int32_t win_remove_button(int32_t id) {
    Window* window = nullptr;
    Button* b = find_button(id, &window);
    if (b == nullptr) return -1;
    // The button is unlinked before its area is filled, so a repaint from the window's list no
    // longer includes it.
    if (b->prev != nullptr) b->prev->next = b->next;
    if (b->next != nullptr) b->next->prev = b->prev;
    if (window->buttons == b) window->buttons = b->next;
    win_fill_rect(window->id, b->rect.x0, b->rect.y0, button_width(b), button_height(b),
                  window->colour);
    // The window must not keep pointers to the freed button, as the next poll would follow them.
    if (window->hovered_button == b) window->hovered_button = nullptr;
    if (window->pressed_button == b) window->pressed_button = nullptr;
    leave_group(b);
    mem_free(b);
    return 0;
}

void button_free_all(Window* window) {
    Button* b = window->buttons;
    while (b != nullptr) {
        // The link is read before mem_free, since the button's memory is gone afterwards.
        Button* next = b->next;
        leave_group(b);
        mem_free(b);
        b = next;
    }
    window->buttons = nullptr;
    window->hovered_button = nullptr;
    window->pressed_button = nullptr;
    if (g_last_hovered_window == window->id) g_last_hovered_window = -1;
}

// Clears the group slots but not the radio_group pointer of any button, so it belongs after the
// buttons have been freed.
void button_reset_all() {
    for (RadioGroup& group : g_groups) group = RadioGroup{};
    g_last_hovered_window = -1;
}

// ---------------------------------------------------------------- settings

int32_t win_set_button_disabled_images(int32_t id, uint8_t* up, uint8_t* down, uint8_t* hover) {
    Button* b = find_button(id, nullptr);
    if (b == nullptr) return -1;
    b->disabled_up_image = up;
    b->disabled_down_image = down;
    b->disabled_hover_image = hover;
    return 0;
}

int32_t win_set_button_sounds(int32_t id, ButtonProc press_sound, ButtonProc release_sound) {
    Button* b = find_button(id, nullptr);
    if (b == nullptr) return -1;
    b->press_sound = press_sound;
    b->release_sound = release_sound;
    return 0;
}

// Only the pointer is stored, so the mask must live as long as the button uses it. Null makes the
// whole rectangle react again.
int32_t win_set_button_mask(int32_t id, uint8_t* mask) {
    Button* b = find_button(id, nullptr);
    if (b == nullptr) return -1;
    b->mask = mask;
    return 0;
}

// Replaces all four procedures together; passing null for one removes it.
int32_t win_set_button_procs(int32_t id, ButtonProc enter, ButtonProc exit, ButtonProc down,
                             ButtonProc up) {
    Button* b = find_button(id, nullptr);
    if (b == nullptr) return -1;
    b->enter_proc = enter;
    b->exit_proc = exit;
    b->down_proc = down;
    b->up_proc = up;
    return 0;
}

int32_t win_set_button_right(int32_t id, int32_t right_down_code, int32_t right_up_code,
                             ButtonProc right_down, ButtonProc right_up) {
    Button* b = find_button(id, nullptr);
    if (b == nullptr) return -1;
    b->right_down_code = right_down_code;
    b->right_up_code = right_up_code;
    b->right_down_proc = right_down;
    b->right_up_proc = right_up;
    // The right mouse button counts only if at least one code or procedure is given. Passing -1,
    // -1 and two nulls switches it off, and right presses then fall through to the window
    // background.
    bool reacts = right_down_code != -1 || right_up_code != -1 || right_down != nullptr ||
                  right_up != nullptr;
    if (reacts) {
        b->flags |= kButtonRightButton;
    } else {
        b->flags &= ~kButtonRightButton;
    }
    return 0;
}

int32_t win_set_button_disabled(int32_t id) {
    Window* window = nullptr;
    Button* b = find_button(id, &window);
    if (b == nullptr) return -1;
    if (is_disabled(b)) return 0;
    b->flags |= kButtonDisabled;
    // The flag is already set, so passing the current image again makes shown_image pick its
    // disabled version.
    button_draw(b, window, b->current_image, true, nullptr, false);
    if (window->hovered_button == b && b->exit_code != -1) {
        input_dispatch_code(b->exit_code);
        // Forgetting the hover keeps win_button_check from reporting the same exit code again when
        // the mouse moves away.
        window->hovered_button = nullptr;
    }
    return 0;
}

int32_t win_set_button_enabled(int32_t id) {
    Window* window = nullptr;
    Button* b = find_button(id, &window);
    if (b == nullptr) return -1;
    if (!is_disabled(b)) return 0;
    b->flags &= ~kButtonDisabled;
    // current_image may still be the disabled version; it is recognised by kind and replaced with
    // the normal one.
    button_draw(b, window, b->current_image, true, nullptr, false);
    return 0;
}

// Changes a toggle from code: flag 0x1 also queues its down or up code, and flag 0x2 leaves out
// the redraw. No procedure runs, and other members of a radio group are not unchecked. A button
// that is no toggle, or already in the wanted state, returns 0 unchanged.
int32_t win_set_button_checked(int32_t id, int32_t checked, int32_t flags) {
    Window* window = nullptr;
    Button* b = find_button(id, &window);
    if (b == nullptr) return -1;
    if (!is_toggle(b) || (checked != 0) == is_checked(b)) return 0;
    int32_t code = -1;
    if (checked != 0) {
        b->flags |= kButtonChecked;
        if (!(flags & 0x2)) button_draw(b, window, b->down_image, true, nullptr, false);
        if (b->radio_group != nullptr) ++b->radio_group->checked_count;
        code = b->down_code;
    } else {
        // Must come before the drawing, since a checked toggle would show its down image for the
        // up image.
        b->flags &= ~kButtonChecked;
        if (!(flags & 0x2)) button_draw(b, window, b->up_image, true, nullptr, false);
        lower_counter(b);
        code = b->up_code;
    }
    if (flags & 0x1) queue_code(code);
    return 0;
}

bool win_button_is_checked(int32_t id) {
    Button* b = find_button(id, nullptr);
    return b != nullptr && is_toggle(b) && is_checked(b);
}

// Plays a click from code: the down half, then the up half, with images, sounds, codes and
// procedures. The checked state of a toggle does not change.
int32_t win_press_button(int32_t id) {
    Window* window = nullptr;
    Button* b = find_button(id, &window);
    if (b == nullptr) return -1;
    auto half = [id](uint8_t* image, ButtonProc proc, int32_t code) {
        Window* owner = nullptr;
        // Found again by id in each half, because the down procedure may have removed the button.
        Button* button = find_button(id, &owner);
        if (button == nullptr) return;
        button_draw(button, owner, image, true, nullptr, true);
        if (proc != nullptr) {
            // The code is queued before the procedure runs, so afterwards nothing of the button is
            // needed.
            if (button->flags & kButtonReturnCodeWithProc) queue_code(code);
            proc(id, code);
        } else {
            queue_code(code);
        }
    };
    half(b->down_image, b->down_proc, b->down_code);
    b = find_button(id, nullptr);
    if (b != nullptr) half(b->up_image, b->up_proc, b->up_code);
    return 0;
}

int32_t win_make_radio_group(int32_t count, const int32_t* ids) {
    // The largest group has kRadioGroupMembers - 1 buttons.
    if (!win_initialised() || count < 0 || count >= kRadioGroupMembers) return -1;
    if (count > 0 && ids == nullptr) return -1;
    RadioGroup* group = nullptr;
    for (RadioGroup& candidate : g_groups) {
        if (candidate.member_count == 0) {
            group = &candidate;
            break;
        }
    }
    if (group == nullptr) return -1;
    // Every id is checked before any button joins, so a refusal leaves no button in the group.
    for (int32_t i = 0; i < count; ++i) {
        if (find_button(ids[i], nullptr) == nullptr) return -1;
    }
    *group = RadioGroup{};
    for (int32_t i = 0; i < count; ++i) {
        Button* b = find_button(ids[i], nullptr);
        // An id listed twice joins only once. Without this test the second pass would take the
        // button out of the new group and add it again.
        if (b->radio_group == group) continue;
        leave_group(b);
        b->radio_group = group;
        b->flags |= kButtonRadio;
        group->members[group->member_count++] = b;
        // Buttons may already be checked when they join, so the count starts from their present
        // state.
        if (is_checked(b)) ++group->checked_count;
    }
    return 0;
}

// ---------------------------------------------------------------- the per-poll state machine

int32_t win_check_buttons() {
    if (!win_initialised()) return -1;
    int32_t code = -1;
    // Goes from the last window down and never asks window 0. The first window that handles the
    // mouse ends the poll, and a modal window ends it even when the mouse is elsewhere, which
    // shields the windows below.
    for (int32_t i = win_window_count() - 1; i >= 1; --i) {
        Window* window = win_window_at(i);
        if (window == nullptr) continue;
        // Read before the check, because a procedure called in there may remove the window.
        bool modal = window->flags & kWindowModal;
        if (win_button_check(window, &code) == 0) break;
        if (modal) break;
    }
    return code;
}

void win_raise_on_press(Window* window) {
    if (window == nullptr) return;
    int32_t id = window->id;
    win_show_and_raise(id);
    task_run_all();
    mouse_poll();
    // Tasks and the mouse poll may have removed the window, so it is looked up again by the saved
    // id.
    window = win_window(id);
    // The low two bits tell whether x is a multiple of 4: x = 10 gives 10 & 3 = 2, so the window
    // is passed to win_move at its own position; x = 12 gives 0 and is left alone.
    if (window != nullptr && (window->flags & kWindowAlignX4) && (window->rect.x0 & 3) != 0) {
        win_move(id, window->rect.x0, window->rect.y0);
    }
}

// Takes one step for one window. It returns 0 when the window handled the mouse, and -1 when the
// window is hidden or the mouse is outside with no exit code to report, so that the caller goes on
// to the next window. Leaving, re-entering or ending a hover elsewhere returns at once, so one
// poll reports one such event.
int32_t win_button_check(Window* window, int32_t* code_out) {
    int32_t scratch = -1;
    int32_t* code = code_out != nullptr ? code_out : &scratch;
    if (window == nullptr || (window->flags & kWindowHidden)) return -1;
    *code = -1;
    int32_t mf = mouse_button_flags();
    Button* hovered = window->hovered_button;
    Taken taken;

    const Rect& r = window->rect;
    if (!mouse_in_rect(r.x0, r.y0, r.x1, r.y1)) {
        if (hovered == nullptr) return -1;
        bool disabled = is_disabled(hovered);
        *code = hovered->exit_code;
        draw_normal(hovered, window);
        window->hovered_button = nullptr;
        // Without an exit code the procedure still runs, but the result is -1, so windows below
        // can react in the same poll.
        if (*code == -1) {
            if (!disabled && hovered->exit_proc != nullptr) hovered->exit_proc(hovered->id, -1);
            return -1;
        }
        g_last_hovered_window = window->id;
        if (!disabled) call_taken(Taken{hovered, hovered->exit_proc}, code);
        return 0;
    }

    if (mf & kMouseLeftPressed) {
        if (!(window->flags & kWindowNoRaiseOnClick)) win_show_and_raise(window->id);
    } else if (mf == 0) {
        // The pressed button is forgotten only when no mouse flag is left. Until then it is kept,
        // so that a release can be matched with its press.
        window->pressed_button = nullptr;
    }
    Button* pressed = window->pressed_button;

    // The mouse left the hovered button.
    if (hovered != nullptr && !hit(hovered, window)) {
        // A disabled button reports nothing on leaving, but its hover image still has to go.
        if (!is_disabled(hovered))
            take(&taken, code, hovered, hovered->exit_code, hovered->exit_proc);
        draw_normal(hovered, window);
        window->hovered_button = nullptr;
        g_last_hovered_window = window->id;
        call_taken(taken, code);
        return 0;
    }
    // Back over the pressed button while still held.
    if (hovered == nullptr && pressed != nullptr && hit(pressed, window)) {
        if (!is_disabled(pressed))
            take(&taken, code, pressed, pressed->enter_code, pressed->enter_proc);
        draw_normal(pressed, window);
        window->hovered_button = pressed;
        g_last_hovered_window = window->id;
        call_taken(taken, code);
        return 0;
    }
    // Another window still shows a hovered button.
    Window* last =
        g_last_hovered_window == window->id ? nullptr : win_window(g_last_hovered_window);
    // The hover in the other window ends first, with its exit code; this window gets its turn in a
    // later poll.
    if (last != nullptr && last->hovered_button != nullptr) {
        Button* other = last->hovered_button;
        if (!is_disabled(other)) take(&taken, code, other, other->exit_code, other->exit_proc);
        draw_normal(other, last);
        last->hovered_button = nullptr;
        last->pressed_button = nullptr;
        g_last_hovered_window = -1;
        call_taken(taken, code);
        return 0;
    }

    Button* found = nullptr;
    // While a button is hovered the search starts from it, so newer buttons lying over it are not
    // considered until the mouse has left it.
    for (Button* b = hovered != nullptr ? hovered : window->buttons; b != nullptr; b = b->next) {
        if (!is_disabled(b) && hit(b, window)) {
            found = b;
            break;
        }
    }

    bool background = found == nullptr;
    if (found != nullptr && (mf & (kMouseLeftPressed | kMouseRightPressed))) {
        // With both mouse buttons pressed the left one counts.
        bool right = !(mf & kMouseLeftPressed);
        if (right && !(found->flags & kButtonRightButton)) {
            background = true;
        } else if (found == hovered || found == pressed) {
            // A press acts only on a button already hovered or pressed. As a new hover needs mf ==
            // 0, dragging a held mouse onto a button does not press it.
            press(found, window, right, &taken, code);
        }
    } else if (found != nullptr) {
        bool released = mf & (kMouseLeftReleased | kMouseRightReleased);
        // The release must happen over the button that was pressed; moving off it before letting
        // go cancels the click.
        if (found == pressed && released) {
            release(found, window, !(mf & kMouseLeftReleased), &taken, code);
        } else if (window->hovered_button == nullptr && mf == 0) {
            window->hovered_button = found;
            take(&taken, code, found, found->enter_code, found->enter_proc);
            button_draw(found, window, found->hover_image, true, nullptr, true);
        }
    }
    if (!background && (found->flags & kButtonRaiseWindow) && fresh_press(mf)) {
        int32_t id = window->id;
        win_raise_on_press(window);
        window = win_window(id);
        // window_of only compares addresses, so the test works even if the raise removed the
        // button, and nothing is drawn then.
        if (window != nullptr && window_of(found) == window) {
            button_draw(found, window, found->up_image, true, nullptr, true);
        }
    }
    // Pressing the background raises the window too. A right press on a button without
    // kButtonRightButton counts as background here.
    if (background && window != nullptr && (window->flags & kWindowRaiseOnPress) &&
        fresh_press(mf)) {
        int32_t id = window->id;
        win_raise_on_press(window);
        window = win_window(id);
    }
    // The raise may have removed the window, in which case there is no id to remember.
    if (window != nullptr) g_last_hovered_window = window->id;
    call_taken(taken, code);
    return 0;
}
