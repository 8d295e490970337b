// Where a File of the search-path layer lies on disk.
#pragma once

struct File;

// The name on disk of a plain or gzip file (where a write landed along the
// search path); empty for an archive entry or null.
const char* file_disk_path(File* file);
