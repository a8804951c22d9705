/*
 * Trace settings are parsed from a text spec and from the environment, and compared with
 * configurations built by hand. The table also checks the announcement made from each parsed
 * result, so parsing and wording are tested on the same input. A spec that turns tracing off must
 * equal a default TraceConfig and announce nothing.
 */
#include "korvid/util/trace.h"

#include <gtest/gtest.h>

#include "support/scoped_env.h"

namespace korvid {
namespace {

TraceConfig cats(std::initializer_list<const char*> names) {
  TraceConfig c;
  for (auto* n : names) c.categories.insert(n);
  return c;
}

// The names stay in the set beside the flag, as parsing "book,tape,all" is expected to keep them.
TraceConfig all_with(std::initializer_list<const char*> names) {
  TraceConfig c = cats(names);
  c.all = true;
  return c;
}

struct SpecCase {
  const char* spec;
  TraceConfig expected;
  const char* announce;
};

TEST(ParseTraceSpec, Table) {
  // An "off" or "0" piece cancels the whole spec wherever it stands, even with "all" after it.
  // Names are lower-cased, merged when repeated and announced in sorted order. The "Feed" literal
  // is split because its F would otherwise be read as part of the hex escape before it.
  const SpecCase cases[] = {
      {"", {}, ""},
      {" , ,\t,", {}, ""},
      {"all", all_with({}), "trace: on (all categories)"},
      {"ALL", all_with({}), "trace: on (all categories)"},
      {"  all  ", all_with({}), "trace: on (all categories)"},
      {"*", all_with({}), "trace: on (all categories)"},
      {"Book,book,BOOK", cats({"book"}), "trace: on (book)"},
      {"book,off", {}, ""},
      {"0,book", {}, ""},
      {"none", {}, ""},
      {"book, off ,tape,all", {}, ""},
      {"book,tape,all", all_with({"book", "tape"}), "trace: on (all categories)"},
      {"tape,book", cats({"book", "tape"}), "trace: on (book,tape)"},
      {"book,feed", cats({"book", "feed"}), "trace: on (book,feed)"},
      // Unicode white space around a piece is trimmed; non-ASCII letters keep their case.
      {"\xC2\xA0"
       "Feed\xE2\x80\x83",
       cats({"feed"}), "trace: on (feed)"},
      {"\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0", cats({"\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0"}),
       "trace: on (\xD0\x9A\xD0\xBD\xD0\xB8\xD0\xB3\xD0\xB0)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.spec);
    TraceConfig got = parse_trace_spec(c.spec);
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(trace_announce_text(got), c.announce);
  }
}

TEST(TraceConfigFromEnv, AbsentAndInvalidUtf8AreOff) {
  struct Row {
    const char* value;
    // One invalid byte rejects the whole value, including the good "book" before it.
    TraceConfig want;
  } rows[] = {{nullptr, TraceConfig{}}, {"book,\xFF\xFE", TraceConfig{}}, {"book", cats({"book"})}};
  for (const auto& r : rows) {
    testing::ScopedEnv env("ZELK_TRACE", r.value);
    EXPECT_EQ(trace_config_from_env(), r.want) << (r.value ? r.value : "(unset)");
  }
}

}  // namespace
}  // namespace korvid
