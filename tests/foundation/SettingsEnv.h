#pragma once
// Points the home, configuration and data folders into a fresh temporary
// folder, so the default image folder and "Sys.ini" land there.
#include <string>

#include "support/TempDir.h"

class SettingsEnv {
public:
    SettingsEnv()
        : m_home("HOME", m_dir.str().c_str()),
          m_config("XDG_CONFIG_HOME", m_dir.file("config").c_str()),
          m_data("XDG_DATA_HOME", m_dir.file("data").c_str()),
          m_pictures("XDG_PICTURES_DIR", nullptr)
    {
    }
    const testsupport::TempDir& dir() const { return m_dir; }
    std::string file(const std::string& name) const { return m_dir.file(name); }
    // Where the default image folder goes first.
    std::string pictures() const { return m_dir.file("Pictures/Pagewright"); }

private:
    testsupport::TempDir m_dir;
    testsupport::EnvGuard m_home;
    testsupport::EnvGuard m_config;
    testsupport::EnvGuard m_data;
    testsupport::EnvGuard m_pictures;
};
