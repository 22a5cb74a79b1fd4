// Shared main() of every test program: a QApplication on the offscreen platform, run on a machine
// of the tests' own (setUpProcessEnvironment) so that nothing a test does can reach the real
// user's files, nor read the desktop of the machine it runs on.
#include "support/TestEnvironment.h"

#include <QApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <gtest/gtest.h>

namespace {

// The environment is set before any thread runs, and never again: GLib's threads (the dconf
// store's), Qt's and the workers read it, and a variable added or removed can pull the table from
// under one of them. Tests give the program other values through basics/Environment.h, and
// child programs theirs through QProcessEnvironment. Once the application stands, a change ends
// the test program at once, naming the variable, whichever code asked for it.
std::atomic<bool> g_environmentIsSet{false};

template <typename Function> Function* libcFunction(const char* name)
{
    return reinterpret_cast<Function*>(::dlsym(RTLD_NEXT, name));
}

void refuse(const char* call, const char* name)
{
    if (!g_environmentIsSet.load()) {
        return;
    }
    std::fprintf(stderr,
                 "%s(\"%s\") while the tests run: tests change no environment variable once "
                 "threads run (see support/TestMain.cpp)\n",
                 call, name ? name : "");
    std::fflush(stderr);
    std::abort();
}

} // namespace

extern "C" int setenv(const char* name, const char* value, int overwrite) noexcept
{
    refuse("setenv", name);
    return libcFunction<int(const char*, const char*, int)>("setenv")(name, value, overwrite);
}

extern "C" int unsetenv(const char* name) noexcept
{
    refuse("unsetenv", name);
    return libcFunction<int(const char*)>("unsetenv")(name);
}

extern "C" int putenv(char* text) noexcept
{
    refuse("putenv", text);
    return libcFunction<int(char*)>("putenv")(text);
}

extern "C" int clearenv() noexcept
{
    refuse("clearenv", nullptr);
    return libcFunction<int()>("clearenv")();
}

int main(int argc, char** argv)
{
    // Screenshot runs ask for xcb; without an X server they fall back to offscreen and skip.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        (qgetenv("QT_QPA_PLATFORM") == "xcb" && qEnvironmentVariableIsEmpty("DISPLAY"))) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    vantyr::testing::setUpProcessEnvironment();
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    g_environmentIsSet.store(true);
    QApplication::setApplicationName(QStringLiteral("Vantyr"));
    QApplication::setOrganizationName(QStringLiteral("Vantyr"));
    return RUN_ALL_TESTS();
}
