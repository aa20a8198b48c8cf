#pragma once

#include <string>

#include "platform/libdb/PartStream.h"
#include "platform/libdb/ReadSnapshot.h"
#include "platform/libdb/ServerLibrary.h"
#include "platform/libdb/SqliteStatement.h"
#include <ffsearch/host/libdb/CLibServer.h>
#include <ffsearch/host/libdb/LibraryCatalog.h>

// The open central library of a CLibServer: its connection and every statement that the server's
// scheme partition and library part objects run, prepared once when the library loads. Preparing
// them all at load also proves that the file has the library's shape. Owned by the server; the
// objects made on the server reach it through CLibServer::GetImpl on each call, so a second Load
// never leaves them on a closed connection.
struct FFS_PLATFORM_INTERNAL CLibServer::Impl {
    ffsplatform::SqliteConnection db;
    // Folder of the library file, against which relative partition files resolve.
    std::string folder;
    // The read transaction that the library part objects made on the server share: the first part
    // to query begins it, the last one to go commits it. Scheme partition queries run inside it
    // while it is open and in their own transactions otherwise.
    std::shared_ptr<ffsplatform::ReadSnapshot> snapshot;

    // The schemes and partitions, read whole when the library loads; the scheme partition objects
    // answer from it.
    std::shared_ptr<const ILibraryCatalog> catalog;

    // Library parts, each walking its table in part number order from ?1 (the part number first).
    ffsplatform::PartStream partScalars;  // -> label, name, type, description, timestamp
    ffsplatform::PartStream partCells;    // -> cell
    ffsplatform::PartStream partSymbols;  // -> symbol
    ffsplatform::PartStream partModels;   // -> model
    ffsplatform::PartStream partBlocks;   // -> block

    // A library on a server has no connection or statements here: `remote` reads it, and the part
    // objects made on the server read through it.
    std::shared_ptr<ffsplatform::ServerLibrary> remote;

    // Open opens `libraryFile`, reads its catalog and prepares the statements; false for anything but
    // a library.
    bool Open(const char* libraryFile);
    // OpenOnServer opens the library at the server location `text` and reads its catalog; false when
    // `text` names no server location, or (with one line to the log) when the library there fails.
    bool OpenOnServer(const std::string& text);
    // ResetParts lets go of the library part streams' positions, which must not outlive the
    // snapshot they were read in.
    void ResetParts();
};
