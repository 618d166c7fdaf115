// The engine runs on the main thread, as in the program; the tests run on a thread of
// their own and reach the engine the way the program's threads do.
#include "engine_fixture.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The engine's sandbox refuses to run as root; elsewhere it stays on.
    if (::geteuid() == 0) ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);

    auto engine = veltro::ui::Engine::start({});
    if (!engine) {
        fprintf(stderr, "%s\n", engine.error().text().c_str());
        return 1;
    }
    veltro::test::setEngine(engine->get());
    int result = 1;
    std::thread tests([&] {
        result = RUN_ALL_TESTS();
        (*engine)->quit(0);
    });
    (*engine)->run();
    tests.join();
    engine->reset();
    return result;
}
