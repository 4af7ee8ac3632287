#pragma once
// A loader that serves libraries from tables of functions instead of files, so
// a test can have a library, or one of its entry points, missing without
// building a broken one.
//
//   auto loader = std::make_shared<testsupport::FakeModuleLoader>();
//   loader->Add("libKolt_WMP.so", {{"Kolt_WMP_ScanDevice_Init", testsupport::Entry(&FakeInit)}});
//   testsupport::InstalledModuleLoader installed(loader);
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "platform/ModuleLoader.h"

namespace testsupport {

template <typename Fn>
void* Entry(Fn* function)
{
    return reinterpret_cast<void*>(function);
}

class FakeModuleLoader : public platform::ModuleLoader {
public:
    using Symbols = std::map<std::string, void*>;

    // A name without a table fails to load as a missing file would.
    void Add(const std::string& name, Symbols symbols) { m_libraries[name] = std::move(symbols); }

    platform::Module Load(const std::string& name) override;

    // Libraries handed out and not closed yet.
    int OpenCount() const { return m_open->load(); }

private:
    std::map<std::string, Symbols> m_libraries;
    std::shared_ptr<std::atomic<int>> m_open = std::make_shared<std::atomic<int>>(0);
};

// Makes a loader the current one for the lifetime of the object, then puts
// the one before back.
class InstalledModuleLoader {
public:
    explicit InstalledModuleLoader(std::shared_ptr<platform::ModuleLoader> loader)
        : m_previous(platform::CurrentModuleLoader())
    {
        platform::SetCurrentModuleLoader(std::move(loader));
    }
    ~InstalledModuleLoader() { platform::SetCurrentModuleLoader(m_previous); }
    InstalledModuleLoader(const InstalledModuleLoader&) = delete;
    InstalledModuleLoader& operator=(const InstalledModuleLoader&) = delete;

private:
    std::shared_ptr<platform::ModuleLoader> m_previous;
};

} // namespace testsupport
