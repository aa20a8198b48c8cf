/*
 * Answers partition queries by running statements that the server's loaded library holds ready.
 * Each call asks the server for the library anew and returns 0 on success, 1 on failure. Output
 * arguments are written only once the whole answer is known, so a failed call leaves them as they
 * were.
 */
#include <boost/filesystem/path.hpp>

#include "platform/libdb/CLibServerImpl.h"
#include <ffsearch/host/libdb/CLibSchemePartition.h>

using ffsplatform::SqliteStatement;
using ffsplatform::StatementRun;
using EStep = SqliteStatement::EStep;

CLibSchemePartition::CLibSchemePartition(CLibServer* server) : m_server(server) {}

CLibSchemePartition::~CLibSchemePartition() = default;

long CLibSchemePartition::GetSchemePartitionListByType(const char* scheme, CStringArray* partitions) {
    CLibServer::Impl* library = m_server != nullptr ? m_server->GetImpl() : nullptr;
    if (library == nullptr || scheme == nullptr || partitions == nullptr) return 1;

    // The id outlives this block, while the run on findScheme ends with it, before the listing
    // starts.
    std::optional<int> schemeId;
    {
        StatementRun run(library->findScheme);
        if (!library->findScheme.Start({scheme})) return 1;
        const EStep step = library->findScheme.Step();
        if (step != EStep::Row) return 1;
        schemeId = library->findScheme.Int(0);
    }
    // A row whose id is null also fails.
    if (!schemeId) return 1;

    std::vector<std::string> names;
    SqliteStatement& list = library->listPartitions;
    StatementRun run(list);
    if (!list.Start({}) || !list.BindInt(1, *schemeId) || !list.BindInt(2, m_partitionType)) return 1;
    EStep step;
    while ((step = list.Step()) == EStep::Row) {
        // Counts the caller's existing entries plus those gathered so far, before one more is
        // taken.
        if (!ffsplatform::FitsArray(static_cast<size_t>(partitions->GetSize()) + names.size())) return 1;
        names.push_back(list.Text(0).value_or(std::string()));
    }
    // The loop also stops on an error; the names read until then are dropped.
    if (step == EStep::Error) return 1;
    for (const std::string& name : names) partitions->Add(CString(name));
    return 0;
}

long CLibSchemePartition::GetFullPartitionName(const char* name, CString* fullPath) {
    CLibServer::Impl* library = m_server != nullptr ? m_server->GetImpl() : nullptr;
    if (library == nullptr || name == nullptr || fullPath == nullptr) return 1;

    SqliteStatement& find = library->findPartitionFile;
    StatementRun run(find);
    if (!find.Start({name}) || find.Step() != EStep::Row) return 1;
    const std::optional<std::string> file = find.Text(0);
    if (!file || file->empty() || file->find('\0') != std::string::npos) return 1;

    // With folder "/lib", "db/caps.pdb" gives "/lib/db/caps.pdb"; an absolute file is returned
    // unchanged.
    const boost::filesystem::path path(*file);
    if (path.is_absolute() || library->folder.empty())
        *fullPath = *file;
    else
        *fullPath = (boost::filesystem::path(library->folder) / path).string();
    return 0;
}

long CLibSchemePartition::GetDefaultSearchSchemeName(CString* name) {
    CLibServer::Impl* library = m_server != nullptr ? m_server->GetImpl() : nullptr;
    if (library == nullptr || name == nullptr) return 1;

    SqliteStatement& find = library->defaultScheme;
    StatementRun run(find);
    if (!find.Start({})) return 1;
    switch (find.Step()) {
        case EStep::Row:
            *name = find.Text(0).value_or(std::string());
            return 0;
        // No default scheme counts as success with an empty name.
        case EStep::Done:
            name->Empty();
            return 0;
        case EStep::Error:
            break;
    }
    return 1;
}
