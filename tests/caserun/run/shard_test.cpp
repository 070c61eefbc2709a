// Sharding: the two settings, and the rule that puts every selected case in exactly one shard.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "tests/support/recording_writer.hpp"
#include "caserun/run/report_fan_out.hpp"
#include "caserun/run/run.hpp"
#include "caserun/run/shard.hpp"
#include "caserun/run/shuffle.hpp"
#include "caserun/run/worker.hpp"

namespace {

using caserun::CaseEntry;
using caserun::TestOptions;
using testing_support::Recording;
using testing_support::RecordingWriter;
using Names = std::vector<std::string>;

// Each row gives the two settings as text. An empty error means that reading must succeed, and
// success without a shard means that sharding is off, which happens only when both settings are
// unset. "+5" shows that a leading plus is accepted, and index 4 is the highest that 5 shards
// allow.
TEST(ReadShard, NamesAShardOrSaysWhatIsWrong) {
    const std::optional<std::string> unset;
    // Unset differs from an empty string, which counts as a set but malformed total.
    const struct {
        std::optional<std::string> total, index;
        std::optional<caserun::Shard> shard;
        std::string error;
    } cases[] = {
        {unset, unset, std::nullopt, ""},
        {"1", "0", caserun::Shard{1, 0}, ""},
        {"+5", "4", caserun::Shard{5, 4}, ""},
        {"0", "0", std::nullopt, "TEST_TOTAL_SHARDS is `0`, should be a positive integer."},
        {"two", "0", std::nullopt, "TEST_TOTAL_SHARDS is `two`, should be a positive integer."},
        {"", "0", std::nullopt, "TEST_TOTAL_SHARDS is ``, should be a positive integer."},
        {"2", "2", std::nullopt, "TEST_SHARD_INDEX is `2`, should be a number below TEST_TOTAL_SHARDS (2)."},
        {"2", "-1", std::nullopt, "TEST_SHARD_INDEX is `-1`, should be a number below TEST_TOTAL_SHARDS (2)."},
        {"2", unset, std::nullopt, "TEST_TOTAL_SHARDS is `2`, but TEST_SHARD_INDEX is not set."},
        {unset, "0", std::nullopt, "TEST_SHARD_INDEX is `0`, but TEST_TOTAL_SHARDS is not set."},
    };
    for (const auto& c : cases) {
        const auto read = caserun::read_shard(c.total, c.index);
        const std::string what = c.total.value_or("<unset>") + "/" + c.index.value_or("<unset>");
        // The result holds either an error or an optional shard, so a null pointer here means that
        // the settings were accepted.
        const auto* error = std::get_if<caserun::RunnerError>(&read);
        // One comparison covers both directions: an unexpected error differs from "", and a
        // missing one differs from the expected message.
        EXPECT_EQ(error ? error->message : "", c.error) << what;
        if (error) continue;
        const auto& shard = std::get<std::optional<caserun::Shard>>(read);
        // This has to be an ASSERT, since the checks below dereference the shard.
        ASSERT_EQ(shard.has_value(), c.shard.has_value()) << what;
        if (c.shard) {
            EXPECT_EQ(shard->total, c.shard->total) << what;
            EXPECT_EQ(shard->index, c.shard->index) << what;
        }
    }
}

CaseEntry make_case(std::string name) {
    CaseEntry entry;
    entry.desc.name = std::move(name);
    entry.function = caserun::wrap_case([] {});
    return entry;
}

// Eight names with shared letters, so that short filters and skip values cut out uneven subsets.
// "eta", for one, is also part of beta, zeta and theta.
const std::vector<CaseEntry> kTable = {make_case("alpha"),  make_case("beta"), make_case("gamma"),
                                       make_case("delta"),  make_case("epsilon"), make_case("zeta"),
                                       make_case("eta"), make_case("theta")};

struct ShardRun {
    Names started;  // in start order
    // The count announced by begin, kept apart from the starts so that the two can be checked
    // against each other.
    std::size_t run_start_count = 0;
    std::size_t filtered_out = 0;
};

// Runs the whole table with the given options and reads the outcome back from the recorded events.
// One worker makes the start order repeatable, so it can be compared name by name.
ShardRun run_shard(TestOptions options) {
    options.test_threads = 1;
    auto rec = std::make_shared<Recording>();
    caserun::RunSetup setup;
    setup.make_writer = [rec](std::size_t) { return std::make_unique<RecordingWriter>(rec); };
    const auto verdict = caserun::run_tests(options, kTable, setup);
    EXPECT_TRUE(verdict.ok() && verdict.value());
    ShardRun ran;
    for (const std::string& event : rec->events) {
        if (event.starts_with("start ")) ran.started.push_back(event.substr(6));
        // stoul stops at the first character that isn't a digit, so "begin 3 seed=-" gives 3.
        if (event.starts_with("begin ")) ran.run_start_count = std::stoul(event.substr(6));
    }
    ran.filtered_out = rec->final_tally->filtered_out;
    return ran;
}

// Checks each selection against its own unsharded run. The expected shard is worked out here
// independently, and the counts over all shards must then add up to exactly one run per case.
TEST(Sharding, EverySelectedCaseRunsInExactlyOneShard) {
    const struct {
        std::string what;
        Names filters;
        Names skip;
        std::optional<std::uint64_t> seed;
    } selections[] = {
        {"all", {}, {}, std::nullopt},
        {"filtered", {"a"}, {}, std::nullopt},     // all but epsilon
        {"skipped", {}, {"eta"}, std::nullopt},    // drops beta, zeta, eta and theta
        {"shuffled", {}, {}, 0},
        {"filtered and shuffled", {"t"}, {"zeta"}, 42},
    };
    for (const auto& selection : selections) {
        TestOptions options;
        options.filters = selection.filters;
        options.skip = selection.skip;
        options.shuffle_seed = selection.seed;
        // No shard is set yet, so this run shows the full selection, possibly in shuffled order.
        const Names whole = run_shard(options).started;
        // What the shard rule works on: the selection in table order, before any shuffle.
        Names selected;
        // Walking the table instead of the run's own list undoes the shuffle.
        for (const CaseEntry& entry : kTable)
            if (std::find(whole.begin(), whole.end(), entry.desc.name) != whole.end()) selected.push_back(entry.desc.name);

        // Two of the selections keep only four cases, so with five shards the last one is empty
        // and must still pass.
        for (std::size_t total = 1; total <= 5; ++total) {
            std::map<std::string, int> runs;
            for (std::size_t index = 0; index < total; ++index) {
                const std::string what = selection.what + " " + std::to_string(index) + "/" + std::to_string(total);
                options.shard = caserun::Shard{total, index};
                const ShardRun ran = run_shard(options);

                Names expected;
                std::vector<CaseEntry> kept;
                // Takes every total-th case starting at index. For all eight cases and three
                // shards, shard 1 gets positions 1, 4 and 7: beta, epsilon and theta.
                for (std::size_t position = index; position < selected.size(); position += total) {
                    expected.push_back(selected[position]);
                    kept.push_back(make_case(selected[position]));
                }
                // Shuffling applies within the shard, by the same seeded rule as a whole run.
                if (selection.seed) {
                    caserun::shuffle_cases(kept, *selection.seed);
                    expected.clear();
                    for (const CaseEntry& entry : kept) expected.push_back(entry.desc.name);
                }
                EXPECT_EQ(ran.started, expected) << what;
                EXPECT_EQ(ran.run_start_count, expected.size()) << what;
                // Cases that belong to other shards count as filtered out, just like those a
                // filter removed: shard 1 of 3 over the full table keeps 3 and reports 5.
                EXPECT_EQ(ran.filtered_out, kTable.size() - expected.size()) << what;
                for (const std::string& name : ran.started) ++runs[name];
            }
            std::map<std::string, int> once;
            for (const std::string& name : selected) once[name] = 1;
            // Comparing whole maps catches a case that ran twice, one that ran in no shard, and
            // one that was never selected.
            EXPECT_EQ(runs, once) << selection.what << " over " << total << " shards";
        }
    }
}

TEST(Sharding, ListingListsTheShardsCases) {
    TestOptions options;
    // The total comes first, so this is the second of three shards.
    options.shard = caserun::Shard{3, 1};
    auto rec = std::make_shared<Recording>();
    // list_tests reports through a fan-out instead of making its own writer, so the recorder is
    // handed in directly.
    caserun::ReportFanOut reports(std::make_unique<RecordingWriter>(rec), {});
    ASSERT_TRUE(caserun::list_tests(options, kTable, reports).ok());
    EXPECT_EQ(rec->events, (Names{"listing", "list beta test", "list epsilon test", "list theta test",
                                  "end listing 3/0/0"}));
}

}  // namespace
