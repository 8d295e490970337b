// The character editor's sample data: the entries of "game\editor.msg" it
// reads, the karma tables "data\karmavar.txt" and "data\genrep.txt", and the
// skilldex art list with the information-card pictures.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "writers/message_writer.h"

std::vector<MessageFixtureEntry> editor_sheet_messages();
std::string editor_karmavar_text();
std::string editor_genrep_text();
// The skilldex art list: lines 0..kEditorCardLines - 1.
constexpr int kEditorCardLines = 200;
// The card whose picture has a dark column (x kEditorDarkColumn).
constexpr int kEditorDarkCard = 7;
constexpr int kEditorDarkColumn = 40;
std::string editor_skilldex_list();
// The list and the card pictures as (path with '\\', bytes).
std::vector<std::pair<std::string, std::vector<unsigned char>>> editor_card_files();
