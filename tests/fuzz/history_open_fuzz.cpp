// The history store's open of an arbitrary file: the input is the file. A
// file the store refuses raises HistoryError and stays byte for byte as it
// was; a file it takes keeps what it is given.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "history_store.h"

namespace {

fuzzsupport::ScratchDir& Work()
{
    static fuzzsupport::ScratchDir work;
    return work;
}

// The file alone, with no journal or WAL files of an earlier input beside it.
std::string FreshFile(const std::string& bytes)
{
    const std::string path = Work().file("history.sqlite");
    for (const char* suffix : {"-journal", "-wal", "-shm"}) std::filesystem::remove(path + suffix);
    Work().write("history.sqlite", bytes);
    return path;
}

void SavedIsNewest(ktohost::HistoryStore& store)
{
    const std::vector<unsigned char> record(27, 0x5A);
    std::optional<std::vector<unsigned char>> newest;
    try {
        store.save(7, record);
        newest = store.newest(7);
    } catch (const ktohost::HistoryError&) {
        // A file that is ours by its schema may still be damaged further in.
        return;
    }
    FUZZ_CHECK(newest == record);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const std::string path = FreshFile(bytes);
    try {
        ktohost::HistoryStore store(path);
        SavedIsNewest(store);
    } catch (const ktohost::HistoryError&) {
        FUZZ_CHECK(fuzzsupport::ReadFile(path) == bytes);
    }
    return 0;
}
