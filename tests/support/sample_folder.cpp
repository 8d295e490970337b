/*
 * Writes the sample data once per process and copies that set to each folder asked for, which
 * spares every caller the work of generating it.
 */
#include "support/sample_folder.h"

#include "support/temp_folder.h"
#include "writers/sample_data.h"

namespace {

// The process's written set; removed with its folder when the process ends.
struct WrittenSet {
    // Must stay ahead of ok, whose initializer writes into this folder; members are initialized in
    // declaration order.
    TempFolder folder;
    bool ok = sample_data_write_all(folder.path());
};

const WrittenSet& written_set() {
    static const WrittenSet set;
    return set;
}

}  // namespace

bool sample_data_copy_to(const std::filesystem::path& root) {
    // A failed first write is remembered, so later calls return false too.
    const WrittenSet& set = written_set();
    if (!set.ok) return false;
    std::error_code ec;
    std::filesystem::create_directories(root, ec);
    if (ec) return false;
    std::filesystem::copy(set.folder.path(), root,
                          std::filesystem::copy_options::recursive |
                              std::filesystem::copy_options::overwrite_existing,
                          ec);
    return !ec;
}
