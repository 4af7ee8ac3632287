#pragma once
// Shared libraries the program loads at run time (the recording engine, the
// camera module). A library is looked for by file name in the program's own
// folder, never along the system's search path, so the one shipped beside the
// program is the one used. Tests install a loader that serves tables of
// functions instead of files.
#include <memory>
#include <string>
#include <type_traits>

namespace platform {

// One open library, closed when the object goes (or is moved over). Movable,
// not copyable. Functions looked up in it are valid only while it is open.
// Any thread; one object is used by one thread at a time.
class Module {
public:
    // What a loader puts behind a Module; its destructor closes the library.
    class Library {
    public:
        virtual ~Library() = default;
        // The symbol's address; nullptr, with the reason in error, when the
        // library has no such symbol.
        virtual void* Symbol(const char* name, std::string& error) = 0;
    };

    Module() = default;  // nothing loaded
    explicit Module(std::unique_ptr<Library> library);
    // A load that failed, with the loader's reason.
    static Module Failed(std::string error);

    bool IsLoaded() const { return m_library != nullptr; }
    explicit operator bool() const { return IsLoaded(); }

    // nullptr when the symbol is missing or nothing is loaded; Error() says why.
    void* Symbol(const char* name);

    // The symbol as a pointer to function of type Fn (a function pointer type).
    template <typename Fn>
    Fn Function(const char* name)
    {
        static_assert(std::is_pointer_v<Fn> && std::is_function_v<std::remove_pointer_t<Fn>>,
                      "Fn must be a pointer to function");
        return reinterpret_cast<Fn>(Symbol(name));
    }

    // The loader's text for the failed load or the last failed lookup
    // (dlerror's, naming the file or symbol); empty when nothing failed.
    const std::string& Error() const { return m_error; }

private:
    std::unique_ptr<Library> m_library;
    std::string m_error;
};

class ModuleLoader {
public:
    virtual ~ModuleLoader() = default;
    // Opens a library: a bare file name in the program's folder, a name with
    // a '/' as the path it is. Every symbol is bound at once and none is
    // offered to other libraries. Failure gives a Module that is not loaded.
    virtual Module Load(const std::string& name) = 0;
};

// dlopen on the system's files.
std::shared_ptr<ModuleLoader> SystemModuleLoader();

// The loader every load from now on uses: the system's unless one was
// installed. Libraries already open stay with the loader that opened them.
std::shared_ptr<ModuleLoader> CurrentModuleLoader();
// Installs a loader (nullptr restores the system's).
void SetCurrentModuleLoader(std::shared_ptr<ModuleLoader> loader);

// CurrentModuleLoader()->Load(name).
Module LoadModule(const std::string& name);

} // namespace platform
