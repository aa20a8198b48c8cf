#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>

#include <ffsearch/host/search/Log.h>

namespace tools {
namespace {

struct SinkHolder {
    std::mutex mutex;
    std::shared_ptr<const LogSink> sink;  // guarded by mutex; empty means standard error
};

SinkHolder& TheSink() {
    static SinkHolder* holder = new SinkHolder;  // never destroyed: lines may be logged during exit
    return *holder;
}

const char* LevelName(ELogLevel level) {
    switch (level) {
        case eLogDebug:
            return "debug";
        case eLogInfo:
            return "info";
        case eLogError:
            return "error";
    }
    return "log";
}

// One call writes one line: control characters in the text are written as escapes.
void WriteToStandardError(const std::string& text, ELogLevel level) {
    std::string line = "ffsearch ";
    line += LevelName(level);
    line += ": ";
    for (const char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02x", u);
            line += escape;
        } else {
            line += c;
        }
    }
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace

void doLog(const std::string& text, ELogLevel level) {
    std::shared_ptr<const LogSink> sink;
    {
        SinkHolder& holder = TheSink();
        std::lock_guard<std::mutex> lock(holder.mutex);
        sink = holder.sink;
    }
    // Called outside the lock, so that a sink may log or replace itself.
    if (sink)
        (*sink)(text, level);
    else
        WriteToStandardError(text, level);
}

void SetLogSink(LogSink sink) {
    std::shared_ptr<const LogSink> replacement;
    if (sink) replacement = std::make_shared<const LogSink>(std::move(sink));
    SinkHolder& holder = TheSink();
    std::lock_guard<std::mutex> lock(holder.mutex);
    holder.sink.swap(replacement);
}

}  // namespace tools
