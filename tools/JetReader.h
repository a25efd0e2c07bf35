#pragma once
// Reads the tables of a Jet 3 or Jet 4 database file through libmdb, after
// checking the file's own structure first: libmdb trusts what it reads (a page
// beyond the end of the file reads as zeros, a table definition that says
// "no rows" hides every row, a broken page map may end the process), so every
// page that libmdb will follow is checked to exist and to be of its kind
// before libmdb is asked, and the rows that each table's pages hold are
// counted here to check libmdb's rows against.
#include <memory>
#include <string>
#include <vector>

namespace Jet {

struct Column {
  std::string name;
  int type = 0;  // libmdb's column type (MDB_TEXT, MDB_LONGINT, MDB_BOOL ...)
};

class File;

// One table, its rows read in file order. Values are libmdb's UTF-8 texts:
// numbers in decimal, Yes/No as "1" or "0".
class Table {
 public:
  ~Table();
  const std::vector<Column>& Columns() const { return columns_; }
  // Rows the table's pages hold (deleted rows and pointers to moved rows not
  // counted; a moved row counted at its new place), and the count that the
  // table definition states.
  long long LiveRows() const { return liveRows_; }
  long long DeclaredRows() const { return declaredRows_; }
  // The table definition's autonumber field: the last value the engine gave
  // (0: none given). A key above every key ever given is above this one.
  long long Autonumber() const { return autonumber_; }
  // Moves to the next row; false at the end.
  bool Next();
  // The value of column c in the current row; nullptr when it is empty (Jet
  // null; libmdb gives a zero-length text the same way).
  const char* Value(int c) const;
  int Size(int c) const { return lengths_[size_t(c)]; }
  // The table's data pages, in file order (checked to exist).
  const std::vector<unsigned long>& Pages() const { return pages_; }
  // The pages that the table's page map names but that are not its data
  // pages (a page lost to damage, or given to another table), in file order.
  const std::vector<unsigned long>& StrayPages() const { return strayPages_; }
  // Where a row lies: its data page and its slot on that page.
  struct Place {
    unsigned long page;
    unsigned slot;
  };
  // The place of the current row.
  Place Here() const;
  // The slots of a data page that hold a row (neither deleted nor a pointer
  // to a moved row).
  std::vector<unsigned> LiveSlots(unsigned long page) const;
  // From now on, only the rows of the pages numbered from first up to (not
  // including) end; so that two readers share a table.
  void Limit(unsigned long first, unsigned long end);

 private:
  friend class File;
  Table() = default;
  File* file_ = nullptr;
  void* def_ = nullptr;  // MdbTableDef
  unsigned long definitionPage_ = 0;
  std::vector<Column> columns_;
  std::vector<std::vector<char>> buffers_;
  std::vector<int> lengths_;
  long long liveRows_ = 0, declaredRows_ = 0, autonumber_ = 0;
  std::vector<unsigned long> pages_, strayPages_;
  unsigned long endPage_ = ~0ul;
};

class File {
 public:
  ~File();
  // Opens path read-only. Jet 3 texts are read in codepage (an iconv name).
  // On failure, error says why (without the path).
  bool Open(const std::string& path, const std::string& codepage, std::string* error);
  int Version() const { return version_; }  // 3 or 4
  // The names of the file's own tables (not its system tables).
  std::vector<std::string> TableNames();
  // The table named name (letter case aside), or nullptr with error set.
  // Unchecked: its pages are not checked and counted again (a second reader
  // of a table already opened).
  std::unique_ptr<Table> OpenTable(const std::string& name, std::string* error,
                                   bool checked = true);
  // The same file once more, with a libmdb handle of its own (a second reader
  // on another thread); nullptr when libmdb cannot open it again.
  std::unique_ptr<File> Again() const;

 private:
  friend class Table;
  bool ReadPage(unsigned long page, std::vector<unsigned char>* out) const;
  // Checks a table definition and the pages its usage map names; counts the
  // live rows of its data pages, and lists the pages of its map that are not.
  bool CheckTable(unsigned long page, long long* liveRows, std::vector<unsigned long>* pages,
                  std::vector<unsigned long>* stray, std::string* error) const;
  bool MapPages(const std::vector<unsigned char>& map, std::vector<unsigned long>* pages,
                std::string* error) const;
  bool MapRow(unsigned long pointer, std::vector<unsigned char>* row, std::string* error) const;

  std::string path_, codepage_;
  int fd_ = -1;
  int version_ = 0;
  size_t pageSize_ = 0;
  unsigned long pages_ = 0;
  void* mdb_ = nullptr;  // MdbHandle
};

}  // namespace Jet
