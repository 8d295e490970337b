// Shared between the save files and the load and save screens.
#pragma once

struct MessageList;

// The load/save message list while a screen has it loaded, else null.
MessageList* loadsave_message_list();
void loadsave_set_message_list(MessageList* list);
// True once a slot was saved or loaded through a screen in quick mode.
bool loadsave_quick_slot();
void loadsave_set_quick_slot(bool quick);
void loadsave_set_header_status(int status);
