#include "tools/ImportRows.h"

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

namespace Import {

namespace {

// One row as it goes into the new database, kept until its batch is written.
struct Cell {
  bool null = true;
  long long number = 0;  // the key, or the Yes/No value
  std::string text;
};

// INSERT of `rows` rows into the table of shape.
std::string InsertStatement(const TableShape& shape, int rows) {
  std::string sql = std::string("INSERT INTO \"") + shape.name + "\" (", row = "(";
  for (size_t i = 0; i < shape.columns.size(); ++i) {
    sql += std::string(i ? ",\"" : "\"") + shape.columns[i] + "\"";
    row += i ? ",?" : "?";
  }
  sql += ") VALUES " + row + ")";
  for (int r = 1; r < rows; ++r) sql += "," + row + ")";
  return sql;
}

using StatementPtr = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

StatementPtr Prepare(sqlite3* db, const std::string& sql) {
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  return StatementPtr(st, sqlite3_finalize);
}

// Writes rows [from, from + count) of cells with one statement (insert, when
// given, is the statement for count rows); on a key that is there twice,
// names it.
bool WriteBatch(sqlite3* db, const TableShape& shape, const std::vector<Cell>& cells, size_t from,
                int count, sqlite3_stmt* prepared, std::string* error) {
  if (count == 0) return true;  // an INSERT without rows is not SQL (and one of none is a row)
  const size_t width = shape.columns.size();
  StatementPtr own(nullptr, sqlite3_finalize);
  if (!prepared) own = Prepare(db, InsertStatement(shape, count));
  sqlite3_stmt* insert = prepared ? prepared : own.get();
  if (!insert) return *error = sqlite3_errmsg(db), false;
  sqlite3_reset(insert);
  for (size_t c = 0; c < width * size_t(count); ++c) {
    const Cell& cell = cells[from * width + c];
    const int index = int(c + 1);
    if (cell.null)
      sqlite3_bind_null(insert, index);
    else if (c % width == 0 ||
             (shape.flag && std::strcmp(shape.columns[c % width], shape.flag) == 0))
      sqlite3_bind_int64(insert, index, cell.number);
    else
      sqlite3_bind_text(insert, index, cell.text.data(), int(cell.text.size()), SQLITE_STATIC);
  }
  const int rc = sqlite3_step(insert);
  if (rc == SQLITE_DONE) return true;
  if (rc == SQLITE_CONSTRAINT && count > 1) {  // the statement wrote nothing: find the key
    for (int r = 0; r < count; ++r)
      if (!WriteBatch(db, shape, cells, from + size_t(r), 1, nullptr, error)) return false;
  }
  *error = rc == SQLITE_CONSTRAINT
               ? "key " + std::to_string(cells[from * width].number) + " appears twice"
               : std::string(sqlite3_errmsg(db));
  return false;
}

// Rows read and not yet written, handed from the reading threads to the
// writing one: libmdb reads (and converts texts) while SQLite writes the rows
// before. Each reader has batches of its own (a reader that runs ahead holds
// only its own), and fills them with the rows of its chunks in turn; the writer
// takes the chunks in page order, so that the rows go into the new table in
// the order the file holds them (most often the order of their keys, written
// at the end of the table).
class Pipeline {
 public:
  static constexpr int kRows = 128;  // rows a batch, and a statement
  struct Batch {
    std::vector<Cell> cells;
    int rows = 0;
    bool last = false;  // the last batch of its chunk (it may hold no row)
  };
  Pipeline(size_t width, int readers) : width_(width), lanes_(size_t(readers)) {}
  // Reader r: an empty batch to fill (nullptr once the writer stopped). The
  // batches are made as they are first needed: a small table needs one.
  Batch* Empty(int r) {
    Lane& lane = lanes_[size_t(r)];
    std::unique_lock lock(mutex_);
    if (lane.free.empty() && lane.pool.size() < kBatches) {
      lane.pool.push_back(std::make_unique<Batch>());
      lane.pool.back()->cells.resize(width_ * kRows);
      lane.free.push_back(lane.pool.back().get());
    }
    lane.changed.wait(lock, [&] { return stopped_ || !lane.free.empty(); });
    if (stopped_) return nullptr;
    Batch* batch = lane.free.back();
    lane.free.pop_back();
    batch->rows = 0;
    batch->last = false;
    return batch;
  }
  void Filled(int r, Batch* batch) {
    Lane& lane = lanes_[size_t(r)];
    std::lock_guard lock(mutex_);
    lane.ready.push_back(batch);
    lane.changed.notify_all();
  }
  // Reader r reads no more; error tells why when it failed.
  void End(int r, const std::string& error) {
    Lane& lane = lanes_[size_t(r)];
    std::lock_guard lock(mutex_);
    lane.ended = true;
    lane.error = error;
    lane.changed.notify_all();
  }
  // Writer: the next filled batch of reader r, nullptr when it ended before
  // (error tells why when it failed).
  Batch* Next(int r, std::string* error) {
    Lane& lane = lanes_[size_t(r)];
    std::unique_lock lock(mutex_);
    lane.changed.wait(lock, [&] { return lane.ended || !lane.ready.empty(); });
    if (lane.ready.empty()) return *error = lane.error, nullptr;
    Batch* batch = lane.ready.front();
    lane.ready.pop_front();
    return batch;
  }
  void Done(int r, Batch* batch) {
    Lane& lane = lanes_[size_t(r)];
    std::lock_guard lock(mutex_);
    lane.free.push_back(batch);
    lane.changed.notify_all();
  }
  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    for (Lane& lane : lanes_) lane.changed.notify_all();
  }

 private:
  static constexpr size_t kBatches = 32;  // at most, of one reader at once
  struct Lane {
    std::vector<std::unique_ptr<Batch>> pool;
    std::vector<Batch*> free;
    std::deque<Batch*> ready;
    bool ended = false;
    std::string error;
    std::condition_variable changed;
  };
  size_t width_;
  std::vector<Lane> lanes_;
  std::mutex mutex_;
  bool stopped_ = false;
};

// The chunks of a table: runs of kChunkPages data pages, each given by the page
// it starts at (0 for the first) up to where the next starts (the end of the
// file for the last).
constexpr size_t kChunkPages = 16;

// Reads the rows of chunks r, r + readers, ... of source into batches (on its
// own thread); one reader alone reads the whole table as one chunk.
void ReadRows(Source& source, Pipeline& pipeline, int r, int readers,
              const std::vector<unsigned long>& starts) {
  const TableShape& shape = *source.shape;
  const size_t width = shape.columns.size();
  Jet::Table& table = *source.table;
  for (size_t chunk = size_t(r); chunk < starts.size(); chunk += size_t(readers)) {
    if (readers > 1)
      table.Limit(starts[chunk], chunk + 1 < starts.size() ? starts[chunk + 1] : ~0ul);
    Pipeline::Batch* batch = nullptr;
    while ((batch || (batch = pipeline.Empty(r))) && table.Next()) {
      for (size_t i = 0; i < width; ++i) {
        const int column = source.columns[i];
        const char* value = table.Value(column);
        Cell& cell = batch->cells[size_t(batch->rows) * width + i];
        cell.null = value == nullptr;
        if (i == 0) {
          char* end = nullptr;
          cell.number = value ? std::strtoll(value, &end, 10) : 0;
          if (!value || *end != '\0') {
            pipeline.Done(r, batch);
            return pipeline.End(r, std::string("table ") + shape.name + ": a row without a key");
          }
        } else if (shape.flag && std::strcmp(shape.columns[i], shape.flag) == 0) {
          cell.null = false;
          cell.number = value && std::strcmp(value, "0") != 0 ? 1 : 0;
        } else if (value) {
          cell.text.assign(value, size_t(table.Size(column)));
        }
      }
      if (source.record)
        source.rows.push_back({table.Here(), batch->cells[size_t(batch->rows) * width].number});
      if (++batch->rows == Pipeline::kRows) pipeline.Filled(r, batch), batch = nullptr;
    }
    // The chunk's last batch, with what rows are left (none, when the chunk
    // ends where a batch does, or holds no row).
    if (!batch && !(batch = pipeline.Empty(r))) break;
    batch->last = true;
    pipeline.Filled(r, batch);
  }
  pipeline.End(r, {});
}

}  // namespace

bool CopyRows(Source& source, std::vector<Source>& others, sqlite3* db, const Options& options,
              FILE* err, long long* written, std::string* error) {
  const TableShape& shape = *source.shape;
  const long long total = source.table->LiveRows();
  long long& done = *written;
  done = 0;
  const StatementPtr full = Prepare(db, InsertStatement(shape, Pipeline::kRows));
  if (!full) return *error = sqlite3_errmsg(db), false;
  const int readers = 1 + int(others.size());
  std::vector<unsigned long> starts{0};
  if (readers > 1) {
    const auto& pages = source.table->Pages();
    for (size_t p = kChunkPages; p < pages.size(); p += kChunkPages) starts.push_back(pages[p]);
  }
  Pipeline pipeline(shape.columns.size(), readers);
  std::vector<std::thread> threads;
  for (int r = 0; r < readers; ++r)
    threads.emplace_back(ReadRows, std::ref(r == 0 ? source : others[size_t(r - 1)]),
                         std::ref(pipeline), r, readers, std::cref(starts));
  bool ok = true, readFailed = false;
  std::string readError;
  const size_t width = shape.columns.size();
  const auto write = [&](const std::vector<Cell>& cells, int rows) {
    ok = WriteBatch(db, shape, cells, 0, rows, rows == Pipeline::kRows ? full.get() : nullptr,
                    error);
    if (!ok) return *error = std::string("table ") + shape.name + ": " + *error, false;
    // A line each 8,192 rows (batches of one reader alone end there).
    const bool shown = done / 8192 != (done + rows) / 8192;
    done += rows;
    if (options.progress && shown)
      std::fprintf(err, "\r%s: %lld of %lld rows", shape.name, done, total), std::fflush(err);
    return true;
  };
  // The rows of a chunk's last batch (short of a whole one) wait here for the
  // rows after them: every statement but the table's last one writes a whole
  // batch, through the one statement prepared for it.
  std::vector<Cell> waiting(width * Pipeline::kRows);
  int waitingRows = 0;
  for (size_t chunk = 0; ok && chunk < starts.size(); ++chunk) {
    const int r = int(chunk % size_t(readers));
    bool last = false;
    while (ok && !last) {
      Pipeline::Batch* batch = pipeline.Next(r, &readError);
      if (!batch) {
        ok = false, readFailed = true;
        break;
      }
      if (waitingRows == 0 && batch->rows == Pipeline::kRows) {
        write(batch->cells, batch->rows);
      } else {
        for (int row = 0; ok && row < batch->rows; ++row) {
          std::swap_ranges(batch->cells.begin() + long(size_t(row) * width),
                           batch->cells.begin() + long(size_t(row + 1) * width),
                           waiting.begin() + long(size_t(waitingRows) * width));
          if (++waitingRows == Pipeline::kRows) write(waiting, waitingRows), waitingRows = 0;
        }
      }
      last = batch->last;
      pipeline.Done(r, batch);
    }
  }
  if (ok && waitingRows > 0) write(waiting, waitingRows);
  pipeline.Stop();
  for (std::thread& thread : threads) thread.join();
  for (Source& other : others)
    source.rows.insert(source.rows.end(), other.rows.begin(), other.rows.end());
  if (readFailed) *error = readError;
  if (ok && options.progress)
    std::fprintf(err, "\r%s: %lld of %lld rows\n", shape.name, done, total);
  return ok;
}

}  // namespace Import
