/*
 * Load() gives each caller a library holding its own copy of the named table, so a later Add()
 * does not change one already open. The library's constructor and destructor move the counter that
 * OpenCount() reads.
 */
#include "support/FakeModuleLoader.h"

namespace testsupport {
namespace {

class TableLibrary : public platform::Module::Library {
public:
    TableLibrary(std::string name, FakeModuleLoader::Symbols symbols, std::shared_ptr<std::atomic<int>> open)
        : m_name(std::move(name)), m_symbols(std::move(symbols)), m_open(std::move(open))
    {
        ++*m_open;
    }
    ~TableLibrary() override { --*m_open; }

    void* Symbol(const char* name, std::string& error) override
    {
        const auto it = m_symbols.find(name);
        // An entry added as null fails like an absent one.
        if (it == m_symbols.end() || !it->second) {
            error = m_name + ": undefined symbol: " + name;
            return nullptr;
        }
        return it->second;
    }

private:
    std::string m_name;
    FakeModuleLoader::Symbols m_symbols;
    // Shared with the loader, so a library closed after the loader is gone still has a counter to
    // lower.
    std::shared_ptr<std::atomic<int>> m_open;
};

} // namespace

platform::Module FakeModuleLoader::Load(const std::string& name)
{
    const auto it = m_libraries.find(name);
    if (it == m_libraries.end())
        return platform::Module::Failed(name + ": cannot open shared object file: No such file or directory");
    return platform::Module(std::make_unique<TableLibrary>(name, it->second, m_open));
}

} // namespace testsupport
