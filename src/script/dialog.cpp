/*
 * Holds one process-wide dialogue state and changes it through small setters, a title store and a
 * pop. Replies, options, titles and buffers are heap blocks owned by that state, so replacing or
 * dropping one frees it here. A pop works from the top stack entry down through its replies to
 * their options, but while a dialogue is showing it is only noted as pending.
 */
#include "script/dialog.h"

#include "platform/memory/memory.h"

namespace {

// Zeroed state alone would make top 0, a valid stack index, so the empty stack has to be set as
// -1.
DialogLibState g_state = [] {
    DialogLibState state{};
    state.top = -1;
    return state;
}();

void freeBlock(void* block) {
    if (block != nullptr) MEM_FREE_OR_EXIT(block);
}

void freeReply(DialogueLibReply& reply) {
    if (reply.options != nullptr) {
        for (int32_t i = 0; i < reply.optionCount; ++i) {
            DialogueLibOption& option = reply.options[i];
            freeBlock(option.block);
            // The option owns second only when kind is 2; for other kinds the pointer is left
            // alone.
            if (option.kind == 2) freeBlock(option.second);
        }
        MEM_FREE_OR_EXIT(reply.options);
        reply.options = nullptr;
    }
    for (void*& block : reply.blocks) {
        freeBlock(block);
        block = nullptr;
    }
}

// Scales components of 0..1 to 0..31 and truncates: 0.5 gives 15.5, stored as 15. Nothing is
// clamped.
void storeColor(int32_t* color, int32_t* set, float red, float green, float blue) {
    color[0] = static_cast<int32_t>(red * 31.0);
    color[1] = static_cast<int32_t>(green * 31.0);
    color[2] = static_cast<int32_t>(blue * 31.0);
    *set = 1;
}

void storeWindow(int32_t* window, int32_t x, int32_t y, int32_t width, int32_t height,
                 int32_t extra) {
    window[0] = x;
    window[1] = y;
    window[2] = width;
    window[3] = height;
    window[4] = extra;
}

}  // namespace

int dialogLibPop() {
    if (g_state.showing) {
        g_state.popPending = 1;
        return 0;
    }
    if (g_state.top < 0) return 0;
    DialogueLibEntry& entry = g_state.stack[g_state.top];
    g_state.currentValue = entry.savedValue;
    for (int32_t i = 0; i < entry.replyCount && entry.replies != nullptr; ++i) {
        freeReply(entry.replies[i]);
    }
    freeBlock(entry.replies);
    entry.replies = nullptr;
    entry.replyCount = 0;
    // The title is not kept per entry: all levels share one, and popping any of them drops it.
    freeBlock(g_state.title);
    g_state.title = nullptr;
    g_state.top -= 1;
    return 0;
}

void dialogLibFreeBuffers() {
    for (void*& buffer : g_state.buffers) {
        freeBlock(buffer);
        buffer = nullptr;
    }
}

void dialogLibSetDrawCallbacks(DialogLibDrawCallback titleCallback,
                               DialogLibDrawCallback optionsCallback) {
    g_state.titleCallback = titleCallback;
    g_state.optionsCallback = optionsCallback;
}

int dialogLibSetReplyColor(float red, float green, float blue) {
    storeColor(g_state.replyColor, &g_state.replyColorSet, red, green, blue);
    return 0;
}

int dialogLibSetOptionColor(float red, float green, float blue) {
    storeColor(g_state.optionColor, &g_state.optionColorSet, red, green, blue);
    return 0;
}

int dialogLibSetReplyWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t extra) {
    storeWindow(g_state.replyWindow, x, y, width, height, extra);
    return 0;
}

int dialogLibSetOptionWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t extra) {
    storeWindow(g_state.optionWindow, x, y, width, height, extra);
    return 0;
}

int dialogLibSetTitle(const char* text) {
    // The old title goes before text is copied, so text must not point into it. Null leaves no
    // title.
    freeBlock(g_state.title);
    g_state.title = text != nullptr ? MEM_STRDUP_OR_EXIT(text) : nullptr;
    return 0;
}

DialogLibState* dialogLibTestState() {
    return &g_state;
}
