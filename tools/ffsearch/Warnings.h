#pragma once

#include <cstddef>
#include <mutex>
#include <ostream>
#include <string>

#include "tools/ffsearch/Finding.h"

namespace ffsearch {

// WriteWarnings writes each finding to `err` as one "ffsearch: warning: ..." line.
void WriteWarnings(const CFindings& findings, std::ostream& err);

// CWarningLog sends the host's log to `err` as warnings, in words for people, while it lives. The
// line in which the symbol names cache reports that it could not read the search database is held
// back until Release: the library's own checks usually said already, with the reason, what is wrong
// with that file; otherwise it is written naming the file. Borrows `err`; the log may be written from
// any thread. One object at a time, as the log's sink is process-wide.
class CWarningLog final {
public:
    CWarningLog(std::ostream& err, std::string searchDatabase);
    ~CWarningLog();
    CWarningLog(const CWarningLog&) = delete;
    CWarningLog& operator=(const CWarningLog&) = delete;

    // Release writes the held line, unless `searchDatabaseReported`, and from then on writes such
    // lines as they come.
    void Release(bool searchDatabaseReported);
    // ServerFailed tells whether the log said a fault of a PostgreSQL server.
    bool ServerFailed();

    // Lines gives the number of times the log has written to `err` so far.
    std::size_t Lines() const;

private:
    void Write(const std::string& text);

    std::ostream& m_err;
    const std::string m_searchDatabase;
    mutable std::mutex m_mutex;
    bool m_holding = true;  // guarded by m_mutex, as are m_held, m_lines and m_serverFailed
    bool m_serverFailed = false;
    std::string m_held;
    std::size_t m_lines = 0;
};

}  // namespace ffsearch
