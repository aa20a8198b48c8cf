// Symbol search speed: a whole search (list, read, parse, page through every row) of a directory of
// generated symbol files, beside the anchor of listing the same directory and reading every file
// whole with one open, read and close each. Cases: symbols_search/<system|anchor>/<files>.
// FFS_BENCH_QUICK=1 runs the smallest size only; --write-symbols DIR N writes the generated files.
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <boost/filesystem.hpp>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "providers/symbols/SymbolProviderAccess.h"
#include "testsupport/RecordingObserver.h"
#include "testsupport/TestSettings.h"
#include <ffsearch/config/IVelaLibrariesSettings.h>
#include <ffsearch/host/ColumnSet.h>
#include <ffsearch/providers/symbols/CSymbolDataProvider.h>

namespace {

// Lcg is a small generator with the same sequence everywhere, so every run measures the same files.
class Lcg {
public:
    explicit Lcg(std::uint64_t seed) : m_state(seed) {}
    // Between gives a number in [low, high].
    int Between(int low, int high) {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return low + static_cast<int>((m_state >> 33) % static_cast<std::uint64_t>(high - low + 1));
    }

private:
    std::uint64_t m_state;
};

std::string Padded(int number) {
    char text[16];
    std::snprintf(text, sizeof(text), "%06d", number);
    return text;
}

// WriteSymbolFiles writes `files` symbol files like a real library's into `dir` + "/sym": header
// lines, ten property lines, a continuation in every seventh file, 5 to 40 pairs of graphic lines,
// CRLF breaks in every fifth file (about 1.4 KB a file). Gives the bytes written.
int64_t WriteSymbolFiles(const std::string& dir, int files) {
    static const char* const kProperties[] = {"Description",  "Value",       "Tolerance", "Package",
                                              "Manufacturer", "Part Number", "Pin Count", "Voltage",
                                              "Power",        "Temp Range"};
    boost::filesystem::create_directories(dir + "/sym");
    Lcg random(1);
    int64_t bytes = 0;
    char line[160];
    for (int f = 0; f < files; ++f) {
        std::vector<std::string> lines = {"V 54", "K 1234 RES" + Padded(f), "F Case", "D 0 0 100 100", "Y 1",
                                          "Z 10"};
        for (const char* property : kProperties)
            lines.push_back(std::string("U 10 20 10 0 3 0 ") + property + "=val" + std::to_string(f) + "_" +
                            std::string(static_cast<size_t>(random.Between(2, 30)), 'x'));
        if (f % 7 == 0) lines.push_back("+ continued" + std::to_string(f));
        for (int j = 0, n = random.Between(5, 40); j < n; ++j) {
            std::snprintf(line, sizeof(line), "L %d %d %d %d 0 1", j, j * 2, j * 3, j * 4);
            lines.push_back(line);
            std::snprintf(line, sizeof(line), "P %d 0 0 0 0 0 0", j);
            lines.push_back(line);
        }
        const char* lineBreak = f % 5 == 0 ? "\r\n" : "\n";
        std::string text;
        for (const std::string& l : lines) text += l + lineBreak;
        const std::string name = "res" + Padded(f) + "." + std::to_string(f % 3 + 1);
        std::ofstream out(dir + "/sym/" + name, std::ios::binary);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + dir + "/sym/" + name);
        bytes += static_cast<int64_t>(text.size());
    }
    return bytes;
}

// SymbolTree is a temporary directory of generated symbol files, removed at exit.
class SymbolTree {
public:
    explicit SymbolTree(int files) {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/ffsbench-XXXXXX";
        if (::mkdtemp(&pattern[0]) == nullptr) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
        m_bytes = WriteSymbolFiles(m_path, files);
    }
    ~SymbolTree() {
        boost::system::error_code ignored;
        boost::filesystem::remove_all(m_path, ignored);
    }
    const std::string& Path() const { return m_path; }
    int64_t Bytes() const { return m_bytes; }

private:
    std::string m_path;
    int64_t m_bytes = 0;
};

const SymbolTree& Tree(int files) {
    static std::map<int, std::unique_ptr<SymbolTree>> trees;
    auto& tree = trees[files];
    if (!tree) tree = std::make_unique<SymbolTree>(files);
    return *tree;
}

// CpuSplit tells how a run's processor time divides between user and kernel mode, per iteration:
// the anchor is nearly all kernel time, so the counters show which side a gap lies on.
class CpuSplit {
public:
    CpuSplit() { ::getrusage(RUSAGE_SELF, &m_start); }
    void Report(benchmark::State& state) const {
        struct rusage end;
        ::getrusage(RUSAGE_SELF, &end);
        const double iterations =
            static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
        state.counters["user_ms"] = Milliseconds(m_start.ru_utime, end.ru_utime) / iterations;
        state.counters["sys_ms"] = Milliseconds(m_start.ru_stime, end.ru_stime) / iterations;
    }

private:
    static double Milliseconds(const timeval& from, const timeval& to) {
        return static_cast<double>(to.tv_sec - from.tv_sec) * 1e3 +
               static_cast<double>(to.tv_usec - from.tv_usec) / 1e3;
    }
    struct rusage m_start;
};

// HeapInUse gives the bytes that malloc has handed out and not yet taken back.
int64_t HeapInUse() {
    const struct mallinfo2 info = ::mallinfo2();
    return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

void SymbolsSystem(benchmark::State& state, int files) {
    const SymbolTree& tree = Tree(files);
    ffstest::TestSettings settings;
    ffstest::RecordingObserver observer;
    int64_t rows = 0;
    int64_t held = 0;
    const CpuSplit cpu;
    for (auto _ : state) {
        // A fresh provider each time, so that what a search holds is measured from nothing. It is of
        // the base class itself, as the central library's provider is in effect: a derived class
        // would read through the extension points.
        FreeFormSearch::CSymbolDataProvider provider(settings);
        ffstest::SymbolProviderAccess::Register(provider, "Bench", tree.Path());
        const bool first = held == 0;
        int64_t before = 0;
        if (first) {
            state.PauseTiming();
            before = HeapInUse();
            state.ResumeTiming();
        }
        rows = 0;
        for (bool more = provider.GetFirst(observer, "Bench"); more;) {
            if (first && rows == 0) {
                state.PauseTiming();
                held = HeapInUse() - before;
                state.ResumeTiming();
            }
            SearchPlugin::CRow row;
            more = provider.GetNext(row);
            ++rows;
        }
        benchmark::DoNotOptimize(rows);
    }
    cpu.Report(state);
    if (rows != files) state.SkipWithError("the search lost rows");
    state.SetBytesProcessed(state.iterations() * tree.Bytes());
    state.counters["held_bytes_per_file"] = static_cast<double>(held) / files;
}

// The anchor: list the directory, then open, read whole into one buffer, and close every file.
void SymbolsAnchor(benchmark::State& state, int files) {
    const SymbolTree& tree = Tree(files);
    const std::string dirPath = tree.Path() + "/sym";
    std::vector<char> buffer(1 << 20);
    int64_t read = 0;
    const CpuSplit cpu;
    for (auto _ : state) {
        int64_t total = 0;
        DIR* dir = ::opendir(dirPath.c_str());
        if (dir == nullptr) throw std::runtime_error("cannot list " + dirPath);
        std::string path;
        while (const dirent* entry = ::readdir(dir)) {
            if (entry->d_name[0] == '.') continue;
            path.assign(dirPath).append("/").append(entry->d_name);
            const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            // One read takes a whole file of the tree; only a file that fills the buffer reads on.
            ssize_t got;
            do {
                got = ::read(fd, buffer.data(), buffer.size());
                if (got > 0) total += got;
            } while (got == static_cast<ssize_t>(buffer.size()) || (got < 0 && errno == EINTR));
            ::close(fd);
        }
        ::closedir(dir);
        benchmark::DoNotOptimize(total);
        read = total;
    }
    cpu.Report(state);
    if (read != tree.Bytes()) state.SkipWithError("the anchor read other bytes than the tree holds");
    state.SetBytesProcessed(state.iterations() * tree.Bytes());
}

}  // namespace

int main(int argc, char** argv) {
    // --write-symbols DIR N: only write the generated files, for the whole-process comparison.
    if (argc == 4 && std::string(argv[1]) == "--write-symbols") {
        std::printf("%lld bytes\n", static_cast<long long>(WriteSymbolFiles(argv[2], std::atoi(argv[3]))));
        return 0;
    }
    const bool quick = std::getenv("FFS_BENCH_QUICK") != nullptr;
    std::vector<int> sizes = {2000, 20000, 200000};
    if (quick) sizes.resize(1);
    for (int files : sizes) {
        const std::string size = std::to_string(files);
        benchmark::RegisterBenchmark(("symbols_search/anchor/" + size).c_str(), SymbolsAnchor, files)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("symbols_search/system/" + size).c_str(), SymbolsSystem, files)
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
