// 25 cases for two tools nobody here wrote, jq and sqlite3, on the installed package alone.
#include <chrono>
#include <cstdlib>
#include <source_location>
#include <string>

#include <caserun/check.hpp>
#include <caserun/cli.hpp>
#include <caserun/fixture.hpp>
#include <caserun/register.hpp>
#include <caserun/skip.hpp>
#include <caserun/table_cases.hpp>

using namespace std::chrono_literals;

// Runs a tool that must succeed, through the case's folder when given (a failing case keeps the
// run there); a failure points at the line that called it.
caserun::RunResult ok(const caserun::Run& run, caserun::CaseFolder* folder = nullptr,
                      std::source_location where = std::source_location::current()) {
    // The trace lives until the function returns, so it spans both the run and the check on its
    // result.
    const caserun::Trace trace("running " + run.label(), where);
    // The caller's run is const, so the limit goes on a copy. A case that expects a failure or
    // needs another limit calls run directly instead.
    const caserun::Run limited = caserun::Run(run).time_limit(10s);
    caserun::RunResult result = folder ? folder->run(limited, where) : caserun::run(limited, where);
    CASERUN_CHECK(result.success()) << "exit code " << result.exit_code << ", standard error: " << result.err;
    return result;
}

struct Filter { const char *name, *filter, *input, *out; };
// Expected output ends in a line feed because jq writes one after each value. In "select" only ana
// passes, as 31 > 30 and 27 is not; "keys" come back sorted, so b, a in the input gives a, b.
const Filter filters[] = {
    {"field", ".name", R"({"name":"ana"})", "\"ana\"\n"},
    {"length", "length", "[1,2,3]", "3\n"},
    {"map", "map(. * 2)", "[1,2]", "[2,4]\n"},
    {"select", ".[] | select(.age > 30) | .name", R"([{"name":"ana","age":31},{"name":"bo","age":27}])", "\"ana\"\n"},
    {"keys", "keys", R"({"b":1,"a":2})", "[\"a\",\"b\"]\n"},
    {"add", "add", R"(["a","b"])", "\"ab\"\n"},
    {"missing field", ".nope", "{}", "null\n"},
};
// With -c jq prints each value on one line, which is the form the table holds: [2,4] and not an
// indented array.
CASERUN_TABLE(jq_filters, filters, caserun::tags("jq")) {
    CASERUN_CHECK_EQ(ok(caserun::Run("jq", {"-c", row.filter}).stdin_text(row.input)).out, row.out);
}

struct Query { const char *name, *sql, *out; };
// JSON paths count from 0, so $.a[1] of [1,2] is 2. In "grouping" the value 1 occurs twice and 2
// once, giving 1|2 and 2|1.
const Query queries[] = {
    {"arithmetic", "SELECT 6 * 7;", "42\n"},
    {"text", "SELECT upper('ab') || length('xyz');", "AB3\n"},
    {"json", R"(SELECT json_extract('{"a":[1,2]}', '$.a[1]');)", "2\n"},
    {"grouping", "WITH t(x) AS (VALUES (1), (1), (2)) SELECT x, count(*) FROM t GROUP BY x;", "1|2\n2|1\n"},
    {"null", "SELECT NULL IS NULL;", "1\n"},
};
CASERUN_TABLE(sqlite_queries, queries, caserun::tags("sqlite")) {
    CASERUN_CHECK_EQ(ok(caserun::Run("sqlite3", {":memory:"}).stdin_text(row.sql)).out, row.out);
}

// A database and a JSON file in the case's own folder, made before each case and removed after.
struct Shop {
    Shop() {
        folder.write("people.json", R"([{"name":"ana","age":31},{"name":"bo","age":27}])");
        folder.write("schema.sql", "CREATE TABLE people(name TEXT, age INT);\n"
                                   "INSERT INTO people VALUES ('ana', 31), ('bo', 27);\n");
        // The folder member is built before this body runs, so the files can be written here.
        // sqlite3 creates shop.db while it reads the schema from standard input; without this step
        // the cases would find no people table.
        CASERUN_CHECK(folder.run(caserun::Run("sqlite3", {db()}).stdin_file(folder.path("schema.sql"))).success());
    }
    std::string db() const { return folder.path("shop.db"); }
    caserun::CaseFolder folder;
};

CASERUN_FIXTURE_CASE(Shop, shop_counts_people) {
    CASERUN_CHECK_EQ(ok(caserun::Run("sqlite3", {db(), "SELECT count(*) FROM people;"}), &folder).out, "2\n");
}

CASERUN_FIXTURE_CASE(Shop, shop_exports_json_to_jq) {
    // The rows reach jq as a JSON array of objects, which .[].name walks. ORDER BY fixes the order
    // that the expected text relies on.
    const auto rows = ok(caserun::Run("sqlite3", {"-json", db(), "SELECT name FROM people ORDER BY name;"}), &folder);
    CASERUN_CHECK_EQ(ok(caserun::Run("jq", {"-r", ".[].name"}).stdin_text(rows.out), &folder).out, "ana\nbo\n");
}

CASERUN_FIXTURE_CASE(Shop, shop_reads_its_json_file) {
    // people.json is a relative name, so the working directory must be the folder. The raw string
    // needs its own delimiter because the filter contains )" itself.
    const auto listed = ok(caserun::Run("jq", {"-r", R"jq(.[] | "\(.name) \(.age)")jq", "people.json"})
                               .working_dir(folder.path()), &folder);
    CASERUN_CHECK_EQ(listed.out, "ana 31\nbo 27\n");
}

CASERUN_FIXTURE_CASE(Shop, shop_names_a_missing_column) {
    // Calls the folder's run and not ok, which would fail the case on the non-zero exit code this
    // one wants.
    const auto failed = folder.run(caserun::Run("sqlite3", {db(), "SELECT nope FROM people;"}));
    CASERUN_CHECK_NE(failed.exit_code, 0u) << "sqlite3 accepted an unknown column";
    CASERUN_CHECK_CONTAINS(failed.err, "no such column: nope");
}

// The folder's path varies from run to run: the golden file holds <folder> in its place.
CASERUN_FIXTURE_CASE(Shop, shop_shows_its_schema) {
    const auto shown = ok(caserun::Run("sqlite3", {db()}).stdin_text(".schema\n.databases\n"), &folder);
    CASERUN_CHECK_GOLDEN(shown.out, "golden/schema.txt", [this](std::string text) {
        // Each pass replaces one occurrence and searches again from the start, until none is left.
        for (auto at = text.find(folder.path()); at != std::string::npos; at = text.find(folder.path()))
            text.replace(at, folder.path().size(), "<folder>");
        return text;
    });
}

CASERUN_CASE(jq_pretty_prints) {
    // Sorted keys put "a" before "b" although the input has them the other way round.
    const auto pretty = ok(caserun::Run("jq", {"--sort-keys", "."}).stdin_text(R"({"b":[1,{"c":null}],"a":"x"})"));
    CASERUN_CHECK_GOLDEN(pretty.out, "golden/pretty.json");
}

CASERUN_CASE(jq_reads_its_environment) {
    // With -n jq does not read its input. A variable missing from env reads as null and is no
    // error, so the removed HOME shows up as null.
    const auto read = ok(caserun::Run("jq", {"-nc", "[env.GREETING, env.HOME]"})
                             .set_env("GREETING", "hello")
                             .remove_env("HOME"));
    CASERUN_CHECK_EQ(read.out, "[\"hello\",null]\n");
}

CASERUN_CASE(jq_takes_arguments) {
    CASERUN_CHECK_EQ(ok(caserun::Run("jq", {"-rn", "--arg", "who", "ana", R"jq("hi \($who)")jq"})).out, "hi ana\n");
}

CASERUN_CASE(jq_rejects_unfinished_json) {
    const auto failed = caserun::run(caserun::Run("jq", {"."}).stdin_text(R"({"a":)"));
    CASERUN_CHECK_NE(failed.exit_code, 0u);
    CASERUN_CHECK_MATCHES(failed.err, R"(^parse error: .* at line \d+, column \d+\n$)");
}

// jq has no trailing commas; the case says so by failing as expected.
CASERUN_CASE(jq_accepts_trailing_commas, caserun::expect_failure("Expected another array element")) {
    // The check inside ok is what fails; it adds jq's standard error to its message, which is
    // where the expected text can appear.
    ok(caserun::Run("jq", {"."}).stdin_text("[1,2,]"));
}

CASERUN_CASE(sqlite_reads_a_server_database) {
    const char* url = std::getenv("SHOP_DATABASE_URL");
    // This has to leave the case, since the null pointer would otherwise become an argument of the
    // run below.
    if (url == nullptr) caserun::skip("SHOP_DATABASE_URL is not set");
    ok(caserun::Run("sqlite3", {url, "SELECT 1;"}));
}

// A runaway filter is ended at its time limit.
CASERUN_CASE(jq_runaway_is_ended, caserun::tags("slow")) {
    // last must go through all 10^12 numbers before it prints one, so the one-second limit comes
    // first. ok would not do here: it sets ten seconds and demands success.
    const auto runaway = caserun::run(caserun::Run("jq", {"-n", "last(range(1e12))"}).time_limit(1s));
    CASERUN_CHECK(runaway.timed_out) << "jq ended on its own: " << runaway.out;
}

CASERUN_CASE(sqlite_counts_two_million, caserun::tags("slow")) {
    // The recursion stops once x is 2000000, as the row 1999999 still adds one more. The sum is
    // 2000000 * 2000001 / 2 = 2000001000000. The query has to finish within the ten seconds ok
    // allows.
    const auto counted = ok(caserun::Run("sqlite3", {":memory:"}).stdin_text(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 2000000) "
        "SELECT count(*), sum(x) FROM c;"));
    CASERUN_CHECK_EQ(counted.out, "2000000|2000001000000\n");
}
