// Script dialogue library: the process-wide state of script-driven dialogues
// (a stack of dialogues with replies and options, a title, reply and option
// window layouts and colours, and two drawing callbacks).
#pragma once

#include <cstdint>

using DialogLibDrawCallback = void (*)(int window);

struct DialogueLibOption {
    void* block;
    int32_t kind;
    void* second;  // an owned block when kind is 2
};

struct DialogueLibReply {
    void* blocks[3];
    DialogueLibOption* options;
    int32_t optionCount;
};

struct DialogueLibEntry {
    DialogueLibReply* replies;
    int32_t replyCount;
    int32_t savedValue;
};

constexpr int kDialogLibStackSize = 4;
constexpr int kDialogLibBufferCount = 8;

struct DialogLibState {
    DialogueLibEntry stack[kDialogLibStackSize];
    int32_t top;  // -1 when empty
    int32_t currentValue;
    char* title;
    DialogLibDrawCallback titleCallback;
    DialogLibDrawCallback optionsCallback;
    int32_t replyWindow[5];
    int32_t optionWindow[5];
    int32_t replyColor[3];
    int32_t replyColorSet;
    int32_t optionColor[3];
    int32_t optionColorSet;
    void* buffers[kDialogLibBufferCount];
    int32_t showing;
    int32_t popPending;
};

int dialogLibPop();
void dialogLibFreeBuffers();
void dialogLibSetDrawCallbacks(DialogLibDrawCallback titleCallback,
                               DialogLibDrawCallback optionsCallback);
int dialogLibSetReplyColor(float red, float green, float blue);
int dialogLibSetOptionColor(float red, float green, float blue);
int dialogLibSetReplyWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t extra);
int dialogLibSetOptionWindow(int32_t x, int32_t y, int32_t width, int32_t height, int32_t extra);
int dialogLibSetTitle(const char* text);

// Test seam: the library state (read and arranged by tests only).
DialogLibState* dialogLibTestState();
