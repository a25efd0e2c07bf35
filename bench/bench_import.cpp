// dorvanta-db import of a Jet 4 file of 1,000,000 services and 100,000
// subscribers, against reading every row of the same file through libmdb
// alone, with nothing written, in the same iterations. scripts/bench checks
// the goal in goals_import.txt.
#include <benchmark/benchmark.h>
#include <mdbtools.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "tools/Import.h"

namespace {

// The file, written once (the writer takes a while) and kept for later runs.
const std::string& Legacy() {
  static const std::string path = [] {
    const std::string folder = DV_BENCH_DATA;
    const std::string file = folder + "/legacy-100k-1m.mdb";
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
      ::mkdir(folder.c_str(), 0755);
      const std::string command = "python3 '" + std::string(DV_JET_WRITER) + "' --sample 100000 " +
                                  "1000000 '" + file + ".part' && mv '" + file + ".part' '" + file +
                                  "'";
      if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "bench_import: cannot write %s\n", file.c_str());
        std::abort();
      }
    }
    return file;
  }();
  return path;
}

// Every row of the file read through libmdb alone, nothing written.
void ReadThroughLibmdb(const std::string& file) {
  MdbHandle* mdb = mdb_open(file.c_str(), MDB_NOFLAGS);
  mdb_read_catalog(mdb, MDB_TABLE);
  long long rows = 0;
  for (const char* name : {"Moshtarak", "Driver", "Service"}) {
    MdbTableDef* table = mdb_read_table_by_name(mdb, const_cast<char*>(name), MDB_TABLE);
    mdb_read_columns(table);
    std::vector<std::vector<char>> buffers(table->num_cols, std::vector<char>(mdb->bind_size));
    std::vector<int> lengths(table->num_cols);
    for (unsigned c = 0; c < table->num_cols; ++c)
      mdb_bind_column(table, int(c + 1), buffers[c].data(), &lengths[c]);
    mdb_rewind_table(table);
    while (mdb_fetch_row(table)) ++rows;
    mdb_free_tabledef(table);
  }
  mdb_close(mdb);
  if (rows != 1100040) {
    std::fprintf(stderr, "bench_import: %lld rows read\n", rows);
    std::abort();
  }
}

// The import into a new file, timed in the same iterations as the read
// through libmdb alone (the counter baseline_ns): read apart, the two moved
// by a factor of two from one run to the next.
void ImportAll(benchmark::State& state) {
  const std::string& file = Legacy();
  const std::string target = std::string(DV_BENCH_DATA) + "/imported.db";
  FILE* quiet = std::fopen("/dev/null", "w");
  bool failed = false;
  Paired(
      state,
      [&] {
        ::unlink(target.c_str());
        Import::Options options;
        options.legacy = file;
        options.target = target;
        failed = failed || Import::Run(options, quiet, stderr) != 0;
      },
      [&] { ReadThroughLibmdb(file); });
  if (failed) state.SkipWithError("import failed");
  ::unlink(target.c_str());
  std::fclose(quiet);
}
BENCHMARK(ImportAll)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
