#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

// Switches the process to a locale for the scope (scripts/setup generates de_DE.UTF-8).
class ScopedLocale {
public:
    explicit ScopedLocale(const char* name)
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        saved = current ? current : "C";
        ok = std::setlocale(LC_ALL, name) != nullptr;
        EXPECT_TRUE(ok) << "locale " << name << " is missing: run scripts/setup";
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, saved.c_str()); }
    bool ok = false;

private:
    std::string saved;
};
