#include "history_dump.h"

#include <charconv>
#include <stdexcept>
#include <vector>

#include <sqlite3.h>

#include "base/record_view.h"
#include "driver/PointTable.h"
#include "history_read_connection.h"

namespace ktohost {

namespace {

constexpr const char* kDumpColumns[] = {"id", "data_id", "saved_at", "collected_at"};
constexpr int kDumpRecordColumn = 4;
constexpr const char* kDumpSelect =
    "SELECT id, data_id, saved_at, collected_at, record FROM device_history ORDER BY id";

// The header: the columns, then each point by its analog-input instance.
std::vector<std::string> header()
{
    std::vector<std::string> cells(std::begin(kDumpColumns), std::end(kDumpColumns));
    for (const auto instance : kPointInstances) cells.push_back("ai-" + std::to_string(instance));
    return cells;
}

// The shortest text that reads back as the same float ("nan", "inf" and
// "-inf" for the others).
std::string floatText(float value)
{
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text, value).ptr;
    return std::string(text, end);
}

// Closes the connection however the dump ends.
struct ReadOnlyDatabase {
    sqlite3* db = nullptr;
    sqlite3_stmt* statement = nullptr;
    // The statement goes first: sqlite3_close refuses to close a connection that still has one.
    // Both calls accept null, so a dump that failed early is fine.
    ~ReadOnlyDatabase()
    {
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }
};

std::string cellText(sqlite3_stmt* statement, int column)
{
    // SQLite returns null for a NULL column, so it prints like an empty text.
    const auto* text = sqlite3_column_text(statement, column);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// A CSV field, quoted when it holds a separator, a quote or a line end.
std::string csvField(const std::string& text)
{
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        // A quote inside a field is doubled: a"b becomes "a""b".
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

void printRow(const std::vector<std::string>& cells, bool csv, std::ostream& out)
{
    // Wide enough for the times ("YYYY-MM-DD HH:MM:SS.mmm") and the values.
    static const std::size_t widths[] = {6, 8, 24, 20, 16, 16, 16, 16};
    std::string line;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (csv) {
            if (i > 0) line += ',';
            line += csvField(cells[i]);
        } else {
            std::string cell = cells[i];
            // The last column gets no padding, which avoids trailing spaces. A cell wider than its
            // column is kept whole and pushes the rest of the row to the right.
            if (i + 1 < cells.size() && cell.size() < widths[i]) cell.resize(widths[i], ' ');
            line += i > 0 ? " " + cell : cell;
        }
    }
    out << line << '\n';
}

}  // namespace

void dumpHistory(const std::string& path, bool csv, std::ostream& out)
{
    ReadOnlyDatabase database;
    const auto fail = [&](const std::string& what) {
        throw std::runtime_error("--history " + path + ": " + what);
    };
    try {
        database.db = openHistoryToRead(path);
    } catch (const std::runtime_error& error) {
        fail(error.what());
    }
    if (sqlite3_prepare_v2(database.db, kDumpSelect, -1, &database.statement, nullptr) != SQLITE_OK)
        fail(sqlite3_errmsg(database.db));
    printRow(header(), csv, out);
    int rc;
    while ((rc = sqlite3_step(database.statement)) == SQLITE_ROW) {
        std::vector<std::string> cells;
        for (int column = 0; column < static_cast<int>(std::size(kDumpColumns)); ++column)
            cells.push_back(cellText(database.statement, column));
        // The readings as the record holds them, bit for bit.
        const auto record = viewRecord(
            static_cast<const unsigned char*>(sqlite3_column_blob(database.statement, kDumpRecordColumn)),
            static_cast<std::size_t>(sqlite3_column_bytes(database.statement, kDumpRecordColumn)));
        for (std::size_t point = 0; point < std::size(kPointInstances); ++point)
            cells.push_back(record ? floatText(record->values[point]) : "");
        printRow(cells, csv, out);
    }
    if (rc != SQLITE_DONE) fail(sqlite3_errmsg(database.db));
}

}  // namespace ktohost
