// Prototype files and lists. Each kind has the folder "proto\<kind folder>"
// with a list file "<kind folder>.lst": line n names the file of the
// prototype whose pid has line number n. A prototype file holds big-endian
// words; its layout depends on the kind (and for items on the item type).
#pragma once

#include "platform/files/file.h"
#include "world/proto.h"

// Size of a prototype file name from a list, and of a prototype file path.
constexpr int kProtoNameSize = 260;

// The list file path of a kind ("proto\items\items.lst"); false for a bad kind
// or a buffer too small.
bool proto_list_path(int kind, char* out, int size);
// The file name on the pid's line of its kind's list: 0, or -1 when the pid is
// -1, the list cannot be opened, has no such line, or the name does not fit
// kProtoNameSize or is not a safe file name.
int proto_list_file_name(Pid pid, char* out);
// The path of the pid's prototype file ("proto\items\00000001.pro"); 0 or -1
// as proto_list_file_name, or when the path does not fit kProtoNameSize.
int proto_file_path(Pid pid, char* out);

int proto_read(Proto* record, File* file);
int proto_read_item_data(ItemTypeData* data, int type, File* file);
int proto_write(const Proto* record, File* file);
int proto_write_item_data(const ItemTypeData* data, int type, File* file);
// Writes the cached record of pid back to its prototype file: through a
// temporary file beside it, renamed over it once every write and the close
// succeeded. 0; -1 (the previous file kept) when the lookup, the list, the
// open, a write, the close or the rename fails.
int proto_save_pid(Pid pid);
