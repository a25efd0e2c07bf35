/*
 * Holds a Jet database open twice: on a descriptor of its own, through which raw pages are read
 * and checked, and in libmdb, which turns rows into text. Open() settles the version and page size
 * that later page arithmetic rests on, and checks the catalog before libmdb gets the path.
 * OpenTable() follows the same order: CheckTable() goes from the definition through MapRow() and
 * MapPages() to the data pages and counts their rows, then libmdb's columns are bound to the
 * Table's buffers. From there Next() fills the buffers, and Value() and Here() describe the row it
 * reached.
 */
#include "tools/JetReader.h"

#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <mdbtools.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "data/JetHeader.h"

namespace Jet {

namespace {

// Where the two formats keep what is checked here.
struct Layout {
  // The offset of slot r is the two bytes at rowCount + 2 + 2 * r: on a Jet 4 page slot 0 is at
  // byte 14 and slot 1 at byte 16.
  size_t rowCount;      // data page: number of rows; the row offsets follow
  size_t declaredRows;  // table definition: number of rows
  size_t autonumber;    // table definition: the last autonumber value given
  size_t usageMap;      // table definition: row pointer of the usage map
  size_t freeMap;       // table definition: row pointer of the free-space map
};
constexpr Layout kJet3{8, 12, 16, 35, 39};
constexpr Layout kJet4{12, 16, 20, 55, 59};

// The low 13 bits of a slot are the row's start on the page, and the bits above them are left for
// flags: 0x8F20 is a row at 0x0F20.
constexpr unsigned kOffsetMask = 0x1fff;
// A row slot's flags, as the engine writes them: 0xC000 a deleted row, 0x4000
// alone a row that only points to where the row now lives (it grew and was
// moved), 0x8000 alone the moved row at its new place, which is read. So a
// slot with 0x4000 holds no row of its own; libmdb reads the others.
constexpr unsigned kNoRow = 0x4000;

bool HoldsRow(unsigned offset) { return !(offset & kNoRow); }

// Little-endian, and 0 when the two bytes would run past the buffer, so a damaged offset cannot
// read outside it.
unsigned Get16(const std::vector<unsigned char>& b, size_t at) {
  return at + 2 <= b.size() ? unsigned(b[at] | b[at + 1] << 8) : 0;
}
// The bytes are widened before the shift: shifted by 24 as an int, a top byte of 0x80 or more
// would reach the sign bit. Bytes 10 02 00 00 (hex) give 0x210, page 528.
unsigned long Get32(const std::vector<unsigned char>& b, size_t at) {
  return at + 4 <= b.size() ? (unsigned long)b[at] | (unsigned long)b[at + 1] << 8 |
                                  (unsigned long)b[at + 2] << 16 | (unsigned long)b[at + 3] << 24
                            : 0;
}

// A data page's number of row slots, as far as its table of row offsets fits
// the page.
unsigned RowCount(const std::vector<unsigned char>& page, size_t at) {
  // A Jet 4 page has room for (4096 - 12 - 2) / 2 = 2041 slots, so a damaged count of 60000 is cut
  // to 2041.
  return std::min(Get16(page, at), unsigned(page.size() - at - 2) / 2);
}

MdbHandle* Handle(void* mdb) { return static_cast<MdbHandle*>(mdb); }

}  // namespace

File::~File() {
  if (mdb_) mdb_close(Handle(mdb_));
  if (fd_ >= 0) ::close(fd_);
}

// A page beyond the end fails but still leaves out a full page of zeros, so its first bytes can be
// indexed. pread takes its own offset and moves no shared file position, which matters because
// Again() duplicates the descriptor.
bool File::ReadPage(unsigned long page, std::vector<unsigned char>* out) const {
  out->assign(pageSize_, 0);
  if (page >= pages_) return false;
  return ::pread(fd_, out->data(), pageSize_, off_t(page * pageSize_)) == ssize_t(pageSize_);
}

bool File::Open(const std::string& path, const std::string& codepage, std::string* error) {
  path_ = path;
  codepage_ = codepage;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  // The comma sets the message and then yields false as the return value; the same form serves for
  // the failures below.
  if (fd_ < 0) return *error = std::strerror(errno), false;
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return *error = std::strerror(errno), false;
  if (!S_ISREG(info.st_mode)) return *error = "not a regular file", false;
  unsigned char head[0x15] = {};
  const ssize_t got = ::pread(fd_, head, sizeof head, 0);
  if (got < 0) return *error = std::strerror(errno), false;
  // Passing the count actually read lets a file shorter than the buffer be judged by its real
  // length.
  switch (JetHeader::Of(head, size_t(got))) {
    case JetHeader::Kind::None:
      return *error = "not a Jet database file (its header is not Jet's)", false;
    case JetHeader::Kind::Later:
      return *error = "a database of a later engine than Jet 4, which this import does not read",
             false;
    case JetHeader::Kind::Jet3:
      version_ = 3, pageSize_ = 2048;
      break;
    case JetHeader::Kind::Jet4:
      version_ = 4, pageSize_ = 4096;
      break;
  }
  pages_ = (unsigned long)(info.st_size / off_t(pageSize_));
  // With 4096-byte pages a file of 10000 bytes leaves a remainder of 1808 and is refused.
  if (info.st_size % off_t(pageSize_) != 0)
    return *error = "truncated: its size (" + std::to_string(info.st_size) +
                    " bytes) is not a whole number of Jet pages of " + std::to_string(pageSize_) +
                    " bytes",
           false;
  if (pages_ < 3)
    return *error = "truncated: it holds only " + std::to_string(pages_) +
                    (pages_ == 1 ? " page" : " pages") + " of " + std::to_string(pageSize_) +
                    " bytes, and a Jet database begins its catalog on page 2",
           false;

  // Opened just to learn whether iconv knows the name, so that a mistyped code page is reported
  // here and not met later while texts are converted.
  const iconv_t probe = iconv_open("UTF-8", codepage.c_str());
  if (probe == iconv_t(-1)) return *error = "unknown code page " + codepage, false;
  iconv_close(probe);

  long long catalogRows = 0;
  // The catalog is itself a table, defined on page 2. It has to pass before mdb_open and
  // mdb_read_catalog follow its pages; its page lists are not wanted, hence the null pointers.
  if (!CheckTable(2, &catalogRows, nullptr, nullptr, error))
    return *error = "catalog: " + *error, false;
  // libmdb reads the code page and the output encoding when it opens a file.
  ::setenv("MDB_JET3_CHARSET", codepage.c_str(), 1);
  ::setenv("MDBICONV", "UTF-8", 1);
  MdbHandle* mdb = mdb_open(path.c_str(), MDB_NOFLAGS);
  if (!mdb) return *error = "libmdb cannot open it", false;
  // Stored before the catalog is read, so that the destructor closes the handle if that fails.
  mdb_ = mdb;
  mdb_set_boolean_fmt_numbers(mdb);
  if (!mdb_read_catalog(mdb, MDB_TABLE)) return *error = "its catalog cannot be read", false;
  return true;
}

// Repeats none of Open()'s checks and takes over what they found. It also relies on the
// environment variables that Open() set for libmdb, so Open() must have succeeded first.
std::unique_ptr<File> File::Again() const {
  std::unique_ptr<File> again(new File);
  again->path_ = path_;
  again->codepage_ = codepage_;
  again->fd_ = ::dup(fd_);
  again->version_ = version_;
  again->pageSize_ = pageSize_;
  again->pages_ = pages_;
  MdbHandle* mdb = mdb_open(path_.c_str(), MDB_NOFLAGS);
  if (again->fd_ < 0 || !mdb) {
    // The new File does not own this handle yet, so it is closed by hand; the descriptor is
    // already the destructor's to close.
    if (mdb) mdb_close(mdb);
    return nullptr;
  }
  again->mdb_ = mdb;
  mdb_set_boolean_fmt_numbers(mdb);
  if (!mdb_read_catalog(mdb, MDB_TABLE)) return nullptr;
  return again;
}

std::vector<std::string> File::TableNames() {
  std::vector<std::string> names;
  MdbHandle* mdb = Handle(mdb_);
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (mdb_is_user_table(entry)) names.emplace_back(entry->object_name);
  }
  return names;
}

// A row pointer has the page in its upper bits and the slot in the lowest byte: 0x1203 is slot 3
// of page 0x12, which is page 18.
bool File::MapRow(unsigned long pointer, std::vector<unsigned char>* row,
                  std::string* error) const {
  const Layout& at = version_ == 3 ? kJet3 : kJet4;
  const unsigned long page = pointer >> 8;
  const unsigned index = unsigned(pointer & 0xff);
  std::vector<unsigned char> buffer;
  if (!ReadPage(page, &buffer))
    return *error = "page " + std::to_string(page) + " is beyond the end of the file", false;
  const unsigned rows = Get16(buffer, at.rowCount);
  if (buffer[0] != 0x01 || index >= rows)
    return *error = "page " + std::to_string(page) + " does not hold its page map", false;
  const unsigned start = Get16(buffer, at.rowCount + 2 + 2 * index) & kOffsetMask;
  // Rows are packed from the page's end downwards, so a row ends where the slot before it starts.
  // If slot 0 starts at 4027 and slot 1 at 3958, row 1 is bytes 3958 to 4026, 69 bytes.
  const unsigned end = index == 0 ? unsigned(pageSize_)
                                  : Get16(buffer, at.rowCount + 2 + 2 * (index - 1)) & kOffsetMask;
  // The last test keeps a row from starting inside the header or the slot table: with 2 rows on a
  // Jet 4 page it may not start below 12 + 2 + 4 = 18.
  if (start >= end || end > pageSize_ || start < at.rowCount + 2 + 2 * rows)
    return *error = "page " + std::to_string(page) + " has a broken row table", false;
  row->assign(buffer.begin() + start, buffer.begin() + end);
  return true;
}

bool File::MapPages(const std::vector<unsigned char>& map, std::vector<unsigned long>* pages,
                    std::string* error) const {
  // Bit i, lowest bit of each byte first, stands for page first + i. With first 100, bit 2 of the
  // second byte is i = 10, page 110.
  const auto bits = [&](const unsigned char* bytes, size_t count, unsigned long first) {
    for (size_t i = 0; i < count * 8; ++i)
      if (bytes[i / 8] & (1u << (i % 8))) pages->push_back(first + i);
  };
  if (map.empty()) return *error = "an empty page map", false;
  // Type 0 holds the bitmap in the row itself, after four bytes that give the page of its first
  // bit.
  if (map[0] == 0) {
    if (map.size() < 5) return *error = "a short page map", false;
    bits(map.data() + 5, map.size() - 5, Get32(map, 1));
  } else if (map[0] == 1) {
    // Each entry names a page map page covering (page size - 4) * 8 pages.
    const unsigned long span = (pageSize_ - 4) * 8;
    std::vector<unsigned char> buffer;
    for (size_t i = 0; 1 + 4 * i + 4 <= map.size(); ++i) {
      const unsigned long mapPage = Get32(map, 1 + 4 * i);
      // An empty entry still uses up its span, as i goes on counting. In Jet 4 a span is 4092 * 8
      // = 32736 pages, so entry 1 starts at page 32736 whether or not entry 0 is set.
      if (mapPage == 0) continue;
      if (!ReadPage(mapPage, &buffer) || buffer[0] != 0x05)
        return *error = "page map page " + std::to_string(mapPage) + " is missing", false;
      bits(buffer.data() + 4, pageSize_ - 4, i * span);
    }
  } else {
    return *error = "a page map of unknown type " + std::to_string(map[0]), false;
  }
  // CheckTable() relies on this bound when it subtracts a page number from pages_ in unsigned
  // arithmetic.
  for (unsigned long page : *pages)
    if (page >= pages_)
      return *error = "its pages reach page " + std::to_string(page) + ", beyond the file's " +
                      std::to_string(pages_) + " pages (truncated)",
             false;
  return true;
}

bool File::CheckTable(unsigned long page, long long* liveRows, std::vector<unsigned long>* data,
                      std::vector<unsigned long>* stray, std::string* error) const {
  const Layout& at = version_ == 3 ? kJet3 : kJet4;
  std::vector<unsigned char> definition, map, buffer;
  if (!ReadPage(page, &definition))
    return *error =
               "its definition page " + std::to_string(page) + " is beyond the end (truncated)",
           false;
  if (definition[0] != 0x02)
    return *error = "page " + std::to_string(page) + " is not a table definition", false;
  // The definition's pages are chained by the number at byte 4. The hop count ends a chain that
  // runs in a circle, which would otherwise never reach 0.
  for (unsigned long next = Get32(definition, 4), hops = 0; next != 0; ++hops) {
    if (!ReadPage(next, &buffer) || buffer[0] != 0x02 || hops > pages_)
      return *error = "its definition continues on a missing page", false;
    next = Get32(buffer, 4);
  }
  std::vector<unsigned long> pages, freePages;
  if (!MapRow(Get32(definition, at.usageMap), &map, error) || !MapPages(map, &pages, error))
    return false;
  // The free-space map is read just to prove that it and the pages it names exist; its pages are
  // not counted.
  if (!MapRow(Get32(definition, at.freeMap), &map, error) || !MapPages(map, &freePages, error))
    return false;
  // The pages are read many at a time: a table's pages mostly follow each other.
  constexpr unsigned long kChunk = 64;
  std::vector<unsigned char> chunk;
  unsigned long first = 0, count = 0;
  *liveRows = 0;
  for (unsigned long p : pages) {
    if (p < first || p >= first + count) {
      first = p;
      // Shortened near the end of the file: with 70 pages, a chunk from page 60 is 10 pages. Pages
      // 61 to 69 are then served from memory.
      count = std::min(kChunk, pages_ - p);
      chunk.resize(count * pageSize_);
      if (::pread(fd_, chunk.data(), chunk.size(), off_t(p * pageSize_)) != ssize_t(chunk.size()))
        return *error = "page " + std::to_string(p) + " unreadable", false;
    }
    buffer.assign(chunk.begin() + long((p - first) * pageSize_),
                  chunk.begin() + long((p - first + 1) * pageSize_));
    // A data page names its table's definition page at byte 4. A mismatch is not an error: the
    // page is listed as stray, its rows stay uncounted, and the rest of the table is still read.
    if (buffer[0] != 0x01 || Get32(buffer, 4) != page) {
      if (stray) stray->push_back(p);
      continue;
    }
    if (data) data->push_back(p);
    const unsigned rows = RowCount(buffer, at.rowCount);
    for (unsigned r = 0; r < rows; ++r)
      if (HoldsRow(Get16(buffer, at.rowCount + 2 + 2 * r))) ++*liveRows;
  }
  return true;
}

std::unique_ptr<Table> File::OpenTable(const std::string& name, std::string* error, bool checked) {
  MdbHandle* mdb = Handle(mdb_);
  MdbCatalogEntry* entry = nullptr;
  for (unsigned i = 0; i < mdb->num_catalog && !entry; ++i) {
    auto* e = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (mdb_is_user_table(e) && strcasecmp(e->object_name, name.c_str()) == 0) entry = e;
  }
  if (!entry) return *error = "it has no table " + name, nullptr;
  std::unique_ptr<Table> table(new Table);
  // A plain pointer that LiveSlots() reads through, so the File must outlive its Tables.
  table->file_ = this;
  table->definitionPage_ = entry->table_pg;
  // An unchecked Table keeps a live row count of 0 and empty page lists.
  if (checked &&
      !CheckTable(entry->table_pg, &table->liveRows_, &table->pages_, &table->strayPages_, error)) {
    *error = "table " + name + ": " + *error;
    return nullptr;
  }
  std::vector<unsigned char> definition;
  ReadPage(entry->table_pg, &definition);
  const Layout& at = version_ == 3 ? kJet3 : kJet4;
  table->declaredRows_ = (long long)Get32(definition, at.declaredRows);
  table->autonumber_ = (long long)Get32(definition, at.autonumber);

  MdbTableDef* def = mdb_read_table(entry);
  if (!def || !mdb_read_columns(def)) {
    // The Table does not own def until def_ is set, so its destructor would not free it here.
    if (def) mdb_free_tabledef(def);
    *error = "table " + name + ": libmdb cannot read its definition";
    return nullptr;
  }
  table->def_ = def;
  // libmdb reads nothing of a table whose definition says it has no rows (as
  // after the earlier program ended without closing the file): the pages say.
  if (def->num_rows == 0 && table->liveRows_ > 0) def->num_rows = unsigned(table->liveRows_);
  const size_t bindSize = mdb->bind_size;
  // Sized once, before binding: libmdb keeps the addresses of these buffers and lengths, and a
  // later resize would leave it writing to freed memory.
  table->buffers_.resize(def->num_cols, std::vector<char>(bindSize + 1));
  table->lengths_.resize(def->num_cols);
  for (unsigned c = 0; c < def->num_cols; ++c) {
    auto* column = static_cast<MdbColumn*>(g_ptr_array_index(def->columns, c));
    table->columns_.push_back({column->name, column->col_type});
    // libmdb numbers columns from 1, while Columns() and Value() count from 0.
    mdb_bind_column(def, int(c + 1), table->buffers_[c].data(), &table->lengths_[c]);
  }
  mdb_rewind_table(def);
  return table;
}

Table::~Table() {
  if (def_) mdb_free_tabledef(static_cast<MdbTableDef*>(def_));
}

// Limit(50, 80) sets the current page to 49, so reading goes on at page 50 and stops before 80. It
// rewinds first, so a Table can be given one range after another.
void Table::Limit(unsigned long first, unsigned long end) {
  auto* def = static_cast<MdbTableDef*>(def_);
  mdb_rewind_table(def);
  def->cur_phys_pg = first > 0 ? first - 1 : 0;  // libmdb goes on after this page
  endPage_ = end;
}

bool Table::Next() {
  auto* def = static_cast<MdbTableDef*>(def_);
  // The row is fetched before its page is compared, so the row that ends a range is already in the
  // buffers. After false, Value() and Here() no longer describe a row of the range.
  return mdb_fetch_row(def) && def->cur_phys_pg < endPage_;
}

Table::Place Table::Here() const {
  const auto* def = static_cast<const MdbTableDef*>(def_);
  // libmdb has already stepped past the row it fetched, hence the 1 taken off. Valid only after
  // Next() has returned true.
  return {def->cur_phys_pg, def->cur_row - 1};
}

// Reads the page through the File's own descriptor, so libmdb's current row is not disturbed. The
// slots are numbered as in Here(); an unreadable page gives an empty list, just as a page without
// rows does.
std::vector<unsigned> Table::LiveSlots(unsigned long page) const {
  const Layout& at = file_->version_ == 3 ? kJet3 : kJet4;
  std::vector<unsigned char> buffer;
  std::vector<unsigned> live;
  if (!file_->ReadPage(page, &buffer)) return live;
  const unsigned rows = RowCount(buffer, at.rowCount);
  for (unsigned r = 0; r < rows; ++r)
    if (HoldsRow(Get16(buffer, at.rowCount + 2 + 2 * r))) live.push_back(r);
  return live;
}

const char* Table::Value(int c) const {
  // The text lies in the column's bound buffer, which the next Next() overwrites: copy it to keep
  // it.
  return lengths_[size_t(c)] > 0 ? buffers_[size_t(c)].data() : nullptr;
}

}  // namespace Jet
