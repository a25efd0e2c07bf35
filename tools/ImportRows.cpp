#include "tools/ImportRows.h"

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

// Rows read and not yet written, handed from the reading thread to the writing
// one: libmdb reads (and converts texts) while SQLite writes the rows before.
class Pipeline {
 public:
  static constexpr int kRows = 128;  // rows a batch, and a statement
  struct Batch {
    std::vector<Cell> cells;
    int rows = 0;
  };
  Pipeline(size_t width, int readers) : width_(width), readers_(readers) {}
  // Reader: an empty batch to fill (nullptr once the writer stopped). The
  // batches are made as they are first needed: a small table needs one.
  Batch* Empty() {
    std::unique_lock lock(mutex_);
    if (free_.empty() && pool_.size() < kBatches) {
      pool_.push_back(std::make_unique<Batch>());
      pool_.back()->cells.resize(width_ * kRows);
      free_.push_back(pool_.back().get());
    }
    changed_.wait(lock, [&] { return stopped_ || !free_.empty(); });
    if (stopped_) return nullptr;
    Batch* batch = free_.back();
    free_.pop_back();
    batch->rows = 0;
    return batch;
  }
  void Filled(Batch* batch) { Put(ready_, batch); }
  void End(const std::string& error) {
    std::lock_guard lock(mutex_);
    ended_ = --readers_ == 0;
    if (readError_.empty()) readError_ = error;
    changed_.notify_all();
  }
  // Writer: the next filled batch, nullptr at the end (error tells why when
  // the reader failed).
  Batch* Next(std::string* error) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return ended_ || !ready_.empty(); });
    if (ready_.empty()) return *error = readError_, nullptr;
    Batch* batch = ready_.front();
    ready_.pop_front();
    return batch;
  }
  void Done(Batch* batch) { Put(free_, batch); }
  void Stop() {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    changed_.notify_all();
  }

 private:
  template <class List>
  void Put(List& list, Batch* batch) {
    std::lock_guard lock(mutex_);
    list.push_back(batch);
    changed_.notify_all();
  }
  static constexpr size_t kBatches = 16;  // at most, in the pipeline at once
  size_t width_;
  std::vector<std::unique_ptr<Batch>> pool_;
  int readers_;
  std::vector<Batch*> free_;
  std::deque<Batch*> ready_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool ended_ = false, stopped_ = false;
  std::string readError_;
};

// Reads every row of source into batches (on its own thread).
void ReadRows(Source& source, Pipeline& pipeline) {
  const TableShape& shape = *source.shape;
  const size_t width = shape.columns.size();
  Jet::Table& table = *source.table;
  Pipeline::Batch* batch = nullptr;
  while ((batch || (batch = pipeline.Empty())) && table.Next()) {
    for (size_t i = 0; i < width; ++i) {
      const int column = source.columns[i];
      const char* value = table.Value(column);
      Cell& cell = batch->cells[size_t(batch->rows) * width + i];
      cell.null = value == nullptr;
      if (i == 0) {
        char* end = nullptr;
        cell.number = value ? std::strtoll(value, &end, 10) : 0;
        if (!value || *end != '\0') {
          pipeline.Done(batch);
          return pipeline.End(std::string("table ") + shape.name + ": a row without a key");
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
    if (++batch->rows == Pipeline::kRows) pipeline.Filled(batch), batch = nullptr;
  }
  // The last batch ends where the rows end: with 128 rows a batch, a table of
  // 128 rows leaves an empty one, which is not handed on.
  if (batch && batch->rows > 0)
    pipeline.Filled(batch);
  else if (batch)
    pipeline.Done(batch);
  pipeline.End({});
}

}  // namespace

bool CopyRows(Source& source, Source* second, sqlite3* db, const Options& options, FILE* err,
              long long* written, std::string* error) {
  const TableShape& shape = *source.shape;
  const long long total = source.table->LiveRows();
  long long& done = *written;
  done = 0;
  const StatementPtr full = Prepare(db, InsertStatement(shape, Pipeline::kRows));
  if (!full) return *error = sqlite3_errmsg(db), false;
  Pipeline pipeline(shape.columns.size(), second ? 2 : 1);
  std::thread other;
  if (second) {
    const auto& pages = source.table->Pages();
    const unsigned long middle = pages[pages.size() / 2];
    source.table->Limit(0, middle);
    second->table->Limit(middle, ~0ul);
    other = std::thread(ReadRows, std::ref(*second), std::ref(pipeline));
  }
  std::thread reader(ReadRows, std::ref(source), std::ref(pipeline));
  bool ok = true;
  std::string readError;
  while (Pipeline::Batch* batch = pipeline.Next(&readError)) {
    ok = WriteBatch(db, shape, batch->cells, 0, batch->rows,
                    batch->rows == Pipeline::kRows ? full.get() : nullptr, error);
    if (!ok) {
      *error = std::string("table ") + shape.name + ": " + *error;
      break;
    }
    done += batch->rows;
    pipeline.Done(batch);
    if (options.progress && done % 8192 == 0)
      std::fprintf(err, "\r%s: %lld of %lld rows", shape.name, done, total), std::fflush(err);
  }
  pipeline.Stop();
  reader.join();
  if (other.joinable()) {
    other.join();
    source.rows.insert(source.rows.end(), second->rows.begin(), second->rows.end());
  }
  if (ok && !readError.empty()) *error = readError, ok = false;
  if (ok && options.progress)
    std::fprintf(err, "\r%s: %lld of %lld rows\n", shape.name, done, total);
  return ok;
}

}  // namespace Import
