/*
 * Opens shared libraries with dlopen and wraps each handle in an object whose destructor closes
 * it. LoadModule copies the current loader's shared_ptr under a lock and loads after releasing it,
 * so a slow load doesn't block other threads and a loader replaced meanwhile stays alive until the
 * call ends. The Module it returns passes lookups to its library and keeps the error text.
 */
#include "platform/ModuleLoader.h"

#include <dlfcn.h>
#include <mutex>

#include "platform/Folders.h"

namespace platform {
namespace {

class DlLibrary : public Module::Library {
public:
    explicit DlLibrary(void* handle) : m_handle(handle) {}
    ~DlLibrary() override { dlclose(m_handle); }
    DlLibrary(const DlLibrary&) = delete;
    DlLibrary& operator=(const DlLibrary&) = delete;

    void* Symbol(const char* name, std::string& error) override
    {
        dlerror();  // a stale text must not be taken for this lookup's
        void* address = dlsym(m_handle, name);
        if (!address) {
            // A symbol can exist with the value null; dlerror then returns null too, and the
            // lookup still counts as failed.
            const char* why = dlerror();
            error = why ? why : std::string(name) + ": symbol has a null address";
        }
        return address;
    }

private:
    void* m_handle;
};

class DlLoader : public ModuleLoader {
public:
    Module Load(const std::string& name) override
    {
        std::string path = name;
        // dlopen would search the system's path for a name without a slash, so "libx.so" with the
        // folder /opt/app becomes "/opt/app/libx.so".
        if (name.find('/') == std::string::npos) {
            const std::string folder = ExecutableFolder();
            if (folder.empty())
                return Module::Failed(name + ": the program's folder is unknown");
            path = folder + "/" + name;
        }
        dlerror();
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            return Module::Failed(why ? why : path + ": cannot be loaded");
        }
        return Module(std::make_unique<DlLibrary>(handle));
    }
};

std::mutex g_lock;
std::shared_ptr<ModuleLoader> g_current;

} // namespace

Module::Module(std::unique_ptr<Library> library) : m_library(std::move(library)) {}

Module Module::Failed(std::string error)
{
    Module failed;
    failed.m_error = std::move(error);
    return failed;
}

void* Module::Symbol(const char* name)
{
    if (!m_library) {
        if (m_error.empty())
            m_error = "no library is loaded";
        return nullptr;
    }
    // DlLibrary writes m_error only on failure, so an earlier text survives a later successful
    // lookup; test the returned pointer instead.
    return m_library->Symbol(name, m_error);
}

std::shared_ptr<ModuleLoader> SystemModuleLoader()
{
    static const std::shared_ptr<ModuleLoader> system = std::make_shared<DlLoader>();
    return system;
}

std::shared_ptr<ModuleLoader> CurrentModuleLoader()
{
    std::lock_guard<std::mutex> guard(g_lock);
    // SystemModuleLoader must not take g_lock, which is already held here.
    return g_current ? g_current : SystemModuleLoader();
}

void SetCurrentModuleLoader(std::shared_ptr<ModuleLoader> loader)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_current = std::move(loader);
}

Module LoadModule(const std::string& name)
{
    return CurrentModuleLoader()->Load(name);
}

} // namespace platform
