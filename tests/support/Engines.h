#pragma once
// The two engines a test runs on: the SQLite file, and a fresh database on
// the test process's own PostgreSQL server (PgServer::Shared).
#include <gtest/gtest.h>

#include <string>
#include <tuple>

enum class EngineKind { Sqlite, Server };

inline std::string NameOf(EngineKind engine) {
  return engine == EngineKind::Server ? "Server" : "Sqlite";
}
inline std::string EngineName(const ::testing::TestParamInfo<EngineKind>& info) {
  return NameOf(info.param);
}
inline void PrintTo(EngineKind engine, std::ostream* out) { *out << NameOf(engine); }

// A test of a fixture whose parameter is the engine, on both.
#define DV_ON_BOTH_ENGINES(fixture)          \
  INSTANTIATE_TEST_SUITE_P(Engines, fixture, \
                           ::testing::Values(EngineKind::Sqlite, EngineKind::Server), EngineName)

// A test of a fixture whose parameter is (engine, case), for each case on
// both engines: named Sqlite_<case> and Server_<case>, by the cases' name.
#define DV_CASES_ON_BOTH_ENGINES(prefix, fixture, ...)                                            \
  INSTANTIATE_TEST_SUITE_P(                                                                       \
      prefix, fixture,                                                                            \
      ::testing::Combine(::testing::Values(EngineKind::Sqlite, EngineKind::Server), __VA_ARGS__), \
      [](const auto& info) {                                                                      \
        return NameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param).name;              \
      })
