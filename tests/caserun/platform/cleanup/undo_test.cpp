// The undo list's rules, on lists of the tests' own: the clean-up's order, its refusal once begun,
// an owner's run (with its own way of undoing) before and after, the waits it gives makings and
// owners, and the steps committed late.
#include "caserun/platform/cleanup/undo.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <optional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using caserun::platform::UndoList;
using caserun::platform::UndoStage;
using caserun::platform::UndoStep;
using caserun::platform::UndoWaits;

// What the steps did, in order; safe from any thread.
class Journal {
public:
    std::function<void()> step(std::string name) {
        return [this, name] { add(name); };
    }
    void add(const std::string& name) {
        std::lock_guard lock(mutex_);
        entries_.push_back(name);
    }
    std::vector<std::string> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> entries_;
};

using Names = std::vector<std::string>;

// A short wait for owners, a long one for makings: a making the test lets commit at once is
// never cut off by a loaded machine.
constexpr UndoWaits kMakingsWaitedFor{50ms, 10s};
// Both short: for the waits that are cut off.
constexpr UndoWaits kShortWaits{50ms, 200ms};

UndoStep listed(UndoList& list, Journal& journal, const std::string& name, UndoStage stage = UndoStage::Restore) {
    auto slot = list.reserve(stage);
    EXPECT_TRUE(slot);
    return slot->commit(journal.step(name));
}

TEST(UndoList, CleanUpEndsProcessesFirstThenRunsTheRestNewestFirstAndOnlyOnce) {
    Journal journal;
    UndoList list;
    UndoStep home = listed(list, journal, "home");
    UndoStep tree = listed(list, journal, "tree", UndoStage::EndProcesses);
    UndoStep guard = listed(list, journal, "guard");
    UndoStep file = listed(list, journal, "file");
    UndoStep later_tree = listed(list, journal, "later tree", UndoStage::EndProcesses);
    UndoStep gone = listed(list, journal, "gone");
    gone.dismiss();

    list.clean_up();
    EXPECT_EQ(journal.entries(), (Names{"later tree", "tree", "file", "guard", "home"}));
    EXPECT_TRUE(list.begun());

    // The steps were the clean-up's: their owners run nothing more, now or at their end.
    guard.run();
    file.run([&] { journal.add("instead"); });
    list.clean_up();
    EXPECT_EQ(journal.entries().size(), 5u);
}

TEST(UndoList, OnceTheCleanUpHasBegunNothingMoreIsReserved) {
    UndoList list;
    EXPECT_FALSE(list.begun());
    list.clean_up();
    EXPECT_FALSE(list.reserve());
    EXPECT_FALSE(list.reserve(UndoStage::EndProcesses));
}

TEST(UndoList, AnOwnersRunTakesTheStepOffTheListAndMayUndoItsOwnWay) {
    Journal journal;
    UndoList list;
    {
        UndoStep ended = listed(list, journal, "ended by its end");
        UndoStep run = listed(list, journal, "run");
        run.run();
        run.run();  // once only
        UndoStep instead = listed(list, journal, "never");
        instead.run([&] { journal.add("its own way"); });
        UndoStep moved = listed(list, journal, "moved");
        UndoStep target = std::move(moved);
        EXPECT_FALSE(moved);
        EXPECT_TRUE(target);
    }
    EXPECT_EQ(journal.entries(), (Names{"run", "its own way", "moved", "ended by its end"}));
    list.clean_up();
    EXPECT_EQ(journal.entries().size(), 4u);
}

// The list's lock is never held while a step runs: a step may ask the list, and a step running
// on its owner's thread does not hold up the clean-up's refusal of new slots.
TEST(UndoList, AStepMayUseTheListWhileItRuns) {
    UndoList list;
    bool saw_begun = false;
    bool could_reserve = true;
    auto slot = list.reserve();
    UndoStep step = slot->commit([&] {
        saw_begun = list.begun();
        could_reserve = list.reserve().has_value();
    });
    list.clean_up();
    EXPECT_TRUE(saw_begun);
    EXPECT_FALSE(could_reserve);
}

// A making under way when the clean-up begins is waited for, also past the owners' wait, and its
// step runs once committed, after the steps that were listed.
TEST(UndoList, AMakingUnderWayIsWaitedForAndItsLateStepRuns) {
    Journal journal;
    UndoList list(kMakingsWaitedFor);
    UndoStep early = listed(list, journal, "early");
    auto slot = list.reserve();
    ASSERT_TRUE(slot);
    std::thread cleaning([&] { list.clean_up(); });
    while (!list.begun()) std::this_thread::yield();
    std::this_thread::sleep_for(kMakingsWaitedFor.owners * 4);
    UndoStep late = slot->commit(journal.step("late"));
    cleaning.join();
    EXPECT_EQ(journal.entries(), (Names{"early", "late"}));
}

// The waits are bounded: a making that never commits, and an owner whose step does not end, keep
// the clean-up no longer than the waits; the clean-up runs the busy owner's step itself.
TEST(UndoList, TheCleanUpGoesOnWithoutMakingsAndOwnersThatDoNotFinish) {
    Journal journal;
    UndoList list(kShortWaits);
    std::optional<caserun::platform::UndoSlot> never = list.reserve();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::promise<void> running;
    auto slot = list.reserve();
    UndoStep busy = slot->commit([&] { journal.add("busy"); });
    std::thread owner([&] {
        busy.run([&] {
            running.set_value();
            released.wait();
            journal.add("owner's own way");
        });
    });
    running.get_future().wait();

    list.clean_up();  // returns though neither the making nor the owner has finished
    EXPECT_EQ(journal.entries(), Names{"busy"});
    release.set_value();
    owner.join();
    EXPECT_EQ(journal.entries(), (Names{"busy", "owner's own way"}));
    never.reset();
}

}  // namespace
