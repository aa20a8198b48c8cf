#pragma once

#include <sqlite3.h>

#include <memory>

#include "platform/libdb/SqliteStatement.h"

namespace ffsplatform {

// ReadSnapshot keeps one read transaction open on a library database connection for as long as it
// has holders (ReadSnapshotHold), so that their queries read one consistent state of the file and
// SQLite takes the file's shared lock once instead of around every statement. The first holder
// begins the transaction with a deferred BEGIN, so the lock is taken by the first query that reads;
// the last holder commits it. While the transaction is open, writers of the file may have to wait.
// It shares ownership of the connection, which stays open while a holder lives. Not thread-safe,
// like its connection.
class ReadSnapshot final {
public:
    explicit ReadSnapshot(SqliteConnection db);
    ReadSnapshot(const ReadSnapshot&) = delete;
    ReadSnapshot& operator=(const ReadSnapshot&) = delete;

    // IsOpen tells whether the connection is inside a transaction now.
    bool IsOpen() const { return m_db && sqlite3_get_autocommit(m_db.get()) == 0; }

private:
    friend class ReadSnapshotHold;

    void Acquire();
    void Release();
    // Renew begins the transaction again when SQLite ended it by itself after an error (I/O, out of
    // memory): without a new one the holders would go on with a lock per statement and a shifting
    // view of the file.
    void Renew() {
        if (m_holders > 0 && !IsOpen()) Begin();
    }
    void Begin();

    SqliteConnection m_db;
    int m_holders = 0;
};

// ReadSnapshotHold is one object's share of a ReadSnapshot. An object calls Hold before each query
// it runs; it holds nothing until the first one, and its destructor gives its share back.
// Not thread-safe.
class ReadSnapshotHold final {
public:
    ReadSnapshotHold() = default;
    ~ReadSnapshotHold();
    ReadSnapshotHold(const ReadSnapshotHold&) = delete;
    ReadSnapshotHold& operator=(const ReadSnapshotHold&) = delete;

    // Hold makes this a holder of `snapshot`, giving back a different snapshot it held before, and
    // makes sure that the snapshot's transaction is open. A null `snapshot` gives back what it held.
    void Hold(const std::shared_ptr<ReadSnapshot>& snapshot) {
        // Every query of a search holds the snapshot it already holds.
        if (snapshot == m_snapshot && m_snapshot)
            m_snapshot->Renew();
        else
            Change(snapshot);
    }
    // Release gives back the snapshot held, if any.
    void Release();

private:
    void Change(const std::shared_ptr<ReadSnapshot>& snapshot);

    std::shared_ptr<ReadSnapshot> m_snapshot;
};

}  // namespace ffsplatform
