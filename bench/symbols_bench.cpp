// Symbol search speed: a whole search (list, read, parse, page through every row) of a directory of
// symbol files, beside the anchor of reading the same files with one read call each.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "testsupport/RecordingObserver.h"
#include "testsupport/TestSettings.h"
#include <ffsearch/config/IVelaLibrariesSettings.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>

namespace {

class BenchProvider final : public FreeFormSearch::CSymbolDataProvider {
public:
    BenchProvider(const FreeFormSearch::IVelaLibrariesSettings& settings, const std::string& path)
        : CSymbolDataProvider(settings) {
        m_dataSources["Bench"].path = path;
        m_dsNames.insert("Bench");
    }
};

// SymbolTree is a directory of `files` symbol files of `lines` property lines each (every fourth
// continued once), or one file of one line of `lineBytes` bytes; removed at exit.
class SymbolTree {
public:
    SymbolTree(int files, int lines, int lineBytes) {
        std::string pattern = "/tmp/ffsbench-XXXXXX";
        if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        boost::filesystem::create_directories(m_path + "/sym");
        for (int f = 0; f < files; ++f) {
            std::string text;
            for (int l = 0; l < lines; ++l) {
                text += "U 0 0 1 2 3 4 Property" + std::to_string(l) + "=" + std::string(lineBytes, 'v');
                text += (l % 4 == 3) ? "\r\n+tail\r\n" : "\r\n";
            }
            const std::string name = "SYM" + std::to_string(100000 + f);
            std::ofstream(m_path + "/sym/" + name, std::ios::binary) << text;
            m_files.push_back(m_path + "/sym/" + name);
            m_bytes += static_cast<int64_t>(text.size());
        }
    }
    ~SymbolTree() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }
    const std::vector<std::string>& Files() const { return m_files; }
    int64_t Bytes() const { return m_bytes; }

private:
    std::string m_path;
    std::vector<std::string> m_files;
    int64_t m_bytes = 0;
};

void SearchAll(benchmark::State& state, const SymbolTree& tree) {
    ffstest::TestSettings settings;
    BenchProvider provider(settings, tree.Path());
    ffstest::RecordingObserver observer;
    for (auto _ : state) {
        int64_t rows = 0;
        for (bool more = provider.GetFirst(observer, "Bench"); more;) {
            SearchPlugin::CRow row;
            more = provider.GetNext(row);
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
    state.SetBytesProcessed(state.iterations() * tree.Bytes());
}

// The anchor: open, fstat, one read into one buffer, close, for each file of the tree.
void ReadAll(benchmark::State& state, const SymbolTree& tree) {
    for (auto _ : state) {
        int64_t total = 0;
        for (const std::string& file : tree.Files()) {
            const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
            struct stat status;
            ::fstat(fd, &status);
            std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(status.st_size) + 1]);
            total += ::read(fd, buffer.get(), static_cast<size_t>(status.st_size));
            ::close(fd);
            benchmark::DoNotOptimize(buffer.get());
        }
        benchmark::DoNotOptimize(total);
    }
    state.SetBytesProcessed(state.iterations() * tree.Bytes());
}

const SymbolTree& ManyFiles(int files) {
    static std::map<int, std::unique_ptr<SymbolTree>> trees;
    auto& tree = trees[files];
    if (!tree) tree = std::make_unique<SymbolTree>(files, 40, 24);
    return *tree;
}

const SymbolTree& OneLongLine() {
    static SymbolTree tree(1, 1, 8 << 20);
    return tree;
}

void BM_Search_ManyFiles(benchmark::State& state) {
    SearchAll(state, ManyFiles(static_cast<int>(state.range(0))));
}
void BM_Anchor_ReadManyFiles(benchmark::State& state) {
    ReadAll(state, ManyFiles(static_cast<int>(state.range(0))));
}
void BM_Search_OneLongLine(benchmark::State& state) {
    SearchAll(state, OneLongLine());
}
void BM_Anchor_ReadOneLongLine(benchmark::State& state) {
    ReadAll(state, OneLongLine());
}

BENCHMARK(BM_Anchor_ReadManyFiles)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_ManyFiles)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Anchor_ReadOneLongLine)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Search_OneLongLine)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
