#include "addons/addons_folder_lock.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "addons/addon_journal.h"
#include "base/stop_request.h"
#include "log_capture.h"
#include "temp_dir.h"

namespace veltro {
namespace {

namespace fs = std::filesystem;
using test::readFile;
using test::writeFile;

// A writer in a process of its own: it takes the folder's lock, begins an update of Foo
// and writes the new version, says so on `ready`, and commits when `go` has a byte (or
// is killed before).
class OtherProcess {
  public:
    explicit OtherProcess(const fs::path& addons) {
        if (::pipe(m_ready) != 0 || ::pipe(m_go) != 0) return;
        m_pid = ::fork();
        if (m_pid != 0) {
            ::close(m_ready[1]);
            ::close(m_go[0]);
            return;
        }
        auto lock = AddonsFolderLock::acquire(addons.string());
        auto journal = AddonJournal::begin(addons.string(), {"Foo"}, {(addons / "Foo").string()});
        if (!lock || !journal) ::_exit(1);
        writeFile(addons / "Foo/Foo.toc", "## Title: new\n");
        char byte = 1;
        if (::write(m_ready[1], &byte, 1) != 1 || ::read(m_go[0], &byte, 1) != 1) ::_exit(2);
        journal->commit();
        ::_exit(0);
    }
    ~OtherProcess() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
    }
    bool waitReady() {
        char byte = 0;
        return m_pid > 0 && ::read(m_ready[0], &byte, 1) == 1;
    }
    // Lets it commit; answers its exit status.
    int commit() {
        char byte = 1;
        if (::write(m_go[1], &byte, 1) != 1) return -1;
        return reap();
    }
    void kill() {
        ::kill(m_pid, SIGKILL);
        (void)reap();
    }

  private:
    int reap() {
        int status = 0;
        ::waitpid(std::exchange(m_pid, -1), &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    pid_t m_pid = -1;
    int m_ready[2] = {-1, -1};
    int m_go[2] = {-1, -1};
};

class FolderLock : public ::testing::Test {
  protected:
    // What a writer on another thread gets without waiting.
    std::expected<AddonsFolderLock, Error> fromOtherThread() {
        return std::async(std::launch::async,
                          [this] { return AddonsFolderLock::tryAcquire(addons.string()); })
            .get();
    }
    void SetUp() override { writeFile(addons / "Foo/Foo.toc", "## Title: old\n"); }
    void TearDown() override { clearStopRequest(); }
    test::TempDir dir;
    fs::path addons = dir / "AddOns";
    fs::path lockFile = addons / std::string(AddonsFolderLock::kFileName);
    test::LogCapture log;
};

TEST_F(FolderLock, OneHolderAtATimeAndNoFileLeftAfterwards) {
    {
        auto held = AddonsFolderLock::acquire(addons.string());
        ASSERT_TRUE(held.has_value()) << held.error().text();
        EXPECT_TRUE(fs::exists(lockFile));
        auto second = fromOtherThread();
        ASSERT_FALSE(second.has_value());
        EXPECT_TRUE(AddonsFolderLock::isBusy(second.error()));
    }
    EXPECT_FALSE(fs::exists(lockFile));
    EXPECT_TRUE(fromOtherThread().has_value());
}

TEST_F(FolderLock, TheHoldingThreadTakesItAgainWithoutLettingGo) {
    auto outer = AddonsFolderLock::acquire(addons.string());
    ASSERT_TRUE(outer.has_value());
    {
        auto inner = AddonsFolderLock::acquire((addons / ".").string());
        ASSERT_TRUE(inner.has_value()) << inner.error().text();
    }
    EXPECT_TRUE(fs::exists(lockFile));
    EXPECT_FALSE(fromOtherThread().has_value());
}

TEST_F(FolderLock, AFolderDeletedAndMadeAgainUnderAHolderGetsOneNewHolder) {
    auto first = AddonsFolderLock::acquire(addons.string());
    ASSERT_TRUE(first.has_value());
    fs::remove_all(addons);  // what "删除所有插件和插件配置" does while holding it
    fs::create_directories(addons);
    // Another writer takes the new folder's lock and keeps it until told.
    std::promise<bool> taken;
    std::promise<void> letGo;
    std::thread other([&] {
        auto second = AddonsFolderLock::tryAcquire(addons.string());
        taken.set_value(second.has_value());
        letGo.get_future().wait();
    });
    EXPECT_TRUE(taken.get_future().get());
    // The first holder lets go: the second's file stays, and it still excludes a third.
    { auto gone = std::move(*first); }
    EXPECT_TRUE(fs::exists(lockFile));
    EXPECT_FALSE(fromOtherThread().has_value());
    letGo.set_value();
    other.join();
}

TEST_F(FolderLock, NothingIsBegunAfterAStopRequest) {
    requestStop(SIGTERM);
    auto lock = AddonsFolderLock::acquire(addons.string());
    ASSERT_FALSE(lock.has_value());
    EXPECT_EQ(lock.error(), stoppedError());
    EXPECT_FALSE(fs::exists(lockFile));
}

TEST_F(FolderLock, ARepairWaitsForAnotherProgramsUpdateAndLeavesItWhole) {
    OtherProcess other(addons);
    ASSERT_TRUE(other.waitReady());
    std::thread repair([this] { recoverInterruptedExtractions(addons.string()); });
    // The repair has found the lock taken and waits: only now may the other one finish.
    const bool waited = log.waitFor("waiting for another writer of " + addons.string());
    EXPECT_EQ(readFile(addons / "Foo/Foo.toc"), "## Title: new\n");
    EXPECT_EQ(other.commit(), 0);
    repair.join();
    EXPECT_TRUE(waited);
    EXPECT_EQ(readFile(addons / "Foo/Foo.toc"), "## Title: new\n");
    EXPECT_TRUE(log.waitFor(addons.string() + " is free again"));
    for (const auto& e : fs::directory_iterator(addons)) EXPECT_EQ(e.path().filename(), "Foo");
}

TEST_F(FolderLock, AKilledWritersJournalIsRepairedOnceItsLockIsFree) {
    OtherProcess other(addons);
    ASSERT_TRUE(other.waitReady());
    other.kill();
    recoverInterruptedExtractions(addons.string());
    EXPECT_EQ(readFile(addons / "Foo/Foo.toc"), "## Title: old\n");
    for (const auto& e : fs::directory_iterator(addons)) EXPECT_EQ(e.path().filename(), "Foo");
}

}  // namespace
}  // namespace veltro
