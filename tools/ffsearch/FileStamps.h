#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace ffsearch {

// SFileStamp is one version of a file or folder as stat tells it: a file replaced, written again
// (even in place, at the same size) or a folder whose entries changed differs in one of the fields.
// A path that does not exist is a stamp too (`exists` false), so that its appearing is a change.
struct SFileStamp {
    std::string path;
    bool exists = false;
    unsigned long long device = 0, inode = 0, size = 0;
    long long seconds = 0, nanoseconds = 0;
};

// StampFiles gives the stamps of `paths`, in their order. Only stat calls: no file is read.
std::vector<SFileStamp> StampFiles(const std::vector<std::string>& paths);

// StampEntries appends to `stamps` those of the entries of `folder` ("." and ".." aside), in the
// order in which the folder lists them, each stat looked up from the folder, on several threads
// for many entries; none when the folder does not open (its own stamp tells that). False when
// its listing failed part way.
bool StampEntries(const std::string& folder, std::vector<SFileStamp>& stamps);

// StampSymbolFolder appends to `stamps` those of a symbol partition's folder, of its "sym" folder and
// of the entries of that (StampEntries), the folders first: an entry added after the listing changes
// its folder. False when the listing failed part way.
bool StampSymbolFolder(const std::string& folder, std::vector<SFileStamp>& stamps);

// StampSymbolFolders gives, by folder, the stamps (StampSymbolFolder) of each folder in `symbolLibs`,
// the folder of a library's symbol partitions; a folder whose listing failed is left out.
std::map<std::string, std::vector<SFileStamp>> StampSymbolFolders(const std::string& symbolLibs);

// EncodeStamps gives `stamps` as bytes that StampsHold reads. Paths should be absolute, as the
// stamps are compared from whatever folder a later process runs in.
std::string EncodeStamps(const std::vector<SFileStamp>& stamps);

// StampsHold tells whether every file that `encoded` (from EncodeStamps) names still has its
// stamp; false too when `encoded` is not such bytes. Files of one folder are looked up from that
// folder, on several threads for many files. Only stat calls. The bytes keep the names of the
// files and hashes of their stamps.
bool StampsHold(std::string_view encoded);

}  // namespace ffsearch
