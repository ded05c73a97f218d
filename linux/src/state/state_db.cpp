// SPDX-License-Identifier: Apache-2.0
// The durable mirror database in SQLite.
#include "erspan_linux/state_db.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <functional>

namespace erspan_linux {
namespace {

// Keeps the mirror state in one SQLite file and writes back just the rows that changed. open()
// prepares the file, load() fills a StoredState from the tables, and save() stores a new one.
// load() and save() both turn the state into keyed rows through tablesOf() and share written_,
// which mirrors the row bytes last read or committed. save() compares against that mirror, so
// load() should come first on a file that already holds rows; otherwise rows absent from the new
// state would not be deleted.
constexpr int kSchemaVersion = 1;

// IF NOT EXISTS lets open() run this on a new file and on an existing one alike. The primary keys
// must match the keys that tablesOf() builds and erase() takes apart.
const char* const kSchema = R"(
CREATE TABLE IF NOT EXISTS config (
  ob INTEGER PRIMARY KEY, ttl INTEGER NOT NULL, dscp INTEGER NOT NULL, record BLOB NOT NULL);
CREATE TABLE IF NOT EXISTS mirror_arp (
  vr INTEGER NOT NULL, ob INTEGER NOT NULL, record BLOB NOT NULL, PRIMARY KEY (vr, ob));
CREATE TABLE IF NOT EXISTS aib_pair (
  vr INTEGER NOT NULL, ob INTEGER NOT NULL, record BLOB NOT NULL, PRIMARY KEY (vr, ob));
CREATE TABLE IF NOT EXISTS aib_allocation (
  kind INTEGER NOT NULL, id INTEGER NOT NULL, version INTEGER NOT NULL, owner INTEGER NOT NULL,
  app INTEGER NOT NULL, request BLOB NOT NULL, PRIMARY KEY (kind, id));
CREATE TABLE IF NOT EXISTS aib_pool (kind INTEGER PRIMARY KEY, next_version INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS session (
  dev TEXT PRIMARY KEY, ob INTEGER NOT NULL, dirs INTEGER NOT NULL);
)";

// Takes the object's memory as it stands, any padding included, so a stored blob fits only builds
// with the same struct layout. T must be trivially copyable, since recordOf() restores it with
// memcpy.
template <class T>
std::string bytesOf(const T& record)
{
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Accepts a blob only when its length is exactly that of T, so a record stored with a struct of
// another size is refused and out stays as it was. The copy also spares the code from relying on
// the alignment of SQLite's buffer.
template <class T>
bool recordOf(const void* blob, int size, T& out)
{
    if (blob == nullptr || size != static_cast<int>(sizeof out)) {
        return false;
    }
    std::memcpy(&out, blob, sizeof out);
    return true;
}

// One statement, finalized on every way out.
class Statement {
public:
    // A failed prepare leaves stmt_ null, which ok() reports; finalizing null does nothing, so the
    // destructor needs no test.
    Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr); }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return stmt_; }
    bool ok() const { return stmt_ != nullptr; }

private:
    sqlite3_stmt* stmt_ = nullptr;
};

// A row of a table as the diff sees it: its key, its bytes, and how to
// write it.
struct Row {
    // What save() compares to decide whether the row changed. It must reflect every value that
    // write stores, or a change in the missing one would never reach the database.
    std::string bytes;
    std::function<bool(sqlite3*)> write;
};
using Table = std::map<std::string, Row>;

// For statements that return no rows: the single step must end in SQLITE_DONE, so a row coming
// back counts as failure just like an error does.
bool run(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& bind)
{
    Statement s(db, sql);
    if (!s.ok()) {
        return false;
    }
    bind(s.get());
    return sqlite3_step(s.get()) == SQLITE_DONE;
}

void blob(sqlite3_stmt* s, int at, const std::string& bytes)
{
    // SQLITE_TRANSIENT makes SQLite take its own copy. Callers pass temporaries that are gone
    // before run() steps the statement.
    sqlite3_bind_blob(s, at, bytes.data(), static_cast<int>(bytes.size()), SQLITE_TRANSIENT);
}

// For example 7 and 300 give "7/300", which erase() splits at the slash again.
std::string key2(uint32_t a, uint32_t b)
{
    return std::to_string(a) + "/" + std::to_string(b);
}

// The state as tables of rows, each keyed as the table's primary key.
std::map<std::string, Table> tablesOf(const StoredState& state)
{
    // A table without rows gets no entry here, apart from aib_pool, which is filled for both
    // kinds. Two records with the same key collapse into the later one.
    std::map<std::string, Table> t;
    for (const StoredPort& p : state.ports) {
        // ttl and dscp live in columns outside the record, so they are appended as one byte each;
        // otherwise a change of ttl alone would look like no change.
        const std::string bytes = bytesOf(p.cfg) + char(p.ttl) + char(p.dscp);
        // The closure captures p by value, so the row can still be written without reference to
        // the state it came from.
        t["config"][std::to_string(p.cfg.obIndex)] = {
            bytes, [p](sqlite3* db) {
                return run(db, "INSERT OR REPLACE INTO config VALUES (?, ?, ?, ?)",
                           [&](sqlite3_stmt* s) {
                               sqlite3_bind_int64(s, 1, p.cfg.obIndex);
                               sqlite3_bind_int(s, 2, p.ttl);
                               sqlite3_bind_int(s, 3, p.dscp);
                               blob(s, 4, bytesOf(p.cfg));
                           });
            }};
    }
    for (const MirrorArp& r : state.records) {
        t["mirror_arp"][key2(r.vrId, r.obIndex)] = {
            bytesOf(r), [r](sqlite3* db) {
                return run(db, "INSERT OR REPLACE INTO mirror_arp VALUES (?, ?, ?)",
                           [&](sqlite3_stmt* s) {
                               sqlite3_bind_int64(s, 1, r.vrId);
                               sqlite3_bind_int64(s, 2, r.obIndex);
                               blob(s, 3, bytesOf(r));
                           });
            }};
    }
    for (const AibRes& a : state.pairs) {
        t["aib_pair"][key2(a.vrId, a.obIndex)] = {
            bytesOf(a), [a](sqlite3* db) {
                return run(db, "INSERT OR REPLACE INTO aib_pair VALUES (?, ?, ?)",
                           [&](sqlite3_stmt* s) {
                               sqlite3_bind_int64(s, 1, a.vrId);
                               sqlite3_bind_int64(s, 2, a.obIndex);
                               blob(s, 3, bytesOf(a));
                           });
            }};
    }
    for (const sim::AibRecord& a : state.allocations) {
        // The separators keep neighbouring numbers apart: owner 1 with app 12 gives "1/12/", owner
        // 11 with app 2 gives "11/2/".
        const std::string bytes = std::to_string(a.version) + "/" + std::to_string(a.owner) + "/" +
                                  std::to_string(a.appId) + "/" + bytesOf(a.request);
        t["aib_allocation"][key2(a.kind, a.id)] = {
            bytes, [a](sqlite3* db) {
                return run(db, "INSERT OR REPLACE INTO aib_allocation VALUES (?, ?, ?, ?, ?, ?)",
                           [&](sqlite3_stmt* s) {
                               sqlite3_bind_int64(s, 1, a.kind);
                               sqlite3_bind_int64(s, 2, a.id);
                               // SQLite integers are signed 64-bit; load() casts back, so the
                               // upper half of the unsigned range survives the round trip.
                               sqlite3_bind_int64(s, 3, static_cast<sqlite3_int64>(a.version));
                               sqlite3_bind_int64(s, 4, a.owner);
                               sqlite3_bind_int64(s, 5, a.appId);
                               blob(s, 6, bytesOf(a.request));
                           });
            }};
    }
    for (uint32_t kind = 0; kind < 2; ++kind) {
        const uint64_t next = state.nextVersion[kind];
        t["aib_pool"][std::to_string(kind)] = {
            std::to_string(next), [kind, next](sqlite3* db) {
                return run(db, "INSERT OR REPLACE INTO aib_pool VALUES (?, ?)",
                           [&](sqlite3_stmt* s) {
                               sqlite3_bind_int64(s, 1, kind);
                               sqlite3_bind_int64(s, 2, static_cast<sqlite3_int64>(next));
                           });
            }};
    }
    for (const StoredSession& m : state.sessions) {
        t["session"][m.dev] = {
            std::to_string(m.obIndex) + "/" + std::to_string(m.dirs), [m](sqlite3* db) {
                return run(db, "INSERT OR REPLACE INTO session VALUES (?, ?, ?)",
                           [&](sqlite3_stmt* s) {
                               sqlite3_bind_text(s, 1, m.dev.c_str(), -1, SQLITE_TRANSIENT);
                               sqlite3_bind_int64(s, 2, m.obIndex);
                               sqlite3_bind_int64(s, 3, m.dirs);
                           });
            }};
    }
    return t;
}

// Deleting a row by the key tablesOf gave it.
bool erase(sqlite3* db, const std::string& table, const std::string& key)
{
    const size_t slash = key.find('/');
    // The device name is a text key and is bound whole, while keys of the other tables are numbers
    // and go through stoll below.
    if (table == "session") {
        return run(db, "DELETE FROM session WHERE dev = ?", [&](sqlite3_stmt* s) {
            sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
        });
    }
    // One number means config or aib_pool, the two remaining tables with a single-column key.
    if (slash == std::string::npos) {
        const std::string sql =
            "DELETE FROM " + table + " WHERE " + (table == "config" ? "ob" : "kind") + " = ?";
        return run(db, sql.c_str(),
                   [&](sqlite3_stmt* s) { sqlite3_bind_int64(s, 1, std::stoll(key)); });
    }
    // Key "7/300" in mirror_arp deletes the row with vr 7 and ob 300; in aib_allocation the same
    // key would mean kind 7 and id 300.
    const std::string sql =
        "DELETE FROM " + table + " WHERE " +
        (table == "aib_allocation" ? "kind = ? AND id = ?" : "vr = ? AND ob = ?");
    return run(db, sql.c_str(), [&](sqlite3_stmt* s) {
        sqlite3_bind_int64(s, 1, std::stoll(key.substr(0, slash)));
        sqlite3_bind_int64(s, 2, std::stoll(key.substr(slash + 1)));
    });
}

// sqlite3_open_v2 leaves the handle null when it cannot allocate one, and then there is no
// connection to ask for a message.
std::string dbError(sqlite3* db)
{
    return db != nullptr ? sqlite3_errmsg(db) : "out of memory";
}

// A database we can trust: it opens, its pages check out, its schema is ours.
bool usable(sqlite3* db, std::string& why)
{
    Statement check(db, "PRAGMA quick_check");
    if (!check.ok() || sqlite3_step(check.get()) != SQLITE_ROW) {
        why = "cannot be checked: " + dbError(db);
        return false;
    }
    const unsigned char* verdict = sqlite3_column_text(check.get(), 0);
    if (verdict == nullptr || std::strcmp(reinterpret_cast<const char*>(verdict), "ok") != 0) {
        why = std::string("damaged: ") + (verdict ? reinterpret_cast<const char*>(verdict) : "?");
        return false;
    }
    Statement version(db, "PRAGMA user_version");
    if (!version.ok() || sqlite3_step(version.get()) != SQLITE_ROW) {
        why = "cannot be read: " + dbError(db);
        return false;
    }
    const int v = sqlite3_column_int(version.get(), 0);
    // SQLite reports 0 for a file whose user_version was never set, such as one just created, so 0
    // passes and open() stamps it afterwards. A file marked 2 would be refused.
    if (v != 0 && v != kSchemaVersion) {
        why = "of schema version " + std::to_string(v) + ", not " + std::to_string(kSchemaVersion);
        return false;
    }
    return true;
}

}  // namespace

// Returns null with error set on failure. Setting an unusable file aside is not a failure: it adds
// a line to notes and the caller gets an empty database.
std::unique_ptr<StateDb> StateDb::open(const std::string& dir, std::string& error,
                                       std::vector<std::string>& notes)
{
    // Creates just the last component of dir, so its parent must exist already. A directory that
    // is there keeps its mode.
    if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) {
        error = "state directory " + dir + ": " + std::strerror(errno);
        return nullptr;
    }
    std::unique_ptr<StateDb> s(new StateDb());
    s->path_ = dir + "/state.db";
    // The first pass may find a bad file and move it away, the second then creates a new one. If
    // that is unusable too, the error goes to the caller instead of a further try.
    for (int attempt = 0; attempt < 2; ++attempt) {
        sqlite3* db = nullptr;
        const int rc = sqlite3_open_v2(
            s->path_.c_str(), &db,
            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
        std::string why;
        if (rc == SQLITE_OK && usable(db, why)) {
            s->db_ = db;
            break;
        }
        if (rc != SQLITE_OK) {
            why = "cannot be opened: " + dbError(db);
        }
        // A failed open can still hand out a handle, so it is closed in that case as well. The
        // text in why is a copy and outlives the connection.
        sqlite3_close(db);
        if (attempt == 1) {
            error = s->path_ + ": " + why;
            return nullptr;
        }
        // Keep the damaged one for a post-mortem; start with an empty one.
        const std::string aside = s->path_ + ".damaged-" + std::to_string(std::time(nullptr));
        std::rename(s->path_.c_str(), aside.c_str());
        // SQLite finds these side files by the database's name, so leftovers would be paired with
        // the new file.
        std::remove((s->path_ + "-wal").c_str());
        std::remove((s->path_ + "-shm").c_str());
        notes.push_back("the state database " + s->path_ + " was " + why + "; moved to " + aside +
                        ", starting from an empty one");
    }
    std::string why;
    // The version is stamped last, after the tables exist. If the process stops in between, the
    // file still reads as version 0, is accepted at the next open, and the schema runs again.
    if (!s->exec("PRAGMA journal_mode=WAL", why) || !s->exec("PRAGMA synchronous=FULL", why) ||
        !s->exec(kSchema, why) ||
        !s->exec(("PRAGMA user_version=" + std::to_string(kSchemaVersion)).c_str(), why)) {
        error = s->path_ + ": " + why;
        return nullptr;
    }
    return s;
}

StateDb::~StateDb()
{
    // sqlite3_close refuses while statements are unfinalized; each Statement here ends within the
    // call that made it.
    sqlite3_close(db_);
}

bool StateDb::exec(const char* sql, std::string& error)
{
    char* message = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
        error = message != nullptr ? message : dbError(db_);
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Replaces whatever state held. On failure it returns false with state possibly half filled and
// written_ untouched.
bool StateDb::load(StoredState& state, std::string& error)
{
    state = StoredState{};
    bool ok = true;
    // A bad row or a failed table clears ok for good, but reading goes on, so error names the last
    // table with a bad row.
    const auto each = [&](const char* sql, const std::function<bool(sqlite3_stmt*)>& row) {
        Statement s(db_, sql);
        if (!s.ok()) {
            ok = false;
            return;
        }
        int rc = 0;
        while ((rc = sqlite3_step(s.get())) == SQLITE_ROW) {
            if (!row(s.get())) {
                ok = false;
                error = std::string("a row that is not a record in ") + sql;
            }
        }
        ok = ok && rc == SQLITE_DONE;
    };
    each("SELECT ttl, dscp, record FROM config ORDER BY ob", [&](sqlite3_stmt* s) {
        StoredPort p;
        p.ttl = static_cast<uint8_t>(sqlite3_column_int(s, 0));
        p.dscp = static_cast<uint8_t>(sqlite3_column_int(s, 1));
        // Pushed before decoding so that recordOf() can write straight into the stored element; if
        // it refuses the blob, the whole load fails.
        state.ports.push_back(p);
        return recordOf(sqlite3_column_blob(s, 2), sqlite3_column_bytes(s, 2),
                        state.ports.back().cfg);
    });
    each("SELECT record FROM mirror_arp ORDER BY vr, ob", [&](sqlite3_stmt* s) {
        state.records.emplace_back();
        return recordOf(sqlite3_column_blob(s, 0), sqlite3_column_bytes(s, 0),
                        state.records.back());
    });
    each("SELECT record FROM aib_pair ORDER BY vr, ob", [&](sqlite3_stmt* s) {
        state.pairs.emplace_back();
        return recordOf(sqlite3_column_blob(s, 0), sqlite3_column_bytes(s, 0), state.pairs.back());
    });
    each("SELECT kind, id, version, owner, app, request FROM aib_allocation ORDER BY kind, id",
         [&](sqlite3_stmt* s) {
             sim::AibRecord a;
             a.kind = static_cast<uint32_t>(sqlite3_column_int64(s, 0));
             a.id = static_cast<uint32_t>(sqlite3_column_int64(s, 1));
             a.version = static_cast<uint64_t>(sqlite3_column_int64(s, 2));
             a.owner = static_cast<uint32_t>(sqlite3_column_int64(s, 3));
             a.appId = static_cast<uint32_t>(sqlite3_column_int64(s, 4));
             state.allocations.push_back(a);
             return a.kind < 2 && recordOf(sqlite3_column_blob(s, 5), sqlite3_column_bytes(s, 5),
                                           state.allocations.back().request);
         });
    each("SELECT kind, next_version FROM aib_pool", [&](sqlite3_stmt* s) {
        const int64_t kind = sqlite3_column_int64(s, 0);
        // kind indexes the two-element nextVersion, so it is checked as a signed 64-bit value
        // before use.
        if (kind < 0 || kind > 1) {
            return false;
        }
        state.nextVersion[kind] = static_cast<uint64_t>(sqlite3_column_int64(s, 1));
        return true;
    });
    each("SELECT dev, ob, dirs FROM session ORDER BY dev", [&](sqlite3_stmt* s) {
        const unsigned char* dev = sqlite3_column_text(s, 0);
        state.sessions.push_back({dev != nullptr ? reinterpret_cast<const char*>(dev) : "",
                                  static_cast<uint32_t>(sqlite3_column_int64(s, 1)),
                                  static_cast<uint32_t>(sqlite3_column_int64(s, 2))});
        return dev != nullptr;
    });
    if (!ok) {
        // Keeps the more precise bad-row message if there is one. error should be empty on entry,
        // since older text would be kept too.
        if (error.empty()) {
            error = path_ + ": " + dbError(db_);
        }
        return false;
    }
    written_.clear();
    // Goes through tablesOf() rather than the raw columns, so that save() later compares bytes
    // built in the same form.
    for (auto& [table, rows] : tablesOf(state)) {
        for (auto& [key, row] : rows) {
            written_[table][key] = row.bytes;
        }
    }
    return true;
}

// Collects the differences first, then applies them in one transaction, so either all reach the
// file or none do. If one port's ttl goes from 64 to 32 and nothing else differs, a single config
// row is rewritten.
bool StateDb::save(const StoredState& state, std::string& error)
{
    const std::map<std::string, Table> now = tablesOf(state);
    std::vector<std::function<bool()>> writes;
    for (const auto& [table, rows] : now) {
        const auto& before = written_[table];
        for (const auto& [key, row] : rows) {
            const auto was = before.find(key);
            if (was == before.end() || was->second != row.bytes) {
                // row refers into now, which lives until the function returns and so outlasts the
                // closures.
                writes.push_back([this, &row] { return row.write(db_); });
            }
        }
    }
    for (const auto& [table, rows] : written_) {
        const auto found = now.find(table);
        for (const auto& [key, bytes] : rows) {
            // A table that lost its last row is absent from now altogether, hence the test for
            // end() before the key lookup.
            if (found == now.end() || found->second.count(key) == 0) {
                const std::string t = table;
                const std::string k = key;
                writes.push_back([this, t, k] { return erase(db_, t, k); });
            }
        }
    }
    // Counts the planned writes, even if the transaction then fails.
    lastWrites_ = static_cast<uint32_t>(writes.size());
    if (writes.empty()) {
        return true;
    }
    // IMMEDIATE takes the write lock at once, so a competing writer shows up here and not halfway
    // through the rows.
    if (!exec("BEGIN IMMEDIATE", error)) {
        return false;
    }
    for (const auto& write : writes) {
        if (!write()) {
            // The message is fetched before ROLLBACK, which would replace the connection's last
            // error.
            error = path_ + ": " + dbError(db_);
            std::string ignored;
            exec("ROLLBACK", ignored);
            return false;
        }
    }
    // A failed COMMIT can leave the transaction open, and the next BEGIN would then fail, so it is
    // rolled back.
    if (!exec("COMMIT", error)) {
        std::string ignored;
        exec("ROLLBACK", ignored);
        return false;
    }
    // Updated only after the commit: after a failed save the mirror still matches the file, and
    // the next save finds the same differences again.
    written_.clear();
    for (const auto& [table, rows] : now) {
        for (const auto& [key, row] : rows) {
            written_[table][key] = row.bytes;
        }
    }
    return true;
}

}  // namespace erspan_linux
