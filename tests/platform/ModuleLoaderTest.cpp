/*
 * Checks where libraries are looked for, what a failed load or lookup leaves in Error, and when a
 * library is closed. The first tests load real files through the system's loader. The last one
 * installs a fake loader that counts open libraries, so the effect of moving and destroying Module
 * objects can be read from that count.
 */
#include <gtest/gtest.h>

#include <gnu/libc-version.h>

#include "platform/Folders.h"
#include "platform/ModuleLoader.h"
#include "support/FakeModuleLoader.h"
#include "support/TempDir.h"

namespace {

int Seven()
{
    return 7;
}

} // namespace

TEST(ModuleLoader, FailedLoadsKeepTheReasonNamingTheFile)
{
    testsupport::TempDir dir;
    testsupport::WriteFileBytes(dir.file("libNotElf.so"), "not a library\n");
    struct Case { const char* name; std::string request; std::string named; };
    const Case cases[] = {
        {"bare name, not in the program's folder", "libNoSuchModule.so",
         platform::ExecutableFolder() + "/libNoSuchModule.so"},
        // On the system's search path, but only the program's folder counts.
        {"system library by bare name", "libc.so.6", platform::ExecutableFolder() + "/libc.so.6"},
        {"missing path", dir.file("libMissing.so"), dir.file("libMissing.so")},
        {"a file that is no library", dir.file("libNotElf.so"), dir.file("libNotElf.so")},
    };
    for (const Case& c : cases) {
        platform::Module module = platform::SystemModuleLoader()->Load(c.request);
        EXPECT_FALSE(module.IsLoaded()) << c.name;
        EXPECT_NE(module.Error().find(c.named), std::string::npos) << c.name << ": " << module.Error();
        // A module that failed to load can still be asked for symbols and gives null.
        EXPECT_EQ(module.Symbol("anything"), nullptr) << c.name;
    }
}

TEST(ModuleLoader, LoadsByPathAndLooksUpTypedFunctions)
{
    // A function from the C library leads to the folder of the copy this process already uses, so
    // the test needs no fixed system path.
    const std::string folder = platform::ModuleFolderOf(reinterpret_cast<const void*>(&gnu_get_libc_version));
    ASSERT_FALSE(folder.empty());
    platform::Module libc = platform::SystemModuleLoader()->Load(folder + "/libc.so.6");
    ASSERT_TRUE(libc.IsLoaded()) << libc.Error();
    const auto version = libc.Function<const char* (*)()>("gnu_get_libc_version");
    ASSERT_NE(version, nullptr) << libc.Error();
    EXPECT_STREQ(version(), gnu_get_libc_version());
    EXPECT_TRUE(libc.Error().empty());

    EXPECT_EQ(libc.Function<int (*)()>("lumicor_no_such_symbol"), nullptr);
    EXPECT_NE(libc.Error().find("lumicor_no_such_symbol"), std::string::npos) << libc.Error();
}

TEST(ModuleLoader, InstalledLoaderServesUntilRemovedAndLibrariesCloseOnce)
{
    auto fake = std::make_shared<testsupport::FakeModuleLoader>();
    fake->Add("libSeven.so", {{"Seven", testsupport::Entry(&Seven)}});
    {
        // Declared before the modules, so it is destroyed after them and they close while the fake
        // loader is still installed.
        testsupport::InstalledModuleLoader installed(fake);
        platform::Module first = platform::LoadModule("libSeven.so");
        ASSERT_TRUE(first.IsLoaded()) << first.Error();
        EXPECT_EQ(first.Function<int (*)()>("Seven")(), 7);

        // Moving hands the open library over, so the count stays at 1. Assigning second below
        // closes the one held before, taking 2 back to 1, and the end of the block closes the
        // last.
        platform::Module moved = std::move(first);
        EXPECT_FALSE(first.IsLoaded());
        EXPECT_EQ(fake->OpenCount(), 1);
        platform::Module second = platform::LoadModule("libSeven.so");
        EXPECT_EQ(fake->OpenCount(), 2);
        moved = std::move(second);  // closes the one it held
        EXPECT_EQ(fake->OpenCount(), 1);
    }
    EXPECT_EQ(fake->OpenCount(), 0);
    EXPECT_FALSE(platform::LoadModule("libSeven.so").IsLoaded());  // the system's loader again
}
