#include "platform/libdb/ReadSnapshot.h"

#include <sqlite3.h>

#include <utility>

namespace ffsplatform {

ReadSnapshot::ReadSnapshot(SqliteConnection db) : m_db(std::move(db)) {}

void ReadSnapshot::Acquire() {
    if (m_holders++ == 0) Begin();
}

void ReadSnapshot::Release() {
    if (m_holders == 0 || --m_holders > 0 || !IsOpen()) return;
    // Every statement is reset after its query, so nothing keeps the commit from ending the read.
    if (sqlite3_exec(m_db.get(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void ReadSnapshot::Begin() {
    // A deferred BEGIN takes no lock yet: the next query that reads takes the shared lock and keeps
    // it until the commit. Should BEGIN fail, queries still run, each in its own transaction.
    if (m_db && !IsOpen()) sqlite3_exec(m_db.get(), "BEGIN", nullptr, nullptr, nullptr);
}

ReadSnapshotHold::~ReadSnapshotHold() {
    Release();
}

void ReadSnapshotHold::Change(const std::shared_ptr<ReadSnapshot>& snapshot) {
    if (snapshot == m_snapshot) return;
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
