#include "platform/libdb/ReadSnapshot.h"

#include <sqlite3.h>

#include <utility>

namespace ffsplatform {

ReadSnapshot::ReadSnapshot(SqliteConnection db) : m_db(std::move(db)) {}

bool ReadSnapshot::IsOpen() const {
    return m_db && sqlite3_get_autocommit(m_db.get()) == 0;
}

void ReadSnapshot::Acquire() {
    if (m_holders++ == 0) Begin();
}

void ReadSnapshot::Release() {
    if (m_holders == 0 || --m_holders > 0 || !IsOpen()) return;
    // Every statement is reset after its query, so nothing keeps the commit from ending the read.
    if (sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void ReadSnapshot::Renew() {
    // SQLite rolls a transaction back by itself after some errors (I/O, out of memory); without a
    // new one the holders would go on with a lock per statement and a shifting view of the file.
    if (m_holders > 0 && !IsOpen()) Begin();
}

void ReadSnapshot::Begin() {
    // A deferred BEGIN takes no lock yet: the next query that reads takes the shared lock and keeps
    // it until the commit. Should BEGIN fail, queries still run, each in its own transaction.
    if (m_db && !IsOpen()) sqlite3_exec(m_db.get(), "BEGIN", nullptr, nullptr, nullptr);
}

ReadSnapshotHold::~ReadSnapshotHold() {
    Release();
}

void ReadSnapshotHold::Hold(const std::shared_ptr<ReadSnapshot>& snapshot) {
    if (snapshot == m_snapshot) {
        if (m_snapshot) m_snapshot->Renew();
        return;
    }
    Release();
    if (!snapshot) return;
    m_snapshot = snapshot;
    m_snapshot->Acquire();
}

void ReadSnapshotHold::Release() {
    if (!m_snapshot) return;
    m_snapshot->Release();
    m_snapshot.reset();
}

}  // namespace ffsplatform
