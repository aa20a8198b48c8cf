#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <ffsearch/config/IVelaLibrariesSettings.h>

namespace ffsfuzz {

// CFuzzSettings is a settings object that names `file` as the configuration file and maps every
// property to a column of its own name.
class CFuzzSettings final : public FreeFormSearch::IVelaLibrariesSettings {
public:
    explicit CFuzzSettings(std::string file = {}) : m_file(std::move(file)) {}
    std::string GetPropertyColumnName(const std::string& property) const override { return property; }
    std::set<std::string> GetSettingsColumns() const override { return {}; }
    std::string GetConfigurationFilePath() const override { return m_file; }
    std::set<std::string> GetDataSourcePropertyNames(const std::string&, const std::string&) const override {
        return {};
    }

private:
    std::string m_file;
};

// Require aborts with `what` on standard error when `condition` is false.
void Require(bool condition, const char* what);

// InputFile writes the input to the file `name` in this process's own temporary folder (made on
// first use, removed at exit) and gives its path; the file is replaced by the next input.
std::string InputFile(const std::string& name, const std::uint8_t* data, std::size_t size);

// Chunks cuts the input into texts, each a length byte followed by up to that many bytes.
std::vector<std::string> Chunks(const std::uint8_t* data, std::size_t size);

// QuietLog drops the system's log lines for the rest of the process: fuzzing makes many.
void QuietLog();

}  // namespace ffsfuzz
